#!/usr/bin/env bash
# The demo: the main job on the bundled sample data, in a scratch directory.
# Converts the training logs, trains a fresh network over them and tests it
# on positions it has never seen, then shows its scores of a few of them.
set -euo pipefail
velmar=$(realpath "$1")
score=$(dirname "$velmar")/velmar-score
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
run train train net.bpn 2 5 --validate test --curve curve.csv
run test test net.bpn 2
echo "The curve of the run, one row per pass:"
cat curve.csv
echo
plot=$(dirname "$velmar")/velmar-plot
if [ -x "$plot" ] && command -v gnuplot >/dev/null; then
  echo "\$ velmar-plot curve.csv curve.png"
  "$plot" curve.csv curve.png
  echo
fi
echo "A network that always answers 0 scores a mean error of about 490 on these positions."
echo
head -3 test/held-out.log > three.log
echo "\$ velmar-score net.bpn three.log    # the network's score, the line, its error"
"$score" net.bpn three.log
echo "The trained network is in $work/net.bpn, the best by validation in $work/net.best.bpn."
