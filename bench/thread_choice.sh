#!/usr/bin/env bash
# Whether training on more threads is ever slower than on one: velmar
# measures both as it trains and goes on with the faster, and this script
# checks that promise in whole processes, in every regime the machine
# passes through while it runs.
#
#   bench/thread_choice.sh VELMAR [VELMAR_BENCH]
#
# It trains one pass from the same start network in interleaved pairs, one
# thread against N threads (N of THREADS, the order swapped every round),
# on a data set of LINES lines and on a short one of about a second of
# training, round after round for MINUTES minutes: the first half with the
# machine as it is, the second half beside a busy neighbour (two unrelated
# CPU-bound processes, stopped at the end whatever happens). Every round
# measures the regime (see common.sh): the hand-off round trip between two
# threads before and after every pair (with VELMAR_BENCH, by default the
# one built beside VELMAR), and the slowdown of two one-thread trainings
# run at once against one alone. Every round also runs a control pair, one
# thread against one thread: nothing differs between its two runs, so its
# spread is the machine's noise, the yardstick for every other figure. At
# the end it prints, per regime, the median speed of N threads as a
# multiple of one thread's (the control as "1 (control)"), the lowest
# pair, and the peak memory (from /usr/bin/time -v).
#
# Settings (environment): MINUTES (default 4), THREADS (default "2 4 8"),
# LINES (default 100000), SHORT_LINES (default 60000), QUICK=1 for a look
# in about a minute on smaller files.
set -euo pipefail

here=$(cd "$(dirname "$0")" && pwd)
velmar=$(realpath "$1")
HANDOFF=${2:-${HANDOFF:-$(dirname "$velmar")/bench/velmar_bench}}
[ -x "$HANDOFF" ] || HANDOFF=""
if [ "${QUICK:-0}" = 1 ]; then
  minutes=${MINUTES:-1}
  lines=${LINES:-40000}
  short_lines=${SHORT_LINES:-20000}
else
  minutes=${MINUTES:-4}
  lines=${LINES:-100000}
  short_lines=${SHORT_LINES:-60000}
fi
read -r -a thread_counts <<<"${THREADS:-2 4 8}"

work=$(mktemp -d)
neighbours=()
stop_neighbours() {
  local pid
  for pid in "${neighbours[@]}"; do kill "$pid" 2>/dev/null || true; done
  for pid in "${neighbours[@]}"; do wait "$pid" 2>/dev/null || true; done
  neighbours=()
}
cleanup() {
  stop_neighbours
  [ -n "${KEEP:-}" ] || rm -rf "$work"
}
trap cleanup EXIT
trap 'exit 130' INT
trap 'exit 143' TERM
# shellcheck source=bench/common.sh
. "$here/common.sh"

start_neighbours() {
  local i
  for i in 1 2; do
    sh -c 'while :; do :; done' &
    neighbours+=("$!")
  done
}

make_set "$velmar" "$lines" "$work/long"
make_set "$velmar" "$short_lines" "$work/short"
"$velmar" create "$work/start.bpn" >/dev/null
mkdir -p "$work/run"

# Trains one pass on `threads` threads from the start network; appends
# "seconds kilobytes" to `record`.
train_once() {
  local set=$1 threads=$2 record=$3
  cp "$work/start.bpn" "$work/run/net.bpn"
  time_run "$work/run" "$record" "$velmar" train "$work/$set" net.bpn "$threads" 1
}

# Classes of a regime measurement, for grouping the pairs.
handoff_class() {
  if [ -z "$1" ] || [ -z "$2" ]; then echo unmeasured; return; fi
  if (($1 < fast_handoff_ns && $2 < fast_handoff_ns)); then echo fast
  elif (($1 >= fast_handoff_ns && $2 >= fast_handoff_ns)); then echo slow
  else echo switching; fi
}
capacity_class() {
  awk -v c="$1" -v limit="$independent_cores" 'BEGIN { print (c < limit ? "independent" : "hinder") }'
}

# One line per pair: neighbours|set|threads|hand-off class|capacity
# class|speed ratio|hand-off before|after|capacity|kB one thread|kB N threads
pairs="$work/pairs"
: >"$pairs"
round=0

# The hand-off measured after the latest pair, which is also the one before
# the next.
last_handoff=""

# Runs one pair of one thread against `threads`, the order given by the
# round, and records it.
run_pair() {
  local neighbour=$1 set=$2 threads=$3 cap=$4
  local before=$last_handoff after
  rm -f "$work/one" "$work/many"
  if ((round % 2 == 0)); then
    train_once "$set" 1 "$work/one"
    train_once "$set" "$threads" "$work/many"
  else
    train_once "$set" "$threads" "$work/many"
    train_once "$set" 1 "$work/one"
  fi
  after=$(handoff_ns)
  last_handoff=$after
  local one many ratio kb_one kb_many
  read -r one kb_one <"$work/one"
  read -r many kb_many <"$work/many"
  ratio=$(awk -v a="$one" -v b="$many" 'BEGIN { printf "%.3f", a / b }')
  echo "$neighbour|$set|$threads|$(handoff_class "$before" "$after")|$(capacity_class "$cap")|$ratio|$before|$after|$cap|$kb_one|$kb_many" >>"$pairs"
  printf '%-22s %-5s %d threads: %sx one thread  (%s, x%s)\n' "$neighbour" "$set" "$threads" "$ratio" \
    "$(handoff_regime ${before:+"$before"} ${after:+"$after"})" "$cap"
}

# Rounds for `seconds` seconds (at least one).
run_phase() {
  local neighbour=$1 seconds=$2
  local start=$SECONDS first=1 cap threads
  while ((first || SECONDS - start < seconds)); do
    first=0
    cap=$(capacity "$velmar" "$work/short" "$work/start.bpn")
    last_handoff=$(handoff_ns)
    # The pairs take turns at coming first after the capacity measurement
    # (two trainings at once): beside busy programs the pair that always
    # came first read 0.84x, while 4 and 8 threads, which train alike on
    # two cores, read 0.96x and 0.99x in the same rounds.
    local order=("${thread_counts[@]}" short control) k
    for ((k = 0; k < ${#order[@]}; ++k)); do
      threads=${order[$(((k + round) % ${#order[@]}))]}
      if [ "$threads" = short ]; then
        run_pair "$neighbour" short 2 "$cap"
      elif [ "$threads" = control ]; then
        run_pair "$neighbour" long 1 "$cap"
      else
        run_pair "$neighbour" long "$threads" "$cap"
      fi
    done
    round=$((round + 1))
  done
}

half=$((minutes * 30))
echo "velmar $velmar; $lines lines and a short file of $short_lines; $minutes minutes; machine: $(lscpu | sed -n 's/^Model name: *//p'), $(nproc) cores"
run_phase "machine as it is" "$half"
start_neighbours
run_phase "+ 2 CPU-bound programs" "$half"
stop_neighbours

echo
echo "Speed of N threads as a multiple of one thread's (interleaved pairs, one pass each; medians)."
echo "The control rows pair one thread with one thread: how far a median strays with nothing changed."
echo "| neighbours | file | threads | regime | pairs | median | lowest | peak memory, 1 / N threads |"
echo "|---|---|---|---|---|---|---|---|"
cut -d'|' -f1-5 "$pairs" | sort -u -t'|' -k1,1r -k2,2 -k3,3n -k4,5 | while IFS='|' read -r neighbour set threads hclass cclass; do
  key="$neighbour|$set|$threads|$hclass|$cclass|"
  grep -F "$key" "$pairs" | cut -d'|' -f6- >"$work/group"
  mapfile -t handoffs < <(cut -d'|' -f2,3 "$work/group" | tr '|' '\n' | grep .)
  mapfile -t caps < <(cut -d'|' -f4 "$work/group")
  label="$set ($( [ "$set" = long ] && echo "$lines" || echo "$short_lines") lines)"
  [ "$threads" = 1 ] && threads="1 (control)"
  printf '| %s | %s | %s | %s, %s | %d | %sx | %sx | %s / %s |\n' "$neighbour" "$label" "$threads" \
    "$(handoff_regime "${handoffs[@]}")" "$(capacity_regime "${caps[@]}")" \
    "$(wc -l <"$work/group")" "$(cut -d'|' -f1 "$work/group" | median)" \
    "$(cut -d'|' -f1 "$work/group" | sort -g | head -n1)" \
    "$(cut -d'|' -f5 "$work/group" | median | awk '{ printf "%.1f MB", $1 / 1024 }')" \
    "$(cut -d'|' -f6 "$work/group" | median | awk '{ printf "%.1f MB", $1 / 1024 }')"
done
