// The steps of a run's setup that both doors call: what each refuses, and
// that the request is refused in the order the command line names faults.
#include "training/run_setup.h"

#include "files/network_file.h"
#include "net/network.h"
#include "net/network_shape.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <limits>

namespace {

// Zero is the lowest bound taken. Negative numbers, however small, infinity and NaN are refused.
TEST(RunSetup, MaxScoreTakesAFiniteNumberFromZeroUp) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    EXPECT_EQ(max_score_problem(0, "--max-score", "0"), "");
    EXPECT_EQ(max_score_problem(3000, "--max-score", "3000"), "");
    // The message repeats the text as it was typed, not the number made from it: -0.001 is shown
    // as -1e-3, and 1e999, too large for a double, is not shown as inf.
    for (const auto& [bound, shown] : {std::pair{-1.0, "-1"}, {-0.001, "-1e-3"}, {inf, "1e999"}, {nan, "x"}})
        EXPECT_EQ(max_score_problem(bound, "--max-score", shown),
                  std::string("--max-score takes a number of centipawns from 0 up, not `") + shown + "'");
    // The name is passed in by the caller, so the same check can speak of an option or of a plain
    // setting.
    EXPECT_EQ(max_score_problem(-1, "max_score", "-1"), "max_score takes a number of centipawns from 0 up, not `-1'");
}

// The faults are piled up in one request without mending the earlier ones. Each new fault is
// judged before those already there, so the answer changes at every step and shows the order of
// the checks.
TEST(RunSetup, TheRequestIsJudgedBoundFirstThenBestThenFiles) {
    RunRequest request;
    request.files = {"net.bpn", "./bpn~", "", "net.bpn", "logs/", ""};
    EXPECT_NE(check_run_request(request).find("--curve net.bpn names the network file trained"), std::string::npos);
    request.files.best = "best.bpn";
    EXPECT_EQ(check_run_request(request), "best needs validate: the best network is the one of the lowest validation error");
    request.maxScore = -1;
    request.maxScoreShown = "-1";
    EXPECT_EQ(check_run_request(request), "--max-score takes a number of centipawns from 0 up, not `-1'");
    // Starting afresh drops all three faults at once. A training directory and a bound of 0 are
    // then enough to be accepted.
    request = {};
    request.files.directory = "logs/";
    request.maxScore = 0;
    EXPECT_EQ(check_run_request(request), "");
}

TEST(RunSetup, ValidationOnTheTrainingDirectoryIsWarnedOfByTheDoorsName) {
    const std::filesystem::path dir = std::filesystem::temp_directory_path() / "run_setup_test_same";
    std::filesystem::create_directories(dir);
    RunRequest request;
    // The slash at the end makes the two spellings differ, so comparing the names as plain text
    // would miss that they are one directory.
    request.files.directory = dir.string() + "/";
    EXPECT_TRUE(run_request_warnings(request).empty());
    request.files.validate = dir.string();
    request.validateName = "validate";
    const auto warnings = run_request_warnings(request);
    ASSERT_EQ(warnings.size(), 1u);
    EXPECT_EQ(warnings[0].rfind("validate " + dir.string() + " is the training directory", 0), 0u) << warnings[0];
    std::filesystem::remove_all(dir);
}

TEST(RunSetup, TheNetworkIsNamedByItsFileWhereItHasOne) {
    // A network file may hold any input layer; a shape to create may not.
    const std::filesystem::path path = std::filesystem::temp_directory_path() / "run_setup_test_small.bpn";
    std::ofstream(path) << " init_scale: 0.03 eta: 0.35 alpha: 0.3 scale_factor: 1 layers_num: 2"
                           " layer1: size 100 bias 0 func 0 layer2: size 1 bias 0 func 0x\n";
    const std::unique_ptr<BPN> read = read_network(path.string(), 1);
    std::filesystem::remove(path);
    const BPN& small = *read;
    EXPECT_EQ(network_problem(small, "small.bpn", nullptr), "small.bpn: the network has 100 inputs; a position gives 262");
    // With an empty name the message starts directly with the fault, without a colon in front.
    EXPECT_EQ(network_problem(small, "", nullptr), "the network has 100 inputs; a position gives 262");
    BPN fit(NetworkShape{}, 1, 1u);
    EXPECT_EQ(network_problem(fit, "fit.bpn", nullptr), "");
}

// The result is about the seed alone: false means a seed was given to a network whose weights were
// not drawn. Without a seed the result is true for such a network too.
TEST(RunSetup, TheChoiceGivesTheRatesAndTellsAnUnusedSeed) {
    BPN drawn(NetworkShape{}, 1, 7u);
    EXPECT_TRUE(apply_run_choice(drawn, {0.25, 0.5, 7u}));
    EXPECT_EQ(drawn.eta, 0.25);
    EXPECT_EQ(drawn.alpha, 0.5);
    drawn.drawnWeights = false;  // as a network read from its file
    EXPECT_FALSE(apply_run_choice(drawn, {std::nullopt, std::nullopt, 7u}));
    EXPECT_TRUE(apply_run_choice(drawn, {}));
    // Rates left out of the choice keep their value, so the 0.25 set by the first call is still
    // there after two calls without rates.
    EXPECT_EQ(drawn.eta, 0.25);
}

}  // namespace
