// Chooses the kernels once per network: the widest vectors the processor
// runs, or the plain loops.
#include "kernels/kernels.h"

#if defined(VELMAR_X86_KERNELS)
const Kernels& avx2Kernels();
const Kernels& avx512Kernels();
#endif

std::vector<const Kernels*> availableKernels() {
    std::vector<const Kernels*> kernels{&plainKernels()};
#if defined(VELMAR_X86_KERNELS)
    __builtin_cpu_init();
    // Both vector versions compute the exponential with fused multiply-adds.
    const bool fma = __builtin_cpu_supports("fma");
    if (fma && __builtin_cpu_supports("avx2")) kernels.push_back(&avx2Kernels());
    if (fma && __builtin_cpu_supports("avx512f")) kernels.push_back(&avx512Kernels());
#endif
    return kernels;
}

const Kernels& bestKernels() {
    static const Kernels& best = *availableKernels().back();
    return best;
}

double velmarExp(double x) { return bestKernels().exp(x); }
