// The batched weighted sums of each kernel set (Kernels::batchSums), each
// in a file of its own compiled for its instruction set.
#pragma once

#include "kernels/kernel_interface.h"

void plain_batch_sums(const double* const* rows, std::size_t count, std::size_t n, const double* x, std::size_t lanes,
                      double* sums);
#if defined(VELMAR_X86_KERNELS)
void avx2_batch_sums(const double* const* rows, std::size_t count, std::size_t n, const double* x, std::size_t lanes,
                     double* sums);
void avx512_batch_sums(const double* const* rows, std::size_t count, std::size_t n, const double* x,
                       std::size_t lanes, double* sums);
#endif
