/*
 * Decides whether a run may play into a directory, and keeps the settings record and the shard
 * locks there. check_play_directory compares the record held with the one given and returns the
 * number of games held. run_in_play_directory takes that number, locks the shard, reopens files
 * that grow, and only then has write_play_record replace the record. A record counts only while
 * holdsGames finds a game beside it, so checking, writing and forgetting all ask that first. The
 * record is shared by the shards of a run, while each shard has its own lock file.
 */
#include "gen/play/play_directory.h"

#include "gen/gen_error.h"
#include "gen/output_directory.h"
#include "gen/play/game_file.h"

#include <algorithm>
#include <cstdio>
#include <dirent.h>
#include <fcntl.h>
#include <fstream>
#include <sstream>
#include <sys/file.h>
#include <unistd.h>

namespace {

constexpr const char* kGamesWord = "games ";

// The record with its number of games left out, and that number.
std::string withoutGames(const std::string& record, std::uint64_t* games) {
    std::istringstream lines(record);
    std::string line, rest;
    while (std::getline(lines, line)) {
        // The six characters include the space, so "games 100" is taken out but "games-per-file
        // 100" stays among the settings compared.
        if (line.compare(0, 6, kGamesWord) == 0) {
            if (games) *games = std::strtoull(line.c_str() + 6, nullptr, 10);
            continue;
        }
        rest += line + "\n";
    }
    return rest;
}

// The first line where two records differ, for a message.
std::string firstDifference(const std::string& held, const std::string& given) {
    std::istringstream a(held), b(given);
    std::string lineA, lineB;
    while (true) {
        const bool moreA = static_cast<bool>(std::getline(a, lineA));
        const bool moreB = static_cast<bool>(std::getline(b, lineB));
        if (!moreA && !moreB) return "";
        // The shorter record goes on as "(nothing)", so a line that only one side has, such as
        // "skip-mates" at the end, is reported as a difference too.
        if (!moreA) lineA = "(nothing)";
        if (!moreB) lineB = "(nothing)";
        if (lineA != lineB) return "`" + lineA + "' there, `" + lineB + "' now";
    }
}

// Whether the directory holds a game: a complete file, or the record of
// the whole games of a hidden one.
bool holdsGames(const std::string& outDir) {
    DIR* listing = ::opendir(outDir.c_str());
    // A directory that cannot be listed, such as one not made yet, counts as holding no game.
    // check_play_directory then leaves the verdict to check_output_directory.
    if (!listing) return false;
    bool games = false;
    while (const dirent* entry = ::readdir(listing)) games = games || names_kept_games(entry->d_name);
    ::closedir(listing);
    return games;
}

}  // namespace

std::uint64_t check_play_directory(const std::string& outDir, const std::string& record, std::uint64_t games,
                                   bool extend, const char* command) {
    std::ifstream held(outDir + "/" + run_record_name(command));
    // A record beside no game (an earlier version wrote one before any
    // game) decides nothing: the run writes its own.
    if (!held || !holdsGames(outDir)) {
        check_output_directory(outDir);
        return 0;
    }
    std::stringstream text;
    text << held.rdbuf();
    std::uint64_t heldGames = 0;
    const std::string heldRest = withoutGames(text.str(), &heldGames);
    if (heldRest != withoutGames(record, nullptr))
        throw GenError(outDir + ": holds games played with other settings (" + firstDifference(text.str(), record) +
                       "); give the same settings to go on with them, or another directory");
    if (games < heldGames)
        throw GenError(outDir + ": holds a run of " + std::to_string(heldGames) + " games, more than the " +
                       std::to_string(games) + " asked for; give --games " + std::to_string(heldGames) +
                       " to go on with it, or another directory");
    // With 100 games held, asking for 100 goes on, 80 was refused above, and 250 passes only with
    // `extend`. In both accepted cases 100 is returned, and run_in_play_directory compares it with
    // the new number to see whether files must grow.
    if (games > heldGames && !extend)
        throw GenError(outDir + ": holds a run of " + std::to_string(heldGames) + " games, not " +
                       std::to_string(games) + "; add --resume to play more games there, or give another directory");
    return heldGames;
}

void write_play_record(const std::string& outDir, const std::string& record, const char* command) {
    const std::string path = outDir + "/" + run_record_name(command);
    std::ifstream held(path);
    if (held && holdsGames(outDir)) {
        std::stringstream text;
        text << held.rdbuf();
        // Another shard given the same new number of games may have written this record already.
        if (text.str() == record) return;
    } else {
        prepare_output_directory(outDir);
    }
    // The process number keeps two shards that write the shared record at the same time from
    // writing into one temporary file.
    const std::string temporary = path + kNextVersionEnding + "." + std::to_string(::getpid());
    {
        // The block closes the stream before the rename, and the flush brings out a write error
        // while it can still be reported.
        std::ofstream out(temporary, std::ios::trunc);
        out << record;
        out.flush();
        if (!out) throw_file_error(temporary, "cannot be written");
    }
    if (::rename(temporary.c_str(), path.c_str()) != 0) throw_file_error(path, "cannot be written");
}

void forget_play_record_without_games(const std::string& outDir, const std::string& lockName,
                                      const char* command) {
    // The games found may be another shard's, and that shard still needs the record.
    if (holdsGames(outDir)) return;
    ::unlink((outDir + "/" + run_record_name(command)).c_str());
    ::unlink((outDir + "/" + lockName).c_str());
}

ShardLock::ShardLock(const std::string& outDir, std::uint64_t shard, std::uint64_t shards, const char* command) {
    const std::string path = outDir + "/" + shard_lock_name(shard, shards, command);
    // O_CLOEXEC matters for the lock: a program started by this process would otherwise inherit
    // the descriptor and could hold the lock after this process has ended.
    fd_ = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
    if (fd_ < 0) throw_file_error(path, "cannot be made");
    // LOCK_NB refuses at once instead of waiting for the other run. The system drops the lock when
    // its holder ends, even when killed, so a lock file left behind does not block a later run.
    if (::flock(fd_, LOCK_EX | LOCK_NB) != 0)
        throw GenError(outDir + ": another velmar-gen " + command + " is writing these games now");
}

ShardLock::~ShardLock() { ::close(fd_); }

void reopen_files_given_more(const std::string& outDir, std::uint64_t heldGames, const ShardOfGames& shard) {
    ShardOfGames held = shard;
    held.games = heldGames;
    held.forEachFile([&](std::uint64_t index, std::uint64_t first, std::uint64_t heldEnd) {
        // With 100 games a file, going from 250 games to 400 reopens file 2 alone: it holds games
        // 200 to 249 and now ends at 300. Files 0 and 1 are full already. A file that has a hidden
        // copy is not complete() and is not copied again, which keeps games added to that copy.
        if (heldEnd < std::min(shard.games, first + shard.gamesPerFile) && GameFile::complete(outDir, index, shard.extension))
            GameFile::reopen(outDir, index, heldEnd - first, shard.extension);
    });
}
