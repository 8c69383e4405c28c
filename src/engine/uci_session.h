// The UCI protocol as velmar-engine speaks it, reading commands from one
// stream and writing answers to another, so that tests can script a whole
// exchange without a process.
//
// Commands: uci, isready, ucinewgame, setoption, position startpos|fen ...
// [moves ...], go (depth, nodes, movetime, wtime, btime, winc, binc,
// movestogo, infinite), stop, quit; debug, register and ponderhit are
// taken and ignored. A command the engine cannot follow gets an
// `info string` saying why, and the engine goes on as before it. A command
// that changes what a search works on (position, go, setoption, ...)
// waits for the search under way to end, and stops one that would never.
//
// A search runs on a thread of its own, so that `stop`, `isready` and
// `quit` are read while it thinks; it writes its `info` lines and always a
// `bestmove` (0000 when the side to move has no legal move). Every line
// goes out whole and at once: one writer at a time, under outMutex_.
#pragma once

#include "chess/position.h"
#include "engine/engine_options.h"
#include "engine/evaluator.h"
#include "engine/search.h"
#include "engine/time_budget.h"
#include "engine/transposition_table.h"

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <iosfwd>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace engine {

class UciSession {
public:
    UciSession(std::ostream& out, EngineOptions options);
    // Stops a search under way (its bestmove is written) and waits for it.
    ~UciSession();
    UciSession(const UciSession&) = delete;
    UciSession& operator=(const UciSession&) = delete;

    // Readies the evaluation the options ask for now (reading the
    // network): empty when done, else why it cannot be had.
    std::string prepare();

    // Answers commands from `in` until `quit` or the end of the input. At
    // the end of the input a search under way runs to its limit (an
    // infinite one is stopped); `quit` stops it at once.
    void run(std::istream& in);

    // Answers one command line; false for `quit`.
    bool command(const std::string& line);

private:
    void write(const std::string& line);
    void info(const std::string& text) { write("info string " + text); }

    void answerUci();
    void setOption(const std::vector<std::string>& words);
    void setPosition(const std::vector<std::string>& words);
    void go(const std::vector<std::string>& words);
    // Ends the search under way, if any, and waits for its bestmove.
    void stopSearch();
    // Waits for the search under way to reach its limit; an infinite one
    // has none, and is stopped.
    void finishSearch();
    // The evaluator the options ask for, made or read when they changed;
    // the material count, with an info line, when the network cannot be had.
    Evaluator& evaluator();
    void searchThread(GoRequest request);

    std::ostream& out_;
    std::mutex outMutex_;  // held while a line is written, by whichever thread writes it

    // Written by the thread that reads commands, only while no search runs.
    EngineOptions options_;
    chess::Position position_ = chess::Position::start();
    std::vector<std::uint64_t> gameKeys_;  // the keys of the positions before position_, oldest first
    std::unique_ptr<Evaluator> evaluator_;
    EngineOptions evaluatorMadeFor_;  // the options evaluator_ was made for
    TranspositionTable table_;
    unsigned tableMegabytes_ = 0;
    std::unique_ptr<Search> search_;  // made again with every new evaluator_

    std::thread searching_;
    bool searchingInfinite_ = false;  // whether the search of searching_ is one with no limit
    std::atomic<bool> stop_{false};
    // An infinite search that ran out of depth waits here for `stop`.
    std::mutex stopMutex_;
    std::condition_variable stopped_;
};

}  // namespace engine
