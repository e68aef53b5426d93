#!/usr/bin/env bash
# Installs what is missing, builds the desktop program and starts it on the
# current X11 or Wayland session. It shares the data folder with the server:
# $TESMARIN_DATA_DIR when set (for the installed service's library, as a member
# of group tesmarin: TESMARIN_DATA_DIR=/var/lib/tesmarin-media), else the user's own.
set -euo pipefail
cd "$(dirname "$0")/.."
./scripts/install-deps.sh
build=${TSM_BUILD_DIR:-build}
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build "$build" --target TesmarinMedia TesmarinMediaServer
if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ]; then
  echo "No X11 or Wayland session: start it from a desktop session (DISPLAY or WAYLAND_DISPLAY)." >&2
  exit 1
fi
exec "$build/src/server/TesmarinMedia" "$@"
