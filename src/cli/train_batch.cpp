#include "cli/train_batch.h"

#include "cli/batch_files.h"
#include "cli/modes.h"
#include "net/network.h"

#include <exception>
#include <iostream>
#include <vector>

namespace {

// The weights and biases of a network, to fall back to when a pass fails
// before this batch has written any checkpoint of its own: whatever an
// earlier run left in ./bpn~ (possibly another topology), or a fresh random
// network, would otherwise replace the user's network.
struct Snapshot {
    std::vector<RowMatrix> weights;
    std::vector<std::vector<double>> biases;

    explicit Snapshot(const BPN& net) {
        for (const bpnLayer& layer : net.layers) {
            weights.push_back(layer.weights);
            biases.push_back(layer.biases);
        }
    }
    // Puts the network back as it was loaded: its weights, and no momentum.
    void restore(BPN& net) const {
        for (unsigned i = 0; i < net.layers_num; ++i) {
            bpnLayer& layer = net.layers[i];
            layer.weights = weights[i];
            layer.biases = biases[i];
            layer.weightChanges = RowMatrix(layer.weightChanges.rows(), layer.weightChanges.cols(), 0.0);
        }
    }
};

}  // namespace

TrainOutcome train_directory(const std::string& directory, const std::string& bpn_file, std::uint32_t threads,
                             std::uint32_t epochs) {
    TrainOutcome outcome;
    try {
        const int spare = static_cast<int>(threads) - 1;
        bpn0 = std::make_unique<BPN>(bpn_file.c_str(), spare);
        const Snapshot start(*bpn0);

        DirectoryListing listing(directory);
        if (!listing.open()) return outcome;
        const SampleFileChoice files = choose_sample_files(listing);
        std::cout << "Start training over " << files.count << files.kind << time_stamp(std::time(nullptr));

        listing.forEach(files.ending, [&](const std::string& name, const std::string& path) {
            std::cout << "Training over " << name << ": ";
            for (std::uint32_t pass = 0; pass < epochs; ++pass) {
                const bool learned = watch_file_run(name, path, [&](FileRunReport& report) {
                    return files.sampleFiles ? bpn0->TrainOverFile(path, &report)
                                             : bpn0->TrainOverRawFile(path, &report);
                });
                if (learned) {
                    std::string whyNot;
                    if (bpn0->SaveToFile(kCheckpointPath, &whyNot))
                        outcome.checkpointWritten = true;
                    else
                        std::cerr << "velmar: cannot write the checkpoint " << whyNot << std::endl;
                    std::cout << time_stamp(std::time(nullptr));
                    continue;
                }
                if (outcome.checkpointWritten) {
                    bpn0.reset();
                    bpn0 = std::make_unique<BPN>(kCheckpointPath, spare);
                } else {
                    start.restore(*bpn0);
                }
                std::cout << "error " << time_stamp(std::time(nullptr));
            }
        });
        outcome.ok = true;
    } catch (const std::exception& e) {
        std::cout << e.what() << std::endl;
    }
    return outcome;
}
