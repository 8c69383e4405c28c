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
// layer. The output layer, a few units, every thread computes whole on a
// copy of its own, so that the error sums of the thread's rows of the
// layer below need no one else.
// The error sums of a lower hidden layer add the rows of the layer above in
// ascending order, so they are carried: the first thread that owns rows of
// the layer (its head) computes them over its rows in the same pass as its
// weight changes and hands them to the next owner, which adds its own rows
// and hands them on; the last owner's sums are final. Later owners carry
// them in blocks, one per thread's rows of the layer below, in thread
// order: the first owner below starts on its rows as soon as its block is
// final, while the last owner above is still adding up the others. A
// thread renews its part of a layer in place only when nothing before it
// in the layer's order belongs to another thread; otherwise it renews into
// the rows' shadow and makes the new rows the rows once the owners before
// it have told that their renewal did not stop. In a training pass the
// outcome of layer 1 is not waited for at the end of the step: a later
// owner makes its new rows of layer 1 the rows at once, every owner goes
// on to its rows of the next step, and the outcome, told long since by
// then, is read before those rows are handed on. A stop there fails the
// step before, and the next one is abandoned before it changes a weight.
#include "net/network.h"

#include <algorithm>
#include <chrono>
#include <exception>

void BPN::OutputDelta(unsigned k, double target) {
    bpnLayer& out = layers[layers_num - 1];
    const bpnLayer& below = layers[layers_num - 2];
    out.deltas[k] = OutputErrorTerm(out.outputs[0][k], target);
    BackRows pass;
    pass.weights = out.weights.rowPointers() + k;
    pass.changes = out.weightChanges.rowPointers() + k;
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
    kernels->errorColumns(next.weights.rowPointers(), next.size, next.deltas.data(), slice.begin, slice.end, error);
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
    pass.weights = cur.weights.rowPointers() + slice.begin;
    pass.changes = cur.weightChanges.rowPointers() + slice.begin;
    pass.rows = done - slice.begin;
    pass.cols = cur.inputs;
    pass.deltas = cur.deltas.data() + slice.begin;
    pass.inputs = layers[slice.layerIndex - 1].outputs[0].data();
    pass.eta = eta;
    pass.alpha = alpha;
    pass.computeChanges = true;
    kernels->backRows(pass);
    if (slice.layerIndex == 1) firstLayerBounds.forget(slice.begin, slice.end);
    return ok;
}

bool BPN::RenewRange(unsigned layer, unsigned begin, unsigned end) {
    if (end <= begin) return true;
    bpnLayer& L = layers[layer];
    BackRows pass;
    pass.weights = L.weights.rowPointers() + begin;
    pass.renewed = pass.weights;
    pass.changes = L.weightChanges.rowPointers() + begin;
    pass.rows = end - begin;
    pass.cols = L.inputs;
    pass.renewal = Renewal::Apply;
    if (layer == 1) firstLayerBounds.forget(begin, end);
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

RenewalStop& BPN::StopOf(unsigned thread, unsigned layer) { return renewalStops[thread * StopsPerThread() + layer]; }

RowMatrix& BPN::OutputWeights(unsigned thread) {
    return thread == 0 ? layers[layers_num - 1].weights : outputCopies[thread].weights;
}

RowMatrix& BPN::OutputChanges(unsigned thread) {
    return thread == 0 ? layers[layers_num - 1].weightChanges : outputCopies[thread].changes;
}

double* BPN::OutputDeltas(unsigned thread) {
    return thread == 0 ? layers[layers_num - 1].deltas.data() : outputCopies[thread].deltas.data();
}

double* BPN::OutputErrors(unsigned thread) {
    return thread == 0 ? layers[layers_num - 2].errorSums.data() : outputCopies[thread].errors.data();
}

void BPN::SyncOutputCopy(unsigned thread, bool withDeltas) {
    if (thread == 0) return;
    const bpnLayer& out = layers[layers_num - 1];
    OutputCopy& copy = outputCopies[thread];
    copy.weights.copyValuesFrom(out.weights);
    copy.changes.copyValuesFrom(out.weightChanges);
    if (withDeltas) copy.deltas.assign(out.deltas.begin(), out.deltas.end());
}

void BPN::BackwardOutput(unsigned thread, const double* deltas, bool computeChanges, unsigned inputBuffer) {
    const unsigned top = layers_num - 1;
    bpnLayer& out = layers[top];
    const bpnLayer& below = layers[top - 1];
    RowMatrix& weights = OutputWeights(thread);
    BackRows pass;
    pass.weights = weights.rowPointers();
    pass.renewed = pass.weights;
    pass.changes = OutputChanges(thread).rowPointers();
    pass.rows = out.size;
    pass.cols = out.inputs;
    pass.deltas = deltas;
    pass.inputs = below.outputs[top - 1 == 0 ? inputBuffer : 0].data();
    pass.eta = eta;
    pass.alpha = alpha;
    pass.computeChanges = computeChanges;
    if (top - 1 >= 1) {
        double* errors = OutputErrors(thread);
        std::fill(errors, errors + out.inputs, 0.0);
        pass.errors = errors;
    }
    pass.renewal = Renewal::Apply;
    StopOf(thread, top) = kernels->backRows(pass);
}

void BPN::BackwardHidden(unsigned thread, std::uint32_t step, unsigned inputBuffer) {
    const unsigned top = layers_num - 1;
    const bool shared = shares.threads() > 1;
    // The marks that tell a layer's renewal outcome, and that block `block`
    // of the error sums a layer gives the layer below is carried on (every
    // earlier block too).
    auto layerMark = [&](unsigned L) { return WorkerTeam::mark(step, layers_num - L); };
    const unsigned blocks = shares.threads();
    auto errorsMark = [&](unsigned L, unsigned block) {
        return WorkerTeam::mark(step, (layers_num - L) * (blocks + 1) + block + 1);
    };
    for (unsigned L = top - 1; L >= 1; --L) {
        StopOf(thread, L) = {};
        if (!shares.owns(L, thread)) {
            // Tells the owners of a single hidden layer that this thread has
            // read its outputs (see ForwardHidden); it renewed nothing.
            if (shared && L == 1 && layers_num == 3) team->publish(thread, WorkerTeam::kStatus, layerMark(L));
            continue;
        }
        bpnLayer& cur = layers[L];
        const unsigned a = shares.begin(L, thread);
        const unsigned b = shares.end(L, thread);

        // The error sums of this thread's rows: from its own work on the
        // output layer, or, below, once the last owner of the layer above
        // has carried them on.
        const double* errorSums = cur.errorSums.data();
        if (L + 1 == top) {
            errorSums = OutputErrors(thread);
        } else if (layers[L + 1].size == 0) {
            std::fill(cur.errorSums.begin() + a, cur.errorSums.begin() + b, 0.0);
        } else {
            // This thread's block: the sums of its own rows.
            const unsigned tail = shares.lastOwner(L + 1);
            if (tail != thread)
                shares.addWait(L + 1, thread, team->waitFor(tail, WorkerTeam::kErrors, errorsMark(L + 1, thread)));
        }
        const ActivationFn derivative = DerivativeOf(cur.func);
        for (unsigned i = a; i < b; ++i) cur.deltas[i] = derivative(cur.outputs[0][i]) * errorSums[i];

        BackRows pass;
        pass.weights = cur.weights.rowPointers() + a;
        pass.changes = cur.weightChanges.rowPointers() + a;
        pass.rows = b - a;
        pass.cols = cur.inputs;
        pass.deltas = cur.deltas.data() + a;
        pass.inputs = layers[L - 1].outputs[L == 1 ? inputBuffer : 0].data();
        pass.eta = eta;
        pass.alpha = alpha;
        pass.computeChanges = true;
        pass.renewal = Renewal::Apply;
        const bool errorsBelow = L >= 2;
        double* errors = layers[L - 1].errorSums.data();

        // The sparse sums of the next steps must know that these rows
        // still hold only finite weights: their bounds follow this step.
        if (L == 1 && SparseSums())
            firstLayerBounds.afterStep(a, b, cur.deltas.data(), eta, alpha, largest_magnitude(pass.inputs, cur.inputs));

        if (shares.firstOwner(L) == thread) {
            // The head: the error sums start here, and nothing comes before
            // its rows, so one pass does everything, in place.
            if (errorsBelow) {
                std::fill(errors, errors + cur.inputs, 0.0);
                pass.errors = errors;
            }
            pass.renewed = pass.weights;
            StopOf(thread, L) = kernels->backRows(pass);
            if (shared && errorsBelow) team->publish(thread, WorkerTeam::kErrors, errorsMark(L, blocks - 1));
            // Later owners wait for this outcome, and every thread for layer 1's.
            if (shared) team->publish(thread, WorkerTeam::kStatus, layerMark(L));
            continue;
        }
        // A later owner: its rows are renewed into their shadow while the
        // owners before it are still busy, and take the new weights once
        // none of those has stopped (FinishRenewals). Then its part of the
        // error sums, from the weights as they were.
        pass.renewed = cur.weights.shadowPointers() + a;
        StopOf(thread, L) = kernels->backRows(pass);
        team->publish(thread, WorkerTeam::kStatus, layerMark(L));
        if (!errorsBelow) continue;
        const unsigned previous = shares.previousOwner(L, thread);
        unsigned lastCarried = blocks;
        for (unsigned block = 0; block < blocks; ++block) {
            const unsigned begin = shares.begin(L - 1, block);
            const unsigned end = shares.end(L - 1, block);
            if (end <= begin) continue;
            shares.addWait(L, thread, team->waitFor(previous, WorkerTeam::kErrors, errorsMark(L, block)));
            kernels->errorColumns(cur.weights.rowPointers() + a, b - a, pass.deltas, begin, end, errors);
            team->publish(thread, WorkerTeam::kErrors, errorsMark(L, block));
            lastCarried = block;
        }
        // Whoever waits for a block that holds no rows waits for the layer's last mark.
        if (lastCarried != blocks - 1) team->publish(thread, WorkerTeam::kErrors, errorsMark(L, blocks - 1));
    }
}

const RenewalStop& BPN::StatusOf(unsigned thread, unsigned other, std::uint32_t step, unsigned L) {
    if (other != thread)
        shares.addWait(L, thread, team->waitFor(other, WorkerTeam::kStatus, WorkerTeam::mark(step, layers_num - L)));
    return StopOf(other, L);
}

void BPN::FinishRenewals(unsigned thread, std::uint32_t step, bool layerOneAhead) {
    if (shares.threads() == 1) return;
    // The hidden layers' rows this thread renewed into their shadow take
    // their new weights when no earlier owner's renewal stopped: up to this
    // thread's own stop, whose row keeps its old weights from the stop on.
    // The outcomes of the layers above are in long before this thread gets
    // here (they were told before the error sums it waited for); layer 1's
    // are told last, by threads that end their step just as this one does.
    for (unsigned L = layers_num - 2; L >= 1; --L) {
        if (!shares.owns(L, thread) || shares.firstOwner(L) == thread) continue;
        const bool ahead = layerOneAhead && L == 1;
        if (!ahead && EarlierOwnerStopped(thread, step, L)) continue;
        RowMatrix& weights = layers[L].weights;
        const unsigned a = shares.begin(L, thread);
        unsigned end = shares.end(L, thread);
        const RenewalStop& stop = StopOf(thread, L);
        if (stop.stopped) {
            const unsigned row = a + static_cast<unsigned>(stop.row);
            double* shadow = weights.shadowPointers()[row];
            std::copy(weights[row] + stop.col, weights[row] + weights.cols(), shadow + stop.col);
            end = row + 1;
        }
        for (unsigned r = a; r < end; ++r) weights.flip(r);
        if (ahead) pendingSteps[thread].flippedEnd = end;
    }
}

bool BPN::TellsOutcomeLater(unsigned thread) const {
    return shares.threads() > 1 && shares.owns(1, thread) && shares.firstOwner(1) != shares.lastOwner(1);
}

bool BPN::EarlierOwnerStopped(unsigned thread, std::uint32_t step, unsigned L) {
    bool stopped = false;
    for (unsigned other = 0; other < thread; ++other)
        if (shares.owns(L, other)) stopped = StatusOf(thread, other, step, L).stopped || stopped;
    return stopped;
}

bool BPN::SettleStep(unsigned thread) {
    if (shares.threads() == 1) return true;
    PendingStep& pending = pendingSteps[thread];
    if (!pending.pending) return true;
    pending.pending = false;
    // The rows renewed into their shadow were made the rows ahead of the
    // earlier owners' outcomes; one of those stopped, so they keep their
    // old weights, which their shadow still holds.
    if (EarlierOwnerStopped(thread, pending.step, 1))
        for (unsigned r = shares.begin(1, thread); r < pending.flippedEnd; ++r) layers[1].weights.flip(r);
    return StepSucceeded(thread, pending.step);
}

bool BPN::StepSucceeded(unsigned thread, std::uint32_t step) {
    // The step fails when the renewal of layer 1 met a weight that is not a number.
    if (layers_num == 2) return !StopOf(0, 1).stopped;
    bool failed = false;
    for (unsigned other = 0; other < shares.threads(); ++other)
        if (shares.owns(1, other)) failed = StatusOf(thread, other, step, 1).stopped || failed;
    return !failed;
}

void BPN::TrainJob(void* net, unsigned thread) {
    BPN& self = *static_cast<BPN*>(net);
    const std::uint32_t step = self.stepCount;
    self.BackwardOutput(thread, self.OutputDeltas(thread), false, 0);
    self.BackwardHidden(thread, step, 0);
    self.FinishRenewals(thread, step);
}

bool BPN::Train() {
    const unsigned threads = CallThreads();
    ShareSteps(threads);
    const std::uint32_t step = ++stepCount;
    const auto start = std::chrono::steady_clock::now();
    if (threads == 1) {
        TrainJob(this, 0);
    } else {
        // ComputeOutputDeltas has left the output layer's error terms and
        // changes in the layer; every other thread starts from a copy.
        for (unsigned t = 1; t < threads; ++t) SyncOutputCopy(t, true);
        team->run(threads, &BPN::TrainJob, this);
    }
    CallDone(nanoseconds_since(start));
    return StepSucceeded(0, step);
}

StepOutcome BPN::LearnStep(unsigned thread, std::uint32_t step, double score, bool unitZeroOnly) {
    const unsigned top = layers_num - 1;
    bpnLayer& out = layers[top];
    if (!ForwardHidden(thread, step, thread)) return StepOutcome::EarlierFailed;
    // Every thread computes the few output units for itself, on its own
    // copy of the output layer, from all the units below.
    WaitForLayer(thread, step, top - 1);
    ComputeUnits(top, 0, out.size, top - 1 == 0 ? thread : 0, thread, &OutputWeights(thread));
    double* deltas = OutputDeltas(thread);
    for (unsigned k = 0; k < out.size; ++k)
        deltas[k] = OutputErrorTerm(out.outputs[thread][k], unitZeroOnly && k > 0 ? expected[k] : score);
    BackwardOutput(thread, deltas, true, thread);
    BackwardHidden(thread, step, thread);
    if (TellsOutcomeLater(thread)) {
        // The other owners of layer 1 are telling their outcomes just now;
        // this thread goes on to its rows of the next step instead of
        // waiting for them.
        FinishRenewals(thread, step, true);
        PendingStep& pending = pendingSteps[thread];
        pending.pending = true;
        pending.step = step;
        return StepOutcome::Pending;
    }
    FinishRenewals(thread, step);
    return StepSucceeded(thread, step) ? StepOutcome::Succeeded : StepOutcome::Failed;
}
