#!/usr/bin/env bash
# Runs every fuzz target of a fuzz build for a while, starting from its seed
# corpus, and stops with an error at the first input that breaks one.
#   scripts/fuzz.sh BUILD_DIR SECONDS_PER_TARGET
# What the fuzzer finds on its way is kept in BUILD_DIR/corpus; an input that
# fails is written to BUILD_DIR as crash-*: copy it into tests/fuzz/corpus/
# so that every test run replays it.
set -euo pipefail
build=$(realpath "$1")
seconds=${2:-30}
seeds=$(realpath "$(dirname "$0")/../tests/fuzz/corpus")
for target in log_line convert_line sample_line network_file import_text; do
  mkdir -p "$build/corpus/$target"
  echo "fuzzing $target for $seconds s"
  # A declared network may hold up to 2^27 values, which a file with the
  # "x" marker gets without holding them: room for that under the sanitizers.
  "$build/tests/fuzz/fuzz_$target" -max_total_time="$seconds" -rss_limit_mb=6144 -malloc_limit_mb=4096 \
    -artifact_prefix="$build/" -print_final_stats=1 "$build/corpus/$target" "$seeds/$target" 2>&1 |
    grep -E '^(Done|stat::number_of_executed_units|==[0-9]+==|SUMMARY|artifact_prefix|Test unit written)' || true
  # grep hides the fuzzer's exit status: a failing input leaves a file.
  if ls "$build"/crash-* "$build"/leak-* "$build"/oom-* "$build"/timeout-* >/dev/null 2>&1; then
    echo "fuzz_$target failed: see the inputs in $build" >&2
    exit 1
  fi
done
