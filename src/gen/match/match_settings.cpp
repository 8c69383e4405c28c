/*
 * Turns the text of match settings into typed values, checks the settings as a whole and writes
 * them out as engine names and record lines. Each reader parses into locals and stores only once
 * the whole text has passed, so a refused value leaves the settings as they were. A reader judges
 * its own setting alone; match_settings_problem, run on the filled settings, judges what depends
 * on several of them or on rounding. match_record lists the settings in a fixed order, so equal
 * settings give equal text.
 */
#include "gen/match/match_settings.h"

#include "gen/play/play_settings.h"

#include <cmath>
#include <cstdlib>
#include <sstream>
#include <vector>

namespace {

// A finite number written whole, as strtod reads it; nothing for any other text.
std::optional<double> numberOf(const std::optional<std::string>& text) {
    // For an empty text strtod leaves `end' at the closing zero, so without this test "" would be
    // read as 0.
    if (!text || text->empty()) return std::nullopt;
    char* end = nullptr;
    const double value = std::strtod(text->c_str(), &end);
    // The first test refuses leftovers such as the x of `10x'; the second refuses `inf', `nan' and
    // a number too large for a double, which strtod gives as infinity.
    if (*end != '\0' || !std::isfinite(value)) return std::nullopt;
    return value;
}

// The whole numbers of A:B or A:B:C, `count' of them, each at most
// kMostMatchPart.
std::optional<std::vector<std::uint64_t>> wholeParts(const std::string& text, std::size_t count) {
    std::vector<std::uint64_t> parts;
    std::istringstream in(text);
    for (std::string part; std::getline(in, part, ':');) {
        const auto value = digits_value(part);
        if (!value || *value > kMostMatchPart) return std::nullopt;
        parts.push_back(*value);
    }
    // An empty text gives no part at all and fails here, as 8:12:3 does where two parts are asked
    // for.
    if (parts.size() != count) return std::nullopt;
    return parts;
}

}  // namespace

std::string time_control_text_problem(const std::optional<std::string>& text) {
    return given_text_problem("{tc} takes BASE+INC in seconds, as 10+0.1", text);
}

std::string read_time_control(const std::string& text, MatchGameSettings& game) {
    const auto plus = text.find('+');
    const auto base = plus != std::string::npos ? numberOf(text.substr(0, plus)) : numberOf(text);
    // A missing plus means no increment, but `10+' is refused: its increment is an empty text, not
    // a missing one.
    const auto increment = plus != std::string::npos ? numberOf(text.substr(plus + 1)) : std::optional<double>(0);
    if (!base || !increment || *base <= 0 || *base > kMostClockBase || *increment < 0 || *increment > kMostClockIncrement)
        return time_control_text_problem(text);
    // 10+0.1 becomes 10000 ms and 100 ms. A base of 0.0004 passes the test above yet rounds to 0
    // ms; match_settings_problem refuses that one.
    game.clock = TimeControl{std::chrono::milliseconds(std::llround(*base * 1000)),
                             std::chrono::milliseconds(std::llround(*increment * 1000))};
    return "";
}

std::string read_match_random_plies(const std::string& text, MatchRunSettings& settings) {
    const auto parts = wholeParts(text, 2);
    if (!parts) return pair_text_problem("random_plies", text);
    // The bound of a million on each part lets both casts keep the value.
    settings.randomPliesLeast = static_cast<unsigned>((*parts)[0]);
    settings.randomPliesMost = static_cast<unsigned>((*parts)[1]);
    return "";
}

std::string match_adjudicate_text_problem(const std::optional<std::string>& text) {
    return given_text_problem("{adjudicate} takes CP:PLIES, both at least 1", text);
}

std::string read_match_adjudication(const std::string& text, MatchGameSettings& game) {
    const auto parts = wholeParts(text, 2);
    // Zero plies must not get through: match_record takes winPlies 0 as no adjudication and writes
    // no line for it.
    if (!parts || (*parts)[0] == 0 || (*parts)[1] == 0) return match_adjudicate_text_problem(text);
    game.winScore = static_cast<std::int64_t>((*parts)[0]);
    game.winPlies = (*parts)[1];
    return "";
}

std::string draw_after_text_problem(const std::optional<std::string>& text) {
    return given_text_problem("{draw_after} takes PLY:CP:PLIES, PLIES at least 1", text);
}

std::string read_draw_after(const std::string& text, MatchGameSettings& game) {
    const auto parts = wholeParts(text, 3);
    // Only PLIES is held above 0, since drawPlies 0 stands for no draw rule in match_record; PLY
    // and CP may be 0.
    if (!parts || (*parts)[2] == 0) return draw_after_text_problem(text);
    game.drawFromPly = (*parts)[0];
    game.drawScore = static_cast<std::int64_t>((*parts)[1]);
    game.drawPlies = (*parts)[2];
    return "";
}

std::string sprt_text_problem() { return "{sprt} takes ELO0 ELO1 [ALPHA BETA]"; }

// Pulls its words from the caller one at a time and gathers them in a local, so `sprt' changes
// only on success. The words `0 5' keep the default 0.05 for both chances; `0 5 0.1 0.2' replace
// them.
std::string read_sprt(const std::string& first, const std::function<std::optional<std::string>()>& next,
                      const std::function<std::optional<std::string>()>& peek, std::optional<SprtSettings>& sprt) {
    SprtSettings test;
    const auto elo0 = numberOf(first);
    const auto elo1 = numberOf(next());
    if (!elo0 || !elo1) return sprt_text_problem();
    test.elo0 = *elo0, test.elo1 = *elo1;
    // A word that is no number is left unread, for the caller to take.
    if (numberOf(peek())) {
        const auto alpha = numberOf(next());
        const auto beta = numberOf(next());
        // ALPHA needs no test of its own because peek() has just shown a number; next() must
        // therefore give the very word that peek() showed.
        if (!beta) return sprt_text_problem() + ": give both ALPHA and BETA";
        test.alpha = *alpha, test.beta = *beta;
    }
    sprt = test;
    return "";
}

std::string openings_problem() { return "{openings} needs a file"; }

std::string read_openings(const std::string& text, MatchRunSettings& settings) {
    if (text.empty()) return openings_problem();
    settings.openingsFile = text;
    return "";
}

std::string match_settings_problem(const MatchRunSettings& settings) {
    const MatchGameSettings& game = settings.game;
    // A clock and a move time count when present, depth and nodes when not 0, so a depth of 0 is
    // the same as none given.
    const int limits = (game.clock ? 1 : 0) + (game.moveTime ? 1 : 0) + (game.depth != 0 ? 1 : 0) + (game.nodes != 0 ? 1 : 0);
    if (limits == 0) return "give the limit of every search: {nodes}, {depth}, {movetime} or {tc}";
    if (limits > 1) return "give one limit of every search: {nodes}, {depth}, {movetime} or {tc}";
    if (game.clock && game.clock->base.count() <= 0) return "{tc} needs some time to start with";
    if (settings.gamesPerFile % 2 != 0) return "{games_per_file} takes an even number: a pair of games shares a file";
    if (settings.games % 2 != 0) return "{games} takes an even number: every opening is played twice";
    if (settings.randomPliesLeast > settings.randomPliesMost) return "{random_plies} A:B needs A at most B";
    if (settings.sprt) return sprt_problem(*settings.sprt);
    return "";
}

std::string match_engine_name(const EngineSettings& engine) {
    std::string name = engine_name(engine);
    // The options are part of the name so that one program playing itself with different options
    // shows up as two distinct engines.
    for (const auto& [option, value] : engine.options) name += " " + option + "=" + value;
    return name;
}

std::string match_record(const MatchRunSettings& settings) {
    std::ostringstream text;
    for (int e = 0; e < 2; ++e) {
        text << "engine" << e + 1 << " " << settings.names[e] << "\n";
        for (const auto& [name, value] : settings.engines[e].options)
            text << "engine" << e + 1 << "-option " << name << "=" << value << "\n";
    }
    text << "hash " << settings.engines[0].hashMegabytes << "\n";
    const MatchGameSettings& game = settings.game;
    // Written from the rounded milliseconds, not from the user's text: 10+0.1 and 10.0+0.10 both
    // give `tc 10000ms+100ms'.
    if (game.clock) text << "tc " << game.clock->base.count() << "ms+" << game.clock->increment.count() << "ms\n";
    if (game.moveTime) text << "movetime " << game.moveTime->count() << "\n";
    if (game.depth) text << "depth " << game.depth << "\n";
    if (game.nodes) text << "nodes " << game.nodes << "\n";
    text << "games " << settings.games << "\n" << "games-per-file " << settings.gamesPerFile << "\n";
    // With an openings file the random plies and the seed are left out, so changing them does not
    // change the record.
    if (!settings.openingsFile.empty()) text << "openings " << settings.openingsFile << "\n";
    else text << "random-plies " << settings.randomPliesLeast << ":" << settings.randomPliesMost << "\n" << "seed " << settings.seed << "\n";
    if (game.winPlies) text << "adjudicate " << game.winScore << ":" << game.winPlies << "\n";
    if (game.drawPlies) text << "draw-after " << game.drawFromPly << ":" << game.drawScore << ":" << game.drawPlies << "\n";
    if (settings.sprt)
        text << "sprt " << settings.sprt->elo0 << " " << settings.sprt->elo1 << " " << settings.sprt->alpha << " "
             << settings.sprt->beta << "\n";
    return text.str();
}
