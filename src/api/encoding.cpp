// The installed interface's encodings: a translation to the library's own.
#include <velmar/encoding.h>

#include "api/encoding_names.h"
#include "data/position_encoding.h"

#include <cmath>

namespace velmar {

std::size_t input_count(Encoding encoding) { return ::input_count(library_encoding(encoding)); }

std::optional<EncodedLine> encode(Encoding encoding, std::string_view line) {
    const InputEncoding own = library_encoding(encoding);
    EncodedLine encoded;
    encoded.inputs.assign(::input_count(own), 0.0);
    double score = 0;
    // A position with its score is read as a test run reads it; one without
    // needs all the fields but the score.
    if (encode_position_inputs(own, line.data(), line.size(), encoded.inputs.data(), encoded.inputs.size(), &score))
        encoded.score = score;
    else if (!encode_position_inputs(own, line.data(), line.size(), encoded.inputs.data(), encoded.inputs.size(),
                                     nullptr))
        return std::nullopt;
    return encoded;
}

}  // namespace velmar
