#!/usr/bin/env bash
# Installs the Debian packages a task needs when the machine lacks any of
# them, without the packages they only recommend (gnuplot's would bring an
# image toolkit and a PostScript interpreter that velmar never uses).
#   scripts/install-deps.sh demo    building the programs and drawing the demo's curve
#   scripts/install-deps.sh check   the test suite, the Python module and the sanitizer runs
#   scripts/install-deps.sh fuzz    the fuzz targets (clang and its runtime)
#   scripts/install-deps.sh bench   the benchmarks
#   scripts/install-deps.sh         all of them, as CI needs
set -euo pipefail
# The compression libraries are velmar-gen import's readers of compressed inputs.
demo=(g++ cmake make gnuplot-nox zlib1g-dev libbz2-dev liblzma-dev libzstd-dev)
check=("${demo[@]}" libgtest-dev libgmock-dev python3 python3-dev pybind11-dev python3-numpy python3-pytest stockfish parallel)
fuzz=(clang-14 libclang-rt-14-dev)
bench=(libbenchmark-dev time python3 zstd)
case "${1:-all}" in
  demo) packages=("${demo[@]}") ;;
  check) packages=("${check[@]}") ;;
  fuzz) packages=("${demo[@]}" "${fuzz[@]}") ;;
  bench) packages=("${demo[@]}" "${bench[@]}") ;;
  all) packages=("${check[@]}" "${fuzz[@]}" "${bench[@]}") ;;
  *) echo "usage: $0 [demo|check|fuzz|bench|all]" >&2; exit 2 ;;
esac
missing=()
for p in "${packages[@]}"; do
  dpkg -s "$p" >/dev/null 2>&1 || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
  echo "installing: ${missing[*]}"
  SUDO=""
  [ "$(id -u)" -eq 0 ] || SUDO=sudo
  $SUDO apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi
