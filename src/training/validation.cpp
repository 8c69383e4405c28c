/*
 * Measures a network's mean error over a fixed list of files, on a private copy, so that the
 * network being trained is only read. open() lists the directory once and refuses it when no
 * chosen file can be opened; problemFor() tells whether a network of another encoding has a
 * readable .log file. Each meanError() loads the snapshot's values into the copy, then adds up
 * errors, baselines and line counts file by file through the caller's run. What the warnings have
 * told is remembered between calls.
 */
#include "training/validation.h"

#include "data/file_run.h"
#include "data/line_reader.h"
#include "training/directory.h"
#include "training/figures.h"

#include <cerrno>
#include <cstring>

std::unique_ptr<ValidationSet> ValidationSet::open(const std::string& directory, std::uint32_t threads,
                                                   std::string& whyNot) {
    std::unique_ptr<ValidationSet> set(new ValidationSet);
    set->directory_ = normalize_directory(directory);
    set->threads_ = threads;
    // Listed once: every pass is scored on the same files.
    DirectoryListing listing(set->directory_);
    if (!listing.open()) {
        whyNot = "cannot read the validation directory " + directory + ": " + std::strerror(errno);
        return nullptr;
    }
    const SampleFileChoice files = choose_sample_files(listing);
    set->sampleFiles_ = files.sampleFiles;
    listing.forEach(files.ending, [&set](const std::string&, const std::string& path) { set->paths_.push_back(path); });
    // The .log files are listed whatever was chosen above, because the encoding of the network to
    // score is not known yet.
    listing.forEach(".log", [&set](const std::string&, const std::string& path) { set->logPaths_.push_back(path); });
    bool usable = false;
    for (const std::string& path : set->paths_) {
        LineReader reader;
        // The first file that opens settles it and the rest are not tried; an empty list leaves
        // usable false.
        usable = usable || reader.open(path);
    }
    if (!usable) {
        whyNot = "the validation directory " + directory + " has no .bpnl or .log file that can be read";
        return nullptr;
    }
    return set;
}

std::optional<MeanErrors> ValidationSet::meanError(const BPN& trained, const NetworkSnapshot& values,
                                                   std::vector<std::string>& warnings, const FileRun& run) {
    // Its values come from the snapshot every time.
    if (!net_) net_ = std::make_unique<BPN>(trained, threads_);
    values.restore(*net_);
    // As the test batch sums them: every line weighs the same.
    double errorSum = 0;
    BaselineSums baselines;
    std::int64_t lines = 0;
    const bool sampleFiles = sampleFiles_ && trained.encoding == InputEncoding::Code262;
    for (const std::string& path : trained.encoding == InputEncoding::Code262 ? paths_ : logPaths_) {
        FileRunReport report;
        // test_over_file counts into lines itself, so the count before the file is kept: if 500
        // lines stood and the file breaks after 120 more, lines goes back to 500 and still matches
        // errorSum, which does not take the broken file's sum.
        const std::int64_t linesBefore = lines;
        const double fileSum = run(path, report, [&](FileRunReport& file) {
            return test_over_file(*net_, path, sampleFiles ? LineKind::Sample : LineKind::Log, lines, &file);
        });
        // Leaves before reported_ is set, so the next validation still tells of skipped lines.
        if (report.stopped) return std::nullopt;
        // A file read in part gives no figure of it, as in a test.
        if (report.readError != 0) {
            lines = linesBefore;
            // Kept apart from reported_: a file that first fails at a later pass is still told,
            // once.
            if (toldUnreadable_.insert(path).second)
                warnings.push_back(unreadable_file_text(path, report) + "; it takes no part in the validation error");
        } else {
            errorSum += fileSum;
            baselines += report.progress.baselines;
        }
        if (!reported_ && report.skippedLines != 0) warnings.push_back(skipped_lines_warning(path, report.skippedLines));
        if (!reported_ && report.noNumberScores != 0)
            warnings.push_back(no_number_scores_warning(path, report.noNumberScores));
    }
    if (!reported_ && lines == 0)
        warnings.push_back("the validation files of " + directory_ + " hold no line that can be scored: no validation error");
    reported_ = true;
    return mean_errors(static_cast<std::uint64_t>(lines), errorSum, baselines);
}

std::string ValidationSet::problemFor(const BPN& net) const {
    if (net.encoding == InputEncoding::Code262) return "";
    for (const std::string& path : logPaths_) {
        LineReader reader;
        if (reader.open(path)) return "";
    }
    return "the validation directory " + directory_ + " has no .log file that can be read; a " +
           encoding_name(net.encoding) + " network cannot read its .bpnl files";
}
