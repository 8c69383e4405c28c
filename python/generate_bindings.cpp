/*
 * Lets Python run the engine's two long jobs, playing games against itself and scoring a file of
 * positions. Both functions turn their keywords into a settings struct, refuse wrong values as
 * ValueError, look up the engine, and hand the work to a second thread while the calling thread
 * watches for signals. The outcome comes back as a dict, or as RuntimeError when the engine
 * failed. The settings must be complete and checked before the run starts.
 */
#include "generate_bindings.h"

#include "interruption.h"

#include "gen/play/play_record.h"
#include "gen/engine/engine_settings.h"
#include "gen/play/play_run.h"
#include "gen/play/play_settings.h"
#include "gen/position_score.h"
#include "gen/score/score_positions.h"
#include "gen/score/score_settings.h"
#include "gen/setting_problem.h"

#include <pybind11/stl.h>

#include <chrono>
#include <future>
#include <thread>

namespace py = pybind11;

namespace {

// A problem of a setting (setting_problem.h) raised as the module says it:
// settings are named by their keywords.
void raiseIfWrong(const std::string& problem) {
    // An empty string means no problem, so a check can be passed straight in. The function given
    // to worded returns each key unchanged, which is the keyword's own spelling in Python.
    if (!problem.empty()) throw py::value_error(worded(problem, [](std::string_view key) { return std::string(key); }));
}

// The engine's settings from the keywords both functions take, the program
// not yet looked up.
EngineSettings engineSettings(const std::string& engine, const std::vector<std::string>& engineArgs,
                              std::optional<std::uint64_t> depth, std::optional<std::uint64_t> nodes,
                              unsigned hash, const std::vector<std::pair<std::string, std::string>>& options,
                              double timeout) {
    // Tested on the optionals, while a limit given as 0 can still be told from one not given;
    // further down both become 0.
    if (depth && nodes) raiseIfWrong(depth_and_nodes_problem());
    // The settings take 0 for a limit not given: a 0 given is wrong.
    if (depth) raiseIfWrong(whole_value_problem("depth", kDepthLimits, *depth));
    if (nodes) raiseIfWrong(whole_value_problem("nodes", kNodesLimits, *nodes));
    // Before it is counted in milliseconds: not a number, or too many, has no count.
    raiseIfWrong(timeout_seconds_problem(timeout));
    EngineSettings settings;
    // The program comes first and its arguments follow, in the order of a command line.
    settings.argv.push_back(engine);
    settings.argv.insert(settings.argv.end(), engineArgs.begin(), engineArgs.end());
    settings.options = options;
    settings.hashMegabytes = hash;
    settings.depth = depth.value_or(0);
    settings.nodes = nodes.value_or(0);
    // Seconds become whole milliseconds, with any fraction of one cut off: 2.5 gives 2500, and
    // 0.0015 gives 1.
    settings.timeout = std::chrono::milliseconds(static_cast<long long>(timeout * 1000));
    return settings;
}

// The processes to run: the jobs given, held to their limits, or one a core.
unsigned jobsOr(std::optional<unsigned> jobs) {
    // Only a number the caller gave is checked, so jobs=0 goes through the limits and is not taken
    // as a request for the default.
    if (jobs) raiseIfWrong(whole_value_problem("jobs", kJobsLimits, *jobs));
    return jobs ? *jobs : default_engine_jobs();
}

// Runs work on a thread of its own with the interpreter's lock released,
// looking at Python's signals meanwhile: Ctrl-C stops the work (through
// the interruption's stop) and is raised once it has ended.
template <class Work>
auto runStoppable(Interruption& interruption, const Work& work) {
    // The work gets its own thread because Python runs signal handlers on the main thread only,
    // which would otherwise sit blocked until the end. The wait below wakes every 50 milliseconds
    // to poll, so a Ctrl-C is noticed within about that time.
    auto done = std::async(std::launch::async, work);
    {
        // Held only around the wait: the lock is taken back before the result is fetched and
        // before an exception is raised into Python.
        const py::gil_scoped_release released;
        while (done.wait_for(std::chrono::milliseconds(50)) != std::future_status::ready) interruption.poll();
    }
    auto outcome = done.get();  // rethrows what the work threw
    // Comes after get(), so an exception from the work itself wins over a kept interruption. When
    // an interruption is raised here the outcome is dropped, and the caller gets no report.
    interruption.raiseKept();
    return outcome;
}

// Fills the settings first and checks them as a whole afterwards, because the checks read several
// fields together. The engine's own limits and the job count are the exceptions: they are checked
// while still optional, before a missing value is replaced.
py::dict generate(const std::string& outDir, const std::string& engine, std::uint64_t games,
                  const std::vector<std::string>& engineArgs, std::optional<std::uint64_t> depth,
                  std::optional<std::uint64_t> nodes, std::optional<unsigned> jobs, std::uint64_t seed,
                  std::pair<unsigned, unsigned> randomPlies, double randomRate, std::uint64_t maxPlies,
                  std::optional<std::pair<std::int64_t, std::uint64_t>> adjudicate, std::int64_t mateScore,
                  bool skipMates, unsigned hash, const std::vector<std::pair<std::string, std::string>>& options,
                  std::uint64_t gamesPerFile, std::pair<std::uint64_t, std::uint64_t> shard, double timeout) {
    PlayRunSettings settings;
    settings.engine = engineSettings(engine, engineArgs, depth, nodes, hash, options, timeout);
    settings.games = games;
    settings.gamesPerFile = gamesPerFile;
    settings.seed = seed;
    settings.jobs = jobsOr(jobs);
    // The pair is (k, n): which share this call takes, and how many there are. The default (1, 1)
    // is the whole run.
    settings.shard = shard.first;
    settings.shards = shard.second;
    settings.game.randomPliesLeast = randomPlies.first;
    settings.game.randomPliesMost = randomPlies.second;
    settings.game.randomRate = randomRate;
    settings.game.maxPlies = maxPlies;
    // Without the keyword both fields keep the defaults of the settings struct.
    if (adjudicate) settings.game.adjudicateScore = adjudicate->first, settings.game.adjudicatePlies = adjudicate->second;
    settings.game.mateScore = mateScore;
    settings.game.skipMates = skipMates;
    // Adjudication given as (0, 0) is wrong, not none.
    if (adjudicate) raiseIfWrong(adjudicate_problem(adjudicate->first, adjudicate->second));
    raiseIfWrong(play_settings_problem(settings));
    // The engine is looked up only after the other settings have passed, so a wrong keyword is
    // reported ahead of a missing program.
    raiseIfWrong(resolve_engine(settings.engine));
    // Made from the finished settings; a field changed after this line would not be in the record.
    settings.record = play_record(settings);
    Interruption interruption;
    // The run watches the stop that belongs to this local object, which therefore has to live
    // until runStoppable returns.
    settings.stop = interruption.stop();
    PlayListener quiet;
    const PlayOutcome outcome = runStoppable(interruption, [&] { return play_games(outDir, settings, quiet); });
    // A failed engine is not an exception inside the run but a text in the outcome. The count adds
    // the games found at the start to those just played: 40 before and 12 now are reported as 52.
    if (!outcome.failure.empty())
        throw std::runtime_error("the engine " + engine_name(settings.engine) + " " + outcome.failure + "; " +
                                 std::to_string(outcome.gamesBefore + outcome.gamesPlayed) +
                                 " games are written, and the same call goes on from there");
    py::dict report;
    report["games_before"] = outcome.gamesBefore;
    report["games_played"] = outcome.gamesPlayed;
    report["positions"] = outcome.positions;
    report["unscored"] = outcome.unscored;
    report["clamped"] = outcome.clamped;
    report["files"] = outcome.files;
    return report;
}

// Follows the same path as generate, but with no record and no games to go on from: the run reads
// one file and writes another.
py::dict scorePositions(const std::string& in, const std::string& out, const std::string& engine,
                        const std::vector<std::string>& engineArgs, std::optional<std::uint64_t> depth,
                        std::optional<std::uint64_t> nodes, std::optional<unsigned> jobs, std::int64_t mateScore,
                        bool skipMates, unsigned hash, const std::vector<std::pair<std::string, std::string>>& options,
                        double timeout) {
    ScoreRunSettings settings;
    settings.engine = engineSettings(engine, engineArgs, depth, nodes, hash, options, timeout);
    settings.jobs = jobsOr(jobs);
    settings.mateScore = mateScore;
    settings.skipMates = skipMates;
    raiseIfWrong(score_settings_problem(settings));
    // The module has always refused them for both runs, as play does.
    raiseIfWrong(engine_words_problem(settings.engine));
    raiseIfWrong(resolve_engine(settings.engine));
    Interruption interruption;
    settings.stop = interruption.stop();
    ScoreListener quiet;
    // The lambda holds references to this frame's variables. That works because runStoppable
    // fetches the result, and so waits for the thread, before it returns.
    const ScoreOutcome outcome = runStoppable(interruption, [&] { return score_positions(in, out, settings, quiet); });
    // Checked after a kept interruption has been raised, so a Ctrl-C is reported as itself and not
    // as an engine failure.
    if (!outcome.failure.empty())
        throw std::runtime_error("the engine " + engine_name(settings.engine) + " " + outcome.failure +
                                 "; nothing was written to " + out);
    py::dict report;
    report["lines"] = outcome.linesRead;
    report["written"] = outcome.written;
    report["malformed"] = outcome.malformed;
    report["mates_left_out"] = outcome.mates;
    report["unscored"] = outcome.unscored;
    report["clamped"] = outcome.clamped;
    return report;
}

}  // namespace

void bind_generate(py::module_& module) {
    // Everything after out_dir must be named by the caller. depth, nodes and jobs default to None
    // rather than 0, which lets the code above refuse an explicit 0 and still fill in its own
    // default.
    module.def("generate", &generate, py::arg("out_dir"), py::kw_only(), py::arg("engine"), py::arg("games") = 100,
               py::arg("engine_args") = std::vector<std::string>{}, py::arg("depth") = py::none(),
               py::arg("nodes") = py::none(), py::arg("jobs") = py::none(), py::arg("seed") = 0,
               py::arg("random_plies") = std::pair<unsigned, unsigned>{3, 8}, py::arg("random_rate") = 0.0,
               py::arg("max_plies") = 400, py::arg("adjudicate") = py::none(), py::arg("mate_score") = kDefaultMateScore,
               py::arg("skip_mates") = false, py::arg("hash") = 16,
               py::arg("options") = std::vector<std::pair<std::string, std::string>>{},
               py::arg("games_per_file") = 100, py::arg("shard") = std::pair<std::uint64_t, std::uint64_t>{1, 1},
               py::arg("timeout") = 120.0,
               R"doc(Plays games of a UCI engine against itself, as `velmar-gen play OUT_DIR` does,
into the very files the program writes (the two share a directory and go on
from each other's runs). depth=6 when neither depth nor nodes is given;
random_plies=(least, most); adjudicate=(centipawns, plies); shard=(k, n);
options=[(name, value), ...] for setoption. Returns a dict of games_before,
games_played, positions, unscored, clamped (ordinary scores beyond the mate
score written as one less) and files. Ctrl-C stops it with every
whole game kept; an engine that fails for good raises RuntimeError.)doc");
    // The input and output paths may be given by position, the rest by name only. The shared
    // engine keywords have the same defaults as in generate, and need to be changed in both
    // places.
    module.def("score_positions", &scorePositions, py::arg("input"), py::arg("output"), py::kw_only(),
               py::arg("engine"), py::arg("engine_args") = std::vector<std::string>{}, py::arg("depth") = py::none(),
               py::arg("nodes") = py::none(), py::arg("jobs") = py::none(), py::arg("mate_score") = kDefaultMateScore,
               py::arg("skip_mates") = false, py::arg("hash") = 16,
               py::arg("options") = std::vector<std::pair<std::string, std::string>>{}, py::arg("timeout") = 120.0,
               R"doc(Scores the positions of a file with a UCI engine, as `velmar-gen score INPUT
OUTPUT` does: the same lines, the same scores. Returns a dict of lines,
written, malformed, mates_left_out, unscored and clamped. Nothing is written when it
is stopped (Ctrl-C) or the engine fails for good (RuntimeError).)doc");
}
