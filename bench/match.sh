#!/usr/bin/env bash
# Whether the networks velmar trains play better, told by games: piece-square
# networks (`velmar create --inputs psq`, seed 1) trained on data/large/train
# for 1 and for 10 passes, and the default 262 network trained 10 passes,
# each as velmar-engine's evaluation. Three matches of GAMES games (default
# 400) at NODES nodes a move (default 3000), random openings of 3 to 8 plies
# played twice with colours swapped:
#   (a) psq, 10 passes  against  counting material (Eval material)
#   (b) psq, 10 passes  against  psq, 1 pass
#   (c) 262, 10 passes  against  counting material
# Prints each network's held-out error and each match's verdict.
#   bench/match.sh BUILD_DIR [GAMES] [NODES]
set -euo pipefail
build=$(realpath "$1")
games=${2:-400}
nodes=${3:-3000}
data=$(realpath "$(dirname "$0")/../data/large")
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work"

# train NAME PASSES create-options...
train() {
  local name=$1 passes=$2
  shift 2
  "$build/velmar" create "$name.bpn" --seed 1 "$@"
  "$build/velmar" train "$data/train" "$name.bpn" 2 "$passes" >/dev/null 2>&1
  echo "$name: held-out mean error $("$build/velmar" test "$data/test" "$name.bpn" 2 2>/dev/null |
    sed -n 's/^Total mean error: //p') cp"
}

# match DIR ENGINE1-OPTIONS... -- ENGINE2-OPTIONS...
match() {
  local dir=$1
  shift
  local first=() second=()
  while [ "$1" != -- ]; do first+=("$1"); shift; done
  shift
  second=("$@")
  echo
  "$build/velmar-gen" match "$dir" --engine1 "$build/velmar-engine" "${first[@]}" \
    --engine2 "$build/velmar-engine" "${second[@]}" --nodes "$nodes" --games "$games" \
    --seed 1 >/dev/null
  cat "$dir/verdict.txt"
}

echo "$games games a match, $nodes nodes a move; $(grep -m1 'model name' /proc/cpuinfo | cut -d: -f2 | sed 's/^ //')"
train psq10 10 --inputs psq
train psq1 1 --inputs psq
train code262 10
match a --engine1-arg psq10.bpn -- --engine2-option Eval=material
match b --engine1-arg psq10.bpn -- --engine2-arg psq1.bpn
match c --engine1-arg code262.bpn -- --engine2-option Eval=material
