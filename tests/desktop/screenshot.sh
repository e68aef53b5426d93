#!/usr/bin/env bash
# Starts the desktop program under Xvfb on a small generated library and saves the
# whole screen once its main window is mapped. Run it only inside a network
# namespace of its own (the program starts its UPnP side).
# Usage: screenshot.sh PROGRAM ADD_FOLDER_TOOL OUT.png [KEYS...]   (data folder: $TESMARIN_DATA_DIR)
# KEYS are typed into the main window before the shot (xdotool names, e.g. alt+c);
# "focus:TITLE" moves the keys to the window of that exact title (a dialog over the
# window), "sleep:SECONDS" waits for what the program does in its own time.
set -euo pipefail
program=$1 add_folder=$2 out=$3
shift 3
media="$TESMARIN_DATA_DIR/Pictures"
mkdir -p "$media"
for colour in firebrick seagreen steelblue; do
  convert -size 320x240 "gradient:$colour-white" "$media/$colour.jpg"
done
"$add_folder" --photo "$media" >/dev/null
export QT_QPA_PLATFORM=xcb
# An X server of the shot's own: Xvfb picks a free display itself and names it once it
# takes clients, so shots started side by side never share one (xvfb-run -a can hand
# the same free display to two runs that look at once).
# -noreset: without it the server starts itself over each time its last client leaves
# (each look for the window below), and a client that connects during that start over
# is never answered.
ready=$(mktemp "${TMPDIR:-/tmp}/screenshot-display.XXXXXX")
Xvfb -displayfd 3 -screen 0 1280x800x24 -nolisten tcp -noreset 3>"$ready" 2>/dev/null &
server=$!
trap 'kill "$server" 2>/dev/null; rm -f "$ready"' EXIT
for _ in $(seq 1 600); do
  if [ -s "$ready" ] || ! kill -0 "$server" 2>/dev/null; then break; fi
  sleep 0.1
done
display=$(head -n 1 "$ready")
if [ -z "$display" ]; then echo "Xvfb did not start" >&2; exit 1; fi
# Each step is traced on stderr, so a shot that fails shows where it stood.
DISPLAY=":$display" bash -xc '
  shot=$1 program=$2
  shift 2
  "$program" & pid=$!
  mapped=0
  # A loaded machine (CI runs tests side by side) can take many seconds to start the
  # library threads: wait up to 45 s for the main window once it has its size (the
  # splash and helper windows share its title), then for it to be painted.
  for _ in $(seq 1 450); do
    if timeout 10 xwininfo -root -tree 2>/dev/null | grep "\"Tesmarin Media\": (\"TesmarinMedia\"" |
      grep -qE " [0-9]{3,}x[0-9]{3,}\+"; then mapped=1; break; fi
    sleep 0.1
  done
  if [ "$mapped" != 1 ]; then echo "the main window was never mapped" >&2; kill "$pid"; exit 1; fi
  for _ in $(seq 1 20); do
    sleep 0.5
    import -window root "$shot"
    spread=$(convert "$shot" -format "%[fx:standard_deviation]" info:)
    awk -v s="$spread" "BEGIN { exit !(s > 0.02) }" && break
  done
  sleep 1
  if [ $# -gt 0 ]; then
    # The focus is moved only before keys are typed, and never waited on for long: a
    # window a modal dialog blocks hands the focus on to the dialog, and
    # "windowfocus --sync" would wait for it for good.
    focus() {
      local window
      window=$(timeout 10 xdotool search --name "^$1\$" | tail -1)
      [ -n "$window" ] && timeout 10 xdotool windowfocus --sync "$window" || true
    }
    focused=0
    for key in "$@"; do
      case "$key" in
        focus:*) focus "${key#focus:}"; focused=1 ;;
        sleep:*) sleep "${key#sleep:}" ;;
        *) if [ "$focused" = 0 ]; then focus "Tesmarin Media"; focused=1; fi
           timeout 10 xdotool key "$key" ;;
      esac
      sleep 0.5
    done
    sleep 1
  fi
  import -window root "$shot"
  kill "$pid"
  wait "$pid" || true' screenshot "$out" "$program" "$@"
