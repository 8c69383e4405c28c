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

namespace {

// Fills the network's inputs from one line of a .bpnl file or a log file
// and finds its score; false for a malformed line.
bool loadLine(BPN& net, const std::string& line, bool sampleFile, double& score) {
    if (sampleFile)
        return ReadSampleLine(line.data(), line.size(), net.layers[0].outputs[0].data(), net.layers[0].size, score);
    if (!net.PrepareFromFEN(line.data(), line.size(), true)) return false;
    score = net.expected[0];
    return true;
}

bool trainOver(BPN& net, const std::string& path, bool sampleFile, FileRunReport* report) {
    return forEachLine(path, report, [&](const std::string& line) {
               double score = 0;
               if (!loadLine(net, line, sampleFile, score)) {
                   countSkipped(report);
                   return true;
               }
               net.Run();
               // A log line trains every output unit towards expected, whose
               // first entry the encoder has just written; a .bpnl line trains
               // them all towards its one score.
               if (sampleFile)
                   net.ComputeOutputDeltas(score);
               else
                   net.ComputeOutputDeltas(net.expected.data());
               return net.Train();
           }) == LineWalk::Finished;
}

double testOver(BPN& net, const std::string& path, bool sampleFile, std::int64_t& lineCount,
                FileRunReport* report) {
    const double* output = net.layers[net.layers_num - 1].outputs[0].data();
    double errorSum = 0.0;
    forEachLine(path, report, [&](const std::string& line) {
        double score = 0;
        if (!loadLine(net, line, sampleFile, score)) {
            countSkipped(report);
            return true;
        }
        net.Run();
        ++lineCount;
        errorSum += line_error(score, output[0]);
        return true;
    });
    return errorSum;
}

}  // namespace

bool BPN::TrainOverFile(std::string path, FileRunReport* report) { return trainOver(*this, path, true, report); }

bool BPN::TrainOverRawFile(std::string path, FileRunReport* report) { return trainOver(*this, path, false, report); }

double BPN::TestOverFile(std::string path, std::int64_t& lineCount, FileRunReport* report) {
    return testOver(*this, path, true, lineCount, report);
}

double BPN::TestOverRawFile(std::string path, std::int64_t& lineCount, FileRunReport* report) {
    return testOver(*this, path, false, lineCount, report);
}
