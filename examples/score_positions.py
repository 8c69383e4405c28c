#!/usr/bin/env python3
"""Scores the positions of a log file with a trained network, lists those it
misjudges most, and encodes them into the network's inputs.

    PYTHONPATH=build/python /usr/bin/python3 examples/score_positions.py net.bpn data/test/held-out.log
"""
import sys

import numpy as np
import velmar


def main(network_file, log_file):
    net = velmar.Network.load(network_file)
    print(net)
    with open(log_file) as log:
        lines = log.read().splitlines()

    scores = net.score(lines)  # one float64 per line, what velmar-score prints
    inputs, targets = velmar.encode(lines)  # (n, 262) 0/1 inputs, NaN where a line has no score
    scored = ~np.isnan(targets)
    errors = np.abs(scores[scored] - targets[scored])
    print(f"{len(lines)} positions, {inputs[:, 256].sum()} with White to move")
    print(f"mean absolute error over the {scored.sum()} with a score: {errors.mean():g}")
    print("misjudged most:")
    for i in np.flatnonzero(scored)[np.argsort(errors)[::-1][:5]]:
        print(f"  {scores[i]:>10g}  {lines[i]}")


if __name__ == "__main__":
    if len(sys.argv) != 3:
        sys.exit("usage: score_positions.py NETWORK_FILE LOG_FILE")
    main(sys.argv[1], sys.argv[2])
