#!/usr/bin/env bash
# Runs the programs of a build through a fixed set of commands on the
# bundled data and keeps everything they leave: standard output and error
# (time stamps masked), exit statuses and every file written. Two builds'
# records compare with `cmp`/`diff -r`: a change meant to leave behaviour
# alone must leave them identical.
#   same_bytes.sh BUILD_DIR RECORD_DIR
# The programs are run as a user runs them, each in the record's scratch
# directory; a chess engine (stockfish) plays a few games when installed.
set -uo pipefail
build=$(realpath "$1")
record=$2
source=$(realpath "$(dirname "$0")/..")
rm -rf "$record" && mkdir -p "$record"
record=$(realpath "$record")
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cp -r "$source/data/train" "$source/data/test" "$work/"
cd "$work"

step=0
# run NAME PROGRAM ARGS...: the program's output and status under NAME.
run() {
  local name=$1
  shift
  step=$((step + 1))
  local program=$1
  shift
  "$build/$program" "$@" >"$record/$(printf '%02d' $step)-$name.out" 2>"$record/$(printf '%02d' $step)-$name.err" \
    </dev/null
  echo "$?" >"$record/$(printf '%02d' $step)-$name.status"
  # What differs from run to run: ctime's time stamps, as the train and
  # test modes print them, and the seconds of a pass line.
  local base=$record/$(printf '%02d' $step)-$name
  sed -i -E 's/[A-Z][a-z]{2} [A-Z][a-z]{2} [ 0-9][0-9] [0-9:]{8} [0-9]{4}$/TIME/' "$base.out"
  sed -i -E 's/, [0-9.]+ s$/, SECONDS s/' "$base.err"
}

for inputs in 262 psq; do
  run "create-$inputs" velmar create "$inputs.bpn" --seed 7 --inputs "$inputs"
  cp "$inputs.bpn" "start-$inputs.bpn"
done
run convert velmar convert train
for inputs in 262 psq; do
  run "train-$inputs" velmar train train "$inputs.bpn" 2 2 --validate test --curve "curve-$inputs.csv" --max-score 3000
  run "test-$inputs" velmar test test "$inputs.bpn" 2
  run "test1-$inputs" velmar test test "$inputs.bpn" 1
  run "score-$inputs" velmar-score "$inputs.bpn" test/held-out.log
done
cp start-262.bpn fresh.bpn
run train-bpnl velmar train train fresh.bpn 1 1
run test-bpnl velmar test train fresh.bpn 2
run train-missing velmar train test missing.bpn 2 1 --seed 3
run test-missing velmar test test nowhere.bpn 2
# A fresh network's weights are drawn from the clock: its figures differ.
sed -i -E 's/[0-9]+(\.[0-9]+)?/N/g' "$record"/*-test-missing.out "$record"/*-test-missing.err
run score-missing velmar-score nowhere.bpn test/held-out.log
run create-bad velmar create bad.bpn --layers 262,0,1
run train-conflict velmar train train train.bpn 2 1 --curve train.bpn
run plot velmar-plot curve-262.csv curve.svg
if command -v stockfish >/dev/null || [ -x /usr/games/stockfish ]; then
  engine=$(command -v stockfish || echo /usr/games/stockfish)
  run play velmar-gen play games --engine "$engine" --games 2 --nodes 200 --max-plies 20 --seed 5 --jobs 1
  run mix velmar-gen mix mixed games train --seed 9
  run score-gen velmar-gen score test/held-out.log rescored.log --engine "$engine" --nodes 100 --jobs 1
fi

# Every file the runs wrote, as written (the plot's image keeps no date),
# but for the seconds each pass took in the curves.
rm -rf train/*.log test/*.log
for curve in curve-*.csv; do
  awk -F, 'BEGIN { OFS = "," } NR > 1 { $8 = "SECONDS" } { print }' "$curve" >"$curve.tmp" && mv "$curve.tmp" "$curve"
done
find . -type f | sort | while read -r file; do
  mkdir -p "$record/files/$(dirname "$file")"
  cp "$file" "$record/files/$file"
done
