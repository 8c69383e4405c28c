// Arbitrary bytes up to a "\n" as one log line, through load_position
// as a training run reads it. What must always hold: no read past the line
// (it is copied into a buffer of exactly its size, so AddressSanitizer sees
// any), and inputs only 0 or 1 and the score in expected[0] for a line that
// is accepted; a refused line leaves the score alone. Its material is the
// chess rules' count of the placement field after its leading spaces.
#include "chess/material.h"
#include "data/line_material.h"
#include "data/position_encoding.h"
#include "net/network.h"

#include "fuzz_support.h"

#include <cstdint>

using namespace fuzz_support;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const OneLine line = firstLine(data, size);

    // One network for every input: its input vector keeps what earlier
    // lines wrote, as in a training run.
    static BPN net(1);
    net.expected[0] = 7.0;
    const bool accepted = load_position(net, line.text.get(), line.size, true);
    if (!accepted) {
        require(net.expected[0] == 7.0);
        return 0;
    }
    for (double value : net.layers[0].outputs[0]) require(value == 0.0 || value == 1.0);
    // Without a score to read, a line needs no more fields, only fewer.
    require(load_position(net, line.text.get(), line.size, false));
    std::size_t start = 0;
    while (start < line.size && line.text[start] == ' ') ++start;
    require(line_material(line.text.get(), line.size, LineKind::Log) ==
            chess::material_of_placement(line.text.get() + start, line.size - start));
    return 0;
}
