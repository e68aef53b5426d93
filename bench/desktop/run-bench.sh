#!/bin/sh
# Runs the desktop views benchmark offscreen inside a network namespace of its own
# (the main window starts nothing that listens, but nothing may reach the host's
# network either). Usage: run-bench.sh <build dir> [--files N] [--folders N]
set -eu
build=$1
shift
program=${TSM_BENCH_PROGRAM:-$build/bench/desktop/bench_desktop_views}

# The namespace needs root; without it the run is skipped (77), as the other namespace tests are.
if [ "$(id -u)" != 0 ]; then echo "skipped: unshare -n needs root"; exit 77; fi
export QT_QPA_PLATFORM=offscreen
export TZ=UTC LC_ALL=C.UTF-8
exec unshare -n -- "$program" "$@"
