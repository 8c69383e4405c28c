#!/usr/bin/env bash
# A plain configure on a machine without pybind11 leaves the Python module
# out, says so in one line naming the package that brings it, and configures
# everything else; asked to require the module (as `make check` does), it
# stops instead. The machine's pybind11 is hidden from CMake for the test.
#   configure_without_pybind11.sh CMAKE SOURCE_DIR CXX_COMPILER
set -euo pipefail
cmake=$1
source=$2
compiler=$3
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
hidden=(-DCMAKE_DISABLE_FIND_PACKAGE_pybind11=ON -DBUILD_TESTING=OFF -DCMAKE_CXX_COMPILER="$compiler")

"$cmake" -S "$source" -B "$work/plain" "${hidden[@]}" >"$work/plain.log" 2>&1 || {
  cat "$work/plain.log" >&2; echo "a plain configure without pybind11 failed" >&2; exit 1; }
said=$(grep -c "velmar: the Python module is left out: pybind11 is missing (Debian package pybind11-dev)" "$work/plain.log" || true)
[ "$said" = 1 ] || { cat "$work/plain.log" >&2; echo "the one line about the module is not there once" >&2; exit 1; }
grep -q "velmar_python" "$work/plain/Makefile" && { echo "the module is still a target" >&2; exit 1; }
grep -q "^velmar-score:" "$work/plain/Makefile" || { echo "the programs are no targets" >&2; exit 1; }

if "$cmake" -S "$source" -B "$work/required" "${hidden[@]}" -DVELMAR_REQUIRE_PYTHON_MODULE=ON \
     >"$work/required.log" 2>&1; then
  echo "a configure that requires the module went on without pybind11" >&2; exit 1
fi
grep -q "pybind11" "$work/required.log" || { cat "$work/required.log" >&2; exit 1; }
echo "configured without pybind11"
