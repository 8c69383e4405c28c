#!/usr/bin/env bash
# velmar-gen mix: lines a second and peak memory, the inputs several times
# larger than the memory given, beside the default memory; RUNS runs of each
# (default 3): the median time and the highest peak. Checks that every
# memory gives the same bytes.
#   bench/mix.sh build-release/velmar-gen
set -euo pipefail
gen=$(realpath "$1")
here=$(realpath "$(dirname "$0")")
data=$(realpath "$here/../data")
runs=${RUNS:-3}
lines=${LINES:-4000000}
work=$(mktemp -d "${TMPDIR:-/tmp}/velmar-mix-bench-XXXXXX")
trap 'rm -rf "$work"' EXIT

echo "processor: $(sed -n 's/^model name[[:space:]]*: //p' /proc/cpuinfo | head -1), $(nproc) cores"
mkdir "$work/distinct" "$work/repeated"
python3 "$here/make_positions.py" "$lines" > "$work/distinct/made-up.log"
# The bundled real positions, 40 times over: 25,000 positions in a million lines.
for i in $(seq 40); do cat "$data"/*/*.log; done > "$work/repeated/real.log"

# One case: its input, the memory in MB and extra options; prints a row.
measure() {
  local name=$1 input=$2 memory=$3
  shift 3
  local rows=()
  for run in $(seq "$runs"); do
    rm -rf "$work/out"
    # GNU time: seconds, and the peak resident memory in KB.
    rows+=("$(/usr/bin/time -f "%e %M" "$gen" mix "$work/out" "$input" --memory "$memory" "$@" 2>&1 >/dev/null | tail -1)")
  done
  local bytes lines_read
  bytes=$(du -sb "$input" | cut -f1)
  lines_read=$(cat "$input"/*.log | wc -l)
  printf '%s\n' "${rows[@]}" | sort -n | awk -v name="$name" -v mb="$memory" -v bytes="$bytes" -v n="$lines_read" -v runs="$runs" '
    { seconds[NR] = $1; if ($2 / 1024 > peak) peak = $2 / 1024 }
    END {
      m = int((runs + 1) / 2)
      printf "%-28s %8.0f MB %7d MB %8.2f s %12.0f lines/s %8.1f MB\n", name, bytes / 1048576, mb, seconds[m], n / seconds[m], peak
    }'
  cat "$work/out"/*.log | md5sum | cut -d' ' -f1 > "$work/$name-$memory.md5"
}

printf '%-28s %11s %10s %10s %18s %11s\n' "case" "input" "memory" "median" "" "peak RSS"
measure "distinct positions" "$work/distinct" 1024
measure "distinct positions" "$work/distinct" 32
measure "distinct, keep duplicates" "$work/distinct" 1024 --keep-duplicates
measure "distinct, keep duplicates" "$work/distinct" 32 --keep-duplicates
measure "real, each 40 times" "$work/repeated" 1024
measure "real, each 40 times" "$work/repeated" 4
for name in "distinct positions" "distinct, keep duplicates" "real, each 40 times"; do
  [ "$(cat "$work/$name"-*.md5 | sort -u | wc -l)" = 1 ] || { echo "$name: the memory changed the output" >&2; exit 1; }
done
echo "every memory gave the same bytes"
