/*
 * Cuts a stream of bytes into lines inside one buffer. next() asks take() for a line, and take()
 * calls refill() when no newline is left among the unread bytes, which lie from begin_ up to end_.
 * Refilling moves or reallocates those bytes, so a line handed out earlier must not be used after
 * the next call.
 */
#include "gen/import/input_lines.h"

#include "gen/gen_error.h"

#include <algorithm>
#include <cstring>

namespace {

constexpr std::size_t kBlock = std::size_t{1} << 20;

}  // namespace

InputLines::InputLines(TextSource source) : source_(std::move(source)), block_(kBlock) {}

bool InputLines::refill() {
    if (atEnd_) return false;
    // The unread part moves to the front; a line longer than the block
    // makes the block grow, up to the longest line.
    if (begin_ > 0) {
        std::memmove(block_.data(), block_.data() + begin_, end_ - begin_);
        end_ -= begin_;
        begin_ = 0;
    }
    if (end_ == block_.size()) {
        // The block doubles from 1 MB to 64 MB; a line that fills even that is refused. It has not
        // been counted yet, hence the + 1.
        if (block_.size() >= kLongestLine)
            throw GenError("line " + std::to_string(lineNumber_ + 1) + " is longer than " +
                           std::to_string(kLongestLine >> 20) + " MB: no position or game has such a line");
        block_.resize(std::min(block_.size() * 2, kLongestLine));
    }
    const std::size_t got = source_(block_.data() + end_, block_.size() - end_);
    if (got == 0) {
        // Remembered, so the source is not called again after its end.
        atEnd_ = true;
        return false;
    }
    end_ += got;
    return true;
}

bool InputLines::next(std::string_view& line) {
    // Repeats the view without counting its line or bytes a second time.
    if (again_) {
        again_ = false;
        line = last_;
        return true;
    }
    if (!take(line)) return false;
    // A byte-order mark, as some editors write, is no part of the text.
    if (lineNumber_ == 1 && line.substr(0, 3) == "\xef\xbb\xbf") line.remove_prefix(3);
    last_ = line;
    return true;
}

bool InputLines::take(std::string_view& line) {
    std::size_t searched = begin_;
    for (;;) {
        const void* newline = std::memchr(block_.data() + searched, '\n', end_ - searched);
        if (newline) {
            const std::size_t at = static_cast<std::size_t>(static_cast<const char*>(newline) - block_.data());
            std::size_t length = at - begin_;
            if (length > 0 && block_[begin_ + length - 1] == '\r') --length;
            line = std::string_view(block_.data() + begin_, length);
            textBytes_ += at + 1 - begin_;
            begin_ = at + 1;
            ++lineNumber_;
            return true;
        }
        // Taken before refill() moves the bytes. With begin_ 900 and end_ 1000, the 100 unread
        // bytes move to the front and the search goes on at 100, past what was already searched.
        const std::size_t unread = end_ - begin_;
        if (!refill()) {
            if (begin_ == end_) return false;
            // A last line without its "\n".
            std::size_t length = end_ - begin_;
            if (block_[begin_ + length - 1] == '\r') --length;
            line = std::string_view(block_.data() + begin_, length);
            textBytes_ += end_ - begin_;
            begin_ = end_;
            ++lineNumber_;
            return true;
        }
        searched = begin_ + unread;
    }
}
