// The line reader must split a file exactly as reading it line by line
// would: at every "\n", a last line without one included, nothing made up
// at the end, whatever the lines' lengths against its block.
#include "data/line_reader.h"
#include "test_support.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using namespace testing_support;

std::vector<std::string> readAll(const std::string& path, std::size_t batch) {
    LineReader reader;
    EXPECT_TRUE(reader.open(path));
    std::vector<std::string> lines;
    std::vector<LineRef> refs;
    while (reader.nextBatch(refs, batch)) {
        EXPECT_LE(refs.size(), batch);
        for (const LineRef& line : refs) lines.emplace_back(line.text, line.length);
    }
    EXPECT_FALSE(reader.failed());
    return lines;
}

TEST(LineReader, SplitsLikeReadingLineByLine) {
    const std::string longLine(3 << 20, 'x');  // longer than a block
    struct Case {
        const char* name;
        std::string text;
    } cases[] = {
        {"empty", ""},
        {"one line", "a b c\n"},
        {"no final newline", "first\nsecond"},
        {"empty lines", "\n\nthird\n\n"},
        {"carriage returns stay", "one\r\ntwo\r\n"},
        {"a NUL inside", std::string("nul\0inside\nnext\n", 16)},
        {"long lines", "short\n" + longLine + "\n" + longLine + "y"},
    };
    ScratchDir dir;
    for (const Case& c : cases) {
        writeFile(dir / "lines.txt", c.text);
        const auto expected = splitLines(c.text);
        for (std::size_t batch : {std::size_t{1}, std::size_t{2}, std::size_t{1000}})
            EXPECT_EQ(readAll(dir / "lines.txt", batch), expected) << c.name << ", batches of " << batch;
    }
}

TEST(LineReader, RefusesWhatIsNoFile) {
    ScratchDir dir;
    LineReader missing, directory;
    EXPECT_FALSE(missing.open(dir / "missing.log"));
    EXPECT_FALSE(directory.open(dir.path().string()));
    std::vector<LineRef> lines;
    EXPECT_FALSE(missing.nextBatch(lines, 10));
}

}  // namespace
