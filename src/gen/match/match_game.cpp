/*
 * Plays one game by turning from one engine to the other until a rule of chess, a streak of scores
 * or an engine's fault ends it. play_match_game keeps the whole state: the position, the move
 * texts sent with every search, the count of each position seen and the two clocks. A turn tests
 * the ends by rule first, then searches, charges the clock, looks the answer up among the legal
 * moves and plays it. The score goes to the Adjudicator last, so the move is on record before its
 * score can end the game.
 */
#include "gen/match/match_game.h"

#include "chess/game_rules.h"
#include "gen/engine/engine_failure.h"

#include <cstdlib>
#include <map>

namespace {

using Clock = std::chrono::steady_clock;
using std::chrono::milliseconds;

// A mate counts beyond every ordinary score for adjudication.
constexpr std::int64_t kMateWeight = 1000000;

// Indexed by side, 0 for White and 1 for Black, as are the engines, the clocks and `failed`.
const char* const kSideNames[2] = {"White", "Black"};

// The adjudications of a game: streaks of scores, both engines' alike.
class Adjudicator {
public:
    // Holds a reference, so the settings must outlive the adjudicator.
    explicit Adjudicator(const MatchGameSettings& settings) : settings_(settings) {}

    // After a ply's score (from White's side): "1-0", "0-1", "1/2-1/2", or "".
    std::string see(std::int64_t whiteScore, std::uint64_t ply) {
        if (settings_.winPlies != 0 && std::llabs(whiteScore) >= settings_.winScore) {
            const bool white = whiteScore > 0;
            // A score that swings to the other side starts a new streak at 1, since this ply
            // already counts for that side. With winScore 600, the scores 650, 700, -650, -700
            // give streaks of 1, 2, 1, 2.
            winStreak_ = winStreak_ != 0 && white == whiteAhead_ ? winStreak_ + 1 : 1;
            whiteAhead_ = white;
            if (winStreak_ >= settings_.winPlies) return white ? "1-0" : "0-1";
        } else {
            winStreak_ = 0;
        }
        // `ply` is the number of plies played. With drawFromPly 80 and drawPlies 10, plies 80 to
        // 89 make the earliest draw; balanced scores before ply 80 leave the streak at 0.
        if (settings_.drawPlies != 0 && ply >= settings_.drawFromPly && std::llabs(whiteScore) <= settings_.drawScore) {
            if (++drawStreak_ >= settings_.drawPlies) return "1/2-1/2";
        } else {
            drawStreak_ = 0;
        }
        return "";
    }
    // A ply without a score breaks both streaks, as nothing shows that the run held across it.
    void unscored() { winStreak_ = drawStreak_ = 0; }

private:
    const MatchGameSettings& settings_;
    std::uint64_t winStreak_ = 0, drawStreak_ = 0;
    bool whiteAhead_ = false;
};

// The first limit set wins: the clock, then the move time, then the depth, with nodes as what
// remains.
std::string goArguments(const MatchGameSettings& settings, const std::array<milliseconds, 2>& left) {
    if (settings.clock) {
        // A side that used its time to the last millisecond has not lost, so without an increment
        // it can have 0 left; it is told 1 instead.
        const auto ms = [](milliseconds t) { return std::to_string(std::max<std::int64_t>(t.count(), 1)); };
        const std::string increment = std::to_string(settings.clock->increment.count());
        return "wtime " + ms(left[0]) + " btime " + ms(left[1]) + " winc " + increment + " binc " + increment;
    }
    if (settings.moveTime) return "movetime " + std::to_string(settings.moveTime->count());
    if (settings.depth != 0) return "depth " + std::to_string(settings.depth);
    return "nodes " + std::to_string(settings.nodes);
}

// The loss of `side`, for the reason given.
void lose(MatchedGame& game, int side, const std::string& termination, const std::string& ending) {
    game.result = side == 0 ? "0-1" : "1-0";
    game.termination = termination;
    game.ending = ending;
}

void draw(MatchedGame& game, const std::string& termination, const std::string& ending) {
    game.result = "1/2-1/2";
    game.termination = termination;
    game.ending = ending;
}

}  // namespace

// Any other text, an empty result included, gives neither side a point.
double points_of(const std::string& result, int side) {
    if (result == "1/2-1/2") return 0.5;
    if (result == "1-0") return side == 0 ? 1 : 0;
    if (result == "0-1") return side == 1 ? 1 : 0;
    return 0;
}

MatchedGame play_match_game(const std::array<UciEngine*, 2>& engines, const std::string& openingFen,
                            const MatchGameSettings& settings) {
    MatchedGame game;
    game.openingFen = openingFen;
    for (int side = 0; side < 2; ++side) {
        try {
            // White's engine is asked first; when it fails, Black's is not asked and the game is
            // lost without a move.
            engines[side]->newGame();
        } catch (const EngineFailure& failure) {
            game.failed[side] = true;
            lose(game, side, "emergency", std::string("the ") + kSideNames[side] + " engine " + failure.what());
            return game;
        }
    }
    // The optional is taken without a test, so openingFen must parse.
    chess::Position position = *chess::Position::from_fen(openingFen);
    std::vector<std::string> moveTexts;
    // The opening counts as seen once, so returning to it twice makes the threefold repetition.
    std::map<std::string, int> seen{{chess::repetition_key(position), 1}};
    std::array<milliseconds, 2> left{};
    if (settings.clock) left = {settings.clock->base, settings.clock->base};
    Adjudicator adjudicator(settings);

    for (std::uint64_t ply = 0;; ++ply) {
        const std::vector<chess::Move> legal = position.legal_moves();
        const int side = position.whiteToMove ? 0 : 1;
        // Tested before the draws below, so a mate given on the hundredth quiet ply still wins.
        if (legal.empty()) {
            if (position.in_check()) lose(game, side, "normal", std::string(kSideNames[1 - side]) + " mates");
            else draw(game, "normal", "stalemate");
            return game;
        }
        // The clock counts plies, hence 100 for fifty moves by each side. The comma runs draw,
        // which returns nothing, and then yields the game as the value to return.
        if (position.halfmoveClock >= 100) return draw(game, "normal", "the fifty-move rule"), game;
        if (seen[chess::repetition_key(position)] >= 3) return draw(game, "normal", "threefold repetition"), game;
        if (chess::insufficient_material(position)) return draw(game, "normal", "insufficient material"), game;

        const auto started = Clock::now();
        // With a clock the wait runs a second past the side's time, so a slightly late answer is
        // still received and judged by the time measured. With 5000 ms left, an answer at 5200 ms
        // loses on time below, without an engine failure. Without a clock, the timeout comes on
        // top of the move time.
        const auto deadline = settings.clock ? started + left[side] + milliseconds(1000)
                                             : started + settings.timeout + settings.moveTime.value_or(milliseconds(0));
        SearchResult search;
        try {
            search = engines[side]->search(openingFen, moveTexts, goArguments(settings, left), deadline);
        } catch (const EngineFailure& failure) {
            // A failure after the side's time ran out is a loss on time, and the engine counts as
            // failed only if abandonSearch fails too. An earlier failure, or any without a clock,
            // is the engine's own and marks it to be started again.
            const bool overstepped = settings.clock && Clock::now() - started > left[side];
            if (overstepped) {
                try {
                    engines[side]->abandonSearch();
                } catch (const EngineFailure&) {
                    game.failed[side] = true;
                }
                lose(game, side, "time forfeit", std::string(kSideNames[side]) + " lost on time");
            } else {
                game.failed[side] = true;
                lose(game, side, "emergency", std::string("the ") + kSideNames[side] + " engine " + failure.what());
            }
            return game;
        }
        if (settings.clock) {
            const auto spent = std::chrono::duration_cast<milliseconds>(Clock::now() - started);
            // Using exactly the time left is no loss, and the cast drops fractions of a
            // millisecond.
            if (spent > left[side]) return lose(game, side, "time forfeit", std::string(kSideNames[side]) + " lost on time"), game;
            // The increment comes after the test, so it cannot rescue the move just made: 1000 ms
            // left, 400 spent and 100 added leave 700.
            left[side] = left[side] - spent + settings.clock->increment;
        }
        // Points into `legal`, which lives until the end of this turn. The engine's text must
        // equal a legal move's text exactly.
        const chess::Move* chosen = nullptr;
        for (const chess::Move& move : legal)
            if (chess::move_text(move) == search.bestMove) chosen = &move;
        if (!chosen) {
            lose(game, side, "rules infraction",
                 std::string(kSideNames[side]) + " played `" + search.bestMove + "', no legal move in " + position.fen());
            return game;
        }
        game.moves.push_back(*chosen);
        // Must stay in step with `position`: the next search is given the opening and these texts,
        // not the position itself.
        moveTexts.push_back(search.bestMove);
        position = position.after(*chosen);
        ++seen[chess::repetition_key(position)];
        if (!search.score) {
            adjudicator.unscored();
            continue;
        }
        // The distance to mate is dropped, so a mate in 1 and a mate in 9 weigh the same. A mate
        // value of 0 counts against the side that moved.
        std::int64_t score = search.score->kind == EngineScore::Kind::Mate
                                 ? (search.score->value > 0 ? kMateWeight : -kMateWeight)
                                 : search.score->value;
        // The engine scores from its own side and the adjudicator wants White's: Black's +250
        // becomes -250.
        if (side == 1) score = -score;
        const std::string decided = adjudicator.see(score, ply + 1);
        if (!decided.empty()) {
            game.result = decided;
            game.termination = "adjudication";
            game.ending = decided == "1/2-1/2" ? "a long balanced game" : std::string(decided == "1-0" ? "White" : "Black") + " wins by the engines' scores";
            return game;
        }
    }
}
