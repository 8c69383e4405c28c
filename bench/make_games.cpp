// Writes a PGN of made-up games in the style of the large public game
// databases, for velmar-gen import's benchmark: tags with ratings, and
// after every move a comment with an evaluation and a clock,
//   1. e4 { [%eval 0.17] [%clk 0:03:00] } 1... c5 { [%eval 0.2] [%clk 0:02:58] }
// The games are random legal games (captures a little preferred, so that
// they end as real ones do), written by velmar's own SAN writer; `distinct`
// of them are made, and written again under other tags up to `games`.
//   make_games GAMES DISTINCT > games.pgn
#include "chess/position.h"
#include "chess/san.h"
#include "gen/game_random.h"

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: make_games GAMES DISTINCT > games.pgn\n");
        return 2;
    }
    const unsigned long games = std::strtoul(argv[1], nullptr, 10);
    const unsigned long distinct = std::strtoul(argv[2], nullptr, 10);
    std::vector<std::string> movetexts;
    std::vector<std::string> results;
    for (unsigned long g = 0; g < distinct; ++g) {
        GameRandom random(1, g);
        chess::Position position = chess::Position::start();
        const unsigned long plies = 40 + random.below(100);
        std::string text;
        std::string result = random.chance(0.5) ? "1-0" : random.chance(0.5) ? "0-1" : "1/2-1/2";
        int eval = 20;
        for (unsigned long ply = 0; ply < plies; ++ply) {
            const std::vector<chess::Move> moves = position.legal_moves();
            if (moves.empty()) {
                result = !position.in_check() ? "1/2-1/2" : position.whiteToMove ? "0-1" : "1-0";
                break;
            }
            chess::Move move = moves[random.below(moves.size())];
            for (int look = 0; look < 3 && position.board[move.to] == 0; ++look) move = moves[random.below(moves.size())];
            char number[24];
            std::snprintf(number, sizeof number, "%d%s ", position.fullmoveNumber, position.whiteToMove ? "." : "...");
            text += number;
            text += chess::write_san(position, move);
            eval += static_cast<int>(random.below(61)) - 30;
            const int seconds = 180 - static_cast<int>(ply / 2) * 2;
            char comment[96];
            std::snprintf(comment, sizeof comment, " { [%%eval %s%d.%02d] [%%clk 0:%02d:%02d] } ", eval < 0 ? "-" : "",
                          std::abs(eval) / 100, std::abs(eval) % 100, seconds / 60, seconds % 60);
            text += comment;
            position = position.after(move);
        }
        movetexts.push_back(text + result);
        results.push_back(result);
    }
    for (unsigned long g = 0; g < games; ++g) {
        const unsigned long d = g % distinct;
        std::printf("[Event \"Rated Blitz game\"]\n[Site \"https://example.org/%08lu\"]\n[Date \"2026.12.18\"]\n"
                    "[White \"player%lu\"]\n[Black \"player%lu\"]\n[Result \"%s\"]\n[WhiteElo \"%lu\"]\n"
                    "[BlackElo \"%lu\"]\n[TimeControl \"180+0\"]\n[Termination \"Normal\"]\n\n%s\n\n",
                    g, g * 7 % 1000, g * 13 % 1000, results[d].c_str(), 1200 + g * 37 % 1200, 1200 + g * 53 % 1200,
                    movetexts[d].c_str());
    }
    return 0;
}
