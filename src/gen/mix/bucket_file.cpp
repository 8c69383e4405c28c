/*
 * Stores records in a temporary file through a write buffer and reads them back one by one. A
 * record is a 20-byte header followed at once by its text, with no separator, so the reader finds
 * the next record only by the length in the header. The writer must be closed before the file is
 * read, since its last bytes may still be buffered.
 */
#include "gen/mix/bucket_file.h"

#include "gen/gen_error.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

namespace {

constexpr std::size_t kReadBlock = std::size_t{256} << 10;

// Copied field by field because a record can start at any offset, whatever its alignment.
void putHeader(char* out, const BucketRecord& record) {
    std::memcpy(out, &record.place, 8);
    std::memcpy(out + 8, &record.seq, 8);
    std::memcpy(out + 16, &record.length, 4);
}

}  // namespace

// The buffer holds at least one header, so a flush in append always makes room for a whole one.
BucketWriter::BucketWriter(std::string path, std::size_t bufferBytes)
    : path_(std::move(path)), buffer_(std::max(bufferBytes, kBucketRecordHeaderBytes)) {
    fd_ = ::open(path_.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (fd_ < 0) throw_file_error(path_, "cannot create a temporary file");
}

// Does not flush: without close(), buffered records are lost.
BucketWriter::~BucketWriter() {
    if (fd_ >= 0) ::close(fd_);
}

void BucketWriter::flush() {
    std::size_t done = 0;
    while (done < used_) {
        const ssize_t written = ::write(fd_, buffer_.data() + done, used_ - done);
        if (written < 0 && errno == EINTR) continue;
        if (written <= 0) {
            // A write of 0 bytes sets no errno, so one is supplied for the error.
            if (written == 0) errno = ENOSPC;
            throw_file_error(path_, "cannot write a temporary file");
        }
        done += static_cast<std::size_t>(written);
    }
    used_ = 0;
}

void BucketWriter::append(const BucketRecord& record) {
    if (buffer_.size() - used_ < kBucketRecordHeaderBytes) flush();
    putHeader(buffer_.data() + used_, record);
    used_ += kBucketRecordHeaderBytes;
    // A line longer than the buffer goes through it in pieces.
    for (std::size_t done = 0; done < record.length;) {
        // With a 32-byte buffer, a 50-byte line goes in pieces of 12, 32 and 6 bytes after its
        // 20-byte header.
        if (used_ == buffer_.size()) flush();
        const std::size_t piece = std::min<std::size_t>(record.length - done, buffer_.size() - used_);
        std::memcpy(buffer_.data() + used_, record.text + done, piece);
        used_ += piece;
        done += piece;
    }
    ++records_;
    textBytes_ += record.length;
}

void BucketWriter::close() {
    flush();
    const int fd = fd_;
    // Cleared before the close, so that the destructor does not close the descriptor again if this
    // throws.
    fd_ = -1;
    if (::close(fd) != 0) throw_file_error(path_, "cannot write a temporary file");
    std::vector<char>().swap(buffer_);
}

BucketReader::BucketReader(std::string path) : path_(std::move(path)), buffer_(kReadBlock) {
    fd_ = ::open(path_.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd_ < 0) throw_file_error(path_, "cannot open a temporary file");
}

BucketReader::~BucketReader() {
    if (fd_ >= 0) ::close(fd_);
}

bool BucketReader::fill(std::size_t bytes) {
    if (end_ - begin_ >= bytes) return true;
    // Moving the unread bytes to the front overwrites the text of the record handed out before.
    std::memmove(buffer_.data(), buffer_.data() + begin_, end_ - begin_);
    end_ -= begin_;
    begin_ = 0;
    if (buffer_.size() < bytes) buffer_.resize(bytes);
    while (end_ < bytes) {
        const ssize_t got = ::read(fd_, buffer_.data() + end_, buffer_.size() - end_);
        if (got < 0 && errno == EINTR) continue;
        if (got < 0) throw_file_error(path_, "cannot read a temporary file");
        // The partial bytes stay between begin_ and end_, which lets next() tell a proper end from
        // a cut record.
        if (got == 0) return false;
        end_ += static_cast<std::size_t>(got);
    }
    return true;
}

bool BucketReader::next(BucketRecord& record) {
    if (!fill(kBucketRecordHeaderBytes)) {
        if (end_ == begin_) return false;
        throw GenError(path_ + ": a temporary file ends inside a record");
    }
    const char* header = buffer_.data() + begin_;
    std::memcpy(&record.place, header, 8);
    std::memcpy(&record.seq, header + 8, 8);
    std::memcpy(&record.length, header + 16, 4);
    // This fill may move or enlarge the buffer, so the header's fields are copied out before it
    // and the text pointer is taken after it.
    if (!fill(kBucketRecordHeaderBytes + record.length)) throw GenError(path_ + ": a temporary file ends inside a record");
    record.text = buffer_.data() + begin_ + kBucketRecordHeaderBytes;
    begin_ += kBucketRecordHeaderBytes + record.length;
    return true;
}
