/*
 * Sums signed piece values, either from FEN text or from a board.
 */
#include "chess/material.h"

namespace chess {

int material_of_placement(const char* text, std::size_t length) {
    int sum = 0;
    for (std::size_t c = 0; c < length && text[c] != ' ' && text[c] != '\0'; ++c) sum += material_of_letter(text[c]);
    return sum;
}

int material_balance(const Position& position) {
    int sum = 0;
    // An empty square takes the second branch and adds 0.
    for (const int piece : position.board) sum += piece > 0 ? kMaterialValue[piece] : -kMaterialValue[-piece];
    return sum;
}

}  // namespace chess
