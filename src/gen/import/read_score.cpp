/*
 * Turns score text into whole centipawns or a mate for one side, without floating point. The two
 * comment readers cut the score out of its surroundings and pass it to scoreOfText, which tries a
 * mate and then a number and records whose viewpoint it is. Text that does not fit yields nothing
 * rather than a guess. read_log_score then hands a score that was read on to log_score.
 */
#include "gen/import/read_score.h"


namespace {

// Checked after each digit, so the running value stays far inside 64 bits, even after the
// hundredfold step for pawns.
constexpr std::int64_t kMostCentipawns = 1000000000;

bool isDigit(char c) { return c >= '0' && c <= '9'; }

std::string_view trimmed(std::string_view text) {
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) text.remove_suffix(1);
    return text;
}

}  // namespace

// Pawns "-1.165": the whole part gives 100, the digits 1 and 6 add 10 and 6, the 5 rounds 116 up
// to 117, and the sign makes it -117. Centipawns "17.6" keeps no decimals, so the 6 rounds 17 up
// to 18.
std::optional<std::int64_t> centipawns_of(std::string_view text, ScoreUnits units) {
    bool negative = false;
    if (!text.empty() && (text.front() == '+' || text.front() == '-')) {
        negative = text.front() == '-';
        text.remove_prefix(1);
    }
    std::int64_t whole = 0;
    std::size_t at = 0;
    for (; at < text.size() && isDigit(text[at]); ++at) {
        whole = whole * 10 + (text[at] - '0');
        if (whole > kMostCentipawns) return std::nullopt;
    }
    const std::size_t wholeDigits = at;
    // The fraction's digits that count (two for pawns, none for
    // centipawns), then the one that rounds.
    const int kept = units == ScoreUnits::Pawns ? 2 : 0;
    std::int64_t value = whole;
    for (int i = 0; i < kept; ++i) value *= 10;
    std::size_t fractionDigits = 0;
    if (at < text.size() && text[at] == '.') {
        ++at;
        // The worth of the next kept digit: for pawns it starts at 10 and falls to 1.
        std::int64_t scale = 1;
        for (int i = 1; i < kept; ++i) scale *= 10;
        for (; at < text.size() && isDigit(text[at]); ++at, ++fractionDigits) {
            const int digit = text[at] - '0';
            if (static_cast<int>(fractionDigits) < kept) {
                value += digit * scale;
                scale /= 10;
            } else if (static_cast<int>(fractionDigits) == kept && digit >= 5) {
                ++value;  // half away from zero: the sign comes after
            }
        }
    }
    // All the text must be used and hold a digit somewhere: ".5" and "5." pass, while "+", "." and
    // "1.2x" do not.
    if (at != text.size() || wholeDigits + fractionDigits == 0) return std::nullopt;
    // Needed again after scaling: 10000001 pawns pass the check on the whole part but make
    // 1000000100 centipawns.
    if (value > kMostCentipawns) return std::nullopt;
    return negative ? -value : value;
}

// Gives 1 or -1 for the side that mates, and drops the distance. A sign may stand before the mark,
// after it or in both places, where two minuses cancel: "-M5" and "#-5" both give -1.
std::optional<std::int64_t> mate_side_of(std::string_view text) {
    bool negative = false;
    if (!text.empty() && (text.front() == '+' || text.front() == '-')) {
        negative = text.front() == '-';
        text.remove_prefix(1);
    }
    if (text.empty() || (text.front() != '#' && text.front() != 'M')) return std::nullopt;
    text.remove_prefix(1);
    // "#-3": the sign may stand after the mark too.
    if (!text.empty() && (text.front() == '+' || text.front() == '-')) {
        if (text.front() == '-') negative = !negative;
        text.remove_prefix(1);
    }
    if (text.empty() || text.size() > 6) return std::nullopt;
    bool zero = true;
    for (char c : text) {
        if (!isDigit(c)) return std::nullopt;
        zero = zero && c == '0';
    }
    // A distance of zero names no side that is yet to mate.
    if (zero) return std::nullopt;
    return negative ? -1 : 1;
}

namespace {

std::optional<ReadScore> scoreOfText(std::string_view text, ScoreUnits units, bool forWhite) {
    if (const auto side = mate_side_of(text)) return ReadScore{ReadScore::Kind::Mate, *side, forWhite};
    if (const auto value = centipawns_of(text, units)) return ReadScore{ReadScore::Kind::Centipawns, *value, forWhite};
    return std::nullopt;
}

}  // namespace

std::optional<ReadScore> eval_command_score(std::string_view comment, ScoreUnits units) {
    const std::size_t command = comment.find("[%eval");
    if (command == std::string_view::npos) return std::nullopt;
    // Six is the length of "[%eval".
    std::string_view rest = comment.substr(command + 6);
    const std::size_t close = rest.find(']');
    if (close == std::string_view::npos) return std::nullopt;
    rest = trimmed(rest.substr(0, close));
    // "[%eval 2.5,11]": a depth may follow the score.
    rest = trimmed(rest.substr(0, rest.find(',')));
    // Always told for White, whoever is to move.
    return scoreOfText(rest, units, true);
}

// In "+1.16/8 0.022s" the text before the slash is the score, 116 centipawns when read in pawns,
// and the 8 is the depth. The score is for the side that was to move.
std::optional<ReadScore> engine_comment_score(std::string_view comment, ScoreUnits units) {
    comment = trimmed(comment);
    const std::size_t slash = comment.find('/');
    if (slash == std::string_view::npos || slash == 0 || slash + 1 >= comment.size() || !isDigit(comment[slash + 1]))
        return std::nullopt;
    // The depth ends at a space, a comma or the comment's end.
    std::size_t at = slash + 1;
    while (at < comment.size() && isDigit(comment[at])) ++at;
    // Turns away "1/2-1/2", where a '-' follows the digit after the slash.
    if (at < comment.size() && comment[at] != ' ' && comment[at] != ',' && comment[at] != '\t') return std::nullopt;
    // In pawns its writers always write the decimals ("0.00"): a bare
    // "1/2" is some other comment.
    const std::string_view score = comment.substr(0, slash);
    if (units == ScoreUnits::Pawns && score.find('.') == std::string_view::npos && !mate_side_of(score))
        return std::nullopt;
    return scoreOfText(score, units, false);
}

// The side is passed on as Black only when the score is the mover's own and Black is to move. A
// mate arrives here as 1 or -1, and its size comes from mateScore.
LogScore read_log_score(const ReadScore& score, bool whiteToMove, std::int64_t mateScore) {
    const EngineScore asEngines{score.kind == ReadScore::Kind::Mate ? EngineScore::Kind::Mate : EngineScore::Kind::Centipawns,
                                score.value};
    // A score told for White is one told for a side to move that is White.
    return log_score(asEngines, score.forWhite || whiteToMove, mateScore);
}
