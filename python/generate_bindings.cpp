#include "generate_bindings.h"

#include "interruption.h"

#include "gen/play/play_record.h"
#include "gen/play/play_run.h"
#include "gen/position_score.h"
#include "gen/score/score_positions.h"
#include "process/child_program.h"

#include <pybind11/stl.h>

#include <chrono>
#include <future>
#include <thread>

namespace py = pybind11;

namespace {

std::string atMost(const char* keyword, std::uint64_t most) {
    return std::string(keyword) + " is at most " + std::to_string(most);
}

// The engine's settings from the keywords both functions take, held to the
// command line's limits.
EngineSettings engineSettings(const std::string& engine, const std::vector<std::string>& engineArgs,
                              std::optional<std::uint64_t> depth, std::optional<std::uint64_t> nodes,
                              unsigned hash, const std::vector<std::pair<std::string, std::string>>& options,
                              double timeout) {
    if (depth && nodes) throw py::value_error("give depth or nodes, not both");
    if ((depth && *depth == 0) || (nodes && *nodes == 0)) throw py::value_error("depth and nodes are at least 1");
    if (depth && *depth > kMostSearchDepth) throw py::value_error(atMost("depth", kMostSearchDepth));
    if (nodes && *nodes > kMostSearchNodes) throw py::value_error(atMost("nodes", kMostSearchNodes));
    if (hash < 1 || hash > kMostHashMegabytes)
        throw py::value_error("hash is from 1 to " + std::to_string(kMostHashMegabytes) + " MB");
    if (!(timeout > 0 && timeout <= kMostTimeoutSeconds))
        throw py::value_error("timeout is a number of seconds above 0, at most " + std::to_string(kMostTimeoutSeconds));
    EngineSettings settings;
    std::string program = engine;
    // A bare name is looked up in PATH's absolute directories only, as the program does.
    if (program.find('/') == std::string::npos) {
        program = find_program(engine);
        if (program.empty()) throw py::value_error("engine " + engine + ": no such program in PATH");
    }
    settings.argv.push_back(program);
    settings.argv.insert(settings.argv.end(), engineArgs.begin(), engineArgs.end());
    for (const std::string& word : settings.argv)
        if (word.find_first_of("\r\n") != std::string::npos) throw py::value_error("the engine's words take one line each");
    for (const auto& [name, value] : options) {
        if ((name + value).find_first_of("\r\n") != std::string::npos || name.empty())
            throw py::value_error("an option's name and value take one line each");
        if (name == "Threads" || name == "Hash") throw py::value_error("Threads is always 1; give Hash as hash=");
    }
    settings.options = options;
    settings.hashMegabytes = hash;
    settings.depth = nodes ? 0 : depth.value_or(kDefaultDepth);
    settings.nodes = nodes.value_or(0);
    settings.timeout = std::chrono::milliseconds(static_cast<long long>(timeout * 1000));
    return settings;
}

unsigned jobsOr(std::optional<unsigned> jobs) {
    if (jobs && (*jobs == 0 || *jobs > kMostEngineJobs))
        throw py::value_error("jobs is from 1 to " + std::to_string(kMostEngineJobs));
    return jobs ? *jobs : default_engine_jobs();
}

// Runs work on a thread of its own with the interpreter's lock released,
// looking at Python's signals meanwhile: Ctrl-C stops the work (through
// the interruption's stop) and is raised once it has ended.
template <class Work>
auto runStoppable(Interruption& interruption, const Work& work) {
    auto done = std::async(std::launch::async, work);
    {
        const py::gil_scoped_release released;
        while (done.wait_for(std::chrono::milliseconds(50)) != std::future_status::ready) interruption.poll();
    }
    auto outcome = done.get();  // rethrows what the work threw
    interruption.raiseKept();
    return outcome;
}

py::dict generate(const std::string& outDir, const std::string& engine, std::uint64_t games,
                  const std::vector<std::string>& engineArgs, std::optional<std::uint64_t> depth,
                  std::optional<std::uint64_t> nodes, std::optional<unsigned> jobs, std::uint64_t seed,
                  std::pair<unsigned, unsigned> randomPlies, double randomRate, std::uint64_t maxPlies,
                  std::optional<std::pair<std::int64_t, std::uint64_t>> adjudicate, std::int64_t mateScore,
                  bool skipMates, unsigned hash, const std::vector<std::pair<std::string, std::string>>& options,
                  std::uint64_t gamesPerFile, std::pair<std::uint64_t, std::uint64_t> shard, double timeout) {
    PlayRunSettings settings;
    settings.engine = engineSettings(engine, engineArgs, depth, nodes, hash, options, timeout);
    if (games == 0 || gamesPerFile == 0) throw py::value_error("games and games_per_file are at least 1");
    if (games > kMostGames) throw py::value_error(atMost("games", kMostGames));
    if (gamesPerFile > kMostGamesPerFile) throw py::value_error(atMost("games_per_file", kMostGamesPerFile));
    if (seed > kMostSeed) throw py::value_error(atMost("seed", kMostSeed));
    if (maxPlies > kMostMaxPlies) throw py::value_error(atMost("max_plies", kMostMaxPlies));
    if (randomPlies.second > kMostRandomPlies) throw py::value_error(atMost("random_plies", kMostRandomPlies));
    if (shard.second > kMostShards) throw py::value_error("shard is (k, n), n at most " + std::to_string(kMostShards));
    if (adjudicate && (adjudicate->first > static_cast<std::int64_t>(kMostAdjudication) ||
                       adjudicate->second > kMostAdjudication))
        throw py::value_error(atMost("each of adjudicate's numbers", kMostAdjudication));
    if (randomPlies.first > randomPlies.second) throw py::value_error("random_plies is (least, most)");
    if (!(randomRate >= 0 && randomRate <= 1)) throw py::value_error("random_rate is a chance from 0 to 1");
    if (shard.first < 1 || shard.first > shard.second) throw py::value_error("shard is (k, n), k from 1 to n");
    if (!mate_score_allowed(mateScore))
        throw py::value_error("mate_score is from " + std::to_string(kLeastMateScore) + " to " +
                              std::to_string(kMostMateScore));
    if (adjudicate && (adjudicate->first < 1 || adjudicate->second < 1))
        throw py::value_error("adjudicate is (centipawns, plies), both at least 1");
    settings.games = games;
    settings.gamesPerFile = gamesPerFile;
    settings.seed = seed;
    settings.jobs = jobsOr(jobs);
    settings.shard = shard.first;
    settings.shards = shard.second;
    settings.game.randomPliesLeast = randomPlies.first;
    settings.game.randomPliesMost = randomPlies.second;
    settings.game.randomRate = randomRate;
    settings.game.maxPlies = maxPlies;
    if (adjudicate) settings.game.adjudicateScore = adjudicate->first, settings.game.adjudicatePlies = adjudicate->second;
    settings.game.mateScore = mateScore;
    settings.game.skipMates = skipMates;
    settings.record = play_record(settings);
    Interruption interruption;
    settings.stop = interruption.stop();
    PlayListener quiet;
    const PlayOutcome outcome = runStoppable(interruption, [&] { return play_games(outDir, settings, quiet); });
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

py::dict scorePositions(const std::string& in, const std::string& out, const std::string& engine,
                        const std::vector<std::string>& engineArgs, std::optional<std::uint64_t> depth,
                        std::optional<std::uint64_t> nodes, std::optional<unsigned> jobs, std::int64_t mateScore,
                        bool skipMates, unsigned hash, const std::vector<std::pair<std::string, std::string>>& options,
                        double timeout) {
    ScoreRunSettings settings;
    settings.engine = engineSettings(engine, engineArgs, depth, nodes, hash, options, timeout);
    if (!mate_score_allowed(mateScore))
        throw py::value_error("mate_score is from " + std::to_string(kLeastMateScore) + " to " +
                              std::to_string(kMostMateScore));
    settings.jobs = jobsOr(jobs);
    settings.mateScore = mateScore;
    settings.skipMates = skipMates;
    Interruption interruption;
    settings.stop = interruption.stop();
    ScoreListener quiet;
    const ScoreOutcome outcome = runStoppable(interruption, [&] { return score_positions(in, out, settings, quiet); });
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
