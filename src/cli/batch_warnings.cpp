#include "cli/batch_warnings.h"

#include "cli/counts.h"
#include "training/directory.h"

#include <filesystem>
#include <iostream>
#include <sys/stat.h>

namespace {

void tell(const std::string& message) {
    std::cout.flush();
    std::cerr << "velmar: " << message << std::endl;
}

// Whether the .bpnl beside a .log file is missing or older than it.
bool logNotConverted(const std::string& logPath) {
    struct stat log;
    struct stat sample;
    const std::string samplePath = logPath.substr(0, logPath.size() - 4) + ".bpnl";
    if (::stat(samplePath.c_str(), &sample) != 0) return true;
    return ::stat(logPath.c_str(), &log) == 0 && log.st_mtim.tv_sec > sample.st_mtim.tv_sec;
}

}  // namespace

void warn_count_text(const char* name, const char* text, std::uint32_t value) {
    if (all_digits(text)) return;
    tell(std::string(name) + " `" + text + "' is not a whole number: taken as " + std::to_string(value));
}

void warn_unused_files(const DirectoryListing& listing, const SampleFileChoice& files, const char* doing) {
    if (files.passedOver != 0)
        tell(listing.directory() + ": " + std::to_string(files.passedOver) +
             (files.passedOver == 1 ? " .bpnl file is" : " .bpnl files are") +
             " not used: .bpnl files hold the inputs of the 262 code, which this network does not read; it reads "
             "the .log files");
    if (files.count == 0) {
        tell(listing.directory() + " holds no " + (files.passedOver != 0 ? "" : ".bpnl or ") + ".log file: nothing to " +
             doing);
        return;
    }
    if (!files.sampleFiles) return;
    unsigned unused = 0;
    listing.forEach(".log", [&](const std::string&, const std::string& path) { unused += logNotConverted(path); });
    if (unused == 0) return;
    tell(listing.directory() + ": " + std::to_string(unused) + (unused == 1 ? " .log file is" : " .log files are") +
         " not used: the directory's .bpnl files are, and " + (unused == 1 ? "it has" : "they have") +
         " no .bpnl beside " + (unused == 1 ? "it" : "them") + " or a newer one; run velmar convert " +
         listing.directory());
}

void warn_missing_network_for_test(const std::string& path) {
    struct stat info;
    if (::stat(path.c_str(), &info) == 0) return;
    tell(path + " does not exist: testing a fresh network with random weights");
}

void warn_validation_is_training(const std::string& directory, const std::string& validate) {
    std::error_code error;
    if (validate.empty() || !std::filesystem::equivalent(directory, validate, error)) return;
    tell("--validate " + validate + " is the training directory: its error tells nothing of positions the network has "
         "not seen");
}
