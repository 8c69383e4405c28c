// The installed interface's network: a translation to the library's BPN,
// its file reader and writer, its scoring and its passes over files. Every
// rule stays in the rooms below; this file only turns their answers into
// the contract's (exceptions of one type, figures in one struct).
#include <velmar/network.h>

#include "api/encoding_names.h"
#include "data/file_run.h"
#include "data/position_scores.h"
#include "files/network_file.h"
#include "net/network.h"
#include "net/network_shape.h"
#include "team/team.h"
#include "training/figures.h"

#include <utility>

namespace velmar {

// Defined here and not in the installed header, so a program that includes the interface needs
// nothing of BPN.
struct Network::Parts {
    std::unique_ptr<BPN> net;
};

namespace {

// The threads a network asked for `threads` threads works on, the calling
// one included: 0 asks for every core this process may use.
unsigned network_threads(unsigned threads) { return threads == 0 ? WorkerTeam::usableCores() : threads; }

// Both train and test end here, so a pass of either kind reports its figures the same way.
FileFigures figures_of(const FileRunReport& report) {
    const RunProgress& run = report.progress;
    const MeanErrors means = mean_errors(run.samples, run.errorSum, run.baselines);
    FileFigures figures;
    figures.positions = run.samples;
    figures.malformed = report.skippedLines;
    figures.meanError = means.network;
    figures.answeringZeroError = means.zero;
    figures.countingMaterialError = means.material;
    return figures;
}

}  // namespace

Network::Network(std::unique_ptr<Parts> parts) : parts_(std::move(parts)) {}
// The moves and the destructor are defaulted here, where Parts is complete, since destroying a
// Parts needs its full definition. A moved-from network has no parts, and the methods below use
// parts_ unchecked: it may only be assigned to or destroyed.
Network::Network(Network&&) noexcept = default;
Network& Network::operator=(Network&&) noexcept = default;
Network::~Network() = default;

Network Network::load(const std::string& path, unsigned threads) {
    auto parts = std::make_unique<Parts>();
    try {
        parts->net = read_network(path, network_threads(threads), WhenMissing::Refuse);
    } catch (const NetworkFileError& e) {
        // Only NetworkFileError becomes the interface's Error; any other exception, such as
        // std::bad_alloc, leaves load as it is.
        throw Error(e.what());
    }
    return Network(std::move(parts));
}

Network Network::create(Encoding encoding, std::optional<std::uint32_t> seed, unsigned threads) {
    auto parts = std::make_unique<Parts>();
    parts->net = std::make_unique<BPN>(NetworkShape::forEncoding(library_encoding(encoding)),
                                       network_threads(threads), seed);
    return Network(std::move(parts));
}

void Network::save(const std::string& path) const {
    std::string whyNot;
    // The writer reports failure by its return value and puts the reason in whyNot, which becomes
    // the exception's text.
    if (!write_network(*parts_->net, path, &whyNot)) throw Error(whyNot);
}

Encoding Network::encoding() const { return interface_encoding(parts_->net->encoding); }

std::vector<unsigned> Network::layers() const {
    std::vector<unsigned> sizes;
    for (unsigned i = 0; i < parts_->net->layers_num; ++i) sizes.push_back(parts_->net->layers[i].size);
    return sizes;
}

std::optional<double> Network::score(std::string_view line) {
    // The LineRef points into the caller's text, which need not end in a null character because
    // its length goes with it.
    const PositionScore result = score_line(*parts_->net, 0, LineRef{line.data(), line.size()});
    if (result.kind == PositionScore::Kind::Malformed) return std::nullopt;
    return result.output;
}

std::vector<std::optional<double>> Network::score(const std::vector<std::string>& lines) {
    std::vector<LineRef> refs;
    refs.reserve(lines.size());
    // These point into the strings of `lines`, so the strings must stay unchanged until
    // score_lines has returned.
    for (const std::string& line : lines) refs.push_back(LineRef{line.data(), line.size()});
    std::vector<PositionScore> results(lines.size());
    score_lines(*parts_->net, refs.data(), refs.size(), results.data());
    // Entry i answers line i. A malformed line leaves its entry empty instead of being dropped:
    // three lines with a malformed second give three entries, the middle one without a value.
    std::vector<std::optional<double>> scores(lines.size());
    for (std::size_t i = 0; i < results.size(); ++i)
        if (results[i].kind != PositionScore::Kind::Malformed) scores[i] = results[i].output;
    return scores;
}

FileFigures Network::train(const std::string& logFile) {
    FileRunReport report;
    if (!train_over_file(*parts_->net, logFile, LineKind::Log, &report)) throw Error(failed_pass_text(logFile, report));
    return figures_of(report);
}

FileFigures Network::test(const std::string& logFile) {
    FileRunReport report;
    std::int64_t lines = 0;
    test_over_file(*parts_->net, logFile, LineKind::Log, lines, &report);
    // Unlike train, which goes by the pass's return value, a test fails only on a read error;
    // malformed lines are counted in the figures.
    if (report.readError != 0) throw Error(unreadable_file_text(logFile, report));
    return figures_of(report);
}

}  // namespace velmar
