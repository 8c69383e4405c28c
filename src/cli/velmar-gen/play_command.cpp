/*
 * Turns the words of a play command into run settings, plays the games and reports what was
 * written. To resume, the stored record is read back as option words and the command line is read
 * a second time over it, so that typed options replace recorded ones. The engine options are
 * checked only on the result of that merge. A listener shows problems and progress on standard
 * error, and the outcome then decides between a report, a note on how to go on, and a failure.
 */
#include "cli/velmar-gen/play_command.h"

#include "cli/shared/counts.h"
#include "cli/shared/usage_texts.h"
#include "cli/velmar-gen/engine_options.h"
#include "cli/shared/progress.h"
#include "cli/shared/status_line.h"
#include "cli/shared/stop_signals.h"
#include "gen/output_directory.h"
#include "gen/play/play_record.h"
#include "gen/play/play_run.h"
#include "gen/play/play_settings.h"
#include "gen/position_score.h"

#include <chrono>
#include <cmath>
#include <cstdio>
#include <exception>
#include <fstream>
#include <sstream>

namespace {

// The option rows refer to these fields, so a line must stay alive while words are read into it.
struct PlayCommandLine {
    std::string outDir;
    EngineCommandLine engine;
    PlayRunSettings settings;
    bool resume = false;
    bool help = false;
    std::string error;
};

// A pair "A:B" of whole numbers, each at most `most`; nothing, with `error`
// set, for any other value.
std::optional<std::pair<std::uint64_t, std::uint64_t>> rangeValue(const OptionValue& value, std::uint64_t most,
                                                                   std::string& error) {
    // Only the first colon splits. 4:8 gives 4 and 8, while 4:8:9 leaves 8:9 as the second number
    // and is refused. Without a colon both stay empty.
    const auto colon = value.text.find(':');
    const auto first = colon != std::string::npos ? digits_value(value.text.substr(0, colon)) : std::nullopt;
    const auto second = colon != std::string::npos ? digits_value(value.text.substr(colon + 1)) : std::nullopt;
    // Each number is held to the limit by itself; a rule for the two together is left to the
    // caller.
    if (!first || !second || *first > most || *second > most) {
        error = option_wording(pair_text_problem(setting_key(value.option), value.text));
        return std::nullopt;
    }
    return std::pair{*first, *second};
}

// Worded by the same function as a bad pair, with nullopt in place of the text because no value
// was given.
std::string rangeMissing(const std::string& option) {
    return option_wording(pair_text_problem(setting_key(option), std::nullopt));
}

// settings and game are references into line, not locals of their own, so the callbacks that
// capture them stay valid after the return for as long as line lives.
std::vector<OptionRow> playRows(PlayCommandLine& line) {
    PlayRunSettings& settings = line.settings;
    GameSettings& game = settings.game;
    std::vector<OptionRow> rows = engine_option_rows(line.engine);
    const std::vector<OptionRow> own = {
        flag_row("--help", line.help),
        flag_row("--resume", line.resume),
        flag_row("--skip-mates", game.skipMates),
        whole_row("--games", kGamesLimits, [&settings](std::uint64_t games) { settings.games = games; }),
        whole_row("--games-per-file", kGamesPerFileLimits,
                  [&settings](std::uint64_t games) { settings.gamesPerFile = games; }),
        whole_row("--seed", kPlaySeedLimits, [&settings](std::uint64_t seed) { settings.seed = seed; }),
        whole_row("--max-plies", kMaxPliesLimits, [&game](std::uint64_t plies) { game.maxPlies = plies; }),
        whole_row("--mate-score", kMateScoreLimits,
                  [&game](std::uint64_t score) { game.mateScore = static_cast<std::int64_t>(score); }),
        value_row("--random-plies",
                  [&game](OptionValue& value) {
                      std::string error;
                      const auto range = rangeValue(value, kMostRandomPlies, error);
                      if (!range) return error;
                      game.randomPliesLeast = static_cast<unsigned>(range->first);
                      game.randomPliesMost = static_cast<unsigned>(range->second);
                      // Each number is within its limit by now; what remains is the rule for the
                      // pair.
                      return option_wording(random_plies_problem(range->first, range->second));
                  },
                  rangeMissing("--random-plies")),
        value_row("--adjudicate",
                  [&game](OptionValue& value) {
                      std::string error;
                      const auto range = rangeValue(value, kMostAdjudication, error);
                      if (!range) return error;
                      // The score comes first and the plies second: 1000:8 sets a score of 1000
                      // and 8 plies.
                      game.adjudicateScore = static_cast<std::int64_t>(range->first);
                      game.adjudicatePlies = range->second;
                      return option_wording(adjudicate_problem(game.adjudicateScore, game.adjudicatePlies));
                  },
                  rangeMissing("--adjudicate")),
        value_row("--random-rate",
                  [&game](OptionValue& value) {
                      char* end = nullptr;
                      // strtod leaves end at the first character it could not use, so 0.1x is
                      // refused because end is not at the closing null. An empty text would pass
                      // that test, hence its own check.
                      game.randomRate = std::strtod(value.text.c_str(), &end);
                      if (value.text.empty() || *end != '\0' || !random_rate_problem(game.randomRate).empty())
                          return option_wording(random_rate_text_problem(value.text));
                      return std::string();
                  },
                  option_wording(random_rate_text_problem(std::nullopt))),
        shard_row(settings.shard, settings.shards),
    };
    // One table holds the engine's rows and the command's own, so both kinds of option can be
    // mixed in one reading.
    rows.insert(rows.end(), own.begin(), own.end());
    return rows;
}

// Reads words into the line: a run's record first, then the command line,
// whose options replace the record's.
void readWords(const std::vector<std::string>& source, PlayCommandLine& line, bool positionalsAllowed) {
    // The first error stands: a line that has one takes no more words.
    if (!line.error.empty()) return;
    line.error = read_options(source, playRows(line), [&line, positionalsAllowed](const std::string& word) {
        // One bare word is accepted, as the output directory. A second one is an error, and so is
        // any in a record, which is read with positionalsAllowed false.
        if (!positionalsAllowed || !line.outDir.empty()) return "unexpected word `" + word + "'";
        line.outDir = word;
        return std::string();
    });
}

// A record read back as the words of a command line.
std::optional<std::vector<std::string>> recordWords(const std::string& outDir) {
    std::ifstream in(outDir + "/" + run_record_name());
    // Nothing means that the record could not be opened; an empty record gives an empty list
    // instead, and the resume goes on.
    if (!in) return std::nullopt;
    std::vector<std::string> words;
    std::string row;
    while (std::getline(in, row)) {
        // Splits at the first space only, so a value keeps its later spaces. The row "seed 7"
        // becomes --seed and 7, and a row without a space becomes a single word, as a flag needs.
        const auto space = row.find(' ');
        words.push_back("--" + row.substr(0, space));
        if (space != std::string::npos) words.push_back(row.substr(space + 1));
    }
    return words;
}

class ConsolePlay : public PlayListener {
public:
    explicit ConsolePlay(std::string engine) : engine_(std::move(engine)) {}

    void gameProblem(std::uint64_t game, const std::string& problem) override {
        // The progress line shares standard error with the messages, so it is cleared before each
        // of them.
        status.clear();
        std::fprintf(stderr, "velmar-gen: game %llu: %s; the game ends there\n", static_cast<unsigned long long>(game),
                     problem.c_str());
    }
    void engineRestarted(std::uint64_t game, const std::string& what) override {
        status.clear();
        std::fprintf(stderr, "velmar-gen: the engine %s %s; it is started again and game %llu played again\n",
                     engine_.c_str(), what.c_str(), static_cast<unsigned long long>(game));
    }
    void progress(const PlayProgress& progress) override {
        // The last game asks for a draw of its own, so that the line can end on the full count.
        if (!status.due(progress.gamesDone == progress.gamesToPlay)) return;
        // Games of earlier runs count on both sides: with 40 before and 10 done of 60 to play, the
        // line says 50 of 100 games.
        std::string text = "playing: " + with_commas(progress.gamesBefore + progress.gamesDone) + " of " +
                           counted(progress.gamesBefore + progress.gamesToPlay, "game", "games") + ", " +
                           counted(progress.positions, "position", "positions");
        if (progress.seconds > 0) {
            text += ", " + with_commas(static_cast<std::uint64_t>(static_cast<double>(progress.positions) / progress.seconds)) +
                    " positions/s";
            // Time per game of this run times the games still to play: 10 games in 50 seconds with
            // 30 to go leave 150 seconds. Earlier games stay out, as they took none of this time.
            const double left = progress.seconds / static_cast<double>(progress.gamesDone) *
                                static_cast<double>(progress.gamesToPlay - progress.gamesDone);
            text += ", " + readable_duration(left) + " left";
        }
        status.draw(text);
    }

    // Public because run_play_command clears it before its closing messages.
    StatusLine status;

private:
    std::string engine_;
};

std::string usageText() { return fill_usage(kGenPlayUsage, {{"<engine options>", kGenEngineOptions}}); }

}  // namespace

int run_play_command(const std::vector<std::string>& words) {
    PlayCommandLine line;
    // The first reading finds help, errors and the output directory, which has to be known before
    // a record can be looked for.
    readWords(words, line, true);
    if (line.help) {
        std::fputs(usageText().c_str(), stdout);
        return 0;
    }
    if (line.error.empty() && line.outDir.empty()) line.error = "give an output directory";
    if (line.error.empty() && line.resume) {
        // The record first, then the command line again over it.
        const auto record = recordWords(line.outDir);
        if (!record) {
            line.error = line.outDir + " holds no run to resume";
        } else {
            // Starts from the defaults, with nothing carried over from the first reading, so that
            // the record lies directly over them.
            PlayCommandLine resumed;
            readWords(*record, resumed, false);
            if (!resumed.error.empty()) {
                line.error = line.outDir + "/" + run_record_name() + " cannot be read: " + resumed.error;
            } else {
                // With seed 7 in the record and --games 500 typed, the seed stays 7 and the games
                // become 500. The output directory also comes from this reading, since a record
                // may not hold a bare word.
                readWords(words, resumed, true);
                line = std::move(resumed);
            }
        }
    }
    // Checked after the merge, so that values taken from the record count as well as typed ones.
    if (line.error.empty()) line.error = engine_options_problem(line.engine);
    if (line.error.empty()) line.error = option_wording(engine_words_problem(line.engine.engine));
    if (!line.error.empty()) {
        std::fprintf(stderr, "velmar-gen play: %s\n\n%s", line.error.c_str(), usageText().c_str());
        return 1;
    }
    line.settings.engine = line.engine.engine;
    line.settings.jobs = jobs_to_run(line.engine);
    // Has to follow the merge and the engine assignment, because the record is made from the
    // settings as they stand here.
    line.settings.record = play_record(line.settings);
    line.settings.extend = line.resume;
    stop_signals::install();
    // The run gets the flag's address and can watch it for a stop while the games are played.
    line.settings.stop = &stop_signals::flag();
    const std::string engine = engine_name(line.settings.engine);
    ConsolePlay console(engine);
    try {
        const PlayOutcome outcome = play_games(line.outDir, line.settings, console);
        console.status.clear();
        // Games written by earlier runs are included; together with gamesLeft this gives the size
        // of the whole run.
        const std::uint64_t kept = outcome.gamesBefore + outcome.gamesPlayed;
        if (outcome.stopped || !outcome.failure.empty()) {
            if (!outcome.failure.empty())
                std::fprintf(stderr, "velmar-gen: the engine %s %s\n", engine.c_str(), outcome.failure.c_str());
            // Without this case the message below would speak of 0 of 0 games and of going on from
            // there.
            if (outcome.stopped && kept + outcome.gamesLeft == 0) {
                // Stopped while the first engine was starting.
                std::fprintf(stderr, "velmar-gen: stopped before any game was played; nothing was written\n");
                return stop_signals::exit_status(stop_signals::requested());
            }
            std::fprintf(stderr,
                         "velmar-gen: %s; %s of %s are written in %s, and the same command goes on from there\n",
                         outcome.stopped ? "stopped" : "ended early", with_commas(kept).c_str(),
                         counted(kept + outcome.gamesLeft, "game", "games").c_str(), line.outDir.c_str());
            // A stop outranks an engine failure: with both set the failure is still printed, but
            // the status comes from the signal. The 1 is for a failure alone.
            return outcome.stopped ? stop_signals::exit_status(stop_signals::requested()) : 1;
        }
        if (outcome.gamesBefore != 0)
            std::printf("Went on after %s written before\n", counted(outcome.gamesBefore, "game", "games").c_str());
        std::printf("Played %s: %s written", counted(outcome.gamesPlayed, "game", "games").c_str(),
                    counted(outcome.positions, "position", "positions").c_str());
        // The line is still open here. Each of these parts joins it only when its count is not 0,
        // and the next printf starts with the newline.
        if (outcome.unscored != 0)
            std::printf(", %s without an exact score left out", counted(outcome.unscored, "position", "positions").c_str());
        if (outcome.clamped != 0)
            std::printf(", %s", clamped_scores_text(outcome.clamped, line.settings.game.mateScore).c_str());
        std::printf("\nCompleted %s", counted(outcome.files.size(), "file", "files").c_str());
        std::printf("%s\n", files_in_text(line.outDir, outcome.files).c_str());
        std::fflush(stdout);
        return 0;
    } catch (const std::exception& error) {
        // An exception may arrive while the progress line is drawn, so it is cleared before the
        // reason is printed.
        console.status.clear();
        std::fprintf(stderr, "velmar-gen: %s\n", error.what());
        return 1;
    }
}
