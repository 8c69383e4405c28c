#!/usr/bin/env bash
# Does training learn? Trains one fixed starting network for 1, 3 and 10
# passes over all but the last log file of a positions directory, tests each
# on the last file, and prints the error of two baselines beside it: a
# network that always answers 0, and one that always answers the mean score
# of the training positions.
#   bench/learning_curve.sh VELMAR POSITIONS_DIR [THREADS]
set -euo pipefail
velmar=$(realpath "$1")
positions=$(realpath "$2")
threads=${3:-1}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
logs=("$positions"/*.log)
mkdir "$work/train" "$work/test"
for log in "${logs[@]:0:${#logs[@]}-1}"; do cp "$log" "$work/train/"; done
cp "${logs[-1]}" "$work/test/"
cd "$work"
"$velmar" convert train >/dev/null
"$velmar" create start.bpn

baseline() {  # mean |trunc(score) - trunc(answer)| over the held-out lines
  sed -E 's/.*\[([^]]*)\].*/\1/' test/*.log |
    awk -v answer="$1" '{ s = int($1); a = int(answer); d = s - a; t += (d < 0 ? -d : d); n++ } END { printf "%.1f", t / n }'
}
mean=$(sed -E 's/.*\[([^]]*)\].*/\1/' train/*.log | awk '{ t += $1; n++ } END { printf "%.3f", t / n }')
echo "held-out positions: $(wc -l < test/*.log), training positions: $(cat train/*.log | wc -l)"
echo "baseline always 0: $(baseline 0)"
echo "baseline always the mean score ($mean): $(baseline "$mean")"
for epochs in 1 3 10; do
  cp start.bpn net.bpn
  start=$(date +%s.%N)
  "$velmar" train train net.bpn "$threads" "$epochs" >/dev/null
  seconds=$(echo "$(date +%s.%N) - $start" | bc)
  error=$("$velmar" test test net.bpn "$threads" | sed -n 's/^Total mean error: //p')
  printf 'after %2d epochs: mean error %s (training took %.1f s)\n' "$epochs" "$error" "$seconds"
done
