/*
 * Runs a match between two engines from command words to exit status. matchRows builds the option
 * table over a MatchCommandLine, readWords fills it, and run_match_command merges the shared
 * engine settings, checks everything and calls play_match, with ConsoleMatch printing each pair as
 * it ends. Options common to both engines are stored with the first engine, so they have to be
 * copied to the second before either is checked.
 */
#include "cli/velmar-gen/match_command.h"

#include "cli/velmar-gen/engine_options.h"
#include "cli/shared/usage_texts.h"
#include "cli/velmar-gen/gen_words.h"
#include "cli/shared/option_table.h"
#include "cli/shared/stop_signals.h"
#include "gen/match/match_settings.h"
#include "gen/play/play_settings.h"

#include <cstdio>

namespace {

// Everything read from the words. The option rows hold references into it, so it must not be moved
// or destroyed while they are in use.
struct MatchCommandLine {
    std::string outDir;
    // The first entry also carries the shared hash, timeout and jobs values.
    std::array<EngineCommandLine, 2> engines;
    MatchRunSettings settings;
    bool help = false;
    std::string error;
};

// Builds new rows bound to `line' on each call.
std::vector<OptionRow> matchRows(MatchCommandLine& line) {
    MatchRunSettings& settings = line.settings;
    MatchGameSettings& game = settings.game;
    std::vector<OptionRow> rows = {flag_row("--help", line.help)};
    // The engines' own options, --engine1... and --engine2..., as play takes
    // them for its one engine; the rest of the engine options hold for both.
    for (int e = 0; e < 2; ++e) {
        // The index starts at 0 and the option names at 1, so e = 0 gives --engine1, --engine1-arg
        // and --engine1-option.
        const std::string prefix = "--engine" + std::to_string(e + 1);
        // Rows matching no branch are dropped. That removes the engine's own --depth and --nodes,
        // whose names the match uses for its game limits below, and the second copy of the shared
        // options, which would otherwise appear twice in the table.
        for (OptionRow& row : engine_option_rows(line.engines[e])) {
            if (row.name == "--engine") rows.push_back(renamed(std::move(row), prefix));
            else if (row.name == "--engine-arg") rows.push_back(renamed(std::move(row), prefix + "-arg"));
            else if (row.name == "--option") rows.push_back(renamed(std::move(row), prefix + "-option"));
            else if (e == 0 && (row.name == "--hash" || row.name == "--timeout" || row.name == "--jobs"))
                rows.push_back(std::move(row));
        }
    }
    const std::vector<OptionRow> own = {
        whole_row("--nodes", kNodesLimits, [&game](std::uint64_t nodes) { game.nodes = nodes; }),
        whole_row("--depth", kDepthLimits, [&game](std::uint64_t depth) { game.depth = depth; }),
        whole_row("--movetime", {1, 100000000},
                  [&game](std::uint64_t ms) { game.moveTime = std::chrono::milliseconds(ms); }),
        value_row("--tc", [&game](OptionValue& value) { return option_wording(read_time_control(value.text, game)); },
                  option_wording(time_control_text_problem(std::nullopt))),
        whole_row("--games", {2, std::uint64_t{1} << 40}, [&settings](std::uint64_t games) { settings.games = games; }),
        whole_row("--games-per-file", {2, 1000000000},
                  [&settings](std::uint64_t games) { settings.gamesPerFile = games; }),
        whole_row("--seed", {0, UINT64_MAX / 10}, [&settings](std::uint64_t seed) { settings.seed = seed; }),
        value_row("--openings",
                  [&settings](OptionValue& value) { return option_wording(read_openings(value.text, settings)); },
                  option_wording(openings_problem())),
        value_row("--random-plies",
                  [&settings](OptionValue& value) {
                      return option_wording(read_match_random_plies(value.text, settings));
                  },
                  option_wording(pair_text_problem("random_plies", std::nullopt))),
        value_row("--adjudicate",
                  [&game](OptionValue& value) { return option_wording(read_match_adjudication(value.text, game)); },
                  option_wording(match_adjudicate_text_problem(std::nullopt))),
        value_row("--draw-after",
                  [&game](OptionValue& value) { return option_wording(read_draw_after(value.text, game)); },
                  option_wording(draw_after_text_problem(std::nullopt))),
        value_row("--sprt",
                  [&settings](OptionValue& value) {
                      // SPRT settings can span several words, so read_sprt is given the means to
                      // look at and take the words that follow.
                      return option_wording(read_sprt(
                          value.text, [&value] { return value.more(); }, [&value] { return value.peek(); },
                          settings.sprt));
                  },
                  option_wording(sprt_text_problem())),
        shard_row(settings.shard, settings.shards),
    };
    rows.insert(rows.end(), own.begin(), own.end());
    return rows;
}

// Accepts one plain word, the output directory. With `out extra' the second word gives "unexpected
// word `extra'".
void readWords(const std::vector<std::string>& source, MatchCommandLine& line) {
    line.error = read_options(source, matchRows(line), [&line](const std::string& word) {
        if (!line.outDir.empty()) return "unexpected word `" + word + "'";
        line.outDir = word;
        return std::string();
    });
}

// Prints results to standard output and game problems to standard error, so the two can be
// redirected apart.
class ConsoleMatch : public MatchListener {
public:
    explicit ConsoleMatch(const std::optional<SprtSettings>& sprt) : sprt_(sprt) {}
    void gameProblem(std::uint64_t game, const std::string& what) override {
        // Games and pairs are numbered from 0 inside and from 1 in what is printed.
        std::fprintf(stderr, "velmar-gen: game %llu: %s\n", static_cast<unsigned long long>(game + 1), what.c_str());
    }
    void pairDone(std::uint64_t pair, const MatchTally& tally) override {
        std::printf("pair %llu: %llu games, +%llu =%llu -%llu", static_cast<unsigned long long>(pair + 1),
                    static_cast<unsigned long long>(tally.games()), static_cast<unsigned long long>(tally.wins),
                    static_cast<unsigned long long>(tally.draws), static_cast<unsigned long long>(tally.losses));
        // The estimate is optional; when the tally yields none, the line goes without an Elo part.
        if (const auto estimate = elo_estimate(tally))
            std::printf(", Elo %s (%s to %s)", elo_text(estimate->elo).c_str(), elo_text(estimate->low).c_str(),
                        elo_text(estimate->high).c_str());
        if (sprt_) {
            const SprtState state = sprt_state(tally, *sprt_);
            std::printf(", LLR %.2f (%.2f, %.2f)", state.llr, state.lower, state.upper);
        }
        std::printf("\n");
        // Flushed for each pair so that a pipe or log file shows progress while the match is still
        // running.
        std::fflush(stdout);
    }

private:
    std::optional<SprtSettings> sprt_;
};

}  // namespace

int run_match_command(const std::vector<std::string>& words) {
    MatchCommandLine line;
    readWords(words, line);
    if (line.help) {
        std::fputs(kGenMatchUsage, stdout);
        return 0;
    }
    if (line.error.empty() && line.outDir.empty()) line.error = "give an output directory";
    // Stops at the first engine with a problem, so its message is the one shown.
    for (int e = 0; e < 2 && line.error.empty(); ++e) {
        // For e = 0 this copies a value onto itself; for e = 1 it passes on the shared one, which
        // the second engine has no option for.
        line.engines[e].engine.hashMegabytes = line.engines[0].engine.hashMegabytes;
        line.engines[e].engine.timeout = line.engines[0].engine.timeout;
        line.engines[e].engine.depth = 1;  // the match's limits are its own: no default to fill in
        line.error = engine_options_problem(line.engines[e]);
        if (!line.error.empty()) line.error = "engine " + std::to_string(e + 1) + ": " + line.error;
        // Copied after the check, so that the match receives the settings as the check left them.
        line.settings.engines[e] = line.engines[e].engine;
        line.settings.names[e] = match_engine_name(line.engines[e].engine);
    }
    MatchRunSettings& settings = line.settings;
    // The game's timeout comes from the first engine, whose value both share.
    if (line.error.empty()) settings.game.timeout = settings.engines[0].timeout;
    if (line.error.empty()) line.error = option_wording(match_settings_problem(settings));
    if (!line.error.empty()) {
        std::fprintf(stderr, "velmar-gen match: %s\n\n", line.error.c_str());
        std::fputs(kGenMatchUsage, stderr);
        return 1;
    }
    // The --jobs row exists only for the first engine, so its line holds the count.
    settings.jobs = jobs_to_run(line.engines[0]);
    // Built after the options are merged and checked, so that the record describes the settings
    // really used.
    settings.record = match_record(settings);
    stop_signals::install();
    settings.stop = &stop_signals::flag();
    ConsoleMatch console(settings.sprt);
    try {
        const MatchOutcome outcome = play_match(line.outDir, settings, console);
        if (outcome.gamesBefore != 0)
            std::printf("Went on after %llu games written before\n", static_cast<unsigned long long>(outcome.gamesBefore));
        // The verdict is printed before failure and stop are tested, so an unfinished match still
        // shows what it has. It goes through "%s" so that a percent sign in it is not read as a
        // format.
        std::printf("%s", outcome.verdict.c_str());
        std::fflush(stdout);
        if (!outcome.failure.empty()) {
            std::fprintf(stderr, "velmar-gen: %s\n", outcome.failure.c_str());
            return 1;
        }
        if (outcome.stopped) {
            std::fprintf(stderr, "velmar-gen: stopped; the same command goes on from there\n");
            return stop_signals::exit_status(stop_signals::requested());
        }
        return 0;
    } catch (const std::exception& error) {
        std::fprintf(stderr, "velmar-gen: %s\n", error.what());
        return 1;
    }
}
