#!/bin/sh
# Runs the whole-desktop benchmark offscreen inside a network namespace of its own
# (the main window starts nothing that listens, but nothing may reach the host's
# network either). Usage: run-whole-desktop.sh <build dir> [--files N] [--folders N] [--smoke]
set -eu
build=$1
shift
program=${TSM_BENCH_PROGRAM:-$build/bench/desktop/bench_desktop_whole}

# The namespace needs root; without it the run is skipped (77), as the other namespace tests are.
if [ "$(id -u)" != 0 ]; then echo "skipped: unshare -n needs root"; exit 77; fi
export QT_QPA_PLATFORM=offscreen
export TZ=UTC LC_ALL=C.UTF-8
# The window's settings (layout, column widths) of this run only, never the user's.
settings=$(mktemp -d)
trap 'rm -rf "$settings"' EXIT
export XDG_CONFIG_HOME="$settings"
unshare -n -- "$program" "$@"
