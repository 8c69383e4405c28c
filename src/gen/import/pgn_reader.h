// Games of a PGN text, one at a time, replayed on velmar-gen's own board:
// every position a game reaches, with the score its comments give it.
//
// Movetext is read as PGN writers write it: move numbers ("12.", "12...",
// glued to the move or not), SAN moves, NAGs ("$1") and marks ("!?"),
// comments in braces (over several lines, several after one move) and to
// the end of a line (";"), variations in parentheses (nested, holding
// comments; passed over), and "%" lines. A game ends at its result ("1-0",
// "0-1", "1/2-1/2", "*"); one that reaches the next game's tags or the end
// of the text without one was cut short and comes out so marked.
//
// Scores from comments: "[%eval ...]" scores the position after the move
// it follows (before the first move: the first position); an engine's
// "{+1.16/8 0.022s}" scores the position its move was played from, the one
// the engine searched. The first score a position is given counts.
#pragma once

#include "chess/position.h"
#include "gen/import/input_lines.h"
#include "gen/import/read_score.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

struct GamePosition {
    chess::Position position;
    std::optional<ReadScore> score;
    bool noisy = false;  // the move played from it takes a piece or promotes
};

struct PgnGame {
    std::uint64_t number = 0;     // in its input, from 1
    std::uint64_t firstLine = 0;  // the line of the input it begins on
    std::string result;           // "1-0", "0-1", "1/2-1/2"; "" when unknown
    std::optional<std::int64_t> whiteElo, blackElo;  // from the tags
    // Every position reached, the first included; after a problem, those
    // before the move that could not be played.
    std::vector<GamePosition> positions;
    // Why the game stops before its moves do: "move 12... Nxe5 is not a
    // legal move", "its FEN tag holds no position"; "" when it does not.
    std::string problem;
    bool cutShort = false;  // it has no result at its end
};

class PgnReader {
public:
    // The longest game replayed: the positions past it are dropped, and
    // the game named.
    static constexpr std::size_t kMostPlies = 10000;

    PgnReader(InputLines& lines, ScoreUnits units) : lines_(lines), units_(units) {}

    // The next game, into `game` (whose storage is used again): false at
    // the end of the text, when no game is left.
    bool next(PgnGame& game);

private:
    enum class Scan { Going, Ended };
    void beginGame(PgnGame& game);
    // Reads the tag the line begins with; where it ends.
    std::size_t readTag(std::string_view line, PgnGame& game);
    void startBoard(PgnGame& game);
    Scan scanMovetext(std::string_view line, PgnGame& game);
    Scan takeToken(std::string_view token, PgnGame& game);
    void playMove(std::string_view san, PgnGame& game);
    void takeComment(std::string_view comment, PgnGame& game);
    void endGame(std::string_view marker, PgnGame& game);

    InputLines& lines_;
    ScoreUnits units_;
    std::uint64_t games_ = 0;
    // Between calls: the rest of a line after a game's result.
    std::string pending_;
    bool hasPending_ = false;
    // Within a game.
    bool inGame_ = false;
    bool hasMoves_ = false;
    bool started_ = false;  // the board is set up
    bool dead_ = false;     // a problem stopped the replay; read on to the result
    bool inComment_ = false;
    bool recordComment_ = false;
    int depth_ = 0;  // of variations
    std::string comment_;
    std::string fenTag_, variantTag_, resultTag_;
};
