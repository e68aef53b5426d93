#!/usr/bin/env bash
# Browse and Search of a 10,000-item container as renderers ask for them, between
# two network namespaces this script makes (server 192.168.0.1, clients .2 and .3
# on a veth pair) and removes when it ends, also on Ctrl+C:
#   - wrk posts Browse of 100 children at random StartingIndex, 30 s on 1 and on 8
#     kept-alive connections, and checks that every answer holds NumberReturned 100;
#   - curl times Browse with RequestedCount 0 for a renderer whose definition lifts
#     the answer-size limit, and Search by class (audio items, RequestedCount 100).
#
#   bench/browse/run-bench.sh [<build dir>] [--keep <folder>]     (as root)
#
# The library (10,000 tiny MP3 files and their cover in one watched music folder, added with
# tsm-add-folder and analysed by the server before anything is measured) is made
# in a temporary folder, or in <folder> with --keep, where a later run finds it again.
# TSM_BENCH_SECONDS sets the wrk run length (30 s), TSM_BENCH_FILES the item count.
set -euo pipefail

here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/../.." && pwd)
build=build
keep=
while [[ $# -gt 0 ]]; do
  case $1 in
    --keep) keep=${2:?--keep needs a folder}; shift 2 ;;
    *) build=$1; shift ;;
  esac
done
seconds=${TSM_BENCH_SECONDS:-30}
files=${TSM_BENCH_FILES:-10000}
ready_limit=${TSM_BENCH_READY_SECONDS:-900}  # the analysis of the library, at most

[[ $(id -u) == 0 ]] || { echo "run-bench.sh: run as root (it makes network namespaces)" >&2; exit 1; }
for tool in ip wrk curl ffmpeg sqlite3 python3; do
  command -v "$tool" >/dev/null || { echo "run-bench.sh: $tool is missing (scripts/install-deps.sh)" >&2; exit 1; }
done
cmake --build "$build" --target TesmarinMediaServer tsm-add-folder >/dev/null
build=$(cd "$build" && pwd)
server_program=$(find "$build/src/server" -maxdepth 2 -name TesmarinMediaServer -type f -perm -u+x | head -1)
add_tool="$build/tools/tsm-add-folder"
[[ -x $server_program && -x $add_tool ]] || { echo "run-bench.sh: programs not built in $build" >&2; exit 1; }

server_ns=tsm-bench-srv-$$
client_ns=tsm-bench-cli-$$
server_if=tsmb$$s
client_if=tsmb$$c
server_address=192.168.0.1
client_address=192.168.0.2
nolimit_address=192.168.0.3  # a renderer of its own: a renderer keeps the definition it was first recognised as
if [[ -n $keep ]]; then
  work=$(mkdir -p "$keep" && cd "$keep" && pwd)
else
  work=$(mktemp -d /tmp/tsm-bench-browse-XXXXXX)
fi
server_pid=
made_namespaces=()
source "$(dirname "${BASH_SOURCE[0]}")/../lib/stop-server.sh"

cleanup() {
  trap - EXIT INT TERM
  stop_server
  for ns in "${made_namespaces[@]}"; do ip netns del "$ns" 2>/dev/null || true; done
  [[ -n $keep ]] || rm -rf "$work"
}
trap cleanup EXIT
trap 'echo "interrupted" >&2; exit 130' INT TERM

# Runs a command inside one of the namespaces made here, and nowhere else.
in_ns() {
  local ns=$1; shift
  local made=0
  for candidate in "${made_namespaces[@]}"; do [[ $candidate == "$ns" ]] && made=1; done
  [[ $made == 1 ]] || { echo "run-bench.sh: refusing to run outside the bench's namespaces: $*" >&2; exit 1; }
  ip netns exec "$ns" "$@"
}

make_network() {
  for ns in "$server_ns" "$client_ns"; do
    ip netns add "$ns"
    made_namespaces+=("$ns")
    ip -n "$ns" link set lo up
  done
  ip link add "$server_if" netns "$server_ns" type veth peer name "$client_if" netns "$client_ns"
  ip -n "$server_ns" addr add "$server_address/24" dev "$server_if"
  ip -n "$client_ns" addr add "$client_address/24" dev "$client_if"
  ip -n "$client_ns" addr add "$nolimit_address/24" dev "$client_if"
  for ns_if in "$server_ns $server_if" "$client_ns $client_if"; do
    set -- $ns_if
    ip -n "$1" link set "$2" up multicast on
    ip -n "$1" route add 239.0.0.0/8 dev "$2"
  done
}

# The data folder: settings that let the analysis run at full speed, the shipped
# device file with one definition that lifts the answer-size limit, and the music.
make_library() {
  local data="$work/data" media="$work/media/lib10k"
  if [[ -f $work/made ]]; then return; fi
  rm -rf "$work/data" "$work/media" "$work/tone.mp3"
  mkdir -p "$data" "$media"
  printf 'FileQueuePauseMs=0\nFileQueueStartsPerPass=16\nCriteriaQueuePauseMs=0\n' > "$data/TesmarinMedia.conf"
  python3 - "$root/data/TesmarinDevices.tsmx" "$data/TesmarinDevices.tsmx" <<'PY'
import sys
text = open(sys.argv[1], encoding="utf-8").read()
start = text.index('<Device ID="0">')
generic = text[start:text.index("</Device>", start) + 9]
device = generic.replace('ID="0"', 'ID="bench-nolimit"', 1)
details = device.index("</Details>") + 10
device = device[:details] + '<Identity useragent="tsmbench-nolimit"/><Advanced nosoaplimit="1"/>' + device[details:]
end = text.index("</Devices>")
open(sys.argv[2], "w", encoding="utf-8").write(text[:end] + device + text[end:])
PY
  ffmpeg -nostdin -loglevel error -f lavfi -i sine=frequency=440:duration=0.2 -c:a libmp3lame -b:a 32k \
    "$work/tone.mp3"
  # A cover beside the music: without one, each file's analysis would run ffmpeg to cut a picture.
  ffmpeg -nostdin -loglevel error -f lavfi -i testsrc=size=64x64 -frames:v 1 "$media/folder.jpg"
  for ((i = 0; i < files; i++)); do
    printf -v name '%s/track%05d.mp3' "$media" "$i"
    cp "$work/tone.mp3" "$name"
  done
  in_ns "$server_ns" env TESMARIN_DATA_DIR="$data" "$add_tool" --music "$media" > "$work/add-folder.log" 2>&1
  touch "$work/made"
}

library_count() {
  sqlite3 -cmd ".timeout 5000" "file:$work/data/$1?mode=ro" "$2" 2>/dev/null || echo -1
}

# Analysis and criteria evaluation finished: the library as a renderer will see it.
library_ready() {
  [[ $(library_count TesmarinMediaMain.tsm "SELECT COUNT(*) FROM Files WHERE ID IN (SELECT FileID FROM FileStreams)") \
     == "$files" ]] &&
  [[ $(library_count TesmarinMediaHelper.tsm \
       "SELECT (SELECT COUNT(*) FROM ItemsToProcess) + (SELECT COUNT(*) FROM CriteriaItemsToProcess)
             + (SELECT COUNT(*) FROM ProcessingFolders)") == 0 ]]
}

start_server() {
  local log="$work/server.log"
  : > "$log"
  # Started here, not through in_ns: `ip netns exec` and env replace themselves by the
  # server, so $! is the server's own pid.
  ip netns exec "$server_ns" env TESMARIN_DATA_DIR="$work/data" "$server_program" foreground > "$log" 2>&1 &
  server_pid=$!
  # Logging is off by default: the device is found where the configured port
  # puts it (one device per interface address, on consecutive ports).
  local first_port waited=0
  first_port=$(library_count TesmarinMediaConfig.tsm "SELECT ServerPort FROM Config")
  until [[ -n ${port:-} ]]; do
    kill -0 "$server_pid" 2>/dev/null || { cat "$log" >&2; echo "run-bench.sh: the server ended" >&2; exit 1; }
    ((waited++ < 300)) || { echo "run-bench.sh: the server did not start" >&2; exit 1; }
    for candidate in $(seq "$first_port" $((first_port + 3))); do
      if in_ns "$client_ns" curl -s --max-time 2 "http://$server_address:$candidate/DeviceDescription.xml" 2>/dev/null |
         grep -q ContentDirectory; then
        port=$candidate
        break
      fi
    done
    sleep 0.2
  done
  local started=$SECONDS
  until library_ready; do
    if ((SECONDS - started > ready_limit)); then
      echo "run-bench.sh: the library was not analysed within $ready_limit s; measuring anyway" >&2
      return
    fi
    sleep 2
  done
  echo "library ready after $((SECONDS - started)) s"
}

# A SOAP action of the ContentDirectory from the client namespace; prints the answer.
# Extra curl arguments come first (source address, User-Agent, -w).
soap() {
  local action=$1 arguments=$2; shift 2
  in_ns "$client_ns" curl -s -S --max-time 30 "$@" -H 'Content-Type: text/xml; charset="utf-8"' \
    -H "SOAPACTION: \"urn:schemas-upnp-org:service:ContentDirectory:1#$action\"" \
    --data-binary "<?xml version=\"1.0\"?><s:Envelope xmlns:s=\"http://schemas.xmlsoap.org/soap/envelope/\" s:encodingStyle=\"http://schemas.xmlsoap.org/soap/encoding/\"><s:Body><u:$action xmlns:u=\"urn:schemas-upnp-org:service:ContentDirectory:1\">$arguments</u:$action></s:Body></s:Envelope>" \
    "$control_url"
}

browse_arguments() {  # id start count
  echo "<ObjectID>$1</ObjectID><BrowseFlag>BrowseDirectChildren</BrowseFlag><Filter>*</Filter><StartingIndex>$2</StartingIndex><RequestedCount>$3</RequestedCount><SortCriteria></SortCriteria>"
}

# Value of an element of a SOAP answer on standard input; with "child TITLE", the
# id of the DIDL container of that title.
answer_value() {
  python3 -c '
import sys, xml.etree.ElementTree as ET
body = ET.fromstring(sys.stdin.buffer.read())
values = {node.tag.split("}")[-1]: node.text or "" for node in body.iter()}
if sys.argv[1] == "child":
    didl = ET.fromstring(values["Result"])
    print(next(node.get("id") for node in didl
               if node.findtext("{http://purl.org/dc/elements/1.1/}title") == sys.argv[2]))
else:
    print(values.get(sys.argv[1], ""))
' "$@"
}

find_container() {
  local description
  description=$(in_ns "$client_ns" curl -s -S --max-time 10 "http://$server_address:$port/DeviceDescription.xml")
  control_url=$(python3 -c '
import sys, xml.etree.ElementTree as ET
ns = "{urn:schemas-upnp-org:device-1-0}"
for service in ET.fromstring(sys.argv[1]).iter(ns + "service"):
    if service.findtext(ns + "serviceType").startswith("urn:schemas-upnp-org:service:ContentDirectory:"):
        print(service.findtext(ns + "controlURL"))
' "$description")
  [[ $control_url == http* ]] || control_url="http://$server_address:$port$control_url"
  local music
  music=$(soap Browse "$(browse_arguments 0 0 0)" -A tsmbench | answer_value child "My Music")
  container=$(soap Browse "$(browse_arguments "$music" 0 0)" -A tsmbench | answer_value child lib10k)
  total=$(soap Browse "$(browse_arguments "$container" 0 1)" -A tsmbench | answer_value TotalMatches)
  echo "container $container: $total children"
  [[ $total == "$files" ]] || { echo "run-bench.sh: the container holds $total children, not $files" >&2; exit 1; }
}

rows=()
run_wrk() {
  local connections=$1 threads=$(( $1 < 2 ? 1 : 2 )) out
  out=$(in_ns "$client_ns" timeout $((seconds + 60)) wrk -t"$threads" -c"$connections" -d"${seconds}s" --timeout 10s \
        --latency -s "$here/browse.lua" "$control_url" -- "$container" "$total")
  local rps p99 checked wrong bytes errors
  rps=$(awk '/Requests\/sec/ {print $2}' <<<"$out")
  p99=$(awk '$1 == "99%" {print $2}' <<<"$out")
  read -r checked wrong bytes < <(awk '/^checked/ {print $2, $4, $6}' <<<"$out")
  errors=$(awk '/Non-2xx|Socket errors/' <<<"$out" | tr -s ' \n' ' ')
  rows+=("$(printf '%-34s %12s %10s %10s  %s' "Browse 100, $connections connection(s)" "$rps req/s" "$p99" \
            "$bytes B" "$checked answers, $wrong without NumberReturned 100 $errors")")
}

# Times of `count` runs of a SOAP action (ms, sorted) and the last answer's figures.
run_timed() {
  local label=$1 action=$2 arguments=$3 count=$4; shift 4
  local times=() out answer
  for ((n = 0; n < count; n++)); do
    out=$(soap "$action" "$arguments" "$@" -o "$work/answer.xml" -w '%{time_total} %{size_download}')
    times+=("$(awk '{printf "%.1f", $1 * 1000}' <<<"$out")")
  done
  local sorted first median returned matches
  first=${times[0]}
  sorted=$(printf '%s\n' "${times[@]}" | sort -g | tr '\n' ' ')
  median=$(printf '%s\n' "${times[@]}" | sort -g | sed -n "$(( (count + 1) / 2 ))p")
  returned=$(answer_value NumberReturned < "$work/answer.xml")
  matches=$(answer_value TotalMatches < "$work/answer.xml")
  rows+=("$(printf '%-34s %12s %10s %10s  %s' "$label" "${median} ms" "first ${first}" \
            "${out#* } B" "NumberReturned $returned, TotalMatches $matches; all: ${sorted}ms")")
}

make_network
make_library
start_server
find_container
run_wrk 1
run_wrk 8
run_timed "Browse RequestedCount 0 (no limit)" Browse "$(browse_arguments "$container" 0 0)" 5 \
  --interface "$nolimit_address" -A tsmbench-nolimit
run_timed "Search audioItem, 100" Search \
  "<ContainerID>0</ContainerID><SearchCriteria>upnp:class derivedfrom &quot;object.item.audioItem&quot;</SearchCriteria><Filter>*</Filter><StartingIndex>0</StartingIndex><RequestedCount>100</RequestedCount><SortCriteria></SortCriteria>" \
  9 -A tsmbench

echo
printf '%-34s %12s %10s %10s  %s\n' "measure" "rate/median" "p99/first" "answer" "answers"
printf '%s\n' "${rows[@]}"
