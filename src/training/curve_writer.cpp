/*
 * Turns each pass of a training run into one CSV line and puts it at the end of a file through raw
 * POSIX calls. CurveWriter::open has to succeed first: it checks what the file holds, empties it
 * and writes the header. After that append formats a row, adds it to any rows still waiting, and
 * hands the whole text to writeAll. The byte count length_ ties the calls together, since it marks
 * where the last completely written text ends and so where a failed write is cut back to.
 */
#include "training/curve_writer.h"

#include "training/figures.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Quotes inside a quoted field are doubled, so a"b,c is written as "a""b,c". A name without a
// comma, quote or line break comes back unchanged.
std::string csvField(const std::string& text) {
    if (text.find_first_of(",\"\r\n") == std::string::npos) return text;
    std::string quoted = "\"";
    for (char c : text) {
        if (c == '"') quoted += '"';
        quoted += c;
    }
    return quoted + "\"";
}

}  // namespace

// Figures a pass does not have become empty fields, so the thirteen columns keep their places. An
// unvalidated pass 2 with no samples of its own gives 2,a.log,1,0,500,,,0.100,ok,,,, for example.
std::string curve_row_text(const CurveRow& row) {
    char seconds[32];
    std::snprintf(seconds, sizeof seconds, "%.3f", row.seconds);
    // With no samples there is no mean error, and a 0 in the column would read as a perfect pass.
    const bool trained = row.samples != 0;
    std::string text = std::to_string(row.pass) + "," + csvField(row.file) + "," + std::to_string(row.filePass) + "," +
                       std::to_string(row.samples) + "," + std::to_string(row.samplesSeen) + "," +
                       (trained ? format_real(row.trainError) : "") + "," +
                       (row.validated ? format_real(row.validationError) : "") + "," + seconds + "," +
                       curve_status_text(row.status);
    text += std::string(",") + (trained ? format_real(row.trainZeroError) : "") + "," +
            (trained ? format_real(row.trainMaterialError) : "") + "," +
            (row.validated ? format_real(row.validationZeroError) : "") + "," +
            (row.validated ? format_real(row.validationMaterialError) : "");
    return text + "\n";
}

CurveWriter::~CurveWriter() {
    if (fd_ >= 0) ::close(fd_);
}

bool CurveWriter::open(const std::string& path, std::string& whyNot) {
    path_ = path;
    // There is no O_TRUNC because the old content must be looked at before it is lost, and O_RDWR
    // is what lets pread see it. O_APPEND matters after a cut: ftruncate does not move the file
    // offset, so without it the next write would leave a gap of zero bytes.
    fd_ = ::open(path.c_str(), O_RDWR | O_CREAT | O_APPEND | O_CLOEXEC, 0666);
    if (fd_ < 0) {
        whyNot = path + ": " + std::strerror(errno);
        return false;
    }
    // Only a curve is replaced: a name mistyped for a log or a network
    // must not cost the user that file.
    struct stat info;
    // An empty file has nothing to lose, and something that is not a regular file, such as a pipe,
    // can be neither checked nor truncated this way; both go straight to the header.
    if (::fstat(fd_, &info) == 0 && S_ISREG(info.st_mode) && info.st_size != 0) {
        const std::string header = std::string(kCurveHeader) + "\n";
        const std::string olderHeader = std::string(kCurveHeaderWithoutBaselines) + "\n";
        std::string first(header.size(), '\0');
        const ssize_t got = ::pread(fd_, first.data(), first.size(), 0);
        // The older header is shorter, so a file holding only that header gives fewer bytes than
        // were asked for; hence the comparison with >= and on the prefix alone. Both headers
        // include their newline, so a first line that merely begins like one does not match.
        const bool curve = (got == static_cast<ssize_t>(header.size()) && first == header) ||
                           (got >= static_cast<ssize_t>(olderHeader.size()) && first.compare(0, olderHeader.size(), olderHeader) == 0);
        if (!curve) {
            ::close(fd_);
            fd_ = -1;
            whyNot = path + ": holds something else than a learning curve, which velmar does not replace; give the "
                            "curve a new name";
            return false;
        }
        if (::ftruncate(fd_, 0) != 0) {
            whyNot = path + ": " + std::strerror(errno);
            return false;
        }
    }
    // The header goes through writeAll too, so length_ counts it and a later cut leaves it in
    // place.
    return writeAll(std::string(kCurveHeader) + "\n", whyNot);
}

// Rows join unwritten_ before the write is tried, so a failure loses none. If passes 4 and 5 fail,
// unwrittenRows_ is 2 and firstUnwrittenPass_ is 4; the call for pass 6 then tries all three rows
// as one text.
bool CurveWriter::append(const CurveRow& row, std::string& whyNot) {
    if (unwrittenRows_ == 0) firstUnwrittenPass_ = row.pass;
    unwritten_ += curve_row_text(row);
    ++unwrittenRows_;
    if (!writeAll(unwritten_, whyNot)) return false;
    unwritten_.clear();
    unwrittenRows_ = 0;
    return true;
}

bool CurveWriter::writeAll(const std::string& text, std::string& whyNot) {
    // One write for the whole row: a kill lands before or after it. A short
    // write (a full disk) is carried on; when the rest cannot be written the
    // part that was is cut off again, so the file never ends in half a row.
    std::size_t done = 0;
    while (done < text.size()) {
        const ssize_t wrote = ::write(fd_, text.data() + done, text.size() - done);
        if (wrote < 0 && errno == EINTR) continue;
        if (wrote <= 0) {
            // The message is built before ftruncate runs, since that call may overwrite errno.
            whyNot = path_ + ": " + (wrote < 0 ? std::strerror(errno) : "nothing written");
            if (done != 0 && ::ftruncate(fd_, static_cast<off_t>(length_)) != 0) whyNot += " (and a part row is left)";
            return false;
        }
        done += static_cast<std::size_t>(wrote);
    }
    // Grows only once the whole text is in the file; until then it still marks the point to cut
    // back to.
    length_ += done;
    return true;
}

const char* curve_status_text(CurveRow::Status status) {
    switch (status) {
        case CurveRow::Status::Failed: return "failed";
        case CurveRow::Status::Interrupted: return "interrupted";
        case CurveRow::Status::Ok: break;
    }
    return "ok";
}
