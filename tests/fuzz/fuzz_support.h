// What the line targets share: a failed property stops the fuzzer, and an
// input is cut at its first "\n" and copied into a buffer of exactly the
// line's size, so that AddressSanitizer sees any read past the line.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>

namespace fuzz_support {

inline void require(bool condition) {
    if (!condition) std::abort();
}

struct OneLine {
    std::unique_ptr<char[]> text;
    std::size_t size;
};

inline OneLine firstLine(const std::uint8_t* data, std::size_t size) {
    if (const void* newline = std::memchr(data, '\n', size))
        size = static_cast<std::size_t>(static_cast<const std::uint8_t*>(newline) - data);
    OneLine line{std::unique_ptr<char[]>(new char[size]), size};
    if (size) std::memcpy(line.text.get(), data, size);
    return line;
}

}  // namespace fuzz_support
