#include "data/log_converter.h"

#include "data/line_reader.h"
#include "data/position_encoding.h"
#include "files/atomic_file.h"
#include "net/network.h"

#include <cmath>
#include <limits>
#include <vector>

std::string sample_path_for(const std::string& logPath) {
    if (logPath.size() < 3) return logPath + "bpnl";
    return logPath.substr(0, logPath.size() - 3) + "bpnl";
}

namespace {

// Whether a log line's score lies beyond the bound, read as training reads it.
bool beyond(const LineRef& line, double maxScore) {
    if (!(maxScore < std::numeric_limits<double>::infinity())) return false;
    std::size_t open = 0;
    std::size_t close = 0;
    return find_log_score(line.text, line.length, open, close) &&
           std::fabs(read_score(line.text + open + 1, line_length(line.text, line.length) - open - 1)) > maxScore;
}

}  // namespace

ConversionResult convert_file(std::string path, const std::atomic<int>* stop, double maxScore) {
    ConversionResult result;
    LineReader in;
    if (!in.open(path)) {
        result.readError = in.error();
        return result;
    }
    result.opened = true;
    AtomicFile out(sample_path_for(path));
    if (!out.open()) {
        result.error = out.error();
        return result;
    }
    // A batch of lines is encoded into one text and written at once.
    constexpr std::size_t kBatch = 1024;
    std::vector<LineRef> lines;
    std::string encoded;
    while (in.nextBatch(lines, kBatch)) {
        if (stop && stop->load(std::memory_order_relaxed) != 0) {
            result.stopped = true;
            return result;  // the temporary goes with out
        }
        encoded.clear();
        for (const LineRef& line : lines) {
            const std::size_t start = encoded.size();
            if (beyond(line, maxScore)) {
                ++result.beyondMaxScore;
            } else if (encode_log_line(line.text, line.length, encoded)) {
                ++result.lines;
                // The score's text is copied as it stands, between the inputs'
                // separator and the newline; training reads it as 0.
                const std::size_t score = start + kInputCount + 1;
                if (text_is_no_number(encoded.data() + score, encoded.size() - 1 - score)) ++result.noNumberScores;
            } else {
                ++result.skippedLines;
            }
        }
        std::fwrite(encoded.data(), 1, encoded.size(), out.stream());
    }
    if (in.failed()) {
        // What was read is no conversion of the log: the temporary goes.
        result.readError = in.error();
        return result;
    }
    result.written = out.commit();
    if (!result.written) result.error = out.error();
    return result;
}
