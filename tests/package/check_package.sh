#!/usr/bin/env bash
# Installs a build of velmar into a fresh prefix, checks that the programs,
# manual pages, headers and package configuration are there, builds the
# example engine of examples/ against the installed package, and checks that
# it scores the start position exactly as the installed velmar-score does;
# given the interpreter of a build with the Python module, the installed
# module too.
#   check_package.sh BUILD_DIR SOURCE_DIR CXX_COMPILER [PYTHON]
set -euo pipefail
build=$1
source=$2
compiler=$3
python=${4:-}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
prefix=$work/prefix

cmake --install "$build" --prefix "$prefix" >/dev/null
for file in bin/velmar bin/velmar-score bin/velmar-plot bin/velmar-gen bin/velmar-engine \
            share/man/man1/velmar.1 share/man/man1/velmar-score.1 share/man/man1/velmar-plot.1 share/man/man1/velmar-gen.1 share/man/man1/velmar-engine.1 \
            include/velmar/network.h include/velmar/encoding.h; do
  [ -e "$prefix/$file" ] || { echo "not installed: $file" >&2; exit 1; }
done
ls "$prefix"/lib*/libvelmar.a "$prefix"/lib*/cmake/velmar/velmarConfig.cmake >/dev/null

# The library's interface, and nothing else: the rooms' headers (the
# network's internals, the programs' front ends, velmar-gen, the engine)
# stay the build's; the interface's headers include only each other and
# the standard library, and compile against the prefix alone. Nor does the
# package's link line carry velmar-gen's decompressors.
extra=$(cd "$prefix/include/velmar" && find . -mindepth 1 \( ! -name '*.h' -o -path './*/*' \) -print)
[ -z "$extra" ] || { echo "installed beyond the interface: $extra" >&2; exit 1; }
if grep -nE '#include "' "$prefix/include/velmar"/*.h; then
  echo "an installed header includes a header that is not the interface's" >&2
  exit 1
fi
(cd "$prefix/include" && find velmar -name '*.h' | sort | sed 's|\(.*\)|#include <\1>|') >"$work/headers.cpp"
"$compiler" -std=c++20 -fsyntax-only -I"$prefix/include" "$work/headers.cpp" ||
  { echo "the installed headers do not compile against the prefix alone" >&2; exit 1; }
if grep -nE 'ZLIB|BZip2|LibLZMA|zstd' "$prefix"/lib*/cmake/velmar/*.cmake; then
  echo "the package's link line names a decompressor" >&2
  exit 1
fi

cmake -S "$source/examples/score_start" -B "$work/example" -DCMAKE_PREFIX_PATH="$prefix" \
      -DCMAKE_CXX_COMPILER="$compiler" >/dev/null
cmake --build "$work/example" >/dev/null

"$prefix/bin/velmar" create "$work/net.bpn" >/dev/null
start='rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1'
expected=$(echo "$start" | "$prefix/bin/velmar-score" "$work/net.bpn" | cut -f1)
got=$("$work/example/score_start" "$work/net.bpn")
if [ "$got" != "$expected" ]; then
  echo "the example engine scores the start position $got, velmar-score $expected" >&2
  exit 1
fi
if [ -n "$python" ]; then
  modules=$("$python" -c 'import sys; print("lib/python%d.%d/dist-packages" % sys.version_info[:2])')
  got=$(PYTHONPATH="$prefix/$modules" "$python" -c '
import sys, velmar
assert velmar.__file__.startswith(sys.argv[1]), velmar.__file__
print("%g" % velmar.Network.load(sys.argv[2]).score([sys.argv[3]])[0])' "$prefix" "$work/net.bpn" "$start")
  if [ "$got" != "$expected" ]; then
    echo "the installed Python module scores the start position $got, velmar-score $expected" >&2
    exit 1
  fi
fi
echo "installed package works: start position scored $got"
