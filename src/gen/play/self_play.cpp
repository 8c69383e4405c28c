/*
 * Plays one game from the start position, asking the engine for a search at each position that has
 * a legal move. Each pass of the loop counts and scores the position, tests whether the game is
 * over, and only then picks and plays a move, so the last position is recorded like the others.
 * The lines wait without a result until the loop ends, because the result belongs on every one of
 * them. The move list for the engine, the board and the repetition counts describe the same game
 * and must advance together.
 */
#include "gen/play/self_play.h"

#include "chess/game_rules.h"
#include "chess/position.h"
#include "gen/engine/engine_failure.h"
#include "gen/game_random.h"
#include "gen/position_score.h"

#include <algorithm>
#include <cstdlib>
#include <map>

namespace {

// The run of positions whose scores favour one side by at least the
// adjudication's size.
class Adjudication {
public:
    // Keeps a reference, so the settings must outlive this object.
    explicit Adjudication(const GameSettings& settings) : settings_(settings) {}

    // After a position's score: the winner ("1-0", "0-1") when the game is decided, else "".
    std::string see(std::int64_t whiteScore) {
        // One score below the size breaks the run, and 0 plies switches adjudication off.
        if (settings_.adjudicatePlies == 0 || std::llabs(whiteScore) < settings_.adjudicateScore) {
            streak_ = 0;
            return "";
        }
        const bool white = whiteScore > 0;
        // A large score for the other side starts a new run at 1 instead of ending at 0. With a
        // size of 500 and 3 plies, 600, 700, -800 gives streaks of 1, 2, 1, and two more scores of
        // -500 or lower then decide for Black.
        streak_ = streak_ != 0 && white == whiteAhead_ ? streak_ + 1 : 1;
        whiteAhead_ = white;
        if (streak_ < settings_.adjudicatePlies) return "";
        return white ? "1-0" : "0-1";
    }
    // A search without a score breaks the run, since the positions must follow each other
    // directly.
    void unscored() { streak_ = 0; }

private:
    const GameSettings& settings_;
    std::uint64_t streak_ = 0;
    bool whiteAhead_ = false;
};

// A move as UCI writes one: from-square, to-square, and a promotion.
bool looks_like_a_move(const std::string& text) {
    // Checks the shape only, not legality: e7e8q and a1a1 pass, while 0000 does not. The length is
    // tested first, so the indexes below stay inside the text.
    if (text.size() != 4 && text.size() != 5) return false;
    auto square = [&](std::size_t at) { return text[at] >= 'a' && text[at] <= 'h' && text[at + 1] >= '1' && text[at + 1] <= '8'; };
    return square(0) && square(2) && (text.size() == 4 || std::string("qrbn").find(text[4]) != std::string::npos);
}

}  // namespace

PlayedGame play_game(UciEngine& engine, const GameSettings& settings, std::uint64_t seed, std::uint64_t game) {
    GameRandom random(seed, game);
    // Both ends are included, hence the + 1: 3 to 8 draws below 6 and adds 3. The least must not
    // exceed the most, or the unsigned subtraction wraps.
    const std::uint64_t randomPlies =
        settings.randomPliesLeast + random.below(settings.randomPliesMost - settings.randomPliesLeast + 1);
    engine.newGame();

    PlayedGame played;
    std::vector<std::string> scoredLines;  // "FEN [score]", the result added at the end
    chess::Position position = chess::Position::start();
    std::vector<std::string> moves;
    // The start position counts as seen once, so coming back to it twice makes three.
    std::map<std::string, int> seen{{chess::repetition_key(position), 1}};
    Adjudication adjudication(settings);
    // Captures the position by reference and so writes the one current at the time of the call.
    auto record = [&](std::int64_t whiteScore) { scoredLines.push_back(scored_line(position.fen(), whiteScore)); };

    for (std::uint64_t ply = 0;; ++ply) {
        ++played.positions;
        const std::vector<chess::Move> legal = position.legal_moves();
        // Tested before the draw rules, so a mate delivered as the half-move clock reaches 100
        // still wins. There is nothing to search here, and the score comes from the rules alone.
        if (legal.empty()) {
            const bool mate = position.in_check();
            if (!(mate && settings.skipMates))
                record(score_without_moves(mate, position.whiteToMove, settings.mateScore));
            played.ending = mate ? "checkmate" : "stalemate";
            played.result = !mate ? "1/2-1/2" : position.whiteToMove ? "0-1" : "1-0";
            break;
        }
        // The engine gets the start position and every move so far, not just the current board, so
        // the history is passed along too.
        const SearchResult search = engine.search(chess::kStartFen, moves);
        std::string decided;
        if (search.score) {
            const LogScore score = log_score(*search.score, position.whiteToMove, settings.mateScore);
            if (!(score.mate && settings.skipMates)) {
                record(score.value);
                played.clamped += score.clamped;
            }
            // Mate scores count towards adjudication even when skipMates keeps their lines out.
            decided = adjudication.see(score.value);
        } else {
            ++played.unscored;
            adjudication.unscored();
        }
        // The clock counts plies, so 100 is fifty moves by each side.
        if (position.halfmoveClock >= 100) {
            played.ending = "the fifty-move rule", played.result = "1/2-1/2";
            break;
        }
        if (seen[chess::repetition_key(position)] >= 3) {
            played.ending = "threefold repetition", played.result = "1/2-1/2";
            break;
        }
        if (chess::insufficient_material(position)) {
            played.ending = "insufficient material", played.result = "1/2-1/2";
            break;
        }
        // The draw rules above come first: a position that is drawn by them stays a draw, whatever
        // the scores said.
        if (!decided.empty()) {
            played.ending = "adjudication", played.result = decided;
            break;
        }
        // With a limit of 1, the positions at plies 0 and 1 are both recorded before the game
        // stops here.
        if (settings.maxPlies != 0 && ply >= settings.maxPlies) {
            played.ending = "the ply limit", played.result = "*";
            break;
        }
        chess::Move move;
        // The draws must keep their order, because the seed and game number fix the game's random
        // moves through them. The chance is drawn only after the opening plies, and not at all
        // when the rate is 0.
        if (ply < randomPlies || (settings.randomRate > 0 && random.chance(settings.randomRate))) {
            move = legal[random.below(legal.size())];
        } else if (!looks_like_a_move(search.bestMove)) {
            // An answer that is not even shaped like a move counts as a failure of the engine and
            // abandons the game. A well-formed but illegal move ends the game below with its lines
            // kept.
            throw EngineFailure("answered `bestmove " + search.bestMove + "', which is no move, in " + position.fen());
        } else if (const auto chosen = std::find_if(legal.begin(), legal.end(),
                                                    [&](const chess::Move& m) { return chess::move_text(m) == search.bestMove; });
                   chosen != legal.end()) {
            move = *chosen;
        } else {
            played.ending = "an illegal move";
            played.result = "*";
            played.problem = "the engine played `" + search.bestMove + "', which is not a legal move in " + position.fen();
            break;
        }
        position = position.after(move);
        moves.push_back(chess::move_text(move));
        // Counted on arrival, so the repetition test in the next pass includes the current visit.
        ++seen[chess::repetition_key(position)];
    }
    for (std::string& line : scoredLines) played.lines.push_back(line + " " + played.result);
    return played;
}
