#!/usr/bin/env bash
# Scoring with fixed weights, before and after: whole-process figures of
# two velmar builds side by side, in interleaved rounds (which build goes
# first alternates): positions per second of the median and of the fastest
# run, and the median processor time per position (all threads), which
# still compares on a machine other programs keep busy:
#   - test over a .bpnl file on 1 and 2 threads, and over a log file on 2;
#   - velmar-score over the log file (all cores, its output to /dev/null);
#   - validation: a one-pass training on 16 lines with --validate on the
#     data set, on 2 threads (nearly all of its time is the validation).
# Then whether the two builds give the same bytes: test's report (its time
# stamps aside), velmar-score's output, and a training with validation's
# network, best network, console and curve (its seconds column aside), on
# a fresh network and on one trained a little.
#
#   bench/scoring.sh VELMAR OTHER_VELMAR
#
# Settings (environment): LINES (default 200000), ROUNDS (default 5),
# KERNELS (VELMAR_KERNELS for both builds; default: each chooses).
set -euo pipefail

here=$(cd "$(dirname "$0")" && pwd)
binaries=("$(realpath "$1")" "$(realpath "$2")")
lines=${LINES:-200000}
rounds=${ROUNDS:-5}
[ -n "${KERNELS:-}" ] && export VELMAR_KERNELS=$KERNELS

work=$(mktemp -d)
trap '[ -n "${KEEP:-}" ] || rm -rf "$work"' EXIT
# shellcheck source=bench/common.sh
. "$here/common.sh"

make_set "${binaries[0]}" "$lines" "$work/set"
mkdir -p "$work/logs" "$work/tiny"
make_log "$lines" "$work/logs/set.log"
head -n 16 "$work/logs/set.log" >"$work/tiny/tiny.log"
"${binaries[0]}" create "$work/start.bpn" --seed 11 >/dev/null
# A network trained a little: outputs spread over the scores.
cp "$work/start.bpn" "$work/trained.bpn"
mkdir -p "$work/train"
head -n 20000 "$work/logs/set.log" >"$work/train/part.log"
"${binaries[0]}" train "$work/train" "$work/trained.bpn" 2 2 >/dev/null

# name|positions|command (run in $work/run-B, where B is the binary's
# index; @score runs the velmar-score beside the binary)
benches=(
  "test, 1 thread|$lines|test $work/set trained.bpn 1"
  "test, 2 threads|$lines|test $work/set trained.bpn 2"
  "test a log file, 2 threads|$lines|test $work/logs trained.bpn 2"
  "velmar-score the log file, all cores|$lines|@score trained.bpn $work/logs/set.log"
  "validation, 2 threads (train 16 lines, validate)|$lines|train $work/tiny net.bpn 2 1 --validate $work/set"
)

run_once() {
  local b=$1 k=$2 command=$3
  local program=${binaries[$b]}
  if [[ $command == @score* ]]; then
    program=$(dirname "$program")/velmar-score
    command=${command#@score }
  fi
  local dir="$work/run-$b"
  mkdir -p "$dir"
  cp "$work/trained.bpn" "$dir/trained.bpn"
  cp "$work/trained.bpn" "$dir/net.bpn"
  rm -f "$dir/net.best.bpn"
  # Wall seconds, then processor seconds (user and system, every thread).
  # shellcheck disable=SC2086
  (cd "$dir" && /usr/bin/time -f "%e %U %S" -o "$dir/time.txt" "$program" $command >/dev/null 2>&1)
  awk '{ printf "%s %.3f\n", $1, $2 + $3 }' "$dir/time.txt" >>"$work/record-$b-$k"
}

# One round first, not counted: files and programs into the page cache.
for k in "${!benches[@]}"; do
  IFS='|' read -r _ _ command <<<"${benches[$k]}"
  for b in 0 1; do run_once "$b" "warm-$k" "$command"; done
done
for ((r = 0; r < rounds; ++r)); do
  for k in "${!benches[@]}"; do
    IFS='|' read -r _ _ command <<<"${benches[$k]}"
    # Which build goes first alternates, round by round.
    if ((r % 2 == 0)); then order=(0 1); else order=(1 0); fi
    for b in "${order[@]}"; do run_once "$b" "$k" "$command"; done
  done
done

echo "machine: $(lscpu | sed -n 's/^Model name: *//p'), $(nproc) cores; kernels: ${VELMAR_KERNELS:-chosen by each}; $lines positions; median of $rounds; load after: $(cut -d' ' -f1-3 /proc/loadavg)"
# positions/s of the median and of the fastest run (wall time, the whole
# process); processor time per position, the median (every thread's, so
# that a figure on a busy machine still compares).
echo "| what | positions/s (best) | processor us/position | other: positions/s (best) | other: processor us/position | speed-up (median wall) |"
echo "|---|---|---|---|---|---|"
for k in "${!benches[@]}"; do
  IFS='|' read -r name n _ <<<"${benches[$k]}"
  row="| $name"
  rates=()
  for b in 0 1; do
    seconds=$(cut -d' ' -f1 "$work/record-$b-$k" | median)
    best=$(cut -d' ' -f1 "$work/record-$b-$k" | sort -n | head -n1)
    cpu=$(cut -d' ' -f2 "$work/record-$b-$k" | median)
    rate=$(awk -v n="$n" -v s="$seconds" 'BEGIN { printf "%.0f", n / s }')
    rates+=("$rate")
    row+=" | $rate ($(awk -v n="$n" -v s="$best" 'BEGIN { printf "%.0f", n / s }'))"
    row+=" | $(awk -v n="$n" -v s="$cpu" 'BEGIN { printf "%.2f", s / n * 1e6 }')"
  done
  echo "$row | $(awk -v a="${rates[0]}" -v b="${rates[1]}" 'BEGIN { printf "%.2fx", a / b }') |"
done

# The same bytes from both builds.
echo
same() {
  if cmp -s "$1" "$2"; then echo "same: $3"; else echo "DIFFERENT: $3"; fi
}
strip_times() { sed -E 's/(^| )(Mon|Tue|Wed|Thu|Fri|Sat|Sun) [A-Z][a-z]{2} +[0-9]+ [0-9:]+ [0-9]{4}$//' "$1"; }
for net in start trained; do
  for b in 0 1; do
    dir="$work/cmp-$b"
    mkdir -p "$dir"
    cp "$work/$net.bpn" "$dir/net.bpn"
    (cd "$dir" && for t in 1 2; do
      "${binaries[$b]}" test "$work/set" net.bpn "$t" >"test-bpnl-$t.raw"
      "${binaries[$b]}" test "$work/logs" net.bpn "$t" >"test-log-$t.raw"
    done
    "$(dirname "${binaries[$b]}")/velmar-score" net.bpn "$work/logs/set.log" >score.out
    "${binaries[$b]}" train "$work/train" net.bpn 2 2 --validate "$work/set" --curve curve.csv >train.out 2>train.err)
    for f in "$dir"/*.raw; do strip_times "$f" >"${f%.raw}.out"; done
    # The curve's seconds column (8th) varies from run to run.
    cut -d, -f1-7,9- "$dir/curve.csv" >"$dir/curve.cut"
    strip_times "$dir/train.out" >"$dir/train.cut"
    sed -E 's/, [0-9.]+ s$//' "$dir/train.err" >"$dir/train.err.cut"
  done
  for f in test-bpnl-1.out test-bpnl-2.out test-log-1.out test-log-2.out score.out net.bpn net.best.bpn curve.cut \
           train.cut train.err.cut; do
    same "$work/cmp-0/$f" "$work/cmp-1/$f" "$net network: $f"
  done
done
