// velmar-plot as a user runs it: a curve file in, a picture out, and
// nothing of the curve file or the command line ever run as a command.
#include "process/child_program.h"

#include "test_support.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <filesystem>
#include <sys/stat.h>

namespace {

using namespace testing_support;

// A run of two files with a failed pass and the user's stop at the end.
const std::string kRealisticCurve =
    "pass,file,file_pass,samples,samples_seen,train_error,validation_error,seconds,status\n"
    "1,games-b.bpnl,1,2000,2000,512.204,480.113,0.041,ok\n"
    "2,games-b.bpnl,2,2000,4000,470.5,466.02,0.039,ok\n"
    "3,games-a.bpnl,1,2000,6000,468.9,459.7,0.040,ok\n"
    "4,games-a.bpnl,2,1000,7000,nan,,0.020,failed\n"
    "5,games-a.bpnl,3,2000,9000,455.1,450.25,0.041,ok\n"
    "6,\"games, c.bpnl\",1,3000,12000,449.3,447.9,0.05,ok\n"
    "7,\"games, c.bpnl\",2,1200,13200,446.1,,0.02,interrupted\n";

// A scratch directory to run velmar-plot in, with its own TMPDIR so that
// leftovers can be seen.
struct PlotRun {
    // The directory velmar-plot runs in. It is kept apart from the one for temporary files so that
    // a test can check the files a user would see and the leftovers separately.
    ScratchDir work;
    ScratchDir temporaries;
    // The PATH velmar-plot gets, not the one of the test process. A test may change it, but must
    // do so before calling run, which reads it at each call.
    std::string path = "/usr/bin:/bin";

    std::string dir() const { return work.path().string(); }

    // Runs velmar-plot to its end. Relative names in args are resolved in work, because that is
    // its working directory, and TMPDIR points to temporaries, which the tests then expect to find
    // empty.
    RunResult run(const std::vector<std::string>& args) const {
        RunSetting setting;
        setting.workingDir = dir();
        return runProgram(VELMAR_PLOT_BINARY, args, setting, {{"PATH", path}, {"TMPDIR", temporaries.path().string()}});
    }

    // Lists only the top level: a subdirectory shows as one name. The names are sorted because
    // directory_iterator gives them in no fixed order, so a list to compare with must be in byte
    // order too.
    std::vector<std::string> entries(const ScratchDir& scratch) const {
        std::vector<std::string> names;
        for (const auto& entry : std::filesystem::directory_iterator(scratch.path()))
            names.push_back(entry.path().filename().string());
        std::sort(names.begin(), names.end());
        return names;
    }

    // A stand-in for gnuplot in a directory of its own, put on the PATH.
    void fakeGnuplot(const std::string& shellScript) {
        // The directory lies inside work, so a test that calls this has to count fake-bin among
        // the entries of work.
        const std::string bin = work / "fake-bin";
        std::filesystem::create_directory(bin);
        // The first line makes the file a shell script that can be started like a program; for
        // that it also needs the execute permission set next.
        writeFile(bin + "/gnuplot", "#!/bin/sh\n" + shellScript);
        ::chmod((bin + "/gnuplot").c_str(), 0755);
        path = bin + ":/usr/bin:/bin";
    }
};

bool gnuplotInstalled() { return !find_program("gnuplot").empty(); }
constexpr const char* kInstallHint =
    "velmar-plot: gnuplot is not installed; install it with: apt-get install gnuplot-nox\n";
constexpr const char* kNoGnuplot = "gnuplot is not installed (scripts/install-deps.sh installs it): no picture to check";

TEST(Plot, DrawsAPngBesideTheCurveFileByDefault) {
    if (!gnuplotInstalled()) GTEST_SKIP() << kNoGnuplot;
    PlotRun plot;
    writeFile(plot.work / "curve.csv", kRealisticCurve);
    // With no image named, the picture takes the curve file's name with .png in place of .csv.
    const auto result = plot.run({"curve.csv"});
    ASSERT_EQ(result.status, 0) << result.err;
    EXPECT_EQ(result.out, "");
    EXPECT_EQ(result.err, "velmar-plot: wrote curve.png\n");
    const std::string png = readFile(plot.work / "curve.png");
    // The size has to hold before the bytes are read: 8 bytes of signature, 4 of chunk length, 4
    // of chunk type, then width and height of 4 each, which makes 24, the last index used being
    // 23.
    ASSERT_GE(png.size(), 24u);
    EXPECT_EQ(png.substr(0, 8), "\x89PNG\r\n\x1a\n");
    // The IHDR chunk's width and height, big-endian.
    const auto at = [&](std::size_t i) { return static_cast<unsigned char>(png[i]); };
    // 1000 is stored as the bytes 0, 0, 3, 232, and 3 * 256 + 232 gives it back. Without the cast
    // to unsigned char, 232 could become negative where char is signed and spoil the result.
    EXPECT_EQ((at(16) << 24) | (at(17) << 16) | (at(18) << 8) | at(19), 1000);
    EXPECT_EQ((at(20) << 24) | (at(21) << 16) | (at(22) << 8) | at(23), 640);
    EXPECT_GT(png.size(), 10000u) << "too small to hold a drawn curve";
    EXPECT_EQ(plot.entries(plot.work), (std::vector<std::string>{"curve.csv", "curve.png"}));
    EXPECT_TRUE(plot.entries(plot.temporaries).empty());
}

TEST(Plot, DrawsAnSvgWithItsLabelsAndTheFilesNamed) {
    if (!gnuplotInstalled()) GTEST_SKIP() << kNoGnuplot;
    PlotRun plot;
    writeFile(plot.work / "curve.csv", kRealisticCurve);
    // The capital letters are on purpose: the ending chooses the format whatever its case, and the
    // file keeps the name as it was typed.
    const auto result = plot.run({"curve.csv", "picture.SVG"});
    ASSERT_EQ(result.status, 0) << result.err;
    const std::string svg = readFile(plot.work / "picture.SVG");
    EXPECT_EQ(svg.rfind("<?xml", 0), 0u);
    // A name between > and < must be the whole text of an element. The failed and interrupted
    // labels come from passes 4 and 7, and the name with a comma shows that the quoted field was
    // read as one, without its quotes.
    for (const char* text : {"<svg", "samples seen (thousands)", "mean error (centipawns)", "Learning curve of curve.csv",
                             "training error", "validation error", "failed pass", "interrupted pass", ">games-b.bpnl<",
                             ">games-a.bpnl<", ">games, c.bpnl<", "</svg>"})
        EXPECT_NE(svg.find(text), std::string::npos) << text;
}

TEST(Plot, DrawsTheCurveOfARealRun) {
    if (!gnuplotInstalled()) GTEST_SKIP() << kNoGnuplot;
    PlotRun plot;
    const auto lines = splitLines(readFile(testData("positions.log")));
    std::filesystem::create_directory(plot.work / "train");
    std::filesystem::create_directory(plot.work / "held");
    std::string a, b, held;
    for (std::size_t i = 0; i < lines.size(); ++i) (i < 100 ? a : i < 200 ? b : held) += lines[i] + "\n";
    writeFile(plot.work / "train/a.log", a);
    writeFile(plot.work / "train/b.log", b);
    writeFile(plot.work / "held/held.log", held);
    // Three passes over each of the two training files. The curve is written to the directory
    // where velmar-plot looks for it next.
    const auto trained = runVelmar({"train", "train", "net.bpn", "2", "3", "--validate", "held", "--curve", "curve.csv"},
                                   plot.dir());
    ASSERT_EQ(trained.status, 0) << trained.err;
    const auto result = plot.run({"curve.csv", "curve.svg"});
    ASSERT_EQ(result.status, 0) << result.err;
    const std::string svg = readFile(plot.work / "curve.svg");
    // The lines for answering 0 and counting material are looked for only here: kRealisticCurve
    // has no columns for them.
    for (const char* text : {"training error", "validation error", ">a.log<", ">b.log<", "best validation pass",
                             "answering 0 (training)", "counting material (training)", "answering 0 (validation)",
                             "counting material (validation)"})
        EXPECT_NE(svg.find(text), std::string::npos) << text;
}

TEST(Plot, HostileNamesStayPlainNamesAndNeverCommands) {
    if (!gnuplotInstalled()) GTEST_SKIP() << kNoGnuplot;
    PlotRun plot;
    // Each would leave a file behind if it reached gnuplot as a command or
    // as a file name that gnuplot opens as a pipe.
    const std::string curve =
        "pass,file,file_pass,samples,samples_seen,train_error,validation_error,seconds,status\n"
        "1,`touch b`,1,10,10,5,4,0,ok\n"
        "2,$(touch d),1,10,20,4,3,0,ok\n"
        "3,\"system(\"\"touch s\"\")\",1,10,30,3,2,0,ok\n"
        "4,\"<touch i\",1,10,40,2,1,0,ok\n"
        "5,\"a\tb\nc @x {y} #z\",1,10,50,2,1,0,ok\n";
    // The curve file's name needs the same care as the names in it, since it becomes the title of
    // the picture. It holds no slash, so it is still a single file name.
    const std::string curveName = "<touch c; \"it's\" `touch q`.csv";
    writeFile(plot.work / curveName, curve);
    const std::vector<std::string> images{"|touch o.png", "<touch p.svg", "'\"`touch q`\".svg"};
    for (const std::string& image : images) {
        const auto result = plot.run({curveName, image});
        ASSERT_EQ(result.status, 0) << image << ": " << result.err;
    }
    std::vector<std::string> expected = images;
    expected.push_back(curveName);
    std::sort(expected.begin(), expected.end());
    // Just the curve file and the three pictures may be there. Had one of the texts been run, a
    // file such as b, d or q would stand beside them and the lists would differ.
    EXPECT_EQ(plot.entries(plot.work), expected);
    const std::string svg = readFile(plot.work / "<touch p.svg");
    // Double quotes, tabs and line breaks are drawn as question marks, so the tab and line break
    // of pass 5 give a?b?c. Backquotes, $ and braces stay as they are, and < appears as &lt;
    // because SVG is XML.
    for (const char* text : {">`touch b`<", ">$(touch d)<", ">system(?touch s?)<", ">&lt;touch i<", ">a?b?c @x {y} #z<",
                             ">Learning curve of &lt;touch c; ?it's? `touch q`.csv<"})
        EXPECT_NE(svg.find(text), std::string::npos) << text;
}

TEST(Plot, WithoutGnuplotSaysHowToInstallIt) {
    PlotRun plot;
    writeFile(plot.work / "curve.csv", kRealisticCurve);
    // An absolute directory that holds no gnuplot, so the result is the same whether or not the
    // machine has one installed.
    plot.path = plot.dir();
    const auto result = plot.run({"curve.csv"});
    EXPECT_EQ(result.status, 1);
    EXPECT_EQ(result.err, kInstallHint);
    EXPECT_EQ(plot.entries(plot.work), std::vector<std::string>{"curve.csv"});
}

TEST(Plot, OnlyAbsolutePathEntriesAreSearchedForGnuplot) {
    // A relative entry names a directory of wherever velmar-plot runs: a
    // program planted there must never run in gnuplot's stead.
    const char* paths[] = {"fake-bin", "./fake-bin", "fake-bin:/nonexistent", ":/nonexistent", ".", ""};
    // An empty entry, as in ":/nonexistent", by convention means the current directory, so it
    // counts as relative like "." does. Each path gets a fresh PlotRun, so no case sees files of
    // another.
    for (const char* path : paths) {
        PlotRun plot;
        writeFile(plot.work / "curve.csv", kRealisticCurve);
        plot.fakeGnuplot("touch \"$PWD/planted-ran\"\necho picture > \"$5\"\n");
        // A second copy directly in the working directory, for the entries that mean that
        // directory itself; the one in fake-bin serves the entries that name it.
        std::filesystem::copy_file(plot.work / "fake-bin/gnuplot", plot.work / "gnuplot");
        // This must follow fakeGnuplot, which sets path to an absolute entry that would be
        // searched.
        plot.path = path;
        const auto result = plot.run({"curve.csv"});
        EXPECT_EQ(result.status, 1) << "PATH=" << path;
        EXPECT_EQ(result.err, kInstallHint) << "PATH=" << path;
        EXPECT_FALSE(std::filesystem::exists(plot.work / "planted-ran")) << "PATH=" << path;
    }
}

TEST(Plot, RefusesWhatItCannotDrawBeforeStartingGnuplot) {
    PlotRun plot;
    writeFile(plot.work / "curve.csv", kRealisticCurve);
    writeFile(plot.work / "curve.png", kRealisticCurve);
    // Everything up to and including the first line break: the header without a single pass.
    writeFile(plot.work / "empty.csv", std::string(kRealisticCurve.substr(0, kRealisticCurve.find('\n') + 1)));
    writeFile(plot.work / "bad.csv", kRealisticCurve + "8,games-a.bpnl,1,5,5,1,2,0.1,ok\n");
    // Any start of gnuplot would leave this mark.
    plot.fakeGnuplot("touch started\n");
    // Each case is a command line with the whole of the error output expected for it. For
    // curve.png alone, the default image name is the curve file's own name, which is why that file
    // holds a curve.
    struct Case {
        std::vector<std::string> args;
        const char* message;
    } cases[] = {
        {{"curve.csv", "curve.jpg"}, "velmar-plot: curve.jpg: the image's name must end in .png or .svg\n"},
        {{"curve.csv", "png"}, "velmar-plot: png: the image's name must end in .png or .svg\n"},
        {{"curve.csv", "out.png/"}, "velmar-plot: out.png/: the image's name must end in .png or .svg\n"},
        {{"curve.png"}, "velmar-plot: curve.png: is the curve file itself; name another image\n"},
        {{"empty.csv"}, "velmar-plot: empty.csv: no pass in it, nothing to draw\n"},
        {{"bad.csv"}, "velmar-plot: bad.csv:9: a row after the interrupted pass, which ends a run\n"},
        {{"missing.csv"}, "velmar-plot: missing.csv: cannot be opened: No such file or directory\n"},
    };
    for (const Case& c : cases) {
        const auto result = plot.run(c.args);
        EXPECT_EQ(result.status, 1) << c.args[0];
        EXPECT_EQ(result.err, c.message);
    }
    // No file named started is in the list, so none of the cases got as far as gnuplot.
    EXPECT_EQ(plot.entries(plot.work),
              (std::vector<std::string>{"bad.csv", "curve.csv", "curve.png", "empty.csv", "fake-bin"}));
    EXPECT_EQ(readFile(plot.work / "curve.png"), kRealisticCurve);
}

TEST(Plot, HelpGoesToStandardOutputAndAWrongCommandLineToStandardError) {
    PlotRun plot;
    const auto help = plot.run({"--help"});
    EXPECT_EQ(help.status, 0);
    EXPECT_EQ(help.out.rfind("Usage: velmar-plot curve_file [image.png|image.svg]\n", 0), 0u) << help.out;
    EXPECT_EQ(help.err, "");
    EXPECT_EQ(plot.run({"-h"}).out, help.out);
    // Only the first element spells out its type: the list's element type is deduced from it, and
    // the other braces are converted to it. The cases are no argument, an unknown option, an
    // unknown axis, a label without its text, and one label for two curves.
    for (const std::vector<std::string>& args :
         {std::vector<std::string>{}, {"--size", "a.csv"}, {"--x", "weeks", "a.csv"}, {"a.csv", "--label"},
          {"--label", "one", "a.csv", "b.csv", "c.png"}}) {
        const auto result = plot.run(args);
        EXPECT_EQ(result.status, 1);
        EXPECT_EQ(result.out, "");
        EXPECT_NE(result.err.find(help.out), std::string::npos) << result.err;
    }
    EXPECT_EQ(plot.run({"--size", "a.csv"}).err.rfind("velmar-plot: unknown option `--size'\n", 0), 0u);
}

TEST(Plot, AFailingGnuplotIsReportedAndLeavesNoFileBehind) {
    PlotRun plot;
    writeFile(plot.work / "curve.csv", kRealisticCurve);
    // The PNG signature makes the file count as a picture that may be replaced; without it
    // velmar-plot would refuse before starting gnuplot.
    const std::string oldPicture = std::string("\x89PNG\r\n\x1a\n") + "the old picture";
    writeFile(plot.work / "curve.png", oldPicture);
    // The stand-in writes part of an image where it was told to, then fails.
    plot.fakeGnuplot("echo \"curve.gp line 3: no such terminal\" >&2\n"
                     "echo partial > \"$5\"\nexit 3\n");
    const auto result = plot.run({"curve.csv"});
    EXPECT_EQ(result.status, 1);
    // The first line break at the end is the one echo wrote, the second is added by velmar-plot
    // after gnuplot's output.
    EXPECT_EQ(result.err, "velmar-plot: gnuplot failed (status 3):\ncurve.gp line 3: no such terminal\n\n");
    // The old picture survives although gnuplot had begun to write, since the path it is given is
    // not that of the final image.
    EXPECT_EQ(readFile(plot.work / "curve.png"), oldPicture);
    EXPECT_EQ(plot.entries(plot.work), (std::vector<std::string>{"curve.csv", "curve.png", "fake-bin"}));
    EXPECT_TRUE(plot.entries(plot.temporaries).empty());
}

TEST(Plot, OnlyAnImageIsReplaced) {
    PlotRun plot;
    writeFile(plot.work / "curve.csv", kRealisticCurve);
    // $5 is the image to write, as the arguments are -d, -c, the script, the data and then the
    // image.
    plot.fakeGnuplot("echo picture > \"$5\"\n");
    writeFile(plot.work / "notes.png", "my notes\n");
    // The content of the existing file decides, not its name: notes.png has the right ending but
    // does not begin like a picture.
    const auto refused = plot.run({"curve.csv", "notes.png"});
    EXPECT_EQ(refused.status, 1);
    EXPECT_EQ(refused.err, "velmar-plot: notes.png: holds something else than a PNG or SVG image, which velmar-plot "
                           "does not replace; name another image\n");
    EXPECT_EQ(readFile(plot.work / "notes.png"), "my notes\n");
    // An earlier picture of either kind, and an empty file, are replaced.
    writeFile(plot.work / "old.png", std::string("\x89PNG\r\n\x1a\n") + "pixels");
    writeFile(plot.work / "old.svg", "<?xml version=\"1.0\"?>\n<svg/>\n");
    writeFile(plot.work / "empty.png", "");
    for (const char* image : {"old.png", "old.svg", "empty.png"}) {
        EXPECT_EQ(plot.run({"curve.csv", image}).status, 0) << image;
        EXPECT_EQ(readFile(plot.work / image), "picture\n") << image;
    }
}

TEST(Plot, AnImageThatCannotBeWrittenIsReported) {
    PlotRun plot;
    writeFile(plot.work / "curve.csv", kRealisticCurve);
    plot.fakeGnuplot("echo picture > \"$5\"\n");
    // The image is first put in a temporary file in its own directory, so a missing directory
    // shows up when that file is created.
    const auto result = plot.run({"curve.csv", "missing/curve.png"});
    EXPECT_EQ(result.status, 1);
    EXPECT_EQ(result.err,
              "velmar-plot: missing/curve.png: cannot create a temporary file beside it: No such file or directory\n");
    EXPECT_TRUE(plot.entries(plot.temporaries).empty());
}

TEST(Plot, GnuplotGetsEveryOutsideTextAsOneArgumentAndNoUserFile) {
    PlotRun plot;
    const std::string curveName = "a b;\"c\" $(d).csv";
    writeFile(plot.work / curveName, kRealisticCurve);
    // The stand-in records its arguments one per line and draws a picture.
    plot.fakeGnuplot("for arg; do echo \"$arg\"; done > \"$PWD/arguments\"\necho picture > \"$5\"\n");
    const auto result = plot.run({curveName, "out.svg"});
    ASSERT_EQ(result.status, 0) << result.err;
    EXPECT_EQ(readFile(plot.work / "out.svg"), "picture\n");
    const auto args = splitLines(readFile(plot.work / "arguments"));
    // Checked before the indexing below. Nine lines also mean that the blanks and quotes in the
    // curve's name did not split the title into several arguments.
    ASSERT_EQ(args.size(), 9u);
    // This option keeps gnuplot from reading the user's own start-up file, which could change the
    // picture.
    EXPECT_EQ(args[0], "-d");
    EXPECT_EQ(args[1], "-c");
    // The slash at the end makes the checks below match only paths inside this directory, not one
    // whose name merely begins the same.
    const std::string temporaries = plot.temporaries.path().string() + "/";
    // The script, the data and the image gnuplot writes are all private.
    EXPECT_EQ(args[2].rfind(temporaries, 0), 0u) << args[2];
    EXPECT_EQ(args[3].rfind(temporaries, 0), 0u) << args[3];
    EXPECT_EQ(args[4].rfind(temporaries, 0), 0u) << args[4];
    EXPECT_EQ(args[5], "svg");
    EXPECT_EQ(args[6], "Learning curve of a b;?c? $(d).csv");
    EXPECT_EQ(args[7], "1");
    // The samples_seen of the last pass, where the x axis ends.
    EXPECT_EQ(args[8], "13200");
    EXPECT_TRUE(plot.entries(plot.temporaries).empty());
}

TEST(Plot, AStopSignalEndsTheRunWithNoTemporaryLeft) {
    PlotRun plot;
    writeFile(plot.work / "curve.csv", kRealisticCurve);
    // The stand-in stops velmar-plot as a user would, then waits to be stopped itself.
    plot.fakeGnuplot("kill -TERM $PPID\nexec sleep 10\n");
    const auto result = plot.run({"curve.csv"});
    // SIGTERM is 15, so this is 143, the way shells report a program ended by a signal.
    EXPECT_EQ(result.status, 128 + SIGTERM);
    EXPECT_EQ(plot.entries(plot.work), (std::vector<std::string>{"curve.csv", "fake-bin"}));
    EXPECT_TRUE(plot.entries(plot.temporaries).empty());
}

}  // namespace
