// The game files of one shard of a run of games (a play run's logs, a
// match's PGN files), written in the order of the games' numbers while the
// games end in any order on the run's engines.
//
// Made at the start of a run, it resumes what an earlier run of the shard
// left: complete files count as played, hidden files are cut back to their
// whole games (game_file.h), and the games still missing become the run's
// to play. A game handed over waits until every game before it in its file
// is written; a file is renamed into place as soon as it holds all its
// games.
#pragma once

#include "gen/play/game_file.h"

#include <algorithm>
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

// Which files and games a shard of a run has: files of gamesPerFile games,
// file k in shard k mod shards + 1.
struct ShardOfGames {
    std::uint64_t games = 0;
    std::uint64_t gamesPerFile = 1;
    std::uint64_t shard = 1;  // from 1 to shards
    std::uint64_t shards = 1;
    const char* extension = kLogEnding;

    std::uint64_t fileCount() const { return (games + gamesPerFile - 1) / gamesPerFile; }
    // Calls each(index, firstGame, endGame) for the shard's files, in order.
    template <class EachFile>
    void forEachFile(const EachFile& each) const {
        for (std::uint64_t index = shard - 1; index < fileCount(); index += shards) {
            const std::uint64_t first = index * gamesPerFile;
            each(index, first, std::min(games, first + gamesPerFile));
        }
    }
};

// The games a run has to play, in order, kept as runs of numbers so that a
// run of millions of games takes no memory for them.
class PendingGames {
public:
    void add(std::uint64_t first, std::uint64_t end);
    std::uint64_t size() const { return size_; }
    // The index-th game to play (index < size()).
    std::uint64_t at(std::uint64_t index) const;

private:
    std::vector<std::uint64_t> starts_;  // the index of each run's first game
    std::vector<std::uint64_t> firsts_;  // each run's first game
    std::uint64_t size_ = 0;
};

// Game: what a played game is; its `lines` are what its file gets.
template <class Game>
class ShardGameFiles {
public:
    // Resumes the shard's files in the directory. Throws GenError.
    ShardGameFiles(const std::string& directory, const ShardOfGames& shard) : directory_(directory), shard_(shard) {
        shard.forEachFile([&](std::uint64_t index, std::uint64_t first, std::uint64_t end) {
            if (GameFile::complete(directory, index, shard.extension)) {
                gamesBefore_ += end - first;
                // left by a run killed as it completed the file
                GameFile::forgetRecord(directory, index, shard.extension);
                return;
            }
            const std::uint64_t held = GameFile::resume(directory, index, shard.extension);
            gamesBefore_ += held;
            files_[index] = OpenFile{first + held, end, nullptr};
            pending_.add(first + held, end);
        });
        // Files whose games were all written before a stop: only their
        // renaming is left.
        for (auto it = files_.begin(); it != files_.end();) {
            if (it->second.nextGame != it->second.endGame) {
                ++it;
                continue;
            }
            publish(it->first, it->second);
            it = files_.erase(it);
        }
    }

    // The games earlier runs wrote in the shard's files.
    std::uint64_t gamesBefore() const { return gamesBefore_; }
    // The games this run has to play, in order.
    const PendingGames& pending() const { return pending_; }
    // The files this run completed, in the order it completed them.
    const std::vector<std::string>& completed() const { return completed_; }

    // Keeps a played game until the games before it in its file are
    // written, then writes every game that can be, calling written(number,
    // game) after each. Not thread-safe: the run hands its games over one
    // at a time. Throws GenError when a file cannot be written.
    template <class Written>
    void deliver(std::uint64_t number, Game game, const Written& written) {
        finished_.emplace(number, std::move(game));
        for (auto it = files_.begin(); it != files_.end();) {
            OpenFile& open = it->second;
            for (auto ready = finished_.find(open.nextGame); ready != finished_.end();
                 ready = finished_.find(open.nextGame)) {
                if (!open.file)
                    open.file = std::make_unique<GameFile>(directory_, it->first, gamesHeld(it->first, open),
                                                           shard_.extension);
                open.file->append(ready->second.lines);
                written(open.nextGame, ready->second);
                finished_.erase(ready);
                ++open.nextGame;
            }
            if (open.nextGame == open.endGame) {
                publish(it->first, open);
                it = files_.erase(it);
            } else {
                ++it;
            }
        }
    }

private:
    struct OpenFile {
        std::uint64_t nextGame;  // the next game to append
        std::uint64_t endGame;   // one past its last game
        std::unique_ptr<GameFile> file;
    };

    std::uint64_t gamesHeld(std::uint64_t index, const OpenFile& open) const {
        return open.nextGame - index * shard_.gamesPerFile;
    }

    void publish(std::uint64_t index, OpenFile& open) {
        if (!open.file) open.file = std::make_unique<GameFile>(directory_, index, gamesHeld(index, open), shard_.extension);
        open.file->publish();
        completed_.push_back(game_file_name(index, shard_.extension));
    }

    const std::string directory_;
    const ShardOfGames shard_;
    std::uint64_t gamesBefore_ = 0;
    PendingGames pending_;
    std::map<std::uint64_t, OpenFile> files_;
    std::map<std::uint64_t, Game> finished_;
    std::vector<std::string> completed_;
};
