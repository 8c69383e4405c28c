#!/usr/bin/env bash
# The demo: the main job on the bundled sample data, in a scratch directory.
# Converts the training logs, trains a fresh network over them and tests it
# on positions it has never seen, then shows its scores of a few of them;
# then what logs in the order of games do to a network, and their mix; then
# what the piece-square inputs learn beside the default ones; last,
# when a chess engine is installed, velmar-gen playing a few games with it.
set -euo pipefail
velmar=$(realpath "$1")
score=$(dirname "$velmar")/velmar-score
data=$(realpath "$(dirname "$0")/../data")
work=demo-run
rm -rf "$work" && mkdir -p "$work"
cp -r "$data/train" "$data/test" "$data/games" "$work/"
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
head -3 test/held-out.log > three.log
echo "\$ velmar-score net.bpn three.log    # the network's score, the line, its error"
"$score" net.bpn three.log
echo
echo "Logs as an engine writes them, game after game (data/games: 20,000 positions of"
echo "about 200 games), trained 3 passes from one seeded network, as they stand and mixed:"
gen=$(dirname "$velmar")/velmar-gen
"$velmar" create start.bpn --seed 1 >/dev/null
cp start.bpn ordered.bpn
cp start.bpn mixed.bpn
echo "\$ velmar train games ordered.bpn 2 3"
"$velmar" train games ordered.bpn 2 3 >/dev/null
echo "\$ velmar-gen mix mixed games"
"$gen" mix mixed games
echo "\$ velmar train mixed mixed.bpn 2 3"
"$velmar" train mixed mixed.bpn 2 3 >/dev/null
figure() { "$velmar" test test "$1" 2 2>/dev/null | sed -n "s/^$2: //p"; }
echo "Mean error on the held-out positions: $(figure ordered.bpn 'Total mean error') in game order," \
     "$(figure mixed.bpn 'Total mean error') mixed"
echo "(answering 0 everywhere: $(figure mixed.bpn 'Answering 0 instead'); counting material:" \
     "$(figure mixed.bpn 'Counting material instead'))."
echo
echo "What the inputs do: the default 262 inputs (four per square) against one input per piece"
echo "kind and square, each network trained 3 passes over the 28,371 positions of data/large/train"
echo "and tested on its 9,455 held-out positions:"
echo "\$ velmar create psq.bpn --inputs psq"
"$velmar" create code262.bpn --seed 1 >/dev/null
"$velmar" create psq.bpn --inputs psq --seed 1 >/dev/null
echo "\$ velmar train large/train psq.bpn 2 3"
"$velmar" train "$data/large/train" code262.bpn 2 3 >/dev/null
"$velmar" train "$data/large/train" psq.bpn 2 3 >/dev/null
held() { "$velmar" test "$data/large/test" "$1" 2 2>/dev/null | sed -n "s/^$2: //p"; }
echo "Mean error on the held-out positions: $(held code262.bpn 'Total mean error') with 262 inputs," \
     "$(held psq.bpn 'Total mean error') with psq"
echo "(answering 0 everywhere: $(held psq.bpn 'Answering 0 instead'); counting material:" \
     "$(held psq.bpn 'Counting material instead'))."
engine=$(command -v stockfish || true)
[ -n "$engine" ] || { [ -x /usr/games/stockfish ] && engine=/usr/games/stockfish; } || true
if [ -n "$engine" ]; then
  echo
  echo "Making data with a chess engine: four short games of $engine against itself,"
  echo "every position scored at 300 nodes (make thousands of games for a real data set):"
  echo "\$ velmar-gen play played --engine $engine --nodes 300 --games 4 --max-plies 60 --skip-mates"
  "$gen" play played --engine "$engine" --nodes 300 --games 4 --max-plies 60 --skip-mates
  echo "\$ head -3 played/games-00000.log"
  head -3 played/games-00000.log
fi
echo
echo "The trained network is in $work/net.bpn, the best by validation in $work/net.best.bpn."
