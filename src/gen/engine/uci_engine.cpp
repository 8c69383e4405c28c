/*
 * Holds a UCI conversation with one engine process. The constructor does the handshake and sets
 * the options; after that each search sends a position and a go, then reads lines up to bestmove,
 * keeping the last exact score seen on the way. Every wait goes through readLine with a fixed
 * deadline and the stop flag, so a silent engine ends in EngineFailure and a stop in
 * EngineStopped. Replies carry no mark of the command they answer, so each must be read before the
 * next command is sent.
 */
#include "gen/engine/uci_engine.h"

#include "gen/engine/engine_failure.h"

#include <algorithm>
#include <charconv>
#include <string_view>

namespace {

// The words of a line, one at a time: an engine prints several lines a
// search, so they are split in place rather than through a stream.
class Words {
public:
    // Only a view is kept: the line must outlive this object and the words taken from it.
    explicit Words(std::string_view line) : rest_(line) {}
    bool next(std::string_view& word) {
        const auto begin = rest_.find_first_not_of(" \t");
        if (begin == std::string_view::npos) return false;
        rest_.remove_prefix(begin);
        // The last word has no blank after it; npos is cut to the size left, so that remove_prefix
        // stays in range.
        const auto end = std::min(rest_.find_first_of(" \t"), rest_.size());
        word = rest_.substr(0, end);
        rest_.remove_prefix(end);
        return true;
    }
    // An empty view means the end of the line, since a real word is never empty.
    std::string_view next() {
        std::string_view word;
        return next(word) ? word : std::string_view();
    }

private:
    std::string_view rest_;
};

// The text must be a number to its last character: "-35" is read, while "12x", "+5" and an empty
// text give nothing.
std::optional<std::int64_t> wholeNumber(std::string_view text) {
    std::int64_t value = 0;
    const char* end = text.data() + text.size();
    const auto [stop, error] = std::from_chars(text.data(), end, value);
    // No engine scores beyond a billion; such a number is garbage.
    if (error != std::errc() || stop != end || value > 1000000000 || value < -1000000000) return std::nullopt;
    return value;
}

std::string quoted(const std::string& line) {
    constexpr std::size_t kShown = 80;
    std::string shown;
    // The cast keeps bytes above 127 as they are; as a signed char they would be negative and turn
    // into "?".
    for (char c : line.substr(0, kShown)) shown.push_back(static_cast<unsigned char>(c) < 32 ? '?' : c);
    return "`" + shown + (line.size() > kShown ? "...'" : "'");
}

}  // namespace

std::string engine_name(const EngineSettings& engine) {
    std::string name;
    for (const std::string& word : engine.argv) name += (name.empty() ? "" : " ") + word;
    return name;
}

// Nothing returned with malformed false means a line to skip; malformed is set only for a score
// that cannot be read. "info depth 8 score cp 34 pv e2e4" gives 34 centipawns, and the same line
// with "lowerbound" after the 34 gives nothing.
std::optional<EngineScore> exact_score_of_info(const std::string& line, bool& malformed) {
    malformed = false;
    Words words(line);
    std::string_view word;
    if (!words.next(word) || word != "info") return std::nullopt;
    std::optional<EngineScore> score;
    bool bound = false;
    while (words.next(word)) {
        // The rest of an "info string" line is free text.
        if (word == "string") break;
        if (word == "multipv") {
            // Scores of second and later variations must not replace that of the best one.
            if (words.next() != "1") return std::nullopt;
        } else if (word == "score") {
            const std::string_view kind = words.next();
            const std::string_view number = words.next();
            const auto value = wholeNumber(number);
            if ((kind != "cp" && kind != "mate") || !value) {
                malformed = true;
                return std::nullopt;
            }
            score = EngineScore{kind == "cp" ? EngineScore::Kind::Centipawns : EngineScore::Kind::Mate, *value};
        } else if (word == "lowerbound" || word == "upperbound") {
            // Only noted here, so that a malformed score further along the line is still found.
            bound = true;
        }
    }
    if (bound) return std::nullopt;
    return score;
}

// The options wait for uciok, and readyok shows that the engine has worked through them. When a
// step throws, process_ is already built and its destructor ends the child.
UciEngine::UciEngine(const EngineSettings& settings, const std::atomic<int>* stop)
    : settings_(settings), stop_(stop), process_(settings.argv) {
    waitForUciok();
    process_.send("setoption name Threads value 1");
    process_.send("setoption name Hash value " + std::to_string(settings_.hashMegabytes));
    for (const auto& [name, value] : settings_.options) process_.send("setoption name " + name + " value " + value);
    process_.send("isready");
    waitFor("readyok", std::chrono::steady_clock::now() + settings_.timeout);
}

void UciEngine::newGame() {
    process_.send("ucinewgame");
    process_.send("isready");
    waitFor("readyok", std::chrono::steady_clock::now() + settings_.timeout);
}

SearchResult UciEngine::search(const std::string& startFen, const std::vector<std::string>& moves) {
    // A depth other than 0 wins over nodes. The deadline covers the whole search, however many
    // info lines arrive.
    return search(startFen, moves,
                  settings_.depth != 0 ? "depth " + std::to_string(settings_.depth)
                                       : "nodes " + std::to_string(settings_.nodes),
                  std::chrono::steady_clock::now() + settings_.timeout);
}

SearchResult UciEngine::search(const std::string& startFen, const std::vector<std::string>& moves,
                               const std::string& goArguments, std::chrono::steady_clock::time_point deadline) {
    std::string position = "position fen " + startFen;
    if (!moves.empty()) {
        position += " moves";
        for (const std::string& move : moves) position += " " + move;
    }
    // One write for both lines: one wake-up of the engine.
    process_.send(position + "\ngo " + goArguments);
    SearchResult result;
    for (;;) {
        const std::string line = process_.readLine(deadline, stop_);
        if (line.compare(0, 5, "info ") == 0) {
            bool malformed = false;
            // A line without an exact score leaves the earlier one in place.
            if (auto score = exact_score_of_info(line, malformed)) result.score = score;
            if (malformed) throw EngineFailure("printed a score that is no number: " + quoted(line));
            continue;
        }
        Words words(line);
        if (words.next() != "bestmove") continue;
        result.bestMove = std::string(words.next());
        // Only a missing word is refused: "bestmove (none)" is returned as the move "(none)".
        if (result.bestMove.empty()) throw EngineFailure("printed a bestmove without a move: " + quoted(line));
        return result;
    }
}

// Reads on to the bestmove of the search under way; left unread, it would be taken for the answer
// to the next search. An engine that does not print it within a second causes an EngineFailure.
void UciEngine::abandonSearch() {
    process_.send("stop");
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(1);
    for (;;)
        if (Words(process_.readLine(deadline, stop_)).next() == "bestmove") return;
}

void UciEngine::waitForUciok() {
    const auto limit = kUciAnswerLimit;
    try {
        process_.send("uci");
        waitFor("uciok", std::chrono::steady_clock::now() + limit);
    } catch (const EngineStopped&) {
        throw;
    } catch (const EngineFailure& failure) {
        const std::string what = failure.what();
        const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(limit).count();
        // Must match the text readLine throws at its deadline, word for word; otherwise a timeout
        // would get the message below.
        if (what == "gave no answer in time")
            throw EngineNotUci("does not speak UCI: it did not answer `uci' with `uciok' within " +
                               std::to_string(seconds) + " s");
        throw EngineNotUci("does not speak UCI: it " + what + " before answering `uci' with `uciok'");
    }
}

// Other lines, such as a banner or the option list, are dropped and do not extend the deadline.
void UciEngine::waitFor(const std::string& word, std::chrono::steady_clock::time_point deadline) {
    for (;;) {
        const std::string line = process_.readLine(deadline, stop_);
        if (Words(line).next() == word) return;
    }
}

