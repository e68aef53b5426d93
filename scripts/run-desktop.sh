#!/usr/bin/env bash
# Installs what is missing, builds the desktop program and starts it on the
# current X11 or Wayland session. It shares the data folder with the server:
# $TESMARIN_DATA_DIR when set (for the installed service's library, as a member
# of group tesmarin: TESMARIN_DATA_DIR=/var/lib/tesmarin-media), else the user's own.
# Logging is switched on, as run-server.sh does, so that both programs write their logs.
set -euo pipefail
cd "$(dirname "$0")/.."
./scripts/install-deps.sh
build=${TSM_BUILD_DIR:-build}
programs=("$build/src/server/TesmarinMedia" "$build/src/server/TesmarinMediaServer" "$build/tools/tsm-add-folder")
# The build is skipped when the programs are newer than every source: its own
# check walks the whole tree and takes seconds.
built=1
for program in "${programs[@]}"; do [ -x "$program" ] || built=0; done
if [ "$built" = 1 ] &&
  [ -z "$(find src tools cmake data CMakeLists.txt -newer "${programs[0]}" -print -quit 2>/dev/null)" ] &&
  [ -z "$(find src tools cmake data CMakeLists.txt -newer "${programs[1]}" -print -quit 2>/dev/null)" ]; then
  :
else
  cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
  cmake --build "$build" --target TesmarinMedia TesmarinMediaServer tsm-add-folder
fi
if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ]; then
  echo "No X11 or Wayland session: start it from a desktop session (DISPLAY or WAYLAND_DISPLAY)." >&2
  exit 1
fi
"$build/tools/tsm-add-folder" --logging
exec "$build/src/server/TesmarinMedia" "$@"
