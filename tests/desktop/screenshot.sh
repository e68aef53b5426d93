#!/usr/bin/env bash
# Starts the desktop program under Xvfb on a small generated library and saves the
# whole screen once its main window is mapped. Run it only inside a network
# namespace of its own (the program starts its UPnP side).
# Usage: screenshot.sh PROGRAM ADD_FOLDER_TOOL OUT.png   (data folder: $TESMARIN_DATA_DIR)
set -euo pipefail
program=$1 add_folder=$2 out=$3
media="$TESMARIN_DATA_DIR/Pictures"
mkdir -p "$media"
for colour in firebrick seagreen steelblue; do
  convert -size 320x240 "gradient:$colour-white" "$media/$colour.jpg"
done
"$add_folder" --photo "$media" >/dev/null
export QT_QPA_PLATFORM=xcb
xvfb-run -a -s "-screen 0 1280x800x24" bash -c '
  "$1" & pid=$!
  mapped=0
  # A loaded machine (CI runs tests side by side) can take many seconds to start
  # the library threads: wait up to 45 s for the window, then for it to be painted.
  for _ in $(seq 1 450); do
    if xwininfo -root -tree 2>/dev/null | grep -q "\"Tesmarin Media\""; then mapped=1; break; fi
    sleep 0.1
  done
  if [ "$mapped" != 1 ]; then echo "the main window was never mapped" >&2; kill "$pid"; exit 1; fi
  for _ in $(seq 1 20); do
    sleep 0.5
    import -window root "$2"
    spread=$(convert "$2" -format "%[fx:standard_deviation]" info:)
    awk -v s="$spread" "BEGIN { exit !(s > 0.02) }" && break
  done
  kill "$pid"
  wait "$pid" || true' screenshot "$program" "$out"
