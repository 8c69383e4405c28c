#!/usr/bin/env bash
# Whole-process figures of velmar on a data set built by repeating the
# bundled positions: convert, train (1, 2 and 4 threads), test (1 and 2
# threads), test and velmar-score over the same log file, and train on a
# wider 262-512-512-1 network. Every command runs
# ROUNDS times, the commands interleaved round by round, and the median is
# printed with its peak memory (from /usr/bin/time -v).
#
#   bench/end_to_end.sh VELMAR [OTHER_VELMAR]
#
# With a second binary, both are timed in the same rounds, one after the
# other, and the ratio of their medians is printed: run a build of the
# previous version beside the new one to compare on a noisy machine.
#
# Beside every figure of more than one thread stands the regime it was
# taken in (see common.sh): the hand-off round trip between two threads
# measured just before and after each of its runs, and the slowdown of two
# independent one-thread trainings run at once against one alone, measured
# at the start of every round and after the last. Two threads in step pay
# only with a fast hand-off and cores that do not hinder each other.
#
# Settings (environment): LINES (default 200000), WIDE_LINES (default
# 50000), ROUNDS (default 3), CAPACITY_LINES (default 50000, about a second
# of training), MEMORY_CHECK=1 to also compare the peak memory of train and
# test on 40,000 and 400,000 lines, HANDOFF=path of velmar_bench to measure
# the hand-off (make bench sets it).
set -euo pipefail

here=$(cd "$(dirname "$0")" && pwd)
binaries=("$(realpath "$1")")
[ $# -ge 2 ] && binaries+=("$(realpath "$2")")
lines=${LINES:-200000}
wide_lines=${WIDE_LINES:-50000}
capacity_lines=${CAPACITY_LINES:-50000}
rounds=${ROUNDS:-3}

work=$(mktemp -d)
trap '[ -n "${KEEP:-}" ] || rm -rf "$work"' EXIT
# shellcheck source=bench/common.sh
. "$here/common.sh"

mkdir -p "$work/convert" "$work/logs"
make_log "$lines" "$work/convert/set.log"
cp "$work/convert/set.log" "$work/logs/set.log"
make_set "${binaries[0]}" "$lines" "$work/set"
make_set "${binaries[0]}" "$wide_lines" "$work/wide-set"
make_set "${binaries[0]}" "$capacity_lines" "$work/capacity-set"
"${binaries[0]}" create "$work/start.bpn" >/dev/null
{
  printf ' init_scale: 0.03 eta: 0.35 alpha: 0.3 scale_factor: 29744 layers_num: 4'
  printf ' layer1: size 262 bias 0 func 2 layer2: size 512 bias 1 func 2'
  printf ' layer3: size 512 bias 1 func 2 layer4: size 1 bias 1 func 2x\n'
} >"$work/wide.bpx"
# The "x" file asks for random weights; write them down once so that every
# run starts from the same network.
mkdir -p "$work/none"
cp "$work/wide.bpx" "$work/wide.bpn"
"${binaries[0]}" train "$work/none" "$work/wide.bpn" 1 0 >/dev/null

# name|lines|threads|command (run in $work/run-B, where B is the binary's
# index)
benches=(
  "convert|$lines|1|convert $work/convert"
  "train, 1 thread|$lines|1|train $work/set net.bpn 1 1"
  "train, 2 threads|$lines|2|train $work/set net.bpn 2 1"
  "train, 4 threads|$lines|4|train $work/set net.bpn 4 1"
  "test, 1 thread|$lines|1|test $work/set start.bpn 1"
  "test, 2 threads|$lines|2|test $work/set start.bpn 2"
  "test a log file, 2 threads|$lines|2|test $work/logs start.bpn 2"
  "velmar-score the log file, all cores|$lines|$(nproc)|@score start.bpn $work/logs/set.log"
  "train 262-512-512-1, 1 thread|$wide_lines|1|train $work/wide-set wide-net.bpn 1 1"
  "train 262-512-512-1, 2 threads|$wide_lines|2|train $work/wide-set wide-net.bpn 2 1"
)

# The latest hand-off round trip, while no run has come since it.
fresh_handoff=""
measure_handoff() { fresh_handoff=$(handoff_ns); }

# Runs one command once; appends "seconds kilobytes" to its record, and for
# more than one thread the hand-off just before and just after it to its
# hand-off record. A command starting with @score runs the velmar-score
# beside the binary (none beside it: the figure is 0).
run_once() {
  local b=$1 k=$2 threads=$3 command=$4
  local program=${binaries[$b]}
  if [[ $command == @score* ]]; then
    program=$(dirname "$program")/velmar-score
    command=${command#@score }
    [ -x "$program" ] || { echo "0 0" >>"$work/record-$b-$k"; return; }
  fi
  local dir="$work/run-$b"
  mkdir -p "$dir"
  cp "$work/start.bpn" "$dir/net.bpn"
  cp "$work/wide.bpn" "$dir/wide-net.bpn"
  cp "$work/start.bpn" "$dir/start.bpn"
  if ((threads > 1)); then
    [ -n "$fresh_handoff" ] || measure_handoff
    echo "$fresh_handoff" >>"$work/handoff-$k"
  fi
  fresh_handoff=""
  # shellcheck disable=SC2086
  time_run "$dir" "$work/record-$b-$k" "$program" $command
  if ((threads > 1)); then
    measure_handoff
    echo "$fresh_handoff" >>"$work/handoff-$k"
  fi
}

capacities=()
measure_capacity() {
  capacities+=("$(capacity "${binaries[0]}" "$work/capacity-set" "$work/start.bpn")")
}

for ((r = 0; r < rounds; ++r)); do
  measure_capacity
  for k in "${!benches[@]}"; do
    IFS='|' read -r _ _ threads command <<<"${benches[$k]}"
    for b in "${!binaries[@]}"; do run_once "$b" "$k" "$threads" "$command"; done
  done
done
measure_capacity

cores=$(capacity_regime "${capacities[@]}")
echo "machine: $(lscpu | sed -n 's/^Model name: *//p'), $(nproc) cores; $lines lines ($wide_lines on the wide network); median of $rounds"
echo "two one-thread trainings at once against one alone: ${capacities[*]} -> $cores"
header="| what | samples/s | peak memory | regime |"
rule="|---|---|---|---|"
if [ ${#binaries[@]} -eq 2 ]; then
  header="| what | samples/s | peak memory | samples/s, other | peak memory, other | speed-up | regime |"
  rule="|---|---|---|---|---|---|---|"
fi
echo "$header"
echo "$rule"
for k in "${!benches[@]}"; do
  IFS='|' read -r name n threads _ <<<"${benches[$k]}"
  row="| $name"
  declare -a rates=()
  for b in "${!binaries[@]}"; do
    seconds=$(cut -d' ' -f1 "$work/record-$b-$k" | median)
    kb=$(cut -d' ' -f2 "$work/record-$b-$k" | median)
    rate=$(awk -v n="$n" -v s="$seconds" 'BEGIN { printf "%.0f", (s > 0 ? n / s : 0) }')
    rates+=("$rate")
    row+=" | $rate | $(awk -v k="$kb" 'BEGIN { printf "%.1f MB", k / 1024 }')"
  done
  if [ ${#binaries[@]} -eq 2 ]; then
    row+=" | $(awk -v a="${rates[0]}" -v b="${rates[1]}" 'BEGIN { printf "%.2fx", (b > 0 ? a / b : 0) }')"
  fi
  regime=""
  if ((threads > 1)); then
    mapfile -t handoffs < <(grep . "$work/handoff-$k" || true)
    regime="$(handoff_regime "${handoffs[@]}"), $cores"
  fi
  echo "$row | $regime |"
done

if [ "${MEMORY_CHECK:-0}" = 1 ]; then
  echo
  echo "| peak memory | 40,000 lines | 400,000 lines |"
  echo "|---|---|---|"
  make_set "${binaries[0]}" 40000 "$work/small"
  make_set "${binaries[0]}" 400000 "$work/large"
  for command in "train %s net.bpn 2 1" "test %s start.bpn 2"; do
    row="| ${command%% *}"
    for set in small large; do
      # shellcheck disable=SC2059
      run_once 0 "memory-$set-${command%% *}" 1 "$(printf "$command" "$work/$set")"
      row+=" | $(tail -n1 "$work/record-0-memory-$set-${command%% *}" | awk '{ printf "%.1f MB", $2 / 1024 }')"
    done
    echo "$row |"
  done
fi
