/*
 * Copies the lines of a Python iterable into one contiguous block and records a pointer and a
 * length for each, so that they can be read without the interpreter's lock. The constructor goes
 * over the items twice: first it checks them, borrows their text and adds up the lengths, then it
 * copies into a block of exactly that total. malformed_line_message words the error for a line
 * found bad later.
 */
#include "line_list.h"

#include <cstring>

namespace py = pybind11;

namespace {

std::string typeName(py::handle object) { return py::str(py::type::handle_of(object).attr("__name__")); }

}  // namespace

LineList::LineList(py::handle lines) {
    if (PyUnicode_Check(lines.ptr()) || PyBytes_Check(lines.ptr()))
        throw py::type_error("lines must be a list (or other iterable) of str or bytes lines, not a single " +
                             typeName(lines));
    PyObject* sequence = PySequence_Fast(lines.ptr(), "lines must be a list (or other iterable) of str or bytes");
    if (!sequence) throw py::error_already_set();  // what iterating raised, a generator's own error included
    // A list or tuple comes back as itself, anything else as a new list; either way this reference
    // keeps the items, and the text borrowed from them, alive until the copy is done.
    const py::object owner = py::reinterpret_steal<py::object>(sequence);
    const Py_ssize_t count = PySequence_Fast_GET_SIZE(sequence);
    PyObject** items = PySequence_Fast_ITEMS(sequence);
    // The texts are read first, the block sized once, then filled: no
    // copy of what is already copied.
    std::vector<LineRef> texts;
    texts.reserve(static_cast<std::size_t>(count));
    std::size_t total = 0;
    for (Py_ssize_t i = 0; i < count; ++i) {
        const char* text = nullptr;
        Py_ssize_t length = 0;
        if (PyUnicode_Check(items[i])) {
            text = PyUnicode_AsUTF8AndSize(items[i], &length);
        } else if (PyBytes_Check(items[i])) {
            char* bytes = nullptr;
            if (PyBytes_AsStringAndSize(items[i], &bytes, &length) == 0) text = bytes;
        } else {
            throw py::type_error("line " + std::to_string(i) + " is of type " + typeName(items[i]) +
                                 ", not str or bytes");
        }
        if (!text) throw py::error_already_set();  // a str that cannot be UTF-8 (lone surrogates)
        if (length > 0 && text[length - 1] == '\n') --length;
        texts.push_back({text, static_cast<std::size_t>(length)});
        total += static_cast<std::size_t>(length);
    }
    // The block gets its full size before a pointer into it is stored: growing it later could move
    // it and leave lines_ pointing at freed memory.
    text_.resize(total);
    lines_.reserve(texts.size());
    std::size_t begin = 0;
    for (const LineRef& text : texts) {
        if (text.length > 0) std::memcpy(text_.data() + begin, text.text, text.length);
        lines_.push_back({text_.data() + begin, text.length});
        begin += text.length;
    }
}

std::string malformed_line_message(std::size_t index) {
    return "line " + std::to_string(index) + " (counted from 0) is malformed: it ends before all the fields of a position";
}
