/*
 * Gives the text of a file or of standard input, decompressed when its first bytes call for it.
 * The constructor opens the input, reads enough to tell the compression, refuses one this build
 * lacks and sets up the library's state. A read then picks one reader, which draws stored bytes
 * through fill() from a shared buffer and writes text straight into the caller's memory. Damaged
 * data does not throw: it is kept as a message to ask for after the end, while failures of the
 * system or of a library's setup throw GenError.
 */
#include "gen/import/compressed_input.h"

#include "gen/gen_error.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#ifdef VELMAR_HAVE_ZLIB
#include <zlib.h>
#endif
#ifdef VELMAR_HAVE_BZIP2
#include <bzlib.h>
#endif
#ifdef VELMAR_HAVE_LZMA
#include <lzma.h>
#endif
#ifdef VELMAR_HAVE_ZSTD
#include <zstd.h>
#endif

namespace {

// 1 MiB, or 1,048,576 bytes: the buffer's fixed size, so memory does not grow with the input.
constexpr std::size_t kStoredBlock = std::size_t{1} << 20;

// The Debian package whose library reads the compression.
const char* packageOf(Compression compression) {
    switch (compression) {
        case Compression::Gzip: return "zlib1g-dev";
        case Compression::Bzip2: return "libbz2-dev";
        case Compression::Xz: return "liblzma-dev";
        case Compression::Zstandard: return "libzstd-dev";
        case Compression::None: break;
    }
    return "";
}

}  // namespace

const char* compression_name(Compression compression) {
    switch (compression) {
        case Compression::Gzip: return "gzip";
        case Compression::Bzip2: return "bzip2";
        case Compression::Xz: return "xz";
        case Compression::Zstandard: return "zstandard";
        case Compression::None: break;
    }
    return "";
}

bool compression_supported(Compression compression) {
    switch (compression) {
        case Compression::None: return true;
#ifdef VELMAR_HAVE_ZLIB
        case Compression::Gzip: return true;
#endif
#ifdef VELMAR_HAVE_BZIP2
        case Compression::Bzip2: return true;
#endif
#ifdef VELMAR_HAVE_LZMA
        case Compression::Xz: return true;
#endif
#ifdef VELMAR_HAVE_ZSTD
        case Compression::Zstandard: return true;
#endif
        // A compression whose macro was not defined has no case above and lands here.
        default: return false;
    }
}

// Data shorter than a magic never matches it, so an empty input is None and is read as plain text.
// "BZh9" is Bzip2, "BZh0" is None.
Compression compression_of(const unsigned char* data, std::size_t length) {
    const auto begins = [&](std::initializer_list<unsigned char> magic) {
        if (length < magic.size()) return false;
        return std::memcmp(data, magic.begin(), magic.size()) == 0;
    };
    if (begins({0x1f, 0x8b})) return Compression::Gzip;
    // "BZh" and a block size digit: plain text can begin with "BZh" too.
    if (begins({'B', 'Z', 'h'}) && length >= 4 && data[3] >= '1' && data[3] <= '9') return Compression::Bzip2;
    if (begins({0xfd, '7', 'z', 'X', 'Z', 0x00})) return Compression::Xz;
    if (begins({0x28, 0xb5, 0x2f, 0xfd})) return Compression::Zstandard;
    return Compression::None;
}

// The stored bytes, in blocks, and what turns them into text.
class CompressedInput::Decoder {
public:
    Decoder(const std::string& path) : path_(path), stored_(kStoredBlock) {
        if (path == "-") {
            fd_ = STDIN_FILENO;
            name_ = "standard input";
        } else {
            fd_ = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
            if (fd_ < 0) throw_file_error(path, "cannot be read");
            ownsFd_ = true;
            name_ = path;
            struct stat status;
            // Only a regular file has a size known beforehand; a pipe leaves total_ at 0. A
            // directory opens without error for reading, so it is turned away here by name.
            if (::fstat(fd_, &status) == 0) {
                if (S_ISDIR(status.st_mode)) throw GenError(path + ": is a directory");
                if (S_ISREG(status.st_mode)) total_ = static_cast<std::uint64_t>(status.st_size);
            }
#ifdef POSIX_FADV_SEQUENTIAL
            ::posix_fadvise(fd_, 0, 0, POSIX_FADV_SEQUENTIAL);
#endif
        }
        // Enough bytes to know the compression, unless the input is shorter.
        while (end_ < 6 && fill()) {
        }
        // Six is the length of the longest magic, that of xz. A pipe may bring fewer bytes at
        // once, hence the loop; they stay in the buffer for the reader.
        compression_ = compression_of(stored_.data(), end_);
        // Must come before start(), which passes over a compression it has no case for; read()
        // would then end at once with no text.
        if (!compression_supported(compression_))
            throw GenError(name_ + ": is compressed with " + compression_name(compression_) +
                           ", which this velmar-gen was built without; install " + packageOf(compression_) +
                           " and build velmar-gen again");
        start();
    }

    ~Decoder() {
        finish();
        if (ownsFd_) ::close(fd_);
    }

    std::size_t read(char* into, std::size_t most) {
        // A request for no bytes returns 0 without marking the end.
        if (ended_ || most == 0) return 0;
        std::size_t got = 0;
        switch (compression_) {
            case Compression::None: got = readPlain(into, most); break;
#ifdef VELMAR_HAVE_ZLIB
            case Compression::Gzip: got = readGzip(into, most); break;
#endif
#ifdef VELMAR_HAVE_BZIP2
            case Compression::Bzip2: got = readBzip2(into, most); break;
#endif
#ifdef VELMAR_HAVE_LZMA
            case Compression::Xz: got = readXz(into, most); break;
#endif
#ifdef VELMAR_HAVE_ZSTD
            case Compression::Zstandard: got = readZstd(into, most); break;
#endif
            default: break;
        }
        // The readers go on until they have at least one byte, so 0 means the end or damage, and
        // it is final.
        if (got == 0) ended_ = true;
        return got;
    }

    Compression compression() const { return compression_; }
    // Bytes still waiting in the buffer are taken off: 1,048,576 read with 48,576 unread gives
    // 1,000,000.
    std::uint64_t storedRead() const { return storedRead_ - (end_ - begin_); }
    std::uint64_t storedTotal() const { return total_; }
    const std::string& damage() const { return damage_; }

private:
    // Reads more stored bytes behind the unread ones; false at the end.
    bool fill() {
        if (atEnd_) return false;
        if (begin_ == end_) begin_ = end_ = 0;
        // Unread bytes at the buffer's far end move to the front to make room. Callers come here
        // with fewer than six unread, so room is certain; a read into no room would return 0 and
        // pass for the end of the input.
        if (end_ == stored_.size()) {
            std::memmove(stored_.data(), stored_.data() + begin_, end_ - begin_);
            end_ -= begin_;
            begin_ = 0;
        }
        for (;;) {
            const ssize_t got = ::read(fd_, stored_.data() + end_, stored_.size() - end_);
            // A signal came before any byte did, which is no failure.
            if (got < 0 && errno == EINTR) continue;
            if (got < 0) throw_file_error(path_, "cannot be read");
            if (got == 0) {
                atEnd_ = true;
                return false;
            }
            end_ += static_cast<std::size_t>(got);
            storedRead_ += static_cast<std::uint64_t>(got);
            return true;
        }
    }

    bool storedLeft() { return begin_ < end_ || fill(); }

    void damaged(const std::string& what) {
        // The first cause stands, since a call after damage may report a mere consequence of it.
        if (damage_.empty()) damage_ = what;
    }

    std::size_t readPlain(char* into, std::size_t most) {
        if (!storedLeft()) return 0;
        // With 100 bytes unread, a request for 4096 gets 100; the next call fills the buffer
        // again.
        const std::size_t count = std::min(most, end_ - begin_);
        std::memcpy(into, stored_.data() + begin_, count);
        begin_ += count;
        return count;
    }

    // A new part may follow the end of one: several compressed files
    // joined, as parallel compressors write them.
    bool anotherPart() {
        // Input that ends exactly between parts is whole, so no damage is noted.
        if (!storedLeft()) return false;
        // The next magic may straddle two reads, so its bytes are gathered before it is judged.
        while (end_ - begin_ < 6 && fill()) {
        }
        // The same decoder goes on with the new part, so it must be of the same compression: xz
        // data behind gzip data counts as stray bytes.
        if (compression_of(stored_.data() + begin_, end_ - begin_) == compression_) return true;
        damaged("holds bytes after the end of its " + std::string(compression_name(compression_)) + " data");
        return false;
    }

    void start() {
        switch (compression_) {
#ifdef VELMAR_HAVE_ZLIB
            case Compression::Gzip:
                // 15 + 32: a window of any size, with a gzip or zlib header.
                if (inflateInit2(&zlib_, 15 + 32) != Z_OK) throw GenError(name_ + ": cannot start gzip");
                break;
#endif
#ifdef VELMAR_HAVE_BZIP2
            case Compression::Bzip2:
                // The zeros ask for no messages and for the faster of the library's two
                // algorithms, which takes more memory.
                if (BZ2_bzDecompressInit(&bzip2_, 0, 0) != BZ_OK) throw GenError(name_ + ": cannot start bzip2");
                break;
#endif
#ifdef VELMAR_HAVE_LZMA
            case Compression::Xz:
                // Sets no memory limit. With LZMA_CONCATENATED the library itself passes from one
                // joined stream to the next, so readXz() does not use anotherPart().
                if (lzma_stream_decoder(&xz_, UINT64_MAX, LZMA_CONCATENATED) != LZMA_OK)
                    throw GenError(name_ + ": cannot start xz");
                break;
#endif
#ifdef VELMAR_HAVE_ZSTD
            case Compression::Zstandard:
                zstd_ = ZSTD_createDCtx();
                if (!zstd_) throw GenError(name_ + ": cannot start zstandard");
                break;
#endif
            default: break;
        }
    }

    // Mirrors start(): whatever a case there sets up is released by the same case here.
    void finish() {
        switch (compression_) {
#ifdef VELMAR_HAVE_ZLIB
            case Compression::Gzip: inflateEnd(&zlib_); break;
#endif
#ifdef VELMAR_HAVE_BZIP2
            case Compression::Bzip2: BZ2_bzDecompressEnd(&bzip2_); break;
#endif
#ifdef VELMAR_HAVE_LZMA
            case Compression::Xz: lzma_end(&xz_); break;
#endif
#ifdef VELMAR_HAVE_ZSTD
            case Compression::Zstandard: ZSTD_freeDCtx(zstd_); break;
#endif
            default: break;
        }
    }

    const char* cutShort() const { return "ends in the middle of its compressed data (cut short?)"; }

#ifdef VELMAR_HAVE_ZLIB
    std::size_t readGzip(char* into, std::size_t most) {
        zlib_.next_out = reinterpret_cast<Bytef*>(into);
        // zlib counts in 32 bits, so a larger request is cut to 4,294,967,295 and the caller sees
        // only a shorter read.
        zlib_.avail_out = static_cast<uInt>(std::min<std::size_t>(most, UINT32_MAX));
        // True while no text has come out. Without the loop, a call that used up only a header, or
        // a part with no text in it, would return 0 and look like the end.
        while (zlib_.avail_out == static_cast<uInt>(std::min<std::size_t>(most, UINT32_MAX))) {
            if (begin_ == end_ && !fill()) {
                if (partOpen_) damaged(cutShort());
                break;
            }
            zlib_.next_in = stored_.data() + begin_;
            zlib_.avail_in = static_cast<uInt>(end_ - begin_);
            // Set before decoding, so that input ending anywhere inside the part is noticed as cut
            // short.
            partOpen_ = true;
            const int status = inflate(&zlib_, Z_NO_FLUSH);
            // inflate lowers avail_in by what it used: with end_ at 1000 and 200 left, begin_
            // becomes 800. Bytes behind a finished part thus stay for anotherPart().
            begin_ = end_ - zlib_.avail_in;
            if (status == Z_STREAM_END) {
                partOpen_ = false;
                if (!anotherPart()) break;
                // Clears the decoding state but leaves next_out and avail_out, so the next part's
                // text follows on in the same output.
                inflateReset(&zlib_);
            } else if (status != Z_OK && status != Z_BUF_ERROR) {
                // Z_BUF_ERROR is let through above because it means only that no progress was
                // possible yet. zlib_.msg may be null.
                damaged(std::string("holds damaged gzip data") + (zlib_.msg ? std::string(": ") + zlib_.msg : ""));
                break;
            }
        }
        return most - zlib_.avail_out;
    }
    z_stream zlib_{};
#endif

#ifdef VELMAR_HAVE_BZIP2
    std::size_t readBzip2(char* into, std::size_t most) {
        const unsigned room = static_cast<unsigned>(std::min<std::size_t>(most, UINT32_MAX));
        bzip2_.next_out = into;
        bzip2_.avail_out = room;
        while (bzip2_.avail_out == room) {
            if (begin_ == end_ && !fill()) {
                if (partOpen_) damaged(cutShort());
                break;
            }
            bzip2_.next_in = reinterpret_cast<char*>(stored_.data() + begin_);
            bzip2_.avail_in = static_cast<unsigned>(end_ - begin_);
            partOpen_ = true;
            const int status = BZ2_bzDecompress(&bzip2_);
            begin_ = end_ - bzip2_.avail_in;
            if (status == BZ_STREAM_END) {
                partOpen_ = false;
                if (!anotherPart()) break;
                // libbz2 has no reset, so the ended stream is released and a zeroed one begun.
                // That loses the place in the output, which is therefore worked out first: a room
                // of 4096 with 4000 left means 96 produced, and the new stream writes from into +
                // 96.
                const unsigned produced = room - bzip2_.avail_out;
                BZ2_bzDecompressEnd(&bzip2_);
                bzip2_ = bz_stream{};
                if (BZ2_bzDecompressInit(&bzip2_, 0, 0) != BZ_OK) throw GenError(name_ + ": cannot start bzip2");
                bzip2_.next_out = into + produced;
                bzip2_.avail_out = room - produced;
            } else if (status != BZ_OK) {
                damaged("holds damaged bzip2 data");
                break;
            }
        }
        return room - bzip2_.avail_out;
    }
    bz_stream bzip2_{};
#endif

#ifdef VELMAR_HAVE_LZMA
    std::size_t readXz(char* into, std::size_t most) {
        xz_.next_out = reinterpret_cast<std::uint8_t*>(into);
        xz_.avail_out = most;
        while (xz_.avail_out == most) {
            lzma_action action = LZMA_RUN;
            // As another stream might follow, the decoder reports LZMA_STREAM_END only once
            // LZMA_FINISH has told it that the input is over.
            if (begin_ == end_ && !fill()) action = LZMA_FINISH;
            xz_.next_in = stored_.data() + begin_;
            xz_.avail_in = end_ - begin_;
            const lzma_ret status = lzma_code(&xz_, action);
            begin_ = end_ - xz_.avail_in;
            if (status == LZMA_STREAM_END) break;
            // The input is over and the stream still wants more. The library answers LZMA_OK to a
            // first call without progress and LZMA_BUF_ERROR to the next, so the loop may come
            // round once more before this.
            if (status == LZMA_BUF_ERROR && action == LZMA_FINISH) {
                damaged(cutShort());
                break;
            }
            if (status != LZMA_OK) {
                damaged(status == LZMA_DATA_ERROR || status == LZMA_FORMAT_ERROR ? "holds damaged xz data"
                                                                                 : "cannot be read as xz data");
                break;
            }
        }
        return most - xz_.avail_out;
    }
    lzma_stream xz_ = LZMA_STREAM_INIT;
#endif

#ifdef VELMAR_HAVE_ZSTD
    std::size_t readZstd(char* into, std::size_t most) {
        ZSTD_outBuffer out{into, most, 0};
        // Joined frames need no step of their own: after the end of one, the next call begins
        // another.
        while (out.pos == 0) {
            if (begin_ == end_ && !fill()) {
                // 0 from the last call: every frame ended.
                if (zstdLeft_ != 0) damaged(cutShort());
                break;
            }
            ZSTD_inBuffer in{stored_.data() + begin_, end_ - begin_, 0};
            // 0 when a frame is decoded and wholly handed out, otherwise an error code or a hint
            // of the input wanted next. It is a member because the input's end may be met only in
            // a later read.
            zstdLeft_ = ZSTD_decompressStream(zstd_, &out, &in);
            begin_ += in.pos;
            if (ZSTD_isError(zstdLeft_)) {
                damaged(std::string("holds damaged zstandard data: ") + ZSTD_getErrorName(zstdLeft_));
                break;
            }
        }
        return out.pos;
    }
    ZSTD_DCtx* zstd_ = nullptr;
    std::size_t zstdLeft_ = 0;
#endif

    std::string path_;
    std::string name_;
    int fd_ = -1;
    bool ownsFd_ = false;
    // Keeps its size after construction; begin_ <= end_ <= size holds throughout.
    std::vector<unsigned char> stored_;
    std::size_t begin_ = 0;  // first unused stored byte
    std::size_t end_ = 0;    // one past the last stored byte read
    bool atEnd_ = false;
    // The text has ended. atEnd_ speaks of the stored bytes only, and a decoder may still hold
    // text once that is set.
    bool ended_ = false;
    bool partOpen_ = false;  // a compressed part has begun and not ended
    std::uint64_t storedRead_ = 0;
    std::uint64_t total_ = 0;
    Compression compression_ = Compression::None;
    std::string damage_;
};

CompressedInput::CompressedInput(const std::string& path) : decoder_(std::make_unique<Decoder>(path)) {}
// Defined here because unique_ptr needs the complete Decoder to delete it, and the header only
// declares it.
CompressedInput::~CompressedInput() = default;
std::size_t CompressedInput::read(char* into, std::size_t most) { return decoder_->read(into, most); }
const std::string& CompressedInput::damage() const { return decoder_->damage(); }
Compression CompressedInput::compression() const { return decoder_->compression(); }
std::uint64_t CompressedInput::storedBytesRead() const { return decoder_->storedRead(); }
std::uint64_t CompressedInput::storedBytesTotal() const { return decoder_->storedTotal(); }
