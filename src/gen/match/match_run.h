// A match run: games between two UCI engines, spread over pairs of engine
// processes, written as PGN in game order to files of a directory
// (games-00000.pgn, ...; see game_file.h), with the verdict of every game
// the directory holds kept beside them (verdict.txt).
//
// Games come in pairs, 2p and 2p + 1, from the same opening (that of pair
// p), the first engine White in the even game. A game is the same
// whichever process plays it, so with shards (file k belongs to shard
// k mod N + 1) N runs together write the files of one run; the verdict of
// each run counts every game the directory holds.
//
// A run that was stopped or killed goes on where it left off when started
// again with the same settings; a directory holding a run with other
// settings is refused. With an SPRT, the run stops when the
// log-likelihood ratio crosses a bound.
#pragma once

#include "gen/engine/uci_engine.h"
#include "gen/match/match_game.h"
#include "gen/match/match_verdict.h"

#include <array>
#include <atomic>
#include <cstdint>
#include <optional>
#include <string>

struct MatchRunSettings {
    std::array<EngineSettings, 2> engines;  // the first engine and the second
    std::array<std::string, 2> names;       // as the PGN and the verdict name them
    MatchGameSettings game;
    std::string openingsFile;               // empty: random plies from the start
    unsigned randomPliesLeast = 3, randomPliesMost = 8;
    std::uint64_t seed = 0;
    std::uint64_t games = 100;
    std::uint64_t gamesPerFile = 100;       // even: a pair never straddles two files
    unsigned jobs = 1;
    std::uint64_t shard = 1, shards = 1;    // shard from 1 to shards
    std::optional<SprtSettings> sprt;
    // Every setting that decides the games, one "name value" a line: kept
    // in the directory to check a resumed run by.
    std::string record;
    // When given and not 0, the run stops: the games under way are left.
    const std::atomic<int>* stop = nullptr;
};

class MatchListener {
public:
    virtual ~MatchListener() = default;
    // A game ended by a fault of an engine (time, an illegal move, a crash).
    virtual void gameProblem(std::uint64_t /*game*/, const std::string& /*what*/) {}
    // After every pair completed by this run, with the tally of every game so far.
    virtual void pairDone(std::uint64_t /*pair*/, const MatchTally& /*tally*/) {}
};

struct MatchOutcome {
    std::uint64_t gamesBefore = 0;  // of this shard, written by earlier runs
    std::uint64_t gamesPlayed = 0;  // written by this run
    std::uint64_t gamesLeft = 0;    // of this shard, not written
    bool stopped = false;           // a stop was asked for
    bool decided = false;           // the SPRT crossed a bound
    std::string failure;            // an engine could not be run: what it did
    MatchTally tally;               // every game the directory holds
    std::string verdict;            // verdict_text of the tally, as kept in verdict.txt
};

// The name of the file that keeps the verdict in a match's directory.
inline constexpr const char* kVerdictFile = "verdict.txt";

// Plays the games of the settings' shard into outDir (made when missing).
// Throws GenError when the settings break a rule of match_settings.h (its
// text, settings named {key}), when the directory or the openings file
// cannot be used, or when the directory holds a run with other settings.
MatchOutcome play_match(const std::string& outDir, const MatchRunSettings& settings, MatchListener& listener);

// The tally of every game in a match's directory, complete files and the
// whole games of files under way alike.
MatchTally tally_match_directory(const std::string& outDir, std::uint64_t games, std::uint64_t gamesPerFile);
