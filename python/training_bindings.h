// Network.train and Network.test.
#pragma once

#include "py_network.h"

#include <pybind11/pybind11.h>

void bind_training(pybind11::class_<PyNetwork>& network);
