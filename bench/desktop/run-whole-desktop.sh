#!/bin/sh
# Runs the whole-desktop benchmark as run-bench.sh runs the views one (offscreen, in a
# network namespace of its own), with the window's settings in a folder of this run
# only. Usage: run-whole-desktop.sh <build dir> [--files N] [--folders N] [--smoke]
set -eu
here=$(dirname "$0")
settings=$(mktemp -d)
trap 'rm -rf "$settings"' EXIT
export XDG_CONFIG_HOME="$settings"
TSM_BENCH_PROGRAM=${TSM_BENCH_PROGRAM:-$1/bench/desktop/bench_desktop_whole} "$here/run-bench.sh" "$@"
