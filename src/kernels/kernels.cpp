// Chooses the kernels once per process: by the name a user forces, or by a
// short measurement of every set this processor runs. The widest vectors
// are not always the fastest: AVX2's masked stores, for one, are microcoded
// on AMD's Zen 1 to 3, and a set is worth taking only where it measures
// faster than the plain loops on this machine.
#include "kernels/kernels.h"

#include "kernels/row_matrix.h"

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <string>

#if defined(VELMAR_X86_KERNELS)
const Kernels& avx2_kernels();
const Kernels& avx512_kernels();
#endif

std::vector<const Kernels*> available_kernels() {
    std::vector<const Kernels*> kernels{&plain_kernels()};
#if defined(VELMAR_X86_KERNELS)
    __builtin_cpu_init();
    // Both vector versions compute the exponential with fused multiply-adds.
    const bool fma = __builtin_cpu_supports("fma");
    if (fma && __builtin_cpu_supports("avx2")) kernels.push_back(&avx2_kernels());
    if (fma && __builtin_cpu_supports("avx512f")) kernels.push_back(&avx512_kernels());
#endif
    return kernels;
}

namespace {

// One training step of a network of the default shape (262 inputs, hidden
// layers of 66 and 256 bipolar units, one output), on values such as
// training sees: inputs of 0 and 1, small weights, small error terms. The
// weights drift by less than 1e-6 over all the steps a choice makes.
class TrialStep {
public:
    TrialStep() {
        std::uint64_t state = 0x9E3779B97F4A7C15ull;
        auto next = [&state] {  // a fixed sequence of values in [-0.5, 0.5)
            state = state * 6364136223846793005ull + 1442695040888963407ull;
            return static_cast<double>(state >> 11) * 0x1p-53 - 0.5;
        };
        for (std::size_t L = 0; L < kLayers; ++L) {
            weights_[L] = RowMatrix(kSizes[L + 1], kSizes[L], 0.0);
            changes_[L] = RowMatrix(kSizes[L + 1], kSizes[L], 0.0);
            for (std::size_t r = 0; r < kSizes[L + 1]; ++r)
                for (std::size_t c = 0; c < kSizes[L]; ++c) {
                    weights_[L][r][c] = 0.2 * next();
                    changes_[L][r][c] = 1e-9 * next();
                }
            outputs_[L + 1].assign(kSizes[L + 1], 0.0);
            deltas_[L].assign(kSizes[L + 1], 0.0);
            for (double& d : deltas_[L]) d = 1e-6 * next();
        }
        outputs_[0].resize(kSizes[0]);
        for (double& x : outputs_[0]) x = next() < 0.0 ? 0.0 : 1.0;
        errors_.assign(kSizes[1] > kSizes[2] ? kSizes[1] : kSizes[2], 0.0);
    }

    void run(const Kernels& k) {
        for (std::size_t L = 0; L < kLayers; ++L) {
            std::fill(outputs_[L + 1].begin(), outputs_[L + 1].end(), 0.0);
            k.weightedSums(weights_[L].rowPointers(), kSizes[L + 1], 0, kSizes[L], outputs_[L].data(),
                           outputs_[L + 1].data());
            if (L + 1 < kLayers) k.bipolar(outputs_[L + 1].data(), kSizes[L + 1]);
        }
        for (std::size_t L = kLayers; L-- > 0;) {
            BackRows pass;
            pass.weights = weights_[L].rowPointers();
            pass.renewed = pass.weights;
            pass.changes = changes_[L].rowPointers();
            pass.rows = kSizes[L + 1];
            pass.cols = kSizes[L];
            pass.deltas = deltas_[L].data();
            pass.inputs = outputs_[L].data();
            pass.eta = 0.01;
            pass.alpha = 0.3;
            pass.computeChanges = true;
            pass.errors = L > 0 ? errors_.data() : nullptr;
            pass.renewal = Renewal::Apply;
            k.backRows(pass);
        }
    }

private:
    static constexpr std::size_t kLayers = 3;
    static constexpr std::size_t kSizes[kLayers + 1] = {262, 66, 256, 1};
    RowMatrix weights_[kLayers];
    RowMatrix changes_[kLayers];
    std::vector<double> outputs_[kLayers + 1];
    std::vector<double> deltas_[kLayers];
    std::vector<double> errors_;
};

// The shortest time of one step by each set, the sets taking turns so that
// a slow moment of a shared machine falls on all of them alike. A step takes
// some 20 to 100 microseconds: the whole choice, the set-up included, one
// to three milliseconds.
std::vector<double> stepSeconds(const std::vector<const Kernels*>& sets) {
    constexpr int kRounds = 6;  // the first warms the caches and is not counted
    TrialStep step;
    std::vector<double> best(sets.size(), 1e300);
    for (int round = 0; round < kRounds; ++round)
        for (std::size_t s = 0; s < sets.size(); ++s) {
            const auto start = std::chrono::steady_clock::now();
            step.run(*sets[s]);
            const std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;
            if (round > 0) best[s] = std::min(best[s], took.count());
        }
    return best;
}

std::string namesOf(const std::vector<const Kernels*>& sets) {
    std::string names;
    for (const Kernels* k : sets) names += (names.empty() ? "" : ", ") + std::string(k->name);
    return names;
}

}  // namespace

std::size_t fastest_of(const std::vector<double>& seconds) {
    std::size_t fastest = 0;
    for (std::size_t i = 1; i < seconds.size(); ++i)
        if (seconds[i] < seconds[fastest]) fastest = i;
    return fastest;
}

const Kernels& choose_kernels(const char* forced, const std::vector<const Kernels*>& available) {
    if (forced == nullptr || *forced == '\0') {
        if (available.size() == 1) return *available.front();
        return *available[fastest_of(stepSeconds(available))];
    }
    for (const Kernels* k : available)
        if (std::strcmp(k->name, forced) == 0) return *k;
    const std::string value = std::string(kKernelsVariable) + "=" + forced;
    for (const char* known : {"plain", "avx2", "avx512"})
        if (std::strcmp(known, forced) == 0)
            throw KernelChoiceError(value + ": this processor does not run the " + known + " kernels; it runs " +
                                    namesOf(available));
    throw KernelChoiceError(value + " names no kernel set; this processor runs " + namesOf(available));
}

const Kernels& best_kernels() {
    static const Kernels& chosen = choose_kernels(std::getenv(kKernelsVariable), available_kernels());
    return chosen;
}

double velmar_exp(double x) { return best_kernels().exp(x); }
