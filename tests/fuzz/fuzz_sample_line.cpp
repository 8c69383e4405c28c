// Arbitrary bytes up to a "\n" as one .bpnl line. What must always hold: no read past
// the line (copied into a buffer of exactly its size, so AddressSanitizer
// sees any); a line of at least 263 characters (up to a NUL) is read,
// input i as character i minus "0" and the score as atof reads the text
// from character 263; a shorter line is refused and writes nothing. The
// material of an accepted line is that of its 64 square codes, each bit the
// low bit of its character.
#include "chess/material.h"
#include "data/line_material.h"
#include "data/position_encoding.h"
#include "net/network.h"

#include "fuzz_support.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

using namespace fuzz_support;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const OneLine line = firstLine(data, size);
    AlignedValues inputs(kInputCount, 7.0);
    double score = 7.0;
    const bool accepted = read_sample_line(line.text.get(), line.size, inputs.data(), inputs.size(), score);
    const std::size_t n = line_length(line.text.get(), line.size);
    require(accepted == (n >= kInputCount + 1));
    if (!accepted) {
        require(score == 7.0);
        for (double value : inputs) require(value == 7.0);
        return 0;
    }
    for (std::size_t i = 0; i < kInputCount; ++i) require(inputs[i] == line.text[i] - '0');
    const double expected = std::atof(std::string(line.text.get() + kInputCount + 1, n - kInputCount - 1).c_str());
    require(std::memcmp(&expected, &score, sizeof score) == 0);
    int material = 0;
    for (std::size_t square = 0; square < 64; ++square) {
        unsigned code = 0;
        for (std::size_t bit = 0; bit < 4; ++bit) code = code << 1 | (line.text[4 * square + bit] & 1u);
        const unsigned kind = code & 7u;
        const int value = kind <= 6 ? chess::kMaterialValue[kind] : 0;
        material += code & 8u ? -value : value;
    }
    require(line_material(line.text.get(), line.size, LineKind::Sample) == material);
    return 0;
}
