/*
 * Replays PGN games one at a time from a stream of lines. next() takes a line, or the rest of one
 * kept in pending_, opens a game on the first text it meets, and sends tags to readTag and
 * everything else to scanMovetext. That scanner passes words to takeToken and comments to
 * takeComment, and keeps its state in members because comments and variations run over line ends.
 * The board is set up late, by startBoard, so that the tags are known first. A problem sets dead_:
 * the moves and comments that follow are skipped, but scanning goes on so that the game's result
 * is still found.
 */
#include "gen/import/pgn_reader.h"

#include "chess/game_rules.h"
#include "chess/san.h"

#include <cctype>
#include <cstdlib>

namespace {

bool isDigit(char c) { return c >= '0' && c <= '9'; }
bool isSpace(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\f' || c == '\v'; }
// '}' counts as an end too, so scanMovetext has to step over a stray one itself.
bool endsToken(char c) { return isSpace(c) || c == '{' || c == '}' || c == '(' || c == ')' || c == ';'; }

std::string_view trimmedLeft(std::string_view line) {
    while (!line.empty() && isSpace(line.front())) line.remove_prefix(1);
    return line;
}

// "[Name "..." — a tag, as opposed to a comment line that begins with "[".
bool looksLikeTag(std::string_view line) {
    if (line.size() < 2 || line[0] != '[') return false;
    std::size_t at = 1;
    while (at < line.size() && (std::isalnum(static_cast<unsigned char>(line[at])) || line[at] == '_')) ++at;
    // No name after the bracket: "[%eval 0.3]" at the start of a comment line stops here, since
    // '%' is no name character.
    if (at == 1) return false;
    while (at < line.size() && isSpace(line[at])) ++at;
    return at < line.size() && line[at] == '"';
}

// A rating tag's value: digits, or nothing ("?", "-", "").
std::optional<std::int64_t> ratingOf(const std::string& text) {
    // Six digits at most, so the sum below stays under 1000000 and cannot overflow.
    if (text.empty() || text.size() > 6) return std::nullopt;
    std::int64_t value = 0;
    for (char c : text) {
        if (!isDigit(c)) return std::nullopt;
        value = value * 10 + (c - '0');
    }
    return value;
}

// The last spelling is a second way to write a draw; resultOf turns it into "1/2-1/2".
bool isResult(std::string_view token) {
    return token == "1-0" || token == "0-1" || token == "1/2-1/2" || token == "*" || token == "\xc2\xbd-\xc2\xbd";
}

// "*" and any unknown text give "", which stands for an unknown result.
std::string resultOf(std::string_view marker) {
    if (marker == "1-0" || marker == "0-1" || marker == "1/2-1/2") return std::string(marker);
    if (marker == "\xc2\xbd-\xc2\xbd") return "1/2-1/2";
    return "";
}

}  // namespace

void PgnReader::beginGame(PgnGame& game) {
    game.number = ++games_;
    // Still right for text held in pending_: no further line is read between holding it and
    // beginning its game.
    game.firstLine = lines_.lineNumber();
    game.result.clear();
    game.whiteElo.reset();
    game.blackElo.reset();
    game.positions.clear();
    game.problem.clear();
    game.cutShort = false;
    inGame_ = true;
    hasMoves_ = started_ = dead_ = inComment_ = recordComment_ = false;
    depth_ = 0;
    fenTag_.clear();
    variantTag_.clear();
    resultTag_.clear();
}

// Returns the offset just past the closing bracket, or the line's length when there is none. That
// is always above zero, so the loop in next() that reads several tags from one line moves forward.
std::size_t PgnReader::readTag(std::string_view line, PgnGame& game) {
    // [Name "value"], the value with \" and \\ escaped; a "]" inside the
    // value belongs to it.
    std::size_t at = 1;
    while (at < line.size() && !isSpace(line[at]) && line[at] != '"') ++at;
    const std::string_view name = line.substr(1, at - 1);
    const std::size_t open = line.find('"', at);
    if (open == std::string_view::npos) return line.size();
    std::string value;
    std::size_t c = open + 1;
    for (; c < line.size() && line[c] != '"'; ++c) {
        // Steps over the backslash so that the character after it is taken as it is: an escaped
        // quote does not end the value.
        if (line[c] == '\\' && c + 1 < line.size()) ++c;
        value += line[c];
    }
    if (name == "FEN") fenTag_ = value;
    else if (name == "Variant") variantTag_ = value;
    else if (name == "Result") resultTag_ = value;
    else if (name == "WhiteElo") game.whiteElo = ratingOf(value);
    else if (name == "BlackElo") game.blackElo = ratingOf(value);
    // The search starts at the closing quote, not at the line's start, so a bracket inside the
    // value is not taken for the tag's end.
    const std::size_t close = line.find(']', c);
    return close == std::string_view::npos ? line.size() : close + 1;
}

// Called from the first move, the first comment and the game's end, whichever comes first; the FEN
// and Variant tags must have been read by then. Afterwards either dead_ is set or positions holds
// at least one entry, which playMove relies on when it calls back().
void PgnReader::startBoard(PgnGame& game) {
    if (started_) return;
    // Set before the checks, so a refused tag is judged once and later calls return at once.
    started_ = true;
    if (!variantTag_.empty() && variantTag_ != "Standard" && variantTag_ != "standard" &&
        variantTag_ != "From Position") {
        game.problem = "is a game of " + variantTag_ + ", whose rules velmar-gen does not play";
        dead_ = true;
        return;
    }
    if (fenTag_.empty()) {
        game.positions.push_back({chess::Position::start(), std::nullopt, false});
        return;
    }
    const auto position = chess::Position::from_fen(fenTag_);
    if (!position || chess::mover_left_in_check(*position)) {
        game.problem = "has a FEN tag that holds no position a game can reach";
        dead_ = true;
        return;
    }
    game.positions.push_back({*position, std::nullopt, false});
}

void PgnReader::playMove(std::string_view san, PgnGame& game) {
    // Set before any early return: next() uses it to tell a following game's tags from this game's
    // own, also when the replay has stopped.
    hasMoves_ = true;
    startBoard(game);
    if (dead_) return;
    const chess::Position& position = game.positions.back().position;
    const chess::SanReading reading = chess::read_san(position, san);
    if (reading.problem != chess::SanProblem::None) {
        // The number comes from the board, as takeToken has thrown away the one in the text.
        game.problem = "move " + std::to_string(position.fullmoveNumber) + (position.whiteToMove ? ". " : "... ") +
                       std::string(san) + " " + chess::san_problem_text(reading.problem);
        dead_ = true;
        return;
    }
    // The first position is no ply, so a size of kMostPlies + 1 means that kMostPlies moves have
    // been played and this one is too many.
    if (game.positions.size() > kMostPlies) {
        game.problem = "is longer than " + std::to_string(kMostPlies) + " plies";
        dead_ = true;
        return;
    }
    const chess::Move& move = reading.move;
    // Compared without its sign, so that one test serves both colours.
    const bool pawn = std::abs(position.board[move.from]) == chess::kPawn;
    // A pawn that leaves its file takes something, en passant too.
    game.positions.back().noisy =
        move.promotion != 0 || position.board[move.to] != 0 || (pawn && move.to % 8 != move.from % 8);
    // `position` refers into the vector and may dangle after the push_back below, so the new
    // position is built first and the old entry's noisy flag is already set.
    chess::Position next = position.after(move);
    game.positions.push_back({next, std::nullopt, false});
}

void PgnReader::takeComment(std::string_view comment, PgnGame& game) {
    // After a refused move the last position is no longer the one the comment stands beside, so
    // its score would go to the wrong place.
    if (dead_) return;
    startBoard(game);
    if (dead_ || game.positions.empty()) return;
    if (const auto score = eval_command_score(comment, units_)) {
        std::optional<ReadScore>& slot = game.positions.back().score;
        if (!slot) slot = score;
        return;
    }
    // An engine's comment scores the position its move was played from.
    if (!hasMoves_ || game.positions.size() < 2) return;
    if (const auto score = engine_comment_score(comment, units_)) {
        // With positions 0, 1 and 2 after two moves, the score goes to position 1, from which the
        // second move was played.
        std::optional<ReadScore>& slot = game.positions[game.positions.size() - 2].score;
        if (!slot) slot = score;
    }
}

void PgnReader::endGame(std::string_view marker, PgnGame& game) {
    // Gives a game without moves or comments its first position.
    startBoard(game);
    game.result = resultOf(marker);
    // A decided marker outranks the Result tag; the tag counts when the movetext ends in "*".
    if (marker == "*" && !resultTag_.empty()) game.result = resultOf(resultTag_);
    inGame_ = false;
}

PgnReader::Scan PgnReader::takeToken(std::string_view token, PgnGame& game) {
    // Tested before the move number, since "1-0" begins with a digit and would otherwise end up in
    // playMove.
    if (isResult(token)) {
        endGame(token, game);
        return Scan::Ended;
    }
    if (!token.empty() && isDigit(token.front()) && token.substr(0, 3) != "0-0") {
        // A move number, with the move glued to it or not.
        std::size_t at = 0;
        while (at < token.size() && isDigit(token[at])) ++at;
        // "12.Nf3" becomes "Nf3"; "12..." leaves nothing and is skipped.
        if (at < token.size() && token[at] == '.') {
            while (at < token.size() && token[at] == '.') ++at;
            token.remove_prefix(at);
            if (token.empty()) return Scan::Going;
        }
    }
    // A NAG, glued to its move or standing alone.
    if (const std::size_t nag = token.find('$'); nag != std::string_view::npos) token = token.substr(0, nag);
    // True for an empty token as well, which is what "$1" has become by now.
    if (token.find_first_not_of("!?+#=") == std::string_view::npos) return Scan::Going;
    playMove(token, game);
    return Scan::Going;
}

PgnReader::Scan PgnReader::scanMovetext(std::string_view line, PgnGame& game) {
    std::size_t at = 0;
    const std::size_t size = line.size();
    while (at < size) {
        if (inComment_) {
            const std::size_t close = line.find('}', at);
            if (close == std::string_view::npos) {
                if (recordComment_) {
                    // The space below stands for the line break, so that words on two lines do not
                    // run together.
                    comment_.append(line.substr(at));
                    comment_ += ' ';
                }
                return Scan::Going;
            }
            if (recordComment_) {
                comment_.append(line.substr(at, close - at));
                takeComment(comment_, game);
            }
            inComment_ = false;
            at = close + 1;
            continue;
        }
        const char c = line[at];
        if (isSpace(c)) {
            ++at;
        } else if (c == '{') {
            inComment_ = true;
            // Decided at the opening brace and kept until the closing one: comments in variations
            // or after a problem are passed over, not collected.
            recordComment_ = depth_ == 0 && !dead_;
            comment_.clear();
            ++at;
        } else if (c == ';') {
            if (depth_ == 0 && !dead_) takeComment(line.substr(at + 1), game);
            return Scan::Going;
        } else if (c == '(') {
            ++depth_;
            ++at;
        } else if (c == ')') {
            // A stray ')' must not take the depth below zero, or later comments would fail the
            // depth_ == 0 test.
            if (depth_ > 0) --depth_;
            ++at;
        } else {
            // The token loop below would stop at once on this character and never move on.
            if (c == '}') {  // a comment's end without its beginning
                ++at;
                continue;
            }
            const std::size_t start = at;
            while (at < size && !endsToken(line[at])) ++at;
            // Skips results too, so a "1-0" inside a variation does not end the game.
            if (depth_ > 0) continue;
            if (takeToken(line.substr(start, at - start), game) == Scan::Ended) {
                const std::string_view rest = trimmedLeft(line.substr(at));
                if (!rest.empty()) {
                    // What follows the result belongs to the next game and waits for the next call
                    // of next().
                    pending_.assign(rest);
                    hasPending_ = true;
                }
                return Scan::Ended;
            }
        }
    }
    return Scan::Going;
}

bool PgnReader::next(PgnGame& game) {
    std::string_view line;
    std::string held;
    for (;;) {
        if (hasPending_) {
            // Swapped out, because `line` views this text while the code below may assign a new
            // rest to pending_.
            held.swap(pending_);
            hasPending_ = false;
            line = held;
        } else if (!lines_.next(line)) {
            if (!inGame_) return false;
            // The text ends inside a game.
            startBoard(game);
            game.cutShort = true;
            inGame_ = false;
            return true;
        }
        const bool inside = inComment_ || depth_ > 0;
        const std::string_view text = trimmedLeft(line);
        // Past this test an empty text is possible only inside a comment or variation, so the
        // text.front() further down, guarded by !inside, has a character to read.
        if (!inside && (text.empty() || text.front() == '%')) continue;
        if (inGame_ && looksLikeTag(text) && (hasMoves_ || inside)) {
            // The next game's tags before this one's result: it was cut short.
            pending_.assign(text);
            hasPending_ = true;
            startBoard(game);
            game.cutShort = true;
            inGame_ = false;
            return true;
        }
        // Any text opens a game, not just a tag, so movetext without tags is read as well.
        if (!inGame_) beginGame(game);
        if (!inside && text.front() == '[') {
            // One tag a line as a rule; several are read too.
            std::string_view rest = text;
            while (looksLikeTag(rest)) rest = trimmedLeft(rest.substr(readTag(rest, game)));
            if (rest.empty()) continue;
            if (scanMovetext(rest, game) == Scan::Ended) return true;
            continue;
        }
        if (scanMovetext(text, game) == Scan::Ended) return true;
    }
}
