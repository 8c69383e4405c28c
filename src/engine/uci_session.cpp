/*
 * Reads commands line by line on the caller's thread and runs each search on a second one, which
 * writes its own `info` and `bestmove` lines. The search thread reads the position, game keys,
 * table and evaluator without a lock; this holds because command() ends a search under way before
 * it handles anything that changes them. The two threads share only the output, guarded by
 * outMutex_, and the stop flag, whose change is announced under stopMutex_. Options take effect at
 * the next `go`, which rebuilds the evaluator or resizes the table where they no longer match.
 */
#include "engine/uci_session.h"

#include "chess/game_rules.h"
#include "engine/position_key.h"
#include "files/network_file.h"

#include <charconv>
#include <exception>
#include <istream>
#include <ostream>
#include <sstream>

namespace engine {

namespace {

std::vector<std::string> wordsOf(const std::string& line) {
    std::istringstream stream(line);
    std::vector<std::string> words;
    for (std::string word; stream >> word;) words.push_back(word);
    return words;
}

// Joins the words from first up to but not including last with single spaces, so runs of spaces in
// the original line come out as one.
std::string join(const std::vector<std::string>& words, std::size_t first, std::size_t last) {
    std::string text;
    for (std::size_t i = first; i < last; ++i) text += (i > first ? " " : "") + words[i];
    return text;
}

// Takes the text only if the number uses up all of it: `12` passes, while `12x`, `+12` and a value
// too big for Number do not.
template <class Number>
bool readNumber(const std::string& text, Number& out) {
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), out);
    return !text.empty() && error == std::errc() && end == text.data() + text.size();
}

// A score of 31997 is a mate 3 plies away and gives `mate 2`, counted in moves; -31998 gives `mate
// -1`.
std::string scoreText(int score) {
    if (is_mate_score(score)) return "mate " + std::to_string(mate_in_moves(score));
    return "cp " + std::to_string(score);
}

}  // namespace

UciSession::UciSession(std::ostream& out, EngineOptions options) : out_(out), options_(std::move(options)) {}

// The thread must be joined before the members it uses go, and destroying a joinable std::thread
// would end the program.
UciSession::~UciSession() { stopSearch(); }

void UciSession::write(const std::string& line) {
    // Held over the whole line and its flush, so that `readyok` cannot land in the middle of an
    // `info` line from the search thread.
    const std::lock_guard<std::mutex> lock(outMutex_);
    out_ << line << '\n';
    out_.flush();
}

// Loads the network the options name and returns an empty string, or the reason it could not.
// Either way a new or dropped evaluator takes search_ with it, since a Search holds a reference to
// the evaluator it was built with; go() makes a new one.
std::string UciSession::prepare() {
    if (options_.eval == EvalKind::Material) return "";
    if (options_.evalFile.empty()) return "no network file: give one, or set Eval to material";
    try {
        const std::unique_ptr<BPN> net = read_network(options_.evalFile, 1, WhenMissing::Refuse);
        evaluator_ = std::make_unique<Evaluator>(*net);
        evaluatorMadeFor_ = options_;
        search_.reset();
        return "";
    } catch (const std::exception& failure) {
        evaluator_.reset();
        search_.reset();
        return failure.what();
    }
}

// Gives the evaluator that fits the present options, reusing the last one while the kind, and for
// a network the file name, are unchanged. If the network cannot be loaded, the reason is reported
// and material counting steps in.
Evaluator& UciSession::evaluator() {
    const bool current = evaluator_ && evaluatorMadeFor_.eval == options_.eval &&
                         (options_.eval == EvalKind::Material || evaluatorMadeFor_.evalFile == options_.evalFile);
    if (current) return *evaluator_;
    if (options_.eval == EvalKind::Network) {
        if (const std::string problem = prepare(); problem.empty()) return *evaluator_;
        else info(problem + "; counting material instead");
    }
    evaluator_ = std::make_unique<Evaluator>();
    search_.reset();
    evaluatorMadeFor_ = options_;
    // Asked again at the next search, in case the file has come meanwhile.
    if (options_.eval == EvalKind::Network) evaluatorMadeFor_.eval = EvalKind::Material;
    return *evaluator_;
}

void UciSession::run(std::istream& in) {
    // A stream tied to the output (a program's input is tied to its output)
    // flushes it before every read, from this thread and outside outMutex_,
    // while the search thread writes: lines came out twice. The session
    // flushes every line it writes itself.
    std::ostream* const tied = in.tie(nullptr);
    // Restores the tie on both ways out of run(): after `quit` and at the end of the input.
    struct Retie {
        std::istream& in;
        std::ostream* tied;
        ~Retie() { in.tie(tied); }
    } retie{in, tied};
    for (std::string line; std::getline(in, line);)
        if (!command(line)) return;
    // A script's input ends right after its last `go`: that search runs to
    // its limit before the engine ends.
    finishSearch();
}

bool UciSession::command(const std::string& rawLine) {
    std::string line = rawLine;
    // getline strips only the '\n', so a line ending in CR LF still carries its '\r'.
    if (!line.empty() && line.back() == '\r') line.pop_back();
    const std::vector<std::string> words = wordsOf(line);
    if (words.empty()) return true;
    const std::string& verb = words[0];
    if (verb == "quit") {
        stopSearch();
        return false;
    }
    if (verb == "isready") {
        // Answered at once, during a search too.
        write("readyok");
        return true;
    }
    if (verb == "stop") {
        stopSearch();
        return true;
    }
    // These return before finishSearch(), so they leave a running search alone.
    if (verb == "ponderhit" || verb == "debug" || verb == "register") return true;
    // Anything else changes what a search works on: one under way ends
    // first, an infinite one stopped, any other let run to its limit.
    finishSearch();
    if (verb == "uci") answerUci();
    else if (verb == "setoption") setOption(words);
    else if (verb == "ucinewgame") {
        // Runs only after finishSearch(), as the search thread reads and writes the table. What
        // move ordering learned is forgotten too, if a search exists yet.
        table_.clear();
        if (search_) search_->newGame();
    } else if (verb == "position") setPosition(words);
    else if (verb == "go") go(words);
    else info("unknown command `" + verb + "'");
    return true;
}

void UciSession::answerUci() {
    write("id name velmar-engine");
    write("id author the velmar developers");
    for (const std::string& option : option_lines(options_)) write(option);
    write("uciok");
}

void UciSession::setOption(const std::vector<std::string>& words) {
    // setoption name N... [value V...]: both may hold spaces.
    std::size_t value = words.size();
    // The first `value` ends the name, so a later one belongs to the value's text: `name A B value
    // c value d` sets `A B` to `c value d`.
    for (std::size_t i = 2; i < words.size(); ++i)
        if (words[i] == "value") {
            value = i;
            break;
        }
    // value == 2 means that `value` follows `name` at once and the name is empty.
    if (words.size() < 3 || words[1] != "name" || value == 2) {
        info("setoption takes `name NAME value VALUE'");
        return;
    }
    const std::string name = join(words, 2, value);
    const std::string text = value < words.size() ? join(words, value + 1, words.size()) : "";
    if (const std::string problem = set_option(options_, name, text); !problem.empty()) info(problem);
}

// Builds the new position and its keys in locals and stores them only once each move has proved
// legal, so a bad command leaves the old game whole.
void UciSession::setPosition(const std::vector<std::string>& words) {
    std::size_t movesAt = words.size();
    for (std::size_t i = 1; i < words.size(); ++i)
        if (words[i] == "moves") {
            movesAt = i;
            break;
        }
    std::optional<chess::Position> start;
    // `startpos` must stand alone or be followed directly by `moves`.
    if (words.size() >= 2 && words[1] == "startpos" && (movesAt == 2 || words.size() == 2)) {
        start = chess::Position::start();
    } else if (words.size() >= 2 && words[1] == "fen") {
        const std::string fen = join(words, 2, movesAt);
        start = chess::Position::from_fen(fen);
        if (!start || chess::mover_left_in_check(*start)) {
            info("position: `" + fen + "' is no position a game can reach; the position is left as it was");
            return;
        }
    } else {
        info("position takes `startpos' or `fen FEN', then `moves' and moves; the position is left as it was");
        return;
    }
    chess::Position position = *start;
    std::vector<std::uint64_t> keys;
    // Without `moves`, movesAt is words.size() and the loop does not run.
    for (std::size_t i = movesAt + 1; i < words.size(); ++i) {
        const auto move = position.legal_move(words[i]);
        if (!move) {
            info("position: `" + words[i] + "' is no legal move in " + position.fen() +
                 "; the position is left as it was");
            return;
        }
        // Taken before the move is made, so the keys run from the oldest position to the one just
        // before position_, which itself is left out. The search's repetition test counts back
        // from the end of this list and relies on that.
        keys.push_back(position_key(position));
        position = position.after(*move);
    }
    position_ = position;
    gameKeys_ = std::move(keys);
}

void UciSession::go(const std::vector<std::string>& words) {
    GoRequest request;
    for (std::size_t i = 1; i < words.size(); ++i) {
        const std::string& word = words[i];
        if (word == "infinite") {
            request.infinite = true;
            continue;
        }
        if (word == "ponder") continue;
        if (word == "searchmoves") {
            // Steps over the moves listed after searchmoves, so that they are not reported one by
            // one as unknown words.
            info("go: searchmoves is not followed; every move is searched");
            while (i + 1 < words.size() && position_.legal_move(words[i + 1]).has_value()) ++i;
            continue;
        }
        const bool known = word == "depth" || word == "nodes" || word == "movetime" || word == "wtime" ||
                           word == "btime" || word == "winc" || word == "binc" || word == "movestogo" ||
                           word == "mate";
        if (!known) {
            info("go: `" + word + "' is not followed");
            continue;
        }
        std::int64_t number = 0;
        if (i + 1 >= words.size() || !readNumber(words[i + 1], number)) {
            info("go: " + word + " takes a whole number" +
                 (i + 1 < words.size() ? ", not `" + words[i + 1] + "'" : "") + "; it is not followed");
            if (i + 1 < words.size() && !readNumber(words[i + 1], number)) ++i;
            continue;
        }
        ++i;
        // A negative time counts as 0; a clock of 0 without an increment still leaves the search
        // its least limits of 1 ms.
        const std::chrono::milliseconds time{std::max<std::int64_t>(number, 0)};
        // At least 1, because a depth of 0 means no limit. The same goes for nodes. A mate in n
        // moves is turned into a depth of 2n plies, so `mate 3` searches to depth 6.
        if (word == "depth") request.depth = static_cast<int>(std::clamp<std::int64_t>(number, 1, kMaxDepth));
        else if (word == "nodes") request.nodes = static_cast<std::uint64_t>(std::max<std::int64_t>(number, 1));
        else if (word == "movetime") request.moveTime = time;
        else if (word == "wtime") request.whiteTime = time;
        else if (word == "btime") request.blackTime = time;
        else if (word == "winc") request.whiteIncrement = time;
        else if (word == "binc") request.blackIncrement = time;
        else if (word == "movestogo") request.movesToGo = static_cast<int>(std::clamp<std::int64_t>(number, 0, 1000));
        else if (word == "mate") request.depth = static_cast<int>(std::clamp<std::int64_t>(2 * number, 1, kMaxDepth));
    }
    // A `go` with nothing to end it searches until told to stop.
    if (request.depth == 0 && request.nodes == 0 && !request.moveTime && !request.whiteTime && !request.blackTime)
        request.infinite = true;
    // Must come before the test of search_ below: it may replace the evaluator and drop the search
    // that refers to the old one.
    Evaluator& chosen = evaluator();
    // Resizing empties the table, so it is done only when the option has changed; otherwise
    // results carry over from one move to the next.
    if (tableMegabytes_ != options_.hashMegabytes) {
        table_.resize(options_.hashMegabytes);
        tableMegabytes_ = options_.hashMegabytes;
    }
    if (!search_) search_ = std::make_unique<Search>(chosen, table_);
    // Cleared before the thread starts, as a flag left set by the last `stop` would end the new
    // search at once.
    stop_ = false;
    searchingInfinite_ = request.infinite;
    searching_ = std::thread(&UciSession::searchThread, this, request);
}

void UciSession::searchThread(GoRequest request) {
    const SearchLimits limits = search_limits(request, position_.whiteToMove);
    const SearchOutcome outcome =
        search_->run(position_, gameKeys_, limits, stop_, [&](const IterationReport& report) {
            // A first iteration may take less than a millisecond; the nps below then divides by 1
            // instead of 0.
            const auto milliseconds = static_cast<std::uint64_t>(report.time.count());
            std::string line = "info depth " + std::to_string(report.depth) + " seldepth " +
                               std::to_string(report.selectiveDepth) + " score " + scoreText(report.score) +
                               " nodes " + std::to_string(report.nodes) + " nps " +
                               std::to_string(report.nodes * 1000 / std::max<std::uint64_t>(milliseconds, 1)) +
                               " time " + std::to_string(milliseconds) + " pv";
            for (const chess::Move& move : report.principalVariation) line.append(" ").append(chess::move_text(move));
            write(line);
        });
    // An infinite search gives its move only when told to stop.
    if (request.infinite) {
        // Waits here even if the search reached its last depth by itself. The condition is tested
        // under the lock, so a stop that came earlier is seen without waiting.
        std::unique_lock<std::mutex> lock(stopMutex_);
        stopped_.wait(lock, [&] { return stop_.load(); });
    }
    // `0000` stands for no move, when the position has no legal one.
    write("bestmove " + (outcome.best ? chess::move_text(*outcome.best) : std::string("0000")));
}

// An infinite search would not end by itself, so joining it without a stop would block for good.
void UciSession::finishSearch() {
    if (searchingInfinite_) stopSearch();
    if (searching_.joinable()) searching_.join();
}

void UciSession::stopSearch() {
    if (!searching_.joinable()) return;
    {
        // The flag is atomic, but setting it under the lock keeps the change from falling between
        // the waiting thread's test and its sleep, where the notification would be lost.
        const std::lock_guard<std::mutex> lock(stopMutex_);
        stop_ = true;
    }
    stopped_.notify_all();
    // Returns only after the thread has written `bestmove`, so that line comes before the answer
    // to a later command.
    searching_.join();
}

}  // namespace engine
