// The arithmetic of the forward pass and of back-propagation, behind one
// small interface.
//
// Every kernel computes every value with the same operations in the same
// order as the plain loops of kernels_plain.cpp: each weighted sum and each
// error sum starts from 0 (or from the sum handed in) and adds its terms in
// ascending index; each weight change is (eta * input) * delta + alpha *
// change; each exponential follows exp_algorithm.h operation by operation,
// and each sigmoid computes its exponential, then its sum and division.
// The vector versions only compute several independent values at once (the
// sums of eight units, eight weight changes of one row, eight sigmoids, one
// unit's sums for the positions of a batch side by side), so
// every version gives the same bits, and the choice between them changes
// only the speed. Tests run every version the machine has.
#pragma once

#include "kernels/kernel_interface.h"

#include <stdexcept>
#include <vector>

// The plain loops: the reading aid, and the kernels wherever no vector
// version runs.
const Kernels& plain_kernels();

// Every version this processor runs, the plain one first.
std::vector<const Kernels*> available_kernels();

// A kernel set asked for that this processor does not run, or a name that
// is no kernel set; the message names the value and the sets it runs.
class KernelChoiceError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// The environment variable that forces a kernel set by its name.
inline constexpr const char* kKernelsVariable = "VELMAR_KERNELS";

// The kernels of this process, chosen at the first call: the set
// VELMAR_KERNELS names when it is set and not empty, otherwise the fastest
// set by a measurement of a few milliseconds (choose_kernels). Throws
// KernelChoiceError for a name it cannot follow, at that call and every
// later one.
const Kernels& best_kernels();

// The set named `forced` among `available`, or, when forced is null or
// empty, the one of `available` that runs a training step of a typical
// network fastest on this machine, never one slower than the first (the
// plain loops). Throws KernelChoiceError when forced names no set or one
// that is not available.
const Kernels& choose_kernels(const char* forced, const std::vector<const Kernels*>& available);

// The index of the shortest of `seconds`, the first at a tie: a vector set
// is taken only where it measured faster than the plain loops.
std::size_t fastest_of(const std::vector<double>& seconds);

// velmar's exponential of one double (exp_algorithm.h), by the chosen
// version: the same bits on every processor, those of the C library's exp
// on an x86-64 processor with fused multiply-adds.
double velmar_exp(double x);
