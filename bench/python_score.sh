#!/usr/bin/env bash
# Scoring 100,000 positions from Python (bench/python_score.py) against
# velmar-score over the same file: whole-process wall times of interleaved
# runs, the median of each, and the median of the pair-by-pair ratio; then
# the Python script's score call alone (the list of lines in, the array
# out) against the whole velmar-score process. Both score on every core the
# process may use; velmar-score also prints its 100,000 lines (to
# /dev/null), the Python script keeps them as an array.
#   python_score.sh BUILD_DIR [RUNS]
# PYTHON: the interpreter (/usr/bin/python3); LINES: the positions (100000).
set -euo pipefail
build=$(cd "$1" && pwd)
runs=${2:-9}
python=${PYTHON:-/usr/bin/python3}
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
# shellcheck source=bench/common.sh
source "$here/common.sh"

lines=${LINES:-100000}
make_log "$lines" "$work/positions.log"
"$build/velmar" create "$work/net.bpn" >/dev/null
echo "$lines positions; machine: $(nproc) cores, load $(cut -d' ' -f1-3 /proc/loadavg) before"
# One run of each first, not counted: files and programs into the page cache.
time_run "$work" "$work/warm" "$build/velmar-score" net.bpn positions.log
time_run "$work" "$work/warm" env PYTHONPATH="$build/python" "$python" "$here/python_score.py" net.bpn positions.log
for ((r = 0; r < runs; ++r)); do
  time_run "$work" "$work/program" "$build/velmar-score" net.bpn positions.log
  time_run "$work" "$work/module" env PYTHONPATH="$build/python" "$python" "$here/python_score.py" net.bpn positions.log \
    "$work/call"
done
echo "load $(cut -d' ' -f1-3 /proc/loadavg) after"
program=$(cut -d' ' -f1 "$work/program" | median)
module=$(cut -d' ' -f1 "$work/module" | median)
ratio=$(paste -d' ' "$work/program" "$work/module" | awk '{ print $1 / $3 }' | median)
printf 'velmar-score  median %.3f s (min %.3f, max %.3f)\n' "$program" \
  "$(cut -d' ' -f1 "$work/program" | sort -g | head -1)" "$(cut -d' ' -f1 "$work/program" | sort -g | tail -1)"
printf 'Python module median %.3f s (min %.3f, max %.3f)\n' "$module" \
  "$(cut -d' ' -f1 "$work/module" | sort -g | head -1)" "$(cut -d' ' -f1 "$work/module" | sort -g | tail -1)"
printf "Python's speed against velmar-score: %.2fx (median of %d pairs)\n" "$ratio" "$runs"
call=$(median <"$work/call")
call_ratio=$(paste -d' ' "$work/program" "$work/call" | awk '{ print $1 / $3 }' | median)
printf 'score call alone median %.3f s: %.2fx the speed of the whole velmar-score process\n' "$call" "$call_ratio"
