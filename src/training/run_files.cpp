/*
 * Decides before a run whether a file it will write would land on something it must not.
 * run_files_conflict makes its checks in a fixed order: the curve, then the best network and a
 * chosen checkpoint, then those two against each other. It returns the message of the first
 * conflict, or an empty string. The helpers look at paths, directories and a file's first line,
 * and write nothing.
 */
#include "training/run_files.h"

#include "training/directory.h"

#include <filesystem>
#include <fstream>

namespace {

namespace fs = std::filesystem;

// Whether two paths name one file, existing or not.
bool sameFile(const std::string& a, const std::string& b) {
    std::error_code error;
    // equivalent sees through links and spellings but needs the file to exist. For files still to
    // be written, the resolved paths are compared instead: in a plain directory /data, both
    // /data/./new.csv and /data/new.csv become /data/new.csv.
    if (fs::equivalent(a, b, error)) return true;
    const fs::path first = fs::weakly_canonical(a, error);
    if (error) return a == b;
    const fs::path second = fs::weakly_canonical(b, error);
    if (error) return a == b;
    return first == second;
}

bool inDirectory(const std::string& path, const std::string& directory) {
    fs::path parent = fs::path(path).parent_path();
    // A bare file name has an empty parent path, which means the current directory.
    if (parent.empty()) parent = ".";
    std::error_code error;
    return fs::equivalent(parent, directory, error);
}

// Whether the file is missing, empty or starts as a network file does.
bool mayHoldANetwork(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return true;
    std::string first;
    std::getline(in, first);
    // A line of spaces only gives npos and counts as something else. The test against npos must
    // come first, since compare throws for a position past the end.
    const auto start = first.find_first_not_of(' ');
    return first.empty() || (start != std::string::npos && first.compare(start, 11, "init_scale:") == 0);
}

}  // namespace

std::string run_files_conflict(const RunFiles& files) {
    // Gives the directory as the caller spelled it, for the message, or an empty string. Only
    // names ending in .log or .bpnl can conflict: net.txt in the training directory passes.
    const auto sampleDirectoryOf = [&files](const std::string& path) -> std::string {
        if (!has_ending(path, ".log") && !has_ending(path, ".bpnl")) return "";
        for (const std::string& directory : {files.directory, files.validate})
            if (!directory.empty() && inDirectory(path, directory)) return directory;
        return "";
    };
    if (!files.curve.empty()) {
        const struct {
            const std::string& path;
            const char* what;
        } others[] = {{files.target, "the network file trained"},
                      {files.checkpoint, "the checkpoint"},
                      {files.best, "the best network's file"}};
        for (const auto& other : others)
            if (!other.path.empty() && sameFile(files.curve, other.path))
                return files.curveOption + " " + files.curve + " names " + other.what +
                       "; give the curve a name of its own";
        const std::string directory = sampleDirectoryOf(files.curve);
        if (!directory.empty())
            return files.curveOption + " " + files.curve + " would stand among the samples of " + directory +
                   "; give the curve another name or place";
    }
    // The networks the run writes besides its target, as far as the
    // caller chose their names.
    const std::string chosenCheckpoint = files.checkpointChosen ? files.checkpoint : std::string();
    const struct {
        const std::string& path;
        const char* what;
    } networks[] = {{files.best, "the best network by validation"}, {chosenCheckpoint, "the checkpoint"}};
    // chosenCheckpoint is empty when the caller kept the default name, so that file skips these
    // checks.
    for (const auto& network : networks) {
        if (network.path.empty()) continue;
        const std::string directory = sampleDirectoryOf(network.path);
        if (!directory.empty())
            return network.path + " would stand among the samples of " + directory + "; velmar keeps " +
                   network.what + " there: give it another name or place";
        if (!mayHoldANetwork(network.path))
            return network.path + " holds something else than a network; velmar keeps " + network.what +
                   " there: move that file away first";
    }
    if (!chosenCheckpoint.empty() && !files.best.empty() && sameFile(files.best, chosenCheckpoint))
        return files.best + " is named for both the best network and the checkpoint; give each a file of its own";
    return "";
}
