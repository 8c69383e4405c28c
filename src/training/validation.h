// Judging a training run on positions it does not learn from: after every
// pass, the network is scored on the files of a validation directory and
// its mean error reported, the very figure `velmar test` prints as "Total
// mean error" for that directory and the network's file.
//
// The figure is taken of the network as its file holds it (every value
// through its 6-digit text), on a network of its own: the trained network
// is only read, never changed, so training goes on exactly as without
// validation, and the network kept as the best scores under `velmar test`
// exactly what the run reported for it.
#pragma once

#include "data/file_run.h"
#include "net/network.h"
#include "training/figures.h"
#include "training/network_snapshot.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

class ValidationSet {
public:
    // Lists the directory's sample files as test chooses them (its .bpnl
    // files when it has any, otherwise its .log files; for a network of
    // another encoding than the 262 code, its .log files). Null, with a
    // message naming the directory in whyNot, when it cannot be read or has
    // no such file that can be opened.
    static std::unique_ptr<ValidationSet> open(const std::string& directory, std::uint32_t threads,
                                               std::string& whyNot);

    // How each file is scored: calls test(report) and returns what it
    // returns. The caller may watch the file through report.onProgress
    // meanwhile, and cut it short through report.stop.
    using FileRun = std::function<double(const std::string& path, FileRunReport& report,
                                         const std::function<double(FileRunReport&)>& test)>;

    // The mean error, over every line of the files, of the network `trained`
    // with the values of `values` (a snapshot of it as written): the total
    // of a test run; with the baselines' on the same lines. No figure (0
    // samples) when the files hold no line that can be scored; nothing when
    // a stop cut a file short. Malformed lines, and files that cannot be
    // read (which take no part), are told in warnings, the first time only.
    std::optional<MeanErrors> meanError(const BPN& trained, const NetworkSnapshot& values,
                                        std::vector<std::string>& warnings, const FileRun& run);

    // The files of the set that could not be read at some validation.
    const std::set<std::string>& unreadableFiles() const { return toldUnreadable_; }

    // Why the set cannot score the network, or empty: a network of
    // another encoding than the 262 code reads only .log files.
    std::string problemFor(const BPN& net) const;

    // The network last scored, as its file would hold it.
    const BPN& network() const { return *net_; }

    const std::string& directory() const { return directory_; }

private:
    ValidationSet() = default;

    std::string directory_;
    std::vector<std::string> paths_;     // the files test would choose for the 262 code
    bool sampleFiles_ = false;           // whether those are .bpnl files
    std::vector<std::string> logPaths_;  // the .log files, for a network of another encoding
    std::uint32_t threads_ = 1;
    std::unique_ptr<BPN> net_;   // built on the first scoring, with the trained network's layers
    bool reported_ = false;      // malformed lines are told once, not after every pass
    std::set<std::string> toldUnreadable_;  // the files that could not be read, each told once
};
