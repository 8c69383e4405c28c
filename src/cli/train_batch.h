#pragma once

#include <cstdint>
#include <string>

struct TrainOutcome {
    bool ok = false;                // the batch ran to its end
    bool checkpointWritten = false; // a pass of this batch left its network in ./bpn~
};

// The checkpoint every successful pass writes, in the working directory.
inline constexpr const char* kCheckpointPath = "./bpn~";

// The train mode's batch: trains bpn0, built from bpn_file, over the sample
// files of the directory (the normalised directory string), epochs passes
// per file. On success bpn0 holds the trained network for the caller to
// write; on failure the caller writes nothing.
TrainOutcome train_directory(const std::string& directory, const std::string& bpn_file, std::uint32_t threads,
                             std::uint32_t epochs);
