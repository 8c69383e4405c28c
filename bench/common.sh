# shellcheck shell=bash
# Sourced by the benchmark scripts: data sets made from the bundled
# positions, whole-process timing, and the regime the machine is in.
#
# Threads that train in step pay only while the cores hand each other data
# quickly and each thread has a core to itself; on a shared virtual machine
# both change from minute to minute. So every multi-thread figure is printed
# beside two measurements of the machine itself:
#   - the hand-off round trip between two threads (velmar_bench's
#     BM_HandOffRoundTrip, when HANDOFF names velmar_bench);
#   - its parallel capacity: the slowdown of two independent one-thread
#     trainings run at once against one run alone (1.00 when the cores do
#     not hinder each other; other programs busy on the machine raise it).
#
# The caller sets `work` (a scratch directory) before using these.
# shellcheck disable=SC2154

bench_data=$(cd "$(dirname "${BASH_SOURCE[0]}")/../data" && pwd)

# Below this round trip two threads in step pay (1.35x one thread measured
# at ~180 ns); above it they may not.
readonly fast_handoff_ns=250
# Above this slowdown two programs on two cores no longer each have a core.
readonly independent_cores=1.15

# A log file of n lines, the bundled positions repeated.
make_log() {
  local n=$1 out=$2
  cat "$bench_data"/train/*.log "$bench_data"/test/*.log >"$work/one-round.log"
  local have
  have=$(wc -l <"$work/one-round.log")
  : >"$out"
  for ((i = 0; i < (n + have - 1) / have; ++i)); do cat "$work/one-round.log" >>"$out"; done
  head -n "$n" "$out" >"$out.tmp" && mv "$out.tmp" "$out"
}

# A directory holding a data set of n lines as a .bpnl file, converted by
# the velmar given.
make_set() {
  local velmar=$1 n=$2 dir=$3
  mkdir -p "$dir"
  make_log "$n" "$dir/set.log"
  "$velmar" convert "$dir" >/dev/null
  rm "$dir/set.log"
}

# Runs a command once in directory `dir` under /usr/bin/time -v; appends
# "seconds kilobytes" (wall time, peak memory) to the file `record`.
time_run() {
  local dir=$1 record=$2
  shift 2
  local start=$EPOCHREALTIME
  (cd "$dir" && /usr/bin/time -v "$@" >/dev/null 2>"$dir/time.txt")
  local end=$EPOCHREALTIME
  local kb
  kb=$(sed -n 's/.*Maximum resident set size (kbytes): //p' "$dir/time.txt")
  awk -v a="$start" -v b="$end" -v kb="$kb" 'BEGIN { printf "%.6f %d\n", b - a, kb }' >>"$record"
}

# The median of the numbers read, one a line (of an even count, the mean of
# the middle two).
median() {
  sort -g | awk '{ v[NR] = $1 } END { m = int((NR + 1) / 2); print (NR % 2 ? v[m] : (v[m] + v[m + 1]) / 2) }'
}

# The hand-off round trip between two threads in nanoseconds; nothing when
# HANDOFF is unset.
handoff_ns() {
  [ -n "${HANDOFF:-}" ] || return 0
  # velmar_bench passes a token back and forth 10,000 times per iteration.
  # A machine of one core has no second thread: nothing is printed.
  { "$HANDOFF" --benchmark_filter=HandOffRoundTrip --benchmark_min_time=0.2 2>/dev/null || true; } |
    awk '/^BM_HandOffRoundTrip/ && $3 == "ns" { printf "%.0f\n", $2 / 10000 }'
}

# Names the hand-off regime of the round trips given (ns), e.g. measured
# before and after a run.
handoff_regime() {
  [ $# -gt 0 ] || { echo "hand-off not measured"; return; }
  printf '%s\n' "$@" | sort -n | awk -v fast="$fast_handoff_ns" '
    { v[NR] = $1 }
    END {
      range = (v[1] == v[NR]) ? v[1] " ns" : v[1] "-" v[NR] " ns"
      if (v[NR] < fast) print "fast hand-off (<" fast " ns: " range ")"
      else if (v[1] >= fast) print "slow hand-off (" range ")"
      else print "hand-off switching (" range ")"
    }'
}

# The slowdown of two one-thread trainings of `velmar` over the data set
# `set` run at once against one alone (alone, both, alone: the mean of the
# pair over the mean of the two alone), printed as e.g. 1.04.
capacity() {
  local velmar=$1 set=$2 start_net=$3
  local dir="$work/capacity"
  rm -rf "$dir"
  mkdir -p "$dir/a" "$dir/b"
  local side
  for side in a b; do cp "$start_net" "$dir/$side/net.bpn"; done
  time_run "$dir/a" "$dir/alone" "$velmar" train "$set" net.bpn 1 1
  time_run "$dir/a" "$dir/pair" "$velmar" train "$set" net.bpn 1 1 &
  local first=$!
  time_run "$dir/b" "$dir/pair" "$velmar" train "$set" net.bpn 1 1
  wait "$first"
  time_run "$dir/a" "$dir/alone" "$velmar" train "$set" net.bpn 1 1
  awk 'FNR == NR { alone += $1; ++n; next } { pair += $1; ++m }
       END { printf "%.2f\n", (pair / m) / (alone / n) }' "$dir/alone" "$dir/pair"
}

# Names the capacity regime of the slowdowns given.
capacity_regime() {
  [ $# -gt 0 ] || { echo "capacity not measured"; return; }
  printf '%s\n' "$@" | sort -g | awk -v limit="$independent_cores" '
    { v[NR] = $1 }
    END {
      range = (v[1] == v[NR]) ? "x" v[1] : "x" v[1] "-" v[NR]
      if (v[NR] < limit) print "cores independent (" range ")"
      else if (v[1] >= limit) print "cores hinder each other (" range ")"
      else print "cores hinder each other at times (" range ")"
    }'
}
