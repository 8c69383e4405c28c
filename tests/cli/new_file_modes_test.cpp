// A network file or checkpoint that velmar creates gets the permissions an
// ordinary create gives, 0666 less the umask, not the owner-only mode of
// the temporary it is written through.
#include "test_support.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <sys/stat.h>

namespace {

using namespace testing_support;

// Sets the umask of the test process, which velmar inherits, for one scope.
class UmaskScope {
public:
    explicit UmaskScope(mode_t mask) : old_(::umask(mask)) {}
    ~UmaskScope() { ::umask(old_); }

private:
    mode_t old_;
};

mode_t modeOf(const std::string& path) {
    struct stat info;
    if (::stat(path.c_str(), &info) != 0) return 07777;
    return info.st_mode & 07777;
}

TEST(NewFileModes, ANewNetworkFileAndANewCheckpointGetTheUmasksMode) {
    for (const mode_t mask : {mode_t{0}, mode_t{022}, mode_t{027}}) {
        ScratchDir work;
        std::filesystem::create_directory(work / "logs");
        writeFile(work / "logs/a.log", startLine("100") + startLine("-30"));
        const UmaskScope scope(mask);
        const mode_t expected = 0666 & ~mask;

        const auto create = runVelmar({"create", "created.bpn"}, work.path().string());
        ASSERT_EQ(create.status, 0) << create.err;
        EXPECT_EQ(modeOf(work / "created.bpn"), expected) << std::oct << "umask " << mask;

        const auto train = runVelmar({"train", "logs", "trained.bpn"}, work.path().string());
        ASSERT_EQ(train.status, 0) << train.out << train.err;
        EXPECT_EQ(modeOf(work / "trained.bpn"), expected) << std::oct << "umask " << mask;
        EXPECT_EQ(modeOf(work / "bpn~"), expected) << std::oct << "umask " << mask;
    }
}

}  // namespace
