/*
 * Reads the position at the front of a log or EPD line and explains what is wrong with it. The
 * fields are checked as text first, in the order they stand, then the board is built and the rules
 * that need the pieces are tested on it. The first failure fills the problem and returns without a
 * position. A line that passes gets its position, plus a note in change when the board writes the
 * fields differently from how they were given.
 */
#include "gen/score/fen_line.h"

#include "chess/game_rules.h"

#include <sstream>
#include <vector>

namespace {

// Empty text is refused, so that a missing number does not pass as one.
bool allDigits(const std::string& text) {
    if (text.empty()) return false;
    for (char c : text)
        if (c < '0' || c > '9') return false;
    return true;
}

std::string quoted(const std::string& text) { return "`" + text + "'"; }

// What is wrong with a placement field, or "".
std::string placementProblem(const std::string& placement) {
    // Starts with one empty rank and opens another at each slash, so the count is one more than
    // the number of slashes, and a trailing slash shows up as an extra empty rank.
    std::vector<std::string> ranks(1);
    for (char c : placement) {
        if (c == '/') ranks.emplace_back();
        else ranks.back().push_back(c);
    }
    // Must come before the loop, which indexes eight ranks without asking how many there are.
    if (ranks.size() != 8)
        return "placement: " + std::to_string(ranks.size()) + (ranks.size() == 1 ? " rank" : " ranks") + ", not 8";
    int whiteKings = 0, blackKings = 0;
    for (std::size_t r = 0; r < 8; ++r) {
        // A FEN lists rank 8 first, so index 0 is rank 8 and index 7 is rank 1.
        const int rank = 8 - static_cast<int>(r);
        int squares = 0;
        for (char c : ranks[r]) {
            // 9 is taken as a count too, so it is reported as a rank of too many squares; 0 falls
            // through and is reported as no piece.
            if (c >= '1' && c <= '9') {
                squares += c - '0';
                continue;
            }
            if (std::string("pnbrqkPNBRQK").find(c) == std::string::npos)
                return "placement: " + quoted(std::string(1, c)) + " is no piece";
            if ((c == 'p' || c == 'P') && (rank == 1 || rank == 8))
                return "placement: a pawn on rank " + std::to_string(rank);
            // Kings are only counted here and judged after all ranks, so a badly formed rank is
            // reported before a wrong number of kings.
            whiteKings += c == 'K', blackKings += c == 'k';
            ++squares;
        }
        // Catches short and long ranks alike: 4P2 adds up to 4 + 1 + 2 = 7 and is refused.
        if (squares != 8) return "placement: rank " + std::to_string(rank) + " holds " + std::to_string(squares) + " squares, not 8";
    }
    if (whiteKings != 1) return "placement: " + std::to_string(whiteKings) + " white kings, not 1";
    if (blackKings != 1) return "placement: " + std::to_string(blackKings) + " black kings, not 1";
    return "";
}

std::string castlingProblem(const std::string& castling) {
    if (castling == "-") return "";
    for (std::size_t i = 0; i < castling.size(); ++i) {
        if (std::string("KQkq").find(castling[i]) == std::string::npos)
            return "castling: " + quoted(castling) + " holds a letter other than K, Q, k and q";
        // Looks only behind the current letter, so each pair is compared once. The order of the
        // letters is not checked: qK passes, KQK does not.
        if (castling.find(castling[i], i + 1) != std::string::npos)
            return "castling: " + quoted(castling) + " names a right twice";
    }
    return "";
}

// The en-passant square must be on the rank a pawn of the side not to move
// passes with its double step, and that pawn must stand just past it, the
// square it came from empty.
std::string enPassantFieldProblem(const std::string& square, bool whiteToMove) {
    if (square == "-") return "";
    if (square.size() != 2 || square[0] < 'a' || square[0] > 'h' || square[1] < '1' || square[1] > '8')
        return "en passant: " + quoted(square) + " is no square";
    // With White to move the last double step was Black's, from rank 7 to rank 5, so the square
    // passed is on rank 6. With Black to move it is on rank 3.
    if (square[1] != (whiteToMove ? '6' : '3'))
        return "en passant: " + quoted(square) + " is not on rank " + (whiteToMove ? "6" : "3") + ", where a pawn of " +
               (whiteToMove ? "Black" : "White") + " passes";
    return "";
}

std::string enPassantPawnProblem(const chess::Position& position) {
    if (position.enPassant == chess::kNoSquare) return "";
    const bool white = position.whiteToMove;
    const int passed = position.enPassant;
    // Squares count from a1 = 0, eight to a rank. With White to move and e6 (44), the black pawn
    // must stand on e5 (36), and e7 (52), where it came from, must be empty. The rank check on the
    // field keeps both neighbours on the board.
    const int pawnAt = passed + (white ? -8 : 8);
    const int cameFrom = passed + (white ? 8 : -8);
    // Pieces are signed, Black's negative, and 0 is an empty square.
    if (position.board[pawnAt] != (white ? -chess::kPawn : chess::kPawn) || position.board[passed] != 0 ||
        position.board[cameFrom] != 0) {
        const std::string square = {static_cast<char>('a' + passed % 8), static_cast<char>('1' + passed / 8)};
        return "en passant: " + quoted(square) + ", but no pawn has just moved two squares past it";
    }
    return "";
}

}  // namespace

PositionLine read_position_line(const std::string& line) {
    PositionLine read;
    // Everything from the first bracket on, such as a score and a result, is left out. Without a
    // bracket find gives npos, and substr then takes the whole line.
    std::istringstream words(line.substr(0, line.find('[')));
    std::vector<std::string> fields;
    std::string word;
    while (fields.size() < 6 && words >> word) fields.push_back(word);
    if (fields.size() < 4) {
        read.problem = fields.empty() ? "holds no FEN"
                                      : std::to_string(fields.size()) + (fields.size() == 1 ? " field" : " fields") +
                                            " where a FEN has at least 4 (placement, side, castling, en passant)";
        return read;
    }
    // Assigns and tests in one step: the problem is stored in the answer and stays empty when the
    // field is sound. The checks below follow the same pattern.
    if ((read.problem = placementProblem(fields[0])).size()) return read;
    if (fields[1] != "w" && fields[1] != "b") {
        read.problem = "side to move: " + quoted(fields[1]) + ", not w or b";
        return read;
    }
    if ((read.problem = castlingProblem(fields[2])).size()) return read;
    if ((read.problem = enPassantFieldProblem(fields[3], fields[1] == "w")).size()) return read;
    // Counters stand after the four fields when the next word is a number;
    // anything else there is an EPD operation.
    const bool counters = fields.size() > 4 && (fields[4][0] == '-' || fields[4][0] == '+' || allDigits(fields[4].substr(0, 1)));
    // The clocks a position gets when the line gives none, since the board is built from all six
    // fields.
    std::string clocks = " 0 1";
    if (counters) {
        // At most nine digits, which fits a 32-bit number. A sign gets this far only to be refused
        // here, so -1 is reported as a bad clock instead of being taken for an EPD operation.
        if (!allDigits(fields[4]) || fields[4].size() > 9) {
            read.problem = "clocks: the half-move clock " + quoted(fields[4]) + " is no count of plies";
            return read;
        }
        // The order of the tests matters: the field must exist, be all digits and be short before
        // stol may read it, or stol could throw.
        if (fields.size() < 6 || !allDigits(fields[5]) || fields[5].size() > 9 || std::stol(fields[5]) < 1) {
            read.problem = "clocks: " + (fields.size() < 6 ? std::string("no move number after the half-move clock")
                                                           : "the move number " + quoted(fields[5]) + " is no number from 1");
            return read;
        }
        clocks = " " + fields[4] + " " + fields[5];
    }
    const std::string given = fields[0] + " " + fields[1] + " " + fields[2] + " " + fields[3];
    const auto position = chess::Position::from_fen(given + clocks);
    if (!position) {
        // Every field was found sound above: nothing is left for the board to refuse.
        read.problem = "no position a game can reach";
        return read;
    }
    // Needs the built board, as the text check could only judge the square's name and rank.
    if ((read.problem = enPassantPawnProblem(*position)).size()) return read;
    // A position where the side to move could take the king cannot follow from a legal move.
    if (chess::mover_left_in_check(*position)) {
        read.problem = std::string("the side that has just moved, ") + (position->whiteToMove ? "Black" : "White") +
                       ", stands in check";
        return read;
    }
    // Set only after every check has passed, so a read with a problem has no position.
    read.position = position;
    const std::string written = position->fen();
    const std::string writtenFields = counters ? written : position->placement_fen();
    // Like is compared with like: all six fields when the line gave clocks, otherwise only the
    // first four, so that the added 0 1 is not reported as a change.
    if (writtenFields != (counters ? given + clocks : given)) {
        std::istringstream writtenWords(written);
        std::string placement, side, castling;
        writtenWords >> placement >> side >> castling;
        // A dash is one character long but names no right, so it counts as 0. KQkq written as kq
        // goes from 4 to 2 and is reported as lost rights; an equal count gets the general
        // wording.
        const auto rights = [](const std::string& text) { return text == "-" ? std::size_t{0} : text.size(); };
        read.change = rights(castling) < rights(fields[2])
                          ? "castling rights " + quoted(fields[2]) + " written as " + quoted(castling) +
                                ": a king or rook has left its square"
                          : "written as " + quoted(writtenFields);
    }
    return read;
}

// For callers that need no reason: any problem comes back as an empty optional, and a change in
// the writing is dropped.
std::optional<chess::Position> position_of_line(const std::string& line) { return read_position_line(line).position; }
