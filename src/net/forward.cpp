// The forward pass: every layer above the input layer from the one below.
//
// On several threads each thread computes its own rows of every hidden
// layer, after every owner of the layer below has told that its rows are
// done. The output layer, a few units that read every unit below, is
// computed by the calling thread (and, inside a training step, by every
// thread for itself: see LearnStep).
#include "net/network.h"

#include "kernels/sparse_sums.h"

#include <algorithm>
#include <chrono>

namespace {

// Turns the weighted sums in out[begin, end) into outputs: the bias added
// before the activation, the scale applied after it.
void finishUnits(double* out, unsigned begin, unsigned end, ActivationFn f, const double* biases, bool scale,
                 double factor) {
    for (unsigned i = begin; i < end; ++i) {
        double value = biases ? f(out[i] + biases[i]) : f(out[i]);
        if (scale) value = value * factor;
        out[i] = value;
    }
}

void* forwardWorker(void* arg, bool addBias, bool scale) {
    auto* slice = static_cast<ThreadArg*>(arg);
    slice->net->ForwardSlice(*slice, addBias, scale);
    return reinterpret_cast<void*>(1);
}

}  // namespace

void BPN::ForwardJob(void* net, unsigned thread) {
    BPN& self = *static_cast<BPN*>(net);
    const std::uint32_t step = self.stepCount;
    self.ForwardHidden(thread, step, 0);
    if (thread != 0) return;
    const unsigned top = self.layers_num - 1;
    self.WaitForLayer(0, step, top - 1);
    self.ComputeUnits(top, 0, self.layers[top].size, 0, 0);
}

void* BPN::UnitThreadFunc(void* arg) { return forwardWorker(arg, false, false); }
void* BPN::UnitThreadFuncBias(void* arg) { return forwardWorker(arg, true, false); }
void* BPN::UnitThreadFuncScale(void* arg) { return forwardWorker(arg, false, true); }
void* BPN::UnitThreadFuncBiasScale(void* arg) { return forwardWorker(arg, true, true); }

void BPN::ForwardSlice(const ThreadArg& slice, bool addBias, bool scale) {
    if (slice.end <= slice.begin) return;
    bpnLayer& cur = layers[slice.layerIndex];
    double* out = cur.outputs[0].data();
    std::fill(out + slice.begin, out + slice.end, 0.0);
    kernels->weightedSums(cur.weights.rowPointers() + slice.begin, slice.end - slice.begin, 0, cur.inputs,
                          layers[slice.layerIndex - 1].outputs[0].data(), out + slice.begin);
    finishUnits(out, slice.begin, slice.end, slice.function, addBias ? cur.biases.data() : nullptr, scale,
                scale_factor);
}

void BPN::ComputeUnits(unsigned L, unsigned begin, unsigned end, unsigned fromBuffer, unsigned toBuffer,
                       const RowMatrix* weights, unsigned thread) {
    if (end <= begin) return;
    bpnLayer& cur = layers[L];
    double* out = cur.outputs[toBuffer].data();
    const double* below = layers[L - 1].outputs[fromBuffer].data();
    if (L == 1 && !weights && SparseSums()) {
        FirstLayerSums(thread, begin, end, below, 1, 1, out, 1);
    } else {
        std::fill(out + begin, out + end, 0.0);
        kernels->weightedSums((weights ? *weights : cur.weights).rowPointers() + begin, end - begin, 0, cur.inputs,
                              below, out + begin);
    }
    ActivateUnits(cur.func, out + begin, end - begin, cur.bias ? cur.biases.data() + begin : nullptr, *kernels);
    if (L == layers_num - 1)
        for (unsigned i = begin; i < end; ++i) out[i] = out[i] * scale_factor;
}

double BPN::RunAlone(unsigned buffer) {
    for (unsigned L = 1; L < layers_num; ++L) ComputeUnits(L, 0, layers[L].size, buffer, buffer, nullptr, buffer);
    return layers[layers_num - 1].outputs[buffer][0];
}

void BPN::FirstLayerSums(unsigned thread, unsigned begin, unsigned end, const double* inputs, std::size_t xStride,
                         std::size_t lanes, double* sums, std::size_t stride) {
    const bpnLayer& first = layers[1];
    const std::size_t n = first.inputs;
    const double* const* rows = first.weights.rowPointers();
    // A batch whose columns of weights are current adds each input's column
    // to the sums of every unit at once: per unit, the same products added
    // in the same ascending order as along its row.
    const bool byColumns = xStride != 1 && firstLayerColumnsOf == firstLayerWrites && begin == 0 &&
                           end == first.size && firstLayerColumns.cols() == first.size;
    for (std::size_t lane = 0; lane < lanes; ++lane) {
        const double* x = inputs + lane;
        const std::uint32_t* active = activeInputs[thread].data();
        const std::size_t count = xStride == 1 ? nonzero_columns(x, n, activeInputs[thread].data())
                                               : LaneColumns(thread, lane, inputs, n, active);
        double* laneSums = sums + lane;
        if (byColumns) {
            double* unitSums = columnSums[thread].data();
            std::fill(unitSums, unitSums + end, 0.0);
            for (std::size_t k = 0; k < count; ++k) {
                const double* column = firstLayerColumns[active[k]];
                const double input = x[active[k] * xStride];
                for (unsigned r = 0; r < end; ++r) unitSums[r] += column[r] * input;
            }
            for (unsigned r = 0; r < end; ++r) laneSums[r * stride] = unitSums[r];
            // Rows that may hold a weight that is not finite: the dense sum.
            for (unsigned r = 0; r < end; ++r)
                if (!firstLayerBounds.finite(r)) {
                    double sum = 0;
                    for (std::size_t j = 0; j < n; ++j) sum += rows[r][j] * x[j * xStride];
                    laneSums[r * stride] = sum;
                }
            continue;
        }
        // Rows not known to hold only finite weights take the dense sum,
        // which keeps what an infinite weight times an input of 0 gives.
        for (unsigned r = begin; r < end;) {
            unsigned run = r;
            while (run < end && firstLayerBounds.finite(run)) ++run;
            sparse_sums(rows + r, run - r, active, count, x, xStride, laneSums + r * stride, stride);
            if (run == end) break;
            double sum = 0;
            for (std::size_t j = 0; j < n; ++j) sum += rows[run][j] * x[j * xStride];
            laneSums[run * stride] = sum;
            r = run + 1;
        }
    }
}

std::size_t BPN::LaneColumns(unsigned thread, std::size_t lane, const double* inputs, std::size_t n,
                             const std::uint32_t*& columns) {
    if (thread < laneInputs.size() && laneInputs[thread].counts[lane] != LaneInputs::kUnknown) {
        columns = laneInputs[thread].columns.data() + lane * n;
        return laneInputs[thread].counts[lane];
    }
    columns = activeInputs[thread].data();
    return nonzero_columns(inputs, n, kBatchLanes, lane, activeInputs[thread].data());
}

void BPN::PrepareBatches(unsigned threads) {
    MeasureUnknownRows();
    if (batchValues.size() < threads) batchValues.resize(threads);
    // Made once per thread, and again only for layers of another size.
    if (SparseSums() && laneInputs.size() < batchValues.size()) laneInputs.resize(batchValues.size());
    if (SparseSums() && firstLayerColumnsOf != firstLayerWrites) {
        const bpnLayer& first = layers[1];
        if (firstLayerColumns.rows() != first.inputs || firstLayerColumns.cols() != first.size)
            firstLayerColumns = RowMatrix(first.inputs, first.size, 0.0);
        for (unsigned r = 0; r < first.size; ++r)
            for (unsigned j = 0; j < first.inputs; ++j) firstLayerColumns[j][r] = first.weights[r][j];
        firstLayerColumnsOf = firstLayerWrites;
    }
    if (SparseSums() && columnSums.size() < batchValues.size()) columnSums.resize(batchValues.size());
    for (AlignedValues& unitSums : columnSums) unitSums.resize(layers[1].size);
    for (std::size_t t = 0; t < batchValues.size(); ++t) {
        std::vector<AlignedValues>& values = batchValues[t];
        values.resize(layers_num);
        bool inputsCleared = false;
        for (unsigned L = 0; L < layers_num; ++L) {
            const std::size_t size = static_cast<std::size_t>(std::max(layers[L].size, 1u)) * kBatchLanes;
            if (values[L].size() == size) continue;
            values[L].assign(size, 0.0);
            inputsCleared = inputsCleared || L == 0;
        }
        if (t >= laneInputs.size()) continue;
        LaneInputs& lanes = laneInputs[t];
        if (lanes.columns.size() != kBatchLanes * layers[0].size) {
            lanes.columns.assign(kBatchLanes * layers[0].size, 0);
            lanes.forget();
        }
        // Lanes of inputs just made 0 list nothing.
        if (inputsCleared) std::fill(std::begin(lanes.counts), std::end(lanes.counts), 0);
    }
}

void BPN::InputsToLane(unsigned thread, std::size_t lane) {
    const AlignedValues& inputs = layers[0].outputs[thread];
    double* column = batchValues[thread][0].data() + lane;
    const std::size_t n = inputs.size();
    if (thread >= laneInputs.size() || laneInputs[thread].columns.size() != kBatchLanes * n) {
        for (std::size_t j = 0; j < n; ++j) column[j * kBatchLanes] = inputs[j];
        return;
    }
    // Inputs nearly all 0: the lane's last line's inputs that were not 0
    // are cleared, and the new ones written and listed; a lane whose list
    // is unknown is written whole first.
    LaneInputs& lanes = laneInputs[thread];
    std::uint32_t* listed = lanes.columns.data() + lane * n;
    std::size_t& count = lanes.counts[lane];
    if (count == LaneInputs::kUnknown)
        for (std::size_t j = 0; j < n; ++j) column[j * kBatchLanes] = 0.0;
    else
        for (std::size_t k = 0; k < count; ++k) column[listed[k] * kBatchLanes] = 0.0;
    // -0 is listed too, so that the lane holds the inputs' bits.
    count = nonzero_bits_columns(inputs.data(), n, listed);
    for (std::size_t k = 0; k < count; ++k) column[listed[k] * kBatchLanes] = inputs[listed[k]];
}

void BPN::LaneToInputs(unsigned thread, std::size_t lane) {
    AlignedValues& inputs = layers[0].outputs[thread];
    const double* column = batchValues[thread][0].data() + lane;
    for (std::size_t j = 0; j < inputs.size(); ++j) inputs[j] = column[j * kBatchLanes];
}

// As ComputeUnits, a layer at a time, each unit's lanes next to each other:
// the weighted sums from 0, the bias added, the activation (by the same
// kernels, which compute every value on its own), the scale in the output
// layer.
const double* BPN::RunBatch(unsigned thread, std::size_t lanes) {
    std::vector<AlignedValues>& values = batchValues[thread];
    const std::size_t used = std::min(lanes, kBatchLanes);
    for (unsigned L = 1; L < layers_num; ++L) {
        const bpnLayer& cur = layers[L];
        double* out = values[L].data();
        if (L == 1 && SparseSums())
            FirstLayerSums(thread, 0, cur.size, values[0].data(), kBatchLanes, used, out, kBatchLanes);
        else
            kernels->batchSums(cur.weights.rowPointers(), cur.size, cur.inputs, values[L - 1].data(), used, out);
        if (cur.bias)
            for (unsigned i = 0; i < cur.size; ++i) {
                double* unit = out + std::size_t{i} * kBatchLanes;
                const double bias = cur.biases[i];
                for (std::size_t k = 0; k < used; ++k) unit[k] = unit[k] + bias;
            }
        if (used == kBatchLanes)
            ActivateUnits(cur.func, out, std::size_t{cur.size} * kBatchLanes, nullptr, *kernels);
        else
            for (unsigned i = 0; i < cur.size; ++i)
                ActivateUnits(cur.func, out + std::size_t{i} * kBatchLanes, used, nullptr, *kernels);
        if (L == layers_num - 1)
            for (unsigned i = 0; i < cur.size; ++i) {
                double* unit = out + std::size_t{i} * kBatchLanes;
                for (std::size_t k = 0; k < used; ++k) unit[k] = unit[k] * scale_factor;
            }
    }
    return values[layers_num - 1].data();
}

void BPN::WaitForLayer(unsigned thread, std::uint32_t step, unsigned L) {
    if (L == 0) return;
    for (unsigned other = 0; other < shares.threads(); ++other)
        if (other != thread && shares.owns(L, other))
            shares.addWait(L, thread, team->waitFor(other, WorkerTeam::kForward, WorkerTeam::mark(step, L)));
}

bool BPN::ForwardHidden(unsigned thread, std::uint32_t step, unsigned inputBuffer) {
    const bool shared = shares.threads() > 1;
    for (unsigned L = 1; L + 1 < layers_num; ++L) {
        if (!shares.owns(L, thread)) continue;
        const unsigned a = shares.begin(L, thread);
        const unsigned b = shares.end(L, thread);
        // The step before is settled here, while its outcome has had the
        // time of these rows to arrive, and before this thread's mark lets
        // the other owners on (none of them can start the next step's
        // renewals, which overwrite the outcomes read, before it).
        const bool settle = L == 1 && shared && pendingSteps[thread].pending;
        double* outputs = layers[L].outputs[0].data();
        if (settle) std::copy(outputs + a, outputs + b, pendingSteps[thread].outputs.data() + a);
        // With one hidden layer, every thread reads all its outputs after
        // the forward pass (for the output units and their weight changes),
        // and nothing else holds an owner back from the next step: it writes
        // this step's outputs only once every other thread has told the
        // outcome of the step before, which each does after those reads.
        if (settle && layers_num == 3)
            for (unsigned other = 0; other < shares.threads(); ++other)
                if (other != thread) StatusOf(thread, other, pendingSteps[thread].step, 1);
        // Every unit reads all outputs of the layer below.
        WaitForLayer(thread, step, L - 1);
        ComputeUnits(L, a, b, L == 1 ? inputBuffer : 0, 0, nullptr, thread);
        if (settle && !SettleStep(thread)) {
            std::copy(pendingSteps[thread].outputs.data() + a, pendingSteps[thread].outputs.data() + b, outputs + a);
            return false;
        }
        if (shared) team->publish(thread, WorkerTeam::kForward, WorkerTeam::mark(step, L));
    }
    return true;
}

void BPN::Run() {
    const unsigned threads = CallThreads();
    ShareSteps(threads);
    const auto start = std::chrono::steady_clock::now();
    if (threads == 1) {
        RunAlone(0);
    } else {
        ++stepCount;
        team->run(threads, &BPN::ForwardJob, this);
    }
    CallDone(nanoseconds_since(start));
}
