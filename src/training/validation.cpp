#include "training/validation.h"

#include "data/file_run.h"
#include "data/line_reader.h"
#include "training/directory.h"
#include "training/figures.h"

#include <cerrno>
#include <cstring>
#include <dirent.h>

std::unique_ptr<ValidationSet> ValidationSet::open(const std::string& directory, std::uint32_t threads,
                                                   std::string& whyNot) {
    std::unique_ptr<ValidationSet> set(new ValidationSet);
    set->directory_ = normalize_directory(directory);
    set->threads_ = threads;
    DIR* listing = ::opendir(set->directory_.c_str());
    if (!listing) {
        whyNot = "cannot read the validation directory " + directory + ": " + std::strerror(errno);
        return nullptr;
    }
    std::vector<std::string> samples;
    std::vector<std::string> logs;
    while (const dirent* entry = ::readdir(listing)) {
        const std::string name = entry->d_name;
        if (has_ending(name, ".bpnl")) samples.push_back(set->directory_ + name);
        if (has_ending(name, ".log")) logs.push_back(set->directory_ + name);
    }
    ::closedir(listing);
    set->sampleFiles_ = !samples.empty();
    set->paths_ = set->sampleFiles_ ? samples : logs;
    bool usable = false;
    for (const std::string& path : set->paths_) {
        LineReader reader;
        usable = usable || reader.open(path);
    }
    if (!usable) {
        whyNot = "the validation directory " + directory + " has no .bpnl or .log file that can be read";
        return nullptr;
    }
    return set;
}

std::optional<double> ValidationSet::meanError(const BPN& trained, const NetworkSnapshot& values,
                                               std::vector<std::string>& warnings, const FileRun& run) {
    if (!net_) {
        std::vector<unsigned> sizes;
        std::unique_ptr<bool[]> biases(new bool[trained.layers_num]);
        std::vector<outFunction> funcs;
        for (unsigned i = 0; i < trained.layers_num; ++i) {
            sizes.push_back(trained.layers[i].size);
            biases[i] = trained.layers[i].bias;
            funcs.push_back(trained.layers[i].func);
        }
        net_ = std::make_unique<BPN>(sizes.data(), biases.get(), funcs.data(), trained.layers_num, trained.eta,
                                     trained.alpha, trained.scale_factor, static_cast<int>(threads_) - 1);
    }
    values.restore(*net_);
    // As the test batch sums them: every line weighs the same.
    double errorSum = 0;
    std::int64_t lines = 0;
    for (const std::string& path : paths_) {
        FileRunReport report;
        errorSum += run(path, report, [&](FileRunReport& file) {
            return sampleFiles_ ? net_->TestOverFile(path, lines, &file) : net_->TestOverRawFile(path, lines, &file);
        });
        if (report.stopped) return std::nullopt;
        if (!reported_ && report.skippedLines != 0) warnings.push_back(skipped_lines_warning(path, report.skippedLines));
    }
    reported_ = true;
    return lines != 0 ? errorSum / static_cast<double>(lines) : errorSum;
}
