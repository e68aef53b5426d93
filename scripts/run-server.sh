#!/usr/bin/env bash
# Installs what is missing, builds the server, adds the media folders given as
# arguments to the library (tsm-add-folder; --video, --music or --photo before
# them picks the placeholder, without one each folder's own files choose it) and
# runs the server in the foreground, logging normally to the console and the logs
# folder, until Ctrl+C. A first argument --expanded-log logs everything instead
# (every level of every channel).
set -euo pipefail
cd "$(dirname "$0")/.."
./scripts/install-deps.sh
build=${TSM_BUILD_DIR:-build}
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build "$build" --target TesmarinMediaServer tsm-add-folder
expanded=()
if [ "${1:-}" = --expanded-log ]; then
  expanded=(expandedlog)
  shift
fi
# Switches the logging setting on (a new data folder has it off), and adds the folders.
"$build/tools/tsm-add-folder" --logging "$@"
exec "$build/src/server/TesmarinMediaServer" foreground "${expanded[@]}"
