/*
 * Keeps a growing file of games recoverable by pairing it with a small record of its games and
 * bytes, and puts files in place by renaming them. To go on with a file, resume() first cuts off
 * what the record does not vouch for, and a GameFile is then built with the count it returned.
 * append() adds games to it until publish() gives it its visible name, while reopen() goes the
 * other way and copies a complete file back. The static methods and the object share no memory,
 * only the paths made from directory, index and extension.
 */
#include "gen/play/game_file.h"

#include "gen/gen_error.h"

#include <cerrno>
#include <fcntl.h>
#include <fstream>
#include <iterator>
#include <sys/stat.h>
#include <unistd.h>

namespace {

std::string partialPath(const std::string& directory, std::uint64_t index, const char* extension) {
    return directory + "/" + partial_game_file_name(index, extension);
}
std::string recordPath(const std::string& directory, std::uint64_t index, const char* extension) {
    return directory + "/" + game_count_name(index, extension);
}

// write() may take only part of the text, so the loop goes on from `done`: if 4 of 10 bytes were
// taken, the next call gets the 6 from offset 4. A call interrupted by a signal (EINTR) wrote
// nothing and is repeated.
void writeAll(int fd, const std::string& text, const std::string& path) {
    std::size_t done = 0;
    while (done < text.size()) {
        const ssize_t wrote = ::write(fd, text.data() + done, text.size() - done);
        if (wrote < 0 && errno == EINTR) continue;
        if (wrote < 0) throw_file_error(path, "cannot be written");
        done += static_cast<std::size_t>(wrote);
    }
}

// The record of a hidden file: its whole games and their length, written
// beside it and renamed into place.
void writeRecordFile(const std::string& path, std::uint64_t games, std::uint64_t bytes) {
    const std::string temporary = path + kNextVersionEnding;
    const int fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0) throw_file_error(temporary, "cannot be written");
    try {
        writeAll(fd, std::to_string(games) + " " + std::to_string(bytes) + "\n", temporary);
        // Synced before the rename, so that after a crash `path` does not name a record whose text
        // never reached the disk. Until the rename an older record stays readable under `path`.
        if (::fsync(fd) != 0) throw_file_error(temporary, "cannot be written");
    } catch (...) {
        ::close(fd);
        throw;
    }
    ::close(fd);
    if (::rename(temporary.c_str(), path.c_str()) != 0) throw_file_error(path, "cannot be written");
}

// An fsync of a file does not cover its directory entry, so the directory is synced as well to
// make a rename last.
void syncDirectory(const std::string& directory) {
    const int fd = ::open(directory.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return;
    ::fsync(fd);
    ::close(fd);
}

}  // namespace

bool GameFile::complete(const std::string& directory, std::uint64_t index, const char* extension) {
    struct stat status;
    // A hidden file beside a complete one is the complete one given more games.
    return ::stat((directory + "/" + game_file_name(index, extension)).c_str(), &status) == 0 &&
           ::stat(partialPath(directory, index, extension).c_str(), &status) != 0;
}

void GameFile::reopen(const std::string& directory, std::uint64_t index, std::uint64_t games,
                      const char* extension) {
    const std::string visible = directory + "/" + game_file_name(index, extension);
    const std::string partial = partialPath(directory, index, extension);
    std::ifstream in(visible, std::ios::binary);
    if (!in) throw_file_error(visible, "cannot be read");
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (in.bad()) throw_file_error(visible, "cannot be read");
    const int fd = ::open(partial.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0) throw_file_error(partial, "cannot be opened");
    try {
        writeAll(fd, text, partial);
        if (::fdatasync(fd) != 0) throw_file_error(partial, "cannot be written");
    } catch (...) {
        ::close(fd);
        throw;
    }
    ::close(fd);
    // Written after the copy is on disk. If the run ends before this and there is no record,
    // resume() counts 0 games and the file is filled again from its first game.
    writeRecordFile(recordPath(directory, index, extension), games, text.size());
}

std::uint64_t GameFile::resume(const std::string& directory, std::uint64_t index, const char* extension) {
    const std::string partial = partialPath(directory, index, extension);
    std::uint64_t games = 0;
    std::uint64_t bytes = 0;
    std::ifstream record(recordPath(directory, index, extension));
    // A missing or unreadable record counts as 0 games and 0 bytes, so the truncate below empties
    // the hidden file.
    if (!(record >> games >> bytes)) games = bytes = 0;
    struct stat status;
    if (::stat(partial.c_str(), &status) != 0) {
        if (errno == ENOENT) return 0;
        throw_file_error(partial, "cannot be read");
    }
    // A record ahead of its file cannot come of a run of ours: start again.
    if (static_cast<std::uint64_t>(status.st_size) < bytes) games = bytes = 0;
    // With a record of "3 1200" and a file of 1500 bytes, the last 300 belong to a game not yet
    // recorded: they are cut and 3 is returned. With a file of 900 bytes both numbers were set to
    // 0 above.
    if (::truncate(partial.c_str(), static_cast<off_t>(bytes)) != 0) throw_file_error(partial, "cannot be cut back");
    return games;
}

void GameFile::forgetRecord(const std::string& directory, std::uint64_t index, const char* extension) {
    ::unlink(recordPath(directory, index, extension).c_str());
}

GameFile::GameFile(const std::string& directory, std::uint64_t index, std::uint64_t gamesHeld, const char* extension)
    : directory_(directory), index_(index), games_(gamesHeld), extension_(extension) {
    const std::string partial = partialPath(directory_, index_, extension_);
    // O_APPEND writes at the end of whatever is there, so resume() has to run first, or a
    // half-written game would stay in the middle of the file.
    fd_ = ::open(partial.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
    if (fd_ < 0) throw_file_error(partial, "cannot be opened");
    struct stat status;
    if (::fstat(fd_, &status) != 0) throw_file_error(partial, "cannot be read");
    bytes_ = static_cast<std::uint64_t>(status.st_size);
    if (games_ == 0 && bytes_ != 0) {
        if (::ftruncate(fd_, 0) != 0) throw_file_error(partial, "cannot be cut back");
        bytes_ = 0;
    }
}

GameFile::~GameFile() {
    if (fd_ >= 0) ::close(fd_);
}

void GameFile::append(const std::vector<std::string>& lines) {
    const std::string partial = partialPath(directory_, index_, extension_);
    std::string text;
    for (const std::string& line : lines) text += line + "\n";
    writeAll(fd_, text, partial);
    // The text must be on disk before the record counts it, or a crash could leave a record ahead
    // of its file. With 3 games in 1200 bytes, the lines "ab" and "c" add 5 bytes and the new
    // record reads "4 1205".
    if (::fdatasync(fd_) != 0) throw_file_error(partial, "cannot be written");
    bytes_ += text.size();
    ++games_;
    writeRecord();
}

void GameFile::writeRecord() { writeRecordFile(recordPath(directory_, index_, extension_), games_, bytes_); }

void GameFile::publish() {
    const std::string partial = partialPath(directory_, index_, extension_);
    if (::fsync(fd_) != 0) throw_file_error(partial, "cannot be written");
    ::close(fd_);
    // Keeps the destructor from closing the descriptor a second time, also when the rename below
    // throws. The object can take no more games after this.
    fd_ = -1;
    const std::string target = directory_ + "/" + game_file_name(index_, extension_);
    if (::rename(partial.c_str(), target.c_str()) != 0) throw_file_error(target, "cannot be written");
    ::unlink(recordPath(directory_, index_, extension_).c_str());
    syncDirectory(directory_);
}
