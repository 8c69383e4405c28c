// Mixing log files: every usable position once, the first of its lines
// kept, in an order that depends on the seed and the lines alone.
#include "data/line_order.h"
#include "gen/gen_error.h"
#include "gen/mix/mix.h"
#include "test_support.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <malloc.h>
#include <random>

namespace {

using namespace testing_support;

std::vector<std::string> gameLines() { return splitLines(readFile(testData("games-ordered.log"))); }

std::string joinLines(const std::vector<std::string>& lines, std::size_t first, std::size_t last) {
    std::string text;
    for (std::size_t i = first; i < last; ++i) text += lines[i] + "\n";
    return text;
}

// The same position as a line, with other move counters and another score.
std::string laterCopy(const std::string& line) {
    std::istringstream fields(line);
    std::string board, side, castling, enPassant;
    fields >> board >> side >> castling >> enPassant;
    return board + " " + side + " " + castling + " " + enPassant + " 3 77 [12345]";
}

// Distinct positions from a seeded generator: kings, and a few pieces on
// random squares. Legal chess does not matter to a mix.
std::vector<std::string> syntheticLines(std::size_t count, unsigned seed) {
    std::mt19937 random(seed);
    const char pieces[] = "PNBRQpnbrq";
    std::vector<std::string> lines;
    for (std::size_t n = 0; n < count; ++n) {
        char squares[64];
        std::fill(std::begin(squares), std::end(squares), '.');
        squares[random() % 64] = 'K';
        for (int p = 0; p < 6; ++p) squares[random() % 64] = pieces[random() % 10];
        squares[random() % 64] = 'k';
        std::string board;
        for (int rank = 0; rank < 8; ++rank) {
            int empty = 0;
            for (int file = 0; file < 8; ++file) {
                const char c = squares[rank * 8 + file];
                if (c == '.') {
                    ++empty;
                    continue;
                }
                if (empty) board += std::to_string(empty);
                empty = 0;
                board += c;
            }
            if (empty) board += std::to_string(empty);
            if (rank < 7) board += '/';
        }
        lines.push_back(board + (random() % 2 ? " w" : " b") + " - - 0 1 [" +
                        std::to_string(static_cast<int>(random() % 2000) - 1000) + "]");
    }
    return lines;
}

struct Mixed {
    MixOutcome outcome;
    std::vector<std::string> texts;  // each output file's content, in order
    std::string all() const {
        std::string text;
        for (const std::string& file : texts) text += file;
        return text;
    }
};

Mixed mixInto(const std::string& outDir, const std::vector<std::string>& inputs, const MixSettings& settings,
              MixListener* listener = nullptr) {
    MixListener quiet;
    Mixed mixed;
    mixed.outcome = mix_logs(list_mix_inputs(inputs), outDir, settings, listener ? *listener : quiet);
    for (const std::string& name : mixed.outcome.files) mixed.texts.push_back(readFile(outDir + "/" + name));
    return mixed;
}

std::vector<std::string> sorted(std::vector<std::string> lines) {
    std::sort(lines.begin(), lines.end());
    return lines;
}

TEST(Mix, WritesEveryPositionOnceKeepingItsFirstLine) {
    ScratchDir work;
    const auto games = gameLines();
    std::filesystem::create_directory(work / "in");
    // b.log repeats positions 100-299 of a.log with other counters and
    // scores, then brings 100 new ones; malformed, blank and CRLF lines
    // around them.
    std::string b;
    for (std::size_t i = 100; i < 300; ++i) b += laterCopy(games[i]) + "\n";
    b += "8/8/8/8/8/8/8/k6K w - - 0 1 [M3]\n\n   \n";
    b += joinLines(games, 300, 400);
    b += "not a position\n";
    writeFile(work / "in/b.log", b);
    writeFile(work / "in/a.log", joinLines(games, 0, 299) + games[299] + "\r\n");
    writeFile(work / "in/a.bpnl", "ignored: not a log file\n");

    const Mixed mixed = mixInto(work / "out", {work / "in"}, {});
    const std::vector<std::string> expected(games.begin(), games.begin() + 400);
    EXPECT_EQ(sorted(splitLines(mixed.all())), sorted(expected));
    EXPECT_EQ(mixed.outcome.linesRead, 300u + 200 + 1 + 100 + 1);
    EXPECT_EQ(mixed.outcome.repeatedLines, 200u);
    EXPECT_EQ(mixed.outcome.malformedLines, 2u);
    EXPECT_EQ(mixed.outcome.linesWritten, 400u);
    EXPECT_EQ(mixed.outcome.files, std::vector<std::string>{"part-00000.log"});
    EXPECT_EQ(entriesOf(work / "out"), std::vector<std::string>{"part-00000.log"});

    // Named the other way round, b.log's lines come first and are kept.
    const Mixed reversed = mixInto(work / "out2", {work / "in/b.log", work / "in/a.log"}, {});
    const std::string text = reversed.all();
    EXPECT_NE(text.find(laterCopy(games[150]) + "\n"), std::string::npos);
    EXPECT_EQ(text.find(games[150] + "\n"), std::string::npos);

    // Kept whole on request.
    MixSettings keep;
    keep.keepDuplicates = true;
    const Mixed all = mixInto(work / "out3", {work / "in"}, keep);
    EXPECT_EQ(all.outcome.linesWritten, 600u);
    EXPECT_EQ(all.outcome.repeatedLines, 0u);
}

TEST(Mix, GameOrderIsShuffledAndTheSeedAloneDecidesTheOrder) {
    ScratchDir work;
    const auto games = gameLines();
    writeFile(work / "games.log", joinLines(games, 0, games.size()));
    ASSERT_TRUE(read_line_order(work / "games.log", false).looksLikeGames());

    MixSettings settings;
    settings.seed = 5;
    const Mixed first = mixInto(work / "a", {work / "games.log"}, settings);
    const Mixed again = mixInto(work / "b", {work / "games.log"}, settings);
    settings.seed = 6;
    const Mixed other = mixInto(work / "c", {work / "games.log"}, settings);
    EXPECT_EQ(first.all(), again.all());
    EXPECT_NE(first.all(), other.all());
    EXPECT_EQ(sorted(splitLines(first.all())), sorted(games));
    const LineOrderSigns signs = read_line_order(work / "a/part-00000.log", false);
    EXPECT_FALSE(signs.looksLikeGames());
    EXPECT_LT(signs.nearPairs, signs.pairs / 10) << signs.nearPairs << " of " << signs.pairs;
    // Neighbours in the game are spread over the whole output.
    const std::vector<std::string> out = splitLines(first.all());
    const auto placeOf = [&](const std::string& line) { return std::find(out.begin(), out.end(), line) - out.begin(); };
    std::size_t farApart = 0;
    for (std::size_t i = 0; i + 1 < 100; ++i) farApart += std::abs(placeOf(games[i]) - placeOf(games[i + 1])) > 20;
    EXPECT_GT(farApart, 80u);
}

// What a mix holds at every report: the heap in use beyond what was in use
// before it, and the bytes of every file under its output directory (its
// buckets, and its parts until they are moved into place).
class Footprint : public MixListener {
public:
    explicit Footprint(std::string outDir) : outDir_(std::move(outDir)), heapBefore_(heapInUse()) {}
    void progress(const MixProgress&) override {
        peakHeap = std::max(peakHeap, heapInUse() - heapBefore_);
        std::int64_t bytes = 0;
        for (const auto& entry : std::filesystem::recursive_directory_iterator(outDir_))
            if (entry.is_regular_file()) bytes += static_cast<std::int64_t>(entry.file_size());
        peakDisk = std::max(peakDisk, bytes);
    }
    std::int64_t peakHeap = 0;
    std::int64_t peakDisk = 0;

private:
    // The sanitizers' allocators leave this at 0: the plain build checks it.
    static std::int64_t heapInUse() {
        const struct mallinfo2 info = ::mallinfo2();
        return static_cast<std::int64_t>(info.uordblks + info.hblkhd);
    }
    std::string outDir_;
    std::int64_t heapBefore_;
};

TEST(Mix, TheOutputDoesNotDependOnTheMemoryGiven) {
    ScratchDir work;
    // About 2.5 MB of lines: 40,000 distinct positions, a third of them
    // again in a later file, and one position 20,000 times, so that with 1
    // MB of memory buckets do not fit and are scattered again, and one
    // bucket is mostly one position.
    const auto lines = syntheticLines(40000, 17);
    writeFile(work / "a.log", joinLines(lines, 0, lines.size()));
    std::string repeats;
    for (std::size_t i = 0; i < lines.size(); i += 3) repeats += laterCopy(lines[i]) + "\n";
    for (int i = 0; i < 20000; ++i) repeats += "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1 [" + std::to_string(i) + "]\n";
    writeFile(work / "b.log", repeats);
    const auto inputBytes =
        static_cast<std::int64_t>(std::filesystem::file_size(work / "a.log") + std::filesystem::file_size(work / "b.log"));

    for (const bool keepDuplicates : {false, true}) {
        MixSettings roomy;
        roomy.seed = 3;
        roomy.keepDuplicates = keepDuplicates;
        roomy.linesPerFile = 9000;
        const Mixed reference = mixInto(work / ("roomy" + std::to_string(keepDuplicates)), {work / "a.log", work / "b.log"}, roomy);
        ASSERT_EQ(reference.outcome.linesWritten, keepDuplicates ? 40000u + 13334 + 20000 : 40001u);

        struct Tight {
            std::uint64_t memory;
            unsigned firstBuckets;
        } const tights[] = {{1 << 20, 1}, {1 << 20, 0}, {1 << 20, 256}, {3 << 20, 2}};
        for (const Tight& tight : tights) {
            MixSettings settings = roomy;
            settings.memoryBytes = tight.memory;
            settings.firstBuckets = tight.firstBuckets;
            const std::string out = work / ("tight" + std::to_string(keepDuplicates) + "-" +
                                            std::to_string(tight.memory) + "-" + std::to_string(tight.firstBuckets));
            Footprint footprint(out);
            const Mixed mixed = mixInto(out, {work / "a.log", work / "b.log"}, settings, &footprint);
            EXPECT_EQ(mixed.texts, reference.texts) << "memory " << tight.memory << ", first buckets " << tight.firstBuckets
                                                    << ", keep duplicates " << keepDuplicates;
            // Buckets that do not fit are scattered again: the heap stays
            // within the memory given and the buffers (a bucket loaded
            // whole would take 6 MB and more here). A bucket is deleted
            // once written: its records (about 1.4 times its lines) and
            // the parts written so far stay below 1.65 times the input
            // here, where keeping the written buckets reaches 1.85 times.
            EXPECT_LT(footprint.peakHeap, static_cast<std::int64_t>(tight.memory) + (std::int64_t{3} << 19))
                << "memory " << tight.memory << ", first buckets " << tight.firstBuckets;
            EXPECT_LT(footprint.peakDisk, inputBytes * 7 / 4)
                << "memory " << tight.memory << ", first buckets " << tight.firstBuckets;
            EXPECT_EQ(mixed.outcome.repeatedLines, reference.outcome.repeatedLines);
            EXPECT_EQ(entriesOf(out).size(), reference.texts.size()) << "temporaries left in " << out;
        }
    }
}

TEST(Mix, SplitsItsOutputIntoFilesOfTheGivenLines) {
    ScratchDir work;
    const auto games = gameLines();
    writeFile(work / "games.log", joinLines(games, 0, 50));
    const Mixed whole = mixInto(work / "whole", {work / "games.log"}, {});
    MixSettings settings;
    settings.linesPerFile = 7;
    const Mixed parts = mixInto(work / "parts", {work / "games.log"}, settings);
    ASSERT_EQ(parts.texts.size(), 8u);
    EXPECT_EQ(parts.outcome.files.back(), "part-00007.log");
    for (std::size_t i = 0; i + 1 < parts.texts.size(); ++i) EXPECT_EQ(splitLines(parts.texts[i]).size(), 7u);
    EXPECT_EQ(splitLines(parts.texts.back()).size(), 1u);
    EXPECT_EQ(parts.all(), whole.all());
}

// Asks the mix to stop after a number of progress reports.
class StopAfter : public MixListener {
public:
    StopAfter(std::atomic<int>& stop, int reports) : stop_(stop), reports_(reports) {}
    void progress(const MixProgress&) override {
        if (--reports_ == 0) stop_ = 2;
    }

private:
    std::atomic<int>& stop_;
    int reports_;
};

TEST(Mix, AStopAnywhereLeavesNothingInTheOutputDirectory) {
    ScratchDir work;
    const auto lines = syntheticLines(20000, 5);
    writeFile(work / "a.log", joinLines(lines, 0, lines.size()));
    // Stopped while reading (the first report) and while writing (after the
    // reading's reports and a few buckets).
    for (const int reports : {1, 7, 12}) {
        std::atomic<int> stop{0};
        MixSettings settings;
        settings.stop = &stop;
        settings.memoryBytes = 1 << 20;
        settings.firstBuckets = 8;
        StopAfter listener(stop, reports);
        const std::string out = work / ("out" + std::to_string(reports));
        const MixOutcome outcome = mix_logs(list_mix_inputs({work / "a.log"}), out, settings, listener);
        EXPECT_TRUE(outcome.stopped) << reports;
        EXPECT_TRUE(entriesOf(out).empty()) << reports;
    }
}

TEST(Mix, RefusesWhatItCannotUse) {
    ScratchDir work;
    writeFile(work / "a.log", startLine("10"));
    std::filesystem::create_directory(work / "empty");
    std::filesystem::create_directory(work / "trained");
    writeFile(work / "trained/old.log", "keep me\n");
    std::filesystem::create_directory(work / "converted");
    writeFile(work / "converted/old.bpnl", "keep me\n");
    writeFile(work / "plain-file", "");
    struct Case {
        std::vector<std::string> inputs;
        std::string outDir;
        std::string message;  // a part of what GenError says
    } const cases[] = {
        {{work / "missing.log"}, work / "out", "missing.log: cannot read it"},
        {{work / "empty"}, work / "out", "no log file to mix"},
        {{work / "converted/old.bpnl"}, work / "out", "old.bpnl: a .bpnl file holds encoded samples"},
        {{work / "a.log"}, work / "trained", "already holds old.log"},
        {{work / "a.log"}, work / "converted", "already holds old.bpnl"},
        {{work / "a.log"}, work / "plain-file", "plain-file: not a directory"},
        {{work / "a.log"}, work / "no/such/parent", "cannot make the directory"},
    };
    for (const Case& c : cases) {
        try {
            MixListener quiet;
            mix_logs(list_mix_inputs(c.inputs), c.outDir, {}, quiet);
            ADD_FAILURE() << "no error for " << c.message;
        } catch (const GenError& error) {
            EXPECT_NE(std::string(error.what()).find(c.message), std::string::npos) << error.what();
        }
    }
    EXPECT_EQ(readFile(work / "trained/old.log"), "keep me\n");
    EXPECT_EQ(entriesOf(work / "trained"), std::vector<std::string>{"old.log"});
}

}  // namespace
