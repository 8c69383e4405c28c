#!/usr/bin/env bash
# What the order of a file's lines does to a network: the 20,000 positions of
# data/games (about 200 self-play games, in the order they were played)
# trained 3 passes on 2 threads from one starting network, as they stand and
# after velmar-gen mix, then tested on the 5,000 other bundled positions
# (data/train and data/test). Repeated from NETWORKS starting networks
# (default 3), drawn with the seeds 1, 2, ...: the figures repeat exactly.
#   bench/game_order.sh build-release/velmar
set -euo pipefail
velmar=$(realpath "$1")
gen=$(dirname "$velmar")/velmar-gen
data=$(realpath "$(dirname "$0")/../data")
networks=${NETWORKS:-3}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work"
mkdir games held
cp "$data/games/selfplay-ordered.log" games/
cp "$data/train/"*.log "$data/test/"*.log held/
"$gen" mix mixed games >/dev/null
total() { "$velmar" test held "$1" 2 | sed -n 's/^Total mean error: //p'; }
zero=$(cat held/*.log | sed 's/.*\[\(.*\)\].*/\1/' | awk '{ s += ($1 < 0 ? -int($1) : int($1)); n++ } END { printf "%g", s / n }')
echo "network  game order  mixed   (a network that answers 0: $zero)"
for n in $(seq "$networks"); do
  "$velmar" create start.bpn --seed "$n" >/dev/null
  for order in games mixed; do
    cp start.bpn "$order.bpn"
    "$velmar" train "$order" "$order.bpn" 2 3 >/dev/null 2>&1
  done
  printf '%-8s %-11s %s\n' "$n" "$(total games.bpn)" "$(total mixed.bpn)"
done
