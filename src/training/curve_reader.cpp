/*
 * Reads a training curve back from CSV text and throws CurveFileError, with the name and line, at
 * the first thing that does not fit. read_curve_file loads the whole file for parse_curve, which
 * picks the column count from the header and then pulls one record at a time from a RecordReader.
 * readRow walks a record's fields through a RowFields cursor, strictly in column order. It also
 * checks each row against the one before, so pass numbers and sample totals must run on without a
 * gap.
 */
#include "training/curve_reader.h"

#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>
#include <memory>
#include <utility>

namespace {

// The columns of a curve, and of one written before the baselines came.
constexpr std::size_t kColumns = 13;
constexpr std::size_t kColumnsWithoutBaselines = 9;

// The fields of one CSV record and the line it begins on.
struct Record {
    std::vector<std::string> fields;
    std::size_t line = 0;
};

// Splits CSV text into records, RFC 4180 style: a field in double quotes may
// hold commas, line ends and doubled quotes; a record ends at a line end
// ("\n" or "\r\n") outside quotes.
class RecordReader {
public:
    RecordReader(std::string_view text, const std::string& name) : text_(text), name_(name) {}

    // The next record; false at the end of the text.
    bool next(Record& record) {
        // A line end at the very end of the text leaves at_ at the size, so it yields no extra
        // empty record.
        if (at_ >= text_.size()) return false;
        // The caller reuses one Record, so the old fields are dropped here. A blank line comes out
        // as a single empty field, which readRow reports.
        record.fields.assign(1, std::string());
        record.line = line_;
        for (;;) {
            // Taken anew in each round, because emplace_back below may move the fields and leave
            // an older reference dangling.
            std::string& field = record.fields.back();
            if (at_ < text_.size() && text_[at_] == '"') {
                readQuoted(field, record.line);
            } else {
                while (at_ < text_.size() && !isEndOfField(text_[at_])) {
                    if (text_[at_] == '"') fail(record.line, "a quote inside a field that does not begin with one");
                    field.push_back(text_[at_++]);
                }
            }
            if (at_ >= text_.size()) return true;  // a last line without its line end
            const char end = text_[at_++];
            if (end == ',') {
                record.fields.emplace_back();
                continue;
            }
            // The test itself steps over the '\n' of a "\r\n" pair. A '\r' that ends the text is
            // refused too.
            if (end == '\r' && (at_ >= text_.size() || text_[at_++] != '\n'))
                fail(record.line, "a carriage return outside quotes");
            ++line_;
            return true;
        }
    }

    [[noreturn]] void fail(std::size_t line, const std::string& what) const {
        throw CurveFileError(name_ + ":" + std::to_string(line) + ": " + what);
    }

private:
    static bool isEndOfField(char c) { return c == ',' || c == '\n' || c == '\r'; }

    // Expects at_ on the opening quote and leaves it on the separator after the closing one, or at
    // the end of the text. The field "a""b" is stored as a"b.
    void readQuoted(std::string& field, std::size_t line) {
        ++at_;  // the opening quote
        for (;;) {
            if (at_ >= text_.size()) fail(line, "a quoted field without its closing quote");
            const char c = text_[at_++];
            if (c == '"') {
                if (at_ < text_.size() && text_[at_] == '"') {
                    field.push_back('"');
                    ++at_;
                    continue;
                }
                if (at_ < text_.size() && !isEndOfField(text_[at_]))
                    fail(line, "text after the closing quote of a field");
                return;
            }
            // Line ends inside quotes count as well, so later records are still reported at their
            // true line in the file.
            if (c == '\n') ++line_;
            field.push_back(c);
        }
    }

    std::string_view text_;
    // Only a reference: the caller's string must outlive the reader.
    const std::string& name_;
    std::size_t at_ = 0;
    std::size_t line_ = 1;
};

// Reads a row's fields in column order, naming the column in any complaint.
class RowFields {
public:
    RowFields(const Record& record, const RecordReader& reader) : record_(record), reader_(reader) {}

    // Remembers the column so that a later fail() names it. There is no bounds check: readRow
    // compares the field count with the expected columns before it reads any field.
    const std::string& text(const char* column) {
        column_ = column;
        return record_.fields[next_++];
    }

    std::uint64_t count(const char* column) {
        const std::string& field = text(column);
        std::uint64_t value = 0;
        // from_chars takes no leading space or sign for an unsigned value and reports overflow.
        // Comparing end with the field's end refuses trailing text: "12x" stops at the x.
        const auto [end, error] = std::from_chars(field.data(), field.data() + field.size(), value);
        if (field.empty() || error != std::errc() || end != field.data() + field.size())
            fail("is not a whole number: `" + field + "'");
        return value;
    }

    // A %g number; NaN and infinity are allowed when `notNumbers` is.
    double real(const char* column, bool notNumbers) {
        const std::string& field = text(column);
        double value = 0;
        const auto [end, error] = std::from_chars(field.data(), field.data() + field.size(), value);
        if (field.empty() || error != std::errc() || end != field.data() + field.size())
            fail("is not a number: `" + field + "'");
        if (!notNumbers && !std::isfinite(value)) fail("is not a finite number: `" + field + "'");
        // NaN passes, since it compares false with 0; minus infinity is refused here even where
        // infinity is allowed.
        if (value < 0) fail("is negative: `" + field + "'");
        return value;
    }

    // A field that may be empty, and is when the row has no figure for it.
    bool empty() const { return record_.fields[next_].empty(); }
    // Leaves column_ as it was, so a complaint about a field must call text() first, as the
    // callers do.
    void skip() { ++next_; }

    [[noreturn]] void fail(const std::string& what) const { reader_.fail(record_.line, std::string(column_) + " " + what); }

private:
    const Record& record_;
    const RecordReader& reader_;
    std::size_t next_ = 0;
    const char* column_ = "";
};

CurveRow::Status statusNamed(RowFields& row) {
    const std::string& status = row.text("status");
    if (status == "ok") return CurveRow::Status::Ok;
    if (status == "failed") return CurveRow::Status::Failed;
    if (status == "interrupted") return CurveRow::Status::Interrupted;
    row.fail("is not ok, failed or interrupted: `" + status + "'");
}

// Accepts 1 up to the largest unsigned and checks before the cast, which would otherwise turn
// 4294967296 into 0 where unsigned has 32 bits.
unsigned ordinal(RowFields& row, const char* column) {
    const std::uint64_t value = row.count(column);
    if (value == 0 || value > std::numeric_limits<unsigned>::max())
        row.fail("is " + std::to_string(value) + ", out of range");
    return static_cast<unsigned>(value);
}

// A pair of baselines' columns: empty exactly when the error they stand
// beside is.
void readBaselines(RowFields& fields, bool given, const char* zeroColumn, double& zero, const char* materialColumn,
                   double& material) {
    for (const auto& [column, value] : {std::pair{zeroColumn, &zero}, std::pair{materialColumn, &material}}) {
        // True when the field's presence disagrees with given: an empty field with given set
        // compares true with false and fails as missing.
        if (fields.empty() != !given) {
            fields.text(column);
            fields.fail(given ? "is missing" : "is given for a pass without the error it stands beside");
        }
        if (given)
            *value = fields.real(column, true);
        else
            fields.skip();
    }
}

CurveRow readRow(const Record& record, const RecordReader& reader, const CurveRow* previous, std::size_t columns) {
    // Tested before the field count, so that a blank line gets its own message.
    if (record.fields.size() == 1 && record.fields[0].empty()) reader.fail(record.line, "empty line");
    if (record.fields.size() != columns)
        reader.fail(record.line, "the row has " + std::to_string(record.fields.size()) + " fields, not " +
                                     std::to_string(columns));
    RowFields fields(record, reader);
    CurveRow row;
    row.pass = ordinal(fields, "pass");
    const unsigned expectedPass = previous ? previous->pass + 1 : 1;
    if (row.pass != expectedPass) fields.fail("is " + std::to_string(row.pass) + ", not " + std::to_string(expectedPass));
    row.file = fields.text("file");
    if (row.file.empty()) fields.fail("is empty");
    row.filePass = ordinal(fields, "file_pass");
    row.samples = fields.count("samples");
    row.samplesSeen = fields.count("samples_seen");
    const std::uint64_t seenBefore = previous ? previous->samplesSeen : 0;
    // Subtracting avoids an overflow of seenBefore + samples. With 200 seen before and 100 in this
    // pass, samples_seen must be 300. The second test refuses a total below the pass's own
    // samples, where the unsigned difference wraps around.
    if (row.samplesSeen - row.samples != seenBefore || row.samplesSeen < row.samples)
        fields.fail("is " + std::to_string(row.samplesSeen) + ", not " + std::to_string(seenBefore) + " + " +
                    std::to_string(row.samples) + " samples of this pass");
    // A pass has a mean error exactly when it learned a sample.
    if (fields.empty() != (row.samples == 0)) {
        fields.text("train_error");
        fields.fail(row.samples == 0 ? "is given for a pass that learned no sample" : "is missing");
    }
    if (row.samples == 0) {
        fields.skip();
    } else {
        row.trainError = fields.real("train_error", true);
    }
    // The field's presence alone tells whether the pass was validated; the baselines further on
    // must agree with it.
    row.validated = !fields.empty();
    if (row.validated) {
        row.validationError = fields.real("validation_error", true);
    } else {
        fields.skip();
    }
    row.seconds = fields.real("seconds", false);
    row.status = statusNamed(fields);
    row.hasBaselines = columns == kColumns;
    if (row.hasBaselines) {
        readBaselines(fields, row.samples != 0, "train_zero_error", row.trainZeroError, "train_material_error",
                      row.trainMaterialError);
        readBaselines(fields, row.validated, "validation_zero_error", row.validationZeroError,
                      "validation_material_error", row.validationMaterialError);
    }
    return row;
}

}  // namespace

std::vector<CurveRow> parse_curve(std::string_view text, const std::string& name) {
    RecordReader reader(text, name);
    const std::size_t headerEnd = text.find('\n');
    // Without any line end headerEnd is npos, and the whole text is taken as the header.
    std::string_view header = text.substr(0, headerEnd);
    if (!header.empty() && header.back() == '\r') header.remove_suffix(1);
    if (header != kCurveHeader && header != kCurveHeaderWithoutBaselines)
        reader.fail(1, "not a curve file: its first line is not \"" + std::string(kCurveHeader) + "\"");
    const std::size_t columns = header == kCurveHeader ? kColumns : kColumnsWithoutBaselines;
    std::vector<CurveRow> rows;
    Record record;
    // Read only to move the reader past the header and its line count to 2.
    reader.next(record);  // the header, checked above
    while (reader.next(record)) {
        if (!rows.empty() && rows.back().status == CurveRow::Status::Interrupted)
            reader.fail(record.line, "a row after the interrupted pass, which ends a run");
        // readRow finishes with the pointer to the last row before push_back may move the rows.
        rows.push_back(readRow(record, reader, rows.empty() ? nullptr : &rows.back(), columns));
    }
    return rows;
}

std::vector<CurveRow> read_curve_file(const std::string& path) {
    const std::unique_ptr<std::FILE, int (*)(std::FILE*)> file(std::fopen(path.c_str(), "rb"), std::fclose);
    if (!file) throw CurveFileError(path + ": cannot be opened: " + std::strerror(errno));
    std::string text;
    char buffer[1 << 16];
    // fread gives 0 both at the end and on an error, so ferror has to tell them apart afterwards.
    for (std::size_t got; (got = std::fread(buffer, 1, sizeof buffer, file.get())) > 0;) text.append(buffer, got);
    if (std::ferror(file.get())) throw CurveFileError(path + ": cannot be read: " + std::strerror(errno));
    return parse_curve(text, path);
}
