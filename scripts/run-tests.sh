#!/usr/bin/env bash
# Installs what is missing, builds everything and runs every test.
# Extra arguments go to ctest (for example -R Log or -L slow).
set -euo pipefail
cd "$(dirname "$0")/.."
./scripts/install-deps.sh
build=${TSM_BUILD_DIR:-build}
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
./scripts/check-layers.sh "$build"
./scripts/check-format.sh
cmake --build "$build"
# Three times as many tests as processors: most of them wait on a peer, a child process or
# a time-out for much of their run (on two processors at two each, the whole run used
# about three quarters of their time), and each waits for what it needs, not for a fixed time.
ctest --test-dir "$build" --output-on-failure -j "${TSM_TEST_JOBS:-$((3 * $(nproc)))}" "$@"
