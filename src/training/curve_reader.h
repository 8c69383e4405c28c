// Reading back the learning curve that `velmar train --curve` writes (see
// curve_writer.h): a CSV file (RFC 4180 quoting) with a fixed header and
// one row per pass.
//
// Reading checks every field, so that a reader can trust each value it gets
// and a damaged file is named with its line, never drawn half-understood.
#pragma once

#include "training/curve_writer.h"

#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

// A curve file that cannot be read or is malformed; what() names the file
// and, for a malformed row, its line: "curve.csv:4: samples_seen is ...".
class CurveFileError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// The rows of a curve file's text; `name` is used in messages only. A text
// with the header alone gives no row. A train_error of "nan" is NaN. A
// curve written before the baselines' columns came is read too, its rows
// without baselines.
std::vector<CurveRow> parse_curve(std::string_view text, const std::string& name);

// Reads and parses the curve file at `path`.
std::vector<CurveRow> read_curve_file(const std::string& path);
