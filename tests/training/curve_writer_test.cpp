// The curve file when the disk fills up: a row that cannot be written,
// whole or in part, is kept and written before the next one once the disk
// allows, so the file never lacks a row between two others nor ends in half
// a row.
#include "test_support.h"
#include "training/curve_writer.h"

#include <gtest/gtest.h>

#include <csignal>
#include <string>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

using namespace testing_support;

CurveRow rowOfPass(unsigned pass) {
    CurveRow row;
    row.pass = pass;
    row.file = "a.bpnl";
    row.filePass = pass;
    row.samples = 100;
    row.samplesSeen = 100 * pass;
    row.trainError = 500.0 / pass;
    row.seconds = 0.25;
    return row;
}

TEST(CurveWriter, ARowThatCouldNotBeWrittenComesBeforeTheNextOnceTheDiskAllows) {
    ScratchDir dir;
    const std::string path = dir / "curve.csv";
    const std::string header = std::string(kCurveHeader) + "\n";
    // The first row fits; the second only in part, as on a disk filling up.
    const rlim_t room = header.size() + curve_row_text(rowOfPass(1)).size() + 5;
    const pid_t child = ::fork();
    if (child == 0) {
        std::signal(SIGXFSZ, SIG_IGN);
        const rlimit full{room, RLIM_INFINITY};
        if (::setrlimit(RLIMIT_FSIZE, &full) != 0) ::_exit(10);
        CurveWriter curve;
        std::string whyNot;
        if (!curve.open(path, whyNot) || !curve.append(rowOfPass(1), whyNot)) ::_exit(11);
        if (curve.append(rowOfPass(2), whyNot) || whyNot.find(path) != 0) ::_exit(12);
        if (curve.unwrittenRows() != 1 || curve.firstUnwrittenPass() != 2) ::_exit(13);
        if (curve.append(rowOfPass(3), whyNot) || curve.unwrittenRows() != 2) ::_exit(14);
        const rlimit freed{RLIM_INFINITY, RLIM_INFINITY};
        if (::setrlimit(RLIMIT_FSIZE, &freed) != 0) ::_exit(15);
        if (!curve.append(rowOfPass(4), whyNot) || curve.unwrittenRows() != 0) ::_exit(16);
        ::_exit(0);
    }
    int status = 0;
    ::waitpid(child, &status, 0);
    ASSERT_TRUE(WIFEXITED(status));
    ASSERT_EQ(WEXITSTATUS(status), 0) << "the step that went wrong, from 10 on";
    EXPECT_EQ(readFile(path), header + curve_row_text(rowOfPass(1)) + curve_row_text(rowOfPass(2)) +
                                  curve_row_text(rowOfPass(3)) + curve_row_text(rowOfPass(4)));
}

}  // namespace
