#include "chess/position.h"

#include <cctype>
#include <cstdlib>
#include <sstream>

namespace chess {

namespace {

constexpr int kKnightSteps[8][2] = {{1, 2}, {2, 1}, {2, -1}, {1, -2}, {-1, -2}, {-2, -1}, {-2, 1}, {-1, 2}};
constexpr int kKingSteps[8][2] = {{1, 0}, {1, 1}, {0, 1}, {-1, 1}, {-1, 0}, {-1, -1}, {0, -1}, {1, -1}};
constexpr int kBishopRays[4][2] = {{1, 1}, {1, -1}, {-1, 1}, {-1, -1}};
constexpr int kRookRays[4][2] = {{1, 0}, {-1, 0}, {0, 1}, {0, -1}};

int fileOf(Square square) { return square % 8; }
int rankOf(Square square) { return square / 8; }
bool onBoard(int file, int rank) { return file >= 0 && file < 8 && rank >= 0 && rank < 8; }
Square at(int file, int rank) { return rank * 8 + file; }

int pieceOfLetter(char c) {
    const char* letters = "pnbrqk";
    for (int type = kPawn; type <= kKing; ++type) {
        if (c == letters[type - 1]) return -type;
        if (c == std::toupper(static_cast<unsigned char>(letters[type - 1]))) return type;
    }
    return 0;
}

char letterOfPiece(int piece) { return "kqrbnp.PNBRQK"[piece + 6]; }

std::string squareText(Square square) {
    return {static_cast<char>('a' + fileOf(square)), static_cast<char>('1' + rankOf(square))};
}

// Where the corners' rooks and the kings start: castling rights go with them.
constexpr Square kWhiteKing = 4, kBlackKing = 60;
constexpr Square kRookCorners[4] = {7, 0, 63, 56};  // the corner of each castling right

}  // namespace

std::string move_text(const Move& move) {
    std::string text = squareText(move.from) + squareText(move.to);
    if (move.promotion) text.push_back("pnbrqk"[move.promotion - 1]);
    return text;
}

Position Position::start() { return *from_fen("rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1"); }

std::optional<Position> Position::from_fen(const std::string& fen) {
    std::istringstream fields(fen);
    std::string placement, side, castling, enPassant;
    if (!(fields >> placement >> side >> castling >> enPassant)) return std::nullopt;
    Position position;
    int rank = 7;
    int file = 0;
    for (char c : placement) {
        if (c == '/') {
            if (file != 8 || rank == 0) return std::nullopt;
            --rank;
            file = 0;
        } else if (c >= '1' && c <= '8') {
            file += c - '0';
            if (file > 8) return std::nullopt;
        } else if (const int piece = pieceOfLetter(c)) {
            if (file >= 8) return std::nullopt;
            position.board[at(file++, rank)] = piece;
        } else {
            return std::nullopt;
        }
    }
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
        if (enPassant.size() != 2 || enPassant[0] < 'a' || enPassant[0] > 'h' ||
            enPassant[1] != (position.whiteToMove ? '6' : '3'))
            return std::nullopt;
        position.enPassant = at(enPassant[0] - 'a', enPassant[1] - '1');
    }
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

bool Position::attacked(Square square, bool white) const {
    const int sign = white ? 1 : -1;
    const int file = fileOf(square);
    const int rank = rankOf(square);
    // A pawn attacks diagonally forward: from one rank behind the square.
    const int pawnRank = rank - sign;
    for (int side : {-1, 1})
        if (onBoard(file + side, pawnRank) && board[at(file + side, pawnRank)] == sign * kPawn) return true;
    for (const auto& step : kKnightSteps)
        if (onBoard(file + step[0], rank + step[1]) && board[at(file + step[0], rank + step[1])] == sign * kKnight)
            return true;
    for (const auto& step : kKingSteps)
        if (onBoard(file + step[0], rank + step[1]) && board[at(file + step[0], rank + step[1])] == sign * kKing)
            return true;
    const auto rayHits = [&](const int (&rays)[4][2], int slider) {
        for (const auto& ray : rays) {
            for (int f = file + ray[0], r = rank + ray[1]; onBoard(f, r); f += ray[0], r += ray[1]) {
                const int piece = board[at(f, r)];
                if (!piece) continue;
                if (piece == sign * slider || piece == sign * kQueen) return true;
                break;
            }
        }
        return false;
    };
    return rayHits(kBishopRays, kBishop) || rayHits(kRookRays, kRook);
}

bool Position::in_check() const {
    const int king = whiteToMove ? kKing : -kKing;
    for (Square s = 0; s < 64; ++s)
        if (board[s] == king) return attacked(s, !whiteToMove);
    return false;
}

Position Position::after(const Move& move) const {
    Position next = *this;
    const int piece = board[move.from];
    const int type = std::abs(piece);
    const bool capture = board[move.to] != 0;
    next.board[move.to] = move.promotion ? (piece > 0 ? move.promotion : -move.promotion) : piece;
    next.board[move.from] = 0;
    next.enPassant = kNoSquare;
    if (type == kPawn) {
        if (move.to == enPassant) next.board[at(fileOf(move.to), rankOf(move.from))] = 0;  // the pawn taken en passant
        if (std::abs(rankOf(move.to) - rankOf(move.from)) == 2) next.enPassant = (move.from + move.to) / 2;
    }
    if (type == kKing && std::abs(fileOf(move.to) - fileOf(move.from)) == 2) {
        // Castling: the rook jumps over the king.
        const int rank = rankOf(move.from);
        const bool kingSide = fileOf(move.to) == 6;
        next.board[at(kingSide ? 5 : 3, rank)] = next.board[at(kingSide ? 7 : 0, rank)];
        next.board[at(kingSide ? 7 : 0, rank)] = 0;
    }
    // A right is lost when its king or rook moves, or the rook is taken.
    for (int right = 0; right < 4; ++right) {
        const Square king = right < 2 ? kWhiteKing : kBlackKing;
        if (move.from == king || move.from == kRookCorners[right] || move.to == kRookCorners[right])
            next.castling[right] = false;
    }
    next.halfmoveClock = type == kPawn || capture ? 0 : halfmoveClock + 1;
    if (!whiteToMove) ++next.fullmoveNumber;
    next.whiteToMove = !whiteToMove;
    return next;
}

std::vector<Move> Position::legal_moves() const {
    std::vector<Move> pseudo;
    const int sign = whiteToMove ? 1 : -1;
    const auto add = [&](Square from, Square to) {
        const int target = board[to];
        if (target * sign > 0) return false;  // one's own piece
        pseudo.push_back({from, to, 0});
        return target == 0;
    };
    for (Square from = 0; from < 64; ++from) {
        const int piece = board[from] * sign;
        if (piece <= 0) continue;
        const int file = fileOf(from);
        const int rank = rankOf(from);
        switch (piece) {
            case kPawn: {
                const int forward = rank + sign;
                const bool promotes = forward == (whiteToMove ? 7 : 0);
                const auto pawnMove = [&](Square to) {
                    if (!promotes) {
                        pseudo.push_back({from, to, 0});
                        return;
                    }
                    for (int type : {kQueen, kRook, kBishop, kKnight}) pseudo.push_back({from, to, type});
                };
                if (board[at(file, forward)] == 0) {
                    pawnMove(at(file, forward));
                    const int startRank = whiteToMove ? 1 : 6;
                    if (rank == startRank && board[at(file, forward + sign)] == 0) pseudo.push_back({from, at(file, forward + sign), 0});
                }
                for (int side : {-1, 1}) {
                    if (!onBoard(file + side, forward)) continue;
                    const Square to = at(file + side, forward);
                    if (board[to] * sign < 0 || to == enPassant) pawnMove(to);
                }
                break;
            }
            case kKnight:
                for (const auto& step : kKnightSteps)
                    if (onBoard(file + step[0], rank + step[1])) add(from, at(file + step[0], rank + step[1]));
                break;
            case kKing:
                for (const auto& step : kKingSteps)
                    if (onBoard(file + step[0], rank + step[1])) add(from, at(file + step[0], rank + step[1]));
                break;
            default: {
                const auto slide = [&](const int (&rays)[4][2]) {
                    for (const auto& ray : rays)
                        for (int f = file + ray[0], r = rank + ray[1]; onBoard(f, r); f += ray[0], r += ray[1])
                            if (!add(from, at(f, r))) break;
                };
                if (piece == kBishop || piece == kQueen) slide(kBishopRays);
                if (piece == kRook || piece == kQueen) slide(kRookRays);
            }
        }
    }
    // Castling: the right, empty squares between, and no attacked square on
    // the king's way, its start included.
    const int home = whiteToMove ? 0 : 7;
    const Square king = at(4, home);
    for (int side = 0; side < 2; ++side) {
        const int right = (whiteToMove ? 0 : 2) + side;
        if (!castling[right]) continue;
        const bool kingSide = side == 0;
        bool clear = true;
        for (int f = kingSide ? 5 : 1; f <= (kingSide ? 6 : 3); ++f) clear = clear && board[at(f, home)] == 0;
        if (!clear) continue;
        if (attacked(king, !whiteToMove) || attacked(at(kingSide ? 5 : 3, home), !whiteToMove)) continue;
        pseudo.push_back({king, at(kingSide ? 6 : 2, home), 0});
    }
    std::vector<Move> legal;
    for (const Move& move : pseudo) {
        Position next = after(move);
        next.whiteToMove = whiteToMove;  // whose king must not stand in check
        if (!next.in_check()) legal.push_back(move);
    }
    return legal;
}

std::optional<Move> Position::legal_move(const std::string& text) const {
    for (const Move& move : legal_moves())
        if (move_text(move) == text) return move;
    return std::nullopt;
}

std::uint64_t perft(const Position& position, int depth) {
    if (depth == 0) return 1;
    const std::vector<Move> moves = position.legal_moves();
    if (depth == 1) return moves.size();
    std::uint64_t nodes = 0;
    for (const Move& move : moves) nodes += perft(position.after(move), depth - 1);
    return nodes;
}

}  // namespace chess
