#include "gen/mix/mix.h"

#include "data/line_reader.h"
#include "gen/gen_error.h"
#include "gen/mix/bucket_file.h"
#include "gen/mix/position_key.h"
#include "gen/mix/shuffle_order.h"
#include "gen/output_directory.h"
#include "gen/output_files.h"
#include "gen/scratch_directory.h"

#include <algorithm>
#include <memory>
#include <sys/stat.h>
#include <unistd.h>

namespace {

constexpr unsigned kPlaceBits = 64;
constexpr unsigned kMostBuckets = 256;  // files open at once while scattering, well below the usual limit of 1024
constexpr std::size_t kLinesPerBatch = 4096;
constexpr std::size_t kSmallestBuffer = std::size_t{4} << 10;
constexpr std::size_t kLargestBuffer = std::size_t{256} << 10;
// What a line takes in memory beside its text while its bucket is sorted:
// its entry and its share of the table that finds repeated positions (a
// power of two at least twice the entries, four bytes a slot).
constexpr std::uint64_t kBytesPerEntry = 32 + 16;
// What a bucket should take in memory when the buckets can be that small.
constexpr std::uint64_t kFriendlyBucketBytes = std::uint64_t{4} << 20;

// Thrown inside the mix when the stop came; the mix then ends, writing nothing.
struct Stopped {};

std::uint64_t nextPowerOfTwo(std::uint64_t n) {
    std::uint64_t power = 1;
    while (power < n) power <<= 1;
    return power;
}

unsigned log2Of(std::uint64_t power) {
    unsigned bits = 0;
    while ((std::uint64_t{1} << bits) < power) ++bits;
    return bits;
}

// The bucket of a place among 2^bits, after the first `used` bits of the
// place have chosen the buckets above it.
std::size_t bucketOf(std::uint64_t place, unsigned used, unsigned bits) {
    if (bits == 0) return 0;
    return static_cast<std::size_t>((used == 0 ? place : place << used) >> (kPlaceBits - bits));
}

// How many buckets hold `bytes` of bucket records (text and headers) so
// that each, sorted, takes a few megabytes (more when 256 of that size are
// too few), at most half the memory: a power of two. Small buckets sort in
// the processor's caches and reuse the same memory, about twice as fast as
// one large bucket, and the scattering costs the same whatever their number.
std::size_t bucketsFor(std::uint64_t recordBytes, std::uint64_t records, std::uint64_t memory, std::size_t least) {
    const std::uint64_t need = recordBytes + records * kBytesPerEntry;
    const std::uint64_t small = std::max(kFriendlyBucketBytes, need / kMostBuckets + 1);
    const std::uint64_t perBucket = std::max<std::uint64_t>(std::min(memory / 2, small), 1);
    const std::uint64_t buckets = nextPowerOfTwo((need + perBucket - 1) / perBucket);
    return static_cast<std::size_t>(std::clamp<std::uint64_t>(buckets, least, kMostBuckets));
}

std::uint64_t fileSize(const std::string& path) {
    struct stat info;
    return ::stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode) ? static_cast<std::uint64_t>(info.st_size) : 0;
}

// One bucket file not yet sorted, with what it holds.
struct Bucket {
    std::string path;
    std::uint64_t records;
    std::uint64_t textBytes;
    unsigned usedBits;  // bits of the places that chose this bucket
};

// A set of bucket files being written, one per value of the next bits.
class Scatter {
public:
    Scatter(const ScratchDirectory& scratch, const std::string& stem, std::size_t count, unsigned usedBits,
            std::uint64_t memory)
        : usedBits_(usedBits), bits_(log2Of(count)) {
        const std::size_t buffer = std::clamp<std::size_t>(memory / 4 / count, kSmallestBuffer, kLargestBuffer);
        for (std::size_t i = 0; i < count; ++i)
            writers_.push_back(std::make_unique<BucketWriter>(scratch / (stem + "-" + std::to_string(i)), buffer));
    }

    void add(const BucketRecord& record) { writers_[bucketOf(record.place, usedBits_, bits_)]->append(record); }

    // Closes every file; the buckets in the order of their places.
    std::vector<Bucket> close() {
        std::vector<Bucket> buckets;
        for (auto& writer : writers_) {
            writer->close();
            buckets.push_back({writer->path(), writer->records(), writer->textBytes(), usedBits_ + bits_});
        }
        writers_.clear();
        return buckets;
    }

private:
    unsigned usedBits_;
    unsigned bits_;
    std::vector<std::unique_ptr<BucketWriter>> writers_;
};

// A line of a bucket in memory.
struct Entry {
    std::uint64_t place;
    std::uint64_t seq;
    std::uint64_t offset;  // of its text in the bucket's text
    std::uint32_t length;
};

class Mix {
public:
    Mix(const std::string& outDir, const MixSettings& settings, MixListener& listener)
        : settings_(settings), listener_(listener), scratch_(outDir),
          output_(scratch_, outDir, settings.linesPerFile) {}

    MixOutcome run(const std::vector<std::string>& files) {
        std::uint64_t totalBytes = 0;
        for (const std::string& file : files) totalBytes += fileSize(file);
        // About one line in 50 bytes of input; the estimate only sets how
        // finely the lines are first scattered.
        const std::size_t buckets = settings_.firstBuckets != 0
                                        ? nextPowerOfTwo(settings_.firstBuckets)
                                        : bucketsFor(totalBytes + totalBytes / 50 * kBucketRecordHeaderBytes, totalBytes / 50,
                                                     settings_.memoryBytes, 1);
        Scatter scatter(scratch_, "bucket", std::min<std::size_t>(buckets, kMostBuckets), 0, settings_.memoryBytes);
        std::uint64_t bytesBefore = 0;
        for (const std::string& file : files) {
            readInput(file, scatter, bytesBefore, totalBytes);
            bytesBefore += fileSize(file);
        }
        std::vector<Bucket> pending = scatter.close();
        writeTotal_ = 0;
        for (const Bucket& bucket : pending) writeTotal_ += bucket.records;
        for (Bucket& bucket : pending) sortAndWrite(bucket);
        outcome_.linesWritten = output_.lines();
        outcome_.files = output_.publish();
        return outcome_;
    }

private:
    void checkStop() const {
        if (settings_.stop && settings_.stop->load(std::memory_order_relaxed) != 0) throw Stopped{};
    }

    std::uint64_t placeOf(const std::string& key, std::uint64_t seq) const {
        return settings_.keepDuplicates ? shuffle_place(settings_.seed, seq)
                                        : shuffle_place(settings_.seed, text_hash(key.data(), key.size()));
    }

    void readInput(const std::string& path, Scatter& scatter, std::uint64_t bytesBefore, std::uint64_t totalBytes) {
        LineReader reader;
        if (!reader.open(path)) throw_file_error(path, "cannot read it");
        std::vector<LineRef> batch;
        std::uint64_t lineNumber = 0;
        std::string key;
        while (reader.nextBatch(batch, kLinesPerBatch)) {
            checkStop();
            for (const LineRef& line : batch) {
                ++lineNumber;
                const std::size_t length = without_carriage_return(line.text, line.length);
                if (is_blank_line(line.text, length)) continue;
                ++outcome_.linesRead;
                if (!position_key(line.text, length, key)) {
                    ++outcome_.malformedLines;
                    listener_.malformedLine(path, lineNumber);
                    continue;
                }
                const std::uint64_t seq = nextSeq_++;
                scatter.add({placeOf(key, seq), seq, line.text, static_cast<std::uint32_t>(length)});
            }
            listener_.progress({MixProgress::Phase::Reading, bytesBefore + reader.consumed(), totalBytes, &path});
        }
        if (reader.failed()) throw_file_error(path, "cannot read it");
    }

    // Sorts a bucket and writes its lines, or scatters it again by the next
    // bits of its places when its lines do not fit the memory.
    void sortAndWrite(const Bucket& bucket) {
        checkStop();
        const std::uint64_t need = bucket.textBytes + bucket.records * kBytesPerEntry;
        const bool splittable = bucket.usedBits < kPlaceBits;
        // Repeated positions take no memory, so a bucket of many may fit all the same.
        const bool mayFit = need <= settings_.memoryBytes || !settings_.keepDuplicates;
        if ((mayFit || !splittable) && load(bucket, splittable)) {
            writeLoaded(bucket.records);
            ::unlink(bucket.path.c_str());
        } else {
            split(bucket);
        }
    }

    // Reads a bucket into entries_ and text_, repeated positions left out;
    // false, with them emptied, when it does not fit the memory and bounded.
    bool load(const Bucket& bucket, bool bounded) {
        const std::uint64_t need = bucket.textBytes + bucket.records * kBytesPerEntry;
        std::uint64_t entryRoom = bucket.records;
        std::uint64_t textRoom = bucket.textBytes;
        if (bounded && need > settings_.memoryBytes) {
            // Room in proportion to what the records hold, within the memory.
            const double share = static_cast<double>(settings_.memoryBytes) / static_cast<double>(need);
            entryRoom = static_cast<std::uint64_t>(static_cast<double>(bucket.records) * share);
            textRoom = static_cast<std::uint64_t>(static_cast<double>(bucket.textBytes) * share);
        }
        entries_.clear();
        text_.clear();
        entries_.reserve(entryRoom);
        text_.reserve(textRoom);
        table_.assign(settings_.keepDuplicates ? 0 : nextPowerOfTwo(2 * entryRoom + 2), 0);
        BucketReader reader(bucket.path);
        BucketRecord record;
        std::string key;
        std::uint64_t seen = 0;
        while (reader.next(record)) {
            if (++seen % (1u << 16) == 0) checkStop();
            if (!settings_.keepDuplicates && repeated(record, key)) {
                ++outcome_.repeatedLines;
                continue;
            }
            if (entries_.size() == entryRoom || text_.size() + record.length > textRoom) {
                if (bounded) return release();
                grow(record.length);
            }
            const std::uint64_t index = entries_.size();
            entries_.push_back({record.place, record.seq, text_.size(), record.length});
            text_.insert(text_.end(), record.text, record.text + record.length);
            if (!settings_.keepDuplicates) remember(index);
        }
        return true;
    }

    bool release() {
        // What was counted as repeated is counted again when the parts are sorted.
        outcome_.repeatedLines = repeatedBefore_;
        std::vector<Entry>().swap(entries_);
        std::vector<char>().swap(text_);
        std::vector<std::uint32_t>().swap(table_);
        return false;
    }

    // Only for a bucket that cannot be split further.
    void grow(std::size_t length) {
        entries_.reserve(std::max<std::size_t>(2 * entries_.capacity(), 16));
        text_.reserve(std::max<std::size_t>(2 * text_.capacity(), text_.size() + length));
    }

    // Whether the record's position is among the entries already, by its
    // place first and its key after: equal places are never trusted alone.
    bool repeated(const BucketRecord& record, std::string& key) {
        const std::size_t mask = table_.size() - 1;
        bool keyKnown = false;
        std::string other;
        for (std::size_t slot = record.place & mask; table_[slot] != 0; slot = (slot + 1) & mask) {
            const Entry& entry = entries_[table_[slot] - 1];
            if (entry.place != record.place) continue;
            if (!keyKnown) {
                position_key(record.text, record.length, key);
                keyKnown = true;
            }
            position_key(text_.data() + entry.offset, entry.length, other);
            if (other == key) return true;
        }
        return false;
    }

    void remember(std::uint64_t index) {
        if (2 * (entries_.size() + 1) > table_.size()) rehash(2 * table_.size());
        const std::size_t mask = table_.size() - 1;
        std::size_t slot = entries_[index].place & mask;
        while (table_[slot] != 0) slot = (slot + 1) & mask;
        table_[slot] = static_cast<std::uint32_t>(index + 1);
    }

    void rehash(std::size_t size) {
        table_.assign(size, 0);
        for (std::size_t i = 0; i < entries_.size(); ++i) {
            std::size_t slot = entries_[i].place & (size - 1);
            while (table_[slot] != 0) slot = (slot + 1) & (size - 1);
            table_[slot] = static_cast<std::uint32_t>(i + 1);
        }
    }

    void writeLoaded(std::uint64_t records) {
        std::sort(entries_.begin(), entries_.end(),
                  [](const Entry& a, const Entry& b) { return a.place != b.place ? a.place < b.place : a.seq < b.seq; });
        for (const Entry& entry : entries_) output_.write(text_.data() + entry.offset, entry.length);
        writeDone_ += records;
        repeatedBefore_ = outcome_.repeatedLines;
        listener_.progress({MixProgress::Phase::Writing, writeDone_, writeTotal_, nullptr});
    }

    void split(const Bucket& bucket) {
        const std::size_t count = bucketsFor(bucket.textBytes + bucket.records * kBucketRecordHeaderBytes, bucket.records,
                                             settings_.memoryBytes, 2);
        const unsigned bits = std::min(log2Of(count), kPlaceBits - bucket.usedBits);
        Scatter scatter(scratch_, bucket.path.substr(bucket.path.rfind('/') + 1), std::size_t{1} << bits,
                        bucket.usedBits, settings_.memoryBytes);
        {
            BucketReader reader(bucket.path);
            BucketRecord record;
            std::uint64_t seen = 0;
            while (reader.next(record)) {
                if (++seen % (1u << 16) == 0) checkStop();
                scatter.add(record);
            }
        }
        const std::vector<Bucket> parts = scatter.close();
        ::unlink(bucket.path.c_str());
        for (const Bucket& part : parts) sortAndWrite(part);
    }

    const MixSettings& settings_;
    MixListener& listener_;
    ScratchDirectory scratch_;
    OutputFiles output_;
    MixOutcome outcome_;
    std::uint64_t nextSeq_ = 0;
    std::uint64_t writeTotal_ = 0;
    std::uint64_t writeDone_ = 0;
    std::uint64_t repeatedBefore_ = 0;
    std::vector<Entry> entries_;
    std::vector<char> text_;
    std::vector<std::uint32_t> table_;  // entry index + 1 by place; 0 for an empty slot
};

}  // namespace

MixOutcome mix_logs(const std::vector<std::string>& files, const std::string& outDir, const MixSettings& settings,
                    MixListener& listener) {
    prepare_output_directory(outDir);
    try {
        Mix mix(outDir, settings, listener);
        return mix.run(files);
    } catch (const Stopped&) {
        MixOutcome outcome;
        outcome.stopped = true;
        return outcome;
    }
}
