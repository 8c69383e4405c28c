/*
 * Turns an iterable of position lines into two numpy arrays, one row of 0s and 1s and one score
 * per line. The lines are gathered and the arrays allocated while the interpreter's lock is held.
 * The encoding loop then runs without it, on plain memory only. The first malformed line ends the
 * loop, and its index is kept until the lock is back and the error can be raised.
 */
#include "encode_bindings.h"

#include "line_list.h"

#include "data/position_encoding.h"
#include "net/network.h"

#include <pybind11/numpy.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <optional>
#include <vector>

namespace py = pybind11;

namespace {

py::tuple encode(py::iterable lines, const std::string& encodingName) {
    // Settled before the lines are walked, so an unknown encoding is reported even when the lines
    // are bad too.
    const std::optional<InputEncoding> encoding = encoding_by_name(encodingName);
    if (!encoding) throw py::value_error("inputs: '" + encodingName + "' is none of " + encoding_names());
    const LineList list(lines);
    const auto count = static_cast<py::ssize_t>(list.size());
    const unsigned width = input_count(*encoding);
    py::array_t<std::uint8_t> inputs({count, static_cast<py::ssize_t>(width)});
    py::array_t<double> scores(count);
    // Raw pointers are fetched before the lock is released, since the loop must not go through the
    // Python array objects.
    std::uint8_t* in = inputs.mutable_data();
    double* score = scores.mutable_data();
    // The largest size_t means no malformed line; no index into the list can reach it.
    std::size_t malformed = std::numeric_limits<std::size_t>::max();
    {
        const py::gil_scoped_release released;
        std::vector<double> values(width);
        for (std::size_t i = 0; i < list.size(); ++i) {
            const LineRef& line = list.data()[i];
            // A position with its score is read as a test run reads it; one
            // without needs all the fields but the score.
            if (!encode_position_inputs(*encoding, line.text, line.length, values.data(), width, &score[i])) {
                if (!encode_position_inputs(*encoding, line.text, line.length, values.data(), width, nullptr)) {
                    malformed = i;
                    break;
                }
                // NaN marks the missing score, because 0 is a score a line may really give.
                score[i] = std::nan("");
            }
            for (unsigned k = 0; k < width; ++k) in[i * width + k] = static_cast<std::uint8_t>(values[k]);
        }
    }
    // Thrown after the block has taken the lock back; the partly filled arrays are dropped and
    // never returned.
    if (malformed != std::numeric_limits<std::size_t>::max()) throw py::value_error(malformed_line_message(malformed));
    return py::make_tuple(inputs, scores);
}

}  // namespace

void bind_encode(py::module_& module) {
    module.def("encode", &encode, py::arg("lines"), py::arg("inputs") = "262", R"doc(Encodes positions into a network's inputs: returns (inputs, scores).

inputs names the encoding: "262" (the default, described below) or "psq",
whose rows are 774 wide: input kind * 64 + square is 1 where a piece of
that kind stands (kinds P N B R Q K p n b r q k, squares a8 first), then
the side to move, castling K, Q, k, q and the en-passant flag, as below.

inputs is an (n, 262) uint8 array of 0s and 1s, the numbers the network is
given (not the characters '0' and '1'): row i is the 262 digits of the
.bpnl line `velmar convert` writes for line i. Per square, a8 first, four
values: 1 for a black piece, then the piece kind in three binary digits
(pawn 1 ... king 6), 1111 for an empty square; then the side to move (1
for White), the castling rights K, Q, k, q and the en-passant flag. These
are the inputs a log line is scored and tested with; only a board that runs
past its 64 squares differs from its .bpnl line, which then holds every
square written out and so no longer lines up.

scores is a float64 array of the "[score]" of each line, NaN where a line
has none.

lines is a list (or other iterable) of str or bytes, as for Network.score;
one "\n" at the end of a line is ignored. Raises ValueError for a
malformed line (an empty one too), naming its index counted from 0, or an
unknown encoding, and TypeError when lines is not a list of lines.)doc");
}
