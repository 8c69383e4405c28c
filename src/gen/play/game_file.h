// One log file of a play run, filled a whole game at a time.
//
// File k holds games k * gamesPerFile onwards, in the order of their
// numbers, so that the same games give the same files however many
// processes or machines played them. Until it holds all its games it is a
// hidden file (".games-00000.log.partial", output_directory.h) beside a record of how many
// whole games it holds and their length, written after the games
// themselves are on disk; a run that was killed resumes by cutting the
// hidden file back to that length. Complete, it is renamed into place
// ("games-00000.log"): velmar never sees a file that lacks a game.
#pragma once

#include "gen/output_directory.h"

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

class GameFile {
public:
    // The extension: ".log" for play's position logs, ".pgn" for a match's
    // games (output_directory.h names the files).

    // Whether file `index` is complete in the directory, and not being
    // given more games.
    static bool complete(const std::string& directory, std::uint64_t index, const char* extension = kLogEnding);
    // Makes the complete file `index`, of `games` games, the hidden file of
    // a run that gives it more (the complete one stays visible until the
    // longer one replaces it). Throws GenError.
    static void reopen(const std::string& directory, std::uint64_t index, std::uint64_t games,
                       const char* extension = kLogEnding);
    // The whole games the hidden file of `index` holds, after cutting it
    // back to them (0 when there is none). Throws GenError.
    static std::uint64_t resume(const std::string& directory, std::uint64_t index, const char* extension = kLogEnding);
    // Removes the record of a complete file, if one was left.
    static void forgetRecord(const std::string& directory, std::uint64_t index, const char* extension = kLogEnding);

    // Appends to the hidden file from where resume() left it.
    GameFile(const std::string& directory, std::uint64_t index, std::uint64_t gamesHeld, const char* extension = kLogEnding);
    ~GameFile();
    GameFile(const GameFile&) = delete;
    GameFile& operator=(const GameFile&) = delete;

    // Writes one game's lines and makes them durable. Throws GenError.
    void append(const std::vector<std::string>& lines);
    // Renames the complete file into place. Throws GenError.
    void publish();

private:
    void writeRecord();
    std::string directory_;
    std::uint64_t index_;
    std::uint64_t games_;
    std::uint64_t bytes_ = 0;
    const char* extension_;
    int fd_ = -1;
};
