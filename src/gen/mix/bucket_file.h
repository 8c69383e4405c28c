// The temporary files of a mix: records of lines, each with its place in
// the mix's order and its number in the input, written and read back in
// the order written. Binary, for this process only.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

struct BucketRecord {
    std::uint64_t place;  // in the mix's order
    std::uint64_t seq;    // the line's number among the input's usable lines, from 0
    const char* text;     // the line, without its line ending
    std::uint32_t length;
};

// A record's bytes in the file beside its text: place, seq and length.
inline constexpr std::size_t kBucketRecordHeaderBytes = 8 + 8 + 4;

class BucketWriter {
public:
    // Creates (or empties) the file; throws GenError when it cannot.
    BucketWriter(std::string path, std::size_t bufferBytes);
    ~BucketWriter();
    BucketWriter(const BucketWriter&) = delete;
    BucketWriter& operator=(const BucketWriter&) = delete;

    void append(const BucketRecord& record);
    // Writes what is buffered and closes the file; throws GenError on a failed write.
    void close();

    const std::string& path() const { return path_; }
    std::uint64_t records() const { return records_; }
    std::uint64_t textBytes() const { return textBytes_; }  // the lines' bytes, headers not counted

private:
    void flush();
    std::string path_;
    int fd_ = -1;
    std::vector<char> buffer_;
    std::size_t used_ = 0;
    std::uint64_t records_ = 0;
    std::uint64_t textBytes_ = 0;
};

class BucketReader {
public:
    // Throws GenError when the file cannot be opened.
    explicit BucketReader(std::string path);
    ~BucketReader();
    BucketReader(const BucketReader&) = delete;
    BucketReader& operator=(const BucketReader&) = delete;

    // The next record, whose text stays valid until the next call; false at
    // the end. Throws GenError on a read error or a cut record.
    bool next(BucketRecord& record);

private:
    // Makes at least `bytes` unread bytes available; false at the end of the file.
    bool fill(std::size_t bytes);
    std::string path_;
    int fd_ = -1;
    std::vector<char> buffer_;
    std::size_t begin_ = 0;
    std::size_t end_ = 0;
};
