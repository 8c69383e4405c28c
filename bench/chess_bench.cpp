// The speed of the chess rules a search leans on: perft from the start
// position and from a middle-game position full of castling, pins and en
// passant, counted in leaves a second.
#include "chess/position.h"

#include <benchmark/benchmark.h>

namespace {

void perftFrom(benchmark::State& state, const char* fen, int depth) {
    const chess::Position position = *chess::Position::from_fen(fen);
    std::uint64_t leaves = 0;
    for (auto _ : state) {
        leaves = chess::perft(position, depth);
        benchmark::DoNotOptimize(leaves);
    }
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * leaves));
}

void BM_PerftStart(benchmark::State& state) {
    perftFrom(state, "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1", 4);
}
BENCHMARK(BM_PerftStart)->Unit(benchmark::kMillisecond);

void BM_PerftMiddleGame(benchmark::State& state) {
    perftFrom(state, "r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq - 0 1", 3);
}
BENCHMARK(BM_PerftMiddleGame)->Unit(benchmark::kMillisecond);

}  // namespace
