// Importing the data users already have: the score texts of every format
// from their own point of view, PGN games replayed (comments, variations,
// set-up positions, faulty and cut-short games), the one-position-a-line
// formats, every filter counted, and compressed inputs read whole.
#include "gen/import/compressed_input.h"
#include "gen/import/import_run.h"
#include "gen/import/read_score.h"
#include "test_support.h"

#include "chess/position.h"
#include "chess/san.h"

#include <gtest/gtest.h>

#ifdef VELMAR_HAVE_ZLIB
#include <zlib.h>
#endif
#ifdef VELMAR_HAVE_BZIP2
#include <bzlib.h>
#endif
#ifdef VELMAR_HAVE_LZMA
#include <lzma.h>
#endif
#ifdef VELMAR_HAVE_ZSTD
#include <zstd.h>
#endif

#include <filesystem>

namespace {

using namespace testing_support;

std::string fixture(const std::string& name) { return std::string(VELMAR_TEST_SOURCE) + "/gen/import/" + name; }

struct Recorder : ImportListener {
    std::vector<std::string> told;
    void gameProblem(const std::string&, std::uint64_t game, std::uint64_t, const std::string& problem) override {
        told.push_back("game " + std::to_string(game) + ": " + problem);
    }
    void gameCutShort(const std::string&, std::uint64_t game, std::uint64_t) override {
        told.push_back("game " + std::to_string(game) + ": cut short");
    }
    void malformedLine(const std::string&, std::uint64_t line, const std::string& problem) override {
        told.push_back("line " + std::to_string(line) + ": " + problem);
    }
    void inputDamaged(const std::string&, const std::string& what) override { told.push_back("damaged: " + what); }
};

struct Imported {
    ImportOutcome outcome;
    std::vector<std::string> lines;  // of every file written, in order
    std::vector<std::string> told;
};

Imported importOf(const std::vector<std::string>& inputs, const ImportSettings& settings = {}) {
    ScratchDir work;
    const std::string out = work / "out";
    Recorder recorder;
    Imported imported;
    imported.outcome = import_positions(inputs, out, settings, recorder);
    for (const std::string& name : imported.outcome.files)
        for (const std::string& line : splitLines(readFile(out + "/" + name))) imported.lines.push_back(line);
    imported.told = recorder.told;
    return imported;
}

// The FENs a game reaches, replayed from UCI moves on the board's own legal moves.
std::vector<std::string> replayed(const std::string& startFen, const std::vector<std::string>& moves) {
    chess::Position position = *chess::Position::from_fen(startFen);
    std::vector<std::string> fens{position.fen()};
    for (const std::string& text : moves) {
        const auto move = position.legal_move(text);
        if (!move) return {"illegal " + text};
        position = position.after(*move);
        fens.push_back(position.fen());
    }
    return fens;
}

const char* kStart = "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1";

TEST(ImportScores, EveryFormatsTextFromItsOwnSideAndUnits) {
    const struct {
        const char* kind;  // eval, engine, cp
        const char* text;
        ScoreUnits units;
        bool whiteToMove;  // of the position scored
        std::optional<std::int64_t> logScore;
    } cases[] = {
        {"eval", "{ [%eval 0.17] [%clk 0:00:30] }", ScoreUnits::Pawns, false, 17},
        {"eval", "[%eval -1.5]", ScoreUnits::Pawns, true, -150},
        {"eval", "[%eval 0.175]", ScoreUnits::Pawns, true, 18},  // half away from zero, from the digits
        {"eval", "[%eval -0.175]", ScoreUnits::Pawns, true, -18},
        {"eval", "[%eval 0.174999]", ScoreUnits::Pawns, true, 17},
        {"eval", "[%eval 2.5,11]", ScoreUnits::Pawns, true, 250},  // with a depth
        {"eval", "[%eval #3]", ScoreUnits::Pawns, false, 3000},  // White mates, whoever moves
        {"eval", "[%eval #-3]", ScoreUnits::Pawns, true, -3000},
        {"eval", "[%eval 95.0]", ScoreUnits::Pawns, true, 2999},  // kept inside the mate score
        {"eval", "[%eval 17]", ScoreUnits::Centipawns, false, 17},
        {"eval", "[%eval 0.1.2]", ScoreUnits::Pawns, true, std::nullopt},
        {"eval", "[%eval #0]", ScoreUnits::Pawns, true, std::nullopt},
        {"eval", "[%clk 0:00:30]", ScoreUnits::Pawns, true, std::nullopt},
        {"engine", "+1.16/8 0.022s", ScoreUnits::Pawns, true, 116},  // the side that moved: White
        {"engine", "+1.16/8 0.022s", ScoreUnits::Pawns, false, -116},  // Black moved
        {"engine", "-0.50/12, 1.3s", ScoreUnits::Pawns, false, 50},
        {"engine", "0.00/20 0.5s", ScoreUnits::Pawns, false, 0},
        {"engine", "+M3/10 0.1s", ScoreUnits::Pawns, false, -3000},  // Black mates
        {"engine", "-M4/9", ScoreUnits::Pawns, true, -3000},
        {"engine", "+116/8 0.022s", ScoreUnits::Centipawns, true, 116},
        {"engine", "book", ScoreUnits::Pawns, true, std::nullopt},
        {"engine", "1/2 of the time", ScoreUnits::Pawns, true, std::nullopt},
        {"engine", "+1.16/8x", ScoreUnits::Pawns, true, std::nullopt},
    };
    for (const auto& c : cases) {
        const std::string kind = c.kind;
        const auto score = kind == "eval" ? eval_command_score(c.text, c.units) : engine_comment_score(c.text, c.units);
        ASSERT_EQ(score.has_value(), c.logScore.has_value()) << c.kind << " " << c.text;
        if (score) {
            EXPECT_EQ(read_log_score(*score, c.whiteToMove, 3000).value, *c.logScore) << c.kind << " " << c.text;
        }
    }
}

// Every game of the fixture: the opera game replayed position by position
// against its moves, an engine match from a FEN with castling both ways, a
// promotion and en passant, and the games that go wrong.
TEST(ImportPgn, ReplaysGamesWithTheirCommentsAndNamesTheFaultyOnes) {
    const Imported imported = importOf({fixture("games.pgn")});
    const ImportOutcome& o = imported.outcome;
    EXPECT_EQ(o.games, 8u);
    EXPECT_EQ(o.gamesWithProblems, 3u);
    EXPECT_EQ(o.gamesCutShort, 2u);
    EXPECT_EQ(o.positions, 52u);
    EXPECT_EQ(o.unscored, 6u);
    EXPECT_EQ(o.written, 46u);
    EXPECT_EQ(imported.told, (std::vector<std::string>{
                                 "game 3: move 3. Ke3 is not a legal move",
                                 "game 4: move 1... -- is a null move, which no position can follow",
                                 "game 5: is a game of Chess960, whose rules velmar-gen does not play",
                                 "game 6: cut short",
                                 "game 8: cut short",
                             }));
    ASSERT_EQ(imported.lines.size(), 46u);

    // The opera game: every written position is the one its moves reach; the
    // position after 8. Nc3 (whose comment holds no score) and the first are
    // left out; the mate at the end is scored by the rules.
    const std::vector<std::string> fens = replayed(
        kStart, {"e2e4", "e7e5", "g1f3", "d7d6", "d2d4", "c8g4", "d4e5", "g4f3", "d1f3", "d6e5", "f1c4",
                 "g8f6", "f3b3", "d8e7", "b1c3", "c7c6", "c1g5", "b7b5", "c3b5", "c6b5", "c4b5", "b8d7",
                 "e1c1", "a8d8", "d1d7", "d8d7", "h1d1", "e7e6", "b5d7", "f6d7", "b3b8", "d7b8", "d1d8"});
    ASSERT_EQ(fens.size(), 34u);
    const std::vector<std::int64_t> scores = {30,  25,  30,  55,  50,  110, 100, 155, 150, 160, 170,
                                              220, 190, 250, 260, 240, 500, 510, 530, 520, 520, 540,
                                              810, 800, 830, 820, 3000, 3000, 3000, 3000, 3000, 3000};
    std::size_t line = 0;
    for (std::size_t ply = 1; ply < fens.size(); ++ply) {
        if (ply == 15) continue;
        ASSERT_EQ(imported.lines[line], fens[ply] + " [" + std::to_string(scores[line]) + "] 1-0") << "ply " << ply;
        ++line;
    }
    EXPECT_EQ(fens.back(), "1n1Rkb1r/p4ppp/4q3/4p1B1/4P3/8/PPP2PPP/2K5 b k - 1 17");

    // The engine match: each comment scores the position its move was
    // played from, from the side that moved; the last position has none.
    EXPECT_EQ(std::vector<std::string>(imported.lines.begin() + 32, imported.lines.begin() + 37),
              (std::vector<std::string>{
                  "r3k2r/1P6/8/3pP3/8/8/8/R3K2R w KQkq d6 0 30 [250] 1-0",
                  "r3k2r/1P6/3P4/8/8/8/8/R3K2R b KQkq - 0 30 [240] 1-0",
                  "r4rk1/1P6/3P4/8/8/8/8/R3K2R w KQ - 1 31 [900] 1-0",
                  "Q4rk1/8/3P4/8/8/8/8/R3K2R b KQ - 0 31 [3000] 1-0",
                  "r5k1/8/3P4/8/8/8/8/R3K2R w KQ - 0 32 [3000] 1-0",
              }));
    // The positions before an illegal or a null move are kept; a game of
    // other rules and the games cut short give none; a mate ends the last.
    EXPECT_EQ(imported.lines[37], "rnbqkbnr/pppppppp/8/8/4P3/8/PPPP1PPP/RNBQKBNR b KQkq e3 0 1 [20] 0-1");
    EXPECT_EQ(imported.lines[40], "r1bqkbnr/pppp1ppp/2n5/4p3/4P3/5N2/PPPP1PPP/RNBQKB1R w KQkq - 2 3 [20] 0-1");
    EXPECT_EQ(imported.lines[41], "rnbqkbnr/pppppppp/8/8/3P4/8/PPP1PPPP/RNBQKBNR b KQkq d3 0 1 [10] 1/2-1/2");
    EXPECT_EQ(imported.lines[45], "rnb1kbnr/pppp1ppp/8/4p3/6Pq/5P2/PPPPP2P/RNBQKBNR w KQkq - 1 3 [-3000] 0-1");
}

// Random games from every root position, written as PGN by the board's own
// SAN writer with their plies as scores, read back: each written position
// is the one the moves reached.
TEST(ImportPgn, RandomGamesWrittenAsPgnReadBackPositionByPosition) {
    ScratchDir work;
    std::string pgn;
    std::vector<std::string> expected;
    std::uint64_t state = 12345;
    const auto draw = [&](std::uint64_t bound) {
        state = state * 6364136223846793005ULL + 1442695040888963407ULL;
        return (state >> 33) % bound;
    };
    for (int game = 0; game < 60; ++game) {
        const char* roots[] = {kStart, "r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq - 0 1",
                               "r3k2r/Pppp1ppp/1b3nbN/nP6/BBP1P3/q4N2/Pp1P2PP/R2Q1RK1 w kq - 0 1"};
        const std::string root = roots[game % 3];
        chess::Position position = *chess::Position::from_fen(root);
        pgn += "[Event \"random " + std::to_string(game) + "\"]\n";
        if (root != kStart) pgn += "[SetUp \"1\"]\n[FEN \"" + root + "\"]\n";
        pgn += "\n";
        for (int ply = 0; ply < 120; ++ply) {
            const std::vector<chess::Move> moves = position.legal_moves();
            if (moves.empty()) break;
            const chess::Move move = moves[draw(moves.size())];
            if (position.whiteToMove) pgn += std::to_string(position.fullmoveNumber) + ". ";
            char eval[16];
            std::snprintf(eval, sizeof eval, "0.%02d", (ply + 1) % 100);
            pgn += chess::write_san(position, move) + " { [%eval " + eval + "] } ";
            if (ply % 8 == 7) pgn += "\n";
            position = position.after(move);
            expected.push_back(position.fen() + " [" + std::to_string((ply + 1) % 100) + "]");
        }
        pgn += "*\n\n";
    }
    writeFile(work / "random.pgn", pgn);
    const Imported imported = importOf({work / "random.pgn"});
    EXPECT_EQ(imported.told, std::vector<std::string>{});
    EXPECT_EQ(imported.lines, expected);
}

// Each filter alone on the games of the fixture, counted where it leaves
// positions out (worked out by hand from the games).
TEST(ImportFilters, EachLeavesOutWhatItNamesAndCountsIt) {
    struct Case {
        const char* name;
        ImportFilters filters;
        std::uint64_t ImportOutcome::*count;
        std::uint64_t left;
        std::uint64_t unscored;
        std::uint64_t written;
    };
    const auto with = [](auto set) {
        ImportFilters filters;
        set(filters);
        return filters;
    };
    const Case cases[] = {
        {"min-rating 1500", with([](ImportFilters& f) { f.minRating = 1500; }), &ImportOutcome::belowRating, 7, 4, 41},
        {"min-ply 4", with([](ImportFilters& f) { f.minPly = 4; }), &ImportOutcome::beforeMinPly, 18, 2, 32},
        {"skip-check", with([](ImportFilters& f) { f.skipCheck = true; }), &ImportOutcome::inCheck, 5, 6, 41},
        {"skip-noisy", with([](ImportFilters& f) { f.skipNoisy = true; }), &ImportOutcome::noisy, 15, 6, 31},
        {"skip-mates", with([](ImportFilters& f) { f.skipMates = true; }), &ImportOutcome::mates, 9, 6, 37},
        {"max-score 500", with([](ImportFilters& f) { f.maxScore = 500; }), &ImportOutcome::beyondMaxScore, 19, 6, 27},
    };
    for (const Case& c : cases) {
        ImportSettings settings;
        settings.filters = c.filters;
        const ImportOutcome o = importOf({fixture("games.pgn")}, settings).outcome;
        EXPECT_EQ(o.*c.count, c.left) << c.name;
        EXPECT_EQ(o.unscored, c.unscored) << c.name;
        EXPECT_EQ(o.written, c.written) << c.name;
        EXPECT_EQ(o.positions, 52u) << c.name;
    }
}

// --every K keeps the plies of one remainder mod K in each game, drawn
// from the seed and the game: the same seed, the same positions.
TEST(ImportFilters, EveryKeepsOnePlyInKOfEachGameDrawnBySeed) {
    ImportSettings settings;
    settings.filters.every = 4;
    const Imported first = importOf({fixture("games.pgn")}, settings);
    EXPECT_EQ(first.outcome.notDrawn + first.outcome.unscored + first.outcome.written, 52u);
    EXPECT_EQ(importOf({fixture("games.pgn")}, settings).lines, first.lines);
    // The opera game's 34 positions: 8 or 9 of them drawn, all ply apart by a multiple of 4.
    const Imported all = importOf({fixture("games.pgn")});
    std::vector<std::size_t> plies;
    for (const std::string& line : first.lines)
        for (std::size_t ply = 0; ply < 32; ++ply)
            if (line == all.lines[ply]) plies.push_back(ply < 14 ? ply + 1 : ply + 2);
    ASSERT_GE(plies.size(), 7u);
    for (std::size_t ply : plies) EXPECT_EQ(ply % 4, plies.front() % 4) << ply;
    bool differs = false;
    for (std::uint64_t seed = 1; seed < 6 && !differs; ++seed) {
        settings.seed = seed;
        differs = importOf({fixture("games.pgn")}, settings).lines != first.lines;
    }
    EXPECT_TRUE(differs);
}

TEST(ImportLines, EpdTextAndJsonFromTheirOwnSideWithTheirResults) {
    const struct {
        const char* file;
        std::vector<std::string> lines;
        std::vector<std::string> told;
        std::uint64_t unscored;
    } cases[] = {
        {"positions.epd",
         {"rnbqkbnr/pppppppp/8/8/4P3/8/PPPP1PPP/RNBQKBNR b KQkq - 0 1 [-30] 0-1",
          "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1 [25]",
          "r1bqkbnr/pppp1ppp/2n5/4p3/4P3/5N2/PPPP1PPP/RNBQKB1R w KQkq - 2 3 [3000]",
          "7k/6Q1/6K1/8/8/8/8/8 b - - 0 1 [3000]",  // mated, without a score: the rules'
          "4k3/8/8/8/8/8/8/4K3 w - - 0 1 [2999]"},
         {"line 5: holds no position a game can reach"},
         0},
        {"positions.txt",
         {"rnbqkbnr/pppppppp/8/8/4P3/8/PPPP1PPP/RNBQKBNR b KQkq - 0 1 [35] 1-0",
          "rnbqkbnr/pppp1ppp/8/4p3/4P3/8/PPPP1PPP/RNBQKBNR w KQkq - 0 1 [-20] 1/2-1/2",
          "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1 [15]"},
         {"line 4: has a score that is no number: `abc'", "line 5: has a result that is none of 1.0, 0.5, 0.0: `2'"},
         0},
        {"evals.jsonl",
         {"rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1 [-3000]",  // the deepest evaluation
          "rnbqkbnr/pppppppp/8/8/4P3/8/PPPP1PPP/RNBQKBNR b KQkq - 0 1 [-50]"},
         {"line 4: has no \"fen\"", "line 5: is no JSON object"},
         1},
    };
    for (const auto& c : cases) {
        const Imported imported = importOf({fixture(c.file)});
        EXPECT_EQ(imported.lines, c.lines) << c.file;
        EXPECT_EQ(imported.told, c.told) << c.file;
        EXPECT_EQ(imported.outcome.unscored, c.unscored) << c.file;
        EXPECT_EQ(imported.outcome.malformedLines, c.told.size()) << c.file;
    }
}

// The compressors' own libraries make the inputs: two parts joined (as
// parallel compressors write them) read as one text; cut in the middle,
// the text before the cut stands and the input is named damaged.
std::string compressed(Compression compression, const std::string& text) {
    std::string out;
    switch (compression) {
#ifdef VELMAR_HAVE_ZLIB
        case Compression::Gzip: {
            z_stream z{};
            deflateInit2(&z, 6, Z_DEFLATED, 15 + 16, 8, Z_DEFAULT_STRATEGY);
            out.resize(deflateBound(&z, text.size()) + 64);
            z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(text.data()));
            z.avail_in = static_cast<uInt>(text.size());
            z.next_out = reinterpret_cast<Bytef*>(out.data());
            z.avail_out = static_cast<uInt>(out.size());
            deflate(&z, Z_FINISH);
            out.resize(z.total_out);
            deflateEnd(&z);
            break;
        }
#endif
#ifdef VELMAR_HAVE_BZIP2
        case Compression::Bzip2: {
            unsigned size = static_cast<unsigned>(text.size() * 2 + 600);
            out.resize(size);
            BZ2_bzBuffToBuffCompress(out.data(), &size, const_cast<char*>(text.data()), static_cast<unsigned>(text.size()), 9, 0, 0);
            out.resize(size);
            break;
        }
#endif
#ifdef VELMAR_HAVE_LZMA
        case Compression::Xz: {
            out.resize(lzma_stream_buffer_bound(text.size()));
            std::size_t size = 0;
            lzma_easy_buffer_encode(6, LZMA_CHECK_CRC64, nullptr, reinterpret_cast<const std::uint8_t*>(text.data()),
                                    text.size(), reinterpret_cast<std::uint8_t*>(out.data()), &size, out.size());
            out.resize(size);
            break;
        }
#endif
#ifdef VELMAR_HAVE_ZSTD
        case Compression::Zstandard: {
            out.resize(ZSTD_compressBound(text.size()));
            out.resize(ZSTD_compress(out.data(), out.size(), text.data(), text.size(), 3));
            break;
        }
#endif
        default: break;
    }
    return out;
}

TEST(CompressedInput, ReadsEveryCompressionWholeAndNamesACutOne) {
    ScratchDir work;
    std::string text;
    for (int i = 0; i < 20000; ++i) text += "line " + std::to_string(i * 7919 % 10007) + "\n";
    const auto readAll = [](const std::string& path, std::string& damage) {
        CompressedInput input(path);
        std::string all;
        std::vector<char> buffer(4096);
        while (const std::size_t got = input.read(buffer.data(), buffer.size())) all.append(buffer.data(), got);
        damage = input.damage();
        return all;
    };
    for (Compression compression : {Compression::Gzip, Compression::Bzip2, Compression::Xz, Compression::Zstandard}) {
        const std::string name = compression_name(compression);
        if (!compression_supported(compression)) continue;
        const std::string part = compressed(compression, text);
        ASSERT_FALSE(part.empty()) << name;
        EXPECT_EQ(compression_of(reinterpret_cast<const unsigned char*>(part.data()), part.size()), compression) << name;
        const std::string joined = work / ("joined." + name);
        writeFile(joined, part + part);
        std::string damage;
        EXPECT_EQ(readAll(joined, damage), text + text) << name;
        EXPECT_EQ(damage, "") << name;

        const std::string cut = work / ("cut." + name);
        writeFile(cut, part.substr(0, part.size() * 2 / 3));
        const std::string got = readAll(cut, damage);
        EXPECT_NE(damage, "") << name;
        EXPECT_LT(got.size(), text.size()) << name;
        EXPECT_EQ(got, text.substr(0, got.size())) << name;
    }
    // Plain text, and text that only begins like bzip2's magic, is read as it stands.
    writeFile(work / "plain", "BZh is no number\n");
    std::string damage;
    EXPECT_EQ(readAll(work / "plain", damage), "BZh is no number\n");
}

// A compressed PGN gives the same lines as the plain one.
TEST(CompressedInput, ACompressedGameFileImportsAsThePlainOne) {
    ScratchDir work;
    const Imported plain = importOf({fixture("games.pgn")});
    for (Compression compression : {Compression::Gzip, Compression::Bzip2, Compression::Xz, Compression::Zstandard}) {
        if (!compression_supported(compression)) continue;
        const std::string path = work / (std::string("games.pgn.") + compression_name(compression));
        writeFile(path, compressed(compression, readFile(fixture("games.pgn"))));
        EXPECT_EQ(importOf({path}).lines, plain.lines) << compression_name(compression);
    }
}

}  // namespace
