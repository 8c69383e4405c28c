#include "engine/search.h"

#include "chess/game_rules.h"
#include "engine/position_key.h"

#include <algorithm>
#include <cstdlib>

namespace engine {

namespace {

constexpr int kInfinity = kMateScore + 1;
// Deciding scores: mates found within the deepest line.
constexpr int kMateBound = kMateScore - kMaxPly;
// Nodes between two looks at the clock and the stop flag.
constexpr std::uint64_t kNodesBetweenLooks = 256;
// Plies of check evasions the quiescence search looks at before it stands
// on the evaluation even in check.
constexpr int kQuiescenceChecks = 4;

// A mate is stored counted from the position it was found in, not from the
// root, so that the table serves it at any ply.
int scoreToTable(int score, int ply) {
    if (score > kMateBound) return score + ply;
    if (score < -kMateBound) return score - ply;
    return score;
}

int scoreFromTable(int score, int ply) {
    if (score > kMateBound) return score - ply;
    if (score < -kMateBound) return score + ply;
    return score;
}

}  // namespace

bool is_mate_score(int score) { return std::abs(score) > kMateBound; }

int mate_in_moves(int score) { return score > 0 ? (kMateScore - score + 1) / 2 : -(kMateScore + score) / 2; }

struct Search::Frame {
    chess::Position position;
    std::uint64_t key = 0;
    chess::MoveList moves;
    int scores[chess::MoveList::kCapacity];
    chess::Move line[kMaxPly + 1];  // the principal variation from this ply
    int lineLength = 0;
};

Search::Search(Evaluator& evaluator, TranspositionTable& table)
    : evaluator_(evaluator), table_(table), frames_(std::make_unique<Frame[]>(kMaxPly + 1)) {}

Search::~Search() = default;

void Search::enter(int ply, const chess::Position& position) {
    Frame& frame = frames_[ply];
    frame.position = position;
    frame.key = position_key(position);
    frame.lineLength = 0;
}

// The principal variation at ply becomes move followed by the child's line.
void Search::takeLine(int ply, chess::Move move) {
    Frame& frame = frames_[ply];
    const Frame& child = frames_[ply + 1];
    frame.line[0] = move;
    std::copy(child.line, child.line + child.lineLength, frame.line + 1);
    frame.lineLength = child.lineLength + 1;
}

bool Search::shouldStop() {
    if (stopped_) return true;
    // The limits never cut the first iteration: however small they are, the
    // search gives a move with its score (a GUI or velmar-gen wants one).
    // Depth 1 costs a few hundred nodes; only `stop` ends it sooner.
    if (iterationDone_ && limits_.nodes != 0 && nodes_ >= limits_.nodes) return stopped_ = true;
    if (nodes_ % kNodesBetweenLooks != 0) return false;
    if (stop_->load(std::memory_order_relaxed)) return stopped_ = true;
    if (iterationDone_ && limits_.hard && std::chrono::steady_clock::now() - start_ >= *limits_.hard)
        return stopped_ = true;
    return false;
}

// A position that occurred before with the same side to move, since the
// last capture or pawn move, in the search or in the game before it.
bool Search::isDraw(int ply) const {
    const Frame& frame = frames_[ply];
    const chess::Position& position = frame.position;
    if (chess::insufficient_material(position)) return true;
    const int reversible = position.halfmoveClock;
    for (int back = 2; back <= reversible; back += 2) {
        const int at = ply - back;
        if (at >= 0) {
            if (frames_[at].key == frame.key) return true;
        } else {
            const std::size_t fromEnd = static_cast<std::size_t>(-at);
            if (fromEnd > gameKeys_->size()) break;
            if ((*gameKeys_)[gameKeys_->size() - fromEnd] == frame.key) return true;
        }
    }
    return false;
}

SearchOutcome Search::run(const chess::Position& root, const std::vector<std::uint64_t>& gameKeys,
                          const SearchLimits& limits, const std::atomic<bool>& stop,
                          const std::function<void(const IterationReport&)>& report) {
    gameKeys_ = &gameKeys;
    limits_ = limits;
    stop_ = &stop;
    start_ = std::chrono::steady_clock::now();
    nodes_ = 0;
    stopped_ = false;
    iterationDone_ = false;
    table_.newSearch();
    enter(0, root);

    SearchOutcome outcome;
    chess::MoveList rootMoves;
    root.legal_moves(rootMoves);
    if (rootMoves.empty()) {
        outcome.score = root.in_check() ? -kMateScore : 0;
        return outcome;
    }
    outcome.best = rootMoves[0];
    const int lastDepth = limits.depth > 0 ? std::min(limits.depth, kMaxDepth) : kMaxDepth;
    for (int depth = 1; depth <= lastDepth; ++depth) {
        selectiveDepth_ = 0;
        iterationBest_.reset();
        const int score = search(0, depth, -kInfinity, kInfinity, true);
        if (stopped_) {
            // An iteration cut short counts only for a root move searched
            // whole, when no iteration was done before it.
            if (outcome.depth == 0 && iterationBest_) outcome.best = iterationBest_;
            break;
        }
        const Frame& top = frames_[0];
        iterationDone_ = true;
        outcome.depth = depth;
        outcome.score = score;
        if (top.lineLength > 0) outcome.best = top.line[0];
        IterationReport iteration;
        iteration.depth = depth;
        iteration.selectiveDepth = selectiveDepth_;
        iteration.score = score;
        iteration.nodes = nodes_;
        iteration.time = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start_);
        iteration.principalVariation.assign(top.line, top.line + top.lineLength);
        report(iteration);
        if (limits.soft && iteration.time >= *limits.soft) break;
        // One legal move needs no more thought when the clock runs.
        if (rootMoves.size() == 1 && limits.soft) break;
    }
    outcome.nodes = nodes_;
    return outcome;
}

int Search::search(int ply, int depth, int alpha, int beta, bool principal) {
    Frame& frame = frames_[ply];
    const chess::Position& position = frame.position;
    frame.lineLength = 0;
    if (ply > 0) {
        if (shouldStop()) return 0;
        if (isDraw(ply)) return 0;
        // No line can end better than a mate right here.
        alpha = std::max(alpha, -kMateScore + ply);
        beta = std::min(beta, kMateScore - ply - 1);
        if (alpha >= beta) return alpha;
    }
    const bool inCheck = position.in_check();
    if (inCheck) ++depth;
    if (depth <= 0 || ply >= kMaxPly) return quiesce(ply, alpha, beta, kQuiescenceChecks);
    ++nodes_;
    selectiveDepth_ = std::max(selectiveDepth_, ply);

    const TableEntry* entry = table_.find(frame.key);
    chess::Move hashMove;
    const bool haveHashMove = entry && entry->hasMove();
    if (haveHashMove) hashMove = entry->move();
    if (entry && !principal && entry->depth >= depth && position.halfmoveClock < 90) {
        const int stored = scoreFromTable(entry->score, ply);
        if (entry->bound == Bound::Exact || (entry->bound == Bound::Lower && stored >= beta) ||
            (entry->bound == Bound::Upper && stored <= alpha))
            return stored;
    }

    position.legal_moves(frame.moves);
    if (frame.moves.empty()) return inCheck ? -kMateScore + ply : 0;
    // The fifty-move rule ends the game unless the move before mated.
    if (ply > 0 && position.halfmoveClock >= 100) return 0;
    ordering_.score(position, frame.moves, haveHashMove ? &hashMove : nullptr, ply, frame.scores);

    const int alphaBefore = alpha;
    int best = -kInfinity;
    chess::Move bestMove;
    bool haveBest = false;
    for (std::size_t i = 0; i < frame.moves.size(); ++i) {
        pick_best(frame.moves, frame.scores, i);
        const chess::Move move = frame.moves[i];
        enter(ply + 1, position.after(move));
        int score;
        if (i == 0) {
            score = -search(ply + 1, depth - 1, -beta, -alpha, principal);
        } else {
            score = -search(ply + 1, depth - 1, -alpha - 1, -alpha, false);
            if (score > alpha && score < beta && !stopped_) score = -search(ply + 1, depth - 1, -beta, -alpha, true);
        }
        if (stopped_) return 0;
        if (ply == 0 && (score > best || !iterationBest_)) iterationBest_ = move;
        if (score <= best) continue;
        best = score;
        bestMove = move;
        haveBest = true;
        if (score <= alpha) continue;
        alpha = score;
        takeLine(ply, move);
        if (alpha >= beta) {
            if (!MoveOrdering::tactical(position, move)) ordering_.refuted(position, move, ply, depth);
            break;
        }
    }
    const Bound bound = best >= beta ? Bound::Lower : alpha > alphaBefore ? Bound::Exact : Bound::Upper;
    table_.store(frame.key, scoreToTable(best, ply), depth, bound, haveBest ? &bestMove : nullptr);
    return best;
}

int Search::quiesce(int ply, int alpha, int beta, int checksLeft) {
    Frame& frame = frames_[ply];
    const chess::Position& position = frame.position;
    frame.lineLength = 0;
    if (shouldStop()) return 0;
    ++nodes_;
    selectiveDepth_ = std::max(selectiveDepth_, ply);
    const bool evasions = checksLeft > 0 && position.in_check();
    int best = -kInfinity;
    if (!evasions) {
        const int standing = evaluator_.evaluate(position, frame.key);
        if (standing >= beta || ply >= kMaxPly) return standing;
        alpha = std::max(alpha, standing);
        best = standing;
    }
    position.legal_moves(frame.moves, evasions ? chess::MoveSet::All : chess::MoveSet::Tactical);
    if (evasions && frame.moves.empty()) return -kMateScore + ply;
    if (evasions && ply >= kMaxPly) return evaluator_.evaluate(position, frame.key);
    ordering_.score(position, frame.moves, nullptr, ply, frame.scores);
    for (std::size_t i = 0; i < frame.moves.size(); ++i) {
        pick_best(frame.moves, frame.scores, i);
        const chess::Move move = frame.moves[i];
        enter(ply + 1, position.after(move));
        const int score = -quiesce(ply + 1, -beta, -alpha, evasions ? checksLeft - 1 : checksLeft);
        if (stopped_) return 0;
        if (score <= best) continue;
        best = score;
        if (score <= alpha) continue;
        alpha = score;
        takeLine(ply, move);
        if (alpha >= beta) break;
    }
    return best;
}

}  // namespace engine
