#!/usr/bin/env bash
# What one extreme score does to a run, and what --max-score does about it.
# 1,500 positions of data/train that end on a lost position (-3660), trained
# 30 passes from one seeded network and validated on data/test after each,
# with every score and with --max-score 3000; then all of data/train, which
# holds its extreme scores spread out, 10 passes a file likewise. Prints the
# last and the best validation error of each run; with a picture's name,
# also draws the two curves of the first pair there.
#   bench/max_score.sh build-release/velmar [curves.png]
set -euo pipefail
velmar=$(realpath "$1")
plot=$(dirname "$velmar")/velmar-plot
picture=${2:+$(realpath -m "$2")}
data=$(realpath "$(dirname "$0")/../data")
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work"
mkdir -p ending/train whole held
head -n 1499 "$data/train/games-b.log" >ending/train/a.log
grep -F -m 1 '[-3660]' "$data/train/games-a.log" >>ending/train/a.log
cp "$data/train/"*.log whole/
cp "$data/test/"*.log held/
"$velmar" create start.bpn --seed 1 >/dev/null

# run NAME DIRECTORY EPOCHS [options]: prints "last best" of the validation.
run() {
  local name=$1 directory=$2 epochs=$3
  shift 3
  cp start.bpn "$name.bpn"
  "$velmar" train "$directory" "$name.bpn" 2 "$epochs" --validate held --curve "$name.csv" "$@" >/dev/null 2>&1
  # The validation error is the curve's seventh column.
  awk -F, 'NR > 1 { last = $7; if (best == "" || $7 + 0 < best + 0) best = $7 } END { print last, best }' "$name.csv"
}
printf '%-44s %-10s %s\n' "run" "last" "best"
for set in "ending/train 30" "whole 10"; do
  read -r directory epochs <<<"$set"
  read -r last best < <(run every "$directory" "$epochs")
  printf '%-44s %-10s %s\n' "$directory, every score" "$last" "$best"
  read -r last best < <(run bounded "$directory" "$epochs" --max-score 3000)
  printf '%-44s %-10s %s\n' "$directory, --max-score 3000" "$last" "$best"
  if [ -n "$picture" ] && [ "$directory" = ending/train ]; then
    "$plot" --label "every score" every.csv --label "max-score 3000" bounded.csv --x passes "$picture" >/dev/null
  fi
done
