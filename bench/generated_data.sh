#!/usr/bin/env bash
# Whether positions made by velmar-gen train as well as the bundled ones:
# 20,000 positions of Debian's stockfish self-play at depth 6, made by
# velmar-gen play (with mates scored, and with --skip-mates) and mixed,
# against the 20,000 of data/games (the bundled kind, made by another script
# at the same depth, mates dropped) mixed the same way. Each trains PASSES
# passes (default 10) from one seeded starting network on 2 threads,
# validated on the 5,000 other bundled positions after every pass; the
# curves go to OUT (default generated-vs-bundled.png).
#   bench/generated_data.sh build-release/velmar
set -euo pipefail
velmar=$(realpath "$1")
bin=$(dirname "$velmar")
data=$(realpath "$(dirname "$0")/../data")
passes=${PASSES:-10}
out=$(realpath -m "${OUT:-generated-vs-bundled.png}")
engine=${ENGINE:-/usr/games/stockfish}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work"
mkdir held
cp "$data/train/"*.log "$data/test/"*.log held/
for mates in scored skipped; do
  options=()
  [ "$mates" = skipped ] && options=(--skip-mates)
  /usr/bin/time -f "play, mates $mates: %e s, %U s user" "$bin/velmar-gen" play "played-$mates" --engine "$engine" \
    --depth 6 --games 260 --random-rate 0.05 --seed 1 "${options[@]}" >/dev/null
  "$bin/velmar-gen" mix "mixed-$mates" "played-$mates" >/dev/null
  mkdir "mates-$mates"
  head -n 20000 "mixed-$mates/part-00000.log" > "mates-$mates/generated.log"
  echo "mates $mates: $(wc -l < "mates-$mates/generated.log") positions of $(cat "played-$mates"/*.log | wc -l) played"
done
"$bin/velmar-gen" mix bundled "$data/games" >/dev/null
"$velmar" create start.bpn --seed 7
for set in mates-scored mates-skipped bundled; do
  cp start.bpn "$set.bpn"
  "$velmar" train "$set" "$set.bpn" 2 "$passes" --validate held --curve "$set.csv" >/dev/null 2>&1
  best=$(awk -F, 'NR > 1 && $7 != "" { if (min == "" || $7 < min) min = $7 } END { print min }' "$set.csv")
  echo "$set: held-out error after $passes passes $("$velmar" test held "$set.bpn" 2 | sed -n 's/^Total mean error: //p'), best pass $best"
done
"$bin/velmar-plot" --label "velmar-gen play" --label "velmar-gen play --skip-mates" --label "bundled" \
  mates-scored.csv mates-skipped.csv bundled.csv "$out"
echo "curves: $out"
