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
// sums of eight units, eight weight changes of one row, eight sigmoids), so
// every version gives the same bits. The instruction set is chosen once,
// when a network is built; tests run every version the machine has.
#pragma once

#include "kernels/kernel_interface.h"

#include <vector>

// The plain loops: the reading aid, and the kernels wherever no vector
// version runs.
const Kernels& plainKernels();

// The fastest kernels this processor runs.
const Kernels& bestKernels();

// Every version this processor runs, the plain one first.
std::vector<const Kernels*> availableKernels();

// velmar's exponential of one double (exp_algorithm.h), by the fastest
// version: the same bits on every processor, those of the C library's exp
// on an x86-64 processor with fused multiply-adds.
double velmarExp(double x);
