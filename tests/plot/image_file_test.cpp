// The image velmar-plot writes: its default name and the files it refuses
// to write over, before any curve is read or gnuplot started.
#include "plot/image_file.h"

#include "test_support.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

namespace {

using testing_support::ScratchDir;

// The temporary stream is closed at the end of the statement, so the bytes are in the file before
// the next call looks at it. Binary mode keeps line ends as given.
void write(const std::string& path, const std::string& bytes) { std::ofstream(path, std::ios::binary) << bytes; }

// Only the last ending of the last path component is replaced: the dot in a.b belongs to a
// directory, and a leading dot starts a name, not an ending.
TEST(PlotImageName, IsTheCurveFilesNameEndingInPng) {
    struct Case {
        const char* curve;
        const char* image;
    } cases[] = {
        {"curve.csv", "curve.png"},       {"runs/a.b/curve.csv", "runs/a.b/curve.png"},
        {"runs/a.b/curve", "runs/a.b/curve.png"}, {".curve", ".curve.png"},
        {"dir/.curve", "dir/.curve.png"}, {"curve.tar.csv", "curve.tar.png"},
    };
    for (const Case& c : cases) EXPECT_EQ(default_image_name(c.curve), c.image) << c.curve;
}

TEST(ImageProblem, NamesWhatForbidsWritingTheImage) {
    ScratchDir scratch;
    const std::string curve = scratch / "curve.csv";
    write(curve, "pass\n");
    // The eight bytes are the PNG signature. What follows is no real image, so the beginning alone
    // decides.
    write(scratch / "old.png", std::string("\x89PNG\r\n\x1a\n", 8) + "rest");
    write(scratch / "old.svg", "<?xml version=\"1.0\"?>");
    write(scratch / "bare.svg", "<svg>");
    write(scratch / "empty.png", "");
    write(scratch / "notes.svg", "my notes");
    // The link has an allowed ending and a name unlike the curve's, so comparing names would miss
    // it. Its text is no image either, yet the problem expected is the one about the curve file.
    std::filesystem::create_symlink(curve, scratch / "link.svg");
    struct Case {
        std::string image;
        std::string problem;  // after "IMAGE: "; "" for none
    } cases[] = {
        {scratch / "new.png", ""},
        {scratch / "NEW.SVG", ""},
        {scratch / "old.png", ""},
        {scratch / "old.svg", ""},
        {scratch / "bare.svg", ""},
        {scratch / "empty.png", ""},
        {scratch / "image.jpg", "the image's name must end in .png or .svg"},
        {scratch / "png", "the image's name must end in .png or .svg"},
        {scratch / "link.svg", "is the curve file itself; name another image"},
        {scratch / "notes.svg",
         "holds something else than a PNG or SVG image, which velmar-plot does not replace; name another image"},
    };
    for (const Case& c : cases) {
        const auto problem = image_problem(c.image, {curve});
        // The message is evaluated only when the expectation fails, so *problem is read only when
        // there is one.
        if (c.problem.empty())
            EXPECT_FALSE(problem) << c.image << ": " << *problem;
        else
            EXPECT_EQ(problem.value_or(""), c.image + ": " + c.problem);
    }
    // The ending counts in either case and is reported in lower case; the .svg of the directory
    // plays no part.
    EXPECT_EQ(image_kind("runs.svg/curve.PNG"), "png");
    EXPECT_EQ(image_kind("runs.svg/curve"), "");
}

}  // namespace
