// Helpers shared by the test suites: scratch directories, files, and runs of
// the built velmar binary.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#include <utility>
#include <vector>

namespace testing_support {

// A fresh directory removed when the test ends.
class ScratchDir {
public:
    ScratchDir() {
        std::string pattern = (std::filesystem::temp_directory_path() / "velmar-test-XXXXXX").string();
        path_ = ::mkdtemp(pattern.data());
    }
    ~ScratchDir() {
        std::error_code ignored;
        std::filesystem::permissions(path_, std::filesystem::perms::owner_all, ignored);
        std::filesystem::remove_all(path_, ignored);
    }
    const std::filesystem::path& path() const { return path_; }
    std::string operator/(const std::string& name) const { return (path_ / name).string(); }

private:
    std::filesystem::path path_;
};

inline std::string readFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

inline void writeFile(const std::string& path, const std::string& text) {
    std::ofstream out(path, std::ios::binary);
    out << text;
}

inline std::vector<std::string> splitLines(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

// How many times part stands in text, overlapping runs counted.
inline std::size_t occurrences(const std::string& text, const std::string& part) {
    std::size_t count = 0;
    for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++count;
    return count;
}

// The names a directory holds, hidden ones included, sorted.
inline std::vector<std::string> entriesOf(const std::string& directory) {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(directory)) names.push_back(entry.path().filename());
    std::sort(names.begin(), names.end());
    return names;
}

// In a forked child: replaces the process by the binary (by default the
// velmar binary).
[[noreturn]] inline void execProgram(const std::vector<std::string>& args, std::string binary = VELMAR_BINARY) {
    std::vector<char*> argv;
    argv.push_back(binary.data());
    std::vector<std::string> copies(args);
    for (auto& arg : copies) argv.push_back(arg.data());
    argv.push_back(nullptr);
    ::execv(binary.c_str(), argv.data());
    ::_exit(127);
}

[[noreturn]] inline void execVelmar(const std::vector<std::string>& args) { execProgram(args); }

struct RunResult {
    int status = -1;
    std::string out;
    std::string err;
};

// How a program is run by runProgram.
struct RunSetting {
    std::string workingDir = ".";
    rlim_t fileSizeLimit = 0;  // when not 0, the bytes any file the run writes may hold (RLIMIT_FSIZE)
    std::string standardInput;  // a file to read standard input from; "" for none (/dev/null)
};

// Environment variables set for a run, as name and value.
using Environment = std::vector<std::pair<std::string, std::string>>;

// Runs the binary with the arguments and captures both output streams.
inline RunResult runProgram(const std::string& binary, const std::vector<std::string>& args,
                            const RunSetting& setting = {}, const Environment& environment = {}) {
    ScratchDir capture;
    const std::string outPath = capture / "stdout";
    const std::string errPath = capture / "stderr";
    const pid_t child = ::fork();
    if (child == 0) {
        if (::chdir(setting.workingDir.c_str()) != 0) ::_exit(127);
        if (setting.fileSizeLimit != 0) {
            const rlimit limit{setting.fileSizeLimit, setting.fileSizeLimit};
            if (::setrlimit(RLIMIT_FSIZE, &limit) != 0) ::_exit(127);
        }
        if (!std::freopen(setting.standardInput.empty() ? "/dev/null" : setting.standardInput.c_str(), "r", stdin))
            ::_exit(127);
        for (const auto& [name, value] : environment) ::setenv(name.c_str(), value.c_str(), 1);
        std::freopen(outPath.c_str(), "w", stdout);
        std::freopen(errPath.c_str(), "w", stderr);
        execProgram(args, binary);
    }
    int raw = 0;
    ::waitpid(child, &raw, 0);
    RunResult result;
    result.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : 128 + WTERMSIG(raw);
    result.out = readFile(outPath);
    result.err = readFile(errPath);
    return result;
}

// The names of the temporaries a write leaves below directory while it runs
// (or after it was killed): ".NAME.velmar-PID-XXXXXX".
inline std::vector<std::string> temporariesIn(const std::string& directory) {
    std::vector<std::string> found;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(directory))
        if (entry.path().filename().string().find(".velmar-") != std::string::npos)
            found.push_back(entry.path().filename());
    return found;
}

// Runs the velmar binary with the arguments in the working directory.
inline RunResult runVelmar(const std::vector<std::string>& args, const std::string& workingDir = ".",
                           rlim_t fileSizeLimit = 0) {
    return runProgram(VELMAR_BINARY, args, {workingDir, fileSizeLimit, ""});
}

}  // namespace testing_support

namespace testing_support {

// The text of a network file whose output is 0 for every input: 262 inputs,
// one linear output unit without bias, every weight 0, scale 1.
inline std::string zeroNetworkText() {
    std::string text =
        " init_scale: 0.03 eta: 0.35 alpha: 0.3 scale_factor: 1 layers_num: 2"
        " layer1: size 262 bias 0 func 0 layer2: size 1 bias 0 func 0i\n";
    for (int i = 0; i < 262; ++i) text += "1 \n";
    for (int i = 0; i < 262; ++i) text += "0 ";
    return text + "\n";
}

// A well-formed log line of the start position with the given score text.
inline std::string startLine(const std::string& score) {
    return "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1 [" + score + "]\n";
}

inline std::string testData(const std::string& name) { return std::string(VELMAR_TEST_DATA) + "/" + name; }

// Writes a good log file into dir under a name that velmar takes before
// `rival`, files being taken in the byte order of their names, and returns
// the name; "" when rival leaves no such name.
inline std::string goodLogListedBefore(const std::string& dir, const std::string& rival) {
    const std::string name = "0good.log";
    if (!(name < rival)) return "";
    writeFile(dir + "/" + name, startLine("100") + startLine("-30"));
    return name;
}

}  // namespace testing_support

#include <pty.h>

namespace testing_support {

// Runs velmar (or another of the programs) with standard error on a
// terminal (standard output still goes to a file) and returns what the
// terminal received as err.
inline RunResult runVelmarOnTerminal(const std::vector<std::string>& args, const std::string& workingDir,
                                     const std::string& binary = VELMAR_BINARY) {
    ScratchDir capture;
    const std::string outPath = capture / "stdout";
    int master = -1;
    int slave = -1;
    if (::openpty(&master, &slave, nullptr, nullptr, nullptr) != 0) return {};
    const pid_t child = ::fork();
    if (child == 0) {
        ::close(master);
        if (::chdir(workingDir.c_str()) != 0) ::_exit(127);
        std::freopen(outPath.c_str(), "w", stdout);
        ::dup2(slave, STDERR_FILENO);
        ::close(slave);
        execProgram(args, binary);
    }
    ::close(slave);
    RunResult result;
    char buffer[4096];
    for (ssize_t got; (got = ::read(master, buffer, sizeof buffer)) > 0;) result.err.append(buffer, got);
    ::close(master);
    int raw = 0;
    ::waitpid(child, &raw, 0);
    result.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : 128 + WTERMSIG(raw);
    result.out = readFile(outPath);
    return result;
}

}  // namespace testing_support
