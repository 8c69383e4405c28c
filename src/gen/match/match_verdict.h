// What a match says about its two engines, from the first engine's side.
//
// Games come in pairs: every opening is played twice, each engine White
// once. A pair scores 0, 0.5, 1, 1.5 or 2 for the first engine; the five
// counts of those scores (the pentanomial) tell more than wins, draws and
// losses, since the two games of a pair share their opening and are not
// independent.
//
// With N pairs and n[k] pairs of score k/2 (k = 0..4), each pair's mean
// score x[k] = k/4:
//   score        mu     = sum n[k] x[k] / N
//   its spread   sigma2 = sum n[k] (x[k] - mu)^2 / N     (of one pair's mean)
//   Elo          elo(m) = -400 log10(1/m - 1)
//   95% interval elo(mu -+ 1.959964 sqrt(sigma2 / N))
// The sequential test of elo0 against elo1 (SPRT) takes, with
// m0 = 1 / (1 + 10^(-elo0/400)) and m1 likewise, the log-likelihood ratio
//   LLR = N (m1 - m0) (2 mu - m0 - m1) / (2 sigma2)
// (the normal approximation of the pentanomial one) and stops at
// LLR <= log(beta / (1 - alpha)), keeping elo0, or at
// LLR >= log((1 - beta) / alpha), taking elo1.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

struct SprtSettings {
    double elo0 = 0;
    double elo1 = 0;
    double alpha = 0.05;  // the chance of taking elo1 when elo0 holds
    double beta = 0.05;   // the chance of keeping elo0 when elo1 holds
};

// The results of a match's games, counted from the first engine's side.
struct MatchTally {
    std::uint64_t wins = 0, draws = 0, losses = 0;
    std::array<std::uint64_t, 5> pairs{};  // pairs scoring 0, 0.5, 1, 1.5, 2

    std::uint64_t games() const { return wins + draws + losses; }
    std::uint64_t pairCount() const { return pairs[0] + pairs[1] + pairs[2] + pairs[3] + pairs[4]; }
    // Adds one pair: the first engine's points in each of its games (0, 0.5, 1).
    void addPair(double first, double second);
    // Adds one game to the wins, draws and losses only.
    void addGame(double points);
    // Counts a pair whose two games were added by addGame.
    void completePair(double first, double second);
};

// Tallies a match's games by their numbers, in any order: game 2p and
// 2p + 1 are pair p, the first engine White in the even one.
class MatchTallier {
public:
    // Adds game `game` (from 0) with its PGN result; true when it completed
    // its pair.
    bool add(std::uint64_t game, const std::string& result);
    const MatchTally& tally() const { return tally_; }

private:
    MatchTally tally_;
    std::vector<std::pair<std::uint64_t, double>> halves_;  // games whose partner is not in yet, with the first engine's points
};

struct EloEstimate {
    double score = 0;     // mu: the first engine's mean score of a game
    double elo = 0;       // elo(mu); infinite when mu is 0 or 1
    double low = 0, high = 0;  // the 95% interval
};

// Nothing before the first pair.
std::optional<EloEstimate> elo_estimate(const MatchTally& tally);

// The score of an Elo difference: 1 / (1 + 10^(-elo/400)).
double elo_to_score(double elo);

enum class SprtDecision { Continue, KeepElo0, TakeElo1 };

struct SprtState {
    double llr = 0;  // 0 while the pairs show no spread (every pair the same score)
    double lower = 0, upper = 0;  // the bounds
    SprtDecision decision = SprtDecision::Continue;
};

SprtState sprt_state(const MatchTally& tally, const SprtSettings& settings);

// An Elo difference as the verdict writes it: signed, one decimal, "+inf"
// or "-inf" for a match all one way, and "0.0" for what rounds to no
// difference (never "-0.0").
std::string elo_text(double elo);

// The verdict as printed and kept: games, wins, draws and losses, the
// score, the pairs, Elo with its interval, and the SPRT's state when one
// runs. names: the two engines.
std::string verdict_text(const MatchTally& tally, const std::optional<SprtSettings>& sprt, const std::string& first,
                         const std::string& second);

// Why the test cannot be run with these settings, or "" (named {sprt}, as
// setting_problem.h says): elo1 above elo0, alpha and beta between 0 and 1
// (both below 0.5), all finite.
std::string sprt_problem(const SprtSettings& settings);
