#!/usr/bin/env bash
# Runs the first-byte measures on two cores, as the targets assume: a rendition's
# first byte (bench_transcode), then, as root, a time seek to 300 s on the
# transcoded resource of a 10-minute file through the dispatcher (bench_serve --seek).
# Usage: bench/transcode/run-bench.sh <build dir> [runs]
set -euo pipefail
build=${1:?build dir}
runs=${2:-5}
taskset -c 0,1 "$build/bench/transcode/bench_transcode" "$runs"
if [[ $(id -u) -eq 0 && -x "$build/bench/mediaserver/bench_serve" ]]; then
  taskset -c 0,1 "$build/bench/mediaserver/bench_serve" --seek "$runs"
else
  echo "time seek: needs root and bench_serve built" >&2
fi
