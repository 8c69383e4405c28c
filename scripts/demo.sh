#!/usr/bin/env bash
# The demo: creates a fresh network in a scratch directory and shows its file.
set -euo pipefail
velmar=$(realpath "$1")
work=demo-run
rm -rf "$work" && mkdir -p "$work"
cd "$work"
echo "\$ velmar create net.bpn"
"$velmar" create net.bpn
echo "net.bpn: $(wc -l < net.bpn) lines; its header:"
head -n 1 net.bpn
