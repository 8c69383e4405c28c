#include "data/line_material.h"

#include "chess/material.h"

#include <bit>
#include <cstdint>
#include <cstring>

namespace {

// The material of every character of a FEN placement field, looked up
// rather than switched on: the count runs beside every scored line.
struct LetterMaterial {
    int values[256];
    constexpr LetterMaterial() : values() {
        for (unsigned c = 0; c < 256; ++c) values[c] = chess::material_of_letter(static_cast<char>(c));
    }
};
constexpr LetterMaterial kLetterMaterial;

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

// The four characters of a square's code as its number, the first one
// highest: the low bit of each, '1' set and '0' not. On a little-endian
// machine one multiplication moves the four bits into place at once (bit 0
// of byte i to bit 27 - i); its partial products never meet, so none
// carries into another.
unsigned squareCode(const char* code) {
    if constexpr (std::endian::native == std::endian::little) {
        std::uint32_t word = 0;
        std::memcpy(&word, code, sizeof word);
        return (((word & 0x01010101u) * 0x08040201u) >> 24) & 0xFu;
    } else {
        return (code[0] & 1u) << 3 | (code[1] & 1u) << 2 | (code[2] & 1u) << 1 | (code[3] & 1u);
    }
}

int sampleMaterial(const char* line, std::size_t length) {
    int sum = 0;
    for (std::size_t square = 0; square < kSquares && 4 * square + 4 <= length; ++square)
        sum += kCodeMaterial.values[squareCode(line + 4 * square)];
    return sum;
}

}  // namespace

int line_material(const char* line, std::size_t length, LineKind kind) {
    if (kind == LineKind::Sample) return sampleMaterial(line, length);
    // The placement field as chess::material_of_placement reads it, after
    // the spaces the encoder passes over too; by table, as it runs beside
    // every scored line.
    std::size_t c = 0;
    while (c < length && line[c] == ' ') ++c;
    int sum = 0;
    for (; c < length && line[c] != ' ' && line[c] != '\0'; ++c)
        sum += kLetterMaterial.values[static_cast<unsigned char>(line[c])];
    return sum;
}
