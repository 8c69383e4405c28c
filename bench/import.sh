#!/usr/bin/env bash
# velmar-gen import: MB of PGN text a second and positions a second on one
# core, from a PGN of GAMES made-up games (default 200,000, about 770 MB)
# with an evaluation after every move, plain and compressed with zstandard
# and gzip; RUNS runs of each (default 3), the median and the peak memory.
# Then where the time goes (perf, when it is installed).
#   bench/import.sh build-release/velmar-gen build-release/bench/make_games   (make bench-import)
set -euo pipefail
gen=$(realpath "$1")
make_games=$(realpath "$2")
runs=${RUNS:-3}
games=${GAMES:-200000}
work=$(mktemp -d "${TMPDIR:-/tmp}/velmar-import-bench-XXXXXX")
trap 'rm -rf "$work"' EXIT

echo "processor: $(sed -n 's/^model name[[:space:]]*: //p' /proc/cpuinfo | head -1), $(nproc) cores"
"$make_games" "$games" 20000 > "$work/games.pgn"
zstd -q -3 -T1 "$work/games.pgn" -o "$work/games.pgn.zst"
gzip -6 -c "$work/games.pgn" > "$work/games.pgn.gz"
text=$(stat -c %s "$work/games.pgn")
echo "$games games, $((text / 1000000)) MB of PGN text"

measure() {
  local name=$1 input=$2
  local rows=()
  for run in $(seq "$runs"); do
    rm -rf "$work/out"
    rows+=("$(/usr/bin/time -f "%e %U %S %M" "$gen" import "$work/out" "$input" 2>&1 >"$work/report" | tail -1)")
  done
  local positions
  positions=$(sed -n 's/^Read .*; \([0-9,]*\) positions$/\1/p' "$work/report" | tr -d ,)
  # By the clock, and by the processor time the import took (user and
  # system): on a machine other programs share, the second is the figure
  # that says what one core does. Medians of each.
  local m=$(((runs + 1) / 2))
  local clock cpu peak
  clock=$(printf '%s\n' "${rows[@]}" | awk '{ print $1 }' | sort -n | sed -n "${m}p")
  cpu=$(printf '%s\n' "${rows[@]}" | awk '{ print $2 + $3 }' | sort -n | sed -n "${m}p")
  peak=$(printf '%s\n' "${rows[@]}" | awk '{ print $4 }' | sort -n | tail -1)
  awk -v name="$name" -v text="$text" -v n="$positions" -v clock="$clock" -v cpu="$cpu" -v peak="$peak" 'BEGIN {
    printf "%-15s clock %6.2f s %6.1f MB/s %9.0f positions/s | processor %6.2f s %6.1f MB/s %9.0f positions/s | %6.1f MB peak\n",
      name, clock, text / 1e6 / clock, n / clock, cpu, text / 1e6 / cpu, n / cpu, peak / 1024
  }'
}
measure "plain PGN" "$work/games.pgn"
measure "zstandard PGN" "$work/games.pgn.zst"
measure "gzip PGN" "$work/games.pgn.gz"
# The text alone, as fast as the disk cache gives it: the floor of any reader.
/usr/bin/time -f "reading the text alone (cat): %e s, %U + %S s of the processor" cat "$work/games.pgn" > /dev/null
echo "load average: $(cut -d' ' -f1-3 /proc/loadavg)"
if command -v perf >/dev/null; then
  rm -rf "$work/out"
  perf record -q -o "$work/perf.data" "$gen" import "$work/out" "$work/games.pgn" >/dev/null 2>&1 || true
  perf report -q -i "$work/perf.data" --no-children --percent-limit 3 --stdio 2>/dev/null | grep -v '^$' | head -20 || true
fi
