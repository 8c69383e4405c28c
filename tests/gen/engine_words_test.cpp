// What velmar-gen makes of the words engines print and of the lines users
// give it: scores from the side to move turned to White's, bounds and
// other lines passed over, positions read from FEN, EPD and log lines.
#include "chess/game_rules.h"
#include "gen/engine/uci_engine.h"
#include "gen/game_random.h"
#include "gen/position_score.h"
#include "gen/score/fen_line.h"

#include <gtest/gtest.h>

#include <set>

namespace {

TEST(EngineInfo, OnlyExactScoresOfTheMainLineCount) {
    struct Case {
        const char* line;
        bool scored;
        EngineScore::Kind kind;
        std::int64_t value;
    };
    const Case cases[] = {
        {"info depth 5 seldepth 6 multipv 1 score cp -23 nodes 300 pv e7e5", true, EngineScore::Kind::Centipawns, -23},
        {"info depth 9 score mate -3 nodes 10 pv e7e5", true, EngineScore::Kind::Mate, -3},
        {"info depth 5 score cp 40 upperbound nodes 300", false, {}, 0},
        {"info depth 5 score cp 40 lowerbound nodes 300", false, {}, 0},
        {"info depth 5 multipv 2 score cp 40 nodes 300", false, {}, 0},
        {"info string score cp 40", false, {}, 0},
        {"info depth 5 nodes 300 nps 1000", false, {}, 0},
        {"bestmove e2e4", false, {}, 0},
    };
    for (const Case& c : cases) {
        bool malformed = true;
        const auto score = exact_score_of_info(c.line, malformed);
        EXPECT_FALSE(malformed) << c.line;
        ASSERT_EQ(score.has_value(), c.scored) << c.line;
        if (!score) continue;
        EXPECT_EQ(score->kind, c.kind) << c.line;
        EXPECT_EQ(score->value, c.value) << c.line;
    }
    for (const char* garbage : {"info depth 5 score cp lots", "info score zz 3", "info score cp 99999999999"}) {
        bool malformed = false;
        EXPECT_FALSE(exact_score_of_info(garbage, malformed)) << garbage;
        EXPECT_TRUE(malformed) << garbage;
    }
}

TEST(PositionScore, FromTheSideToMoveToWhitesWithMatesAtTheEdge) {
    using K = EngineScore::Kind;
    struct Case {
        EngineScore score;
        bool whiteToMove;
        std::int64_t mateScore;
        std::int64_t written;  // from White's side
        bool mate, clamped;
    };
    const Case cases[] = {
        {{K::Centipawns, 120}, true, 3000, 120, false, false},
        {{K::Centipawns, 120}, false, 3000, -120, false, false},
        {{K::Mate, 2}, true, 3000, 3000, true, false},     // White mates
        {{K::Mate, 2}, false, 3000, -3000, true, false},   // Black mates
        {{K::Mate, -4}, true, 2500, -2500, true, false},   // White is mated
        {{K::Mate, 0}, false, 3000, 3000, true, false},    // Black, to move, is mated
        // Ordinary scores stay below every mate: one less than the mate score at most.
        {{K::Centipawns, 2999}, true, 3000, 2999, false, false},
        {{K::Centipawns, 3000}, true, 3000, 2999, false, true},
        {{K::Centipawns, 4965}, false, 3000, -2999, false, true},
        {{K::Centipawns, -4965}, false, 3000, 2999, false, true},
        {{K::Centipawns, -2999}, false, 3000, 2999, false, false},
        {{K::Centipawns, -150}, true, 100, -99, false, true},
    };
    for (const Case& c : cases) {
        const LogScore written = log_score(c.score, c.whiteToMove, c.mateScore);
        const std::string what = (c.score.kind == K::Mate ? "mate " : "cp ") + std::to_string(c.score.value) +
                                 (c.whiteToMove ? " white" : " black") + " to move, mate score " + std::to_string(c.mateScore);
        EXPECT_EQ(written.value, c.written) << what;
        EXPECT_EQ(written.mate, c.mate) << what;
        EXPECT_EQ(written.clamped, c.clamped) << what;
    }
    EXPECT_EQ(score_without_moves(true, true, 3000), -3000);
    EXPECT_EQ(score_without_moves(true, false, 3000), 3000);
    EXPECT_EQ(score_without_moves(false, false, 3000), 0);
}

TEST(GameRules, InsufficientMaterial) {
    const std::pair<const char*, bool> cases[] = {
        {"8/8/4k3/8/8/3K4/8/8 w - - 0 1", true},
        {"8/8/4k3/8/8/3KN3/8/8 w - - 0 1", true},
        {"8/8/4k3/8/8/3KB3/8/8 b - - 0 1", true},
        {"8/8/2b1k3/8/8/3K4/4B3/8 w - - 0 1", true},   // both bishops on light squares (c6, e2)
        {"8/8/3bk3/8/8/3K4/4B3/8 w - - 0 1", false},   // d6 dark, e2 light
        {"8/8/4k3/8/8/3KNN2/8/8 w - - 0 1", false},
        {"8/8/4k3/8/8/3K4/4P3/8 w - - 0 1", false},
        {"8/8/4k3/8/8/3K4/8/7R w - - 0 1", false},
    };
    for (const auto& [fen, insufficient] : cases)
        EXPECT_EQ(chess::insufficient_material(*chess::Position::from_fen(fen)), insufficient) << fen;
}

TEST(GameRules, AnEnPassantSquareCountsForRepetitionOnlyWhenATakeIsLegal) {
    // After e2e4 no black pawn can take on e3: the same position as without the square.
    const auto noTake = *chess::Position::from_fen("rnbqkbnr/pppppppp/8/8/4P3/8/PPPP1PPP/RNBQKBNR b KQkq e3 0 1");
    auto without = noTake;
    without.enPassant = chess::kNoSquare;
    EXPECT_EQ(chess::repetition_key(noTake), chess::repetition_key(without));
    // A knight on g4 can go to e3, but only a pawn takes en passant.
    const auto knight = *chess::Position::from_fen("rnbqkb1r/pppppppp/8/8/4P1n1/8/PPPP1PPP/RNBQKBNR b KQkq e3 0 3");
    auto knightWithout = knight;
    knightWithout.enPassant = chess::kNoSquare;
    EXPECT_EQ(chess::repetition_key(knight), chess::repetition_key(knightWithout));
    // A black pawn on d4 can take on e3.
    const auto take = *chess::Position::from_fen("rnbqkbnr/ppp1pppp/8/8/3pP3/8/PPPP1PPP/RNBQKBNR b KQkq e3 0 3");
    auto takeWithout = take;
    takeWithout.enPassant = chess::kNoSquare;
    EXPECT_NE(chess::repetition_key(take), chess::repetition_key(takeWithout));
}

TEST(FenLine, ReadsFenEpdAndLogLinesAndRefusesWhatNoGameReaches) {
    const std::pair<const char*, const char*> good[] = {
        {"rnbqkbnr/pppppppp/8/8/4P3/8/PPPP1PPP/RNBQKBNR b KQkq e3 0 1",
         "rnbqkbnr/pppppppp/8/8/4P3/8/PPPP1PPP/RNBQKBNR b KQkq e3 0 1"},
        {"r1bqkbnr/pppp1ppp/2n5/4p3/4P3/5N2/PPPP1PPP/RNBQKB1R w KQkq - 2 3 [35] 1-0",
         "r1bqkbnr/pppp1ppp/2n5/4p3/4P3/5N2/PPPP1PPP/RNBQKB1R w KQkq - 2 3"},
        {"rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - bm e4; id \"start\";",
         "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1"},
        {"8/8/4k3/8/8/3K4/8/8 w - -", "8/8/4k3/8/8/3K4/8/8 w - - 0 1"},
    };
    for (const auto& [line, fen] : good) {
        const auto position = position_of_line(line);
        ASSERT_TRUE(position) << line;
        EXPECT_EQ(position->fen(), fen);
    }
    for (const char* bad : {"", "hello", "8/8/8/8/8/8/8/8 w - - 0 1", "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP w KQkq - 0 1"})
        EXPECT_FALSE(position_of_line(bad)) << bad;
    // Black to move while White's king stands attacked: White's last move was illegal.
    EXPECT_FALSE(position_of_line("4k3/8/8/8/8/8/8/r3K3 b - - 0 1"));
    EXPECT_TRUE(position_of_line("4k3/8/8/8/8/8/8/r3K3 w - - 0 1"));
}

TEST(GameRandom, EachGameHasItsOwnStreamWhateverTheOrder) {
    GameRandom a(7, 3), b(7, 3), other(7, 4), otherSeed(8, 3);
    std::set<std::uint64_t> seen;
    bool differs = false, seedDiffers = false;
    for (int i = 0; i < 200; ++i) {
        const std::uint64_t x = a.below(10);
        EXPECT_EQ(x, b.below(10));
        EXPECT_LT(x, 10u);
        seen.insert(x);
        differs |= other.below(10) != x;
        seedDiffers |= otherSeed.below(10) != x;
    }
    EXPECT_EQ(seen.size(), 10u);  // every value is drawn
    EXPECT_TRUE(differs);
    EXPECT_TRUE(seedDiffers);
    GameRandom coin(1, 1);
    for (int i = 0; i < 100; ++i) {
        EXPECT_FALSE(coin.chance(0));
        EXPECT_TRUE(coin.chance(1));
    }
}

}  // namespace
