// The legal moves of a position: each kind of piece's moves in the order of
// its steps, each checked against the king's safety with sets of squares
// (bitboard.h) instead of making the move and looking for checks.
#include "chess/bitboard.h"
#include "chess/position.h"

namespace chess {

namespace {

constexpr int kKnightSteps[8][2] = {{1, 2}, {2, 1}, {2, -1}, {1, -2}, {-1, -2}, {-2, -1}, {-2, 1}, {-1, 2}};
constexpr int kKingSteps[8][2] = {{1, 0}, {1, 1}, {0, 1}, {-1, 1}, {-1, 0}, {-1, -1}, {0, -1}, {1, -1}};
// Rays in the order the moves are written: a bishop's, then a rook's; a
// queen takes both.
constexpr Direction kBishopRays[4] = {kNorthEast, kSouthEast, kNorthWest, kSouthWest};
constexpr Direction kRookRays[4] = {kEast, kWest, kNorth, kSouth};
constexpr int kDirectionStep[8] = {8, 1, 9, 7, -8, -1, -9, -7};  // by Direction
constexpr PieceType kPromotions[4] = {kQueen, kRook, kBishop, kKnight};

// The squares a knight's or king's steps reach from each square, in the
// order of the steps.
struct StepTargets {
    Square squares[64][8] = {};
    int counts[64] = {};
    template <std::size_t N>
    constexpr explicit StepTargets(const int (&steps)[N][2]) {
        for (Square s = 0; s < 64; ++s)
            for (const auto& step : steps) {
                const int file = s % 8 + step[0];
                const int rank = s / 8 + step[1];
                if (file >= 0 && file < 8 && rank >= 0 && rank < 8) squares[s][counts[s]++] = rank * 8 + file;
            }
    }
};
constexpr StepTargets kKnightTargets(kKnightSteps);
constexpr StepTargets kKingTargets(kKingSteps);

// Writes the legal moves of one position, piece by piece, into sink(move).
template <class Sink>
class Generator {
public:
    Generator(const Position& position, MoveSet set, Sink& sink)
        : p_(position), sets_(position.board), sink_(sink), tacticalOnly_(set == MoveSet::Tactical) {
        us_ = position.whiteToMove ? 0 : 1;
        sign_ = position.whiteToMove ? 1 : -1;
        occupied_ = sets_.occupied();
        king_ = sets_.kings[us_];
        if (king_ != kNoSquare) {
            checkers_ = sets_.attackers(king_, 1 - us_, occupied_);
            for (int d = 0; d < 8; ++d) kingLines_ |= kRays[d][king_];
        }
    }

    void run() {
        for (Square from = 0; from < 64; ++from) {
            const int piece = p_.board[from] * sign_;
            if (piece <= 0) continue;
            switch (piece) {
                case kPawn: pawnMoves(from); break;
                case kKnight: stepMoves(from, kKnightTargets, kKnight); break;
                case kKing: stepMoves(from, kKingTargets, kKing); break;
                case kBishop: rayMoves(from, kBishopRays, kBishop); break;
                case kRook: rayMoves(from, kRookRays, kRook); break;
                default:
                    rayMoves(from, kBishopRays, kQueen);
                    rayMoves(from, kRookRays, kQueen);
                    break;
            }
        }
        if (!tacticalOnly_) castlingMoves();
    }

private:
    // Whether the mover's king stands unattacked once the piece of `type`
    // went from `from` to `to`, taking what stands on `taken` (no square:
    // nothing). Only a king move, a move out of a check, an en-passant
    // capture or a move off a line through the king can expose the king.
    bool keepsKingSafe(Square from, Square to, PieceType type, Square taken) const {
        if (king_ == kNoSquare) return true;
        const bool enPassant = taken != to && taken != kNoSquare;
        if (type != kKing && !checkers_ && !enPassant && !(kingLines_ & square_bit(from))) return true;
        const Bitboard takenBit = taken == kNoSquare ? 0 : square_bit(taken);
        const Bitboard after = (occupied_ & ~square_bit(from) & ~takenBit) | square_bit(to);
        return !(sets_.attackers(type == kKing ? to : king_, 1 - us_, after) & ~takenBit);
    }

    // Writes the move when it is of the set asked for and legal.
    void offer(Square from, Square to, PieceType type, int promotion = 0) {
        const bool takes = p_.board[to] != 0;
        if (tacticalOnly_ && !takes && !promotion) return;
        if (keepsKingSafe(from, to, type, takes ? to : kNoSquare)) sink_(Move{from, to, promotion});
    }

    void pawnMoves(Square from) {
        const Square forward = from + 8 * sign_;
        const bool promotes = forward / 8 == (us_ == 0 ? 7 : 0);
        const auto pawnMove = [&](Square to, Square taken) {
            if (tacticalOnly_ && !promotes && taken == kNoSquare) return;
            if (!keepsKingSafe(from, to, kPawn, taken)) return;
            if (!promotes) {
                sink_(Move{from, to, 0});
                return;
            }
            for (PieceType type : kPromotions) sink_(Move{from, to, type});
        };
        if (p_.board[forward] == 0) {
            pawnMove(forward, kNoSquare);
            const int startRank = us_ == 0 ? 1 : 6;
            if (!tacticalOnly_ && from / 8 == startRank && p_.board[forward + 8 * sign_] == 0 &&
                keepsKingSafe(from, forward + 8 * sign_, kPawn, kNoSquare))
                sink_(Move{from, forward + 8 * sign_, 0});
        }
        for (int side : {-1, 1}) {
            const int file = from % 8 + side;
            if (file < 0 || file > 7) continue;
            const Square to = forward + side;
            if (p_.board[to] * sign_ < 0) {
                pawnMove(to, to);
            } else if (to == p_.enPassant && p_.board[to] == 0 && p_.board[to - 8 * sign_] == -sign_ * kPawn) {
                // The pawn taken en passant stands beside the one taking it.
                pawnMove(to, to - 8 * sign_);
            }
        }
    }

    void stepMoves(Square from, const StepTargets& targets, PieceType type) {
        for (int k = 0; k < targets.counts[from]; ++k) {
            const Square to = targets.squares[from][k];
            if (p_.board[to] * sign_ <= 0) offer(from, to, type);
        }
    }

    void rayMoves(Square from, const Direction (&rays)[4], PieceType type) {
        for (const Direction ray : rays) {
            const int length = std::popcount(kRays[ray][from]);
            for (int k = 1; k <= length; ++k) {
                const Square to = from + k * kDirectionStep[ray];
                const int target = p_.board[to] * sign_;
                if (target > 0) break;  // one's own piece
                offer(from, to, type);
                if (target < 0) break;
            }
        }
    }

    // The right, empty squares between king and rook, and no attacked
    // square on the king's way, its start and end included.
    void castlingMoves() {
        const int home = us_ == 0 ? 0 : 56;
        const Square king = home + 4;
        if (king_ != king || checkers_) return;
        for (int side = 0; side < 2; ++side) {
            if (!p_.castling[2 * us_ + side]) continue;
            const bool kingSide = side == 0;
            const Bitboard between = kingSide ? square_bit(home + 5) | square_bit(home + 6)
                                              : square_bit(home + 1) | square_bit(home + 2) | square_bit(home + 3);
            if (occupied_ & between) continue;
            const Square passed = home + (kingSide ? 5 : 3);
            const Square to = home + (kingSide ? 6 : 2);
            const Square rookFrom = home + (kingSide ? 7 : 0);
            const Bitboard after = occupied_ ^ square_bit(king) ^ square_bit(to) ^ square_bit(rookFrom) ^ square_bit(passed);
            if (sets_.attackers(passed, 1 - us_, occupied_) || sets_.attackers(to, 1 - us_, after)) continue;
            sink_(Move{king, to, 0});
        }
    }

    const Position& p_;
    const PieceSets sets_;
    Sink& sink_;
    const bool tacticalOnly_;
    int us_ = 0;    // 0 White, 1 Black
    int sign_ = 1;  // the sign of the mover's pieces on the board
    Bitboard occupied_ = 0;
    Square king_ = kNoSquare;  // the mover's king
    Bitboard checkers_ = 0;    // the pieces that give check
    Bitboard kingLines_ = 0;   // every square a queen on the king's square would see on an empty board
};

template <class Sink>
void generate(const Position& position, MoveSet set, Sink&& sink) {
    Generator<Sink> generator(position, set, sink);
    generator.run();
}

}  // namespace

std::vector<Move> Position::legal_moves() const {
    std::vector<Move> moves;
    moves.reserve(48);
    generate(*this, MoveSet::All, [&](const Move& move) { moves.push_back(move); });
    return moves;
}

void Position::legal_moves(MoveList& moves, MoveSet set) const {
    moves.clear();
    generate(*this, set, [&](const Move& move) { moves.push(move); });
}

bool Position::attacked(Square square, bool white) const {
    const PieceSets sets(board);
    return sets.attackers(square, white ? 0 : 1, sets.occupied()) != 0;
}

bool Position::in_check() const {
    const PieceSets sets(board);
    const int us = whiteToMove ? 0 : 1;
    return sets.kings[us] != kNoSquare && sets.attackers(sets.kings[us], 1 - us, sets.occupied()) != 0;
}

std::uint64_t perft(const Position& position, int depth) {
    if (depth == 0) return 1;
    MoveList moves;
    position.legal_moves(moves);
    if (depth == 1) return moves.size();
    std::uint64_t nodes = 0;
    for (const Move& move : moves) nodes += perft(position.after(move), depth - 1);
    return nodes;
}

}  // namespace chess
