// The text forms a sample line comes in: a log line (a FEN and a bracketed
// score) or a .bpnl line (the encoded inputs and the score).
#pragma once

enum class LineKind { Sample, Log };
