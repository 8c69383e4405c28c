/*
 * Gives each pair of games its opening, from a list read once or from random moves made on demand.
 * fromFile checks every position as it reads, so a bad line is reported before the list can be
 * used, while random only stores its numbers. fen tells the two apart by whether the list is
 * empty, which is why fromFile refuses a file without positions.
 */
#include "gen/match/match_openings.h"

#include "chess/game_rules.h"
#include "chess/position.h"
#include "gen/game_random.h"
#include "gen/gen_error.h"

#include <fstream>
#include <sstream>

namespace {

bool allDigits(const std::string& text) {
    if (text.empty()) return false;
    for (const char c : text)
        if (c < '0' || c > '9') return false;
    return true;
}

}  // namespace

MatchOpenings MatchOpenings::fromFile(const std::string& path) {
    std::ifstream in(path);
    if (!in) throw_file_error(path, "cannot be opened");
    MatchOpenings openings;
    std::uint64_t number = 0;
    for (std::string line; std::getline(in, line);) {
        ++number;
        // Lines ending in "\r\n" leave the "\r" behind.
        if (!line.empty() && line.back() == '\r') line.pop_back();
        std::istringstream words(line);
        std::vector<std::string> fields;
        // Six words are enough to tell a FEN's counters from EPD operations; the rest of the line
        // is ignored.
        for (std::string word; fields.size() < 6 && words >> word;) fields.push_back(word);
        if (fields.empty() || fields[0][0] == '#') continue;
        const std::string where = path + ":" + std::to_string(number);
        if (fields.size() < 4) throw GenError(where + ": no position of four fields or more");
        // With "12 34" after the four fields the counters are kept; with "ce 17;" the fifth field
        // is no number, so "0 1" is used.
        std::string fen = fields[0] + " " + fields[1] + " " + fields[2] + " " + fields[3];
        // EPD carries operations where FEN has its counters.
        fen += fields.size() == 6 && allDigits(fields[4]) && allDigits(fields[5]) ? " " + fields[4] + " " + fields[5]
                                                                                  : std::string(" 0 1");
        const auto position = chess::Position::from_fen(fen);
        if (!position || chess::mover_left_in_check(*position))
            throw GenError(where + ": `" + fen + "' is no position a game can reach");
        if (position->legal_moves().empty()) throw GenError(where + ": `" + fen + "' has no legal move to play");
        openings.fens_.push_back(position->fen());
    }
    if (openings.fens_.empty()) throw GenError(path + ": holds no position");
    return openings;
}

MatchOpenings MatchOpenings::random(std::uint64_t seed, unsigned least, unsigned most) {
    MatchOpenings openings;
    openings.seed_ = seed;
    openings.least_ = least;
    openings.most_ = most;
    return openings;
}

// The generator is built anew from the seed and the pair, so the answer does not depend on which
// pairs were asked for before.
std::string MatchOpenings::fen(std::uint64_t pair) const {
    if (!fens_.empty()) return fens_[pair % fens_.size()];
    GameRandom random(seed_, pair);
    // Both ends are included: 3 and 8 give 3 plus a number from 0 to 5.
    const std::uint64_t plies = least_ + random.below(most_ - least_ + 1);
    chess::Position position = chess::Position::start();
    for (std::uint64_t ply = 0; ply < plies; ++ply) {
        const std::vector<chess::Move> legal = position.legal_moves();
        // A random opening never ends the game before it starts.
        std::vector<chess::Move> going;
        for (const chess::Move& move : legal)
            if (!position.after(move).legal_moves().empty()) going.push_back(move);
        // Every move left would end the game, so the opening stays shorter than drawn.
        if (going.empty()) break;
        position = position.after(going[random.below(going.size())]);
    }
    return position.fen();
}
