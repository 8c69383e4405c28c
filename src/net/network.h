// The back-propagation network.
//
// A BPN owns its layers, their weights, weight changes, biases, outputs and
// error terms, and the team of worker threads its operations use;
// everything is allocated when the network is built (or, for what only
// several threads need, when a step first runs on several), so no pass
// allocates.
//
// Between two network operations only the calling (main) thread touches a
// network. A training step on several threads (LearnStep inside a training
// pass; Run and Train called one by one) keeps each thread on the same rows
// (units) of every hidden layer (see layer_shares.h): it computes their
// outputs, error terms, weight changes and renewal, and writes nothing
// else but its own progress marks and its own copy of the output layer,
// which every thread computes whole. The error sums of a hidden layer,
// which add up the rows of the layer above in ascending order, are carried
// from each thread to the next. A test run scores whole lines on each
// thread instead, thread t in batches of lines side by side in its own
// batchValues[t] (RunBatch), or one line at a time in the layers'
// outputs[t] (RunAlone). Whatever the threads,
// every value is computed with the same operations in the same order, so
// results are the same to the bit. threads is read and changed only under
// budgetMutex.
#pragma once

#include "kernels/aligned.h"
#include "kernels/kernels.h"
#include "team/layer_shares.h"
#include "kernels/row_matrix.h"
#include "kernels/sparse_sums.h"
#include "net/input_encoding.h"
#include "team/team.h"
#include "team/thread_choice.h"

#include <algorithm>
#include <cstdint>
#include <iterator>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

// The activation code of a layer, stored in network files as its integer.
// 1 selects the logistic pair, 2 the bipolar pair; every other value,
// whatever it is, behaves as Linear and is kept as read.
enum outFunction : std::int32_t { Linear = 0, Sigmoid = 1, Sigmoid2 = 2 };

using ActivationFn = double (*)(double);

class BPN;
struct NetworkShape;

// What LearnStep tells the thread that called it. On several threads a
// thread that owns rows of layer 1 learns whether the other owners' renewal
// of layer 1 stopped (which fails the step) only with the next step, where
// the news rides on the outputs of layer 1 that cross anyway, instead of
// waiting for it at the end of every step.
enum class StepOutcome {
    Succeeded,
    Failed,
    Pending,        // told by the thread's next LearnStep or by SettleStep
    EarlierFailed,  // the thread's step before failed: this one changed no
                    // weight, and left every output as that step did, but
                    // for the input layer's (the caller reads that line again)
};

// What a unit worker is told: which units of which layer to compute.
struct ThreadArg {
    std::uint32_t layerIndex = 0;  // index into layers of the layer worked on
    std::uint32_t begin = 0;       // first unit of the slice
    std::uint32_t end = 0;         // one past the last unit; nothing to do when end <= begin
    BPN* net = nullptr;            // the network the worker reaches everything through
    ActivationFn function = nullptr;  // activation or derivative; unused by renewal workers
};

// One fully connected layer of units.
class bpnLayer {
public:
    // threads: the network's at construction, one output vector each.
    bpnLayer(unsigned size, unsigned inputs, bool bias, outFunction func, unsigned threads);

    unsigned size;     // number of units
    unsigned inputs;   // fan-in: size of the layer below; 1 for the input layer
    bool bias;         // whether every unit has a bias value
    RowMatrix weights;        // size rows of inputs values in one block; weights[j][k] from unit k below to unit j
    RowMatrix weightChanges;  // size rows of inputs values; last change applied (momentum memory)
    std::vector<double> biases;          // size values when bias, else empty; never changed by training
    std::vector<AlignedValues> outputs;  // one vector of size values per thread of the network as built; thread t of a test run uses outputs[t], every other pass outputs[0]
    std::vector<double> deltas;          // size values; error terms of the last training step
    AlignedValues errorSums;  // size values; this layer's error sums while a step carries them from thread to thread
    outFunction func;         // activation code
};

// How many of the given threads a network operation works on.
enum class ThreadUse {
    // Only threads that pay: no more than the processor has cores, and one
    // for a network too small to be worth sharing, so that more threads
    // never make an operation slower.
    WherePaying,
    // Every given thread, whatever it costs (tests use it to run many
    // threads on a small machine).
    Every,
};

class BPN {
public:
    // Every constructor takes the threads the network's operations may
    // use, the calling one included (0 is read as 1).
    //
    // Builds a network of layers_num layers from per-layer unit counts, bias
    // flags and activation codes, and gives it random weights. The input
    // layer never has a bias. Throws std::invalid_argument for fewer than two
    // layers, which no pass could run.
    BPN(const unsigned* sizes, const bool* biasFlags, const outFunction* funcs, unsigned layers_num,
        double eta, double alpha, double scale_factor, unsigned threads);

    // The default 262-66-256-1 network with bipolar sigmoids and fresh weights.
    explicit BPN(unsigned threads);

    // A network of the given shape and rates with fresh weights, drawn
    // after seeding with seed when given (see InitializeWeights). Throws
    // std::invalid_argument with shape_problem's message for a shape no
    // network can be built from.
    BPN(const NetworkShape& shape, unsigned threads, std::optional<std::uint32_t> seed = std::nullopt);

    // A network laid out as given, every weight and bias 0 and nothing
    // drawn: what a reader of stored weights builds before it fills them in
    // (then calling MeasureFirstLayer) or draws them (InitializeWeights).
    // The layout is taken as it stands, activation codes that are none of
    // outFunction's included; it must have two layers or more.
    struct ZeroWeights {};
    BPN(const NetworkShape& layout, unsigned threads, ZeroWeights);

    // The same network working on a different number of threads: its
    // layers, hyper-parameters, kernels and thread use, with the learning
    // state (weights, weight changes, biases) copied, so that training goes
    // on exactly as it would have on `from`; outputs and error terms start
    // at zero. The thread count is fixed when a network is built, so this
    // is how a caller changes it.
    BPN(const BPN& from, unsigned threads);

    BPN(const BPN&) = delete;
    BPN& operator=(const BPN&) = delete;
    // Joins the worker team.
    ~BPN();

    // Draws every weight and bias of layers 1 and up, seeding rand() with
    // seed first, or with the current second when none is given. The same
    // seed gives the same weights, so a run can be repeated.
    void InitializeWeights(std::optional<std::uint32_t> seed = std::nullopt);

    // Forward pass: computes layers 1 and up from the input layer's outputs[0].
    void Run();

    // Whether layer 1 sums only the inputs that are not 0: a network of a
    // one-hot encoding with hidden layers. Every sum is still the dense
    // sum to the bit (see sparse_sums.h).
    bool SparseSums() const { return one_hot(encoding) && layers_num >= 3; }
    // Measures layer 1's weights and weight changes for the sparse sums,
    // which rely on knowing which rows hold only finite weights. The
    // network does it whenever it is built, read or has its weights drawn,
    // and carries it along through its own passes; whoever writes layer
    // 1's weights or weight changes otherwise calls it before the next pass.
    void MeasureFirstLayer();

    // Output error terms and weight changes; targets either per output unit
    // or one value for every output unit.
    void ComputeOutputDeltas(const double* targets);
    void ComputeOutputDeltas(double target);

    // Back-propagation of the last output error terms and renewal of every
    // weight. A renewed weight that is not a number ends its layer's
    // renewal: it and every weight after it in that layer keep their old
    // values. False when that happened in layer 1.
    bool Train();

    // Splits the units of one layer into slices over the threads beside the
    // calling one
    // and runs worker on each, the slices of the workers on the team's
    // threads and the last on the calling one; true when every slice
    // succeeded.
    bool DoThreading(unsigned layer, ActivationFn function, void* (*worker)(void*));

    // The work of the unit workers, callable directly on one slice.
    // Forward: outputs[0] of the slice's units, with the unit's bias added
    // before the activation and scale_factor applied after it when asked.
    void ForwardSlice(const ThreadArg& slice, bool addBias, bool scale);
    // Error terms and weight changes of the slice's units of a hidden layer;
    // false when the derivative raised a standard exception.
    bool TrainSlice(const ThreadArg& slice);
    // Adds the weight changes of units [begin, end) of a layer to their
    // weights, in unit and weight order; a new weight that is not a number is
    // not stored and ends the renewal with false.
    bool RenewRange(unsigned layer, unsigned begin, unsigned end);

    // The forward pass of one test line computed by the calling thread
    // alone, in the layers' outputs[buffer]; returns output unit 0.
    double RunAlone(unsigned buffer);

    // The forward pass of a batch of up to kBatchLanes positions side by
    // side (kernel_interface.h), computed by the calling thread alone in the
    // batch values of `thread`: each lane to the bit as RunAlone computes its
    // position, the same operations in the same order. PrepareBatches(n)
    // readies threads 0 .. n - 1 (on the calling thread, between
    // operations); then a thread puts each position into a lane, by
    // InputsToLane, and scores the first `lanes` lanes with RunBatch, which
    // returns the output layer's values: output unit 0 of lane k at [k],
    // unit i at [i * kBatchLanes + k]. Lanes from `lanes` on mean nothing.
    void PrepareBatches(unsigned threads);
    // Copies the input layer's outputs[thread], as an encoder left them,
    // into lane `lane` of thread's batch.
    void InputsToLane(unsigned thread, std::size_t lane);
    // The batch's input layer of `thread` (an encoder may write a lane
    // straight into it, input j of lane k at [j * kBatchLanes + k]), and
    // the copy back of one lane into the input layer's outputs[thread].
    double* BatchInputs(unsigned thread) {
        // Whatever is written there is no longer what the lanes' lists of
        // inputs that are not 0 tell (see InputsToLane).
        if (thread < laneInputs.size()) laneInputs[thread].forget();
        return batchValues[thread][0].data();
    }
    void LaneToInputs(unsigned thread, std::size_t lane);
    const double* RunBatch(unsigned thread, std::size_t lanes);

    // One training step, Run, ComputeOutputDeltas and Train in one, as
    // thread `thread` of StepThreads() threads does its part of it: the
    // sample is in the input layer's outputs[thread]; every output unit
    // learns towards score, or, when unitZeroOnly, only unit 0 while the
    // others learn towards their expected values. Every thread of the step
    // calls it with the same step number, one of those NextSteps gave out,
    // and every thread is told the same outcome of every step (Train's
    // result), though not always at once: see StepOutcome.
    StepOutcome LearnStep(unsigned thread, std::uint32_t step, double score, bool unitZeroOnly);
    // Tells the outcome of the calling thread's latest step when LearnStep
    // said Pending: true when it succeeded (or nothing is pending). Every
    // thread of the run calls it after its last LearnStep of the run.
    bool SettleStep(unsigned thread);
    // Readies `threads` threads for a run of LearnStep calls; call it on the
    // calling thread before the run, after anything else changed the network.
    void PrepareToLearn(unsigned threads) {
        for (unsigned t = 1; t < threads; ++t) SyncOutputCopy(t, false);
    }
    // Numbers `count` steps and returns the first number.
    std::uint32_t NextSteps(std::uint32_t count) {
        ++firstLayerWrites;  // the steps will change layer 1
        const std::uint32_t first = stepCount + 1;
        stepCount += count;
        return first;
    }

    // How many threads Run, Train and LearnStep may work on (StepThreads),
    // and how many a test run scores lines on (LineThreads). threadUse
    // decides; the team may have refused some.
    unsigned StepThreads();
    unsigned LineThreads();
    // Makes the row shares fit steps on `threads` threads (at most
    // StepThreads()); call it between operations.
    void ShareSteps(unsigned threads);
    // The threads of the next Run or Train call, and how long it took
    // (which also balances the row shares, as one step).
    unsigned CallThreads();
    void CallDone(std::uint64_t nanoseconds);

    // The six activation and derivative functions; derivatives take the
    // unit's output value, not its weighted sum.
    static double ApplyLinear(double x);
    static double ApplySigmoid(double x);
    static double ApplySigmoid2(double x);
    static double DerivateLinear(double y);
    static double DerivateSigmoid(double y);
    static double DerivateSigmoid2(double y);
    static ActivationFn ActivationOf(outFunction func);
    static ActivationFn DerivativeOf(outFunction func);
    // Applies a layer's activation to `count` weighted sums in place, the
    // units' biases added first when given: each value exactly as the
    // function ActivationOf(func) gives it. The exponentials are computed
    // by the given kernels' version, or by the fastest one.
    static void ActivateUnits(outFunction func, double* values, std::size_t count, const double* biases);
    static void ActivateUnits(outFunction func, double* values, std::size_t count, const double* biases,
                              const Kernels& kernels);

    // Unit workers in the form of POSIX thread entries: each takes a
    // ThreadArg* and returns (void*)1 on success, (void*)0 on failure.
    static void* UnitThreadFunc(void* arg);
    static void* UnitThreadFuncBias(void* arg);
    static void* UnitThreadFuncScale(void* arg);
    static void* UnitThreadFuncBiasScale(void* arg);
    static void* UnitThreadFuncTrain(void* arg);
    static void* UnitThreadFuncRenew(void* arg);

    bool drawnWeights = false;  // whether the weights were drawn when the network was built, not read or copied
    InputEncoding encoding = kDefaultEncoding;  // what the input layer means; set when the network is built, never changed
    RowBounds firstLayerBounds;    // layer 1's rows: bounds that tell which hold only finite weights; row r written by its owner
    std::vector<std::vector<std::uint32_t>> activeInputs;  // per thread: the inputs that are not 0, as the sparse sums list them
    // Per thread of a batched pass of a network of sparse sums: each lane's
    // inputs that are not 0 (in bits), as InputsToLane put them there, so
    // that the next line clears only those and the sums need not look for
    // them; a lane whose list is unknown is read whole. Thread t writes only
    // its own.
    struct LaneInputs {
        static constexpr std::size_t kUnknown = ~std::size_t{0};
        std::vector<std::uint32_t> columns;  // kBatchLanes lists of at most inputs columns, lane k's from k * inputs
        std::size_t counts[kBatchLanes];     // how many columns each lane lists, or kUnknown
        LaneInputs() { forget(); }
        void forget() { std::fill(std::begin(counts), std::end(counts), kUnknown); }
    };
    std::vector<LaneInputs> laneInputs;
    // Layer 1's weights column by column (input j's weights of every unit
    // side by side), which a batched pass of sparse sums adds a lane's
    // inputs from: made by PrepareBatches, and used only while
    // firstLayerWrites still counts what it counted then.
    RowMatrix firstLayerColumns;
    std::uint64_t firstLayerWrites = 0;    // operations that may have changed layer 1 so far; the calling thread's
    std::uint64_t firstLayerColumnsOf = ~std::uint64_t{0};  // the count firstLayerColumns was made at
    std::vector<AlignedValues> columnSums;  // per thread: the sums of layer 1's units while a lane's columns are added
    double init_scale = 0;  // half-width of the range of random initial weights and biases
    std::vector<ThreadArg> workerArgs;  // threads records of DoThreading; record t is the calling thread's
    int minUnitsPerThread = 64;  // least units a splitter thread is started for
    unsigned layers_num = 0;     // number of layers, the input layer included
    std::vector<bpnLayer> layers;   // layers_num layers; 0 is the input layer
    std::vector<double> expected;   // one target per output unit; the encoder writes expected[0]
    double scale_factor = 0;  // output activations are multiplied by it
    double alpha = 0;         // momentum factor
    double eta = 0;           // learning rate
    // The threads operations may use, the calling one included, at least 1:
    // fixed when the network is built (every per-thread vector is sized by
    // it); tests lower it to narrow the splitter. Guarded by budgetMutex.
    unsigned threads = 1;
    mutable std::mutex budgetMutex;  // guards threads
    const Kernels* kernels = &best_kernels();  // the arithmetic: the fastest this processor runs; tests may set another
    ThreadUse threadUse = ThreadUse::WherePaying;  // how many of the given threads operations use
    std::unique_ptr<WorkerTeam> team;  // at most threads - 1 workers, each started when an operation first needs it
    LayerShares shares;  // rows of each hidden layer per thread of a step; changed by the calling thread between operations
    LayerShares otherShares;    // the shares for the thread count used before, kept to switch back to
    ThreadChoice threadChoice;  // whether training passes run on all paying threads or on one
    ThreadChoice callChoice;    // the same for Run and Train calls, measured in groups of calls
    struct CallGroup {
        unsigned threads = 0;            // the threads of the calls of this group
        unsigned calls = 0;              // calls made in it so far
        std::uint64_t nanoseconds = 0;   // their time
    } callGroup;
    std::uint32_t stepCount = 0;  // steps numbered so far, so that the marks of one step differ from the last's
    // Thread t, layer L at [t * StopsPerThread() + L]: where the renewal of
    // t's rows stopped in the last step; written by t, each thread's entries
    // on cache lines of their own.
    std::vector<RenewalStop, CacheAlignedAllocator<RenewalStop>> renewalStops;
    std::size_t StopsPerThread() const { return (layers_num + 7) / 8 * 8; }
    // Per thread of a batched forward pass, per layer: the values of the
    // batch's lanes, max(size, 1) * kBatchLanes values; made by
    // PrepareBatches; thread t writes only its own.
    std::vector<std::vector<AlignedValues>> batchValues;

private:
    // Lays the network out and sets up its threads, drawing the weights
    // first when drawWeights (after seeding with seed when given).
    void constructor(const unsigned* sizes, const bool* biasFlags, const outFunction* funcs,
                     unsigned count, double etaValue, double alphaValue, double scaleValue, unsigned threadCount,
                     double initScale, bool drawWeights, std::optional<std::uint32_t> seed);
    void SetUpThreadSupport();
    void OutputDelta(unsigned k, double target);
    // Team jobs: trampolines to a thread's part of an operation.
    static void SplitterJob(void* split, unsigned thread);
    static void ForwardJob(void* net, unsigned thread);
    static void TrainJob(void* net, unsigned thread);
    // Computes units [begin, end) of layer L from outputs[fromBuffer] of
    // the layer below into outputs[toBuffer], with the layer's weights or
    // the given ones.
    // thread: whose scratch the first layer's sparse sums use.
    void ComputeUnits(unsigned L, unsigned begin, unsigned end, unsigned fromBuffer, unsigned toBuffer,
                      const RowMatrix* weights = nullptr, unsigned thread = 0);
    // The weighted sums of units [begin, end) of layer 1 over the inputs
    // that are not 0, for `lanes` positions side by side: input j of lane
    // k at inputs[j * xStride + k], the sum of unit r of lane k into
    // sums[r * stride + k]; each the dense sum to the bit (sparse_sums.h).
    void FirstLayerSums(unsigned thread, unsigned begin, unsigned end, const double* inputs, std::size_t xStride,
                        std::size_t lanes, double* sums, std::size_t stride);
    // The columns of lane `lane` of `thread`'s batch that are not 0: its
    // list when known, else found in the column; returns how many.
    std::size_t LaneColumns(unsigned thread, std::size_t lane, const double* inputs, std::size_t n,
                            const std::uint32_t*& columns);
    // Measures the rows of layer 1 whose bounds were lost (between operations).
    void MeasureUnknownRows();

    // The parts of one step on several threads (see backprop.cpp); step is
    // the step's number, which sets the values of its progress marks.
    // The hidden layers' rows of `thread`, from the input layer's
    // outputs[inputBuffer]. A step told Pending before is settled once the
    // thread's rows of layer 1 are computed, and before any other thread
    // can see them: false, with those rows as they were, when it failed.
    bool ForwardHidden(unsigned thread, std::uint32_t step, unsigned inputBuffer);
    // Waits until every other owner of layer L has computed its rows.
    void WaitForLayer(unsigned thread, std::uint32_t step, unsigned L);
    // The output layer's error term of an output y and its target.
    double OutputErrorTerm(double y, double target) const;
    // The output layer as `thread` works on it: the layer itself for
    // thread 0, a copy for every other thread.
    RowMatrix& OutputWeights(unsigned thread);
    RowMatrix& OutputChanges(unsigned thread);
    double* OutputDeltas(unsigned thread);
    // The error sums of the layer below that `thread` computes from it.
    double* OutputErrors(unsigned thread);
    // Makes the copy of `thread` the output layer as it is now.
    void SyncOutputCopy(unsigned thread, bool withDeltas);
    void BackwardOutput(unsigned thread, const double* deltas, bool computeChanges, unsigned inputBuffer);
    void BackwardHidden(unsigned thread, std::uint32_t step, unsigned inputBuffer);
    // The renewals that had to wait for other threads' outcomes; with
    // layerOneAhead, this thread's rows of layer 1 take their new weights
    // at once, to be put back by SettleStep if an earlier owner stopped.
    void FinishRenewals(unsigned thread, std::uint32_t step, bool layerOneAhead = false);
    // Whether this thread tells the outcome of its steps one step late: it
    // owns rows of layer 1 beside other threads.
    bool TellsOutcomeLater(unsigned thread) const;
    // Whether the renewal of an owner of layer L before `thread` stopped.
    bool EarlierOwnerStopped(unsigned thread, std::uint32_t step, unsigned L);
    // Whether no renewal of layer 1 met a weight that is not a number.
    bool StepSucceeded(unsigned thread, std::uint32_t step);
    // Where the renewal of `other`'s part of layer L stopped, once it has told.
    const RenewalStop& StatusOf(unsigned thread, unsigned other, std::uint32_t step, unsigned L);
    RenewalStop& StopOf(unsigned thread, unsigned layer);

    // What thread t > 0 of a step keeps of the output layer, to compute it
    // for itself.
    struct OutputCopy {
        RowMatrix weights;
        RowMatrix changes;
        AlignedValues deltas;  // one error term per output unit
        AlignedValues errors;  // the error sums of the layer below
    };
    std::vector<OutputCopy> outputCopies;  // per thread; entry 0 unused, thread 0 works on the layer itself
    // A thread's step whose outcome is told with its next one.
    struct alignas(64) PendingStep {
        bool pending = false;
        std::uint32_t step = 0;
        unsigned flippedEnd = 0;  // the thread's rows of layer 1 up to here took their new weights ahead
        AlignedValues outputs;    // layer 1's outputs as that step left them, while the next one computes its rows
    };
    std::vector<PendingStep> pendingSteps;  // per thread of a step on several
    std::vector<void*> sliceResults;  // threads results of DoThreading's slices
};

// Layer sizes, biases and functions of the default network.
inline constexpr unsigned kDefaultLayers = 4;
inline constexpr unsigned kDefaultSizes[kDefaultLayers] = {262, 66, 256, 1};
inline constexpr bool kDefaultBiases[kDefaultLayers] = {false, true, true, true};
inline constexpr outFunction kDefaultFuncs[kDefaultLayers] = {Sigmoid2, Sigmoid2, Sigmoid2, Sigmoid2};
// The defaults are single-precision constants widened to double.
inline constexpr double kDefaultInitScale = static_cast<double>(0.03f);
inline constexpr double kDefaultEta = static_cast<double>(0.35f);
inline constexpr double kDefaultAlpha = static_cast<double>(0.3f);
inline constexpr double kDefaultScaleFactor = static_cast<double>(29744.0f);
// More threads than this could never all be used by one network operation
// of a network that fits in memory; a door takes larger counts as this one
// so that a typo cannot make the network allocate without bound.
inline constexpr std::uint32_t kMaxThreads = 1024;
// Number of inputs the default position encoding (the 262 code) writes.
inline constexpr unsigned kInputCount = input_count(InputEncoding::Code262);
