// Mixing log files: every position of the inputs once, in an order drawn
// from a seed, split into log files velmar reads.
//
// velmar learns a file's lines in the order they stand, and lines in the
// order games were played train a network worse than guessing. A mix
// scatters the lines into temporary buckets by their place in the seed's
// order (ascending places, bucket by bucket), then sorts each bucket in
// memory and writes it out; a bucket that does not fit the memory given is
// scattered again by the next bits of the places. Equal positions get the
// same place, so they meet in one bucket, where the first of them in the
// input is kept. The places depend on the seed and the lines alone, so the
// output does not depend on the memory given.
#pragma once

#include <atomic>
#include <cstdint>
#include <string>
#include <vector>

// The memory of a mix, in megabytes: by default, and at most.
inline constexpr std::uint64_t kDefaultMixMemoryMegabytes = 1024;
inline constexpr std::uint64_t kMostMixMemoryMegabytes = std::uint64_t{1} << 30;

struct MixSettings {
    std::uint64_t seed = 0;
    std::uint64_t linesPerFile = 1000000;               // lines of every output file but the last
    std::uint64_t memoryBytes = kDefaultMixMemoryMegabytes << 20;  // the lines held in memory at once, and the buffers
    bool keepDuplicates = false;                          // every line, repeated positions too
    // How many buckets the inputs are first scattered into (a power of two
    // up to 256); 0 chooses from the inputs' size and the memory. Tests set it
    // to make buckets that do not fit.
    unsigned firstBuckets = 0;
    // When given and not 0, the mix stops at its next batch of lines and
    // writes nothing.
    const std::atomic<int>* stop = nullptr;
};

struct MixProgress {
    enum class Phase { Reading, Writing };
    Phase phase;
    std::uint64_t done;        // bytes of the inputs read, or lines sorted and written (repeats included)
    std::uint64_t total;       // bytes of all inputs, or lines to go through
    const std::string* file;   // while reading: the input file
};

class MixListener {
public:
    virtual ~MixListener() = default;
    // A line of an input that is no position with a score; it is left out.
    virtual void malformedLine(const std::string& /*path*/, std::uint64_t /*lineNumber*/) {}
    // After every batch of lines.
    virtual void progress(const MixProgress&) {}
};

struct MixOutcome {
    std::uint64_t linesRead = 0;       // lines of the inputs, blank ones not counted
    std::uint64_t malformedLines = 0;  // left out
    std::uint64_t repeatedLines = 0;   // left out: their position stood earlier in the inputs
    std::uint64_t linesWritten = 0;
    std::vector<std::string> files;    // the names written into the output directory, in order
    bool stopped = false;              // the stop came; nothing was written
};

// The files named by a mix's inputs, in order: a file as it is; a
// directory's .log files in the order of their names. Throws GenError for
// an input that cannot be read, a .bpnl file (no FENs), or when no file is
// named at all.
std::vector<std::string> list_mix_inputs(const std::vector<std::string>& inputs);

// Mixes the files into outDir, prepared as above. Every
// output file appears at once when the whole mix is done: a run cut short
// leaves no output file. Throws GenError naming the file and the reason when
// a file cannot be read or written.
MixOutcome mix_logs(const std::vector<std::string>& files, const std::string& outDir, const MixSettings& settings,
                    MixListener& listener);
