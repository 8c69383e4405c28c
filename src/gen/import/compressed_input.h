// One input of an import as bytes of text: a file, or standard input for
// "-", read as it stands or through the decompressor its first bytes call
// for (gzip, bzip2, xz, zstandard; files of several compressed parts one
// after the other, as parallel compressors write them, read whole). Reading
// streams: memory stays the same whatever the input's size.
//
// Which decompressors exist is decided when velmar-gen is built, by the
// libraries found then; an input that needs a missing one is refused with
// the name of the package that brings it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

enum class Compression { None, Gzip, Bzip2, Xz, Zstandard };

// "gzip", "bzip2", "xz", "zstandard"; "" for none.
const char* compression_name(Compression compression);

// Whether this build reads that compression.
bool compression_supported(Compression compression);

// The compression whose magic bytes begin the data (None for any other).
Compression compression_of(const unsigned char* data, std::size_t length);

class CompressedInput {
public:
    // Opens the path ("-": standard input, which stays open). Throws
    // GenError when it cannot be read, is a directory, or needs a
    // decompressor this build lacks.
    explicit CompressedInput(const std::string& path);
    ~CompressedInput();
    CompressedInput(const CompressedInput&) = delete;
    CompressedInput& operator=(const CompressedInput&) = delete;

    // Up to `most` bytes of text; 0 only at the end. Throws GenError naming
    // the input when it cannot be read.
    std::size_t read(char* into, std::size_t most);

    // After the end: why the text ended before the compressed data said it
    // would (damaged, or cut short as an interrupted download is), or "".
    // What was read up to there stands.
    const std::string& damage() const;

    Compression compression() const;
    // Bytes of the input as it stands on disk read so far, and its size
    // (0 when not known: a pipe); the progress of a compressed input.
    std::uint64_t storedBytesRead() const;
    std::uint64_t storedBytesTotal() const;

    class Decoder;

private:
    std::unique_ptr<Decoder> decoder_;
};
