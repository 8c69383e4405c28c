#include "data/line_order.h"

#include "data/line_reader.h"
#include "data/position_encoding.h"
#include "net/network.h"

#include <array>
#include <sys/stat.h>
#include <vector>

namespace {

constexpr unsigned kSquares = 64;
constexpr unsigned kValuesPerSquare = 4;

// Two positions a move or two apart differ in two squares each move (four
// for castling, three for an en-passant capture); two unrelated positions
// of this project's data differ in at most six squares about once in a
// thousand pairs, and in ten or more almost always.
constexpr unsigned kNearSquares = 6;
// Fewer pairs than this tell nothing either way.
constexpr std::uint64_t kPairsToJudge = 16;

using Inputs = std::array<double, kInputCount>;

unsigned differingSquares(const Inputs& a, const Inputs& b) {
    unsigned differing = 0;
    for (unsigned s = 0; s < kSquares; ++s) {
        for (unsigned v = 0; v < kValuesPerSquare; ++v) {
            if (a[s * kValuesPerSquare + v] != b[s * kValuesPerSquare + v]) {
                ++differing;
                break;
            }
        }
    }
    return differing;
}

}  // namespace

bool LineOrderSigns::looksLikeGames() const { return pairs >= kPairsToJudge && 2 * nearPairs > pairs; }

LineOrderSigns read_line_order(const std::string& path, bool sampleFile, std::uint64_t lines) {
    LineOrderSigns signs;
    // Only a regular file can be read again for training: a pipe's lines
    // would be gone, and opening one would wait for its writer.
    struct stat info;
    if (::stat(path.c_str(), &info) != 0 || !S_ISREG(info.st_mode)) return signs;
    LineReader reader;
    if (!reader.open(path)) return signs;
    Inputs previous{};
    Inputs current{};
    bool havePrevious = false;
    std::uint64_t read = 0;
    std::vector<LineRef> batch;
    while (read < lines && reader.nextBatch(batch, 256)) {
        for (const LineRef& line : batch) {
            if (read++ >= lines) break;
            double score = 0;
            const bool wellFormed =
                sampleFile ? read_sample_line(line.text, line.length, current.data(), current.size(), score)
                           : encode_log_inputs(line.text, line.length, current.data(), current.size(), nullptr);
            if (!wellFormed) continue;
            if (havePrevious) {
                ++signs.pairs;
                if (differingSquares(previous, current) <= kNearSquares) ++signs.nearPairs;
            }
            previous = current;
            havePrevious = true;
        }
    }
    return signs;
}
