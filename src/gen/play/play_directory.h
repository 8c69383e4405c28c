// What a play run's output directory keeps of the run beside its games: the
// record of the settings that decide the games (play_record.h), checked by
// every later run there, and nothing at all while it holds no game. A
// match's directory is kept the same way, under its own names: `command`
// ("play" or "match") names the record (".velmar-gen-play") and the lock
// files of its shards (output_directory.h).
//
// The number of games is the one setting a later run may raise (with
// `extend`): game k is the same game whatever their number, so a run of
// more games goes on from the games there. The files those games complete
// grow: a complete file that gets more games is copied back into its hidden
// file first, and renamed over the old one when whole again (game_file.h).
#pragma once

#include "gen/output_directory.h"
#include "gen/play/shard_game_files.h"

#include <cstdint>
#include <string>

// Checks, writing nothing, that a run of the record's settings may play
// into the directory: the number of games the run there was given (0 when
// the directory holds no run). Throws GenError when the path is no
// directory, holds logs of another kind, or holds a run of other settings,
// of more games, or of fewer games when `extend` is false.
std::uint64_t check_play_directory(const std::string& outDir, const std::string& record, std::uint64_t games,
                                   bool extend, const char* command = "play");

// Makes the directory when missing and writes the record (replacing one of
// fewer games). Throws GenError.
void write_play_record(const std::string& outDir, const std::string& record, const char* command = "play");

// Removes the record, and the lock file of the shard, when the directory
// holds no game, whole file or kept game: a run that wrote none leaves the
// directory as a corrected command can start in.
void forget_play_record_without_games(const std::string& outDir, const std::string& lockName,
                                      const char* command = "play");

// One run of a shard at a time in a directory: an exclusive lock on the
// shard's lock file, held while the object lives.
class ShardLock {
public:
    // Throws GenError when another run of the shard holds the lock.
    ShardLock(const std::string& outDir, std::uint64_t shard, std::uint64_t shards, const char* command = "play");
    ~ShardLock();
    ShardLock(const ShardLock&) = delete;
    ShardLock& operator=(const ShardLock&) = delete;

private:
    int fd_ = -1;
};

// Makes the complete files of the shard that a run of more games than the
// `heldGames` the directory holds makes longer the hidden files of that
// run. Throws GenError.
void reopen_files_given_more(const std::string& outDir, std::uint64_t heldGames, const ShardOfGames& shard);

// Runs a run of the shard's games in its directory, which holds heldGames
// games (as check_play_directory answered): makes the directory when it
// holds none, takes the shard's lock, reopens the files more games make
// longer, writes the record when the run is given more games, then returns
// run()'s outcome (which counts gamesBefore and gamesPlayed). A run that
// leaves no game in the directory, or throws, forgets the record and its
// lock again.
template <class Run>
auto run_in_play_directory(const std::string& outDir, const std::string& record, std::uint64_t heldGames,
                           const ShardOfGames& shard, const char* command, const Run& run) {
    if (heldGames == 0) prepare_output_directory(outDir);
    // Taken before the record is touched: a run refused here leaves the
    // running one's record and lock as they are.
    ShardLock lock(outDir, shard.shard, shard.shards, command);
    const std::string lockName = shard_lock_name(shard.shard, shard.shards, command);
    try {
        // The complete files that the games added make longer are reopened
        // before the record says that there are more games.
        if (heldGames != 0 && heldGames < shard.games) reopen_files_given_more(outDir, heldGames, shard);
        if (heldGames < shard.games) write_play_record(outDir, record, command);
        auto outcome = run();
        if (outcome.gamesBefore + outcome.gamesPlayed == 0) forget_play_record_without_games(outDir, lockName, command);
        return outcome;
    } catch (...) {
        forget_play_record_without_games(outDir, lockName, command);
        throw;
    }
}
