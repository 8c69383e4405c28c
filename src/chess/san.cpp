/*
 * Translates between a move and its algebraic text. read_san strips the marks, takes the text
 * apart from its end (promotion, target square, capture sign) and then reads what is left as a
 * hint of the origin. It looks outward from the target for pieces that could come there and keeps
 * those whose move leaves their king unattacked; exactly one must remain. Castling goes through
 * castle instead. write_san goes the other way, using the legal moves to find the shortest clear
 * text and the position after the move for its check mark.
 */
#include "chess/san.h"

#include "chess/bitboard.h"

#include <cstdlib>

namespace chess {

namespace {

// Steps are pairs of file and rank. Each table holds the opposite of every step in it, so it
// serves to search backwards from the target.
constexpr int kKnightSteps[8][2] = {{1, 2}, {2, 1}, {2, -1}, {1, -2}, {-1, -2}, {-2, -1}, {-2, 1}, {-1, 2}};
constexpr int kKingSteps[8][2] = {{1, 0}, {1, 1}, {0, 1}, {-1, 1}, {-1, 0}, {-1, -1}, {0, -1}, {1, -1}};
constexpr int kBishopRays[4][2] = {{1, 1}, {1, -1}, {-1, 1}, {-1, -1}};
constexpr int kRookRays[4][2] = {{1, 0}, {-1, 0}, {0, 1}, {0, -1}};

int fileOf(Square square) { return square % 8; }
int rankOf(Square square) { return square / 8; }
// To be asked before at, which does not notice a file off the edge: file 8 on rank 0 would give
// square 8, a2.
bool onBoard(int file, int rank) { return file >= 0 && file < 8 && rank >= 0 && rank < 8; }
Square at(int file, int rank) { return rank * 8 + file; }

bool isFile(char c) { return c >= 'a' && c <= 'h'; }
bool isRank(char c) { return c >= '1' && c <= '8'; }

// Upper case only, so that the 'b' of "bxc3" stays a file and is not read as a bishop.
int pieceOfLetter(char c) {
    switch (c) {
        case 'N': return kKnight;
        case 'B': return kBishop;
        case 'R': return kRook;
        case 'Q': return kQueen;
        case 'K': return kKing;
        default: return 0;
    }
}

int promotionOfLetter(char c) {
    switch (c) {
        case 'N': case 'n': return kKnight;
        case 'B': case 'b': return kBishop;
        case 'R': case 'r': return kRook;
        case 'Q': case 'q': return kQueen;
        default: return 0;
    }
}

// Whether the move leaves the mover's own king unattacked, asked of the
// sets of squares before the move: the piece gone from `from` and standing
// on `to`, what it takes (`taken`: `to`, the pawn passed en passant, or no
// square) gone.
bool keepsKingSafe(const PieceSets& sets, int us, const Move& move, Square taken) {
    const Square king = sets.kings[us];
    // With no king of its own on the board, a side has nothing to expose.
    if (king == kNoSquare) return true;
    // Emptying the origin opens lines through it, and filling the target blocks lines across it,
    // so both pins and blocked checks come out right.
    Bitboard occupied = (sets.occupied() & ~square_bit(move.from)) | square_bit(move.to);
    // En passant takes two pawns off one rank: with a king on a5 and a rook on h5, exd6 clears
    // both e5 and d5 and can open the whole rank.
    if (taken != kNoSquare && taken != move.to) occupied &= ~square_bit(taken);
    // A king's move is judged on the square it goes to, with its old square empty, so it cannot
    // hide from a rook behind its own shadow.
    Bitboard attackers = sets.attackers(move.from == king ? move.to : king, 1 - us, occupied);
    // The sets still hold the taken piece; without this, capturing the piece that gives check
    // would not count as ending the check.
    if (taken != kNoSquare) attackers &= ~square_bit(taken);
    return attackers == 0;
}

// The text without what may follow a move: check and mate marks,
// annotation marks, an "e.p." written against the move.
std::string_view withoutMarks(std::string_view text) {
    // Goes first, so that marks standing before it are then stripped too: "exd6+e.p." becomes
    // "exd6".
    if (text.size() > 4 && text.substr(text.size() - 4) == "e.p.") text.remove_suffix(4);
    while (!text.empty()) {
        const char last = text.back();
        if (last != '+' && last != '#' && last != '!' && last != '?') break;
        text.remove_suffix(1);
    }
    return text;
}

SanReading castle(const Position& position, bool kingSide) {
    const bool white = position.whiteToMove;
    const int home = white ? 0 : 7;
    // The index into castling: 0 and 1 for White, 2 and 3 for Black, king side first.
    const int right = (white ? 0 : 2) + (kingSide ? 0 : 1);
    const Square king = at(4, home);
    const Move move{king, at(kingSide ? 6 : 2, home), 0};
    // The rook is not looked for: from_fen and after drop a right once its rook is not on its
    // corner.
    if (!position.castling[right] || position.board[king] != (white ? kKing : -kKing))
        return {move, SanProblem::Illegal};
    // All squares between king and rook must be empty: f and g, or b, c and d. The b-file square
    // may be attacked, as the king does not cross it.
    for (int f = kingSide ? 5 : 1; f <= (kingSide ? 6 : 3); ++f)
        if (position.board[at(f, home)] != 0) return {move, SanProblem::Illegal};
    // Not out of, through or into check.
    if (position.attacked(king, !white) || position.attacked(at(kingSide ? 5 : 3, home), !white) ||
        position.attacked(move.to, !white))
        return {move, SanProblem::Illegal};
    return {move, SanProblem::None};
}

}  // namespace

SanReading read_san(const Position& position, std::string_view text) {
    const std::string_view plain = withoutMarks(text);
    if (plain == "--" || plain == "Z0" || plain == "0000" || plain == "@@") return {{}, SanProblem::NullMove};
    if (plain == "O-O" || plain == "0-0" || plain == "o-o") return castle(position, true);
    if (plain == "O-O-O" || plain == "0-0-0" || plain == "o-o-o") return castle(position, false);

    std::string_view body = plain;
    int piece = kPawn;
    if (!body.empty() && pieceOfLetter(body.front())) {
        piece = pieceOfLetter(body.front());
        body.remove_prefix(1);
    }
    int promotion = 0;
    // Three characters at least, so that a bare square is never cut: "e8Q" has a target left once
    // its letter is gone.
    if (piece == kPawn && body.size() >= 3 && promotionOfLetter(body.back())) {
        promotion = promotionOfLetter(body.back());
        body.remove_suffix(1);
        if (body.back() == '=') body.remove_suffix(1);
    }
    if (body.size() < 2 || !isFile(body[body.size() - 2]) || !isRank(body.back())) return {{}, SanProblem::Unreadable};
    const Square to = at(body[body.size() - 2] - 'a', body.back() - '1');
    body.remove_suffix(2);
    bool capture = false;
    if (!body.empty() && (body.back() == 'x' || body.back() == ':' || body.back() == '-')) {
        // A dash, as in "e2-e4", claims no capture but does not rule one out for a piece.
        capture = body.back() != '-';
        body.remove_suffix(1);
    }
    // What is left tells where the piece comes from: a file, a rank or both.
    int fromFile = -1;
    int fromRank = -1;
    // The file is read before the rank: "Qh4xe1" leaves "h4" here, giving file 7 and rank 3, while
    // "R1e2" leaves only rank 0.
    if (!body.empty() && isFile(body.front())) fromFile = body.front() - 'a', body.remove_prefix(1);
    if (!body.empty() && isRank(body.front())) fromRank = body.front() - '1', body.remove_prefix(1);
    if (!body.empty()) return {{}, SanProblem::Unreadable};

    const bool white = position.whiteToMove;
    const int sign = white ? 1 : -1;
    const int own = sign * piece;
    const int target = position.board[to];
    // The product is positive when both have the same sign, and 0 on an empty square.
    if (target * sign > 0) return {{}, SanProblem::Illegal};  // one's own piece stands there
    const int lastRank = white ? 7 : 0;
    // A pawn must promote on the last rank and nowhere else: "e8" and "e7=Q" are both refused.
    if (piece == kPawn && (rankOf(to) == lastRank) != (promotion != 0)) return {{}, SanProblem::Illegal};

    Square candidates[16];
    int found = 0;
    // Keeps a square only if the right piece stands on it and the hints agree. At most eight
    // squares are offered, one for each step or ray, so the array does not fill.
    const auto consider = [&](Square from) {
        if (position.board[from] != own) return;
        if (fromFile >= 0 && fileOf(from) != fromFile) return;
        if (fromRank >= 0 && rankOf(from) != fromRank) return;
        if (found < 16) candidates[found++] = from;
    };
    const int file = fileOf(to);
    const int rank = rankOf(to);
    // A pawn takes on the en-passant square only the pawn that has just
    // passed it: a position's square without that pawn behind it takes nothing.
    const bool enPassantCapture = piece == kPawn && target == 0 && to == position.enPassant &&
                                  onBoard(file, rank - sign) && position.board[at(file, rank - sign)] == -own;
    switch (piece) {
        case kPawn: {
            // The rank a pawn comes from, one step back from the target as its side moves.
            const int behind = rank - sign;
            if (!onBoard(file, behind)) return {{}, SanProblem::Illegal};
            if (fromFile < 0 || fromFile == file) {
                // A push: to an empty square, one step or two from the start rank.
                if (target != 0 || capture) return {{}, SanProblem::Illegal};
                // The nearer pawn comes first because it blocks the one behind: with pawns on e2
                // and e3, "e4" is the move from e3.
                if (position.board[at(file, behind)] == own) {
                    consider(at(file, behind));
                } else if (position.board[at(file, behind)] == 0 && rank == (white ? 3 : 4)) {
                    consider(at(file, behind - sign));
                }
            } else {
                // A pawn takes only from a neighbouring file, and the text must name it: without a
                // file, "d6" is read as a push.
                if (std::abs(fromFile - file) != 1) return {{}, SanProblem::Illegal};
                if (target == 0 && !enPassantCapture) return {{}, SanProblem::Illegal};
                consider(at(fromFile, behind));
            }
            break;
        }
        case kKnight:
        case kKing: {
            const auto& steps = piece == kKnight ? kKnightSteps : kKingSteps;
            for (const auto& step : steps)
                if (onBoard(file + step[0], rank + step[1])) consider(at(file + step[0], rank + step[1]));
            break;
        }
        default: {
            // The first piece on each ray from the target is the only one
            // that can reach it along that ray.
            const auto slide = [&](const int (&rays)[4][2]) {
                for (const auto& ray : rays) {
                    for (int f = file + ray[0], r = rank + ray[1]; onBoard(f, r); f += ray[0], r += ray[1]) {
                        // An empty square lets the ray go on; the first piece met ends it, whether
                        // or not consider keeps it.
                        if (position.board[at(f, r)] == 0) continue;
                        consider(at(f, r));
                        break;
                    }
                }
            };
            if (piece == kBishop || piece == kQueen) slide(kBishopRays);
            if (piece == kRook || piece == kQueen) slide(kRookRays);
        }
    }
    // An "x" must take something, while a piece's capture written without one passes.
    if (capture && target == 0 && !enPassantCapture) return {{}, SanProblem::Illegal};

    // Built once, since each candidate is tested against the same position.
    const PieceSets sets(position.board);
    const int us = white ? 0 : 1;
    SanReading reading{{}, SanProblem::Illegal};
    int legal = 0;
    for (int c = 0; c < found; ++c) {
        const Move move{candidates[c], to, promotion};
        const bool enPassant = enPassantCapture && fileOf(move.from) != file;
        // The pawn taken en passant stands beside the mover, not on the target: e5 to d6 takes on
        // d5.
        const Square taken = enPassant ? at(file, rankOf(move.from)) : target != 0 ? to : kNoSquare;
        // A pinned piece drops out here, so it does not make the text ambiguous.
        if (!keepsKingSafe(sets, us, move, taken)) continue;
        // The first legal candidate is kept and the rest only counted; with none, the reading
        // stays Illegal.
        if (++legal == 1) reading = {move, SanProblem::None};
    }
    if (legal > 1) return {{}, SanProblem::Ambiguous};
    return reading;
}

// Each text is written to follow the move's own text in a sentence.
const char* san_problem_text(SanProblem problem) {
    switch (problem) {
        case SanProblem::None: return "is a legal move";
        case SanProblem::Unreadable: return "is no move";
        case SanProblem::NullMove: return "is a null move, which no position can follow";
        case SanProblem::Illegal: return "is not a legal move";
        case SanProblem::Ambiguous: return "could be more than one move";
    }
    return "is no move";
}

std::string write_san(const Position& position, const Move& move) {
    const int piece = std::abs(position.board[move.from]);
    std::string text;
    if (piece == kKing && std::abs(fileOf(move.to) - fileOf(move.from)) == 2) {
        text = fileOf(move.to) == 6 ? "O-O" : "O-O-O";
    } else {
        // A pawn that leaves its file takes, on an empty square too (en passant).
        const bool capture = position.board[move.to] != 0 || (piece == kPawn && fileOf(move.to) != fileOf(move.from));
        if (piece == kPawn) {
            // The file is written even when only one pawn could take, because read_san takes a
            // pawn move without it for a push.
            if (capture) text += static_cast<char>('a' + fileOf(move.from));
        } else {
            text += "PNBRQK"[piece - 1];
            bool others = false, sameFile = false, sameRank = false;
            // Only legal moves count as rivals, which agrees with read_san: a pinned knight forces
            // no extra letter.
            for (const Move& other : position.legal_moves()) {
                if (other.to != move.to || other.from == move.from || position.board[other.from] != position.board[move.from])
                    continue;
                others = true;
                sameFile = sameFile || fileOf(other.from) == fileOf(move.from);
                sameRank = sameRank || rankOf(other.from) == rankOf(move.from);
            }
            // The file alone is preferred ("Nbd7"), then the rank if a rival shares the file
            // ("R1e2"). Both are needed when rivals share each: queens on h1 and e4 beside one on
            // h4 give "Qh4e1".
            if (others && (!sameFile || sameRank)) text += static_cast<char>('a' + fileOf(move.from));
            if (others && sameFile) text += static_cast<char>('1' + rankOf(move.from));
        }
        if (capture) text += 'x';
        text += static_cast<char>('a' + fileOf(move.to));
        text += static_cast<char>('1' + rankOf(move.to));
        if (move.promotion) {
            text += '=';
            text += "PNBRQK"[move.promotion - 1];
        }
    }
    const Position next = position.after(move);
    // In the next position the opponent is to move: in check with no legal move is mate. The moves
    // are generated only after a check.
    if (next.in_check()) text += next.legal_moves().empty() ? '#' : '+';
    return text;
}

}  // namespace chess
