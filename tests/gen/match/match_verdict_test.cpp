// The verdict's figures against figures worked out by hand: the score and
// spread of the pairs, Elo and its 95% interval, the SPRT's log-likelihood
// ratio and bounds; and the pairing of games by their numbers.
#include "gen/match/match_verdict.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

namespace {

// 20 pairs scoring 0, 0.5, 1, 1.5, 2: 1, 2, 10, 5, 2 of them.
MatchTally handTally() {
    MatchTally tally;
    const double pairs[][2] = {{0, 0}, {0, 0.5}, {0.5, 0}, {0.5, 0.5}, {0.5, 0.5}, {0.5, 0.5}, {0.5, 0.5},
                               {1, 0},  {0, 1},  {1, 0},   {0, 1},     {1, 0},     {0, 1},     {1, 0.5},
                               {1, 0.5}, {0.5, 1}, {1, 0.5}, {0.5, 1}, {1, 1},     {1, 1}};
    for (const auto& pair : pairs) tally.addPair(pair[0], pair[1]);
    return tally;
}

// An even match is no loss: -400 log10(1) is -0, which printf writes with
// its sign.
TEST(MatchVerdict, EloIsWrittenSignedWithOneDecimalAndAnEvenMatchAsZero) {
    const struct {
        double elo;
        const char* text;
    } cases[] = {{43.658, "+43.7"}, {-28.357, "-28.4"}, {0.0, "0.0"}, {-0.0, "0.0"}, {-0.04, "0.0"},
                 {0.04, "0.0"},     {0.05001, "+0.1"},  {std::numeric_limits<double>::infinity(), "+inf"},
                 {-std::numeric_limits<double>::infinity(), "-inf"}};
    for (const auto& c : cases) EXPECT_EQ(elo_text(c.elo), c.text) << c.elo;

    MatchTally even;
    even.addPair(1, 0);
    even.addPair(0, 1);
    const std::string text = verdict_text(even, std::nullopt, "a", "b");
    EXPECT_NE(text.find("Elo: 0.0, 95% interval 0.0 to 0.0\n"), std::string::npos) << text;
}

TEST(MatchVerdict, EloAndItsIntervalAreThoseWorkedOutByHand) {
    const MatchTally tally = handTally();
    EXPECT_EQ(tally.pairs, (std::array<std::uint64_t, 5>{1, 2, 10, 5, 2}));
    EXPECT_EQ(tally.games(), 40u);
    EXPECT_EQ(tally.wins, 15u);
    EXPECT_EQ(tally.draws, 15u);
    EXPECT_EQ(tally.losses, 10u);
    // mu = (0*1 + 0.25*2 + 0.5*10 + 0.75*5 + 1*2) / 20 = 11.25 / 20 = 0.5625
    // sigma2 = (0.31640625*1 + 0.09765625*2 + 0.00390625*10 + 0.03515625*5
    //           + 0.19140625*2) / 20 = 1.109375 / 20 = 0.05546875
    // error = sqrt(0.05546875 / 20) = 0.0526634
    // Elo = -400 log10(1/0.5625 - 1) = 43.658
    // interval: mu -+ 1.959964 * 0.0526634 = 0.459282, 0.665718
    //           -> -28.357, 119.671
    const auto estimate = elo_estimate(tally);
    ASSERT_TRUE(estimate);
    EXPECT_DOUBLE_EQ(estimate->score, 0.5625);
    EXPECT_NEAR(estimate->elo, 43.658, 0.001);
    EXPECT_NEAR(estimate->low, -28.357, 0.001);
    EXPECT_NEAR(estimate->high, 119.671, 0.001);

    EXPECT_FALSE(elo_estimate(MatchTally{}));
    MatchTally allWon;
    allWon.addPair(1, 1);
    EXPECT_TRUE(std::isinf(elo_estimate(allWon)->elo));
    EXPECT_GT(elo_estimate(allWon)->elo, 0);
}

TEST(MatchVerdict, SprtRatioAndBoundsAreThoseWorkedOutByHand) {
    // elo0 0, elo1 10: m0 = 0.5, m1 = 1 / (1 + 10^(-10/400)) = 0.5143872
    // LLR = 20 * (0.5143872 - 0.5) * (2*0.5625 - 0.5 - 0.5143872) / (2 * 0.05546875)
    //     = 20 * 0.0143872 * 0.1106128 / 0.1109375 = 0.28690
    // bounds: ln(0.05 / 0.95) = -2.94444, ln(0.95 / 0.05) = 2.94444
    const SprtState state = sprt_state(handTally(), SprtSettings{0, 10, 0.05, 0.05});
    EXPECT_NEAR(state.llr, 0.28690, 0.00001);
    EXPECT_NEAR(state.lower, -2.94444, 0.00001);
    EXPECT_NEAR(state.upper, 2.94444, 0.00001);
    EXPECT_EQ(state.decision, SprtDecision::Continue);
    // The same pairs eleven times over: LLR eleven times as large, past the upper bound.
    MatchTally more;
    for (int round = 0; round < 11; ++round)
        for (const double pair : {0.0, 0.25, 0.25, 0.5, 0.5, 0.5, 0.5, 0.5, 0.5, 0.5, 0.5, 0.5, 0.5, 0.75, 0.75, 0.75,
                                  0.75, 0.75, 1.0, 1.0})
            more.completePair(pair, pair);
    EXPECT_NEAR(sprt_state(more, SprtSettings{0, 10, 0.05, 0.05}).llr, 11 * 0.28690, 0.0001);
    EXPECT_EQ(sprt_state(more, SprtSettings{0, 10, 0.05, 0.05}).decision, SprtDecision::TakeElo1);
    EXPECT_EQ(sprt_state(more, SprtSettings{40, 50, 0.05, 0.05}).decision, SprtDecision::Continue);
    EXPECT_EQ(sprt_state(more, SprtSettings{80, 90, 0.05, 0.05}).decision, SprtDecision::KeepElo0);
    // Pairs all alike show no spread: no information yet.
    MatchTally alike;
    alike.addPair(1, 0);
    EXPECT_EQ(sprt_state(alike, SprtSettings{0, 10, 0.05, 0.05}).llr, 0);

    const struct {
        SprtSettings settings;
        const char* problem;
    } cases[] = {
        {{0, 10, 0.05, 0.05}, ""},
        {{10, 0, 0.05, 0.05}, "{sprt} ELO0 ELO1 needs ELO1 above ELO0"},
        {{0, 10, 0, 0.05}, "{sprt} takes ALPHA and BETA above 0 and below 0.5"},
        {{0, 10, 0.05, 0.7}, "{sprt} takes ALPHA and BETA above 0 and below 0.5"},
        {{0, 5000, 0.05, 0.05}, "{sprt} takes Elo differences from -1000 to 1000"},
    };
    for (const auto& c : cases) EXPECT_EQ(sprt_problem(c.settings), c.problem) << c.problem;
}

TEST(MatchVerdict, GamesArePairedByTheirNumbersInAnyOrder) {
    MatchTallier tallier;
    // Pair 0: the first engine White in game 0 (wins), Black in game 1 (0-1: wins again).
    EXPECT_FALSE(tallier.add(1, "0-1"));
    EXPECT_FALSE(tallier.add(2, "1/2-1/2"));
    EXPECT_TRUE(tallier.add(0, "1-0"));
    EXPECT_TRUE(tallier.add(3, "1-0"));  // pair 1: a draw, then a loss as Black
    const MatchTally& tally = tallier.tally();
    EXPECT_EQ(tally.pairs, (std::array<std::uint64_t, 5>{0, 1, 0, 0, 1}));
    EXPECT_EQ(tally.wins, 2u);
    EXPECT_EQ(tally.draws, 1u);
    EXPECT_EQ(tally.losses, 1u);
}

}  // namespace
