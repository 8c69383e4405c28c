// Arbitrary bytes up to a "\n" as one log line through the converter. What
// must always hold: no read past the line (it is copied into a buffer of
// exactly its size, so AddressSanitizer sees any); an accepted line becomes
// one .bpnl line, and a refused one adds nothing; and the converted line
// reads back, as a .bpnl line, to the inputs and score that the encoder of
// a training run gives the log line.
#include "data/position_encoding.h"
#include "net/network.h"

#include "fuzz_support.h"

#include <cstdint>
#include <cstring>
#include <string>

using namespace fuzz_support;

namespace {

bool sameScore(double a, double b) { return std::memcmp(&a, &b, sizeof a) == 0; }

// The four-value code of a square or a run of empty squares, in values.
unsigned boardValues(char c) {
    if (std::strchr("PNBRQKpnbrqk", c) && c != '\0') return 4;
    if (c >= '1' && c <= '8') return 4u * static_cast<unsigned>(c - '0');
    return 0;
}

// Whether the encoder (which reads at most 100 characters of the board)
// and the converter (which reads on to the line's end, and writes a last
// run of empty squares whole) read the same board: the one both read when
// the board fills exactly 256 values within the first 100 characters.
bool sameBoardForBoth(const char* line, std::size_t n) {
    std::size_t c = 0;
    unsigned v = 0;
    while (c < n && c < 100 && v < 256) v += boardValues(line[c++]);
    return v == 256;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const OneLine line = firstLine(data, size);

    AlignedValues inputs(kInputCount, 0.0);
    double score = 0;
    const bool accepted = encode_log_inputs(line.text.get(), line.size, inputs.data(), inputs.size(), &score);

    std::string converted = "kept";
    const bool convertedOk = encode_log_line(line.text.get(), line.size, converted);
    if (!convertedOk) {
        require(converted == "kept");
        return 0;
    }
    // One line, ended by its one "\n".
    require(converted.size() > 4 && converted.back() == '\n');
    require(converted.find('\n') == converted.size() - 1);
    converted = converted.substr(4, converted.size() - 5);
    if (!sameBoardForBoth(line.text.get(), line_length(line.text.get(), line.size))) return 0;
    require(accepted);
    AlignedValues back(kInputCount, 7.0);
    double backScore = 0;
    require(read_sample_line(converted.data(), converted.size(), back.data(), back.size(), backScore));
    require(std::memcmp(back.data(), inputs.data(), kInputCount * sizeof(double)) == 0);
    require(sameScore(backScore, score));
    return 0;
}
