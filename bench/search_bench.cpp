// The engine's speed: nodes a second of a search on one core with the
// default network (262-66-256-1), with the default piece-square network
// (774-32-1), and with the material count for contrast; and one network
// score of a position alone, the work of nearly every node. Positions: the
// start, and two middle games.
#include "engine/evaluator.h"
#include "engine/network_scorer.h"
#include "engine/search.h"
#include "engine/transposition_table.h"
#include "net/network.h"
#include "net/network_shape.h"

#include <benchmark/benchmark.h>

#include <atomic>
#include <vector>

namespace {

const char* const kPositions[] = {
    "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1",
    "r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq - 0 1",
    "r4rk1/1pp1qppp/p1np1n2/2b1p1B1/2B1P1b1/P1NP1N2/1PP1QPPP/R4RK1 w - - 0 10",
};

// Searches each position to a node limit with a fresh table.
void searchNodes(benchmark::State& state, engine::Evaluator& evaluator) {
    const std::uint64_t nodesEach = static_cast<std::uint64_t>(state.range(0));
    std::uint64_t nodes = 0;
    for (auto _ : state) {
        for (const char* fen : kPositions) {
            engine::TranspositionTable table(16);
            engine::Search search(evaluator, table);
            engine::SearchLimits limits;
            limits.nodes = nodesEach;
            const std::atomic<bool> stop{false};
            nodes += search.run(*chess::Position::from_fen(fen), {}, limits, stop, [](const engine::IterationReport&) {}).nodes;
        }
    }
    state.counters["nodes/s"] = benchmark::Counter(static_cast<double>(nodes), benchmark::Counter::kIsRate);
}

void BM_SearchDefaultNetwork(benchmark::State& state) {
    const BPN net(NetworkShape{}, 1, 1);
    engine::Evaluator evaluator(net);
    searchNodes(state, evaluator);
}
BENCHMARK(BM_SearchDefaultNetwork)->Arg(100000)->Unit(benchmark::kMillisecond);

void BM_SearchPieceSquareNetwork(benchmark::State& state) {
    const BPN net(NetworkShape::forEncoding(InputEncoding::PieceSquare), 1, 1);
    engine::Evaluator evaluator(net);
    searchNodes(state, evaluator);
}
BENCHMARK(BM_SearchPieceSquareNetwork)->Arg(100000)->Unit(benchmark::kMillisecond);

void BM_SearchMaterial(benchmark::State& state) {
    engine::Evaluator evaluator;
    searchNodes(state, evaluator);
}
BENCHMARK(BM_SearchMaterial)->Arg(100000)->Unit(benchmark::kMillisecond);

// One position after another, as a search meets them (no score
// remembered): the default network of an encoding (0: 262, 1: psq).
void BM_NetworkScoreOfAPosition(benchmark::State& state) {
    const BPN net(NetworkShape::forEncoding(state.range(0) == 0 ? InputEncoding::Code262 : InputEncoding::PieceSquare),
                  1, 1);
    state.SetLabel(encoding_name(net.encoding));
    engine::NetworkScorer scorer(net);
    std::vector<chess::Position> positions;
    for (const char* fen : kPositions) {
        const chess::Position position = *chess::Position::from_fen(fen);
        for (const chess::Move& move : position.legal_moves()) positions.push_back(position.after(move));
    }
    std::size_t next = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(scorer.score(positions[next]));
        next = (next + 1) % positions.size();
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_NetworkScoreOfAPosition)->Arg(0)->Arg(1);

}  // namespace
