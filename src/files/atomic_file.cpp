#include "files/atomic_file.h"

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

std::string directoryOf(const std::string& path) {
    const auto slash = path.rfind('/');
    if (slash == std::string::npos) return ".";
    if (slash == 0) return "/";
    return path.substr(0, slash);
}

std::string baseNameOf(const std::string& path) {
    const auto slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// The start of the name of every temporary of a target: ".NAME.velmar-".
// (Built by appending: GCC 12 warns, wrongly, of an overlapping copy in
// "." + name when optimising.)
std::string temporaryStem(const std::string& target) {
    std::string stem = ".";
    stem += baseNameOf(target);
    stem += ".velmar-";
    return stem;
}

// Whether no process with this number runs (one that runs under another
// user counts as running).
bool processGone(long pid) { return pid > 0 && ::kill(static_cast<pid_t>(pid), 0) != 0 && errno == ESRCH; }

// A replaced file keeps its permissions; a new one gets those an ordinary
// create would give it, not the owner-only mode of a temporary.
mode_t modeForTarget(const std::string& target) {
    struct stat info;
    if (::stat(target.c_str(), &info) == 0) return info.st_mode & 07777;
    const mode_t mask = ::umask(0);
    ::umask(mask);
    return 0666 & ~mask;
}

}  // namespace

AtomicFile::AtomicFile(std::string target) : target_(std::move(target)) {}

AtomicFile::~AtomicFile() {
    if (file_) std::fclose(file_);
    if (!committed_ && !temp_.empty()) ::unlink(temp_.c_str());
}

bool AtomicFile::fail(const std::string& what) {
    error_ = target_ + ": " + what + ": " + std::strerror(errno);
    return false;
}

void AtomicFile::removeStaleTemporaries() const {
    const std::string directory = directoryOf(target_);
    for (const std::string& name : stale_temporaries(directory, temporaryStem(target_)))
        ::unlink((directory + "/" + name).c_str());
}

std::vector<std::string> stale_temporaries(const std::string& directory, const std::string& prefix) {
    std::vector<std::string> stale;
    DIR* listing = ::opendir(directory.c_str());
    if (!listing) return stale;
    while (const dirent* entry = ::readdir(listing)) {
        const std::string name = entry->d_name;
        if (name.compare(0, prefix.size(), prefix) != 0) continue;
        char* end = nullptr;
        const long pid = std::strtol(name.c_str() + prefix.size(), &end, 10);
        if (end == name.c_str() + prefix.size() || *end != '-') continue;
        if (processGone(pid)) stale.push_back(name);
    }
    ::closedir(listing);
    return stale;
}

bool AtomicFile::open() {
    removeStaleTemporaries();
    // Beside the target: its directory part as the target's path gives it.
    const std::string directoryPart = target_.substr(0, target_.size() - baseNameOf(target_).size());
    std::string pattern = directoryPart + temporaryStem(target_) + std::to_string(::getpid()) + "-XXXXXX";
    // Not inherited: programs started while it is open (a chess engine)
    // must not hold it.
    const int fd = ::mkostemp(pattern.data(), O_CLOEXEC);
    if (fd < 0) return fail("cannot create a temporary file beside it");
    temp_ = pattern;
    file_ = ::fdopen(fd, "w");
    if (!file_) {
        ::close(fd);
        return fail("cannot open a temporary file beside it");
    }
    static constexpr std::size_t kBufferBytes = 1 << 16;
    std::setvbuf(file_, nullptr, _IOFBF, kBufferBytes);
    return true;
}

bool AtomicFile::commit() {
    if (!file_) return false;
    std::FILE* file = file_;
    file_ = nullptr;
    const bool written = std::fflush(file) == 0 && !std::ferror(file);
    const int savedErrno = errno;
    const bool synced = written && ::fsync(fileno(file)) == 0;
    const int syncErrno = errno;
    const bool closed = std::fclose(file) == 0;
    if (!written) {
        errno = savedErrno;
        return fail("cannot write");
    }
    if (!synced) {
        errno = syncErrno;
        return fail("cannot sync");
    }
    if (!closed) return fail("cannot write");
    if (::chmod(temp_.c_str(), modeForTarget(target_)) != 0) return fail("cannot set permissions");
    if (::rename(temp_.c_str(), target_.c_str()) != 0) return fail("cannot replace");
    committed_ = true;
    // Make the rename itself durable; a failure here leaves a complete file.
    const int dir = ::open(directoryOf(target_).c_str(), O_RDONLY | O_DIRECTORY);
    if (dir >= 0) {
        ::fsync(dir);
        ::close(dir);
    }
    return true;
}
