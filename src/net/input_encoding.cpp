/*
 * Maps encodings to words and back by searching one table, so both directions agree.
 */
#include "net/input_encoding.h"

namespace {

constexpr struct {
    const char* name;
    InputEncoding encoding;
} kEncodings[] = {{"262", InputEncoding::Code262}, {"psq", InputEncoding::PieceSquare}};

}  // namespace

const char* encoding_name(InputEncoding encoding) {
    for (const auto& known : kEncodings)
        if (known.encoding == encoding) return known.name;
    return "?";
}

std::optional<InputEncoding> encoding_by_name(const std::string& name) {
    for (const auto& known : kEncodings)
        if (name == known.name) return known.encoding;
    return std::nullopt;
}

// A literal apart from kEncodings: a word added to the table must be added here too.
const char* encoding_names() { return "262 or psq"; }
