#include "cli/modes.h"

#include "cli/convert_batch.h"
#include "cli/counts.h"
#include "cli/test_batch.h"
#include "cli/train_batch.h"
#include "cli/usage.h"
#include "net/network.h"

#include <exception>
#include <iostream>
#include <optional>
#include <string>

std::unique_ptr<BPN> bpn0;

namespace {

// Writes bpn0 to path and releases it. A failed write is told on standard
// error, with hint appended, and gives status 1.
int write_network(const std::string& path, const std::string& hint = "") {
    try {
        std::string whyNot;
        const bool saved = bpn0->SaveToFile(path.c_str(), &whyNot);
        bpn0.reset();
        if (saved) return 0;
        std::cerr << "velmar: cannot write the network file " << whyNot << hint << std::endl;
    } catch (const std::exception& e) {
        bpn0.reset();
        std::cerr << "velmar: " << e.what() << std::endl;
    }
    return 1;
}

int create_mode(const std::string& path) {
    try {
        bpn0 = std::make_unique<BPN>(1);
    } catch (const std::exception& e) {
        std::cerr << "velmar: " << e.what() << std::endl;
        return 1;
    }
    return write_network(path);
}

// A count argument, or nothing after telling the user why it is no count.
std::optional<std::uint32_t> count_argument(const char* name, const char* text) {
    const auto count = convert_count(text);
    if (!count)
        std::cerr << "velmar: " << name << " must be a whole number from 0 to 4294967295, not `" << text << "'"
                  << std::endl;
    return count;
}

// Trains, then writes the trained network over bpn_file; a failed batch
// writes nothing.
int train_mode(const std::string& directory, const std::string& bpn_file, std::uint32_t threads,
               std::uint32_t epochs) {
    const TrainOutcome outcome = train_directory(directory, bpn_file, threads, epochs);
    if (!outcome.ok) return 1;
    return write_network(bpn_file, outcome.checkpointWritten
                                       ? std::string("; the network of the last successful pass is in ") +
                                             kCheckpointPath
                                       : std::string());
}

}  // namespace

int run_velmar(int argc, char** argv) {
    if (argc <= 2) {
        print_arguments();
        return 0;
    }
    const std::string mode = argv[1];
    if (mode == "create") return create_mode(argv[2]);
    if (mode != "convert" && mode != "train" && mode != "test") {
        print_arguments();
        return 0;
    }

    // Counts are checked only by the modes that use them: convert ignores
    // both, test ignores epochs.
    std::uint32_t threads = 1;
    std::uint32_t epochs = 1;
    if (argc >= 5 && mode != "convert") {
        const auto count = count_argument("threads", argv[4]);
        if (!count) return 1;
        threads = *count < kMaxThreads ? *count : kMaxThreads;
    }
    if (argc >= 6 && mode == "train") {
        const auto count = count_argument("epochs", argv[5]);
        if (!count) return 1;
        epochs = *count;
    }
    const std::string directory = normalize_directory(argv[2]);
    if (mode == "convert") return convert_directory(directory);
    if (argc < 4) {
        std::cerr << "velmar: " << mode << " needs a bpn_file after the log_directory" << std::endl;
        return 1;
    }
    const std::string bpn_file = argv[3];
    if (mode == "test") return test_directory(directory, bpn_file, threads);
    return train_mode(directory, bpn_file, threads, epochs);
}
