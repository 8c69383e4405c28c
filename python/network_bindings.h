// velmar.Network and everything it does but training.
#pragma once

#include "py_network.h"

#include <pybind11/pybind11.h>

pybind11::class_<PyNetwork> bind_network(pybind11::module_& module);
