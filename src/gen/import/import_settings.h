// What an import is told: how to read its inputs, which positions to leave
// out, how to score the rest and where to write them. The limits of every
// setting, the readers of those a user writes as words, and the messages
// that name a wrong one live here, for every front end; a message names
// its settings {key}, as setting_problem.h says.
#pragma once

#include "gen/engine/uci_engine.h"
#include "gen/import/import_format.h"
#include "gen/import/read_score.h"
#include "gen/mix/mix.h"
#include "gen/position_score.h"

#include <atomic>
#include <cstdint>
#include <optional>
#include <string>

// Positions left out before they are written; each position is counted
// under the first of these that leaves it out, in this order.
struct ImportFilters {
    std::optional<std::int64_t> minRating;  // both players' rating tags at least this (games without them go too)
    std::uint64_t minPly = 0;               // plies into the game (its first position is ply 0)
    std::uint64_t every = 1;                // one position in `every` of each game, drawn by the seed
    bool skipCheck = false;                 // the side to move is in check
    bool skipNoisy = false;                 // the move played from it takes or promotes
    bool skipMates = false;                 // a mate score
    std::optional<std::int64_t> maxScore;   // a score beyond this, for either side
};

struct ImportSettings {
    std::optional<ImportFormat> format;  // nothing: each input's own, told by its first line
    ScoreUnits units = ScoreUnits::Pawns;  // of the PGN comments' scores
    std::int64_t mateScore = kDefaultMateScore;
    ImportFilters filters;
    std::uint64_t seed = 0;  // of --every's draws, and of the mix's order
    std::uint64_t linesPerFile = 1000000;
    // Positions without a score are scored by the engine when it is given.
    bool useEngine = false;
    EngineSettings engine;
    unsigned jobs = 1;
    std::uint64_t blockPositions = 64;  // positions scored from one new game of an engine
    // Mixes the positions into the output directory instead of writing them in the order read.
    bool mix = false;
    std::uint64_t mixMemoryBytes = kDefaultMixMemoryMegabytes << 20;
    bool keepDuplicates = false;
    // When given and not 0, the import stops and writes nothing.
    const std::atomic<int>* stop = nullptr;
};

inline constexpr std::uint64_t kMostMinPly = 100000;
inline constexpr std::uint64_t kMostEvery = 1000000;
inline constexpr std::int64_t kMostRating = 10000;
inline constexpr std::int64_t kMostMaxScore = 1000000000;

// What is wrong with the settings ("{every} takes a whole number from 1 to
// 1000000, not 0"), or "".
std::string import_settings_problem(const ImportSettings& settings);

// "pawns", "cp".
std::optional<ScoreUnits> score_units_named(std::string_view name);

// "{format} takes pgn, epd, text or json" and the text given, if any.
std::string format_text_problem(const std::optional<std::string>& text);
// A format named as import_format_named names it, read into the settings.
std::string read_format(const std::string& text, ImportSettings& settings);

// "{units} takes pawns or cp" and the text given, if any.
std::string units_text_problem(const std::optional<std::string>& text);
// Units named as score_units_named names them, read into the settings.
std::string read_units(const std::string& text, ImportSettings& settings);
