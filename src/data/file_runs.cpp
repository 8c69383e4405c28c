// Training and testing over the lines of one sample (.bpnl) or log file.
// Files are streamed line by line; memory does not grow with their size.
#include "data/file_run.h"
#include "data/position_encoding.h"
#include "data/sample_file.h"
#include "net/network.h"

#include <cmath>
#include <cstdlib>
#include <limits>

namespace {

enum class LineWalk { CannotOpen, Finished, Stopped };

// Calls visit(line) for every line of the file until it returns false.
template <class Visit>
LineWalk forEachLine(const std::string& path, FileRunReport* report, Visit&& visit) {
    std::ifstream in;
    if (!openSampleFile(path, in)) return LineWalk::CannotOpen;
    constexpr std::uint64_t kProgressEvery = 256;
    std::uint64_t done = 0;
    std::string line;
    while (std::getline(in, line)) {
        if (!visit(line)) return LineWalk::Stopped;
        if (report && report->onProgress && ++done % kProgressEvery == 0) report->onProgress(done);
    }
    // A read error part way is no end of file: the rest was not learned.
    return in.bad() ? LineWalk::Stopped : LineWalk::Finished;
}

void countSkipped(FileRunReport* report) {
    if (report) ++report->skippedLines;
}

std::int64_t truncateToInt32(double value) {
    constexpr double lowest = std::numeric_limits<std::int32_t>::min();
    constexpr double highest = std::numeric_limits<std::int32_t>::max();
    if (value <= lowest) return std::numeric_limits<std::int32_t>::min();
    if (value >= highest) return std::numeric_limits<std::int32_t>::max();
    return static_cast<std::int32_t>(value);
}

}  // namespace

double line_error(double score, double output) {
    if (std::isnan(score) || std::isnan(output)) return std::numeric_limits<double>::quiet_NaN();
    const std::int64_t difference = truncateToInt32(score) - truncateToInt32(output);
    return static_cast<double>(difference < 0 ? -difference : difference);
}

bool BPN::TrainOverFile(std::string path, FileRunReport* report) {
    double* inputs = layers[0].outputs[0].data();
    return forEachLine(path, report, [&](const std::string& line) {
               double score = 0;
               if (!ReadSampleLine(line.data(), line.size(), inputs, layers[0].size, score)) {
                   countSkipped(report);
                   return true;
               }
               Run();
               ComputeOutputDeltas(score);
               return Train();
           }) == LineWalk::Finished;
}

bool BPN::TrainOverRawFile(std::string path, FileRunReport* report) {
    return forEachLine(path, report, [&](const std::string& line) {
               if (!PrepareFromFEN(line.data(), line.size(), true)) {
                   countSkipped(report);
                   return true;
               }
               Run();
               ComputeOutputDeltas(expected.data());
               return Train();
           }) == LineWalk::Finished;
}

double BPN::TestOverFile(std::string path, std::int64_t& lineCount, FileRunReport* report) {
    double* inputs = layers[0].outputs[0].data();
    const double* output = layers[layers_num - 1].outputs[0].data();
    double errorSum = 0.0;
    forEachLine(path, report, [&](const std::string& line) {
        double score = 0;
        if (!ReadSampleLine(line.data(), line.size(), inputs, layers[0].size, score)) {
            countSkipped(report);
            return true;
        }
        Run();
        ++lineCount;
        errorSum += line_error(score, output[0]);
        return true;
    });
    return errorSum;
}

double BPN::TestOverRawFile(std::string path, std::int64_t& lineCount, FileRunReport* report) {
    const double* output = layers[layers_num - 1].outputs[0].data();
    double errorSum = 0.0;
    forEachLine(path, report, [&](const std::string& line) {
        if (!PrepareFromFEN(line.data(), line.size(), true)) {
            countSkipped(report);
            return true;
        }
        Run();
        ++lineCount;
        errorSum += line_error(expected[0], output[0]);
        return true;
    });
    return errorSum;
}
