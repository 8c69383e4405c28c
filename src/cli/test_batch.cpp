#include "cli/test_batch.h"

#include "cli/batch_files.h"
#include "cli/modes.h"
#include "net/network.h"

#include <exception>
#include <iostream>

int test_directory(const std::string& directory, const std::string& bpn_file, std::uint32_t threads) {
    int status = 0;
    try {
        bpn0 = std::make_unique<BPN>(bpn_file.c_str(), static_cast<int>(threads) - 1);
        DirectoryListing listing(directory);
        if (listing.open()) {
            const SampleFileChoice files = choose_sample_files(listing);
            std::cout << "Start testing over " << files.count << files.kind << time_stamp(std::time(nullptr));
            BatchProgress batch(ProgressLine::enabled() ? batch_bytes(listing, files.ending, 1) : 0);

            double totalError = 0.0;
            std::int64_t totalLines = 0;
            listing.forEach(files.ending, [&](const std::string& name, const std::string& path) {
                std::int64_t lines = 0;
                const double error = watch_file_run(name, path, RunPlace{0, 0, &batch}, [&](FileRunReport& report) {
                    return files.sampleFiles ? bpn0->TestOverFile(path, lines, &report)
                                             : bpn0->TestOverRawFile(path, lines, &report);
                });
                double value = error;
                if (lines > 0) {
                    totalError += error;
                    totalLines += lines;
                    value = error / static_cast<double>(lines);
                }
                std::cout << "Mean error over " << name << ": " << format_real(value) << std::endl;
            });
            const double total = totalLines != 0 ? totalError / static_cast<double>(totalLines) : totalError;
            std::cout << "Total mean error: " << format_real(total) << std::endl;
            std::cout << time_stamp(std::time(nullptr));
        } else {
            status = 2;
        }
    } catch (const std::exception& e) {
        std::cout << e.what() << std::endl;
        status = 1;
    }
    bpn0.reset();
    return status;
}
