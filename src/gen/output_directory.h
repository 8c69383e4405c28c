// An output directory of velmar-gen, and the name of everything a run keeps
// there, each written here once: the files velmar trains from, the hidden
// files of games still being written, a run's record and locks, and the
// runs' temporaries.
//
//   part-00000.log ...                 mix's (and a mixed import's) files
//   games-00000.log ...                play's files, and an import's in the order read
//   games-00000.pgn ...                a match's games
//   .games-00000.log.partial           a game file's whole games so far (game_file.h)
//   .games-00000.log.games             how many, and their length; written to NAME.new first
//   .velmar-gen-play                   the record of a play run (play_record.h), or
//   .velmar-gen-match                  of a match; written to NAME.new.PID first
//   .velmar-gen-play-K-of-N.lock       held by the run of shard K of N
//   .velmar-gen-PID-XXXXXX/            a run's scratch directory (scratch_directory.h)
#pragma once

#include <cstdint>
#include <string>
#include <vector>

inline constexpr const char* kPartFilePrefix = "part-";
inline constexpr const char* kGameFilePrefix = "games-";
inline constexpr const char* kLogEnding = ".log";
inline constexpr const char* kPgnEnding = ".pgn";
// The endings of the files velmar trains from: an output directory must
// hold none before a run writes its own.
inline constexpr const char* kTrainedEndings[] = {".log", ".bpnl"};
inline constexpr const char* kPartialEnding = ".partial";
inline constexpr const char* kGameCountEnding = ".games";
// What a file's next version is written to before it is renamed over it.
inline constexpr const char* kNextVersionEnding = ".new";
// Every hidden name of velmar-gen's own starts so: a run's record, its
// locks, its scratch directories.
inline constexpr const char* kHiddenPrefix = ".velmar-gen-";

// The index-th numbered file (from 0) of a prefix: "part-00000.log".
std::string numbered_file_name(const std::string& prefix, std::uint64_t index, const char* ending = kLogEnding);
// Game file `index` of a play run or a match: "games-00000.log".
std::string game_file_name(std::uint64_t index, const char* ending = kLogEnding);
// Its hidden file while it lacks games: ".games-00000.log.partial".
std::string partial_game_file_name(std::uint64_t index, const char* ending = kLogEnding);
// The count of the hidden file's whole games: ".games-00000.log.games".
std::string game_count_name(std::uint64_t index, const char* ending = kLogEnding);
// Whether a directory entry is a game file or the count of a hidden one's
// whole games: the directory then holds games of a run.
bool names_kept_games(const std::string& name);

// The record of a run of `command` ("play" or "match"): ".velmar-gen-play".
std::string run_record_name(const char* command = "play");
// The lock of its shard K of N: ".velmar-gen-play-K-of-N.lock".
std::string shard_lock_name(std::uint64_t shard, std::uint64_t shards, const char* command = "play");

// The names of a directory's entries that end in `ending`, sorted. Throws
// GenError when the directory cannot be read.
std::vector<std::string> names_ending_in(const std::string& directory, const std::string& ending);

// Makes the output directory when missing. Throws GenError when it cannot,
// when the path is no directory, or when it holds .log or .bpnl files:
// velmar would train them beside what the run writes.
void prepare_output_directory(const std::string& directory);

// The same checks, without making anything: a directory that does not
// exist yet passes.
void check_output_directory(const std::string& directory);
