"""Scores the lines of a file with the Python module, as a script would:
reads them, loads the network, gets the scores as an array. Appends the
seconds of the score call alone to RECORD when given.
    python_score.py NETWORK_FILE LINES_FILE [RECORD]"""
import sys
import time

import numpy  # noqa: F401  (imported by any script that uses the arrays; not the score call's cost)
import velmar

net = velmar.Network.load(sys.argv[1])
# Lines as bytes: a file read and split without decoding, which score takes
# as it takes str.
with open(sys.argv[2], "rb") as positions:
    lines = positions.read().split(b"\n")
if lines and not lines[-1]:
    lines.pop()
start = time.perf_counter()
scores = net.score(lines)
seconds = time.perf_counter() - start
assert len(scores) == len(lines)
if len(sys.argv) > 3:
    with open(sys.argv[3], "a") as record:
        record.write("%.6f\n" % seconds)
