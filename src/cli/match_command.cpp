/*
 * Runs a match between two engines from the command line. The words are read through a table of
 * option rows that write straight into a MatchCommandLine; the engine options are then checked for
 * each engine, the shared ones copied from the first to the second, and the match settings checked
 * as a whole. Only after that are the job count, the record of the settings and the stop flag
 * filled in and play_match() called, with ConsoleMatch printing progress as pairs finish. An error
 * found on the way is kept in one string, and a later check runs only while it is empty.
 */
#include "cli/match_command.h"

#include "cli/counts.h"
#include "cli/engine_options.h"
#include "cli/gen_words.h"
#include "cli/option_table.h"
#include "cli/stop_signals.h"
#include "gen/match/match_run.h"
#include "gen/play/play_run.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <sstream>

namespace {

// This text is passed to printf and fprintf as the format itself, so a percent sign in it must be
// doubled, as in the 95%% below.
constexpr const char* kUsage =
    "Usage: velmar-gen match OUT_DIR --engine1 PATH --engine2 PATH LIMIT [options]\n"
    "Plays games between two UCI engines and says which plays better: wins,\n"
    "draws and losses of the first engine, its score, and its Elo over the second\n"
    "with a 95%% interval from the pairs of games. Every game is written as PGN to\n"
    "OUT_DIR/games-00000.pgn, games-00001.pgn, ...; the verdict is printed and kept\n"
    "in OUT_DIR/verdict.txt.\n"
    "\n"
    "Engines:\n"
    "  --engine1 PATH, --engine2 PATH          the two engines\n"
    "  --engine1-arg WORD, --engine2-arg WORD  an argument of its program (repeat)\n"
    "  --engine1-option NAME=VALUE, --engine2-option NAME=VALUE\n"
    "                       a UCI option (repeat)\n"
    "  --hash MB            each engine's hash table (default 16)\n"
    "  --jobs J             games at once, each with its own pair of engines\n"
    "                       (default: one a core)\n"
    "  --timeout S          the longest wait for a move without a clock (default 120)\n"
    "\n"
    "The limit of every search, one of:\n"
    "  --nodes N, --depth D, --movetime MS\n"
    "  --tc BASE+INC        a clock of BASE seconds and INC seconds a move (10+0.1),\n"
    "                       kept by velmar-gen: an engine that oversteps it loses\n"
    "\n"
    "Games:\n"
    "  --games N            games in all, an even number (default 100): every\n"
    "                       opening is played twice, each engine White once\n"
    "  --openings FILE      openings from FILE, a FEN or EPD a line, in turn\n"
    "  --random-plies A:B   otherwise A to B random plies from the start (default\n"
    "                       3:8), drawn from the seed and the pair's number\n"
    "  --seed S             the seed of the random openings (default 0)\n"
    "  --adjudicate CP:PLIES  both engines' scores giving one side CP or more for\n"
    "                       PLIES plies in a row win the game for it\n"
    "  --draw-after PLY:CP:PLIES  from ply PLY on, scores within CP of 0 for PLIES\n"
    "                       plies in a row draw the game\n"
    "  --sprt ELO0 ELO1 [ALPHA BETA]  a sequential test of ELO0 against ELO1\n"
    "                       (alpha and beta 0.05 by default): the log-likelihood\n"
    "                       ratio is printed after every pair, and the match stops\n"
    "                       when it crosses a bound\n"
    "  --games-per-file N   games of every file, an even number (default 100)\n"
    "  --shard K/N          plays only the files of shard K of N\n"
    "\n"
    "Mates, stalemate, repetition, the fifty-move rule and insufficient material\n"
    "end a game as the rules say; an engine that plays an illegal move, crashes or\n"
    "oversteps its clock loses it. A run that is stopped (Ctrl-C) or killed goes\n"
    "on where it stopped when the same command is run again.\n"
    "\n"
    "Exit status: 0 when every game was played (or the SPRT decided); 1 when the\n"
    "command line is wrong, OUT_DIR cannot be used or an engine cannot be run;\n"
    "130 after Ctrl-C and 143 after SIGTERM.\n";

// Everything the option rows write to. The rows hold references into this object, so it must stay
// in place while they are in use.
struct MatchCommandLine {
    std::string outDir;
    std::array<EngineCommandLine, 2> engines;
    MatchRunSettings settings;
    bool help = false;
    std::string error;
};

// A finite number that fills the whole text, or nothing. "0.1" gives 0.1, while "10x" is refused
// because strtod stops at the x, and "inf" and "nan" because they are not finite.
std::optional<double> numberOf(const std::optional<std::string>& text) {
    // Empty text needs its own test: strtod would take nothing from it and leave end at the
    // terminator, which would pass for a full read as 0.
    if (!text || text->empty()) return std::nullopt;
    char* end = nullptr;
    const double value = std::strtod(text->c_str(), &end);
    if (*end != '\0' || !std::isfinite(value)) return std::nullopt;
    return value;
}

// A:B or A:B:C of whole numbers.
std::optional<std::vector<std::uint64_t>> wholeParts(const std::optional<std::string>& text, std::size_t count) {
    if (!text) return std::nullopt;
    std::vector<std::uint64_t> parts;
    std::istringstream in(*text);
    for (std::string part; std::getline(in, part, ':');) {
        const auto value = digits_value(part);
        // The cap keeps each part small enough for the casts to unsigned and to signed 64-bit that
        // the callers make.
        if (!value || *value > 1000000) return std::nullopt;
        parts.push_back(*value);
    }
    // The caller names how many parts it needs, so "3" and "3:8:1" are both refused where two are
    // wanted; callers can then index the parts without checking the size.
    if (parts.size() != count) return std::nullopt;
    return parts;
}

// "--tc takes BASE+INC in seconds, as 10+0.1" and such: what the option
// takes, then the value given.
std::string takesText(const std::string& takes, const std::string& text) { return takes + ", not `" + text + "'"; }

// Builds the table of options that read_options() matches words against. Settings are captured by
// reference, so that a row's action stores directly into line, but the message texts are captured
// by copy, because the rows outlive this function's locals. An action returns an empty string when
// it took the value, otherwise the error to show.
std::vector<OptionRow> matchRows(MatchCommandLine& line) {
    MatchRunSettings& settings = line.settings;
    MatchGameSettings& game = settings.game;
    std::vector<OptionRow> rows = {flag_row("--help", line.help)};
    // The engines' own options, --engine1... and --engine2..., as play takes
    // them for its one engine; the rest of the engine options hold for both.
    for (int e = 0; e < 2; ++e) {
        // Counted from 1 for the user: index 0 is --engine1.
        const std::string prefix = "--engine" + std::to_string(e + 1);
        // The rows for each engine are bound to that engine's own EngineCommandLine, so renaming a
        // row changes what the user types and not where the value goes. The --hash, --timeout and
        // --jobs rows are kept from the first engine only, and run_match_command() later carries
        // hash and timeout over to the second. Rows that match no branch are dropped; the limits
        // of a search are defined below for the match instead.
        for (OptionRow& row : engine_option_rows(line.engines[e])) {
            if (row.name == "--engine") rows.push_back(renamed(std::move(row), prefix));
            else if (row.name == "--engine-arg") rows.push_back(renamed(std::move(row), prefix + "-arg"));
            else if (row.name == "--option") rows.push_back(renamed(std::move(row), prefix + "-option"));
            else if (e == 0 && (row.name == "--hash" || row.name == "--timeout" || row.name == "--jobs"))
                rows.push_back(std::move(row));
        }
    }
    const std::string tc = "--tc takes BASE+INC in seconds, as 10+0.1";
    const std::string randomPlies = "--random-plies takes two whole numbers, A:B";
    const std::string adjudicate = "--adjudicate takes CP:PLIES, both at least 1";
    const std::string drawAfter = "--draw-after takes PLY:CP:PLIES, PLIES at least 1";
    const std::string sprt = "--sprt takes ELO0 ELO1 [ALPHA BETA]";
    const std::string shard = "--shard takes K/N, K from 1 to N";
    const std::vector<OptionRow> own = {
        whole_row("--nodes", kNodesLimits, [&game](std::uint64_t nodes) { game.nodes = nodes; }),
        whole_row("--depth", kDepthLimits, [&game](std::uint64_t depth) { game.depth = depth; }),
        whole_row("--movetime", {1, 100000000},
                  [&game](std::uint64_t ms) { game.moveTime = std::chrono::milliseconds(ms); }),
        value_row("--tc",
                  [&game, tc](OptionValue& value) {
                      const std::string& text = value.text;
                      const auto plus = text.find('+');
                      // Without a plus sign the whole text is the base and the increment is 0, so
                      // "10" means the same as "10+0".
                      const auto base = plus != std::string::npos ? numberOf(text.substr(0, plus)) : numberOf(text);
                      const auto increment =
                          plus != std::string::npos ? numberOf(text.substr(plus + 1)) : std::optional<double>(0);
                      // The two null tests come first because the comparisons after them
                      // dereference the values. The base must be above 0, while an increment of 0
                      // is allowed.
                      if (!base || !increment || *base <= 0 || *base > 1e6 || *increment < 0 || *increment > 1e4)
                          return takesText(tc, text);
                      // Seconds become whole milliseconds, rounded to the nearest: "10+0.1" gives
                      // 10000 and 100. Rounding matters since 0.1 has no exact binary form, and a
                      // plain cast could lose a millisecond on such products.
                      game.clock = TimeControl{std::chrono::milliseconds(std::llround(*base * 1000)),
                                               std::chrono::milliseconds(std::llround(*increment * 1000))};
                      return std::string();
                  },
                  tc),
        whole_row("--games", {2, std::uint64_t{1} << 40}, [&settings](std::uint64_t games) { settings.games = games; }),
        whole_row("--games-per-file", {2, 1000000000},
                  [&settings](std::uint64_t games) { settings.gamesPerFile = games; }),
        whole_row("--seed", {0, UINT64_MAX / 10}, [&settings](std::uint64_t seed) { settings.seed = seed; }),
        value_row("--openings",
                  [&settings](OptionValue& value) {
                      if (value.text.empty()) return std::string("--openings needs a file");
                      settings.openingsFile = value.text;
                      return std::string();
                  },
                  "--openings needs a file"),
        value_row("--random-plies",
                  [&settings, randomPlies](OptionValue& value) {
                      const auto parts = wholeParts(value.text, 2);
                      if (!parts) return takesText(randomPlies, value.text);
                      settings.randomPliesLeast = static_cast<unsigned>((*parts)[0]);
                      settings.randomPliesMost = static_cast<unsigned>((*parts)[1]);
                      return std::string();
                  },
                  randomPlies),
        value_row("--adjudicate",
                  [&game, adjudicate](OptionValue& value) {
                      const auto parts = wholeParts(value.text, 2);
                      // Zero plies must be refused, because winPlies of 0 is how the settings say
                      // that no adjudication was asked for.
                      if (!parts || (*parts)[0] == 0 || (*parts)[1] == 0) return takesText(adjudicate, value.text);
                      game.winScore = static_cast<std::int64_t>((*parts)[0]), game.winPlies = (*parts)[1];
                      return std::string();
                  },
                  adjudicate),
        value_row("--draw-after",
                  [&game, drawAfter](OptionValue& value) {
                      const auto parts = wholeParts(value.text, 3);
                      // Only PLIES must be above 0, since drawPlies of 0 means the rule is off.
                      // PLY and CP may be 0: "40:0:8" sets drawFromPly 40, drawScore 0 and
                      // drawPlies 8.
                      if (!parts || (*parts)[2] == 0) return takesText(drawAfter, value.text);
                      game.drawFromPly = (*parts)[0], game.drawScore = static_cast<std::int64_t>((*parts)[1]);
                      game.drawPlies = (*parts)[2];
                      return std::string();
                  },
                  drawAfter),
        // ELO0 ELO1, then ALPHA BETA when the next word is a number.
        value_row("--sprt",
                  [&settings, sprt](OptionValue& value) {
                      // Filled in locally and stored only once every word has been read, so a
                      // malformed --sprt leaves settings.sprt as it was. ALPHA and BETA keep the
                      // defaults of SprtSettings when they are not given.
                      SprtSettings test;
                      const auto elo0 = numberOf(value.text);
                      // The option's first value is already in value.text; further words are asked
                      // for with more().
                      const auto elo1 = numberOf(value.more());
                      if (!elo0 || !elo1) return sprt;
                      test.elo0 = *elo0, test.elo1 = *elo1;
                      // peek() looks at the next word without taking it, so in "--sprt 0 5 --games
                      // 200" the word --games stays for the table to read as an option.
                      if (numberOf(value.peek())) {
                          const auto alpha = numberOf(value.more());
                          const auto beta = numberOf(value.more());
                          // Only beta is tested: the word read as alpha is the one peek() has just
                          // shown to be a number.
                          if (!beta) return sprt + ": give both ALPHA and BETA";
                          test.alpha = *alpha, test.beta = *beta;
                      }
                      settings.sprt = test;
                      return std::string();
                  },
                  sprt),
        value_row("--shard",
                  [&settings, shard](OptionValue& value) {
                      const auto slash = value.text.find('/');
                      const auto k = slash != std::string::npos ? digits_value(value.text.substr(0, slash)) : std::nullopt;
                      const auto n = slash != std::string::npos ? digits_value(value.text.substr(slash + 1)) : std::nullopt;
                      // With K at least 1 and at most N, N is at least 1 too. "2/8" gives shard 2
                      // of 8, while "0/8" and "9/8" are refused.
                      if (!k || !n || *k < 1 || *k > *n || *n > 1000000) return takesText(shard, value.text);
                      settings.shard = *k, settings.shards = *n;
                      return std::string();
                  },
                  shard),
    };
    // The initializer list is const, so its rows are copied here and not moved.
    rows.insert(rows.end(), own.begin(), own.end());
    return rows;
}

// Reads one list of words into line, leaving the outcome in line.error. The callback receives the
// words that are no option: the first becomes the output directory and a second one is an error.
void readWords(const std::vector<std::string>& source, MatchCommandLine& line) {
    line.error = read_options(source, matchRows(line), [&line](const std::string& word) {
        if (!line.outDir.empty()) return "unexpected word `" + word + "'";
        line.outDir = word;
        return std::string();
    });
}

// The settings that decide the games, for the directory's record.
std::string recordOf(const MatchRunSettings& settings) {
    // One setting a line, in a fixed order, so equal settings give equal text. Jobs, timeout and
    // shard are not written, so they can differ between runs without changing the record.
    std::ostringstream text;
    for (int e = 0; e < 2; ++e) {
        text << "engine" << e + 1 << " " << settings.names[e] << "\n";
        for (const auto& [name, value] : settings.engines[e].options)
            text << "engine" << e + 1 << "-option " << name << "=" << value << "\n";
    }
    // The first engine speaks for both, because run_match_command() has given the second the same
    // hash size.
    text << "hash " << settings.engines[0].hashMegabytes << "\n";
    const MatchGameSettings& game = settings.game;
    // A limit is written only when it is set; a clock of 10+0.1 appears as "tc 10000ms+100ms".
    if (game.clock) text << "tc " << game.clock->base.count() << "ms+" << game.clock->increment.count() << "ms\n";
    if (game.moveTime) text << "movetime " << game.moveTime->count() << "\n";
    if (game.depth) text << "depth " << game.depth << "\n";
    if (game.nodes) text << "nodes " << game.nodes << "\n";
    text << "games " << settings.games << "\n" << "games-per-file " << settings.gamesPerFile << "\n";
    // With an openings file the random plies and the seed are left out, so a changed seed does not
    // alter the record of such a match.
    if (!settings.openingsFile.empty()) text << "openings " << settings.openingsFile << "\n";
    else text << "random-plies " << settings.randomPliesLeast << ":" << settings.randomPliesMost << "\n" << "seed " << settings.seed << "\n";
    // A ply count of 0 means the rule is off, and its line is then absent.
    if (game.winPlies) text << "adjudicate " << game.winScore << ":" << game.winPlies << "\n";
    if (game.drawPlies) text << "draw-after " << game.drawFromPly << ":" << game.drawScore << ":" << game.drawPlies << "\n";
    if (settings.sprt)
        text << "sprt " << settings.sprt->elo0 << " " << settings.sprt->elo1 << " " << settings.sprt->alpha << " "
             << settings.sprt->beta << "\n";
    return text.str();
}

// The engine as the PGN and the verdict name it: its program, arguments and options.
std::string nameOf(const EngineSettings& engine) {
    // Options follow in the order they were given, so the same options in another order make a
    // different name, and with it a different record.
    std::string name = engine_name(engine);
    for (const auto& [option, value] : engine.options) name += " " + option + "=" + value;
    return name;
}

// Prints the match as it goes: one line on standard output for each finished pair, and problems of
// single games on standard error, so that redirecting the results does not mix the two. It keeps
// its own copy of the SPRT settings.
class ConsoleMatch : public MatchListener {
public:
    explicit ConsoleMatch(const std::optional<SprtSettings>& sprt) : sprt_(sprt) {}
    void gameProblem(std::uint64_t game, const std::string& what) override {
        // Games and pairs are counted from 0 in the code and shown from 1, so game 0 is reported
        // as game 1.
        std::fprintf(stderr, "velmar-gen: game %llu: %s\n", static_cast<unsigned long long>(game + 1), what.c_str());
    }
    void pairDone(std::uint64_t pair, const MatchTally& tally) override {
        std::printf("pair %llu: %llu games, +%llu =%llu -%llu", static_cast<unsigned long long>(pair + 1),
                    static_cast<unsigned long long>(tally.games()), static_cast<unsigned long long>(tally.wins),
                    static_cast<unsigned long long>(tally.draws), static_cast<unsigned long long>(tally.losses));
        // The estimate is optional, and its part of the line is left out when the tally gives
        // none.
        if (const auto estimate = elo_estimate(tally))
            std::printf(", Elo %s (%s to %s)", elo_text(estimate->elo).c_str(), elo_text(estimate->low).c_str(),
                        elo_text(estimate->high).c_str());
        if (sprt_) {
            // Recomputed from the whole tally at each pair, so nothing has to be carried over
            // between calls.
            const SprtState state = sprt_state(tally, *sprt_);
            std::printf(", LLR %.2f (%.2f, %.2f)", state.llr, state.lower, state.upper);
        }
        std::printf("\n");
        // Standard output is usually buffered in blocks when it goes to a file or pipe; flushing
        // lets each pair be seen as soon as it is done.
        std::fflush(stdout);
    }

private:
    std::optional<SprtSettings> sprt_;
};

}  // namespace

// Returns the exit status that the usage text describes. The order of the steps matters: the
// second engine's shared options are filled in before its check, the engines are copied into the
// settings after theirs, and the record is written from the finished settings.
int run_match_command(const std::vector<std::string>& words) {
    MatchCommandLine line;
    readWords(words, line);
    // Tested before the error, so a command line with --help read prints the usage and succeeds
    // even when something else in it is wrong.
    if (line.help) {
        std::printf(kUsage);
        return 0;
    }
    // An error already found in the words is kept, as it says more than a missing directory would.
    if (line.error.empty() && line.outDir.empty()) line.error = "give an output directory";
    // Stops at the first engine with a problem, so the message names that engine and the second
    // never overwrites it.
    for (int e = 0; e < 2 && line.error.empty(); ++e) {
        // The shared options were read into the first engine only. For e = 0 these lines assign
        // values to themselves; for e = 1 they carry them over.
        line.engines[e].engine.hashMegabytes = line.engines[0].engine.hashMegabytes;
        line.engines[e].engine.timeout = line.engines[0].engine.timeout;
        line.engines[e].engine.depth = 1;  // the match's limits are its own: no default to fill in
        line.error = engine_options_problem(line.engines[e]);
        if (!line.error.empty()) line.error = "engine " + std::to_string(e + 1) + ": " + line.error;
        // Copied after engine_options_problem(), which takes the line by non-const reference, so
        // that any change it makes reaches the settings and the name.
        line.settings.engines[e] = line.engines[e].engine;
        line.settings.names[e] = nameOf(line.engines[e].engine);
    }
    MatchRunSettings& settings = line.settings;
    // Both engines hold the same timeout by now, so either could supply the one for the games.
    if (line.error.empty()) settings.game.timeout = settings.engines[0].timeout;
    if (line.error.empty()) line.error = match_settings_problem(settings);
    if (!line.error.empty()) {
        std::fprintf(stderr, "velmar-gen match: %s\n\n", line.error.c_str());
        std::fprintf(stderr, kUsage);
        return 1;
    }
    // Only the first engine has a --jobs row, so its line holds the number given, or 0 for the
    // default.
    settings.jobs = jobs_to_run(line.engines[0]);
    settings.record = recordOf(settings);
    // Installed only now, so a signal during the reading of the options still has its usual
    // effect. It has to come before play_match(), which watches the flag through settings.stop.
    stop_signals::install();
    settings.stop = &stop_signals::flag();
    ConsoleMatch console(settings.sprt);
    try {
        const MatchOutcome outcome = play_match(line.outDir, settings, console);
        if (outcome.gamesBefore != 0)
            std::printf("Went on after %llu games written before\n", static_cast<unsigned long long>(outcome.gamesBefore));
        // Printed before the failure and stop checks, so the verdict on the games played so far is
        // shown in those cases too. The flush puts it ahead of the messages on standard error.
        std::printf("%s", outcome.verdict.c_str());
        std::fflush(stdout);
        // Comes before the stop check: a run that both failed and was stopped ends with status 1
        // and the failure's text.
        if (!outcome.failure.empty()) {
            std::fprintf(stderr, "velmar-gen: %s\n", outcome.failure.c_str());
            return 1;
        }
        if (outcome.stopped) {
            std::fprintf(stderr, "velmar-gen: stopped; the same command goes on from there\n");
            // The status depends on which signal was requested, as the usage text lists: 130 after
            // Ctrl-C and 143 after SIGTERM.
            return stop_signals::exit_status(stop_signals::requested());
        }
        return 0;
    } catch (const std::exception& error) {
        std::fprintf(stderr, "velmar-gen: %s\n", error.what());
        return 1;
    }
}
