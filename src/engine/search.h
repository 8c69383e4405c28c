// The search: iterative deepening of an alpha-beta search with a principal
// variation window, a quiescence search over captures and promotions at
// its leaves, the transposition table, move ordering (move_ordering.h) and
// one more ply for a move that gives check. Mates, stalemate, the
// fifty-move rule, repetition and insufficient material are scored as the
// rules have them.
//
// Scores are centipawns from the side to move; a mate is kMateScore less
// the plies to it (negative: the side to move is mated).
//
// A search runs on one thread; another may ask it to stop through the flag
// it is given, which it reads every few hundred nodes.
#pragma once

#include "chess/position.h"
#include "engine/evaluator.h"
#include "engine/move_ordering.h"
#include "engine/transposition_table.h"

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace engine {

inline constexpr int kMateScore = 32000;
inline constexpr int kMaxPly = 128;  // the deepest a search line goes, quiescence included
inline constexpr int kMaxDepth = 100;  // the deepest iteration

// Whether a score is a mate, and in how many moves: positive when the side
// to move mates, negative when it is mated.
bool is_mate_score(int score);
int mate_in_moves(int score);

struct SearchLimits {
    int depth = 0;            // the last iteration; 0: no limit but kMaxDepth
    std::uint64_t nodes = 0;  // the most nodes; 0: no limit
    // No iteration begins after `soft`; the search stops at `hard` (both
    // from the start of the search). Neither `nodes` nor `hard` cuts the
    // first iteration short.
    std::optional<std::chrono::milliseconds> soft;
    std::optional<std::chrono::milliseconds> hard;
};

// What an iteration found, for the `info` line.
struct IterationReport {
    int depth = 0;
    int selectiveDepth = 0;  // the deepest ply reached, quiescence included
    int score = 0;
    std::uint64_t nodes = 0;
    std::chrono::milliseconds time{0};
    std::vector<chess::Move> principalVariation;
};

struct SearchOutcome {
    std::optional<chess::Move> best;  // none only in a position without legal moves
    int score = 0;
    int depth = 0;  // the last iteration done whole
    std::uint64_t nodes = 0;
};

class Search {
public:
    Search(Evaluator& evaluator, TranspositionTable& table);
    ~Search();
    Search(const Search&) = delete;
    Search& operator=(const Search&) = delete;

    // Forgets what ordering learned: a new game.
    void newGame() { ordering_.clear(); }

    // Searches `root`. gameKeys: the keys (position_key) of the positions
    // of the game before it, oldest first, for repetitions. report is
    // called after every iteration done whole.
    SearchOutcome run(const chess::Position& root, const std::vector<std::uint64_t>& gameKeys,
                      const SearchLimits& limits, const std::atomic<bool>& stop,
                      const std::function<void(const IterationReport&)>& report);

private:
    struct Frame;

    int search(int ply, int depth, int alpha, int beta, bool principal);
    int quiesce(int ply, int alpha, int beta, int checksLeft);
    bool shouldStop();
    bool isDraw(int ply) const;
    void enter(int ply, const chess::Position& position);
    void takeLine(int ply, chess::Move move);

    Evaluator& evaluator_;
    TranspositionTable& table_;
    MoveOrdering ordering_;
    std::unique_ptr<Frame[]> frames_;  // kMaxPly + 1 frames, by ply

    // The state of one run.
    const std::vector<std::uint64_t>* gameKeys_ = nullptr;
    SearchLimits limits_;
    const std::atomic<bool>* stop_ = nullptr;
    std::chrono::steady_clock::time_point start_;
    std::uint64_t nodes_ = 0;
    bool iterationDone_ = false;  // an iteration ended whole: the limits may cut the next
    int selectiveDepth_ = 0;
    bool stopped_ = false;
    std::optional<chess::Move> iterationBest_;  // the best root move of the iteration under way, once one is searched
};

}  // namespace engine
