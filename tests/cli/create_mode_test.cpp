/*
 * Runs velmar create and checks the network file it writes, mostly through the text of its first
 * line and by reading it back with read_network. Options travel from the command line into that
 * header, and the seed and the init scale decide the weights behind it. Refused options are
 * checked by message, status 1 and the absence of a file. Runs whose result must not depend on
 * earlier files get a scratch directory of their own.
 */
#include "files/network_file.h"
#include "net/network.h"
#include "test_support.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

namespace {

using testing_support::readFile;
using testing_support::runVelmar;
using testing_support::ScratchDir;
using testing_support::writeFile;

// Words after the file name are ignored, and success prints nothing on either stream.
TEST(CreateMode, WritesTheDefaultNetworkSilently) {
    ScratchDir dir;
    const auto result = runVelmar({"create", "net.bpn", "ignored", "words"}, dir.path().string());
    EXPECT_EQ(result.status, 0);
    EXPECT_EQ(result.out, "");
    EXPECT_EQ(result.err, "");
    auto net = read_network(dir / "net.bpn", 1);
    // The array counts layers from 0 and the header from 1: layers[1], with 66 units, is the one
    // the header calls layer2.
    EXPECT_EQ(net->layers_num, 4u);
    EXPECT_EQ(net->layers[1].size, 66u);
    EXPECT_EQ(net->layers[2].size, 256u);
    EXPECT_EQ(net->layers[3].size, 1u);
    // The path is used as given: no "/" is appended.
    EXPECT_TRUE(std::filesystem::is_regular_file(dir / "net.bpn"));
}

// The parent directory does not exist, and create does not make it.
TEST(CreateMode, AFailedWriteIsReportedWithStatusOne) {
    ScratchDir dir;
    const auto result = runVelmar({"create", "missing/net.bpn"}, dir.path().string());
    EXPECT_EQ(result.status, 1);
    EXPECT_EQ(result.out, "");
    EXPECT_NE(result.err.find("cannot write the network file missing/net.bpn"), std::string::npos) << result.err;
}

TEST(CreateMode, ReplacesAnExistingFile) {
    ScratchDir dir;
    writeFile(dir / "net.bpn", "old");
    EXPECT_EQ(runVelmar({"create", "net.bpn"}, dir.path().string()).status, 0);
    EXPECT_NE(readFile(dir / "net.bpn"), "old");
    // The single entry shows that replacing the file leaves no temporary or backup file beside it.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path()), {}), 1);
}

// The first line of a network file.
std::string headerOf(const std::string& text) { return text.substr(0, text.find('\n')); }

// Compares the header character by character, so the order of fields, the spacing and the way
// numbers are printed are all fixed here. The function names appear as numbers:
// "linear,logistic,linear" comes out as func 0, func 1 and func 0, and bipolar as func 2.
TEST(CreateMode, OptionsSetEveryFieldOfTheHeader) {
    // The tail for cases that leave the layers alone. It begins with a space because it is
    // appended right after the scale factor.
    const std::string defaultLayers = " layers_num: 4 layer1: size 262 bias 0 func 2 layer2: size 66 bias 1 func 2"
                                      " layer3: size 256 bias 1 func 2 layer4: size 1 bias 1 func 2i";
    // With --inputs psq alone, eta falls from 0.35 to 0.02, the scale factor from 29744 to 2000,
    // and the shape becomes 774, 32, 1. The last case shows that values given outright win over
    // these, while alpha and the init scale keep their usual defaults.
    struct Case {
        std::vector<std::string> options;
        std::string header;
    } cases[] = {
        // The default network, given field by field, is the default network.
        {{"--layers", "262,66,256,1", "--biases", "0,1,1,1", "--functions", "bipolar,bipolar,bipolar,bipolar"},
         " init_scale: 0.03 eta: 0.35 alpha: 0.3 scale_factor: 29744" + defaultLayers},
        {{"--eta=0.1", "--alpha", "0", "--scale-factor", "1000", "--init-scale", "0.5"},
         " init_scale: 0.5 eta: 0.1 alpha: 0 scale_factor: 1000" + defaultLayers},
        // Layers alone take a bias on all but the input layer and bipolar sigmoids.
        {{"--layers", "262,128,32,1"},
         " init_scale: 0.03 eta: 0.35 alpha: 0.3 scale_factor: 29744 layers_num: 4 layer1: size 262 bias 0 func 2"
         " layer2: size 128 bias 1 func 2 layer3: size 32 bias 1 func 2 layer4: size 1 bias 1 func 2i"},
        {{"--layers", "262,8,1", "--biases", "0,0,1", "--functions", "linear,logistic,linear"},
         " init_scale: 0.03 eta: 0.35 alpha: 0.3 scale_factor: 29744 layers_num: 3 layer1: size 262 bias 0 func 0"
         " layer2: size 8 bias 0 func 1 layer3: size 1 bias 1 func 0i"},
        // The encoding: named in the file only when it is not the 262 code.
        {{"--inputs", "262"}, " init_scale: 0.03 eta: 0.35 alpha: 0.3 scale_factor: 29744" + defaultLayers},
        // psq alone: the recommended layers and rates.
        {{"--inputs", "psq"},
         " init_scale: 0.03 eta: 0.02 alpha: 0.3 scale_factor: 2000 layers_num: 3 layer1: size 774 bias 0 func 2"
         " layer2: size 32 bias 1 func 2 layer3: size 1 bias 1 func 2 inputs: psq i"},
        {{"--layers", "774,66,256,1", "--functions", "bipolar,bipolar,bipolar,linear", "--inputs=psq", "--eta", "0.01",
          "--scale-factor", "29744"},
         " init_scale: 0.03 eta: 0.01 alpha: 0.3 scale_factor: 29744 layers_num: 4 layer1: size 774 bias 0 func 2"
         " layer2: size 66 bias 1 func 2 layer3: size 256 bias 1 func 2 layer4: size 1 bias 1 func 0 inputs: psq i"},
    };
    for (const Case& c : cases) {
        // A new directory for each case, so that the header read below cannot come from the case
        // before.
        ScratchDir dir;
        std::vector<std::string> args = {"create"};
        args.insert(args.end(), c.options.begin(), c.options.end());
        args.push_back("net.bpn");  // options may stand before the file too
        const auto result = runVelmar(args, dir.path().string());
        EXPECT_EQ(result.status, 0) << result.err << c.header;
        // Joining both streams checks in one step that neither holds anything.
        EXPECT_EQ(result.out + result.err, "") << c.header;
        EXPECT_EQ(headerOf(readFile(dir / "net.bpn")), c.header);
        // Every network created reads back.
        EXPECT_NO_THROW(read_network(dir / "net.bpn", 1, WhenMissing::Refuse)) << c.header;
    }
}

// Goes through the weights as read back from the file, so it covers both the drawing and the
// writing of them.
TEST(CreateMode, TheInitScaleBoundsTheWeightsDrawn) {
    ScratchDir dir;
    ASSERT_EQ(runVelmar({"create", "net.bpn", "--init-scale", "2", "--layers", "262,40,1"}, dir.path().string()).status,
              0);
    auto net = read_network(dir / "net.bpn", 1);
    double widest = 0;
    // Starts at 1 because weights belong to the layer they lead into, and nothing leads into the
    // input layer.
    for (unsigned i = 1; i < net->layers_num; ++i)
        for (unsigned j = 0; j < net->layers[i].size; ++j)
            for (unsigned k = 0; k < net->layers[i].inputs; ++k) {
                // Drawn from [-2, 2); the file's six digits may round a draw up to 2 itself.
                EXPECT_GE(net->layers[i].weights[j][k], -2.0);
                EXPECT_LE(net->layers[i].weights[j][k], 2.0);
                widest = std::max(widest, std::abs(net->layers[i].weights[j][k]));
            }
    // 262 inputs into 40 units give more than ten thousand weights, so a draw beyond 1 is as good
    // as certain when the scale of 2 is in use.
    EXPECT_GT(widest, 1.0);  // drawn from the whole range, not the default 0.03
}

// a.bpn and b.bpn differ only in the order and the spelling of their options, "--eta 0.1" against
// "--eta=0.1", and must still match byte for byte. This holds only while the seed is the sole
// source of chance in the file.
TEST(CreateMode, TheSameSeedWritesTheSameBytes) {
    ScratchDir dir;
    const std::string cwd = dir.path().string();
    ASSERT_EQ(runVelmar({"create", "a.bpn", "--seed", "7", "--eta", "0.1"}, cwd).status, 0);
    ASSERT_EQ(runVelmar({"create", "--eta=0.1", "--seed=7", "b.bpn"}, cwd).status, 0);
    ASSERT_EQ(runVelmar({"create", "c.bpn", "--seed", "8", "--eta", "0.1"}, cwd).status, 0);
    EXPECT_EQ(readFile(dir / "a.bpn"), readFile(dir / "b.bpn"));
    EXPECT_NE(readFile(dir / "a.bpn"), readFile(dir / "c.bpn"));
    // With seeds 7 and 8 the headers agree although the files differ: the seed changes the weights
    // and is not recorded in the header.
    EXPECT_EQ(headerOf(readFile(dir / "a.bpn")), headerOf(readFile(dir / "c.bpn")));
    // Seed 0 is a seed like any other, not "no seed".
    ASSERT_EQ(runVelmar({"create", "d.bpn", "--seed", "0"}, cwd).status, 0);
    ASSERT_EQ(runVelmar({"create", "e.bpn", "--seed", "0"}, cwd).status, 0);
    EXPECT_EQ(readFile(dir / "d.bpn"), readFile(dir / "e.bpn"));
}

// List items are counted from 1, and an empty item is an item too: "262,,1" fails at item 2. The
// lengths of --biases and --functions are measured against --layers when it is given, and
// otherwise against the four default layers. Numbers are read more strictly than the counts of the
// train mode: " 1" is refused here, whereas convert_count takes " 7".
TEST(CreateMode, WrongOptionsAreNamedAndNothingIsWritten) {
    // For the weight limit, 4294967295 times 4294967295 is 18446744065119617025, which just fits
    // in 64 bits. Adding the 262 * 4294967295 weights of the layer before goes beyond them, so a
    // plain 64-bit sum would wrap to a small number.
    struct Case {
        std::vector<std::string> options;
        std::string message;
    } cases[] = {
        {{"--layers", "100,10,1"}, "velmar: --layers: the input layer has 100 units; a position gives 262 inputs\n"},
        {{"--layers", "262"}, "velmar: --layers: a network needs at least an input and an output layer\n"},
        {{"--layers", "262,0,1"}, "velmar: --layers: item 2 is a number of units from 1 to 4294967295, not `0'\n"},
        {{"--layers", "262,,1"}, "velmar: --layers: item 2 is a number of units from 1 to 4294967295, not `'\n"},
        {{"--layers", "262,12x,1"}, "velmar: --layers: item 2 is a number of units from 1 to 4294967295, not `12x'\n"},
        {{"--layers", "262,4294967295,4294967295"}, "velmar: --layers: more weights than a network may hold"},
        {{"--biases", "0,1,1"}, "velmar: --biases: 3 given for 4 layers\n"},
        {{"--layers", "262,8,1", "--biases", "0,1,1,1"}, "velmar: --biases: 4 given for 3 layers\n"},
        {{"--biases", "1,1,1,1"}, "velmar: --biases: the input layer has no bias (its flag must be 0)\n"},
        {{"--biases", "0,1,2,1"}, "velmar: --biases: item 3 is 0 or 1, not `2'\n"},
        {{"--functions", "bipolar,sigmoid,linear,linear"},
         "velmar: --functions: item 2 is logistic, bipolar or linear, not `sigmoid'\n"},
        {{"--functions", "linear"}, "velmar: --functions: 1 given for 4 layers\n"},
        {{"--eta", "0.3x5"}, "velmar: --eta must be a finite number, not `0.3x5'\n"},
        {{"--alpha", "inf"}, "velmar: --alpha must be a finite number, not `inf'\n"},
        {{"--eta", "0"}, "velmar: --eta: the learning rate must be above 0, not 0\n"},
        {{"--eta", "-1"}, "velmar: --eta: the learning rate must be above 0, not -1\n"},
        {{"--alpha", "1"}, "velmar: --alpha: the momentum factor must be from 0 up to, not including, 1, not 1\n"},
        {{"--alpha", "2"}, "velmar: --alpha: the momentum factor must be from 0 up to, not including, 1, not 2\n"},
        {{"--alpha", "-0.1"}, "velmar: --alpha: the momentum factor must be from 0 up to, not including, 1, not -0.1\n"},
        {{"--scale-factor", "1e999"}, "velmar: --scale-factor must be a finite number, not `1e999'\n"},
        {{"--init-scale", " 1"}, "velmar: --init-scale must be a finite number, not ` 1'\n"},
        {{"--seed", "-1"}, "velmar: --seed must be a whole number from 0 to 4294967295, not `-1'\n"},
        {{"--seed", "4294967296"}, "velmar: --seed must be a whole number from 0 to 4294967295, not `4294967296'\n"},
        {{"--seed", "1.5"}, "velmar: --seed must be a whole number from 0 to 4294967295, not `1.5'\n"},
        {{"--seed"}, "velmar: --seed needs a value\n"},
        {{"--curve", "c.csv"}, "velmar: --curve applies to the train mode only, not to create\n"},
        {{"--inputs", "chess"}, "velmar: --inputs must be 262 or psq, not `chess'\n"},
        {{"--inputs", "PSQ"}, "velmar: --inputs must be 262 or psq, not `PSQ'\n"},
        {{"--inputs"}, "velmar: --inputs needs a value\n"},
        {{"--inputs", "psq", "--layers", "262,8,1"},
         "velmar: --layers: the input layer has 262 units; a psq position gives 774 inputs\n"},
        {{"--layers", "774,8,1"}, "velmar: --layers: the input layer has 774 units; a position gives 262 inputs\n"},
    };
    for (const Case& c : cases) {
        ScratchDir dir;
        // The file name is complete and stands first, so the option is the only reason to refuse.
        // A value starting with a dash, as in "--eta -1", is still taken as the value and not as
        // another option.
        std::vector<std::string> args = {"create", "net.bpn"};
        args.insert(args.end(), c.options.begin(), c.options.end());
        const auto result = runVelmar(args, dir.path().string());
        EXPECT_EQ(result.status, 1) << c.message;
        EXPECT_EQ(result.out, "") << c.message;
        // Only the beginning has to match, as the message about too many weights is given above
        // without its end.
        EXPECT_EQ(result.err.rfind(c.message, 0), 0u) << result.err << "for: " << c.message;
        // Options are judged before the file is touched, so a refused command leaves nothing on
        // disk.
        EXPECT_FALSE(std::filesystem::exists(dir / "net.bpn")) << c.message;
    }
}

// The message lists the modes an option belongs to: create alone for --layers, create and train
// for --eta and --seed.
TEST(CreateMode, ShapeOptionsBelongToCreateAndRatesToTrainToo) {
    ScratchDir dir;
    const std::string cwd = dir.path().string();
    // Neither logs nor net.bpn exists here. That the error speaks of the option alone shows that
    // it is checked before directory and network are looked for.
    const auto layers = runVelmar({"train", "logs", "net.bpn", "--layers", "262,8,1"}, cwd);
    EXPECT_EQ(layers.status, 1);
    EXPECT_EQ(layers.err, "velmar: --layers applies to the create mode only, not to train\n");
    const auto eta = runVelmar({"test", "logs", "net.bpn", "--eta", "0.1"}, cwd);
    EXPECT_EQ(eta.status, 1);
    EXPECT_EQ(eta.err, "velmar: --eta applies to the create and train modes only, not to test\n");
    const auto seed = runVelmar({"convert", "logs", "--seed", "1"}, cwd);
    EXPECT_EQ(seed.err, "velmar: --seed applies to the create and train modes only, not to convert\n");
}

}  // namespace
