// Reads the lines of a file in large blocks: no copy and no allocation per
// line, so reading never shows beside the network's work.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

// One line inside the reader's block, without its "\n".
struct LineRef {
    const char* text;
    std::size_t length;
};

class LineReader {
public:
    LineReader() = default;
    ~LineReader();
    LineReader(const LineReader&) = delete;
    LineReader& operator=(const LineReader&) = delete;

    // False, with error() telling why, when the file cannot be opened or
    // is a directory.
    bool open(const std::string& path);

    // Reads standard input, which stays open when the reader goes.
    void openStandardInput();

    // Puts the next lines, at most `most` of them, into `lines`, which stay
    // valid until the next call. Lines end at "\n"; a last line without one
    // is still a line, and an empty file has none. False, with `lines`
    // empty, at the end of the file or after a read error.
    bool nextBatch(std::vector<LineRef>& lines, std::size_t most);

    // Whether reading stopped on an error rather than at the end of the file.
    bool failed() const { return failed_; }
    // The errno of a failed open or read; 0 when none failed.
    int error() const { return error_; }

    // Bytes of the file handed out as lines so far, their "\n"s included.
    std::uint64_t consumed() const { return bytesRead_ - (end_ - begin_); }

private:
    // Reads more of the file behind the unread part; false when nothing more came.
    bool refill();

    int fd_ = -1;
    bool ownsFd_ = false;
    std::vector<char> block_;
    std::size_t begin_ = 0;  // first unread byte
    std::size_t end_ = 0;    // one past the last byte read
    bool atEnd_ = false;
    bool failed_ = false;
    int error_ = 0;
    std::uint64_t bytesRead_ = 0;
};
