// A failed pass goes back to the last good network the batch holds in
// memory: exactly what reading the checkpoint file gave, whoever touches
// that file meanwhile.
#include "batch_output.h"
#include "data/file_run.h"
#include "files/network_file.h"
#include "net/net_fixtures.h"
#include "test_support.h"
#include "training/network_snapshot.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <thread>

namespace {

using namespace testing_support;

bool sameValues(const BPN& a, const BPN& b) {
    if (a.layers_num != b.layers_num) return false;
    for (unsigned i = 0; i < a.layers_num; ++i) {
        if (!a.layers[i].weights.sameBits(b.layers[i].weights) || !a.layers[i].weightChanges.sameBits(b.layers[i].weightChanges))
            return false;
        const auto& biasesA = a.layers[i].biases;
        const auto& biasesB = b.layers[i].biases;
        if (biasesA.size() != biasesB.size() ||
            (!biasesA.empty() && std::memcmp(biasesA.data(), biasesB.data(), biasesA.size() * sizeof(double)) != 0))
            return false;
    }
    return std::memcmp(&a.eta, &b.eta, sizeof(double)) == 0 && std::memcmp(&a.alpha, &b.alpha, sizeof(double)) == 0 &&
           std::memcmp(&a.init_scale, &b.init_scale, sizeof(double)) == 0 &&
           std::memcmp(&a.scale_factor, &b.scale_factor, sizeof(double)) == 0;
}

TEST(NetworkSnapshot, GoesBackToWhatTheFileGivesOrToTheNetworkAsItWas) {
    ScratchDir dir;
    BPN net(1);
    std::filesystem::copy_file(testData("positions.log"), dir / "real.log");
    ASSERT_TRUE(train_over_file(net, dir / "real.log", LineKind::Log));
    const auto asItWas = net_fixtures::makeNetwork({262, 66, 256, 1}, true, Sigmoid2);
    net_fixtures::copyParameters(net, *asItWas);
    std::fill(asItWas->layers[1].weightChanges[0], asItWas->layers[1].weightChanges[0] + 262, 0.0);
    const NetworkSnapshot written = NetworkSnapshot::asWritten(net);
    const NetworkSnapshot exact = NetworkSnapshot::of(net);
    ASSERT_TRUE(write_network(net, (dir / "net.bpn").c_str()));
    const auto fromFile = read_network(dir / "net.bpn", 1);

    ASSERT_TRUE(train_over_file(net, dir / "real.log", LineKind::Log));  // it goes on and learns more
    written.restore(net);
    EXPECT_TRUE(sameValues(net, *fromFile));
    EXPECT_EQ(net.expected[0], 0.0);
    for (const bpnLayer& layer : net.layers)
        for (const AlignedValues& output : layer.outputs)
            EXPECT_TRUE(std::all_of(output.begin(), output.end(), [](double v) { return v == 0.0; }));

    exact.restore(net);
    for (unsigned i = 0; i < net.layers_num; ++i) {
        EXPECT_TRUE(net.layers[i].weights.sameBits(asItWas->layers[i].weights)) << i;
        EXPECT_EQ(net.layers[i].weightChanges.sameBits(RowMatrix(net.layers[i].size, net.layers[i].inputs, 0.0)), true) << i;
    }
    EXPECT_EQ(net.eta, kDefaultEta) << "the exact snapshot keeps the values unrounded";
}

TEST(Rollback, NeverReadsTheCheckpointBack) {
    // Two files: a good one, listed first, then a pipe that velmar reads
    // once the checkpoint of the good one is written. Meanwhile another
    // process replaces ./bpn~ with a network of another topology; the pipe
    // then brings a score that is not a number, which fails the pass.
    ScratchDir work;
    const std::string logs = work / "logs";
    std::filesystem::create_directory(logs);
    ASSERT_EQ(::mkfifo((logs + "/pipe.log").c_str(), 0600), 0);
    const std::string good = goodLogListedBefore(logs, "pipe.log");
    if (good.empty()) GTEST_SKIP() << "no name listed before pipe.log";
    ASSERT_EQ(runVelmar({"create", "net.bpn"}, work.path().string()).status, 0);

    std::string checkpoint;
    std::thread tamper([&] {
        // Wait for the good file's checkpoint, keep it, replace it.
        for (int wait = 0; wait < 3000 && !std::filesystem::exists(work / "bpn~"); ++wait)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        checkpoint = readFile(work / "bpn~");
        writeFile(work / "bpn~", zeroNetworkText());
        // Opening without a reader fails at once instead of blocking, so a
        // run that never gets that far cannot hang the test.
        int pipe = -1;
        for (int wait = 0; wait < 3000 && pipe < 0; ++wait) {
            pipe = ::open((logs + "/pipe.log").c_str(), O_WRONLY | O_NONBLOCK);
            if (pipe < 0) std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        const std::string line = startLine("nan");
        if (pipe >= 0) {
            (void)!::write(pipe, line.data(), line.size());
            ::close(pipe);
        }
    });
    const auto result = runVelmar({"train", "logs", "net.bpn"}, work.path().string());
    tamper.join();
    ASSERT_EQ(result.status, 0) << result.out << result.err;
    const auto lines = splitLines(result.out);
    ASSERT_EQ(lines.size(), 3u) << result.out;
    EXPECT_TRUE(batch_output::endsWithStamp(lines[2], "Training over pipe.log: error ")) << lines[2];
    // The network the run ends with is the good pass's, as its checkpoint
    // held it, and ./bpn~ is what the other process left there.
    EXPECT_FALSE(checkpoint.empty());
    EXPECT_EQ(readFile(work / "net.bpn"), checkpoint);
    EXPECT_EQ(readFile(work / "bpn~"), zeroNetworkText());
}

}  // namespace
