/*
 * Ranks moves by adding small terms to widely spaced base scores, so that one class of move cannot
 * overtake another. A search scores the whole list once, then calls pick_best with a rising start
 * index. Quiet moves reported through refuted change the killers and history that later scoring
 * reads.
 */
#include "engine/move_ordering.h"

#include "chess/material.h"

#include <cstdlib>
#include <utility>

namespace engine {

namespace {

constexpr int kHashMoveScore = 1 << 30;
constexpr int kCaptureScore = 1 << 28;    // plus the victim's value times 8, less the taker's kind
constexpr int kPromotionScore = 1 << 27;  // plus the new piece's value
constexpr int kKillerScore = 1 << 26;     // the first killer one above the second

// A move that starts and ends on the same square never matches, even against an equal one.
bool sameMove(const chess::Move& a, const chess::Move& b) { return a == b && a.from != a.to; }

}  // namespace

void MoveOrdering::clear() {
    killers_ = {};
    for (auto& side : history_)
        for (auto& from : side)
            for (auto& value : from) value = 0;
}

bool MoveOrdering::tactical(const chess::Position& position, const chess::Move& move) {
    if (move.promotion || position.board[move.to] != 0) return true;
    // The en-passant target square is empty, so the board test above misses this capture; other
    // pieces may move there quietly, hence the pawn check.
    return move.to == position.enPassant && std::abs(position.board[move.from]) == chess::kPawn;
}

void MoveOrdering::score(const chess::Position& position, const chess::MoveList& moves, const chess::Move* hashMove,
                         int ply, int* scores) const {
    const int side = position.whiteToMove ? 0 : 1;
    // Plies from 256 on share the last pair of killers.
    const auto& killers = killers_[static_cast<std::size_t>(ply < kOrderingPlies ? ply : kOrderingPlies - 1)];
    for (std::size_t i = 0; i < moves.size(); ++i) {
        const chess::Move& move = moves[i];
        int score = 0;
        if (hashMove && *hashMove == move) {
            score = kHashMoveScore;
        } else if (tactical(position, move)) {
            if (move.promotion == 0 || position.board[move.to] != 0) {
                // A capture: en passant takes a pawn from a square that is empty.
                const int victim = position.board[move.to] ? std::abs(position.board[move.to]) : chess::kPawn;
                // The factor 8 outweighs the taker's kind, which runs from 1 for a pawn to 6 for a
                // king: one point more of victim value adds 8, while the taker shifts the score by
                // at most 5.
                score = kCaptureScore + chess::kMaterialValue[victim] * 8 - std::abs(position.board[move.from]);
            }
            // Added rather than assigned, so a promotion that also captures ranks above either
            // alone.
            if (move.promotion) score += kPromotionScore + chess::kMaterialValue[move.promotion];
        } else if (sameMove(move, killers[0])) {
            score = kKillerScore + 1;
        } else if (sameMove(move, killers[1])) {
            score = kKillerScore;
        } else {
            score = history_[side][move.from][move.to];
        }
        scores[i] = score;
    }
}

void MoveOrdering::refuted(const chess::Position& position, const chess::Move& move, int ply, int depth) {
    auto& killers = killers_[static_cast<std::size_t>(ply < kOrderingPlies ? ply : kOrderingPlies - 1)];
    // A move already in first place is not stored again, which would push out the second killer
    // and leave two equal ones.
    if (!(killers[0] == move)) {
        killers[1] = killers[0];
        killers[0] = move;
    }
    std::int32_t& value = history_[position.whiteToMove ? 0 : 1][move.from][move.to];
    value += depth * depth;
    // Halving every entry, not just this one, keeps their relative order roughly intact and holds
    // history far below the killer scores.
    if (value >= kHistoryLimit)
        for (auto& side : history_)
            for (auto& from : side)
                for (auto& entry : from) entry /= 2;
}

void pick_best(chess::MoveList& moves, int* scores, std::size_t from) {
    std::size_t best = from;
    // The strict comparison leaves the earliest of equal scores in front.
    for (std::size_t i = from + 1; i < moves.size(); ++i)
        if (scores[i] > scores[best]) best = i;
    if (best == from) return;
    std::swap(moves[from], moves[best]);
    std::swap(scores[from], scores[best]);
}

}  // namespace engine
