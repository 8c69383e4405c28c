#!/usr/bin/env bash
# Every option a program's usage text names is described in its manual
# page too: the two are written by hand, and an option added to one only is
# a user's surprise.
#   usage_in_man.sh SOURCE_DIR
set -uo pipefail
source=$1
status=0
check() {
  local man=$1
  shift
  local option text
  # The manual writes a dash as \-.
  text=$(sed 's/\\-/-/g' "$man")
  for option in $(cat "$@" | grep -o -- '--[a-z0-9][a-z0-9-]*' | sort -u); do
    if ! grep -q -- "$option\b" <<<"$text"; then
      echo "${man#$source/}: lacks $option, which the usage text names"
      status=1
    fi
  done
}
check "$source/man/velmar.1" "$source"/src/cli/velmar/usage/*.txt
check "$source/man/velmar-gen.1" "$source"/src/cli/velmar-gen/usage/*.txt
check "$source/man/velmar-plot.1" "$source/src/cli/velmar-plot/usage.txt"
check "$source/man/velmar-score.1" "$source/src/cli/velmar-score/usage.txt"
check "$source/man/velmar-engine.1" "$source/src/cli/velmar-engine/usage.txt"
exit $status
