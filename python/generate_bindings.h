// velmar.generate and velmar.score_positions: velmar-gen's play and score
// for scripts, writing the very files the program writes.
#pragma once

#include <pybind11/pybind11.h>

void bind_generate(pybind11::module_& module);
