// A play run: games of an engine against itself, spread over engine
// processes, written to log files in game order (see game_file.h).
//
// Game k is the same whichever process plays it (its draws come from the
// seed and k; the engine starts it afresh with ucinewgame and searches to
// a depth or a node count on one thread), so the files do not depend on
// the number of processes. With shards, N runs each play the files of
// their shard (file k belongs to shard k mod N + 1), and together they
// write exactly the files one run would.
//
// A run that was stopped or killed goes on where it left off when started
// again with the same settings: the output directory keeps a record of
// what decides the games, and a run with other settings is refused there.
#pragma once

#include "gen/engine/uci_engine.h"
#include "gen/play/self_play.h"

#include <atomic>
#include <cstdint>
#include <string>
#include <vector>

// The limits of these settings and the rules that name a wrong one: play_settings.h.
struct PlayRunSettings {
    EngineSettings engine;
    GameSettings game;
    std::uint64_t seed = 0;
    std::uint64_t games = 100;
    std::uint64_t gamesPerFile = 100;
    unsigned jobs = 1;
    std::uint64_t shard = 1;  // from 1 to shards
    std::uint64_t shards = 1;
    // The text of every setting that decides the games, one "name value"
    // a line: kept in the output directory to check a resumed run by.
    std::string record;
    // A directory that holds a run of fewer games may be given more: the
    // games it holds are kept and the rest played.
    bool extend = false;
    // When given and not 0, the run stops: the games under way are left.
    const std::atomic<int>* stop = nullptr;
};

struct PlayProgress {
    std::uint64_t gamesBefore = 0; // of this shard, written by earlier runs
    std::uint64_t gamesDone = 0;   // by this run
    std::uint64_t gamesToPlay = 0; // by this run, in all
    std::uint64_t positions = 0;   // lines written by this run
    double seconds = 0;            // since the run began
};

class PlayListener {
public:
    virtual ~PlayListener() = default;
    // A game ended on an illegal move of the engine (the lines before it are kept).
    virtual void gameProblem(std::uint64_t /*game*/, const std::string& /*problem*/) {}
    // An engine failed and is started again; the game under way is played again from its start.
    virtual void engineRestarted(std::uint64_t /*game*/, const std::string& /*what*/) {}
    // After every game written.
    virtual void progress(const PlayProgress&) {}
};

struct PlayOutcome {
    std::uint64_t gamesBefore = 0;   // of this shard, written by earlier runs
    std::uint64_t gamesPlayed = 0;   // written by this run
    std::uint64_t gamesLeft = 0;     // of this shard, not written (a stop or a failure)
    std::uint64_t positions = 0;     // lines written by this run
    std::uint64_t unscored = 0;      // positions left out: no exact score
    std::uint64_t clamped = 0;       // ordinary scores written as the mate score's neighbour (position_score.h)
    std::vector<std::string> files;  // completed by this run, in order
    bool stopped = false;            // a stop was asked for
    std::string failure;             // the engine failed for good: what it did
};

// Plays the games of the settings' shard into outDir (made when missing).
// One engine is started first, and nothing is written until it has
// answered `uci'. Throws GenError when the directory cannot be used or a
// file cannot be written, when the directory holds a run with other
// settings (play_directory.h), and when that first engine fails (naming
// it). A directory left without a game keeps no record of the run.
PlayOutcome play_games(const std::string& outDir, const PlayRunSettings& settings, PlayListener& listener);
