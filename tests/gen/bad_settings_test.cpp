// One table of bad settings (tests/settings/bad_settings.tsv) that both
// doors are held to: each row's value given to the library's rules gives
// the row's problem, and each row's words given to velmar-gen refuse the
// command with the problem said as the command line says it. The Python
// module reads the same table (tests/python/test_bad_settings.py).
#include "cli/velmar-gen/gen_words.h"
#include "gen/engine/engine_settings.h"
#include "gen/import/import_settings.h"
#include "gen/match/match_settings.h"
#include "gen/mix/mix_settings.h"
#include "gen/play/play_settings.h"
#include "gen/score/score_settings.h"
#include "test_support.h"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace {

using namespace testing_support;

// One line of the table: its first five tab-separated cells in column order, kept as text, and its
// number in the file for failure messages. An empty `python` cell keeps the row out of the library
// test, and an empty `words` cell keeps it out of the command-line test, so a row can be held to
// one door alone.
struct Row {
    std::string verb, key, words, python, problem;
    int line = 0;
};

// The counter moves on for skipped lines too, so `line` is the number an editor shows. A file that
// cannot be opened gives no rows rather than an error, which is why the library test asserts that
// there are some.
std::vector<Row> tableRows() {
    std::ifstream in(std::string(VELMAR_TEST_SOURCE) + "/settings/bad_settings.tsv");
    std::vector<Row> rows;
    std::string text;
    bool header = true;
    for (int line = 1; std::getline(in, text); ++line) {
        if (text.empty() || text[0] == '#') continue;
        // `std::exchange` yields true once: the first line that is neither blank nor a `#` comment
        // holds the column names and is dropped.
        if (std::exchange(header, false)) continue;
        std::vector<std::string> cells;
        std::istringstream fields(text);
        for (std::string cell; std::getline(fields, cell, '\t');) cells.push_back(cell);
        // `getline` yields no cell after a trailing tab, so a row whose last columns are empty
        // comes out short. Padding to five keeps the indexing below in bounds; cells beyond the
        // fifth are dropped.
        cells.resize(5);
        rows.push_back({cells[0], cells[1], cells[2], cells[3], cells[4], line});
    }
    return rows;
}

// Turns a backslash followed by `n` into a newline, so that a one-line row can hold a value with a
// line break. Any other backslash stays as it is.
std::string unescaped(const std::string& text) {
    std::string plain;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '\\' && i + 1 < text.size() && text[i + 1] == 'n') {
            plain += '\n';
            ++i;
        } else {
            plain += text[i];
        }
    }
    return plain;
}

// The values of a Python literal in the order written: numbers, quoted
// strings and float('nan'); brackets and commas pass.
std::vector<std::string> literalValues(const std::string& literal) {
    // For example, `[('a', 3), -1.5]` gives "a", "3" and "-1.5": nesting is flattened, so the
    // callers rely on position alone.
    std::vector<std::string> values;
    for (std::size_t i = 0; i < literal.size();) {
        if (literal.compare(i, 12, "float('nan')") == 0) {
            values.push_back("nan");
            i += 12;
        } else if (literal[i] == '\'') {
            // The string ends at the next single quote, with no escape for a quote inside it, so
            // table values must be closed and hold none.
            const std::size_t end = literal.find('\'', i + 1);
            values.push_back(unescaped(literal.substr(i + 1, end - i - 1)));
            i = end + 1;
        } else if (literal[i] == '-' || std::isdigit(static_cast<unsigned char>(literal[i]))) {
            // Only digits and points continue a number; an exponent would split it, `1e5` giving
            // "1" and "5".
            std::size_t end = i + 1;
            while (end < literal.size() && (std::isdigit(static_cast<unsigned char>(literal[end])) || literal[end] == '.'))
                ++end;
            values.push_back(literal.substr(i, end - i));
            i = end;
        } else {
            // Names such as `None` or `True` pass here as well and leave no value, so a later
            // `values.at(0)` would throw.
            ++i;
        }
    }
    return values;
}

// `stoull` accepts a minus sign and wraps: "-1" becomes the largest 64-bit value.
std::uint64_t whole(const std::string& text) { return std::stoull(text); }
double real(const std::string& text) { return text == "nan" ? NAN : std::stod(text); }

// A placeholder program for rows about other settings. In this file only an `engine` row replaces
// it and has it looked up.
EngineSettings someEngine() {
    EngineSettings engine;
    engine.argv = {"/no/such/engine"};
    return engine;
}

// The engine's part of a row, as both doors give it to the library: a
// search limit or a process count given is held to its limits (the
// settings take 0 for "not given"), a timeout is seconds, and the program
// is looked up. Nothing: the row's setting is not the engine's.
std::optional<std::string> engineProblem(const std::string& key, const std::vector<std::string>& values,
                                         EngineSettings& engine) {
    // This problem lies in giving both limits together, so the row's values are not looked at.
    if (key == "depth,nodes") return depth_and_nodes_problem();
    if (key == "depth") return whole_value_problem(key, kDepthLimits, whole(values.at(0)));
    if (key == "nodes") return whole_value_problem(key, kNodesLimits, whole(values.at(0)));
    if (key == "jobs") return whole_value_problem(key, kJobsLimits, whole(values.at(0)));
    if (key == "timeout") return timeout_seconds_problem(real(values.at(0)));
    if (key == "engine") {
        engine.argv = {values.at(0)};
        return resolve_engine(engine);
    }
    // From here on the values are only stored in `engine`. The nothing returned at the end sends
    // the caller on to its own settings rules, which then judge them.
    if (key == "hash") engine.hashMegabytes = static_cast<unsigned>(whole(values.at(0)));
    if (key == "options")
        for (std::size_t i = 0; i + 1 < values.size(); i += 2) engine.options.emplace_back(values[i], values[i + 1]);
    if (key == "engine_args")
        for (const std::string& word : values) engine.argv.push_back(word);
    return std::nullopt;
}

// A match's row: a text through the setting's reader, then the settings
// through the match's rules, as the command line gives them (a search
// limit of 100 nodes).
std::string matchProblem(const Row& row, const std::string& value) {
    MatchRunSettings settings;
    MatchGameSettings& game = settings.game;
    game.nodes = 100;
    // An empty text means that the reader took the value. A reader's problem is returned first;
    // otherwise the settings as a whole are judged.
    std::string problem;
    if (row.key == "tc") problem = read_time_control(value, game);
    if (row.key == "random_plies") problem = read_match_random_plies(value, settings);
    if (row.key == "adjudicate") problem = read_match_adjudication(value, game);
    if (row.key == "draw_after") problem = read_draw_after(value, game);
    if (row.key == "shard") problem = read_shard(value, settings.shard, settings.shards);
    if (row.key == "openings") problem = read_openings(value, settings);
    if (row.key == "sprt") {
        std::istringstream in(value);
        std::vector<std::string> words;
        for (std::string word; in >> word;) words.push_back(word);
        // `read_sprt` gets the first word and two callbacks: one hands out the next word and moves
        // on, the other shows it without moving. With words "a b c", the first callback gives "b",
        // after which the second shows "c"; past the end both give nothing.
        std::size_t at = 1;
        const auto word = [&words](std::size_t i) { return i < words.size() ? std::optional(words[i]) : std::nullopt; };
        problem = read_sprt(words.at(0), [&] { return word(at++); }, [&] { return word(at); }, settings.sprt);
    }
    if (row.key == "movetime") game.moveTime = std::chrono::milliseconds(whole(value));
    if (row.key == "games") settings.games = whole(value);
    if (row.key == "games_per_file") settings.gamesPerFile = whole(value);
    return problem.empty() ? match_settings_problem(settings) : problem;
}

// `format` and `units` are judged by their readers alone, whose answer is returned even when
// empty. The other keys are stored and go through the import's rules.
std::string importProblem(const Row& row, const std::string& value) {
    ImportSettings settings;
    if (row.key == "format") return read_format(value, settings);
    if (row.key == "units") return read_units(value, settings);
    if (row.key == "every") settings.filters.every = whole(value);
    if (row.key == "min_ply") settings.filters.minPly = whole(value);
    if (row.key == "mate_score") settings.mateScore = std::stoll(value);
    return import_settings_problem(settings);
}

// Sets the row's one value on otherwise default settings, so that the problem found comes from
// that value. A verb not named below is treated as `play`.
std::string libraryProblem(const Row& row) {
    const std::vector<std::string> values = literalValues(row.python);
    if (row.verb == "match") return matchProblem(row, values.at(0));
    if (row.verb == "import") return importProblem(row, values.at(0));
    if (row.verb == "mix") {
        MixSettings settings;
        if (row.key == "lines_per_file") settings.linesPerFile = whole(values.at(0));
        // The table gives mebibytes and the settings take bytes: 3 becomes 3 << 20 = 3145728.
        if (row.key == "memory") settings.memoryBytes = whole(values.at(0)) << 20;
        return mix_settings_problem(settings);
    }
    if (row.verb == "score") {
        ScoreRunSettings settings;
        settings.engine = someEngine();
        // `settings.engine` is passed by reference, so values that `engineProblem` only stores are
        // still there for `score_settings_problem`.
        if (const auto problem = engineProblem(row.key, values, settings.engine)) return *problem;
        if (row.key == "mate_score") settings.mateScore = std::stoll(values.at(0));
        return score_settings_problem(settings);
    }
    PlayRunSettings settings;
    settings.engine = someEngine();
    if (const auto problem = engineProblem(row.key, values, settings.engine)) return *problem;
    GameSettings& game = settings.game;
    if (row.key == "games") settings.games = whole(values.at(0));
    if (row.key == "games_per_file") settings.gamesPerFile = whole(values.at(0));
    if (row.key == "seed") settings.seed = whole(values.at(0));
    if (row.key == "max_plies") game.maxPlies = whole(values.at(0));
    if (row.key == "mate_score") game.mateScore = std::stoll(values.at(0));
    if (row.key == "random_plies")
        game.randomPliesLeast = static_cast<unsigned>(whole(values.at(0))),
        game.randomPliesMost = static_cast<unsigned>(whole(values.at(1)));
    // The comma keeps both assignments under the one `if`; a semicolon in its place would run the
    // second for every row.
    if (row.key == "adjudicate") game.adjudicateScore = std::stoll(values.at(0)), game.adjudicatePlies = whole(values.at(1));
    if (row.key == "random_rate") game.randomRate = real(values.at(0));
    if (row.key == "shard") settings.shard = whole(values.at(0)), settings.shards = whole(values.at(1));
    return play_settings_problem(settings);
}

TEST(BadSettings, TheLibrarysRulesNameEachAsTheTableSays) {
    const std::vector<Row> rows = tableRows();
    ASSERT_FALSE(rows.empty());
    for (const Row& row : rows) {
        if (row.python.empty()) continue;
        EXPECT_EQ(libraryProblem(row), row.problem) << "line " << row.line << ": " << row.verb << " " << row.key;
    }
}

TEST(BadSettings, TheCommandLineRefusesEachWithTheRulesText) {
    for (const Row& row : tableRows()) {
        if (row.words.empty()) continue;
        // A fresh directory for each row, so that the last check cannot see what another row's run
        // left behind.
        ScratchDir scratch;
        std::vector<std::string> args{row.verb};
        // Each verb gets the arguments it needs besides the row's own. The engine named does not
        // exist, so the row passes only if its setting's problem is reported ahead of the missing
        // program.
        if (row.verb == "play") args.insert(args.end(), {scratch / "out", "--engine", "/no/such/engine"});
        if (row.verb == "score") args.insert(args.end(), {scratch / "in.log", scratch / "out.log", "--engine", "/no/such/engine"});
        if (row.verb == "mix") args.insert(args.end(), {scratch / "out", scratch.path().string()});
        if (row.verb == "match")
            args.insert(args.end(), {scratch / "out", "--engine1", "/no/such/engine", "--engine2", "/no/such/engine", "--nodes", "100"});
        if (row.verb == "import") args.insert(args.end(), {scratch / "out", scratch / "in.pgn", "--engine", "/no/such/engine"});
        std::istringstream words(row.words);
        // Words are split before they are unescaped, so a newline written as `\n` stays inside its
        // argument instead of separating two.
        for (std::string word; words >> word;) args.push_back(unescaped(word));
        const RunResult run = runProgram(VELMAR_GEN_BINARY, args);
        const std::string said = "velmar-gen " + row.verb + ": " + option_wording(row.problem) + "\n";
        EXPECT_EQ(run.status, 1) << "line " << row.line;
        // Only the start of the error output is compared; further text may follow the problem's
        // line.
        EXPECT_EQ(run.err.substr(0, said.size()), said) << "line " << row.line;
        EXPECT_EQ(run.out, "") << "line " << row.line;
        EXPECT_FALSE(std::filesystem::exists(scratch / "out")) << "line " << row.line << ": something was written";
    }
}

}  // namespace
