// Every kernel version this machine runs must give the bits of the plain
// loops, on shapes whose rows and columns do not fill whole vectors, and
// with a value that is not a number anywhere in a row.
#include "kernels/kernels.h"
#include "kernels/row_matrix.h"
#include "test_support.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

namespace {

struct Shape {
    std::size_t rows;
    std::size_t cols;
};

const Shape kShapes[] = {{1, 1},  {1, 7},   {3, 8},   {8, 9},   {9, 15},  {17, 16},
                         {24, 17}, {25, 33}, {66, 262}, {31, 66}, {2, 256}, {40, 5}};

// Values of every sign and size, some exactly 0 and some negative zeros.
std::vector<double> randomValues(std::mt19937_64& random, std::size_t count) {
    std::uniform_real_distribution<double> uniform(-1.0, 1.0);
    std::vector<double> values(count);
    for (auto& v : values) {
        const auto pick = random() % 16;
        v = pick == 0 ? 0.0 : pick == 1 ? -0.0 : uniform(random) * std::ldexp(1.0, static_cast<int>(random() % 40) - 20);
    }
    return values;
}

RowMatrix randomMatrix(std::mt19937_64& random, const Shape& shape) {
    RowMatrix matrix(shape.rows, shape.cols, 0.0);
    for (std::size_t r = 0; r < shape.rows; ++r) {
        const auto values = randomValues(random, shape.cols);
        std::memcpy(matrix[r], values.data(), shape.cols * sizeof(double));
    }
    return matrix;
}

bool sameBits(const std::vector<double>& a, const std::vector<double>& b) {
    return a.size() == b.size() && std::memcmp(a.data(), b.data(), a.size() * sizeof(double)) == 0;
}

std::string describe(const Kernels* k, const Shape& s) {
    return std::string(k->name) + " " + std::to_string(s.rows) + "x" + std::to_string(s.cols);
}

class KernelVersions : public ::testing::TestWithParam<const Kernels*> {};

TEST_P(KernelVersions, WeightedSumsEqualThePlainLoops) {
    const Kernels& k = *GetParam();
    std::mt19937_64 random(1);
    for (const Shape& shape : kShapes) {
        const RowMatrix w = randomMatrix(random, shape);
        const auto x = randomValues(random, shape.cols);
        // All columns, and a part that starts off a vector.
        for (const auto& [first, n] : {std::pair{std::size_t{0}, shape.cols},
                                       std::pair{shape.cols / 3, shape.cols - shape.cols / 3}}) {
            // Sums carried on from values of every kind, a last one never touched.
            auto expected = randomValues(random, shape.rows);
            expected.push_back(7.0);
            auto got = expected;
            plain_kernels().weightedSums(w.rowPointers(), shape.rows, first, n, x.data(), expected.data());
            k.weightedSums(w.rowPointers(), shape.rows, first, n, x.data(), got.data());
            EXPECT_TRUE(sameBits(got, expected)) << describe(&k, shape) << " from column " << first;
            EXPECT_EQ(got.back(), 7.0) << describe(&k, shape) << ": wrote past the last row";
        }
    }
}

TEST_P(KernelVersions, ErrorColumnsEqualThePlainLoops) {
    const Kernels& k = *GetParam();
    std::mt19937_64 random(2);
    for (const Shape& shape : kShapes) {
        const RowMatrix w = randomMatrix(random, shape);
        const auto deltas = randomValues(random, shape.rows);
        const auto start = randomValues(random, shape.cols);
        for (std::size_t begin : {std::size_t{0}, shape.cols / 3, shape.cols - 1}) {
            for (std::size_t end : {shape.cols, begin + (shape.cols - begin + 1) / 2}) {
                auto expected = start, got = start;
                plain_kernels().errorColumns(w.rowPointers(), shape.rows, deltas.data(), begin, end, expected.data());
                k.errorColumns(w.rowPointers(), shape.rows, deltas.data(), begin, end, got.data());
                EXPECT_TRUE(sameBits(got, expected)) << describe(&k, shape) << " columns " << begin << "-" << end;
            }
        }
    }
}

// Where a pass's renewed weights go.
enum class Target { InPlace, Shadow };

// A value that is not a number placed in a pass's rows: in a weight change
// or in a weight (both make the renewed weight not a number).
struct NotANumber {
    std::size_t row;
    std::size_t col;
    bool inWeight = false;
};

// Runs one back-propagation pass over the columns [first, first + cols) with
// the plain kernels and with k on equal copies, and compares weights,
// shadow rows, changes, errors and the stop.
void compareBackRows(const Kernels& k, const Shape& shape, std::size_t first, std::size_t cols, bool changes,
                     bool errors, Renewal renewal, Target target, std::mt19937_64& random,
                     const std::vector<NotANumber>& nans, const std::string& what) {
    RowMatrix weights = randomMatrix(random, shape);
    RowMatrix weightChanges = randomMatrix(random, shape);
    for (const NotANumber& nan : nans) (nan.inWeight ? weights : weightChanges)[nan.row][nan.col] = std::nan("");
    const auto deltas = randomValues(random, shape.rows);
    const auto inputs = randomValues(random, shape.cols);
    const auto startErrors = randomValues(random, shape.cols);

    RowMatrix expectedWeights = weights, expectedChanges = weightChanges;
    std::vector<double> expectedErrors = startErrors, gotErrors = startErrors;
    // Shadow rows start as a copy of a second random matrix, so that what a
    // kernel writes there and what it leaves are both compared.
    const RowMatrix shadowStart = randomMatrix(random, shape);
    weights.addShadow();
    expectedWeights.addShadow();
    for (std::size_t r = 0; r < shape.rows; ++r) {
        std::memcpy(weights.shadowPointers()[r], shadowStart[r], shape.cols * sizeof(double));
        std::memcpy(expectedWeights.shadowPointers()[r], shadowStart[r], shape.cols * sizeof(double));
    }
    auto pass = [&](RowMatrix& w, RowMatrix& c, std::vector<double>& e) {
        BackRows p;
        p.weights = w.rowPointers();
        p.renewed = target == Target::InPlace ? w.rowPointers() : w.shadowPointers();
        p.changes = c.rowPointers();
        p.rows = shape.rows;
        p.first = first;
        p.cols = cols;
        p.deltas = deltas.data();
        p.inputs = inputs.data();
        p.eta = 0.35;
        p.alpha = 0.3;
        p.computeChanges = changes;
        p.errors = errors ? e.data() : nullptr;
        p.renewal = renewal;
        return p;
    };
    const RenewalStop expectedStop = plain_kernels().backRows(pass(expectedWeights, expectedChanges, expectedErrors));
    const RenewalStop gotStop = k.backRows(pass(weights, weightChanges, gotErrors));
    EXPECT_TRUE(weights.sameBits(expectedWeights)) << what;
    for (std::size_t r = 0; r < shape.rows; ++r) weights.flip(r), expectedWeights.flip(r);
    EXPECT_TRUE(weights.sameBits(expectedWeights)) << what << ": shadow rows";
    EXPECT_TRUE(weightChanges.sameBits(expectedChanges)) << what;
    EXPECT_TRUE(sameBits(gotErrors, expectedErrors)) << what;
    EXPECT_EQ(gotStop.stopped, expectedStop.stopped) << what;
    EXPECT_EQ(gotStop.row, expectedStop.row) << what;
    EXPECT_EQ(gotStop.col, expectedStop.col) << what;
    // The first value that is not a number in row-major order, in the window.
    const NotANumber* firstNan = nullptr;
    for (const NotANumber& nan : nans)
        if (nan.col >= first && nan.col < first + cols &&
            (!firstNan || nan.row < firstNan->row || (nan.row == firstNan->row && nan.col < firstNan->col)))
            firstNan = &nan;
    if (firstNan && renewal != Renewal::None) {
        EXPECT_TRUE(gotStop.stopped) << what;
        EXPECT_EQ(gotStop.row, firstNan->row) << what;
        EXPECT_EQ(gotStop.col, firstNan->col) << what;
    }
}

void compareBackRows(const Kernels& k, const Shape& shape, std::size_t first, std::size_t cols, bool changes,
                     bool errors, Renewal renewal, Target target, std::mt19937_64& random, std::size_t nanRow,
                     std::size_t nanCol, const std::string& what) {
    std::vector<NotANumber> nans;
    if (nanRow < shape.rows) nans.push_back({nanRow, nanCol});
    compareBackRows(k, shape, first, cols, changes, errors, renewal, target, random, nans, what);
}

TEST_P(KernelVersions, BackRowsEqualThePlainLoopsWithAndWithoutNotANumber) {
    const Kernels& k = *GetParam();
    std::mt19937_64 random(3);
    for (const Shape& shape : kShapes) {
        // The whole row, and a window of columns that starts off a vector.
        const std::size_t windowFirst = shape.cols / 3, windowCols = shape.cols - windowFirst - shape.cols / 5;
        for (const auto& [first, cols] : {std::pair{std::size_t{0}, shape.cols}, std::pair{windowFirst, windowCols}}) {
            for (int mode = 0; mode < 8; ++mode) {
                const bool changes = mode & 1, errors = mode & 2, withNan = mode & 4;
                for (Renewal renewal : {Renewal::None, Renewal::Apply}) {
                    for (Target target : {Target::InPlace, Target::Shadow}) {
                        if (!changes && !errors && renewal == Renewal::None) continue;
                        const std::size_t nanRow = withNan ? shape.rows / 2 : shape.rows;
                        const std::size_t nanCol = withNan ? first + (cols * 2) / 3 : 0;
                        compareBackRows(k, shape, first, cols, changes, errors, renewal, target, random, nanRow,
                                        nanCol,
                                        describe(&k, shape) + " columns " + std::to_string(first) + "+" +
                                            std::to_string(cols) + " changes " + std::to_string(changes) +
                                            " errors " + std::to_string(errors) + " renewal " +
                                            std::to_string(static_cast<int>(renewal)) + " shadow " +
                                            std::to_string(target == Target::Shadow) + " nan " +
                                            std::to_string(withNan));
                    }
                }
            }
        }
    }
}

TEST_P(KernelVersions, RenewalStopsAtTheFirstNotANumberOfEveryColumn) {
    const Kernels& k = *GetParam();
    std::mt19937_64 random(4);
    const Shape shape{3, 19};
    for (std::size_t col = 0; col < shape.cols; ++col)
        compareBackRows(k, shape, 0, shape.cols, true, true, Renewal::Apply, Target::InPlace, random, 1, col,
                        describe(&k, shape) + " nan at column " + std::to_string(col));
}

// The vector versions take a row's columns in groups of several vectors and
// check a group's renewal at once: a value that is not a number at any
// place of a group, of the last whole vectors or of the partial one, in
// rows whose error sums stay in registers (up to 128 columns) or not, must
// stop the renewal exactly where the plain loops stop.
TEST_P(KernelVersions, RenewalStopsAtTheFirstNotANumberOfEveryPlaceOfAGroup) {
    const Kernels& k = *GetParam();
    std::mt19937_64 random(5);
    for (const Shape& shape : {Shape{3, 37}, Shape{3, 70}, Shape{2, 100}, Shape{2, 150}}) {
        for (std::size_t col = 0; col < shape.cols; ++col) {
            for (int mode = 0; mode < 4; ++mode) {
                const bool errors = mode & 1;
                const Target target = mode & 2 ? Target::Shadow : Target::InPlace;
                const bool inWeight = col % 2 == 1;
                compareBackRows(k, shape, 0, shape.cols, true, errors, Renewal::Apply, target, random,
                                {{1, col, inWeight}},
                                describe(&k, shape) + " nan at row 1, column " + std::to_string(col) + " errors " +
                                    std::to_string(errors) + " shadow " + std::to_string(target == Target::Shadow));
            }
        }
    }
}

// Two values that are not numbers: a later one in row order that comes in
// an earlier column, in the next row (a kernel that took several rows in
// one sweep of the columns would meet it first), or in the same group of
// the same row. Only the first in row order counts.
TEST_P(KernelVersions, RenewalStopsAtTheFirstNotANumberInRowOrder) {
    const Kernels& k = *GetParam();
    std::mt19937_64 random(6);
    for (const Shape& shape : {Shape{4, 37}, Shape{4, 70}, Shape{5, 150}, Shape{9, 262}}) {
        const std::size_t late = shape.cols - 2, early = 1;
        const std::vector<std::vector<NotANumber>> cases = {
            {{1, late}, {2, early}},
            {{2, early, true}, {1, late, true}},
            {{0, shape.cols / 2}, {0, shape.cols / 2 - 1, true}},
            {{3, shape.cols - 1}, {2, shape.cols - 1}},
        };
        for (std::size_t c = 0; c < cases.size(); ++c)
            for (bool errors : {false, true})
                for (Target target : {Target::InPlace, Target::Shadow})
                    compareBackRows(k, shape, 0, shape.cols, true, errors, Renewal::Apply, target, random, cases[c],
                                    describe(&k, shape) + " case " + std::to_string(c) + " errors " +
                                        std::to_string(errors) + " shadow " +
                                        std::to_string(target == Target::Shadow));
    }
}

// Rows of a pass in any number, with a window of columns that starts and
// ends off a group: every row count from 1 to 11.
TEST_P(KernelVersions, BackRowsOfEveryRowCountEqualThePlainLoops) {
    const Kernels& k = *GetParam();
    std::mt19937_64 random(7);
    for (std::size_t rows = 1; rows <= 11; ++rows)
        for (std::size_t cols : {std::size_t{5}, std::size_t{66}, std::size_t{133}, std::size_t{262}})
            for (bool errors : {false, true}) {
                const Shape shape{rows, cols};
                compareBackRows(k, shape, 0, cols, true, errors, Renewal::Apply, Target::InPlace, random, {},
                                describe(&k, shape) + " errors " + std::to_string(errors));
                compareBackRows(k, shape, cols / 4, cols - cols / 4 - cols / 7, true, errors, Renewal::Apply,
                                Target::Shadow, random, {},
                                describe(&k, shape) + " window, errors " + std::to_string(errors));
            }
}

// A window of no columns, at a row's start or end, changes nothing.
TEST_P(KernelVersions, BackRowsOverNoColumnsWriteNothing) {
    const Kernels& k = *GetParam();
    std::mt19937_64 random(8);
    for (const Shape& shape : {Shape{3, 8}, Shape{3, 16}, Shape{2, 9}})
        for (std::size_t first : {std::size_t{0}, shape.cols})
            for (bool errors : {false, true})
                for (Target target : {Target::InPlace, Target::Shadow})
                    compareBackRows(k, shape, first, 0, true, errors, Renewal::Apply, target, random, {},
                                    describe(&k, shape) + " no columns from " + std::to_string(first) + " errors " +
                                        std::to_string(errors) + " shadow " +
                                        std::to_string(target == Target::Shadow));
}

INSTANTIATE_TEST_SUITE_P(Available, KernelVersions, ::testing::ValuesIn(available_kernels()),
                         [](const ::testing::TestParamInfo<const Kernels*>& info) { return info.param->name; });

// The sets a processor without the widest vectors runs: every shorter
// list that still starts with the plain loops.
std::vector<std::vector<const Kernels*>> processorsLikeThisOneOrNarrower() {
    const auto all = available_kernels();
    std::vector<std::vector<const Kernels*>> lists;
    for (std::size_t n = 1; n <= all.size(); ++n) lists.emplace_back(all.begin(), all.begin() + n);
    return lists;
}

bool offers(const std::vector<const Kernels*>& sets, const Kernels* k) {
    return std::find(sets.begin(), sets.end(), k) != sets.end();
}

TEST(KernelChoice, TheMeasuredChoiceIsAlwaysASetTheProcessorRuns) {
    ASSERT_EQ(available_kernels().front(), &plain_kernels());
    for (const auto& sets : processorsLikeThisOneOrNarrower())
        for (const char* unset : {static_cast<const char*>(nullptr), ""})
            EXPECT_TRUE(offers(sets, &choose_kernels(unset, sets)))
                << sets.size() << " sets, VELMAR_KERNELS " << (unset ? "empty" : "unset");
    EXPECT_TRUE(offers(available_kernels(), &best_kernels()));
}

TEST(KernelChoice, TheFastestWinsAndTheFirstAtATie) {
    const struct Case {
        std::vector<double> seconds;
        std::size_t fastest;
    } cases[] = {
        {{5e-5}, 0},
        {{5e-5, 2e-5, 1e-5}, 2},
        {{5e-5, 2e-5, 3e-5}, 1},        // the widest is not the fastest
        {{5e-5, 6e-5, 7e-5}, 0},        // vectors slower than the plain loops
        {{5e-5, 5e-5, 5e-5}, 0},        // a tie keeps the plain loops
        {{5e-5, 2e-5, 2e-5}, 1},
    };
    for (const Case& c : cases) {
        std::string shown;
        for (double s : c.seconds) shown += std::to_string(s) + " ";
        EXPECT_EQ(fastest_of(c.seconds), c.fastest) << shown;
    }
}

TEST(KernelChoice, AForcedSetIsTakenByItsName) {
    for (const auto& sets : processorsLikeThisOneOrNarrower())
        for (const Kernels* k : sets) EXPECT_EQ(&choose_kernels(k->name, sets), k) << k->name;
}

TEST(KernelChoice, ANameThatCannotBeFollowedIsAnErrorNamingItAndTheSetsThereAre) {
    const std::vector<const Kernels*> plainOnly{&plain_kernels()};
    const struct Case {
        const char* forced;
        const char* message;
    } cases[] = {
        {"avx2", "VELMAR_KERNELS=avx2: this processor does not run the avx2 kernels; it runs plain"},
        {"avx512", "VELMAR_KERNELS=avx512: this processor does not run the avx512 kernels; it runs plain"},
        {"fastest", "VELMAR_KERNELS=fastest names no kernel set; this processor runs plain"},
        {"AVX2", "VELMAR_KERNELS=AVX2 names no kernel set; this processor runs plain"},
        {" plain", "VELMAR_KERNELS= plain names no kernel set; this processor runs plain"},
    };
    for (const Case& c : cases) {
        try {
            choose_kernels(c.forced, plainOnly);
            ADD_FAILURE() << c.forced << " was taken";
        } catch (const KernelChoiceError& e) {
            EXPECT_STREQ(e.what(), c.message) << c.forced;
        }
    }
    // On this processor, every set it runs is named.
    std::string names;
    for (const Kernels* k : available_kernels()) names += (names.empty() ? "" : ", ") + std::string(k->name);
    try {
        choose_kernels("avx1024", available_kernels());
        ADD_FAILURE() << "avx1024 was taken";
    } catch (const KernelChoiceError& e) {
        EXPECT_EQ(std::string(e.what()), "VELMAR_KERNELS=avx1024 names no kernel set; this processor runs " + names);
    }
}

// The programs turn a name they cannot follow into that message (on the
// stream where each reports a network it cannot build) and status 1, and
// run with a set forced by its name.
TEST(KernelChoice, ProgramsReportAForcedSetTheyCannotRunAndExitWithOne) {
    testing_support::ScratchDir dir;
    testing_support::writeFile(dir / "net.bpn", testing_support::zeroNetworkText());
    std::filesystem::create_directory(dir / "logs");
    testing_support::writeFile(dir / "logs/games.log", testing_support::startLine("100"));
    const struct Case {
        const char* binary;
        std::vector<std::string> args;
    } cases[] = {
        {VELMAR_BINARY, {"create", "new.bpn"}},
        {VELMAR_BINARY, {"test", "logs", "net.bpn"}},
        {VELMAR_BINARY, {"train", "logs", "net.bpn"}},
        {VELMAR_SCORE_BINARY, {"net.bpn", "logs/games.log"}},
    };
    const testing_support::RunSetting here{dir.path().string(), 0, ""};
    for (const Case& c : cases) {
        const std::string command = std::string(c.binary) + " " + c.args.front();
        const auto refused = testing_support::runProgram(c.binary, c.args, here, {{"VELMAR_KERNELS", "avx1024"}});
        EXPECT_EQ(refused.status, 1) << command;
        EXPECT_NE((refused.out + refused.err).find("VELMAR_KERNELS=avx1024 names no kernel set; this processor runs plain"),
                  std::string::npos)
            << command << ": " << refused.out << refused.err;
        const auto forced = testing_support::runProgram(c.binary, c.args, here,
                                                        {{"VELMAR_KERNELS", available_kernels().back()->name}});
        EXPECT_EQ(forced.status, 0) << command << ": " << forced.out << forced.err;
    }
}

}  // namespace
