#!/usr/bin/env bash
# velmar-gen play's speed beside its engine: positions a second at depth 6
# and at a fixed node count, with 1 and 2 engine processes, and the share of
# the run's CPU time that velmar-gen itself takes (its own threads: the
# board, the legal moves, the files), the rest being the engine's.
#   bench/gen_play.sh build-release/velmar-gen [ENGINE]
# GAMES (default 40) games a run; ROUNDS (default 3) rounds, medians printed;
# LIMITS (default "--depth 6;--nodes 2000") the search limits, ; between.
set -euo pipefail
gen=$(realpath "$1")
engine=${2:-/usr/games/stockfish}
games=${GAMES:-40}
rounds=${ROUNDS:-3}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
ticks=$(getconf CLK_TCK)
lscpu | sed -n 's/^Model name:[[:space:]]*/processor: /p'
echo "engine: $engine; $games games a run, medians of $rounds rounds"

# CPU seconds of the shell's finished children (velmar-gen and the engines
# it reaped), from the shell's `times'.
children_cpu() {
  times > "$work/times"
  sed -n 2p "$work/times" | awk '{ split($1, u, /[ms]/); split($2, s, /[ms]/); print u[1] * 60 + u[2] + s[1] * 60 + s[2] }'
}

# Runs one play and prints: positions, seconds, velmar-gen's own CPU
# seconds, and all the run's CPU seconds.
one() {
  local dir=$work/run
  rm -rf "$dir"
  children_cpu > "$work/before"
  local before=$(cat "$work/before")
  local start=$(date +%s.%N)
  "$gen" play "$dir" --engine "$engine" --games "$games" --seed 3 "$@" >/dev/null &
  local pid=$! own=0 stat
  # Its own time (user and system), read until it ends; the engines' joins
  # the shell's children's when velmar-gen has ended.
  while stat=$(cat /proc/$pid/stat 2>/dev/null); do
    own=$(echo "$stat" | sed 's/.*) //' | awk '{ print $12 + $13 }')
    sleep 0.02
  done
  wait $pid
  local end=$(date +%s.%N)
  children_cpu > "$work/after"
  local after=$(cat "$work/after")
  echo "$(cat "$dir"/*.log | wc -l) $(echo "$end - $start" | bc) $(echo "$own / $ticks" | bc -l) $(echo "$after - $before" | bc -l)"
}

median() { sort -n | awk '{ a[NR] = $1 } END { print a[int((NR + 1) / 2)] }'; }

printf '%-14s %5s %12s %22s\n' limit jobs positions/s "velmar-gen's CPU share"
IFS=";" read -ra limits <<< "${LIMITS:---depth 6;--nodes 2000}"
for limit in "${limits[@]}"; do
  for jobs in 1 2; do
    rates=() ; shares=()
    for r in $(seq "$rounds"); do
      read -r positions seconds own all < <(one $limit --jobs "$jobs")
      rates+=("$(echo "$positions / $seconds" | bc -l)")
      shares+=("$(echo "100 * $own / $all" | bc -l)")
    done
    rate=$(printf '%s\n' "${rates[@]}" | median)
    own=$(printf '%s\n' "${shares[@]}" | median)
    printf '%-14s %5s %12.0f %21.2f%%\n' "$limit" "$jobs" "$rate" "$own"
  done
done
