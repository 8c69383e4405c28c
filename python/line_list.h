// Position lines handed over from Python: copied, while the interpreter's
// lock is held, into one block that velmar can then read without it.
#pragma once

#include "data/line_reader.h"

#include <pybind11/pybind11.h>

#include <cstddef>
#include <string>
#include <vector>

class LineList {
public:
    // Takes any iterable of str or bytes but a single str or bytes (a line
    // is not a list of characters); str is read as UTF-8. One "\n" at the end
    // of a line is dropped, so that a file's readlines() serve as they are.
    // Raises TypeError for anything else, naming the first item that is not
    // a line.
    explicit LineList(pybind11::handle lines);

    const LineRef* data() const { return lines_.data(); }
    std::size_t size() const { return lines_.size(); }

private:
    std::string text_;
    std::vector<LineRef> lines_;
};

// The message of the ValueError that a malformed line raises.
std::string malformed_line_message(std::size_t index);
