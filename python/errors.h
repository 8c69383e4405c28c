// Python exceptions for what velmar reports as messages or error numbers.
#pragma once

#include <pybind11/pybind11.h>

#include <string>

// Adds velmar.NetworkFileError (a ValueError) to the module; a
// NetworkFileError thrown by the library then reaches Python as it.
void register_errors(pybind11::module_& module);

// Raises the OSError subclass Python gives the error number `err`
// (FileNotFoundError for ENOENT, PermissionError for EACCES, ...), with
// `message` and, when not empty, the file name.
[[noreturn]] void raise_os_error(int err, const std::string& message, const std::string& filename = "");
