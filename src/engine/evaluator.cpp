/*
 * Scores positions with a network if one was given at construction, otherwise by material. The
 * search's path, evaluate, keeps network scores in a fixed table that newer positions overwrite,
 * while white_score skips both table and rounding.
 */
#include "engine/evaluator.h"

#include "chess/material.h"
#include "engine/position_key.h"

#include <algorithm>
#include <cmath>

namespace engine {

namespace {

constexpr std::size_t kRememberedSlots = std::size_t{1} << 16;

}  // namespace

Evaluator::Evaluator() = default;

Evaluator::Evaluator(const BPN& net) : scorer_(std::in_place, net), remembered_(kRememberedSlots) {}

double Evaluator::white_score(const chess::Position& position) {
    return scorer_ ? scorer_->score(position) : chess::material_balance(position);
}

int side_to_move_score(double whiteScore, bool whiteToMove) {
    // NaN would pass through clamp, and lround has no defined result for it.
    if (std::isnan(whiteScore)) return 0;
    const double clamped = std::clamp(whiteScore, -double(kMaxEvaluation), double(kMaxEvaluation));
    const int whole = static_cast<int>(std::lround(clamped));
    return whiteToMove ? whole : -whole;
}

int Evaluator::evaluate(const chess::Position& position, std::uint64_t key) {
    // Without a scorer the table has no slots, so this return must come before the indexing.
    if (!scorer_) return side_to_move_score(chess::material_balance(position), position.whiteToMove);
    const std::uint64_t inputsKey = key ^ inputs_key_extra(position);
    // With 65536 slots the mask keeps the key's low 16 bits; the full key is compared because
    // different keys share a slot.
    Remembered& slot = remembered_[inputsKey & (remembered_.size() - 1)];
    if (slot.used && slot.key == inputsKey) return slot.score;
    const int score = side_to_move_score(scorer_->score(position), position.whiteToMove);
    slot = {inputsKey, score, true};
    return score;
}

}  // namespace engine
