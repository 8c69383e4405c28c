#!/usr/bin/env python3
"""Trains a network two passes per file over a directory of logs, scoring it
after every pass on positions it does not learn from, prints the learning
curve as it comes and keeps the best network.

    PYTHONPATH=build/python /usr/bin/python3 examples/train_with_validation.py data/train data/test net.bpn
"""
import pathlib
import sys

import velmar


def main(train_dir, validation_dir, network_file):
    target = pathlib.Path(network_file)
    net = velmar.Network.load(target) if target.exists() else velmar.Network.create()
    print(net)

    def on_pass(row):
        print(f"pass {row['pass']:>3} {row['file']} {row['file_pass']}/2: {row['samples']} samples, "
              f"train error {row['train_error']:g}, validation error {row['validation_error']:g}, "
              f"{row['seconds']:.2f} s, {row['status']}")
        # Returning False would end the run here.
        return True

    best = target.with_suffix(".best.bpn")
    rows = net.train(train_dir, threads=2, passes=2, validate=validation_dir, on_pass=on_pass, best=best)
    net.save(target)
    lowest = min(rows, key=lambda row: row["validation_error"])
    print(f"trained network in {target}; the best, of pass {lowest['pass']} "
          f"(validation error {lowest['validation_error']:g}), in {best}")
    print("test of the trained network:", net.test(validation_dir, threads=2))


if __name__ == "__main__":
    if len(sys.argv) != 4:
        sys.exit("usage: train_with_validation.py TRAIN_DIR VALIDATION_DIR NETWORK_FILE")
    main(*sys.argv[1:])
