/*
 * Turns the running counts of a run into the text of a status line, and a finished pass's row into
 * a lasting line. ProgressLine::update() takes counts that grow over the run and estimates the
 * time left from the average speed since the line was made. When a ProgressLine ends, it adds its
 * last byte count to the BatchProgress it was given, so the batch's estimate carries on from one
 * run to the next; the batch must therefore outlive its lines.
 */
#include "cli/shared/progress.h"

#include "cli/shared/console.h"

#include <cmath>
#include <cstdio>

namespace {

using Clock = std::chrono::steady_clock;

double secondsSince(Clock::time_point start) { return std::chrono::duration<double>(Clock::now() - start).count(); }

// Seconds left for `left` more bytes at the speed of `done` bytes in
// `seconds`; negative when the speed is not known yet.
double timeLeft(std::uint64_t done, std::uint64_t left, double seconds) {
    // Without a speed there is no estimate, and the division below needs a nonzero `done`. With 25
    // bytes done in 5 s and 75 left, the result is 75 * 5 / 25 = 15 s.
    if (done == 0 || seconds <= 0) return -1;
    return static_cast<double>(left) * seconds / static_cast<double>(done);
}

std::string oneDecimal(double value) {
    char text[64];
    std::snprintf(text, sizeof text, "%.1f", value);
    return text;
}

// The mean error of the samples so far, or "-" before the first.
std::string meanError(const RunProgress& progress, std::string (*format)(double)) {
    return progress.samples == 0 ? "-" : format(progress.errorSum / static_cast<double>(progress.samples));
}

}  // namespace

BatchProgress::BatchProgress(std::uint64_t totalBytes) : totalBytes_(totalBytes), start_(Clock::now()) {}

double BatchProgress::secondsLeft(std::uint64_t running) const {
    const std::uint64_t done = doneBytes_ + running;
    // The counts are unsigned, so reading more than the expected total would wrap the difference
    // to a huge number; it is held at 0 instead.
    return timeLeft(done, totalBytes_ > done ? totalBytes_ - done : 0, secondsSince(start_));
}

std::string readable_duration(double seconds) {
    // Tested before the conversion below, which is undefined for infinities, NaN and values too
    // negative for an unsigned type. A negative time is how timeLeft() says that it has no speed
    // yet.
    if (seconds < 0 || !std::isfinite(seconds)) return "?";
    // Rounded before the unit is chosen, so 59.6 becomes 60 and reads "1 min 00 s", never "60 s".
    // From an hour on the seconds are dropped: 7384 gives "2 h 03 min".
    const auto whole = static_cast<unsigned long long>(seconds + 0.5);
    char text[64];
    if (whole < 60)
        std::snprintf(text, sizeof text, "%llu s", whole);
    else if (whole < 3600)
        std::snprintf(text, sizeof text, "%llu min %02llu s", whole / 60, whole % 60);
    else
        std::snprintf(text, sizeof text, "%llu h %02llu min", whole / 3600, whole / 60 % 60);
    return text;
}

ProgressLine::ProgressLine(std::string label, std::uint64_t fileBytes, unsigned pass, unsigned passes,
                           BatchProgress* batch)
    : label_(std::move(label)),
      fileBytes_(fileBytes),
      pass_(pass),
      passes_(passes),
      batch_(batch),
      start_(Clock::now()) {}

ProgressLine::~ProgressLine() {
    // Runs before the member status_ is destroyed, which then clears the line.
    if (batch_) batch_->runEnded(last_.bytes);
}

void ProgressLine::update(const RunProgress& progress) {
    // Kept even when no redraw is due, since the destructor reports this byte count to the batch.
    last_ = progress;
    if (!status_.due()) return;
    const double seconds = secondsSince(start_);

    std::string text = label_ + ":";
    if (passes_ != 0) text += " pass " + std::to_string(pass_) + "/" + std::to_string(passes_) + ",";
    char part[160];
    // A size of 0 means unknown: lines are counted instead, and no time left for the file is given
    // further down.
    if (fileBytes_ != 0) {
        const double share = 100.0 * static_cast<double>(progress.bytes) / static_cast<double>(fileBytes_);
        std::snprintf(part, sizeof part, " %.0f%%,", share < 100.0 ? share : 100.0);
    } else {
        std::snprintf(part, sizeof part, " %llu lines,", static_cast<unsigned long long>(progress.lines));
    }
    text += part;
    std::snprintf(part, sizeof part, " %.0f samples/s, error %s",
                  seconds > 0 ? static_cast<double>(progress.samples) / seconds : 0.0,
                  meanError(progress, oneDecimal).c_str());
    text += part;
    if (fileBytes_ != 0) {
        const std::uint64_t left = fileBytes_ > progress.bytes ? fileBytes_ - progress.bytes : 0;
        text += ", " + readable_duration(timeLeft(progress.bytes, left, seconds)) + " left";
    }
    if (batch_) text += ", batch " + readable_duration(batch_->secondsLeft(progress.bytes)) + " left";
    status_.draw(text);
}

std::string pass_line(const CurveRow& row, unsigned passes) {
    char duration[32];
    std::snprintf(duration, sizeof duration, "%.1f s", row.seconds);
    // Each error with the baselines' on the same positions beside it.
    const auto baselines = [&row](double zero, double material) {
        // One flag governs the baselines of both the training and the validation error.
        return row.hasBaselines ? " (answering 0: " + format_real(zero) + ", material: " + format_real(material) + ")"
                                : std::string();
    };
    // The conditional covers the error and its baselines together, so a pass without samples shows
    // a bare "-".
    std::string text = row.file + ": pass " + std::to_string(row.filePass) + "/" + std::to_string(passes) + ", " +
                       std::to_string(row.samples) + " samples, mean error " +
                       (row.samples == 0 ? "-" : format_real(row.trainError) +
                                                     baselines(row.trainZeroError, row.trainMaterialError));
    if (row.validated)
        text += ", validation error " + format_real(row.validationError) +
                baselines(row.validationZeroError, row.validationMaterialError);
    text += std::string(", ") + duration;
    if (row.status == CurveRow::Status::Failed) text += ", failed";
    if (row.status == CurveRow::Status::Interrupted) text += ", interrupted";
    return text + "\n";
}
