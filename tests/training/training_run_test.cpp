// A training run as the library gives it to every front end: without a
// checkpoint file it rolls back exactly as the train mode does with one,
// its listener can end it between passes, and a stop cuts the pass or the
// validation under way short.
#include "files/network_file.h"
#include "net/network.h"
#include "test_support.h"
#include "training/directory.h"
#include "training/training_run.h"
#include "training/validation.h"

#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace {

using namespace testing_support;

// Records what a run tells; ends the run after `passesBeforeEnd` passes.
class Recorder : public TrainingListener {
public:
    void fileStarts(const std::string& name) override { files.push_back(name); }
    bool passEnds(const PassEnd& end) override {
        rows.push_back(end.row);
        return rows.size() < passesBeforeEnd;
    }
    std::vector<std::string> files;
    std::vector<CurveRow> rows;
    std::size_t passesBeforeEnd = static_cast<std::size_t>(-1);
};

class TrainingRunTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_EQ(runVelmar({"create", "start.bpn"}, dir).status, 0);
        good = readFile(testData("positions.log"));
    }

    // Trains the network of start.bpn over a directory in the library,
    // with no checkpoint file; returns the network's file text.
    std::string trainInLibrary(const std::string& directory, TrainingSettings settings, TrainingListener& listener,
                               TrainingOutcome* outcome = nullptr) {
        auto net = read_network(work / "start.bpn", 1);
        DirectoryListing listing(normalize_directory(directory));
        EXPECT_TRUE(listing.open());
        const SampleFileChoice files = choose_sample_files(listing);
        const TrainingOutcome result = train_over_files(*net, listing, files, settings, listener);
        if (outcome) *outcome = result;
        EXPECT_TRUE(write_network(*net, (work / "library.bpn").c_str()));
        return readFile(work / "library.bpn");
    }

    // What the train mode leaves in the target after training over the directory.
    std::string trainInVelmar(const std::string& directory, const std::string& passes) {
        std::filesystem::copy_file(work / "start.bpn", work / "velmar.bpn",
                                   std::filesystem::copy_options::overwrite_existing);
        EXPECT_EQ(runVelmar({"train", directory, "velmar.bpn", "1", passes}, dir).status, 0);
        return readFile(work / "velmar.bpn");
    }

    ScratchDir work;
    const std::string dir = work.path().string();
    std::string good;
};

TEST_F(TrainingRunTest, WithoutACheckpointFileAFailedPassGoesBackAsTheTrainModeDoes) {
    std::filesystem::create_directory(work / "logs");
    // Many steps change the weights before the score that is no number
    // fails the pass; the good file is learned before or after it.
    writeFile(work / "logs/failing.log", good + startLine("nan"));
    writeFile(work / "logs/good.log", good);
    Recorder recorder;
    TrainingSettings settings;
    settings.passes = 2;
    const std::string library = trainInLibrary(work / "logs", settings, recorder);
    EXPECT_EQ(library, trainInVelmar("logs", "2"));
    ASSERT_EQ(recorder.rows.size(), 4u);
    std::size_t failed = 0;
    for (const CurveRow& row : recorder.rows) failed += row.status == CurveRow::Status::Failed;
    EXPECT_EQ(failed, 2u);
}

// The names of a directory's .log files in the order a listing yields them.
std::vector<std::string> listedLogs(const std::string& directory) {
    DirectoryListing listing(normalize_directory(directory));
    std::vector<std::string> names;
    if (listing.open())
        listing.forEach(".log", [&names](const std::string& name, const std::string&) { names.push_back(name); });
    return names;
}

TEST_F(TrainingRunTest, AGoodPassAfterARollbackStartsFromTheNetworkAsWritten) {
    // Only a pass that learns after the rollback shows what it went back
    // to: the checkpoint's 6-digit values, or the unrounded ones the file
    // never held. Files are taken in name order: one good file before the
    // failing one, one after it.
    std::filesystem::create_directory(work / "logs");
    writeFile(work / "logs/a-good.log", good);
    writeFile(work / "logs/failing.log", good + startLine("nan"));
    writeFile(work / "logs/z-good.log", good);
    ASSERT_EQ(listedLogs(work / "logs"), (std::vector<std::string>{"a-good.log", "failing.log", "z-good.log"}));
    Recorder recorder;
    const std::string library = trainInLibrary(work / "logs", TrainingSettings{}, recorder);
    EXPECT_EQ(library, trainInVelmar("logs", "1"));
}

TEST_F(TrainingRunTest, TheListenerEndsTheRunBetweenPasses) {
    std::filesystem::create_directory(work / "logs");
    std::filesystem::create_directory(work / "first");
    writeFile(work / "logs/a.log", good);
    writeFile(work / "logs/b.log", good);
    Recorder recorder;
    recorder.passesBeforeEnd = 1;
    TrainingSettings settings;
    settings.passes = 2;
    TrainingOutcome outcome;
    const std::string library = trainInLibrary(work / "logs", settings, recorder, &outcome);
    EXPECT_TRUE(outcome.endedEarly);
    EXPECT_FALSE(outcome.stopped);
    ASSERT_EQ(recorder.rows.size(), 1u);
    EXPECT_EQ(recorder.files.size(), 1u);
    EXPECT_EQ(recorder.rows[0].status, CurveRow::Status::Ok);
    EXPECT_EQ(recorder.rows[0].samples, 304u);
    // Exactly one pass over one file was learned.
    writeFile(work / "first/a.log", good);
    EXPECT_EQ(library, trainInVelmar("first", "1"));
}

TEST_F(TrainingRunTest, AStopCutsThePassUnderWayShortAndEndsTheRun) {
    std::filesystem::create_directory(work / "logs");
    std::string many;
    for (int copy = 0; copy < 20; ++copy) many += good;
    writeFile(work / "logs/a.log", many);
    writeFile(work / "logs/b.log", many);
    std::atomic<int> stop{0};
    // Asks for the stop when the first batch of lines has been learned.
    class Stopper : public Recorder {
    public:
        explicit Stopper(std::atomic<int>& stop) : stop_(stop) {}
        bool runPass(const PassPlace&, FileRunReport& report,
                     const std::function<bool(FileRunReport&)>& learn) override {
            report.onProgress = [this](const RunProgress&) { stop_.store(1); };
            return learn(report);
        }

    private:
        std::atomic<int>& stop_;
    } stopper(stop);
    TrainingSettings settings;
    settings.passes = 3;
    settings.stop = &stop;
    TrainingOutcome outcome;
    trainInLibrary(work / "logs", settings, stopper, &outcome);
    EXPECT_TRUE(outcome.stopped);
    ASSERT_EQ(stopper.rows.size(), 1u);
    EXPECT_EQ(stopper.files.size(), 1u);
    const CurveRow& row = stopper.rows[0];
    EXPECT_EQ(row.status, CurveRow::Status::Interrupted);
    EXPECT_GT(row.samples, 0u);
    EXPECT_LT(row.samples, 20u * 304u);
    EXPECT_EQ(outcome.stoppedAt, row.file + ", pass 1/3, after " + std::to_string(row.samples) + " samples of that pass");
}

TEST_F(TrainingRunTest, AStopDuringAValidationEndsTheRunWithoutAFigure) {
    std::filesystem::create_directory(work / "logs");
    std::filesystem::create_directory(work / "held");
    writeFile(work / "logs/a.log", good);
    std::string many;
    for (int copy = 0; copy < 20; ++copy) many += good;
    writeFile(work / "held/held.log", many);
    std::string whyNot;
    const auto validation = ValidationSet::open(work / "held", 1, whyNot);
    ASSERT_TRUE(validation) << whyNot;
    std::atomic<int> stop{0};
    // Asks for the stop when the validation has scored its first batch of lines.
    class Stopper : public Recorder {
    public:
        explicit Stopper(std::atomic<int>& stop) : stop_(stop) {}
        double runValidation(const std::string&, FileRunReport& report,
                             const std::function<double(FileRunReport&)>& test) override {
            report.onProgress = [this](const RunProgress&) { stop_.store(1); };
            return test(report);
        }

    private:
        std::atomic<int>& stop_;
    } stopper(stop);
    TrainingSettings settings;
    settings.passes = 3;
    settings.validation = validation.get();
    settings.bestPath = work / "best.bpn";
    settings.stop = &stop;
    TrainingOutcome outcome;
    const std::string trained = trainInLibrary(work / "logs", settings, stopper, &outcome);
    EXPECT_TRUE(outcome.stopped);
    EXPECT_EQ(outcome.stoppedAt, "a.log, pass 1/3, while validating the network of that pass");
    EXPECT_FALSE(outcome.best.found);
    EXPECT_FALSE(std::filesystem::exists(work / "best.bpn"));
    ASSERT_EQ(stopper.rows.size(), 1u);
    EXPECT_EQ(stopper.rows[0].status, CurveRow::Status::Ok);
    EXPECT_FALSE(stopper.rows[0].validated);
    // The pass itself was whole.
    EXPECT_EQ(trained, trainInVelmar("logs", "1"));
}

}  // namespace
