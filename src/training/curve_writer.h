// The learning curve of a training run as a CSV file, one row per pass,
// written as the run goes: a header row when the run starts, then each row
// in one write as its pass ends, so that a run killed at any moment leaves
// whole rows only. A new run replaces the curve it names, never another file.
#pragma once

#include <cstdint>
#include <string>

// One pass of a training run.
struct CurveRow {
    enum class Status { Ok, Failed, Interrupted };

    unsigned pass = 0;                // 1, 2, ... over the whole run
    std::string file;                 // the sample file's name
    unsigned filePass = 0;            // 1 .. epochs: which pass over that file
    std::uint64_t samples = 0;        // samples learned in this pass
    std::uint64_t samplesSeen = 0;    // samples learned since the run began, this pass's included
    double trainError = 0;            // mean error of the pass's samples; unused when samples is 0
    bool validated = false;           // whether validationError holds a figure
    double validationError = 0;
    double seconds = 0;               // the pass's duration
    Status status = Status::Ok;
    // The mean errors of answering 0 everywhere and of counting material,
    // on the pass's samples and on the validation positions; unused where
    // trainError or validationError is. A row of a curve written before
    // they were has none.
    bool hasBaselines = true;
    double trainZeroError = 0;
    double trainMaterialError = 0;
    double validationZeroError = 0;
    double validationMaterialError = 0;
};

// "ok", "failed" or "interrupted", as the status column holds it.
const char* curve_status_text(CurveRow::Status status);

// The header row, without its newline. The baselines' columns come last, so
// that a script that reads a column by its place reads it where it was
// before they came.
inline constexpr const char* kCurveHeader =
    "pass,file,file_pass,samples,samples_seen,train_error,validation_error,seconds,status,"
    "train_zero_error,train_material_error,validation_zero_error,validation_material_error";
// The header of a curve written before the baselines' columns came: its
// rows are read, and the file replaced, as any curve's.
inline constexpr const char* kCurveHeaderWithoutBaselines =
    "pass,file,file_pass,samples,samples_seen,train_error,validation_error,seconds,status";

// A row as the file holds it, with its newline. Errors in %g form, as the
// console reports them; a file name is quoted when it holds a comma, a
// quote or a line break.
std::string curve_row_text(const CurveRow& row);

class CurveWriter {
public:
    CurveWriter() = default;
    ~CurveWriter();
    CurveWriter(const CurveWriter&) = delete;
    CurveWriter& operator=(const CurveWriter&) = delete;

    // Creates the file, or empties one that holds a curve (its first line
    // is either header) or nothing, and writes the header; false, with a
    // message naming the file in whyNot, when it cannot or the file holds
    // anything else.
    bool open(const std::string& path, std::string& whyNot);
    bool isOpen() const { return fd_ >= 0; }
    // Appends a row; false, with the reason in whyNot, when it cannot. A
    // row that could not be written is kept and written before the next
    // one, so that the file never lacks a row between two others.
    bool append(const CurveRow& row, std::string& whyNot);

    // Rows kept because they could not be written yet, and the pass of the first.
    std::uint64_t unwrittenRows() const { return unwrittenRows_; }
    unsigned firstUnwrittenPass() const { return firstUnwrittenPass_; }

private:
    bool writeAll(const std::string& text, std::string& whyNot);

    int fd_ = -1;
    std::string path_;
    std::uint64_t length_ = 0;  // bytes of whole rows in the file
    std::string unwritten_;     // rows not yet written, in order
    std::uint64_t unwrittenRows_ = 0;
    unsigned firstUnwrittenPass_ = 0;
};
