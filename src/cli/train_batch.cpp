#include "cli/train_batch.h"

#include "cli/batch_files.h"
#include "cli/modes.h"
#include "cli/network_snapshot.h"
#include "net/network.h"

#include <exception>
#include <iostream>
#include <vector>

TrainOutcome train_directory(const std::string& directory, const std::string& bpn_file, std::uint32_t threads,
                             std::uint32_t epochs) {
    TrainOutcome outcome;
    try {
        const int spare = static_cast<int>(threads) - 1;
        bpn0 = std::make_unique<BPN>(bpn_file.c_str(), spare);
        // What a failed pass goes back to: the network as loaded until a
        // checkpoint is written, then the network as the checkpoint holds it.
        // A pass that fails before any checkpoint of this batch thus keeps
        // the user's network, not whatever an earlier run left in ./bpn~.
        NetworkSnapshot lastGood = NetworkSnapshot::of(*bpn0);

        DirectoryListing listing(directory);
        if (!listing.open()) return outcome;
        const SampleFileChoice files = choose_sample_files(listing);
        std::cout << "Start training over " << files.count << files.kind << time_stamp(std::time(nullptr));
        BatchProgress batch(ProgressLine::enabled() ? batch_bytes(listing, files.ending, epochs) : 0);

        listing.forEach(files.ending, [&](const std::string& name, const std::string& path) {
            std::cout << "Training over " << name << ": ";
            for (std::uint32_t pass = 0; pass < epochs; ++pass) {
                const RunPlace place{pass + 1, epochs, &batch};
                const bool learned = watch_file_run(name, path, place, [&](FileRunReport& report) {
                    return files.sampleFiles ? bpn0->TrainOverFile(path, &report)
                                             : bpn0->TrainOverRawFile(path, &report);
                });
                if (learned) {
                    std::string whyNot;
                    if (bpn0->SaveToFile(kCheckpointPath, &whyNot)) {
                        outcome.checkpointWritten = true;
                        lastGood = NetworkSnapshot::asWritten(*bpn0);
                    } else {
                        std::cerr << "velmar: cannot write the checkpoint " << whyNot << std::endl;
                    }
                    std::cout << time_stamp(std::time(nullptr));
                    continue;
                }
                lastGood.restore(*bpn0);
                std::cout << "error " << time_stamp(std::time(nullptr));
            }
        });
        outcome.ok = true;
    } catch (const std::exception& e) {
        std::cout << e.what() << std::endl;
    }
    return outcome;
}
