/*
 * Registers the Python exception for a bad network file, and raises error numbers as OSError or
 * its subclass.
 */
#include "errors.h"

#include "files/network_file.h"

void register_errors(pybind11::module_& module) {
    auto& error = pybind11::register_exception<NetworkFileError>(module, "NetworkFileError", PyExc_ValueError);
    error.attr("__doc__") =
        "A network file that opens but cannot be a network: a number that does not\n"
        "parse, a file that ends early, an impossible topology. The message is the\n"
        "one the programs print; it names the file and the fault.";
}

void raise_os_error(int err, const std::string& message, const std::string& filename) {
    // Called with an error number, OSError makes itself the subclass that
    // number stands for.
    const pybind11::handle osError(PyExc_OSError);
    // The file name is passed only when there is one, so that an empty name does not show in the
    // error.
    const pybind11::object error = filename.empty() ? osError(err, message) : osError(err, message, filename);
    // The type is read from the instance, which may be a subclass. The error must be set before
    // error_already_set is built, as that picks it up.
    PyErr_SetObject(reinterpret_cast<PyObject*>(Py_TYPE(error.ptr())), error.ptr());
    throw pybind11::error_already_set();
}
