// The search finds mates, and scores the ends of a game as the rules have
// them: stalemate, the fifty-move rule (a mate on its last move still
// counts), repetition and insufficient material; limits of depth and nodes
// are kept, and a node limit gives the same move every time.
#include "engine/evaluator.h"
#include "engine/position_key.h"
#include "engine/search.h"
#include "engine/time_budget.h"
#include "engine/transposition_table.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using engine::SearchLimits;

struct Searched {
    engine::SearchOutcome outcome;
    std::vector<engine::IterationReport> iterations;
};

Searched searchFen(const std::string& fen, SearchLimits limits, const std::vector<std::string>& earlier = {}) {
    engine::Evaluator material;
    engine::TranspositionTable table(1);
    engine::Search search(material, table);
    std::vector<std::uint64_t> keys;
    for (const std::string& before : earlier) keys.push_back(engine::position_key(*chess::Position::from_fen(before)));
    const std::atomic<bool> stop{false};
    Searched result;
    result.outcome = search.run(*chess::Position::from_fen(fen), keys, limits, stop,
                                [&](const engine::IterationReport& report) { result.iterations.push_back(report); });
    return result;
}

SearchLimits toDepth(int depth) {
    SearchLimits limits;
    limits.depth = depth;
    return limits;
}

std::string bestText(const Searched& searched) {
    return searched.outcome.best ? chess::move_text(*searched.outcome.best) : "none";
}

TEST(EngineSearch, FindsMatesAndScoresTheEndsOfAGame) {
    const struct Case {
        const char* what;
        const char* fen;
        int depth;
        const char* best;  // "" when any move will do
        int score;         // centipawns, or moves to mate when mate
        bool mate;
    } cases[] = {
        {"mate in one on the back rank", "6k1/5ppp/8/8/8/8/8/R5K1 w - - 0 1", 2, "a1a8", 1, true},
        {"mate in two through a sacrifice", "r2qkb1r/pp2nppp/3p4/2pNN1B1/2BnP3/3P4/PPP2PPP/R2bK2R w KQkq - 1 10", 4,
         "d5f6", 2, true},
        {"stalemate", "7k/5Q2/6K1/8/8/8/8/8 b - - 0 1", 3, "none", 0, false},
        {"no legal move but mate", "7k/6Q1/6K1/8/8/8/8/8 b - - 0 1", 3, "none", -0, true},
        {"a rook up, but the fifty-move rule draws every move", "k7/8/2K5/8/8/8/8/7R w - - 99 80", 3, "", 0, false},
        {"a mate on the fiftieth move still counts", "k7/8/1K6/8/8/8/8/7R w - - 99 80", 3, "h1h8", 1, true},
        {"bare kings and a knight cannot win", "4k3/8/8/8/8/8/8/4KN2 w - - 0 1", 3, "", 0, false},
    };
    for (const Case& c : cases) {
        const Searched searched = searchFen(c.fen, toDepth(c.depth));
        const std::string what = std::string(c.what) + ": " + c.fen;
        if (c.best[0]) {
            EXPECT_EQ(bestText(searched), c.best) << what;
        }
        if (std::string(c.best) == "none") {
            EXPECT_EQ(searched.outcome.score, c.mate ? -engine::kMateScore : 0) << what;
            continue;
        }
        ASSERT_TRUE(searched.outcome.best) << what;
        EXPECT_EQ(engine::is_mate_score(searched.outcome.score), c.mate) << what << " scores " << searched.outcome.score;
        if (c.mate) {
            EXPECT_EQ(engine::mate_in_moves(searched.outcome.score), c.score) << what;
        } else {
            EXPECT_EQ(searched.outcome.score, c.score) << what;
        }
    }
}

// A king stepping back to where it stood repeats a position of the game:
// down a queen, the side to move takes the draw.
TEST(EngineSearch, RepeatingAPositionOfTheGameIsADraw) {
    const std::vector<std::string> game = {
        "k7/8/8/8/8/8/q4PPP/7K b - - 6 38",   // the position Kh1 brings back
        "k7/8/8/8/8/8/1q3PPP/7K w - - 7 39",
        "k7/8/8/8/8/8/1q3PPP/6K1 b - - 8 39",
    };
    const Searched searched = searchFen("k7/8/8/8/8/8/q4PPP/6K1 w - - 9 40", toDepth(3), game);
    EXPECT_EQ(bestText(searched), "g1h1");
    EXPECT_EQ(searched.outcome.score, 0);
    // Without that past, the queen wins.
    EXPECT_LT(searchFen("k7/8/8/8/8/8/q4PPP/6K1 w - - 9 40", toDepth(3)).outcome.score, -500);
}

TEST(EngineSearch, KeepsItsLimitsAndRepeatsItselfUnderANodeLimit) {
    const char* middleGame = "r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq - 0 1";
    const Searched deep = searchFen(middleGame, toDepth(4));
    ASSERT_EQ(deep.iterations.size(), 4u);
    for (std::size_t i = 0; i < deep.iterations.size(); ++i) {
        EXPECT_EQ(deep.iterations[i].depth, static_cast<int>(i + 1));
        EXPECT_FALSE(deep.iterations[i].principalVariation.empty());
        EXPECT_GE(deep.iterations[i].selectiveDepth, deep.iterations[i].depth);
    }
    EXPECT_EQ(deep.outcome.depth, 4);
    EXPECT_EQ(deep.iterations.back().principalVariation[0], *deep.outcome.best);

    SearchLimits nodes;
    nodes.nodes = 3000;
    const Searched first = searchFen(middleGame, nodes);
    const Searched second = searchFen(middleGame, nodes);
    EXPECT_EQ(first.outcome.nodes, 3000u);
    EXPECT_EQ(bestText(first), bestText(second));
    EXPECT_EQ(first.outcome.score, second.outcome.score);
    ASSERT_TRUE(first.outcome.best);
    EXPECT_TRUE(chess::Position::from_fen(middleGame)->legal_move(bestText(first)));

    // A single node still gives a legal move, with the score of a whole
    // first iteration: the limit never leaves a move without one.
    nodes.nodes = 1;
    const Searched tiny = searchFen(middleGame, nodes);
    ASSERT_TRUE(tiny.outcome.best);
    EXPECT_TRUE(chess::Position::from_fen(middleGame)->legal_move(bestText(tiny)));
    EXPECT_EQ(tiny.outcome.depth, 1);
    ASSERT_EQ(tiny.iterations.size(), 1u);
    EXPECT_EQ(tiny.iterations[0].principalVariation[0], *tiny.outcome.best);
}

TEST(EngineTimeBudget, AClockIsSharedOutWithAMarginLeft) {
    using std::chrono::milliseconds;
    const struct Case {
        const char* what;
        std::optional<milliseconds> white, black, moveTime;
        milliseconds whiteIncrement, blackIncrement;
        int movesToGo;
        bool whiteToMove;
        std::optional<milliseconds> soft, hard;
    } cases[] = {
        // left = 10 s less the 50 ms margin; a 30th of it, three quarters
        // of the increment; the hard limit three times that.
        {"10 s + 0.1 s", milliseconds(10000), milliseconds(10000), {}, milliseconds(100), milliseconds(100), 0, true,
         milliseconds(9950 / 30 + 75), milliseconds(3 * (9950 / 30 + 75))},
        {"Black's clock for Black", milliseconds(10000), milliseconds(1000), {}, milliseconds(0), milliseconds(0), 0,
         false, milliseconds(950 / 30), milliseconds(3 * (950 / 30))},
        {"the last move before the control: a third, and half the time at most", milliseconds(900), {}, {},
         milliseconds(0), milliseconds(0), 1, true, milliseconds(850 / 3), milliseconds(850 / 2)},
        {"almost no time: a millisecond", milliseconds(20), {}, {}, milliseconds(0), milliseconds(0), 0, true,
         milliseconds(1), milliseconds(1)},
        {"movetime less a tenth of a second's margin", {}, {}, milliseconds(1000), milliseconds(0), milliseconds(0), 0,
         true, std::nullopt, milliseconds(990)},
        {"no clock", {}, {}, {}, milliseconds(0), milliseconds(0), 0, true, std::nullopt, std::nullopt},
    };
    for (const Case& c : cases) {
        engine::GoRequest go;
        go.whiteTime = c.white;
        go.blackTime = c.black;
        go.moveTime = c.moveTime;
        go.whiteIncrement = c.whiteIncrement;
        go.blackIncrement = c.blackIncrement;
        go.movesToGo = c.movesToGo;
        const SearchLimits limits = engine::search_limits(go, c.whiteToMove);
        EXPECT_EQ(limits.soft, c.soft) << c.what;
        EXPECT_EQ(limits.hard, c.hard) << c.what;
    }
    engine::GoRequest infinite;
    infinite.infinite = true;
    infinite.whiteTime = std::chrono::milliseconds(5);
    EXPECT_FALSE(engine::search_limits(infinite, true).hard);
}

}  // namespace
