#!/usr/bin/env bash
# What the input encoding does to what a network learns: the default 262
# network and the recommended piece-square one (`velmar create --inputs
# psq`), each from seed 1, trained PASSES passes (default 3) on 2 threads
# over data/large/train (28,371 positions), then tested on data/large/test
# (9,455 others), beside the two scores every network must beat: answering
# 0 everywhere and counting the material. Prints a Markdown table and how
# long each training took (whole process, wall clock).
# The baselines are the ones `velmar test` prints beside its total.
#   bench/encodings.sh build-release/velmar [PASSES]
set -euo pipefail
velmar=$(realpath "$1")
passes=${2:-3}
data=$(realpath "$(dirname "$0")/../data/large")
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work"

# figure NETWORK LABEL: the figure velmar test prints after "LABEL: ".
figure() { "$velmar" test "$data/test" "$1" 2 2>/dev/null | sed -n "s/^$2: //p"; }
total() { figure "$1" 'Total mean error'; }

# train NAME create-options...: prints "error seconds" of the trained network.
train() {
  local name=$1
  shift
  "$velmar" create "$name.bpn" --seed 1 "$@"
  local start end
  start=$(date +%s.%N)
  "$velmar" train "$data/train" "$name.bpn" 2 "$passes" >/dev/null 2>&1
  end=$(date +%s.%N)
  echo "$(total "$name.bpn") $(echo "$end - $start" | bc)"
}

read -r code262 seconds262 < <(train code262)
read -r psq secondsPsq < <(train psq --inputs psq)
echo "| what scores the $(wc -l <"$data/test/held-out.log") held-out positions | mean absolute error |"
echo "|---|---|"
echo "| answering 0 | $(figure psq.bpn 'Answering 0 instead') |"
echo "| counting material | $(figure psq.bpn 'Counting material instead') |"
echo "| the default 262-66-256-1 network, $passes passes | $code262 |"
echo "| \`--inputs psq\` (774-32-1), $passes passes | $psq |"
printf '\nTraining, %s passes over %s positions on 2 threads: 262 %.1f s, psq %.1f s.\n' "$passes" \
  "$(wc -l <"$data/train/positions.log")" "$seconds262" "$secondsPsq"
