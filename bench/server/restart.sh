#!/usr/bin/env bash
# Restart benchmark of the server program: how soon a restart on a library of
# some 20,000 items answers its first Browse, and how soon SIGTERM ends a run in
# the middle of its scan.
#
#   bench/server/restart.sh <build dir> [--files N] [--restarts N] [--videos N] [--logs DIR] [--keep DIR]
#
# As root. The server runs only inside a network namespace of the script's own,
# joined by a veth pair on 192.168.0.0/24 to a second one where the client runs;
# both go when the script ends (also on Ctrl-C). Steps: a data folder whose
# library holds N tiny generated WAV files (added with tsm-add-folder); a first
# run stopped by SIGTERM in the middle of its scan (the stop is timed); a second
# run that goes on until every file is listed (their analysis, a run of the
# ffmpeg program for each music file's picture among it, goes on in the runs
# after it); then the restarts, each timed from just before the exec to the first
# Browse answered to the client namespace (polled every 3 ms), and stopped by
# pid. With --videos N (default 300; 0 leaves it out) a folder of N generated
# videos is added last and a run is stopped by SIGTERM while their thumbnails are
# being cut. --logs DIR keeps the server's log of every run there. --keep DIR
# works in DIR and leaves it there; a later run with the same DIR and --files
# finds the library scanned and goes on with the restarts (without videos).
set -euo pipefail

usage() { echo "usage: $0 <build dir> [--files N] [--restarts N] [--videos N] [--logs DIR] [--keep DIR]" >&2; exit 2; }
[[ $# -ge 1 ]] || usage
build=$(cd "$1" && pwd)
shift
files=20000
restarts=10
videos=300
logs=
keep=
while [[ $# -gt 0 ]]; do
  case $1 in
    --files) files=$2; shift 2 ;;
    --restarts) restarts=$2; shift 2 ;;
    --videos) videos=$2; shift 2 ;;
    --logs) mkdir -p "$2" && logs=$(cd "$2" && pwd); shift 2 ;;
    --keep) mkdir -p "$2" && keep=$(cd "$2" && pwd); shift 2 ;;
    *) usage ;;
  esac
done
[[ $files =~ ^[0-9]+$ && $files -ge 1 && $files -le 200000 ]] || { echo "--files: 1 to 200000" >&2; exit 2; }
[[ $restarts =~ ^[0-9]+$ && $restarts -ge 1 && $restarts -le 100 ]] || { echo "--restarts: 1 to 100" >&2; exit 2; }
[[ $videos =~ ^[0-9]+$ && $videos -le 5000 ]] || { echo "--videos: 0 to 5000" >&2; exit 2; }
# A kept library stays as the restarts left it.
[[ -n $keep ]] && videos=0
[[ $EUID -eq 0 ]] || { echo "$0: run as root (it makes network namespaces)" >&2; exit 2; }

server=$build/src/server/TesmarinMediaServer
add_folder=$build/tools/tsm-add-folder
for program in "$server" "$add_folder"; do
  [[ -x $program ]] || { echo "$0: $program is not built" >&2; exit 2; }
done
for tool in ip python3 sqlite3 ffmpeg; do
  command -v "$tool" >/dev/null || { echo "$0: $tool is missing" >&2; exit 2; }
done

server_ns=tsm-restart-srv-$$
client_ns=tsm-restart-cli-$$
server_if=tsmrs$$s
client_if=tsmrs$$c
server_ip=192.168.0.1
client_ip=192.168.0.2
if [[ -n $keep ]]; then work=$keep; else work=$(mktemp -d /tmp/tsm-restart-XXXXXX); fi
data=$work/data
server_pid=
run=0

source "$(dirname "${BASH_SOURCE[0]}")/../lib/stop-server.sh"

cleanup() {
  trap - EXIT INT TERM
  stop_server
  [[ -n $logs ]] && cp "$work"/server-*.log "$logs/" 2>/dev/null
  ip netns del "$server_ns" 2>/dev/null || true
  ip netns del "$client_ns" 2>/dev/null || true
  [[ -n $keep ]] || rm -rf "$work"
}
trap cleanup EXIT
trap 'exit 130' INT TERM

# Runs a command inside one of this script's namespaces, never anywhere else.
inside() {
  local ns=$1
  shift
  [[ $ns == "$server_ns" || $ns == "$client_ns" ]] || { echo "$0: not our namespace: $ns" >&2; exit 3; }
  ip netns exec "$ns" "$@"
}

ip netns add "$server_ns"
ip netns add "$client_ns"
ip link add "$server_if" netns "$server_ns" type veth peer name "$client_if" netns "$client_ns"
inside "$server_ns" ip link set lo up
inside "$server_ns" ip addr add "$server_ip/24" dev "$server_if"
inside "$server_ns" ip link set "$server_if" up
inside "$server_ns" ip route add 224.0.0.0/4 dev "$server_if"
inside "$client_ns" ip link set lo up
inside "$client_ns" ip addr add "$client_ip/24" dev "$client_if"
inside "$client_ns" ip link set "$client_if" up
# The server's namespace must hold nothing but loopback and the pair.
links=$(inside "$server_ns" ip -o link show | awk -F': ' '{ sub(/@.*/, "", $2); print $2 }' | sort | tr '\n' ' ')
[[ $links == "lo $server_if " ]] || { echo "$0: unexpected links in $server_ns: $links" >&2; exit 3; }

mkdir -p "$data" "$work/media/music"
chmod 700 "$work"
export TESMARIN_DATA_DIR=$data/
# The scans as fast as the queues allow.
printf 'FileQueuePauseMs=0\nFileQueueStartsPerPass=8\nCriteriaQueuePauseMs=0\n' > "$data/TesmarinMedia.conf"

# Starts the server in its namespace; `ip netns exec` execs it, so $! is its pid.
# Each run logs into a file of its own; $work/server.log is the current one.
start_server() {
  run=$((run + 1))
  log=$work/server-$(printf %02d "$run")-$1.log
  ln -sf "$log" "$work/server.log"
  ip netns exec "$server_ns" "$server" foreground expandedlog > "$log" 2>&1 &
  server_pid=$!
}

count() { sqlite3 -cmd ".timeout 5000" "$data/$1" "$2" 2>/dev/null || echo -1; }

# Seconds from SIGTERM to the end of the server (bounded: SIGKILL after 60 s).
timed_stop() {
  local start=$EPOCHREALTIME
  kill -TERM "$server_pid"
  for _ in $(seq 6000); do kill -0 "$server_pid" 2>/dev/null || break; sleep 0.01; done
  local end=$EPOCHREALTIME
  if kill -0 "$server_pid" 2>/dev/null; then
    echo "still running after 60 s: killed" >&2
    kill -KILL "$server_pid"
  fi
  wait "$server_pid" 2>/dev/null || true
  server_pid=
  awk -v a="$start" -v b="$end" 'BEGIN { printf "%.2f", b - a }'
}

reused=
[[ -n $keep && -f $work/scanned && $(cat "$work/scanned") == "$files" ]] && reused=1
if [[ -z $reused ]]; then
echo "== library: $files tiny WAV files"
python3 - "$work/media/music" "$files" <<'PY'
import os, struct, sys
folder, count = sys.argv[1], int(sys.argv[2])
rate, data = 8000, 4000  # a quarter second of 16-bit mono silence
wav = (b"RIFF" + struct.pack("<I", 36 + data) + b"WAVEfmt " +
       struct.pack("<IHHIIHH", 16, 1, 1, rate, rate * 2, 2, 16) + b"data" + struct.pack("<I", data) + bytes(data))
for n in range(count):
    sub = os.path.join(folder, "a%03d" % (n // 200))
    os.makedirs(sub, exist_ok=True)
    with open(os.path.join(sub, "track%05d.wav" % n), "wb") as out:
        out.write(wav)
PY
"$add_folder" --music "$work/media/music" > "$work/add.log" 2>&1 || { cat "$work/add.log"; exit 1; }

echo "== SIGTERM during the scan"
start_server scan-stop
# Stopped once its workers run the ffmpeg program for the files' pictures.
for _ in $(seq 600); do
  grep -q "Trying to creating a thumbnail" "$work/server.log" && break
  sleep 0.1
done
sleep 1
echo "stop: $(timed_stop) s (bound 10 s)"

echo "== the scan until every file is listed"
start_server scan
listed() { [[ $(count TesmarinMediaMain.tsm "SELECT COUNT(*) FROM Files") -ge $files ]]; }
for _ in $(seq 18000); do
  listed && break
  kill -0 "$server_pid" 2>/dev/null || { tail -20 "$work/server.log"; exit 1; }
  sleep 0.1
done
listed || { echo "$0: the files were not listed within 30 minutes" >&2; exit 1; }
[[ -n $keep ]] && echo "$files" > "$work/scanned"
else
  echo "== the library kept in $work"
  start_server probe
  for _ in $(seq 600); do grep -q "Listening on $server_ip" "$work/server.log" && break; sleep 0.1; done
fi
for _ in $(seq 600); do grep -q "Adding server" "$work/server.log" && break; sleep 0.1; done
echo "listed: $files; still to analyse: $(count TesmarinMediaHelper.tsm "SELECT COUNT(*) FROM ItemsToProcess")"
port=$(grep -o "Adding server [^ ]* on IP $server_ip:[0-9]*" "$work/server.log" | tail -1 | sed 's/.*://' || true)
[[ -n $port ]] || { echo "$0: no device on $server_ip" >&2; exit 1; }

# The client: finds the ContentDirectory's control URL, or waits for the first
# answered Browse, polling every 3 ms, each try bounded by --max-time.
cat > "$work/client.py" <<'PY'
import http.client, re, sys, time, urllib.parse
host, port, mode = sys.argv[1], int(sys.argv[2]), sys.argv[3]
if mode == "control":
    c = http.client.HTTPConnection(host, port, timeout=5)
    c.request("GET", "/DeviceDescription.xml")
    text = c.getresponse().read().decode()
    for service in re.findall(r"<service>(.*?)</service>", text, re.S):
        if "ContentDirectory" in service:
            print(urllib.parse.urljoin("/", re.search(r"<controlURL>(.*?)</controlURL>", service).group(1)))
    sys.exit(0)
control, max_time, deadline = sys.argv[4], 2.0, time.monotonic() + 60
body = ('<?xml version="1.0"?><s:Envelope xmlns:s="http://schemas.xmlsoap.org/soap/envelope/" '
        's:encodingStyle="http://schemas.xmlsoap.org/soap/encoding/"><s:Body>'
        '<u:Browse xmlns:u="urn:schemas-upnp-org:service:ContentDirectory:1"><ObjectID>0</ObjectID>'
        '<BrowseFlag>BrowseDirectChildren</BrowseFlag><Filter>*</Filter><StartingIndex>0</StartingIndex>'
        '<RequestedCount>10</RequestedCount><SortCriteria></SortCriteria></u:Browse></s:Body></s:Envelope>')
headers = {"Content-Type": 'text/xml; charset="utf-8"',
           "SOAPACTION": '"urn:schemas-upnp-org:service:ContentDirectory:1#Browse"'}
print("ready", flush=True)
while time.monotonic() < deadline:
    try:
        c = http.client.HTTPConnection(host, port, timeout=max_time)
        c.request("POST", control, body, headers)
        r = c.getresponse()
        answer = r.read()
        c.close()
        if r.status == 200 and b"BrowseResponse" in answer and b"<TotalMatches>" in answer:
            print("answered %d" % time.time_ns(), flush=True)
            sys.exit(0)
    except OSError:
        pass
    time.sleep(0.003)
print("no answer", flush=True)
sys.exit(1)
PY
control=$(inside "$client_ns" python3 "$work/client.py" "$server_ip" "$port" control)
[[ -n $control ]] || { echo "$0: no ContentDirectory control URL" >&2; exit 1; }
stop_server
# The restarts pace the queues as a user's server does.
rm -f "$data/TesmarinMedia.conf"

echo "== $restarts restarts: exec to the first answered Browse"
times=()
for n in $(seq "$restarts"); do
  rm -f "$work/client.out"
  inside "$client_ns" python3 "$work/client.py" "$server_ip" "$port" browse "$control" > "$work/client.out" &
  client_pid=$!
  for _ in $(seq 500); do grep -q ready "$work/client.out" 2>/dev/null && break; sleep 0.01; done
  start=$EPOCHREALTIME
  start_server restart
  wait "$client_pid" || { echo "restart $n: no Browse answered" >&2; tail -20 "$work/server.log"; exit 1; }
  answered=$(awk '/answered/ { print $2 }' "$work/client.out")
  ms=$(awk -v a="$start" -v b="$answered" 'BEGIN { printf "%.0f", b / 1e6 - a * 1000 }')
  times+=("$ms")
  echo "restart $n: $ms ms"
  stop_server
done
printf '%s\n' "${times[@]}" | sort -n | awk '{ v[NR] = $1 } END {
  median = NR % 2 ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2
  printf "first Browse after exec: min %d ms, median %d ms, max %d ms (%d restarts, target 250 ms)\n", v[1], median, v[NR], NR }'

if [[ $videos -gt 0 ]]; then
  echo "== SIGTERM while the thumbnails of $videos videos are cut"
  mkdir -p "$work/media/video"
  ffmpeg -nostdin -loglevel error -f lavfi -i testsrc=size=1280x720:rate=25:duration=20 \
    -c:v libx264 -preset ultrafast -pix_fmt yuv420p "$work/media/clip.mp4"
  for n in $(seq "$videos"); do cp "$work/media/clip.mp4" "$work/media/video/clip$n.mp4"; done
  "$add_folder" --video "$work/media/video" >> "$work/add.log" 2>&1 || { cat "$work/add.log"; exit 1; }
  start_server videos
  for _ in $(seq 600); do
    [[ $(grep -c "Created video thumbnail" "$work/server.log") -ge 5 ]] && break
    sleep 0.1
  done
  echo "thumbnails cut before the stop: $(grep -c "Created video thumbnail" "$work/server.log")"
  echo "stop: $(timed_stop) s (bound 10 s)"
fi
