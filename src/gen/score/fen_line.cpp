#include "gen/score/fen_line.h"

#include "chess/game_rules.h"

#include <sstream>
#include <vector>

namespace {

bool allDigits(const std::string& text) {
    if (text.empty()) return false;
    for (char c : text)
        if (c < '0' || c > '9') return false;
    return true;
}

}  // namespace

std::optional<chess::Position> position_of_line(const std::string& line) {
    std::istringstream words(line.substr(0, line.find('[')));
    std::vector<std::string> fields;
    std::string word;
    while (fields.size() < 6 && words >> word) fields.push_back(word);
    if (fields.size() < 4) return std::nullopt;
    std::string fen = fields[0] + " " + fields[1] + " " + fields[2] + " " + fields[3];
    if (fields.size() == 6 && allDigits(fields[4]) && allDigits(fields[5])) fen += " " + fields[4] + " " + fields[5];
    else fen += " 0 1";
    const auto position = chess::Position::from_fen(fen);
    if (!position || chess::mover_left_in_check(*position)) return std::nullopt;
    return position;
}
