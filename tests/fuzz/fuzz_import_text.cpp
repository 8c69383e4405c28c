// Arbitrary bytes as the text of an import's input, read by the reader of
// the format its first byte picks (PGN, EPD, scored text, JSON). What must
// always hold: the readers end, never read out of their buffers, and every
// position of a game is one legal move from the one before it.
#include "gen/import/input_lines.h"
#include "gen/import/pgn_reader.h"
#include "gen/import/position_line.h"

#include "fuzz_support.h"

#include <cstdint>
#include <cstring>

using namespace fuzz_support;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) return 0;
    const int format = data[0] % 4;
    // Handed out in small pieces, so that lines and comments cross the reads.
    std::size_t at = 1;
    InputLines lines([&](char* into, std::size_t most) {
        const std::size_t count = std::min({most, size - at, std::size_t{7}});
        std::memcpy(into, data + at, count);
        at += count;
        return count;
    });
    if (format == 0) {
        PgnReader reader(lines, ScoreUnits::Pawns);
        PgnGame game;
        while (reader.next(game)) {
            for (std::size_t i = 1; i < game.positions.size(); ++i) {
                bool reached = false;
                for (const chess::Move& move : game.positions[i - 1].position.legal_moves())
                    reached = reached || game.positions[i - 1].position.after(move).fen() == game.positions[i].position.fen();
                require(reached);
            }
        }
        return 0;
    }
    const auto read = format == 1 ? read_epd_line : format == 2 ? read_scored_text_line : read_json_line;
    std::string_view line;
    LinePosition position;
    std::string problem;
    while (lines.next(line)) {
        if (read(line, position, problem)) require(!position.position.fen().empty());
        else require(!problem.empty());
    }
    return 0;
}
