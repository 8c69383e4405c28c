// The lines of an input's text, handed out without a copy: each valid until
// the next is asked for, without its "\n" or a "\r" before it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string_view>
#include <vector>

// Where the text comes from: up to `most` bytes into `into`, 0 at the end
// (an input's read, or bytes held in memory).
using TextSource = std::function<std::size_t(char* into, std::size_t most)>;

class InputLines {
public:
    // The longest line read; no format an import reads has longer ones.
    static constexpr std::size_t kLongestLine = std::size_t{64} << 20;

    explicit InputLines(TextSource source);

    // The next line: false at the end of the text. Throws GenError for a
    // line longer than kLongestLine (named by its number).
    bool next(std::string_view& line);

    // Makes next() hand out the line it handed out last once more (the
    // format is told by a first line that its reader then reads).
    void again() { again_ = true; }

    // Bytes of text handed out as lines, their ends included.
    std::uint64_t textBytes() const { return textBytes_; }

    // The number of the line last handed out, from 1.
    std::uint64_t lineNumber() const { return lineNumber_; }

private:
    bool refill();
    bool take(std::string_view& line);

    TextSource source_;
    std::vector<char> block_;
    std::size_t begin_ = 0;
    std::size_t end_ = 0;
    bool atEnd_ = false;
    std::uint64_t lineNumber_ = 0;
    bool again_ = false;
    std::uint64_t textBytes_ = 0;
    std::string_view last_;
};
