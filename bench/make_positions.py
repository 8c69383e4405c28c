"""Writes N distinct made-up positions as log lines to standard output, for
benchmarks of velmar-gen mix: boards of two kings and 2 to 30 other pieces on
random squares (no chess legality), each with both sides to move and the 16
sets of castling rights (32 positions a board), and a score. Their lines are
as long as real ones (about 60 bytes). The same N and seed give the same
lines."""
import random
import sys

PIECES = "PPPPPPPPNNBBRRQppppppppnnbbrrq"


def board(rng):
    squares = ["."] * 64
    cells = rng.sample(range(64), 2 + rng.randint(2, 30))
    squares[cells[0]], squares[cells[1]] = "K", "k"
    for cell in cells[2:]:
        squares[cell] = rng.choice(PIECES)
    ranks = []
    for rank in range(8):
        text, empty = "", 0
        for c in squares[rank * 8:rank * 8 + 8]:
            if c == ".":
                empty += 1
                continue
            if empty:
                text += str(empty)
            text, empty = text + c, 0
        ranks.append(text + (str(empty) if empty else ""))
    return "/".join(ranks)


def main():
    count = int(sys.argv[1])
    rng = random.Random(int(sys.argv[2]) if len(sys.argv) > 2 else 1)
    out = sys.stdout
    batch = []
    rights = ["".join(c for i, c in enumerate("KQkq") if bits >> i & 1) or "-" for bits in range(16)]
    written = 0
    while written < count:
        text = board(rng)
        for variant in range(min(32, count - written)):
            batch.append("%s %s %s - 0 %d [%d]\n" % (text, "wb"[variant & 1], rights[variant >> 1], 1 + written % 90,
                                                    rng.randint(-1500, 1500)))
            written += 1
        if len(batch) >= 10000:
            out.write("".join(batch))
            batch = []
    out.write("".join(batch))


main()
