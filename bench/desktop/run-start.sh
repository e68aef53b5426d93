#!/bin/sh
# Runs the start benchmark: the real desktop program started afresh for each run,
# inside a network namespace of its own (its UPnP engine starts there, with the
# loopback interface only), offscreen unless QT_QPA_PLATFORM says otherwise
# (under xvfb-run, say "xcb").
# Usage: run-start.sh <build dir> [--runs N] [--files N] [--folders N] [--smoke]
set -eu
build=$1
shift
if [ "$(id -u)" != 0 ]; then echo "skipped: unshare -n needs root"; exit 77; fi
export QT_QPA_PLATFORM=${QT_QPA_PLATFORM:-offscreen}
export TZ=UTC LC_ALL=C.UTF-8
export TSM_BENCH_DESKTOP_PROGRAM=${TSM_BENCH_DESKTOP_PROGRAM:-$build/src/server/bench_desktop_start_program}
exec unshare -n -- sh -c 'ip link set lo up && exec "$@"' sh \
  "${TSM_BENCH_PROGRAM:-$build/bench/desktop/bench_desktop_start}" "$@"
