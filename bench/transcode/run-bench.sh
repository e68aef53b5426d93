#!/usr/bin/env bash
# Runs the first-byte measure on two cores, as the targets assume.
# Usage: bench/transcode/run-bench.sh <build dir> [runs]
set -euo pipefail
build=${1:?build dir}
exec taskset -c 0,1 "$build/bench/transcode/bench_transcode" "${2:-5}"
