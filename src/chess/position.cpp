/*
 * Reads a position from FEN text, writes it back and plays moves on it. from_fen fills a fresh
 * Position field by field and returns nothing at the first thing it refuses, so a caller never
 * sees a half-read one. after changes a copy while reading the old state from the original, so one
 * position can be the start of many lines. Squares are numbered from a1 = 0 to h8 = 63, and pieces
 * are positive for White and negative for Black.
 */
#include "chess/position.h"

#include <cctype>
#include <cstdlib>
#include <sstream>

namespace chess {

namespace {


// Files and ranks count from 0: square 28 is file 4, rank 3, which is e4.
int fileOf(Square square) { return square % 8; }
int rankOf(Square square) { return square / 8; }
Square at(int file, int rank) { return rank * 8 + file; }

// Lower case is Black and gives a negative piece; 0 means the letter names no piece, and from_fen
// then refuses the text.
int pieceOfLetter(char c) {
    const char* letters = "pnbrqk";
    for (int type = kPawn; type <= kKing; ++type) {
        if (c == letters[type - 1]) return -type;
        if (c == std::toupper(static_cast<unsigned char>(letters[type - 1]))) return type;
    }
    return 0;
}

// Adding 6 moves -6..6 onto the indices 0..12: 5 picks index 11, 'Q', and -5 picks index 1, 'q'.
char letterOfPiece(int piece) { return "kqrbnp.PNBRQK"[piece + 6]; }

std::string squareText(Square square) {
    return {static_cast<char>('a' + fileOf(square)), static_cast<char>('1' + rankOf(square))};
}

// Where the corners' rooks and the kings start: castling rights go with them.
constexpr Square kWhiteKing = 4, kBlackKing = 60;
// In the order of Position::castling, since both are indexed by the same right.
constexpr Square kRookCorners[4] = {7, 0, 63, 56};  // the corner of each castling right

}  // namespace

std::string move_text(const Move& move) {
    std::string text = squareText(move.from) + squareText(move.to);
    if (move.promotion) text.push_back("pnbrqk"[move.promotion - 1]);
    return text;
}

Position Position::start() { return *from_fen(kStartFen); }

std::optional<Position> Position::from_fen(const std::string& fen) {
    std::istringstream fields(fen);
    std::string placement, side, castling, enPassant;
    if (!(fields >> placement >> side >> castling >> enPassant)) return std::nullopt;
    Position position;
    // FEN lists the board from the eighth rank down, each rank from the a-file.
    int rank = 7;
    int file = 0;
    for (char c : placement) {
        if (c == '/') {
            // A rank must be full before the next begins, and a slash after the lowest rank would
            // lead to squares below the board.
            if (file != 8 || rank == 0) return std::nullopt;
            --rank;
            file = 0;
        } else if (c >= '1' && c <= '8') {
            file += c - '0';
            if (file > 8) return std::nullopt;
        } else if (const int piece = pieceOfLetter(c)) {
            // Checked before the write: a ninth piece would land on another rank, or past the
            // array from the top one.
            if (file >= 8) return std::nullopt;
            position.board[at(file++, rank)] = piece;
        } else {
            return std::nullopt;
        }
    }
    // No slash follows the last rank, so its width is checked here.
    if (rank != 0 || file != 8) return std::nullopt;
    int whiteKings = 0;
    int blackKings = 0;
    for (Square s = 0; s < 64; ++s) {
        whiteKings += position.board[s] == kKing;
        blackKings += position.board[s] == -kKing;
        // A pawn never stands on its first or last rank.
        if (std::abs(position.board[s]) == kPawn && (rankOf(s) == 0 || rankOf(s) == 7)) return std::nullopt;
    }
    if (whiteKings != 1 || blackKings != 1) return std::nullopt;
    if (side != "w" && side != "b") return std::nullopt;
    position.whiteToMove = side == "w";
    if (castling != "-") {
        for (char c : castling) {
            const std::string rights = "KQkq";
            const auto right = rights.find(c);
            if (right == std::string::npos) return std::nullopt;
            // The letter's place in "KQkq" is the index of its right: 'q' sets castling[3].
            position.castling[right] = true;
        }
    }
    // A right whose king or rook is not at home cannot be used; it is dropped.
    for (int right = 0; right < 4; ++right) {
        const bool white = right < 2;
        if (position.board[white ? kWhiteKing : kBlackKing] != (white ? kKing : -kKing) ||
            position.board[kRookCorners[right]] != (white ? kRook : -kRook))
            position.castling[right] = false;
    }
    if (enPassant != "-") {
        // The skipped square lies behind the pawn that just moved: on rank 6 when White is to
        // move, on rank 3 when Black is.
        if (enPassant.size() != 2 || enPassant[0] < 'a' || enPassant[0] > 'h' ||
            enPassant[1] != (position.whiteToMove ? '6' : '3'))
            return std::nullopt;
        position.enPassant = at(enPassant[0] - 'a', enPassant[1] - '1');
    }
    // The counters come as a pair: a halfmove clock without a move number is refused.
    if (fields >> position.halfmoveClock) {
        if (!(fields >> position.fullmoveNumber) || position.halfmoveClock < 0 || position.fullmoveNumber < 1)
            return std::nullopt;
    } else {
        position.halfmoveClock = 0;
        position.fullmoveNumber = 1;
    }
    return position;
}

std::string Position::placement_fen() const {
    std::string text;
    text.reserve(96);  // the longest FEN with its counters: one allocation
    for (int rank = 7; rank >= 0; --rank) {
        int empty = 0;
        for (int file = 0; file < 8; ++file) {
            const int piece = board[at(file, rank)];
            if (!piece) {
                ++empty;
                continue;
            }
            if (empty) text += static_cast<char>('0' + empty);
            empty = 0;
            text += letterOfPiece(piece);
        }
        // Empty squares that reach the h-file have no piece after them to write their count, so it
        // is written here; an empty rank gives "8".
        if (empty) text += static_cast<char>('0' + empty);
        if (rank) text += '/';
    }
    text += whiteToMove ? " w " : " b ";
    std::string rights;
    for (int right = 0; right < 4; ++right)
        if (castling[right]) rights += "KQkq"[right];
    text += rights.empty() ? "-" : rights;
    text += ' ';
    text += enPassant == kNoSquare ? "-" : squareText(enPassant);
    return text;
}

std::string Position::fen() const {
    std::string text = placement_fen();
    text += ' ';
    text += std::to_string(halfmoveClock);
    text += ' ';
    text += std::to_string(fullmoveNumber);
    return text;
}

Position Position::after(const Move& move) const {
    Position next = *this;
    const int piece = board[move.from];
    const int type = std::abs(piece);
    // False for en passant, whose target is empty; the clock still restarts below because a pawn
    // moved.
    const bool capture = board[move.to] != 0;
    next.board[move.to] = move.promotion ? (piece > 0 ? move.promotion : -move.promotion) : piece;
    next.board[move.from] = 0;
    next.enPassant = kNoSquare;
    if (type == kPawn) {
        if (move.to == enPassant) next.board[at(fileOf(move.to), rankOf(move.from))] = 0;  // the pawn taken en passant
        // The mean of both squares is the one skipped: e2 (12) to e4 (28) gives e3 (20).
        if (std::abs(rankOf(move.to) - rankOf(move.from)) == 2) next.enPassant = (move.from + move.to) / 2;
    }
    if (type == kKing && std::abs(fileOf(move.to) - fileOf(move.from)) == 2) {
        // Castling: the rook jumps over the king.
        const int rank = rankOf(move.from);
        const bool kingSide = fileOf(move.to) == 6;
        // The rook is copied before its corner is cleared; the king itself has been moved above.
        next.board[at(kingSide ? 5 : 3, rank)] = next.board[at(kingSide ? 7 : 0, rank)];
        next.board[at(kingSide ? 7 : 0, rank)] = 0;
    }
    // A right is lost when its king or rook moves, or the rook is taken.
    for (int right = 0; right < 4; ++right) {
        const Square king = right < 2 ? kWhiteKing : kBlackKing;
        // One move can cost several rights: a king's move ends both of its side's, and a rook
        // going from h1 to take on h8 ends one of each side.
        if (move.from == king || move.from == kRookCorners[right] || move.to == kRookCorners[right])
            next.castling[right] = false;
    }
    next.halfmoveClock = type == kPawn || capture ? 0 : halfmoveClock + 1;
    if (!whiteToMove) ++next.fullmoveNumber;
    next.whiteToMove = !whiteToMove;
    return next;
}

// The text must match move_text exactly: a promotion needs its lower-case letter ("e7e8q"), and
// castling is the king's own step ("e1g1").
std::optional<Move> Position::legal_move(const std::string& text) const {
    for (const Move& move : legal_moves())
        if (move_text(move) == text) return move;
    return std::nullopt;
}

}  // namespace chess
