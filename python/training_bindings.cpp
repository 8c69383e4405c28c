#include "training_bindings.h"

void bind_training(pybind11::class_<PyNetwork>& /*network*/) {}
