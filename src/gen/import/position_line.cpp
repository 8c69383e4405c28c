/*
 * Reads a position, its score and its game's result from one line, either EPD or fields parted by
 * '|'. Both readers cut out the FEN and pass it to position_of_fen_text, which brings it to six
 * fields and refuses what cannot be played from; scores go through the number readers of
 * read_score and results through result_of_text. A reader that returns false has set `problem` but
 * may already have changed part of `into`, so `into` is to be used only after true.
 */
#include "gen/import/position_line.h"

#include "chess/game_rules.h"

#include <string>
#include <vector>

namespace {

bool isSpace(char c) { return c == ' ' || c == '\t'; }

std::string_view trimmed(std::string_view text) {
    while (!text.empty() && isSpace(text.front())) text.remove_prefix(1);
    while (!text.empty() && isSpace(text.back())) text.remove_suffix(1);
    return text;
}

// One to nine digits: the largest, 999999999, still fits a 32-bit int. Empty text is refused,
// which read_epd_line needs when there is no second number.
bool allDigits(std::string_view text) {
    if (text.empty() || text.size() > 9) return false;
    for (char c : text)
        if (c < '0' || c > '9') return false;
    return true;
}

}  // namespace

std::optional<chess::Position> position_of_fen_text(std::string_view fen, std::string& problem) {
    std::vector<std::string_view> fields;
    std::size_t at = 0;
    // Stops at the seventh field, which is enough to know that there are too many.
    while (at < fen.size() && fields.size() < 7) {
        while (at < fen.size() && isSpace(fen[at])) ++at;
        const std::size_t start = at;
        while (at < fen.size() && !isSpace(fen[at])) ++at;
        if (at > start) fields.push_back(fen.substr(start, at - start));
    }
    // Five fields would be one counter without the other, so only four or six pass.
    if (fields.size() < 4 || fields.size() == 5 || fields.size() > 6) {
        problem = "holds no FEN: it needs four fields, or six with the counters";
        return std::nullopt;
    }
    // Built anew with single spaces, so tabs and runs of spaces in the input do not reach
    // from_fen.
    std::string text;
    for (std::size_t i = 0; i < 4; ++i) {
        text.append(fields[i]);
        text += ' ';
    }
    if (fields.size() == 6) {
        if (!allDigits(fields[4]) || !allDigits(fields[5])) {
            problem = "has move counters that are no numbers";
            return std::nullopt;
        }
        text.append(fields[4]);
        text += ' ';
        text.append(fields[5]);
    } else {
        text += "0 1";
    }
    const auto position = chess::Position::from_fen(text);
    if (!position || chess::mover_left_in_check(*position)) {
        problem = "holds no position a game can reach";
        return std::nullopt;
    }
    return position;
}

std::string result_of_text(std::string_view text) {
    text = trimmed(text);
    // The length test keeps a lone quote mark, which is both first and last character, from making
    // size() - 2 wrap round.
    if (text.size() >= 2 && text.front() == '"' && text.back() == '"') text = text.substr(1, text.size() - 2);
    if (text == "1-0" || text == "1" || text == "1.0") return "1-0";
    if (text == "0-1" || text == "0" || text == "0.0") return "0-1";
    if (text == "1/2-1/2" || text == "0.5" || text == "\xc2\xbd-\xc2\xbd") return "1/2-1/2";
    // Callers treat this differently: read_epd_line leaves the result unknown, while
    // read_scored_text_line refuses the line if there was text.
    return "";
}

// Collects the operations first and builds the position and score at the end, so their order on
// the line does not matter. Unknown opcodes are skipped, and a repeated one replaces the earlier
// value.
bool read_epd_line(std::string_view line, LinePosition& into, std::string& problem) {
    // The four fields, then operations "opcode operands;" (operands may be
    // quoted, with ";" inside the quotes).
    std::size_t at = 0;
    std::size_t fieldsEnd = 0;
    for (int field = 0; field < 4; ++field) {
        while (at < line.size() && isSpace(line[at])) ++at;
        // The line ran out before its fourth field.
        if (at == line.size()) {
            problem = "holds no FEN: it needs four fields";
            return false;
        }
        while (at < line.size() && !isSpace(line[at])) ++at;
        fieldsEnd = at;
    }
    std::string_view fen = line.substr(0, fieldsEnd);
    std::string_view rest = trimmed(line.substr(fieldsEnd));
    // Two bare numbers after the fields: the counters of a FEN.
    std::string counted;
    {
        std::size_t first = 0;
        while (first < rest.size() && !isSpace(rest[first])) ++first;
        std::size_t second = first;
        while (second < rest.size() && isSpace(rest[second])) ++second;
        std::size_t secondEnd = second;
        while (secondEnd < rest.size() && !isSpace(rest[secondEnd]) && rest[secondEnd] != ';') ++secondEnd;
        // For "3 12 ce 17;" the two words are "3" and "12", and "ce 17;" is left for the
        // operations. For "ce 17;" the first word is no number, so nothing is taken.
        if (allDigits(rest.substr(0, first)) && allDigits(rest.substr(second, secondEnd - second))) {
            counted = std::string(fen) + " " + std::string(rest.substr(0, first)) + " " +
                      std::string(rest.substr(second, secondEnd - second));
            // fen is a view, so it depends on `counted`, which is declared outside this block to
            // outlive it.
            fen = counted;
            rest = trimmed(rest.substr(secondEnd));
        }
    }
    std::optional<std::int64_t> ce, dm;
    std::string_view halfmoves, fullmoves;
    into.result.clear();
    while (!rest.empty()) {
        // One operation, up to the ";" outside quotes.
        std::size_t end = 0;
        bool quoted = false;
        for (; end < rest.size(); ++end) {
            // In `id "a;b"; ce 5;` the first ';' is inside quotes, so the operation ends at the
            // second. An unclosed quote makes the rest of the line one operation.
            if (rest[end] == '"') quoted = !quoted;
            if (rest[end] == ';' && !quoted) break;
        }
        const std::string_view operation = trimmed(rest.substr(0, end));
        // The last operation may lack its ';', and the loop then ends with an empty rest.
        rest = trimmed(end < rest.size() ? rest.substr(end + 1) : std::string_view());
        if (operation.empty()) continue;
        const std::size_t space = operation.find_first_of(" \t");
        const std::string_view opcode = operation.substr(0, space);
        const std::string_view operand = space == std::string_view::npos ? "" : trimmed(operation.substr(space));
        if (opcode == "ce" || opcode == "dm") {
            const auto value = centipawns_of(operand, ScoreUnits::Centipawns);
            // The sign of dm tells which side mates, and zero has none.
            if (!value || (opcode == "dm" && *value == 0)) {
                problem = "has a " + std::string(opcode) + " operation that is no whole number";
                return false;
            }
            (opcode == "ce" ? ce : dm) = *value;
        } else if (opcode == "c9") {
            into.result = result_of_text(operand);
        } else if (opcode == "hmvc") {
            halfmoves = operand;
        } else if (opcode == "fmvn") {
            fullmoves = operand;
        }
    }
    std::string withCounters;
    if (!halfmoves.empty() || !fullmoves.empty()) {
        // Counters may come as bare numbers or as operations, not both, as nothing would tell
        // which pair counts.
        if (!counted.empty()) {
            problem = "gives its counters twice";
            return false;
        }
        // One operation alone is enough: "hmvc 5;" gives "5 1". The operands are not checked here;
        // position_of_fen_text refuses those that are not digits.
        withCounters = std::string(fen) + " " + std::string(halfmoves.empty() ? "0" : halfmoves) + " " +
                       std::string(fullmoves.empty() ? "1" : fullmoves);
        fen = withCounters;
    }
    const auto position = position_of_fen_text(fen, problem);
    if (!position) return false;
    into.position = *position;
    // Cleared so that a line without ce or dm does not keep the score of the line read before it.
    // For a mate only the side is kept: "dm 3" gives 1 and "dm -2" gives -1.
    into.score.reset();
    // A mate for the side to move outranks its centipawns.
    if (dm) into.score = ReadScore{ReadScore::Kind::Mate, *dm > 0 ? 1 : -1, false};
    else if (ce) into.score = ReadScore{ReadScore::Kind::Centipawns, *ce, false};
    return true;
}

// The FEN is judged before the score, so a line with both wrong reports the FEN. Scores are marked
// as told for White, unlike those of EPD, which are for the side to move.
bool read_scored_text_line(std::string_view line, LinePosition& into, std::string& problem) {
    const std::size_t first = line.find('|');
    if (first == std::string_view::npos) {
        problem = "holds no \"FEN | score\"";
        return false;
    }
    const std::size_t second = line.find('|', first + 1);
    // In "F | 17 | 0.5" the bars stand at 2 and 7, so 7 - 2 - 1 = 4 characters are taken and
    // trimmed to "17". Without a second bar the score runs to the line's end.
    const std::string_view scoreText =
        trimmed(line.substr(first + 1, second == std::string_view::npos ? std::string_view::npos : second - first - 1));
    const auto position = position_of_fen_text(line.substr(0, first), problem);
    if (!position) return false;
    into.position = *position;
    into.score.reset();
    into.result.clear();
    // "#-3" gives -1, a mate by Black; the number of moves is dropped.
    if (const auto side = mate_side_of(scoreText)) {
        into.score = ReadScore{ReadScore::Kind::Mate, *side, true};
    } else if (const auto value = centipawns_of(scoreText, ScoreUnits::Centipawns)) {
        into.score = ReadScore{ReadScore::Kind::Centipawns, *value, true};
    } else {
        problem = "has a score that is no number: `" + std::string(scoreText) + "'";
        return false;
    }
    if (second != std::string_view::npos) {
        const std::string_view resultText = trimmed(line.substr(second + 1));
        into.result = result_of_text(resultText);
        // An empty result field is allowed and means unknown; text that cannot be read is refused.
        if (into.result.empty() && !resultText.empty()) {
            problem = "has a result that is none of 1.0, 0.5, 0.0: `" + std::string(resultText) + "'";
            return false;
        }
    }
    return true;
}
