// One back-propagation step with momentum.
//
// Each layer, from the top down: the error terms of its rows, their weight
// changes, the error sums of the layer below (from the weights as they were
// before this step) and the renewal of its weights. A renewal stops at the
// first new weight that is not a number, in row order and then column
// order; that weight and every one after it in the layer keep their old
// values, while the weight changes and the error sums are still computed.
//
// On several threads every thread works on its own rows of each hidden
// layer, and on the columns of the output layer that meet its own rows of
// the layer below, so that the error sums of those rows need no one else.
// The error sums of a lower hidden layer add the rows of the layer above in
// ascending order, so they are carried: the first thread that owns rows of
// the layer (its head) computes them over its rows in the same pass as its
// weight changes and hands them to the next owner, which adds its own rows
// and hands them on; the last owner's sums are final. A thread renews its
// part of a layer in place only when nothing before it in the layer's
// order belongs to another thread; otherwise it first only finds out where
// its own renewal would stop, and renews once the owners before it have
// told theirs.
#include "net/network.h"

#include <algorithm>
#include <chrono>
#include <exception>

void BPN::OutputDelta(unsigned k, double target) {
    bpnLayer& out = layers[layers_num - 1];
    const bpnLayer& below = layers[layers_num - 2];
    out.deltas[k] = OutputErrorTerm(out.outputs[0][k], target);
    BackRows pass;
    pass.weights = out.weights[k];
    pass.changes = out.weightChanges[k];
    pass.stride = out.weightChanges.stride();
    pass.rows = 1;
    pass.cols = below.size;
    pass.deltas = &out.deltas[k];
    pass.inputs = below.outputs[0].data();
    pass.eta = eta;
    pass.alpha = alpha;
    pass.computeChanges = true;
    kernels->backRows(pass);
}

double BPN::OutputErrorTerm(double y, double target) const {
    const double s = scale_factor;
    // The derivative is taken at the unscaled output.
    return (DerivativeOf(layers[layers_num - 1].func)(y / s) * (target - y)) / s;
}

void BPN::ComputeOutputDeltas(const double* targets) {
    for (unsigned k = 0; k < layers[layers_num - 1].size; ++k) OutputDelta(k, targets[k]);
}

void BPN::ComputeOutputDeltas(double target) {
    for (unsigned k = 0; k < layers[layers_num - 1].size; ++k) OutputDelta(k, target);
}

bool BPN::TrainSlice(const ThreadArg& slice) {
    if (slice.end <= slice.begin) return true;
    bpnLayer& cur = layers[slice.layerIndex];
    const bpnLayer& next = layers[slice.layerIndex + 1];
    double* error = cur.errorSums.data();
    std::fill(error + slice.begin, error + slice.end, 0.0);
    kernels->errorColumns(next.weights[0], next.weights.stride(), next.size, next.deltas.data(), slice.begin,
                          slice.end, error);
    // Error terms unit by unit: a derivative that raises leaves its unit and
    // the rest of the slice as they were.
    unsigned done = slice.begin;
    bool ok = true;
    for (; done < slice.end; ++done) {
        try {
            cur.deltas[done] = slice.function(cur.outputs[0][done]) * error[done];
        } catch (const std::exception&) {
            ok = false;
            break;
        }
    }
    BackRows pass;
    pass.weights = cur.weights[slice.begin];
    pass.changes = cur.weightChanges[slice.begin];
    pass.stride = cur.weightChanges.stride();
    pass.rows = done - slice.begin;
    pass.cols = cur.inputs;
    pass.deltas = cur.deltas.data() + slice.begin;
    pass.inputs = layers[slice.layerIndex - 1].outputs[0].data();
    pass.eta = eta;
    pass.alpha = alpha;
    pass.computeChanges = true;
    kernels->backRows(pass);
    return ok;
}

bool BPN::RenewRange(unsigned layer, unsigned begin, unsigned end) {
    if (end <= begin) return true;
    bpnLayer& L = layers[layer];
    BackRows pass;
    pass.weights = L.weights[begin];
    pass.changes = L.weightChanges[begin];
    pass.stride = L.weights.stride();
    pass.rows = end - begin;
    pass.cols = L.inputs;
    pass.renewal = Renewal::Apply;
    return !kernels->backRows(pass).stopped;
}

void* BPN::UnitThreadFuncTrain(void* arg) {
    auto* slice = static_cast<ThreadArg*>(arg);
    return reinterpret_cast<void*>(static_cast<std::uintptr_t>(slice->net->TrainSlice(*slice)));
}

void* BPN::UnitThreadFuncRenew(void* arg) {
    auto* slice = static_cast<ThreadArg*>(arg);
    return reinterpret_cast<void*>(
        static_cast<std::uintptr_t>(slice->net->RenewRange(slice->layerIndex, slice->begin, slice->end)));
}

std::pair<unsigned, unsigned> BPN::OutputColumns(unsigned thread) const {
    const unsigned below = layers_num - 2;
    if (below == 0) return {0, thread == 0 ? layers[1].inputs : 0};
    return {shares.begin(below, thread), shares.end(below, thread)};
}

RenewalStop& BPN::StopOf(unsigned thread, unsigned layer) { return renewalStops[thread * StopsPerThread() + layer]; }

void BPN::BackwardOutput(unsigned thread, std::uint32_t step, const double* deltas, bool computeChanges,
                         unsigned inputBuffer) {
    const unsigned top = layers_num - 1;
    const auto [a, b] = OutputColumns(thread);
    StopOf(thread, top) = {};
    if (b <= a) return;
    bpnLayer& out = layers[top];
    bpnLayer& below = layers[top - 1];
    BackRows pass;
    pass.weights = out.weights[0] + a;
    pass.changes = out.weightChanges[0] + a;
    pass.stride = out.weights.stride();
    pass.rows = out.size;
    pass.cols = b - a;
    pass.deltas = deltas;
    pass.inputs = below.outputs[top - 1 == 0 ? inputBuffer : 0].data() + a;
    pass.eta = eta;
    pass.alpha = alpha;
    pass.computeChanges = computeChanges;
    if (top - 1 >= 1) {
        std::fill(below.errorSums.begin() + a, below.errorSums.begin() + b, 0.0);
        pass.errors = below.errorSums.data() + a;
    }
    pass.renewal = OutputRenewedInPlace(thread) ? Renewal::Apply : Renewal::Scan;
    RenewalStop stop = kernels->backRows(pass);
    stop.col += a;
    StopOf(thread, top) = stop;
    if (shares.threads() > 1) team->publish(thread, WorkerTeam::kStatus, WorkerTeam::mark(step, 1));
}

bool BPN::OutputRenewedInPlace(unsigned thread) const {
    // Other threads' columns lie between this thread's columns of two rows:
    // only the first owner of a single row has nothing before its part.
    return shares.threads() == 1 ||
           (layers.back().size == 1 && thread == shares.firstOwner(layers_num - 2));
}

void BPN::BackwardHidden(unsigned thread, std::uint32_t step, unsigned inputBuffer) {
    const unsigned top = layers_num - 1;
    const bool shared = shares.threads() > 1;
    // The marks that tell a layer's error sums and renewal outcome.
    auto layerMark = [&](unsigned L) { return WorkerTeam::mark(step, layers_num - L); };
    for (unsigned L = top - 1; L >= 1; --L) {
        StopOf(thread, L) = {};
        if (!shares.owns(L, thread)) continue;
        bpnLayer& cur = layers[L];
        const unsigned a = shares.begin(L, thread);
        const unsigned b = shares.end(L, thread);

        // The error sums of this thread's rows: from its own columns of the
        // output layer, or, below, once the last owner of the layer above
        // has carried them on.
        if (L + 1 < top) {
            if (layers[L + 1].size == 0) {
                std::fill(cur.errorSums.begin() + a, cur.errorSums.begin() + b, 0.0);
            } else {
                const unsigned tail = shares.lastOwner(L + 1);
                if (tail != thread)
                    shares.addWait(L + 1, thread, team->waitFor(tail, WorkerTeam::kErrors, layerMark(L + 1)));
            }
        }
        const ActivationFn derivative = DerivativeOf(cur.func);
        for (unsigned i = a; i < b; ++i) cur.deltas[i] = derivative(cur.outputs[0][i]) * cur.errorSums[i];

        BackRows pass;
        pass.weights = cur.weights[a];
        pass.changes = cur.weightChanges[a];
        pass.stride = cur.weights.stride();
        pass.rows = b - a;
        pass.cols = cur.inputs;
        pass.deltas = cur.deltas.data() + a;
        pass.inputs = layers[L - 1].outputs[L == 1 ? inputBuffer : 0].data();
        pass.eta = eta;
        pass.alpha = alpha;
        pass.computeChanges = true;
        const bool errorsBelow = L >= 2;
        double* errors = layers[L - 1].errorSums.data();

        if (shares.firstOwner(L) == thread) {
            // The head: the error sums start here, and nothing comes before
            // its rows, so one pass does everything.
            if (errorsBelow) {
                std::fill(errors, errors + cur.inputs, 0.0);
                pass.errors = errors;
            }
            pass.renewal = Renewal::Apply;
            StopOf(thread, L) = kernels->backRows(pass);
            if (shared && errorsBelow) team->publish(thread, WorkerTeam::kErrors, layerMark(L));
            if (shared && shares.lastOwner(L) != thread) team->publish(thread, WorkerTeam::kStatus, layerMark(L));
            continue;
        }
        // A later owner: changes, and where its renewal would stop, while the
        // owners before it are still busy; then its part of the error sums.
        pass.renewal = Renewal::Scan;
        StopOf(thread, L) = kernels->backRows(pass);
        team->publish(thread, WorkerTeam::kStatus, layerMark(L));
        if (!errorsBelow) continue;
        shares.addWait(L, thread,
                       team->waitFor(shares.previousOwner(L, thread), WorkerTeam::kErrors, layerMark(L)));
        kernels->errorColumns(cur.weights[a], pass.stride, b - a, pass.deltas, 0, cur.inputs, errors);
        team->publish(thread, WorkerTeam::kErrors, layerMark(L));
    }
}

const RenewalStop& BPN::StatusOf(unsigned thread, unsigned other, std::uint32_t step, unsigned L) {
    if (other != thread)
        shares.addWait(L, thread, team->waitFor(other, WorkerTeam::kStatus, WorkerTeam::mark(step, layers_num - L)));
    return StopOf(other, L);
}

void BPN::FinishRenewals(unsigned thread, std::uint32_t step) {
    const unsigned top = layers_num - 1;
    const unsigned threads = shares.threads();
    if (threads > 1) {
        // The output layer: its weights in row order are the columns of
        // thread 0, then of thread 1 and so on, row after row. Renew the
        // rows before the first stop of any thread, and in the stop's row
        // the columns of the threads before the one that stopped.
        const auto [a, b] = OutputColumns(thread);
        if (b > a && !OutputRenewedInPlace(thread)) {
            std::size_t rows = layers[top].size;
            for (unsigned other = 0; other < threads; ++other) {
                const auto [oa, ob] = OutputColumns(other);
                if (ob <= oa) continue;
                const RenewalStop& stop = StatusOf(thread, other, step, top);
                if (!stop.stopped) continue;
                const std::size_t limit = stop.row + (other >= thread ? 1 : 0);
                rows = std::min(rows, limit);
            }
            bpnLayer& out = layers[top];
            BackRows pass;
            pass.weights = out.weights[0] + a;
            pass.changes = out.weightChanges[0] + a;
            pass.stride = out.weights.stride();
            pass.rows = rows;
            pass.cols = b - a;
            pass.renewal = Renewal::Apply;
            kernels->backRows(pass);
        }
        // Hidden layers whose rows this thread renews only now: when no
        // earlier owner's renewal stopped.
        for (unsigned L = top - 1; L >= 1; --L) {
            if (!shares.owns(L, thread) || shares.firstOwner(L) == thread) continue;
            bool earlierStopped = false;
            for (unsigned other = 0; other < thread; ++other)
                if (shares.owns(L, other)) earlierStopped = StatusOf(thread, other, step, L).stopped || earlierStopped;
            if (!earlierStopped) RenewRange(L, shares.begin(L, thread), shares.end(L, thread));
        }
    }
}

bool BPN::StepSucceeded(unsigned thread, std::uint32_t step) {
    // The step fails when the renewal of layer 1 met a weight that is not a number.
    bool failed = false;
    for (unsigned other = 0; other < shares.threads(); ++other) {
        const bool ownsLayerOne = layers_num > 2 ? shares.owns(1, other) : OutputColumns(other).second > 0;
        if (ownsLayerOne) failed = StatusOf(thread, other, step, 1).stopped || failed;
    }
    return !failed;
}

void BPN::TrainJob(void* net, unsigned thread) {
    BPN& self = *static_cast<BPN*>(net);
    const std::uint32_t step = self.stepCount;
    self.BackwardOutput(thread, step, self.layers[self.layers_num - 1].deltas.data(), false, 0);
    self.BackwardHidden(thread, step, 0);
    self.FinishRenewals(thread, step);
}

bool BPN::Train() {
    const unsigned threads = StepThreads();
    const std::uint32_t step = ++stepCount;
    if (threads == 1) {
        TrainJob(this, 0);
        return StepSucceeded(0, step);
    }
    const auto start = std::chrono::steady_clock::now();
    team->run(threads, &BPN::TrainJob, this);
    shares.afterSteps(1, static_cast<std::uint64_t>(std::chrono::duration_cast<std::chrono::nanoseconds>(
                                                       std::chrono::steady_clock::now() - start)
                                                       .count()));
    return StepSucceeded(0, step);
}

bool BPN::LearnStep(unsigned thread, std::uint32_t step, double score, bool unitZeroOnly) {
    const unsigned top = layers_num - 1;
    bpnLayer& out = layers[top];
    ForwardHidden(thread, step, thread);
    // The output units' sums run over the units below in ascending order,
    // so they are carried from the owner of the first columns to the next;
    // the last owner finishes the outputs and their error terms.
    const auto [a, b] = OutputColumns(thread);
    const unsigned below = top - 1;
    const unsigned first = below == 0 ? 0 : shares.firstOwner(below);
    const unsigned last = below == 0 ? 0 : shares.lastOwner(below);
    if (b > a) {
        if (thread == first)
            std::fill(out.outputs[0].begin(), out.outputs[0].end(), 0.0);
        else
            shares.addWait(below, thread,
                           team->waitFor(shares.previousOwner(below, thread), WorkerTeam::kForward,
                                         WorkerTeam::mark(step, top)));
        AddOutputTerms(a, b, below == 0 ? thread : 0);
    }
    if (thread == last) {
        FinishOutputs();
        for (unsigned k = 0; k < out.size; ++k)
            out.deltas[k] = OutputErrorTerm(out.outputs[0][k], unitZeroOnly && k > 0 ? expected[k] : score);
        if (shares.threads() > 1) team->publish(thread, WorkerTeam::kForward, WorkerTeam::mark(step, top + 1));
    } else {
        if (b > a) team->publish(thread, WorkerTeam::kForward, WorkerTeam::mark(step, top));
        shares.addWait(below, thread, team->waitFor(last, WorkerTeam::kForward, WorkerTeam::mark(step, top + 1)));
    }
    BackwardOutput(thread, step, out.deltas.data(), true, thread);
    BackwardHidden(thread, step, thread);
    FinishRenewals(thread, step);
    return StepSucceeded(thread, step);
}
