// How the engine scores a position: by a velmar network (the score
// velmar-score prints for the position's FEN, to the bit) or by counting
// material, the baseline a network must beat. Scores come from White's
// side as the network gives them; the search takes them from the side to
// move, in whole centipawns.
#pragma once

#include "chess/position.h"
#include "engine/network_scorer.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

namespace engine {

enum class EvalKind { Network, Material };

// Ordinary scores stay inside this bound, so that none is taken for a mate.
inline constexpr int kMaxEvaluation = 30000;

class Evaluator {
public:
    // Counts material.
    Evaluator();
    // Scores with the network (NetworkScorer's requirements).
    explicit Evaluator(const BPN& net);

    EvalKind kind() const { return scorer_ ? EvalKind::Network : EvalKind::Material; }

    // White's score: the network's output, or the material count.
    double white_score(const chess::Position& position);

    // The score from the side to move, rounded to whole centipawns and
    // held inside +-kMaxEvaluation (a score that is no number counts 0).
    // Network scores are remembered by the key of their inputs, so that a
    // position met again is not scored twice.
    int evaluate(const chess::Position& position, std::uint64_t key);

private:
    struct Remembered {
        std::uint64_t key = 0;
        int score = 0;
        bool used = false;
    };

    std::optional<NetworkScorer> scorer_;
    std::vector<Remembered> remembered_;  // a power of two of slots, for network scores only
};

// A score from White's side turned to the side to move, for the search.
int side_to_move_score(double whiteScore, bool whiteToMove);

}  // namespace engine
