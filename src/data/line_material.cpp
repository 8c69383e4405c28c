#include "data/line_material.h"

#include "chess/material.h"

namespace {

// The material of every square code of the inputs: a black piece's bit,
// then the piece kind in three bits (pawn 1 ... king 6; 7, with the black
// bit, an empty square).
struct CodeMaterial {
    int values[16];
    constexpr CodeMaterial() : values() {
        for (unsigned code = 0; code < 16; ++code) {
            const unsigned kind = code & 7u;
            const int value = kind <= static_cast<unsigned>(chess::kKing) ? chess::kMaterialValue[kind] : 0;
            values[code] = (code & 8u) ? -value : value;
        }
    }
};
constexpr CodeMaterial kCodeMaterial;

constexpr std::size_t kSquares = 64;

int sampleMaterial(const char* line, std::size_t length) {
    int sum = 0;
    for (std::size_t square = 0; square < kSquares && 4 * square + 4 <= length; ++square) {
        const char* code = line + 4 * square;
        const unsigned bits = (code[0] == '1' ? 8u : 0u) | (code[1] == '1' ? 4u : 0u) | (code[2] == '1' ? 2u : 0u) |
                              (code[3] == '1' ? 1u : 0u);
        sum += kCodeMaterial.values[bits];
    }
    return sum;
}

}  // namespace

int line_material(const char* line, std::size_t length, LineKind kind) {
    if (kind == LineKind::Sample) return sampleMaterial(line, length);
    // The encoder passes over spaces before the board; so does the count.
    std::size_t start = 0;
    while (start < length && line[start] == ' ') ++start;
    return chess::material_of_placement(line + start, length - start);
}
