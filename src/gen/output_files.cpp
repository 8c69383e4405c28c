/*
 * Splits a stream of lines into numbered files inside a scratch directory, then moves them into
 * the output directory together. A file is opened by the first line that needs it and closed once
 * it is full, so no empty file is made. Nothing reaches the output directory before publish.
 */
#include "gen/output_files.h"

#include "gen/gen_error.h"
#include "gen/scratch_directory.h"

#include <cerrno>
#include <fcntl.h>
#include <unistd.h>

namespace {

constexpr std::size_t kBufferBytes = std::size_t{256} << 10;

}  // namespace

// Zero lines per file is taken as 1, since the count is compared after each line and would never
// equal 0.
OutputFiles::OutputFiles(const ScratchDirectory& scratch, std::string outDir, std::uint64_t linesPerFile,
                         std::string prefix)
    : scratch_(scratch),
      outDir_(std::move(outDir)),
      linesPerFile_(linesPerFile == 0 ? 1 : linesPerFile),
      prefix_(std::move(prefix)) {}

OutputFiles::~OutputFiles() {
    if (file_) std::fclose(file_);
}

void OutputFiles::write(const char* text, std::size_t length) {
    if (!file_) {
        // The list's size before the push is the new file's number: 0 for the first.
        names_.push_back(numbered_file_name(prefix_, names_.size()));
        const std::string path = scratch_ / names_.back();
        file_ = std::fopen(path.c_str(), "wbe");
        if (!file_) throw_file_error(path, "cannot create the file");
        std::setvbuf(file_, nullptr, _IOFBF, kBufferBytes);
    }
    if (std::fwrite(text, 1, length, file_) != length || std::fputc('\n', file_) == EOF)
        throw_file_error(scratch_ / names_.back(), "cannot write");
    ++lines_;
    // With 2 lines per file, 5 lines make files of 2, 2 and 1; closeInScratch or publish closes
    // the last.
    if (++linesInFile_ == linesPerFile_) closeFile();
}

void OutputFiles::closeFile() {
    if (!file_) return;
    std::FILE* file = file_;
    // Cleared before anything can throw, so the destructor does not close the same file again.
    file_ = nullptr;
    linesInFile_ = 0;
    const std::string path = scratch_ / names_.back();
    const bool written = std::fflush(file) == 0 && !std::ferror(file);
    // Later calls may overwrite errno, so each step's value is kept for the error that names it.
    const int writeErrno = errno;
    const bool synced = written && ::fsync(fileno(file)) == 0;
    const int syncErrno = errno;
    const bool closed = std::fclose(file) == 0;
    if (!written) errno = writeErrno;
    if (!written || !closed) throw_file_error(path, "cannot write");
    if (!synced) {
        errno = syncErrno;
        throw_file_error(path, "cannot sync");
    }
}

std::vector<std::string> OutputFiles::closeInScratch() {
    closeFile();
    std::vector<std::string> paths;
    for (const std::string& name : names_) paths.push_back(scratch_ / name);
    return paths;
}

std::vector<std::string> OutputFiles::publish() {
    closeFile();
    for (std::size_t i = 0; i < names_.size(); ++i) {
        const std::string target = outDir_ + "/" + names_[i];
        if (::rename((scratch_ / names_[i]).c_str(), target.c_str()) == 0) continue;
        const int renameErrno = errno;
        // If the third rename fails, the two files already moved are removed again. unlink may
        // change errno, hence the saved copy.
        for (std::size_t j = 0; j < i; ++j) ::unlink((outDir_ + "/" + names_[j]).c_str());
        errno = renameErrno;
        throw_file_error(target, "cannot move the finished file into place");
    }
    // Makes the renames themselves durable.
    const int dir = ::open(outDir_.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dir >= 0) {
        ::fsync(dir);
        ::close(dir);
    }
    return names_;
}
