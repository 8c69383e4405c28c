/*
 * Counts game results into a tally and derives from it the Elo estimate, the state of the
 * sequential test and the printed verdict. A game enters the wins, draws and losses at once, but
 * the five pair counts only when its partner is in; the statistics read the pair counts alone.
 * Both elo_estimate and sprt_state start from pairMoments and compute afresh from the tally they
 * are given, so no decision is remembered between calls.
 */
#include "gen/match/match_verdict.h"

#include "gen/match/match_game.h"

#include <cmath>
#include <cstring>
#include <cstdio>
#include <limits>

namespace {

constexpr double kZ95 = 1.959964;  // the normal quantile of 97.5%

// The inverse of elo_to_score: 0.75 gives about +190.8. The ends of an interval can fall below 0
// or above 1, where the logarithm has no value, so they become infinite.
double eloOfScore(double score) {
    if (score <= 0) return -std::numeric_limits<double>::infinity();
    if (score >= 1) return std::numeric_limits<double>::infinity();
    return -400.0 * std::log10(1.0 / score - 1.0);
}

struct Moments {
    double mean = 0;
    double variance = 0;  // of one pair's mean score
};

Moments pairMoments(const MatchTally& tally) {
    const double n = static_cast<double>(tally.pairCount());
    Moments m;
    for (std::size_t k = 0; k < 5; ++k) m.mean += static_cast<double>(tally.pairs[k]) * (static_cast<double>(k) / 4.0);
    m.mean /= n;
    for (std::size_t k = 0; k < 5; ++k) {
        const double d = static_cast<double>(k) / 4.0 - m.mean;
        m.variance += static_cast<double>(tally.pairs[k]) * d * d;
    }
    m.variance /= n;
    return m;
}

}  // namespace

void MatchTally::addGame(double points) {
    if (points >= 1) ++wins;
    else if (points > 0) ++draws;
    else ++losses;
}

// Twice the sum is the index: 0.5 and 1 give 3, the count of pairs scoring 1.5. Points must be 0,
// 0.5 or 1, or the index leaves the array.
void MatchTally::completePair(double first, double second) {
    ++pairs[static_cast<std::size_t>(std::lround((first + second) * 2))];
}

void MatchTally::addPair(double first, double second) {
    addGame(first);
    addGame(second);
    completePair(first, second);
}

// Each game number must be given once, as a repeat would be counted again among the wins, draws
// and losses.
bool MatchTallier::add(std::uint64_t game, const std::string& result) {
    // The first engine is White in the even game of each pair.
    const double points = points_of(result, game % 2 == 0 ? 0 : 1);
    tally_.addGame(points);
    // Flipping the lowest bit gives the other game of the pair: 6 and 7 lead to each other,
    // whichever comes first.
    const std::uint64_t partner = game ^ 1;
    for (auto it = halves_.begin(); it != halves_.end(); ++it) {
        if (it->first != partner) continue;
        tally_.completePair(it->second, points);
        // The erase ends the use of `it', so the loop must be left here. Removing finished pairs
        // also keeps the search short.
        halves_.erase(it);
        return true;
    }
    halves_.emplace_back(game, points);
    return false;
}

double elo_to_score(double elo) { return 1.0 / (1.0 + std::pow(10.0, -elo / 400.0)); }

std::optional<EloEstimate> elo_estimate(const MatchTally& tally) {
    if (tally.pairCount() == 0) return std::nullopt;
    const Moments m = pairMoments(tally);
    // The error shrinks with the number of pairs, not games. For the four pairs with mean 0.75 and
    // variance 0.0625 it is 0.125, and the interval runs from about +3.5 to +919 Elo.
    const double error = std::sqrt(m.variance / static_cast<double>(tally.pairCount()));
    EloEstimate estimate;
    estimate.score = m.mean;
    estimate.elo = eloOfScore(m.mean);
    estimate.low = eloOfScore(m.mean - kZ95 * error);
    estimate.high = eloOfScore(m.mean + kZ95 * error);
    return estimate;
}

SprtState sprt_state(const MatchTally& tally, const SprtSettings& settings) {
    SprtState state;
    // The bounds are set before the early returns, so a verdict can print them before any pair is
    // in. With both chances at 0.05 they are about -2.94 and 2.94.
    state.lower = std::log(settings.beta / (1.0 - settings.alpha));
    state.upper = std::log((1.0 - settings.beta) / settings.alpha);
    if (tally.pairCount() == 0) return state;
    const Moments m = pairMoments(tally);
    // Without spread the ratio would divide by zero; the test goes on with an LLR of 0.
    if (m.variance <= 0) return state;
    const double m0 = elo_to_score(settings.elo0);
    const double m1 = elo_to_score(settings.elo1);
    // Positive when the mean lies above the midpoint of m0 and m1. Testing 0 against 5 Elo on
    // those same four pairs gives about 0.11, far from either bound.
    state.llr = static_cast<double>(tally.pairCount()) * (m1 - m0) * (2.0 * m.mean - m0 - m1) / (2.0 * m.variance);
    if (state.llr >= state.upper) state.decision = SprtDecision::TakeElo1;
    else if (state.llr <= state.lower) state.decision = SprtDecision::KeepElo0;
    return state;
}

std::string sprt_problem(const SprtSettings& s) {
    if (!std::isfinite(s.elo0) || !std::isfinite(s.elo1) || std::fabs(s.elo0) > 1000 || std::fabs(s.elo1) > 1000)
        return "{sprt} takes Elo differences from -1000 to 1000";
    // Equal values would make m1 - m0 zero and hold the LLR at 0 for ever.
    if (!(s.elo1 > s.elo0)) return "{sprt} ELO0 ELO1 needs ELO1 above ELO0";
    // Below 0.5 the lower bound is negative and the upper one positive; at 0.5 both would be 0.
    // Written as negated comparisons, the tests refuse NaN too.
    if (!(s.alpha > 0 && s.alpha < 0.5) || !(s.beta > 0 && s.beta < 0.5))
        return "{sprt} takes ALPHA and BETA above 0 and below 0.5";
    return "";
}

std::string elo_text(double elo) {
    if (std::isinf(elo)) return elo > 0 ? "+inf" : "-inf";
    char text[64];
    std::snprintf(text, sizeof text, "%+.1f", elo);
    // An even match gives -400 log10(1) = -0, and a tiny loss rounds to
    // zero: neither is a loss to print.
    if (std::strcmp(text + 1, "0.0") == 0) return "0.0";
    return text;
}

std::string verdict_text(const MatchTally& tally, const std::optional<SprtSettings>& sprt, const std::string& first,
                         const std::string& second) {
    std::string text = first + " against " + second + "\n";
    text += "Games: " + std::to_string(tally.games()) + ", " + first + " won " + std::to_string(tally.wins) +
            ", drew " + std::to_string(tally.draws) + ", lost " + std::to_string(tally.losses) + "\n";
    text += "Pairs: " + std::to_string(tally.pairCount()) + " (scoring 0, 0.5, 1, 1.5, 2: ";
    for (std::size_t k = 0; k < 5; ++k) text += std::to_string(tally.pairs[k]) + (k < 4 ? " " : ")\n");
    if (const auto estimate = elo_estimate(tally)) {
        char score[32];
        std::snprintf(score, sizeof score, "%.1f%%", estimate->score * 100);
        text += "Score of the pairs: " + std::string(score) + "\n";
        text += "Elo: " + elo_text(estimate->elo) + ", 95% interval " + elo_text(estimate->low) + " to " +
                elo_text(estimate->high) + "\n";
    } else {
        text += "Elo: no pair played yet\n";
    }
    if (sprt) {
        const SprtState state = sprt_state(tally, *sprt);
        char line[256];
        std::snprintf(line, sizeof line, "SPRT of %g against %g Elo: LLR %.2f, bounds %.2f and %.2f: %s\n", sprt->elo0,
                      sprt->elo1, state.llr, state.lower, state.upper,
                      state.decision == SprtDecision::TakeElo1   ? "H1 taken, the first engine is stronger"
                      : state.decision == SprtDecision::KeepElo0 ? "H0 kept"
                                                                 : "no decision yet");
        text += line;
    }
    return text;
}
