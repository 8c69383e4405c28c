// The learning curve of a training run as `velmar train --curve` writes it:
// a CSV file (RFC 4180 quoting) with a fixed header and one row per pass.
//
// Reading checks every field, so that a reader can trust each value it gets
// and a damaged file is named with its line, never drawn half-understood.
#pragma once

#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

// The first line of every curve file, without its line end.
inline constexpr std::string_view kCurveHeader =
    "pass,file,file_pass,samples,samples_seen,train_error,validation_error,seconds,status";

enum class PassStatus {
    Ok,
    Failed,       // the pass met a value that is not a number; the run went back to the last good network
    Interrupted,  // the user stopped the run in this pass; only ever the last row
};

// One row of a curve file.
struct CurvePass {
    std::uint64_t pass = 0;         // 1, 2, ... over the whole run
    std::string file;               // the sample file's name, unquoted
    std::uint64_t filePass = 0;     // 1 .. epochs: which pass over that file
    std::uint64_t samples = 0;      // samples learned in this pass
    std::uint64_t samplesSeen = 0;  // samples learned since the run began, this pass included
    std::optional<double> trainError;       // empty when the pass learned no sample; may be NaN
    std::optional<double> validationError;  // empty when the pass was not validated
    double seconds = 0;
    PassStatus status = PassStatus::Ok;
};

// A curve file that cannot be read or is malformed; what() names the file
// and, for a malformed row, its line: "curve.csv:4: samples_seen is not ...".
class CurveFileError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// The passes of a curve file's text; `name` is used in messages only. A
// text with the header alone gives no pass.
std::vector<CurvePass> parse_curve(std::string_view text, const std::string& name);

// Reads and parses the curve file at `path`.
std::vector<CurvePass> read_curve_file(const std::string& path);
