// The two scores every network must beat, over the log files given, as
// `velmar test` would count them: the mean error of answering 0 for every
// position, and of counting the material (chess/material.h). Lines that a
// test run skips are skipped here too.
//
//   velmar_baselines FILE.log...
#include "chess/material.h"
#include "data/file_run.h"
#include "data/line_reader.h"
#include "data/position_encoding.h"
#include "net/network.h"

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: velmar_baselines FILE.log...\n");
        return 2;
    }
    double zero = 0, material = 0;
    std::uint64_t lines = 0;
    std::vector<double> inputs(kInputCount);
    for (int i = 1; i < argc; ++i) {
        LineReader reader;
        if (!reader.open(argv[i])) {
            std::fprintf(stderr, "velmar_baselines: cannot read %s\n", argv[i]);
            return 1;
        }
        std::vector<LineRef> batch;
        while (reader.nextBatch(batch, 4096))
            for (const LineRef& line : batch) {
                double score = 0;
                if (!EncodeLogInputs(line.text, line.length, inputs.data(), inputs.size(), &score)) continue;
                zero += line_error(score, 0);
                material += line_error(score, chess::material_of_placement(line.text, line.length));
                ++lines;
            }
    }
    if (lines == 0) return 1;
    std::printf("answering 0\t%g\ncounting material\t%g\n", zero / static_cast<double>(lines),
                material / static_cast<double>(lines));
    return 0;
}
