/*
 * Writes one finished match game as PGN text and reads the round and result tags back out of such
 * text. pgn_text replays the moves from the opening, because a move's SAN and number depend on the
 * position it is played in. pgn_results relies on the tag order pgn_text uses, Round before
 * Result.
 */
#include "gen/match/pgn_game.h"

#include "chess/san.h"

#include <sstream>

namespace {

// A tag value with its quotes and backslashes escaped, as PGN asks.
std::string tagValue(const std::string& text) {
    // An unescaped quote inside a name would end the tag's value early.
    std::string value;
    for (const char c : text) {
        if (c == '"' || c == '\\') value += '\\';
        value += c;
    }
    return value;
}

std::string tag(const std::string& name, const std::string& value) {
    return "[" + name + " \"" + tagValue(value) + "\"]\n";
}

constexpr std::size_t kLineWidth = 79;

}  // namespace

std::string pgn_text(const MatchedGame& game, std::uint64_t number, const std::string& white, const std::string& black) {
    std::string text = tag("Event", "velmar-gen match") + tag("Site", "?") + tag("Date", "????.??.??") +
                       tag("Round", std::to_string(number + 1)) + tag("White", white) + tag("Black", black) +
                       tag("Result", game.result) + tag("FEN", game.openingFen) + tag("SetUp", "1") +
                       tag("Termination", game.termination) + tag("PlyCount", std::to_string(game.moves.size())) + "\n";
    // The move text, wrapped before 80 characters.
    std::string line;
    // A line of 74 characters still takes a word of 4, making 79; one of 75 does not. A word too
    // long for any line stands alone, with no empty line before it.
    auto word = [&](const std::string& w) {
        if (!line.empty() && line.size() + 1 + w.size() > kLineWidth) {
            text += line + "\n";
            line.clear();
        }
        line += (line.empty() ? "" : " ") + w;
    };
    // The opening must be a FEN that from_fen accepts, as the result is used without a test.
    chess::Position position = *chess::Position::from_fen(game.openingFen);
    for (std::size_t i = 0; i < game.moves.size(); ++i) {
        const std::string moveNumber = std::to_string(position.fullmoveNumber);
        // Black's move gets a number only when it opens the game, as in `12... Nf6 13. e4'.
        if (position.whiteToMove) word(moveNumber + ".");
        else if (i == 0) word(moveNumber + "...");
        // The SAN is written from the position before the move, so this must come before the
        // advance.
        word(chess::write_san(position, game.moves[i]));
        position = position.after(game.moves[i]);
    }
    // Comments hold no closing brace.
    std::string ending = game.ending;
    for (char& c : ending)
        if (c == '}') c = ')';
    // Splitting at white space lets a long ending wrap like the moves.
    std::istringstream words("{" + ending + "}");
    for (std::string w; words >> w;) word(w);
    word(game.result);
    text += line + "\n\n";
    return text;
}

std::vector<PgnResult> pgn_results(const std::string& text) {
    std::vector<PgnResult> results;
    std::istringstream lines(text);
    PgnResult current;
    for (std::string line; std::getline(lines, line);) {
        if (line.rfind("[Round \"", 0) == 0) {
            current = PgnResult{};
            // The number starts after the 8 characters of the tag's opening, and strtoull stops at
            // the closing quote.
            current.round = std::strtoull(line.c_str() + 8, nullptr, 10);
        } else if (line.rfind("[Result \"", 0) == 0) {
            const auto end = line.find('"', 9);
            current.result = line.substr(9, end == std::string::npos ? std::string::npos : end - 9);
            results.push_back(current);
        }
    }
    return results;
}
