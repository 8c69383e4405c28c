// The installed interface (include/velmar/) against the rooms it translates
// to: every score, encoding, trained weight and figure must be the library's
// own, to the bit, and every failure a velmar::Error that names it.
#include <velmar/encoding.h>
#include <velmar/network.h>

#include "data/file_run.h"
#include "data/position_encoding.h"
#include "data/position_scores.h"
#include "files/network_file.h"
#include "net/network.h"
#include "test_support.h"

#include <cstring>

namespace {

using testing_support::readFile;
using testing_support::runVelmar;
using testing_support::ScratchDir;
using testing_support::splitLines;
using testing_support::writeFile;

const std::string kHeldOut = std::string(VELMAR_TEST_SOURCE) + "/../data/test/held-out.log";

// One encoding under its three names: the interface's, the library's, and the word the create
// command takes after --inputs.
struct EncodingCase {
    velmar::Encoding encoding;
    InputEncoding library;
    const char* word;
};
const EncodingCase kEncodings[] = {{velmar::Encoding::Code262, InputEncoding::Code262, "262"},
                                   {velmar::Encoding::PieceSquare, InputEncoding::PieceSquare, "psq"}};

// Compares the bytes, not the values: 0.0 and -0.0 differ here though == calls them equal, and a
// NaN matches itself when its bits are the same.
bool sameBits(double a, double b) { return std::memcmp(&a, &b, sizeof a) == 0; }

// The first count lines of the held-out file. resize() would pad a shorter file with empty lines,
// and the encoding test below would fail on them, since an empty line encodes to nothing.
std::vector<std::string> heldOutLines(std::size_t count) {
    std::vector<std::string> lines = splitLines(readFile(kHeldOut));
    lines.resize(count);
    return lines;
}

// Takes one network file through both sides: the interface and the library each load what the
// create command wrote, then score the same lines, and the interface's single and batch calls must
// both match the library's output.
TEST(Interface, ANetworkIsTheOneTheProgramsMakeAndScoresAsTheLibraryDoes) {
    for (const EncodingCase& c : kEncodings) {
        SCOPED_TRACE(c.word);
        ScratchDir dir;
        // Created alike, the two files are one network.
        ASSERT_EQ(runVelmar({"create", dir / "cli.bpn", "--seed", "7", "--inputs", c.word}).status, 0);
        velmar::Network::create(c.encoding, 7).save(dir / "api.bpn");
        EXPECT_EQ(readFile(dir / "api.bpn"), readFile(dir / "cli.bpn"));

        velmar::Network net = velmar::Network::load(dir / "cli.bpn", 2);
        EXPECT_EQ(net.encoding(), c.encoding);
        EXPECT_EQ(net.layers().front(), velmar::input_count(c.encoding));
        const std::unique_ptr<BPN> oracle = read_network(dir / "cli.bpn", 1, WhenMissing::Refuse);

        std::vector<std::string> lines = heldOutLines(100);
        lines.push_back("rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1");  // no score
        lines.push_back("8/8/8 w");                                                 // no position
        // Must hold 102 entries, one per line in the lines' order: a line that cannot be scored
        // keeps its place as an empty entry, so index i means the same line in both.
        const std::vector<std::optional<double>> batch = net.score(lines);
        ASSERT_EQ(batch.size(), lines.size());
        for (std::size_t i = 0; i < lines.size(); ++i) {
            const PositionScore expected = score_line(*oracle, 0, LineRef{lines[i].data(), lines[i].size()});
            const std::optional<double> alone = net.score(lines[i]);
            // An empty answer and Malformed must go together, both ways; the expected kind comes
            // from the library, not from a list kept here.
            ASSERT_EQ(alone.has_value(), expected.kind != PositionScore::Kind::Malformed) << lines[i];
            ASSERT_EQ(batch[i].has_value(), alone.has_value()) << lines[i];
            if (!alone) continue;
            EXPECT_TRUE(sameBits(*alone, expected.output)) << lines[i];
            EXPECT_TRUE(sameBits(*batch[i], expected.output)) << lines[i];
        }
    }
}

// Takes the library's encoder as the reference: both must give the same inputs, value for value,
// and read the same score from the line.
TEST(Interface, EncodesALineAsTheNetworkReadsIt) {
    for (const EncodingCase& c : kEncodings) {
        SCOPED_TRACE(c.word);
        const std::size_t width = input_count(c.library);
        EXPECT_EQ(velmar::input_count(c.encoding), width);
        for (const std::string& line : heldOutLines(20)) {
            const std::optional<velmar::EncodedLine> encoded = velmar::encode(c.encoding, line);
            ASSERT_TRUE(encoded) << line;
            std::vector<double> expected(width);
            double score = 0;
            ASSERT_TRUE(encode_position_inputs(c.library, line.data(), line.size(), expected.data(), width, &score));
            EXPECT_EQ(encoded->inputs, expected) << line;
            EXPECT_EQ(encoded->score, score) << line;
        }
        // Two kings and a side to move make a position, scored or not; the empty line and the
        // placement with no side to move after it do not.
        const auto unscored = velmar::encode(c.encoding, "8/8/8/8/8/8/8/K6k w - - 0 1");
        ASSERT_TRUE(unscored);
        EXPECT_FALSE(unscored->score);
        EXPECT_FALSE(velmar::encode(c.encoding, ""));
        EXPECT_FALSE(velmar::encode(c.encoding, "8/8/8/8/8/8/8/K6k"));
    }
}

// Starts both sides from one saved file, trains each over the same lines, then tests each as
// training left it, so the test figures also check the weights learned before them.
TEST(Interface, TrainsAndTestsAsTheLibraryDoes) {
    for (const EncodingCase& c : kEncodings) {
        SCOPED_TRACE(c.word);
        ScratchDir dir;
        velmar::Network::create(c.encoding, 11).save(dir / "start.bpn");
        velmar::Network net = velmar::Network::load(dir / "start.bpn");
        const std::unique_ptr<BPN> oracle = read_network(dir / "start.bpn", 1, WhenMissing::Refuse);

        const velmar::FileFigures trained = net.train(kHeldOut);
        FileRunReport report;
        ASSERT_TRUE(train_over_file(*oracle, kHeldOut, LineKind::Log, &report));
        EXPECT_EQ(trained.positions, report.progress.samples);
        EXPECT_TRUE(sameBits(trained.meanError, report.progress.errorSum / report.progress.samples));
        net.save(dir / "api.bpn");
        ASSERT_TRUE(write_network(*oracle, dir / "oracle.bpn"));
        // The files hold each value as short text, so equal files alone would not show equality to
        // the bit; the error sums compared below come from the values in memory.
        EXPECT_EQ(readFile(dir / "api.bpn"), readFile(dir / "oracle.bpn"));

        const velmar::FileFigures tested = net.test(kHeldOut);
        // Counted up by test_over_file, from zero for this one file; it is the divisor of the mean
        // below.
        std::int64_t lines = 0;
        FileRunReport testReport;
        const double errorSum = test_over_file(*oracle, kHeldOut, LineKind::Log, lines, &testReport);
        EXPECT_EQ(tested.positions, static_cast<std::uint64_t>(lines));
        EXPECT_TRUE(sameBits(tested.meanError, errorSum / lines));
        // The answers every network must beat, on the same positions: a
        // network's figures say nothing of them.
        EXPECT_GT(tested.answeringZeroError, 0);
        EXPECT_GT(tested.countingMaterialError, 0);
        EXPECT_EQ(tested.malformed, 0u);
    }
}

TEST(Interface, EveryFailureIsAnErrorThatNamesIt) {
    ScratchDir dir;
    writeFile(dir / "not-a-network.bpn", "hello\n");
    velmar::Network net = velmar::Network::create();
    struct Case {
        const char* what;
        std::function<void()> run;
        std::string named;
    };
    // The lambdas hold net and dir by reference, so both must outlive this list.
    const std::vector<Case> cases = {
        {"a missing network", [&] { velmar::Network::load(dir / "missing.bpn"); }, dir / "missing.bpn"},
        {"a file that is no network", [&] { velmar::Network::load(dir / "not-a-network.bpn"); },
         dir / "not-a-network.bpn"},
        {"a save into no directory", [&] { net.save(dir / "none/net.bpn"); }, dir / "none/net.bpn"},
        {"training over a missing file", [&] { net.train(dir / "missing.log"); }, dir / "missing.log"},
        {"testing over a missing file", [&] { net.test(dir / "missing.log"); }, dir / "missing.log"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        try {
            c.run();
            // Reached only when run() returned without throwing; the loop still goes on to the
            // next case. An exception of another type is not caught below and fails the whole
            // test.
            ADD_FAILURE() << "no error";
        } catch (const velmar::Error& e) {
            EXPECT_NE(std::string(e.what()).find(c.named), std::string::npos) << e.what();
        }
    }
}

}  // namespace
