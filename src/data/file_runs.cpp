// Training and testing over the lines of one sample (.bpnl) or log file.
// Files are read in blocks and handed on in batches of lines; memory does
// not grow with their size.
//
// Training learns the lines in file order, one step each, every thread of
// the network's team taking part in every step: each thread reads the line
// into its own input vector and does its share of the step. Testing changes
// no weight, so its threads score different lines, each thread its lines
// in batches of kBatchLanes side by side (BPN::RunBatch), every line to the
// bit as one thread alone would score it one at a time.
#include "data/file_run.h"
#include "data/line_kind.h"
#include "data/line_material.h"
#include "data/line_reader.h"
#include "data/line_spread.h"
#include "data/position_encoding.h"
#include "net/network.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <limits>
#include <stdexcept>

namespace {

// Lines per batch of a training pass: each batch is one run of the team,
// and the progress line is told after each.
constexpr std::size_t kLearnBatch = 256;
// Lines per batch of a test run, shared out among the threads.
constexpr std::size_t kScoreBatch = 2048;

// Fills inputs from one line of a .bpnl file or a log file, a log line by
// the network's encoding, and finds its score; false for a malformed line.
bool readLine(LineKind kind, InputEncoding encoding, const LineRef& line, AlignedValues& inputs, double& score) {
    if (kind == LineKind::Sample) return read_sample_line(line.text, line.length, inputs.data(), inputs.size(), score);
    return encode_position_inputs(encoding, line.text, line.length, inputs.data(), inputs.size(), &score);
}

// .bpnl lines hold the 262 code: a network of another encoding refuses them.
void checkSampleLines(const BPN& net, LineKind kind, const std::string& path) {
    if (kind != LineKind::Sample) return;
    if (const std::string problem = sample_lines_problem(net); !problem.empty())
        throw std::invalid_argument(path + ": " + problem);
}

std::int64_t truncateToInt32(double value) {
    constexpr double lowest = std::numeric_limits<std::int32_t>::min();
    constexpr double highest = std::numeric_limits<std::int32_t>::max();
    if (value <= lowest) return std::numeric_limits<std::int32_t>::min();
    if (value >= highest) return std::numeric_limits<std::int32_t>::max();
    return static_cast<std::int32_t>(value);
}

// Calls work(lines, count, progress) for batches of at most `most` lines
// until it returns false or the report's stop asks; work adds its samples
// and errors to progress, and the report is told after each batch. False
// when the file cannot be opened, work stopped, a stop was asked for (the
// report then says so), or reading failed part way.
template <class Work>
bool forEachBatch(const std::string& path, std::size_t most, FileRunReport* report, Work&& work) {
    LineReader reader;
    if (!reader.open(path)) {
        if (report) report->readError = reader.error();
        return false;
    }
    std::vector<LineRef> batch;
    batch.reserve(most);
    RunProgress progress;
    auto stopAsked = [report] { return report && report->stop && report->stop->load(std::memory_order_relaxed) != 0; };
    while (!stopAsked() && reader.nextBatch(batch, most)) {
        const bool worked = work(batch.data(), batch.size(), progress);
        progress.lines += batch.size();
        progress.bytes = reader.consumed();
        if (report) report->progress = progress;
        if (!worked) return false;
        if (report && report->onProgress) report->onProgress(progress);
    }
    if (stopAsked()) {
        report->stopped = true;
        return false;
    }
    // A read error part way is no end of file: the rest was not seen.
    if (reader.failed() && report) report->readError = reader.error();
    return !reader.failed();
}

// What thread 0 has counted of a batch so far.
struct LearnTally {
    std::uint64_t skipped = 0;
    std::uint64_t beyondMaxScore = 0;
    std::uint64_t noNumber = 0;  // scores whose text holds no number
    std::uint64_t samples = 0;
    double errorSum = 0;
    BaselineSums baselines;
};

// One batch of a training pass, as every thread of the step sees it.
struct LearnBatch {
    BPN* net;
    const LineRef* lines;
    std::size_t count;
    LineKind kind;
    std::uint32_t firstStep;  // the step number of lines[0]; line i is step firstStep + i
    double maxScore;          // lines whose |score| is above it are not learned
    // Written by thread 0 only.
    LearnTally tally;
    bool failed;
    std::size_t failedIndex = 0;  // the line of the failed step
    double failedScore = 0;       // its score
};

// Whether a line's score, read as 0, came from a text that holds no number.
bool noNumberScore(LineKind kind, const LineRef& line, double score) {
    return score == 0 && score_text_is_no_number(line.text, line.length, kind == LineKind::Sample);
}

enum class StepLine { Sample, Malformed, BeyondMaxScore };

// Reads line i of the batch into the thread's inputs, as its step learns
// it: a log line trains unit 0 towards its score and any other output unit
// towards expected, so thread 0 also puts the score into expected[0]; a
// .bpnl line trains them all towards it. A malformed line, or one whose
// score lies beyond the run's bound, is not learned.
StepLine readStepLine(const LearnBatch& batch, std::size_t i, unsigned thread, AlignedValues& inputs, double& score) {
    if (!readLine(batch.kind, batch.net->encoding, batch.lines[i], inputs, score)) return StepLine::Malformed;
    if (std::fabs(score) > batch.maxScore) return StepLine::BeyondMaxScore;
    BPN& net = *batch.net;
    if (batch.kind == LineKind::Log && thread == 0 && !net.expected.empty()) net.expected[0] = score;
    return StepLine::Sample;
}

void learnLines(void* context, unsigned thread) {
    LearnBatch& batch = *static_cast<LearnBatch*>(context);
    BPN& net = *batch.net;
    AlignedValues& inputs = net.layers[0].outputs[thread];
    // A step whose outcome is told later: its line, and what thread 0 had
    // counted before it. When it failed, the batch ends as it would have
    // ended right after it: its line in the input layer, nothing after it
    // counted.
    std::size_t pendingLine = 0;
    LearnTally beforePending;
    auto endAtFailedStep = [&] {
        if (thread != 0) return;
        batch.failed = true;
        batch.tally = beforePending;
        double score = 0;
        readStepLine(batch, pendingLine, thread, inputs, score);
        batch.failedIndex = pendingLine;
        batch.failedScore = score;
    };
    for (std::size_t i = 0; i < batch.count; ++i) {
        double score = 0;
        // Every thread reads the line and so skips the same lines.
        const StepLine read = readStepLine(batch, i, thread, inputs, score);
        if (read != StepLine::Sample) {
            if (thread == 0) ++(read == StepLine::Malformed ? batch.tally.skipped : batch.tally.beyondMaxScore);
            continue;
        }
        const bool logLine = batch.kind == LineKind::Log;
        switch (net.LearnStep(thread, batch.firstStep + static_cast<std::uint32_t>(i), score, logLine)) {
        case StepOutcome::Succeeded:
            break;
        case StepOutcome::Pending:
            pendingLine = i;
            if (thread == 0) beforePending = batch.tally;
            break;
        case StepOutcome::Failed:
            if (thread == 0) {
                batch.failed = true;
                batch.failedIndex = i;
                batch.failedScore = score;
            }
            return;
        case StepOutcome::EarlierFailed:
            endAtFailedStep();
            return;
        }
        if (thread == 0) {
            batch.tally.noNumber += noNumberScore(batch.kind, batch.lines[i], score);
            // The step leaves its forward pass's output in place.
            ++batch.tally.samples;
            batch.tally.errorSum += line_error(score, net.layers[net.layers_num - 1].outputs[0][0]);
            batch.tally.baselines.add(score, line_material(batch.lines[i].text, batch.lines[i].length, batch.kind));
        }
    }
    if (!net.SettleStep(thread)) endAtFailedStep();
}

// Learns `count` lines as one run of the team (or of the calling thread);
// chooser: whether the choice of threads picked them.
bool learnRun(BPN& net, const LineRef* lines, std::size_t count, LineKind kind, unsigned threads, bool chooser,
              FileRunReport* report, RunProgress& progress, std::uint64_t linesBefore) {
    net.ShareSteps(threads);
    LearnBatch batch{&net, lines, count, kind, net.NextSteps(static_cast<std::uint32_t>(count)),
                     report ? report->maxScore : std::numeric_limits<double>::infinity(), {}, false};
    const auto start = std::chrono::steady_clock::now();
    if (threads == 1) {
        learnLines(&batch, 0);
    } else {
        net.PrepareToLearn(threads);
        net.team->run(threads, &learnLines, &batch);
    }
    const std::uint64_t nanoseconds = nanoseconds_since(start);
    // Whether one thread waits for its core tells the choice whether all
    // threads could each have one.
    BatchClocks end;
    if (chooser && threads == 1)
        end = {nanoseconds_since(std::chrono::steady_clock::time_point{}), thread_run_nanoseconds()};
    net.threadChoice.record(count, nanoseconds, end);
    net.shares.afterSteps(static_cast<unsigned>(count), nanoseconds);
    if (report) {
        report->skippedLines += batch.tally.skipped;
        report->beyondMaxScore += batch.tally.beyondMaxScore;
        report->noNumberScores += batch.tally.noNumber;
        if (batch.failed) {
            report->failedLine = linesBefore + batch.failedIndex + 1;
            report->failedScoreNotANumber = std::isnan(batch.failedScore);
        }
    }
    progress.samples += batch.tally.samples;
    progress.errorSum += batch.tally.errorSum;
    progress.baselines += batch.tally.baselines;
    return !batch.failed;
}

}  // namespace

bool train_over_file(BPN& net, const std::string& path, LineKind kind, FileRunReport* report) {
    checkSampleLines(net, kind, path);
    return forEachBatch(path, kLearnBatch, report, [&](const LineRef* lines, std::size_t count, RunProgress& progress) {
        // The choice of threads may ask for fewer lines than a batch: it
        // settles and tries the other choice in short runs.
        for (std::size_t done = 0; done < count;) {
            const unsigned most = net.StepThreads();
            const bool every = net.threadUse == ThreadUse::Every;
            const unsigned threads = every ? most : net.threadChoice.next(most);
            const std::size_t steps = every ? count - done : std::min(count - done, net.threadChoice.steps());
            if (!learnRun(net, lines + done, steps, kind, threads, !every && most > 1, report, progress,
                          progress.lines + done))
                return false;
            done += steps;
        }
        return true;
    });
}

namespace {

// What one thread of a test run found, on a cache line of its own.
struct alignas(64) ScoreTally {
    double errorSum = 0;
    std::int64_t lines = 0;
    std::uint64_t skipped = 0;
    std::uint64_t noNumber = 0;
    BaselineSums baselines;
};

}  // namespace

double test_over_file(BPN& net, const std::string& path, LineKind kind, std::int64_t& lineCount,
                      FileRunReport* report) {
    checkSampleLines(net, kind, path);
    const unsigned threads = net.LineThreads();
    std::vector<ScoreTally> tallies(threads);
    net.PrepareBatches(threads);
    double errorSum = 0.0;
    forEachBatch(path, kScoreBatch, report, [&](const LineRef* lines, std::size_t count, RunProgress& progress) {
        std::fill(tallies.begin(), tallies.end(), ScoreTally{});
        auto scoreLines = [&](unsigned thread, std::size_t first, std::size_t last) {
            AlignedValues& inputs = net.layers[0].outputs[thread];
            ScoreTally& tally = tallies[thread];
            // The well-formed lines go into the lanes of a batch, which is
            // scored when it is full and at the end; the errors are then
            // added in line order, as line by line.
            double scores[kBatchLanes];
            std::size_t filled = 0;
            // A .bpnl line writes every input of a network of at most 262:
            // it is read straight into its lane, and the thread's input
            // vector is given the last one read at the end, as line by
            // line leaves it.
            const bool straight = kind == LineKind::Sample && inputs.size() <= kInputCount;
            double* lanes = straight ? net.BatchInputs(thread) : nullptr;
            std::size_t lastLane = kBatchLanes;
            auto scoreBatch = [&] {
                const double* outputs = net.RunBatch(thread, filled);
                for (std::size_t k = 0; k < filled; ++k) tally.errorSum += line_error(scores[k], outputs[k]);
                tally.lines += static_cast<std::int64_t>(filled);
                filled = 0;
            };
            for (std::size_t i = first; i < last; ++i) {
                double score = 0;
                // Otherwise each line is read into the thread's input
                // vector, as line by line: a log line that leaves inputs
                // unwritten gets them as the thread's line before left them.
                const bool read = straight ? read_sample_line(lines[i].text, lines[i].length, lanes + filled,
                                                              inputs.size(), score, kBatchLanes)
                                           : readLine(kind, net.encoding, lines[i], inputs, score);
                if (!read) {
                    ++tally.skipped;
                    continue;
                }
                tally.noNumber += noNumberScore(kind, lines[i], score);
                tally.baselines.add(score, line_material(lines[i].text, lines[i].length, kind));
                if (straight)
                    lastLane = filled;
                else
                    net.InputsToLane(thread, filled);
                scores[filled++] = score;
                if (filled == kBatchLanes) scoreBatch();
            }
            if (filled != 0) scoreBatch();
            if (lastLane != kBatchLanes) net.LaneToInputs(thread, lastLane);
        };
        spread_lines(net, threads, count, scoreLines);
        // Per-line errors are whole numbers, so their sum is the same in any
        // order (and "nan" when any of them is).
        for (const ScoreTally& tally : tallies) {
            errorSum += tally.errorSum;
            lineCount += tally.lines;
            if (report) {
                report->skippedLines += tally.skipped;
                report->noNumberScores += tally.noNumber;
            }
            progress.samples += static_cast<std::uint64_t>(tally.lines);
            progress.baselines += tally.baselines;
        }
        progress.errorSum = errorSum;
        return true;
    });
    return errorSum;
}

void BaselineSums::add(double score, int materialCount) {
    zero += line_error(score, 0.0);
    material += line_error(score, static_cast<double>(materialCount));
}

double line_error(double score, double output) {
    if (std::isnan(score) || std::isnan(output)) return std::numeric_limits<double>::quiet_NaN();
    const std::int64_t difference = truncateToInt32(score) - truncateToInt32(output);
    return static_cast<double>(difference < 0 ? -difference : difference);
}
