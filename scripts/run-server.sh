#!/usr/bin/env bash
# Installs what is missing, builds the server, adds the media folders given as
# arguments to the library (tsm-add-folder; --video, --music or --photo before
# them picks the placeholder, without one each folder's own files choose it) and
# runs the server in the foreground, logging
# everything to the console and the logs folder, until Ctrl+C.
set -euo pipefail
cd "$(dirname "$0")/.."
./scripts/install-deps.sh
build=${TSM_BUILD_DIR:-build}
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build "$build" --target TesmarinMediaServer tsm-add-folder
if [ $# -gt 0 ]; then
  "$build/tools/tsm-add-folder" "$@"
fi
exec "$build/src/server/TesmarinMediaServer" foreground expandedlog
