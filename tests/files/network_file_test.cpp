/*
 * Writes networks as text and reads them back, holding reader and writer to one format: a header
 * that closes with a mark, then the weights, one unit to a line. A 2-1 network gives a text short
 * enough to spell out, and the tests of tolerant reading edit that text and compare the results
 * bit by bit. Drawn weights that went through a file are compared to a tolerance, as the text
 * keeps six digits. Refused files must name their fault, and failed saves must leave the target as
 * it was, which a fixture checks by saving over a good file.
 */
#include "files/network_file.h"
#include "net/network.h"
#include "net/network_shape.h"
#include "test_support.h"

#include <gtest/gtest.h>

#include <cmath>
#include <csignal>
#include <regex>
#include <sys/resource.h>

namespace {

using testing_support::readFile;
using testing_support::ScratchDir;
using testing_support::writeFile;

// A 2-1 network with chosen weights, so its file text can be written out by hand.
std::unique_ptr<BPN> tinyNetwork() {
    const unsigned sizes[] = {2, 1};
    // The input layer's flag is true here, yet the text below has bias 0 for layer1: an input
    // layer has no bias, whatever it is given.
    const bool biases[] = {true, true};
    const outFunction funcs[] = {Linear, Sigmoid};
    auto net = std::make_unique<BPN>(sizes, biases, funcs, 2, 0.35, 0.3, 29744.0, 1);
    // The three values print in three ways in a stream's default format of six digits: 0.5 as it
    // is, 1234567 rounded to 1.23457e+06, and 1e-05 with an exponent.
    net->layers[1].weights[0][0] = 0.5;
    net->layers[1].weights[0][1] = 1234567.0;
    net->layers[1].biases[0] = 1e-05;
    return net;
}

// The literals join into one text. The header is a single line that ends in i; then come two lines
// of 1, one for each input unit, and the line of the output unit: its two weights, then its bias.
const char* const kTinyText =
    " init_scale: 0.03 eta: 0.35 alpha: 0.3 scale_factor: 29744 layers_num: 2"
    " layer1: size 2 bias 0 func 0 layer2: size 1 bias 1 func 1i\n"
    "1 \n"
    "1 \n"
    "0.5 1.23457e+06 1e-05 \n";

// Equality is exact, so it suits networks read from equal text or drawn from one seed, not a
// network against its own rounded file. Thread counts are not compared. A difference in layers_num
// returns before the loop can index past the shorter network, but the calling test goes on.
void expectSameNetwork(const BPN& a, const BPN& b) {
    ASSERT_EQ(a.layers_num, b.layers_num);
    EXPECT_EQ(a.init_scale, b.init_scale);
    EXPECT_EQ(a.eta, b.eta);
    EXPECT_EQ(a.alpha, b.alpha);
    EXPECT_EQ(a.scale_factor, b.scale_factor);
    for (unsigned i = 0; i < a.layers_num; ++i) {
        EXPECT_EQ(a.layers[i].size, b.layers[i].size);
        EXPECT_EQ(a.layers[i].bias, b.layers[i].bias);
        EXPECT_EQ(a.layers[i].func, b.layers[i].func);
        EXPECT_TRUE(a.layers[i].weights.sameBits(b.layers[i].weights)) << "layer " << i;
        EXPECT_EQ(a.layers[i].biases, b.layers[i].biases) << "layer " << i;
    }
}

TEST(NetworkFileWrite, TinyNetworkGivesTheExactText) {
    ScratchDir dir;
    ASSERT_TRUE(write_network(*tinyNetwork(), (dir / "tiny.bpn").c_str()));
    EXPECT_EQ(readFile(dir / "tiny.bpn"), kTinyText);
}

TEST(NetworkFileWrite, DefaultNetworkRoundTrip) {
    ScratchDir dir;
    const std::string path = dir / "net.bpn";
    // Saved by a network of two threads and read for four: the file holds no thread count, so the
    // reader's argument decides it, and with it the size of the storage kept for the threads.
    BPN saved(2);
    ASSERT_TRUE(write_network(saved, path.c_str()));
    const std::string text = readFile(path);
    EXPECT_EQ(text.rfind(" init_scale: 0.03 eta: 0.35 alpha: 0.3 scale_factor: 29744 layers_num: 4 layer1: size 262 "
                         "bias 0 func 2 layer2: size 66 bias 1 func 2 layer3: size 256 bias 1 func 2 layer4: size 1 "
                         "bias 1 func 2i\n",
                         0),
              0u);
    // One line for the header and one for each unit: 1 + 262 + 66 + 256 + 1 = 586.
    EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 1 + 262 + 66 + 256 + 1);

    auto loaded = read_network(path, 4);
    EXPECT_EQ(loaded->init_scale, 0.03);
    EXPECT_EQ(loaded->eta, 0.35);
    EXPECT_EQ(loaded->alpha, 0.3);
    EXPECT_EQ(loaded->scale_factor, 29744.0);
    EXPECT_EQ(loaded->threads, 4u);
    ASSERT_EQ(loaded->layers_num, 4u);
    for (unsigned i = 0; i < 4; ++i) {
        const bpnLayer& a = saved.layers[i];
        const bpnLayer& b = loaded->layers[i];
        ASSERT_EQ(a.size, b.size);
        ASSERT_EQ(a.inputs, b.inputs);
        EXPECT_EQ(a.bias, b.bias);
        EXPECT_EQ(a.func, b.func);
        EXPECT_EQ(b.outputs.size(), 4u);
        for (unsigned j = 0; j < a.size; ++j) {
            for (unsigned k = 0; k < a.inputs; ++k) {
                // Six significant digits are off by at most half a unit in the sixth. That weighs
                // most when the first digit is 1: 0.000005 in 1.00000, or 5e-6 of the value.
                EXPECT_NEAR(b.weights[j][k], a.weights[j][k], 5e-6 * std::fabs(a.weights[j][k]));
                EXPECT_EQ(b.weightChanges[j][k], 0.0);
            }
            if (a.bias) {
                EXPECT_NEAR(b.biases[j], a.biases[j], 5e-6 * std::fabs(a.biases[j]));
            }
        }
    }
    EXPECT_EQ(loaded->expected, std::vector<double>{0.0});
    EXPECT_EQ(loaded->workerArgs.size(), 4u);
    EXPECT_EQ(loaded->renewalStops.size(), 4u * loaded->StopsPerThread());
}

TEST(NetworkFileWrite, ActivationCodesOtherThanTheThreeSurvive) {
    ScratchDir dir;
    const unsigned sizes[] = {2, 3, 1};
    const bool biases[] = {false, false, true};
    // The function is written and read as a plain number and is not checked against the named
    // ones, so 7, a negative code and 255 all come back.
    const outFunction funcs[] = {static_cast<outFunction>(7), static_cast<outFunction>(-4), static_cast<outFunction>(255)};
    BPN net(sizes, biases, funcs, 3, 0.35, 0.3, 29744.0, 1);
    ASSERT_TRUE(write_network(net, (dir / "odd.bpn").c_str()));
    auto loaded = read_network(dir / "odd.bpn", 1);
    EXPECT_EQ(loaded->layers[0].func, 7);
    EXPECT_EQ(loaded->layers[1].func, -4);
    EXPECT_EQ(loaded->layers[2].func, 255);
}

TEST(NetworkFileRead, ToleratesOtherKeyWordsAndExtraSpaceBeforeNumbers) {
    ScratchDir dir;
    writeFile(dir / "plain.bpn", kTinyText);
    // The first pattern wants letters or underscores right before the colon, so init_scale and
    // layers_num are renamed while layer1, which ends in a digit, stays. The second puts a line
    // break, a tab and spaces before the numbers of a layer.
    std::string renamed = std::regex_replace(std::string(kTinyText), std::regex("[a-z_]+: "), "a: ");
    renamed = std::regex_replace(renamed, std::regex(" (size|bias|func) "), " w \n\t  ");
    ASSERT_NE(renamed, kTinyText);
    writeFile(dir / "renamed.bpn", renamed);
    auto plain = read_network(dir / "plain.bpn", 1);
    auto other = read_network(dir / "renamed.bpn", 1);
    expectSameNetwork(*plain, *other);
    EXPECT_EQ(other->layers[1].weights[0][0], 0.5);
    EXPECT_EQ(other->layers[1].weights[0][1], 1234570.0);
    EXPECT_EQ(other->layers[1].biases[0], 1e-05);
}

TEST(NetworkFileRead, InputLayerBiasFlagIsIgnored) {
    ScratchDir dir;
    std::string text = kTinyText;
    // The text replaced is 13 characters long. The weights stay as they were: a reader that
    // followed the flag would want a bias for both input units, use up 0.5 and 1.23457e+06 on the
    // input layer and run out of numbers in the next.
    text.replace(text.find("size 2 bias 0"), 13, "size 2 bias 1");
    writeFile(dir / "net.bpn", text);
    auto net = read_network(dir / "net.bpn", 1);
    EXPECT_FALSE(net->layers[0].bias);
    EXPECT_EQ(net->layers[1].weights[0][0], 0.5);
    EXPECT_EQ(net->layers[1].biases[0], 1e-05);
}

TEST(NetworkFileRead, LowerCaseXAsksForRandomWeights) {
    ScratchDir dir;
    writeFile(dir / "random.bpn",
              " init_scale: 0.5 eta: 0.35 alpha: 0.3 scale_factor: 10 layers_num: 3"
              " layer1: size 4 bias 0 func 2 layer2: size 3 bias 1 func 2 layer3: size 1 bias 0 func 0x");
    auto net = read_network(dir / "random.bpn", 3);
    EXPECT_EQ(net->init_scale, 0.5);
    // The input layer is not drawn; its weights are 1, as in the lines of 1 in a written file. The
    // other layers draw from -init_scale up to, but not including, init_scale.
    for (unsigned j = 0; j < 4; ++j) EXPECT_EQ(net->layers[0].weights[j][0], 1.0);
    for (unsigned j = 0; j < 3; ++j)
        for (unsigned k = 0; k < 4; ++k) {
            EXPECT_GE(net->layers[1].weights[j][k], -0.5);
            EXPECT_LT(net->layers[1].weights[j][k], 0.5);
        }
    EXPECT_EQ(net->workerArgs.size(), 3u);
    EXPECT_EQ(net->renewalStops.size(), 3u * net->StopsPerThread());
    EXPECT_EQ(net->minUnitsPerThread, 64);

    // An upper-case X is no marker: weights are then expected, and there are none.
    writeFile(dir / "upper.bpn",
              " init_scale: 0.5 eta: 0.35 alpha: 0.3 scale_factor: 10 layers_num: 2"
              " layer1: size 1 bias 0 func 2 layer2: size 1 bias 0 func 0X");
    EXPECT_THROW(read_network(dir / "upper.bpn", 1), NetworkFileError);
}

TEST(NetworkFileRead, MissingFileGivesTheDefaultNetwork) {
    ScratchDir dir;
    // A thread count of 0 is raised to 1. With no third argument, a file that is not there gives a
    // new network rather than an error.
    auto negative = read_network(dir / "none.bpn", 0);
    EXPECT_EQ(negative->threads, 1u);
    EXPECT_EQ(negative->layers_num, 4u);
    EXPECT_EQ(negative->layers[2].size, 256u);
    auto two = read_network(dir / "none.bpn", 3);
    EXPECT_EQ(two->threads, 3u);
    EXPECT_EQ(two->layers[1].outputs.size(), 3u);
}

TEST(NetworkFileRead, MalformedFilesAreRejectedWithTheirFault) {
    const std::string head = " init_scale: 0.03 eta: 0.35 alpha: 0.3 scale_factor: 29744 layers_num: ";
    // A size of 4000000000 fits in 32 bits and is refused for the weights it would need;
    // 99999999999 does not fit and is refused as a size. With 29794444 units of one weight the
    // count stays under 134217728, but passes it once a row takes five values or more: 5 *
    // 29794444 = 148972220. The 5 weights of a 2-1 network are one for each input, then two and a
    // bias.
    struct Case {
        std::string text;
        const char* fault;
    } cases[] = {
        {"", "ends before init_scale"},
        {" init_scale: 0.03 eta: fast", "eta is not a number"},
        {head + "1 layer1: size 2 bias 0 func 0i\n1 \n1 \n", "declares 1 layers"},
        {head + "0i\n", "declares 0 layers"},
        {head + "-2i\n", "declares -2 layers"},
        {head + "2 layer1: size 0 bias 0 func 0 layer2: size 1 bias 1 func 1i\n", "layer 1 has size 0"},
        {head + "2 layer1: size 2 bias 2 func 0 layer2: size 1 bias 1 func 1i\n", "bias flag of layer 1 is not 0 or 1"},
        {head + "2 layer1: size 2 bias 0 func 0 layer2: size", "ends before the size of layer 2"},
        {head + "2 layer1: size 2 bias 0 func 0 layer2: size 1 bias 1 func 1i\n1 \n1 \n0.5 abc 1e-05 \n",
         "weight 2 of unit 1 in layer 2 is not a number"},
        {head + "2 layer1: size 2 bias 0 func 0 layer2: size 1 bias 1 func 1i\n1 \n1 \n0.5 nan 1e-05 \n",
         "weight 2 of unit 1 in layer 2 is not a number"},
        {head + "2 layer1: size 2 bias 0 func 0 layer2: size 1 bias 1 func 1i\n1 \n1 \n0.5 0.25 ", "ends before bias of unit 1 in layer 2"},
        {head + "2 layer1: size 4000000000 bias 0 func 0 layer2: size 4000000000 bias 1 func 1i\n",
         "more than a network may hold"},
        {head + "2 layer1: size 4000000000 bias 0 func 0 layer2: size 1 bias 1 func 1x", "more than a network may hold"},
        // Few weights, but each of the many units' rows padded to a cache line.
        {head + "2 layer1: size 1 bias 0 func 0 layer2: size 29794444 bias 0 func 0x",
         "declares layers whose weights take more than 134217728 values in memory"},
        {head + "2 layer1: size 5000 bias 0 func 0 layer2: size 5000 bias 1 func 1i\n1 1 1\n", "holds at most"},
        {head + "2 layer1: size 99999999999 bias 0 func 0 layer2: size 1 bias 1 func 1i\n", "has size 99999999999"},
        // A number that runs on into other characters is the field at
        // fault, shown as it stands, not the field after it.
        {" init_scale: 0.03 eta: 0.3x5 alpha: 0.3 scale_factor: 1 layers_num: 2", "eta is not a number: `0.3x5'"},
        {" init_scale: 0.03 eta: 0.35 alpha: 0.3 scale_factor: 1e5e layers_num: 2",
         "scale_factor is not a number: `1e5e'"},
        {head + "2.5 layer1: size 2 bias 0 func 0 layer2: size 1 bias 1 func 1x", "layers_num is not a whole number: `2.5'"},
        {head + "2 layer1: size 2 bias 0 func 0 layer2: size 6x6 bias 1 func 1x",
         "the size of layer 2 is not a whole number: `6x6'"},
        {head + "2 layer1: size 2 bias 0 func 0 layer2: size 1 bias 1, func 1x", "the bias flag of layer 2 is not 0 or 1: `1,'"},
        {head + "2 layer1: size 2 bias 0 func 0x layer2: size 1 bias 1 func 1x",
         "the function of layer 1 is not a whole number: `0x'"},
        // The header closes with x or i; a forgotten one is named as such.
        {head + "2 layer1: size 2 bias 0 func 0 layer2: size 1 bias 1 func 1",
         "the header does not close with x (draw the weights) or i (the weights follow) after the function of layer 2"},
        {head + "2 layer1: size 2 bias 0 func 0 layer2: size 1 bias 1 func 1\n\n",
         "the header does not close with x (draw the weights) or i (the weights follow) after the function of layer 2"},
        {head + "2 layer1: size 2 bias 0 func 0 layer2: size 1 bias 1 func 1\n1 \n1 \n0.5 0.25 1 \n",
         "the header does not close with x"},
        // Another mark means the weights follow; when they fail, the mark
        // is named with them.
        {head + "2 layer1: size 2 bias 0 func 0 layer2: size 1 bias 1 func 1X",
         "the header does not close with x (draw the weights) or i (the weights follow) after the function of layer "
         "2 (`X' read as: the weights follow): declares 5 weights but holds at most 0"},
        {head + "2 layer1: size 2 bias 0 func 0 layer2: size 1 bias 1 func 1 X\n1 \n1 \n0.5 oops 1 \n",
         "(`X' read as: the weights follow): weight 2 of unit 1 in layer 2 is not a number"},
    };
    ScratchDir dir;
    const std::string path = dir / "bad.bpn";
    for (const auto& c : cases) {
        writeFile(path, c.text);
        try {
            // Getting past this read means that nothing was thrown. ADD_FAILURE records that and
            // lets the loop go on to the other cases; an exception of another type is not caught
            // here.
            auto net = read_network(path, 1);
            ADD_FAILURE() << "accepted: " << c.text;
        } catch (const NetworkFileError& e) {
            const std::string message = e.what();
            EXPECT_EQ(message.rfind(path + ": ", 0), 0u) << message;
            EXPECT_NE(message.find(c.fault), std::string::npos) << message << "\nfor: " << c.text;
        }
    }
}

// What the grammar allows loads as the file velmar writes: the closing
// mark apart from the header or another character than i, and any
// character, not only a space, before a key word.
TEST(NetworkFileRead, WhatTheGrammarAllowsLoadsAsWritten) {
    // A mark may take the place of the space before a key word, as in 0.35,alpha: because one
    // character is dropped there whatever it is. A comma with the space kept after it, as in "bias
    // 1, func", is among the refused texts above.
    const struct {
        const char* from;
        const char* to;
    } variants[] = {
        {"func 1i", "func 1 \n i"},
        {"func 1i", "func 1X"},
        {"func 1i", "func 1 ?"},
        {" eta: 0.35 alpha:", " eta: 0.35,alpha:"},
        {" size 1 bias 1", " size 1/bias 1"},
    };
    ScratchDir dir;
    writeFile(dir / "plain.bpn", kTinyText);
    const auto plain = read_network(dir / "plain.bpn", 1);
    for (const auto& v : variants) {
        std::string text = kTinyText;
        text.replace(text.find(v.from), std::string(v.from).size(), v.to);
        writeFile(dir / "variant.bpn", text);
        SCOPED_TRACE(text);
        expectSameNetwork(*plain, *read_network(dir / "variant.bpn", 1));
    }
}

// A seed draws the same weights whichever way the network is built: from
// a shape, from a missing file, or from a header that asks for drawn weights.
TEST(NetworkSeed, TheSameSeedDrawsTheSameWeights) {
    ScratchDir dir;
    const NetworkShape shape;
    // The second argument is the thread count, the third the seed. Building again for two threads
    // shows that the draw does not depend on how many threads there are.
    BPN fromShape(shape, 1, 11);
    BPN again(shape, 2, 11);
    BPN other(shape, 1, 12);
    auto missing = read_network(dir / "none.bpn", 1, WhenMissing::FreshNetwork, 11);
    expectSameNetwork(fromShape, again);
    expectSameNetwork(fromShape, *missing);
    EXPECT_TRUE(fromShape.drawnWeights);
    EXPECT_FALSE(other.layers[1].weights.sameBits(fromShape.layers[1].weights));

    ASSERT_TRUE(write_network(fromShape, (dir / "net.bpn").c_str()));
    std::string text = readFile(dir / "net.bpn");
    // The text is cut before the i that closes the header and an x is put there: the same shape,
    // with its weights to be drawn when it is read.
    writeFile(dir / "drawn.bpn", text.substr(0, text.find("i\n")) + "x");
    const std::string drawn = dir / "drawn.bpn";
    expectSameNetwork(*read_network(drawn, 1, WhenMissing::Refuse, 11),
                      *read_network(drawn, 1, WhenMissing::Refuse, 11));
    EXPECT_FALSE(read_network(drawn, 1, WhenMissing::Refuse, 11)->layers[1]
                     .weights.sameBits(read_network(drawn, 1, WhenMissing::Refuse, 12)->layers[1].weights));
    EXPECT_FALSE(read_network(dir / "net.bpn", 1)->drawnWeights);
}

TEST(NetworkShape, AShapeNoNetworkCanHaveIsRefusedByItsField) {
    NetworkShape shape;
    // Three layers now, while biases and functions still have an entry for each of the default's
    // four. Sizes, biases and functions have to be changed together.
    shape.sizes = {262, 10, 1};
    EXPECT_EQ(shape_problem(shape)->field, "biases");  // still the default's four
    shape.biases = NetworkShape::defaultBiases(3);
    shape.functions = NetworkShape::defaultFunctions(3);
    EXPECT_FALSE(shape_problem(shape).has_value());
    shape.alpha = std::nan("");
    EXPECT_EQ(shape_problem(shape)->field, "alpha");
    EXPECT_THROW(BPN(shape, 1), std::invalid_argument);
}

TEST(NetworkFileRead, ADirectoryIsNoNetworkFile) {
    ScratchDir dir;
    // A directory exists, so it does not count as a missing file: the read throws, although the
    // same call on an absent path gives a new network.
    EXPECT_THROW(read_network(dir.path(), 1), NetworkFileError);
}

TEST(NetworkFileRead, ReadStringTakesOneCharacterThenUpToASpace) {
    // The first character is dropped whatever it is, so "ab" gives "b". Running into the end of
    // the text still gives the word; with no character at all the word is empty and the stream has
    // failed.
    std::istringstream in(" init_scale: 0.03 x");
    EXPECT_EQ(read_key_word(in), "init_scale:");
    std::istringstream shortText("ab");
    EXPECT_EQ(read_key_word(shortText), "b");
    EXPECT_TRUE(shortText.eof());
    std::istringstream empty("");
    EXPECT_EQ(read_key_word(empty), "");
    EXPECT_TRUE(empty.fail());
}

class NetworkFileSaveFailure : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(write_network(*tinyNetwork(), target.c_str()));
        original = readFile(target);
    }
    // The old file is intact and no temporary is left beside it.
    void expectUntouched() {
        EXPECT_EQ(readFile(target), original);
        // A default-made directory_iterator is the end, so this counts the entries, hidden ones
        // included; a leftover temporary would make it 2.
        EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path()), {}), 1);
    }
    // dir has to stay above target: members are initialised in the order they are declared, and
    // target is built from dir.
    ScratchDir dir;
    std::string target = dir / "net.bpn";
    std::string original;
};

TEST_F(NetworkFileSaveFailure, NonFiniteWeightsAreRefused) {
    for (double bad : {std::nan(""), HUGE_VAL, -HUGE_VAL}) {
        auto net = tinyNetwork();
        net->layers[1].biases[0] = bad;
        std::string why;
        EXPECT_FALSE(write_network(*net, target.c_str(), &why));
        EXPECT_NE(why.find("bias of unit 1 in layer 2 is not finite"), std::string::npos) << why;
        expectUntouched();
    }
}

TEST_F(NetworkFileSaveFailure, AFullDiskLeavesTheOldFile) {
    // A file size limit makes writes fail the way a full disk does.
    const pid_t child = ::fork();
    // The limit is set in a child, so that the test's own process can go on writing files. _exit
    // runs no destructors, so the child does not destroy its copy of the fixture's ScratchDir
    // while the parent still needs the directory.
    if (child == 0) {
        // Going over the limit sends SIGXFSZ, which ends a process by default. Ignored, it lets
        // the write itself fail, and write_network gets to report it.
        std::signal(SIGXFSZ, SIG_IGN);
        // 1000 bytes have room for the header but not for the weights: the third layer alone has
        // 66 * 256 = 16896.
        const rlimit limit{1000, 1000};
        ::setrlimit(RLIMIT_FSIZE, &limit);
        BPN big(1);
        ::_exit(write_network(big, target.c_str()) ? 1 : 0);
    }
    int status = 0;
    ::waitpid(child, &status, 0);
    // The child turns the result round: 0 means that the save returned false, 1 that it claimed
    // success. WIFEXITED comes first, as a child killed by a signal has no exit status to read.
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0) << "the save did not report its failure";
    expectUntouched();
}

TEST_F(NetworkFileSaveFailure, MissingDirectoryAndDirectoryTargetFail) {
    std::string why;
    EXPECT_FALSE(write_network(*tinyNetwork(), (dir / "no/such/net.bpn").c_str(), &why));
    EXPECT_NE(why.find("no/such/net.bpn"), std::string::npos) << why;
    std::filesystem::create_directory(dir / "sub");
    EXPECT_FALSE(write_network(*tinyNetwork(), (dir / "sub").c_str(), &why));
    // Removed before the check below, which expects one entry. remove fails on a directory with
    // something in it, so a temporary left in sub would show as well.
    std::filesystem::remove(dir / "sub");
    expectUntouched();
}

TEST(NetworkFileWrite, ReplacingKeepsTheFilePermissions) {
    ScratchDir dir;
    const std::string path = dir / "net.bpn";
    writeFile(path, "old");
    // 0640 is neither a private 0600 nor the usual 0644 of a new file, so a match points to the
    // old file's permissions being carried over.
    std::filesystem::permissions(path, std::filesystem::perms(0640));
    ASSERT_TRUE(write_network(*tinyNetwork(), path.c_str()));
    EXPECT_EQ(std::filesystem::status(path).permissions(), std::filesystem::perms(0640));
    EXPECT_EQ(readFile(path), kTinyText);
}

}  // namespace

namespace {

// A network of piece-square inputs names its encoding after its last
// layer, and reads back as it was written; a file that names no encoding
// is the 262 code's, as every file written before.
TEST(NetworkFileEncoding, APieceSquareNetworkNamesItsInputsAndReadsBack) {
    ScratchDir dir;
    NetworkShape shape = NetworkShape::forEncoding(InputEncoding::PieceSquare);
    // forEncoding also sets the eta of 0.02 and the scale_factor of 2000 seen in the header below.
    // With three layers given here, biases and functions are made anew to match.
    shape.sizes = {774, 5, 1};
    shape.biases = NetworkShape::defaultBiases(3);
    shape.functions = NetworkShape::defaultFunctions(3);
    const BPN net(shape, 1, 3);
    ASSERT_TRUE(write_network(net, (dir / "psq.bpn").c_str()));
    const std::string text = readFile(dir / "psq.bpn");
    EXPECT_EQ(text.substr(0, text.find('\n')),
              " init_scale: 0.03 eta: 0.02 alpha: 0.3 scale_factor: 2000 layers_num: 3 layer1: size 774 bias 0 "
              "func 2 layer2: size 5 bias 1 func 2 layer3: size 1 bias 1 func 2 inputs: psq i");
    const auto back = read_network(dir / "psq.bpn", 1, WhenMissing::Refuse);
    EXPECT_EQ(back->encoding, InputEncoding::PieceSquare);
    // Decimals of six digits come through a double unchanged, so writing what was read gives the
    // same text, whatever digits the first save rounded away.
    ASSERT_TRUE(write_network(*back, (dir / "again.bpn").c_str()));
    EXPECT_EQ(readFile(dir / "again.bpn"), text);

    // Drawn weights after the encoding, and the encoding named for the 262
    // code by hand.
    const std::string head = " init_scale: 0.03 eta: 0.35 alpha: 0.3 scale_factor: 29744 layers_num: 2 layer1: size ";
    writeFile(dir / "drawn.bpn", head + "774 bias 0 func 2 layer2: size 1 bias 1 func 2 inputs: psq x");
    EXPECT_EQ(read_network(dir / "drawn.bpn", 1)->encoding, InputEncoding::PieceSquare);
    writeFile(dir / "named.bpn", head + "262 bias 0 func 2 layer2: size 1 bias 1 func 2 inputs: 262\nx");
    EXPECT_EQ(read_network(dir / "named.bpn", 1)->encoding, InputEncoding::Code262);
    const BPN plain(1);
    ASSERT_TRUE(write_network(plain, (dir / "plain.bpn").c_str()));
    EXPECT_EQ(readFile(dir / "plain.bpn").find("inputs"), std::string::npos);
}

TEST(NetworkFileEncoding, AnEncodingThatIsUnknownOrDoesNotFitIsRefused) {
    const std::string head = " init_scale: 0.03 eta: 0.35 alpha: 0.3 scale_factor: 29744 layers_num: 2 layer1: size ";
    const struct {
        std::string text;
        const char* fault;
    } cases[] = {
        {head + "262 bias 0 func 2 layer2: size 1 bias 1 func 2 inputs: psq x",
         "layer 1 has 262 units; the input encoding psq gives 774 inputs"},
        {head + "774 bias 0 func 2 layer2: size 1 bias 1 func 2 inputs: 262 x",
         "layer 1 has 774 units; the input encoding 262 gives 262 inputs"},
        {head + "774 bias 0 func 2 layer2: size 1 bias 1 func 2 inputs: chess x",
         "the input encoding `chess' is none of 262 or psq"},
        {head + "774 bias 0 func 2 layer2: size 1 bias 1 func 2 inputs: ", "ends before the input encoding after inputs:"},
        {head + "774 bias 0 func 2 layer2: size 1 bias 1 func 2 inputs: psq",
         "the header does not close with x (draw the weights) or i (the weights follow) after the input encoding"},
    };
    ScratchDir dir;
    const std::string path = dir / "bad.bpn";
    for (const auto& c : cases) {
        writeFile(path, c.text);
        try {
            auto net = read_network(path, 1);
            ADD_FAILURE() << "accepted: " << c.text;
        } catch (const NetworkFileError& e) {
            // Compared whole, not searched for a part, so nothing may follow the fault. The last
            // two texts differ by one word: without psq the encoding is missing, with it the
            // closing mark is.
            EXPECT_EQ(std::string(e.what()), path + ": " + c.fault) << c.text;
        }
    }
}

}  // namespace
