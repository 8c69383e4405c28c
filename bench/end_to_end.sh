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
# Settings (environment): LINES (default 200000), WIDE_LINES (default
# 50000), ROUNDS (default 3), MEMORY_CHECK=1 to also compare the peak
# memory of train and test on 40,000 and 400,000 lines, HANDOFF=path of
# velmar_bench to print the round trip between two threads before and
# after the runs (threads in step pay only while it is small; on a shared
# virtual machine it drifts).
set -euo pipefail

here=$(cd "$(dirname "$0")" && pwd)
data="$here/../data"
binaries=("$(realpath "$1")")
[ $# -ge 2 ] && binaries+=("$(realpath "$2")")
lines=${LINES:-200000}
wide_lines=${WIDE_LINES:-50000}
rounds=${ROUNDS:-3}

work=$(mktemp -d)
trap '[ -n "${KEEP:-}" ] || rm -rf "$work"' EXIT

# A log file of n lines, the bundled positions repeated.
make_log() {
  local n=$1 out=$2
  cat "$data"/train/*.log "$data"/test/*.log >"$work/one-round.log"
  local have
  have=$(wc -l <"$work/one-round.log")
  : >"$out"
  for ((i = 0; i < (n + have - 1) / have; ++i)); do cat "$work/one-round.log" >>"$out"; done
  head -n "$n" "$out" >"$out.tmp" && mv "$out.tmp" "$out"
}

# A directory holding the data set as a .bpnl file.
make_set() {
  local n=$1 dir=$2
  mkdir -p "$dir"
  make_log "$n" "$dir/set.log"
  "${binaries[0]}" convert "$dir" >/dev/null
  rm "$dir/set.log"
}

mkdir -p "$work/convert" "$work/logs"
make_log "$lines" "$work/convert/set.log"
cp "$work/convert/set.log" "$work/logs/set.log"
make_set "$lines" "$work/set"
make_set "$wide_lines" "$work/wide-set"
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

handoff() {
  [ -n "${HANDOFF:-}" ] || return 0
  "$HANDOFF" --benchmark_filter=HandOff --benchmark_min_time=0.5 2>/dev/null |
    awk '/^BM_HandOff/ { printf "round trip between two threads (%s): %.0f ns\n", label, $2 / rounds }' label="$1" rounds=10000
}
handoff before

# name|lines|command (run in $work/run-B, where B is the binary's index)
benches=(
  "convert|$lines|convert $work/convert"
  "train, 1 thread|$lines|train $work/set net.bpn 1 1"
  "train, 2 threads|$lines|train $work/set net.bpn 2 1"
  "train, 4 threads|$lines|train $work/set net.bpn 4 1"
  "test, 1 thread|$lines|test $work/set start.bpn 1"
  "test, 2 threads|$lines|test $work/set start.bpn 2"
  "test a log file, 2 threads|$lines|test $work/logs start.bpn 2"
  "velmar-score the log file, all cores|$lines|@score start.bpn $work/logs/set.log"
  "train 262-512-512-1, 1 thread|$wide_lines|train $work/wide-set wide-net.bpn 1 1"
  "train 262-512-512-1, 2 threads|$wide_lines|train $work/wide-set wide-net.bpn 2 1"
)

# Runs one command once; appends "seconds kilobytes" to its record. A
# command starting with @score runs the velmar-score beside the binary
# (none beside it: the figure is 0).
run_once() {
  local b=$1 k=$2 command=$3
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
  # shellcheck disable=SC2086
  (cd "$dir" && /usr/bin/time -v "$program" $command >/dev/null 2>"$dir/time.txt")
  local wall kb
  wall=$(sed -n 's/.*Elapsed (wall clock) time (h:mm:ss or m:ss): //p' "$dir/time.txt" |
    awk -F: '{ s = 0; for (i = 1; i <= NF; ++i) s = s * 60 + $i; print s }')
  kb=$(sed -n 's/.*Maximum resident set size (kbytes): //p' "$dir/time.txt")
  echo "$wall $kb" >>"$work/record-$b-$k"
}

median() { sort -n | awk '{ v[NR] = $1 } END { print v[int((NR + 1) / 2)] }'; }

for ((r = 0; r < rounds; ++r)); do
  for k in "${!benches[@]}"; do
    IFS='|' read -r _ _ command <<<"${benches[$k]}"
    for b in "${!binaries[@]}"; do run_once "$b" "$k" "$command"; done
  done
done

handoff after
echo "machine: $(lscpu | sed -n 's/^Model name: *//p'), $(nproc) cores; $lines lines ($wide_lines on the wide network); median of $rounds"
header="| what | samples/s | peak memory |"
rule="|---|---|---|"
if [ ${#binaries[@]} -eq 2 ]; then
  header="| what | samples/s | peak memory | samples/s, other | peak memory, other | speed-up |"
  rule="|---|---|---|---|---|---|"
fi
echo "$header"
echo "$rule"
for k in "${!benches[@]}"; do
  IFS='|' read -r name n _ <<<"${benches[$k]}"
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
  echo "$row |"
done

if [ "${MEMORY_CHECK:-0}" = 1 ]; then
  echo
  echo "| peak memory | 40,000 lines | 400,000 lines |"
  echo "|---|---|---|"
  make_set 40000 "$work/small"
  make_set 400000 "$work/large"
  for command in "train %s net.bpn 2 1" "test %s start.bpn 2"; do
    row="| ${command%% *}"
    for set in small large; do
      # shellcheck disable=SC2059
      run_once 0 "memory-$set-${command%% *}" "$(printf "$command" "$work/$set")"
      row+=" | $(tail -n1 "$work/record-0-memory-$set-${command%% *}" | awk '{ printf "%.1f MB", $2 / 1024 }')"
    done
    echo "$row |"
  done
fi
