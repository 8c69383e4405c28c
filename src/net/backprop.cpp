// One back-propagation step with momentum.
//
// Each layer, from the top down: the error terms of its rows, their weight
// changes, the error sums of the layer below (from the weights as they were
// before this step) and the renewal of its weights. A renewal stops at the
// first new weight that is not a number, in row order and then column
// order; that weight and every one after it in the layer keep their old
// values, while the weight changes and the error sums are still computed.
//
// On several threads every thread works on its own rows of each layer. The
// error sums of the layer below add the rows in ascending order, so they are
// carried: the first thread that owns rows of the layer (its head) starts
// them, block by block of columns, and hands each block to the next owner,
// which adds its own rows and hands it on; the last owner's blocks are
// final. A later owner renews its rows only once every earlier owner has
// told that its rows met no weight that is not a number; until then it only
// finds out where its own renewal would stop.
#include "net/network.h"

#include <algorithm>
#include <chrono>
#include <exception>

namespace {

// Columns of error sums handed on at once: small blocks let the next thread
// start early, large ones cost fewer hand-offs.
unsigned errorBlockColumns(unsigned columns) {
    if (columns <= 64) return 16;
    const unsigned perBlock = (columns + 31) / 32;
    return std::max(16u, (perBlock + 7) / 8 * 8);
}

unsigned errorBlocks(unsigned columns) {
    const unsigned width = errorBlockColumns(columns);
    return (columns + width - 1) / width;
}

}  // namespace

void BPN::OutputDelta(unsigned k, double target) {
    bpnLayer& out = layers[layers_num - 1];
    const bpnLayer& below = layers[layers_num - 2];
    const double s = scale_factor;
    const double y = out.outputs[0][k];
    // The derivative is taken at the unscaled output.
    const double delta = (DerivativeOf(out.func)(y / s) * (target - y)) / s;
    out.deltas[k] = delta;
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

void BPN::TrainJob(void* net, unsigned thread) { static_cast<BPN*>(net)->TrainPart(thread); }

void BPN::TrainPart(unsigned thread) {
    const unsigned top = layers_num - 1;
    const unsigned threads = shares.threads();
    RenewalStop* stops = &renewalStops[thread * StopsPerThread()];
    std::fill(stops, stops + layers_num, RenewalStop{});
    // The owners of a layer's rows, in row order.
    auto firstOwner = [&](unsigned L) {
        for (unsigned t = 0; t < threads; ++t)
            if (shares.owns(L, t)) return t;
        return threads;
    };
    auto lastOwner = [&](unsigned L) {
        for (unsigned t = threads; t-- > 0;)
            if (shares.owns(L, t)) return t;
        return threads;
    };
    auto previousOwner = [&](unsigned L, unsigned t) {
        while (t-- > 0)
            if (shares.owns(L, t)) return t;
        return threads;
    };
    auto errorMark = [&](unsigned L, unsigned blocksDone) { return team->mark(errorBlockBase[L] + blocksDone); };

    for (unsigned L = top; L >= 1; --L) {
        if (!shares.owns(L, thread)) continue;
        bpnLayer& cur = layers[L];
        const unsigned a = shares.begin(L, thread);
        const unsigned b = shares.end(L, thread);

        if (L < top) {
            // The error sums of this thread's rows are final once the last
            // owner of the layer above has carried them on.
            const bpnLayer& next = layers[L + 1];
            if (next.size == 0) {
                std::fill(cur.errorSums.begin() + a, cur.errorSums.begin() + b, 0.0);
            } else {
                const unsigned tail = lastOwner(L + 1);
                if (tail != thread) {
                    const unsigned width = errorBlockColumns(cur.size);
                    shares.addWait(L + 1, thread,
                                   team->waitFor(tail, WorkerTeam::kErrors, errorMark(L + 1, (b - 1) / width + 1)));
                }
            }
            const ActivationFn derivative = DerivativeOf(cur.func);
            for (unsigned i = a; i < b; ++i) cur.deltas[i] = derivative(cur.outputs[0][i]) * cur.errorSums[i];
        }

        BackRows pass;
        pass.weights = cur.weights[a];
        pass.changes = cur.weightChanges[a];
        pass.stride = cur.weights.stride();
        pass.rows = b - a;
        pass.cols = cur.inputs;
        pass.deltas = cur.deltas.data() + a;
        pass.inputs = layers[L - 1].outputs[0].data();
        pass.eta = eta;
        pass.alpha = alpha;
        // The output layer's changes come from ComputeOutputDeltas.
        pass.computeChanges = L < top;

        const bool errorsBelow = L >= 2;
        double* errors = layers[L - 1].errorSums.data();
        const unsigned columns = cur.inputs;
        const unsigned width = errorBlockColumns(columns);
        const unsigned blocks = errorsBelow ? errorBlocks(columns) : 0;
        const bool head = firstOwner(L) == thread;
        const bool alone = head && lastOwner(L) == thread;

        if (alone) {
            // Nobody to hand blocks to as they come: one pass does it all.
            if (errorsBelow) {
                std::fill(errors, errors + columns, 0.0);
                pass.errors = errors;
            }
            pass.renewal = Renewal::Apply;
            stops[L] = kernels->backRows(pass);
            if (errorsBelow && threads > 1) team->publish(thread, WorkerTeam::kErrors, errorMark(L, blocks));
            continue;
        }
        if (head) {
            // Start the error sums first, so the next owner can go on.
            for (unsigned block = 0; block < blocks; ++block) {
                const unsigned from = block * width;
                const unsigned to = std::min(columns, from + width);
                std::fill(errors + from, errors + to, 0.0);
                kernels->errorColumns(cur.weights[a], pass.stride, b - a, pass.deltas, from, to, errors);
                team->publish(thread, WorkerTeam::kErrors, errorMark(L, block + 1));
            }
            pass.renewal = Renewal::Apply;
            stops[L] = kernels->backRows(pass);
            team->publish(thread, WorkerTeam::kStatus, team->mark(layers_num - L));
            continue;
        }
        // A later owner: changes, and where its renewal would stop, while the
        // owners before it are still busy; then its part of the error sums.
        pass.renewal = Renewal::Scan;
        stops[L] = kernels->backRows(pass);
        team->publish(thread, WorkerTeam::kStatus, team->mark(layers_num - L));
        const unsigned before = previousOwner(L, thread);
        for (unsigned block = 0; block < blocks; ++block) {
            const unsigned from = block * width;
            const unsigned to = std::min(columns, from + width);
            shares.addWait(L, thread, team->waitFor(before, WorkerTeam::kErrors, errorMark(L, block + 1)));
            kernels->errorColumns(cur.weights[a], pass.stride, b - a, pass.deltas, from, to, errors);
            team->publish(thread, WorkerTeam::kErrors, errorMark(L, block + 1));
        }
    }

    // The renewals put off above: a layer's rows are renewed only when no
    // earlier owner's renewal stopped.
    for (unsigned L = top; L >= 1; --L) {
        if (!shares.owns(L, thread) || firstOwner(L) == thread) continue;
        bool earlierStopped = false;
        for (unsigned t = 0; t < thread; ++t) {
            if (!shares.owns(L, t)) continue;
            shares.addWait(L, thread, team->waitFor(t, WorkerTeam::kStatus, team->mark(layers_num - L)));
            earlierStopped = earlierStopped || renewalStops[t * StopsPerThread() + L].stopped;
        }
        if (!earlierStopped) RenewRange(L, shares.begin(L, thread), shares.end(L, thread));
    }
}

void BPN::SetUpErrorBlocks() {
    errorBlockBase.assign(layers_num, 0);
    for (unsigned L = layers_num - 1; L-- > 1;) errorBlockBase[L] = errorBlockBase[L + 1] + errorBlocks(layers[L + 1].inputs);
}

bool BPN::Train() {
    const unsigned threads = StepThreads();
    PrepareShares(threads);
    const auto start = std::chrono::steady_clock::now();
    if (threads == 1)
        TrainPart(0);
    else
        team->run(threads, &BPN::TrainJob, this);
    if (threads > 1)
        shares.afterRun(static_cast<std::uint64_t>(
            std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now() - start).count()));
    // The step fails when a renewal of layer 1 met a weight that is not a number.
    for (unsigned t = 0; t < threads; ++t)
        if (shares.owns(1, t) && renewalStops[t * StopsPerThread() + 1].stopped) return false;
    return true;
}
