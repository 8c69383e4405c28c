#!/usr/bin/env bash
# The demo: the main job on the bundled sample data, in a scratch directory.
# Converts the training logs, trains a fresh network over them and tests it
# on positions it has never seen.
set -euo pipefail
velmar=$(realpath "$1")
data=$(realpath "$(dirname "$0")/../data")
work=demo-run
rm -rf "$work" && mkdir -p "$work"
cp -r "$data/train" "$data/test" "$work/"
cd "$work"

run() {
  echo "\$ velmar $*"
  "$velmar" "$@"
  echo
}
run convert train
run train train net.bpn 2 5
run test test net.bpn 2
echo "A network that always answers 0 scores a mean error of about 490 on these positions."
echo "The trained network is in $work/net.bpn."
