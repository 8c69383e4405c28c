#include "data/line_reader.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

constexpr std::size_t kBlockSize = std::size_t{1} << 20;

}  // namespace

LineReader::~LineReader() {
    if (ownsFd_) ::close(fd_);
}

bool LineReader::open(const std::string& path) {
    fd_ = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd_ < 0) {
        error_ = errno;
        return false;
    }
    struct stat info;
    // A directory opens, but never yields a line.
    const bool known = ::fstat(fd_, &info) == 0;
    if (!known || S_ISDIR(info.st_mode)) {
        error_ = known ? EISDIR : errno;
        ::close(fd_);
        fd_ = -1;
        return false;
    }
    ownsFd_ = true;
    block_.resize(kBlockSize);
    return true;
}

void LineReader::openStandardInput() {
    fd_ = STDIN_FILENO;
    block_.resize(kBlockSize);
}

bool LineReader::refill() {
    if (atEnd_ || failed_) return false;
    // Keep the unread part, at the front; grow the block for a line longer
    // than it.
    const std::size_t kept = end_ - begin_;
    std::memmove(block_.data(), block_.data() + begin_, kept);
    begin_ = 0;
    end_ = kept;
    if (end_ == block_.size()) block_.resize(block_.size() * 2);
    for (;;) {
        const ssize_t got = ::read(fd_, block_.data() + end_, block_.size() - end_);
        if (got > 0) {
            end_ += static_cast<std::size_t>(got);
            bytesRead_ += static_cast<std::uint64_t>(got);
            return true;
        }
        if (got == 0) {
            atEnd_ = true;
            return false;
        }
        if (errno != EINTR) {
            failed_ = true;
            error_ = errno;
            return false;
        }
    }
}

bool LineReader::nextBatch(std::vector<LineRef>& lines, std::size_t most) {
    lines.clear();
    if (fd_ < 0) return false;
    // At least one whole line must be in the block, or the file's last one.
    while (!std::memchr(block_.data() + begin_, '\n', end_ - begin_))
        if (!refill()) break;
    while (lines.size() < most && begin_ < end_) {
        const char* start = block_.data() + begin_;
        const void* newline = std::memchr(start, '\n', end_ - begin_);
        if (!newline) {
            // A last line without "\n" is only a line once the file has ended.
            if (!atEnd_) break;
            lines.push_back({start, end_ - begin_});
            begin_ = end_;
            break;
        }
        const std::size_t length = static_cast<std::size_t>(static_cast<const char*>(newline) - start);
        lines.push_back({start, length});
        begin_ += length + 1;
    }
    return !lines.empty();
}
