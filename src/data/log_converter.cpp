#include "data/log_converter.h"

#include "data/position_encoding.h"
#include "data/sample_file.h"
#include "files/atomic_file.h"

#include <fstream>

std::string sample_path_for(const std::string& logPath) {
    if (logPath.size() < 3) return logPath + "bpnl";
    return logPath.substr(0, logPath.size() - 3) + "bpnl";
}

ConversionResult convert_file(std::string path) {
    ConversionResult result;
    std::ifstream in;
    if (!openSampleFile(path, in)) return result;
    result.opened = true;
    AtomicFile out(sample_path_for(path));
    if (!out.open()) {
        result.error = out.error();
        return result;
    }
    std::string line;
    std::string encoded;
    while (std::getline(in, line)) {
        encoded.clear();
        if (!EncodeLogLine(line.data(), line.size(), encoded)) {
            ++result.skippedLines;
            continue;
        }
        std::fwrite(encoded.data(), 1, encoded.size(), out.stream());
        ++result.lines;
    }
    if (in.bad()) {
        result.error = path + ": cannot be read to its end";
        return result;
    }
    result.written = out.commit();
    if (!result.written) result.error = out.error();
    return result;
}
