// velmar.encode: positions as the network's inputs and their scores.
#pragma once

#include <pybind11/pybind11.h>

void bind_encode(pybind11::module_& module);
