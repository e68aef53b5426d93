#!/usr/bin/env bash
# Our server and MiniDLNA side by side on the library benchmark's corpus
# (bench/library/make_corpus.py), one after the other, each alone in a network
# namespace of this script's own; the clients run in a third one, joined to both
# by veth pairs on a bridge (192.168.0.0/24), on other CPUs than the servers.
# Prints one table of both with the ratios.
#
#   bench/compare/run-compare.sh [<build dir>] [--smoke] [--corpus <folder>] [--cap <s>]
#                                [--logs <folder>] [--keep <folder>] [--defaults-scan]
#                                [--ours-only]                            (as root)
#
#   --smoke   a 200-item corpus, each measure once and briefly (the CI test)
#   --corpus  where the corpus is made, or found again when made there before
#   --cap     the longest wait for a scan's analysis (900 s; 30 s with --smoke)
#   --logs    keeps the servers' logs and the raw figures there
#   --keep    keeps both servers' libraries there; a later run with the same folder
#             and corpus skips the scans and measures on them (each server idle once
#             its analysis is over; the scan rows then read "kept library")
#   --defaults-scan  also our scan with the program's default pacing (no
#             TesmarinMedia.conf), on a library of its own, as two more rows
#   --ours-only  measures ours alone (MiniDLNA's column reads "not run")
# TSM_COMPARE_SERVER_CPUS, TSM_COMPARE_CLIENT_CPUS and TSM_COMPARE_TRANSCODE_CPUS (the
# transcode rows' two) pick the CPUs (taskset lists);
# TSM_COMPARE_SECONDS the wrk run length (30 s, 2 s with --smoke); TSM_SERVER_PROGRAM and
# TSM_ADD_FOLDER_TOOL the programs when they are not in <build dir> (default ./build).
#
# Every server is timed from the moment just before its exec. Ours gets the corpus
# as a live disk folder of every media kind, added through the database API while
# the folder is still empty, so that its own first walk is the scan; MiniDLNA gets
# it as its media_dir with inotify on. Both are counted the same way: the
# TotalMatches of the corpus's folders that hold the items, through Browse from the
# client namespace every 0.25 s.
# Exit status 77: a tool the run needs is missing (the reason is printed).
set -euo pipefail

here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/../.." && pwd)
build=$root/build
smoke=0
corpus=
cap=
logs=
keep_dir=
defaults_scan=0
ours_only=0
while [[ $# -gt 0 ]]; do
  case $1 in
    --smoke) smoke=1; shift ;;
    --corpus) corpus=${2:?--corpus needs a folder}; shift 2 ;;
    --cap) cap=${2:?--cap needs seconds}; shift 2 ;;
    --logs) logs=${2:?--logs needs a folder}; shift 2 ;;
    --keep) keep_dir=${2:?--keep needs a folder}; shift 2 ;;
    --defaults-scan) defaults_scan=1; shift ;;
    --ours-only) ours_only=1; shift ;;
    -*) echo "run-compare.sh: unknown option $1" >&2; exit 2 ;;
    *) build=$1; shift ;;
  esac
done
if ((smoke)); then
  items=201 big_mib=24 seconds=${TSM_COMPARE_SECONDS:-2} cap=${cap:-30} runs=1 seek=10 search_runs=3 range_runs=3
  idle_tries=10 settle=15 clip_seconds=3 film_loops=7 discovery_seconds=2
else
  items=20001 big_mib=1024 seconds=${TSM_COMPARE_SECONDS:-30} cap=${cap:-900} runs=3 seek=300 search_runs=9 range_runs=20
  idle_tries=40 settle=180 clip_seconds=10 film_loops=60 discovery_seconds=5
fi

skip() { echo "run-compare.sh: skipped: $*"; exit 77; }
[[ $(id -u) == 0 ]] || skip "needs root (it makes network namespaces)"
for tool in ip wrk curl ffmpeg sqlite3 taskset gssdp-discover /usr/sbin/minidlnad /usr/bin/python3; do
  command -v "$tool" >/dev/null || skip "$tool is missing"
done
/usr/bin/python3 -c 'import mutagen' 2>/dev/null || skip "python3-mutagen is missing (the corpus is tagged with it)"
build=$(cd "$build" && pwd)
server_program=${TSM_SERVER_PROGRAM:-$build/src/server/TesmarinMediaServer}
add_tool=${TSM_ADD_FOLDER_TOOL:-$build/tools/tsm-add-folder}
[[ -x $server_program && -x $add_tool ]] || { echo "run-compare.sh: build TesmarinMediaServer and tsm-add-folder in $build" >&2; exit 1; }

# CPUs: the servers get the upper half (at most four), the clients as many
# below them; on a 2-core machine one each. The transcode rows run the server on
# two of its CPUs only, as their targets are for two cores.
read -r -a cpus < <(taskset -pc $$ | sed 's/.*: //' | tr ',' '\n' |
  awk -F- '{ for (c = $1; c <= ($2 == "" ? $1 : $2); c++) printf "%d ", c } END { print "" }')
if ((${#cpus[@]} >= 4)); then
  n=${#cpus[@]} half=$((${#cpus[@]} / 2 > 4 ? 4 : ${#cpus[@]} / 2))
  server_cpus=${TSM_COMPARE_SERVER_CPUS:-$(IFS=,; echo "${cpus[*]:n-half:half}")}
  client_cpus=${TSM_COMPARE_CLIENT_CPUS:-$(IFS=,; echo "${cpus[*]:n-2*half:half}")}
else
  server_cpus=${TSM_COMPARE_SERVER_CPUS:-${cpus[0]}}
  client_cpus=${TSM_COMPARE_CLIENT_CPUS:-${cpus[${#cpus[@]}-1]}}
fi
transcode_cpus=${TSM_COMPARE_TRANSCODE_CPUS:-$(echo "$server_cpus" | awk -F, '{ print (NF > 1 ? $(NF-1) "," $NF : $1) }')}

tag=$$
ours_ns=tsmcmp-ours-$tag
mini_ns=tsmcmp-mini-$tag
client_ns=tsmcmp-cli-$tag
ours_if=tco$tag mini_if=tcm$tag bridge=tcb$tag
ours_ip=192.168.0.1 client_ip=192.168.0.2 mini_ip=192.168.0.3
remux_ip=192.168.0.4 hd720_ip=192.168.0.5  # the transcoding renderers
work=$(mktemp -d "${TMPDIR:-/tmp}/tsm-compare-XXXXXX")
chmod 755 "$work"
# The libraries (ours with the transcode sources' folder) live in --keep when given.
ours_data=$work/ours hd=$work/hd mini_db=$work/minidlna/db
if [[ -n $keep_dir ]]; then
  keep_dir=$(mkdir -p "$keep_dir" && cd "$keep_dir" && pwd)
  ours_data=$keep_dir/ours hd=$keep_dir/hd mini_db=$keep_dir/minidlna
fi
made_namespaces=()
server_pid=
held=  # the corpus's contents while ours gets its empty folder

source "$(dirname "${BASH_SOURCE[0]}")/../lib/stop-server.sh"

cleanup() {
  local status=$?
  trap - EXIT INT TERM
  stop_server
  # Clients still running: only the ones started here, by their ids.
  for pid in $(jobs -p); do kill -TERM "$pid" 2>/dev/null || true; done
  wait 2>/dev/null || true
  [[ -n $held && -d $held ]] && { rmdir "$corpus" 2>/dev/null || true; mv "$held" "$corpus"; }
  for ns in "${made_namespaces[@]}"; do ip netns del "$ns" 2>/dev/null || true; done
  if [[ -n $logs ]]; then
    mkdir -p "$logs"
    cp "$work"/*.log "$work"/minidlna/log/*.log "$logs/" 2>/dev/null || true
  fi
  rm -rf "$work"
  exit "$status"
}
trap cleanup EXIT
trap 'echo "run-compare.sh: interrupted" >&2; exit 130' INT TERM

# Runs a command in one of the namespaces made here, and nowhere else.
inside() {
  local ns=$1; shift
  local candidate
  for candidate in "${made_namespaces[@]}"; do
    [[ $candidate == "$ns" ]] && { ip netns exec "$ns" "$@"; return; }
  done
  echo "run-compare.sh: refusing to run outside the benchmark's namespaces: $*" >&2
  exit 3
}
client() { inside "$client_ns" taskset -c "$client_cpus" "$@"; }
py() { client /usr/bin/python3 "$here/client.py" "$@"; }
py_from() { local source=$1; shift; client env TSM_CLIENT_SOURCE="$source" /usr/bin/python3 "$here/client.py" "$@"; }

make_network() {
  for ns in "$ours_ns" "$mini_ns" "$client_ns"; do
    ip netns add "$ns"
    made_namespaces+=("$ns")
    ip -n "$ns" link set lo up
  done
  ip -n "$client_ns" link add "$bridge" type bridge mcast_snooping 0
  ip -n "$client_ns" addr add "$client_ip/24" dev "$bridge"
  ip -n "$client_ns" link set "$bridge" up
  # The server tells renderers apart by their MAC address: each transcoding renderer
  # gets an interface of its own on the bridge, its replies routed by source address,
  # and each interface answers ARP for its own address only.
  inside "$client_ns" sysctl -qw net.ipv4.conf.all.arp_ignore=1 net.ipv4.conf.all.arp_announce=2
  local renderer table=10
  for renderer in "$remux_ip r" "$hd720_ip h"; do
    set -- $renderer
    ip -n "$client_ns" link add "tc$2$tag" type veth peer name "tc$2${tag}p"
    ip -n "$client_ns" link set "tc$2${tag}p" master "$bridge" up
    ip -n "$client_ns" addr add "$1/24" dev "tc$2$tag" noprefixroute
    ip -n "$client_ns" link set "tc$2$tag" up
    ip -n "$client_ns" route add 192.168.0.0/24 dev "tc$2$tag" src "$1" table "$table"
    ip -n "$client_ns" rule add from "$1" table "$table"
    table=$((table + 1))
  done
  local pair
  for pair in "$ours_ns $ours_if $ours_ip" "$mini_ns $mini_if $mini_ip"; do
    set -- $pair
    ip link add "$2" netns "$1" type veth peer name "${2}p" netns "$client_ns"
    ip -n "$client_ns" link set "${2}p" master "$bridge" up
    ip -n "$1" addr add "$3/24" dev "$2"
    ip -n "$1" link set "$2" up multicast on
    ip -n "$1" route add 224.0.0.0/4 dev "$2"
  done
  ip -n "$client_ns" route add 224.0.0.0/4 dev "$bridge"
  # Each server's namespace holds nothing but loopback and its end of a pair.
  for pair in "$ours_ns $ours_if" "$mini_ns $mini_if"; do
    set -- $pair
    local links
    links=$(ip -n "$1" -o link show | awk -F': ' '{ sub(/@.*/, "", $2); print $2 }' | sort | tr '\n' ' ')
    [[ $links == "lo $2 " ]] || { echo "run-compare.sh: unexpected links in $1: $links" >&2; exit 3; }
  done
}

make_corpus() {
  if [[ -z $corpus ]]; then
    corpus=$work/corpus
  fi
  corpus=$(mkdir -p "$(dirname "$corpus")" && cd "$(dirname "$corpus")" && pwd)/$(basename "$corpus")
  if [[ ! -f $corpus.made-$items-$big_mib ]]; then
    rm -rf "$corpus"
    echo "== corpus: $items items in $corpus"
    /usr/bin/python3 "$root/bench/library/make_corpus.py" "$corpus" --items "$items" --big-mib "$big_mib"
    touch "$corpus.made-$items-$big_mib"
  fi
  # The folders that hold the items (none holds subfolders), and each server's count:
  # ours leaves a picture named as a video beside it out (the video's cover).
  (cd "$corpus" && find . -mindepth 1 -type d -empty -prune -o -type d -links 2 -print | sed 's|^\./||' | sort) > "$work/leaves"
  read -r ours_items mini_items audio_items < <(/usr/bin/python3 - "$corpus" <<'PY'
import os, sys
media = {".mp3", ".jpg", ".mp4", ".mkv", ".ts"}
ours = mini = audio = 0
for folder, _, files in os.walk(sys.argv[1]):
    names = set(files)
    for name in files:
        stem, extension = os.path.splitext(name)
        if extension not in media:
            continue
        mini += 1
        audio += extension == ".mp3"
        cover = extension == ".jpg" and (stem + ".mp4" in names or stem + ".mkv" in names)
        ours += not cover
print(ours, mini, audio)
PY
)
  big_file=$corpus/big/big.ts
  big_size=$(stat -c %s "$big_file")
  links_total=$(find "$corpus/links" -type f | wc -l)
}

# Process time (ticks) of a server and of its children, which the analysis starts.
ticks() {
  local pid total=0
  for pid in "$1" $(cat /proc/"$1"/task/*/children 2>/dev/null); do
    total=$((total + $(awk '{ print $14 + $15 }' "/proc/$pid/stat" 2>/dev/null || echo 0)))
  done
  echo "$total"
}

# Waits until the server uses under 5 % of a CPU over half a second (a bounded number of
# tries). When it never gets there, the next figure kept says it was taken on a busy server.
busy=0
wait_idle() {  # [<quiet half-seconds in a row>]
  local before after quiet=0 wanted=${1:-1} deadline=$((SECONDS + idle_tries / 2))
  while ((SECONDS < deadline)); do
    before=$(ticks "$server_pid"); sleep 0.5; after=$(ticks "$server_pid")
    if ((after - before <= 2)); then ((++quiet >= wanted)) && return 0; else quiet=0; fi
  done
  busy=1
  echo "   (the server is still busy after $((idle_tries / 2)) s: measuring anyway)"
}

# Memory is what a server holds at rest: both are measured after 2 s without work,
# when what a server keeps only for its next requests may have gone.
wait_rest() { wait_idle 4; }

# Our server starts watching its live folders 5 s after its start, with a thread and
# library connections for each folder: a memory figure taken before that would count
# them as growth of whatever runs next. Both servers are given the same wait.
started_seconds=7
wait_started() {
  local age
  age=$(ps -o etimes= -p "$server_pid" 2>/dev/null | tr -d ' ')
  if [[ $age =~ ^[0-9]+$ ]] && ((age < started_seconds)); then sleep $((started_seconds - age)); fi
}

# The server's USS; its mappings go beside the logs (<server>-smaps-at-<seconds>s.log), to tell
# where the memory is.
uss_kib() {
  cp "/proc/$server_pid/smaps" "$work/${server_name:-server}-smaps-at-${SECONDS}s.log" 2>/dev/null || true
  awk '/^Private_(Clean|Dirty|Hugetlb):/ { sum += $2 } END { print sum }' "/proc/$server_pid/smaps_rollup"
}

# The part of the USS in memory of the server's own (heap, stacks, anonymous
# mappings), without the pages of its program and libraries. Those count in the USS only
# while no other process maps them: a compiler or a test run beside a measure moves the
# USS by megabytes.
data_kib() {
  awk '/^[0-9a-f]+-[0-9a-f]+ / { own = ($6 == "" || $6 ~ /^\[/) }
       /^Private_(Clean|Dirty|Hugetlb):/ && own { sum += $2 } END { print sum + 0 }' "/proc/$server_pid/smaps"
}

# growth_text <USS before> <data before> <USS after> <data after>
growth_text() {
  awk -v a="$1" -v da="$2" -v b="$3" -v db="$4" 'BEGIN {
    printf "%+.1f %% (%.1f to %.1f MiB; own data %.1f to %.1f MiB, %+.1f %% of the USS)",
      (b - a) * 100 / a, a / 1024, b / 1024, da / 1024, db / 1024, (db - da) * 100 / a }'
}

declare -A result
# Keeps a figure: result[<server>.<measure>] = text (its first number is the one compared).
keep() {
  local text=$3
  ((busy)) && text+=" [taken while the server was still busy]"
  busy=0
  result[$1.$2]=$text
  printf '%5ds %-5s %-16s %s\n' "$SECONDS" "$1" "$2" "$text"
}

seconds_since() { awk -v a="$1" -v b="${2:-$EPOCHREALTIME}" 'BEGIN { printf "%.2f", b - a }'; }

# --- the measures both servers share -----------------------------------------------

measure_restart() {  # <server> <start command...>
  local name=$1; shift
  local times=() n started answered
  for ((n = 0; n < runs; n++)); do
    stop_server
    rm -f "$work/ready"
    py restart "$control" 60 "$work/ready" > "$work/restart.out" &
    local poller=$!
    for _ in $(seq 500); do [[ -f $work/ready ]] && break; sleep 0.01; done
    started=$EPOCHREALTIME
    "$@"
    wait "$poller" || { echo "run-compare.sh: $name answered no Browse after a restart" >&2; exit 1; }
    answered=$(cat "$work/restart.out")
    times+=("$(awk -v a="$started" -v b="$answered" 'BEGIN { printf "%.0f", (b - a) * 1000 }')")
  done
  local sorted
  sorted=$(printf '%s\n' "${times[@]}" | sort -n | tr '\n' ' ')
  keep "$name" restart "$(printf '%s\n' "${times[@]}" | sort -n | sed -n "$(( (runs + 1) / 2 ))p") ms (of: ${sorted% })"
}

measure_wrk() {  # <server> <connections> <script> <label>
  local name=$1 connections=$2 script=$3 label=$4 threads out
  threads=$(( connections < 2 ? 1 : 2 ))
  wait_idle
  out=$(client timeout $((seconds + 60)) wrk -t"$threads" -c"$connections" -d"${seconds}s" --timeout 10s --latency \
        -s "$script" "$control" -- "$links_id" "$links_total")
  local rps p99 checked wrong errors
  rps=$(awk '/Requests\/sec/ { printf "%.0f", $2 }' <<<"$out")
  p99=$(awk '$1 == "99%" { print $2 }' <<<"$out")
  read -r checked wrong < <(awk '/^checked/ { print $2, $4 }' <<<"$out")
  errors=$(awk '/Non-2xx|Socket errors/' <<<"$out" | tr -s ' \n' ' ')
  keep "$name" "$label" "$rps req/s, p99 $p99, $checked checked, $wrong wrong${errors:+; $errors}"
}

# The Browse runs and the memory they leave behind, twice: the first round also fills
# what a server keeps for later answers (caches, its heap at its working size); the
# second shows whether more comes with more answers. The second round's answers are
# checked like the first's; its figures are in the log (keys <server>.again-*).
measure_browsing() {  # <server>
  local name=$1 round prefix before before_data after busy_before
  links_id=$(py find "$control" "$corpus_path/links")
  for round in 1 2; do
    prefix=""
    ((round == 1)) || prefix="again-"
    wait_started
    busy=0
    wait_rest
    busy_before=$busy busy=0
    before=$(uss_kib)
    before_data=$(data_kib)
    measure_wrk "$name" 1 "$root/bench/browse/browse.lua" "${prefix}browse-1"
    measure_wrk "$name" 8 "$root/bench/browse/browse.lua" "${prefix}browse-8"
    measure_wrk "$name" 1 "$here/browse-close.lua" "${prefix}browse-1-close"
    measure_wrk "$name" 8 "$here/browse-close.lua" "${prefix}browse-8-close"
    wait_idle
    keep "$name" "${prefix}browse-all" "$(py all "$control" "$links_id" "$links_total")"
    wait_idle
    keep "$name" "${prefix}search" "$(py search "$control" "$search_runs" "$audio_items")"
    wait_rest
    ((busy_before)) && busy=1
    after=$(uss_kib)
    keep "$name" "${prefix}memory-growth" "$(growth_text "$before" "$before_data" "$after" "$(data_kib)")"
  done
}

# One client reading a URL whole with large reads (client.py get): the rate and the bytes.
stream_rate() {  # <url>
  py get "$1" tsmbench 120 | awk -v s="$big_size" '
    /^[0-9]/ { printf "%.2f GB/s (%d of %d bytes)", $1 / $2 / 1e9, $1, s; next } { print }'
}

# The same file from a plain sendfile() server (client.py serve) on the server's CPUs:
# in the server's namespace it is the ceiling of the path there, on the client
# namespace's loopback the ceiling of the client itself.
ceiling_rate() {  # <namespace> <address>
  local ns=$1 address=$2 port=18080 serving
  inside "$ns" true
  ip netns exec "$ns" taskset -c "$server_cpus" /usr/bin/python3 "$here/client.py" serve "$address" "$port" \
    "$big_file" 120 >> "$work/ceiling.log" 2>&1 &
  serving=$!
  client /usr/bin/python3 -c 'import socket, sys, time
for _ in range(200):
    try:
        socket.create_connection((sys.argv[1], int(sys.argv[2])), timeout=1).close(); sys.exit(0)
    except OSError: time.sleep(0.05)
sys.exit(1)' "$address" "$port" || { kill "$serving" 2>/dev/null; wait "$serving" 2>/dev/null; echo "FAILED: no ceiling server"; return; }
  stream_rate "http://$address:$port/big.ts"
  kill "$serving" 2>/dev/null || true
  wait "$serving" 2>/dev/null || true
}

measure_streams() {  # <server> <namespace> <address>
  local name=$1 url out
  url=$(py res "$control" "$corpus_path/big" tsmbench "$big_size")
  # The file from the page cache for every reader: the first one to read it from the
  # disk would be slower than the rest for no fault of its server's.
  cat "$big_file" > /dev/null
  wait_idle
  keep "$name" stream "$(stream_rate "$url")"
  wait_idle
  keep "$name" stream-ceiling "$(ceiling_rate "$2" "$3")"
  keep "$name" stream-client "$(ceiling_rate "$client_ns" 127.0.0.1)"
  wait_idle
  keep "$name" range-first "$(py first "$url" tsmbench "$range_runs" "Range: bytes=$((big_size - 65536))-")"
  wait_idle
  local started=$EPOCHREALTIME pids=() n
  for n in 1 2 3 4; do
    py get "$url" tsmbench 240 > "$work/parallel$n" &
    pids+=($!)
  done
  for n in "${pids[@]}"; do wait "$n" || true; done
  local ended=$EPOCHREALTIME
  keep "$name" streams-4 "$(cat "$work"/parallel? | awk -v a="$started" -v b="$ended" -v s="$big_size" \
    '{ total += $1; whole += ($1 == s) } END { printf "%.2f GB/s in all (%d of 4 whole)", total / (b - a) / 1e9, whole }')"
}

measure_discovery() {  # <server> <address>
  local name=$1 address=$2 line
  line=$(py discover "$bridge" "$discovery_seconds")
  local ours_devices
  ours_devices=$(grep -o "http://$address:[0-9]*/[^ ]*" <<<"$line" | sort -u | wc -l)
  keep "$name" discovery "$ours_devices device(s) at $address; ${line#*, }"
}

# --- ours --------------------------------------------------------------------------

ours_library() {  # <data folder> [pacing]
  rm -rf "$1"
  mkdir -p "$1"
  # The pacing setting: the queues as fast as they go (the program's defaults pause
  # between passes and analyse one video at a time), videos four at once, and the
  # ffmpeg work in the server's own process.
  [[ -z ${2:-} ]] || printf '%s\n' FileQueuePauseMs=0 FileQueueStartsPerPass=8 FileQueueVideosAtOnce=4 \
    CriteriaQueuePauseMs=0 CriteriaFilesPerPass=64 FFmpegInProcess=1 > "$1/TesmarinMedia.conf"
  # Two renderers of the benchmark's own, known by their User-Agent: one takes H.264 in
  # MPEG-TS (a 1080p H.264 source is remuxed) and seeks by time (its definition has time
  # seek on, so answers report the range they serve), one takes 720p only (it is encoded).
  /usr/bin/python3 - "$root/data/TesmarinDevices.tsmx" "$1/TesmarinDevices.tsmx" <<'PY'
import re, sys
text = open(sys.argv[1], encoding="utf-8").read()
start = text.index('<Device ID="0">')
generic = text[start:text.index("</Device>", start) + 9]
formats = {"remux": '<Format id="ts_h264" format="mpegts" encode="1" default="1"><Codec id="h264_hd|aac_enc"/></Format>',
           "720p": '<Format id="ts_720p" format="mpegts" encode="1" default="1"><Codec id="h264_720p|aac_enc"/></Format>'}
added = ""
for name, video in formats.items():
    device = generic.replace('ID="0"', 'ID="bench-%s"' % name, 1)
    device = re.sub(r"<Video>.*?</Video>", "<Video>%s</Video>" % video, device, count=1, flags=re.S)
    details = device.index("</Details>") + 10
    advanced = '<Advanced seektime="1"/>' if name == "remux" else ""
    added += device[:details] + '<Identity useragent="^tsmbench-%s$"/>' % name + advanced + device[details:]
end = text.index("</Devices>")
open(sys.argv[2], "w", encoding="utf-8").write(text[:end] + added + text[end:])
PY
  # The corpus enters as one live folder of every kind while it is empty: the
  # server's own first walk of it is the scan.
  held=$corpus.held-$tag
  mv "$corpus" "$held"
  mkdir "$corpus"
  inside "$ours_ns" env TESMARIN_DATA_DIR="$1/" "$add_tool" --video "$corpus" >> "$work/ours-add.log" 2>&1
  rmdir "$corpus"
  mv "$held" "$corpus"
  held=
  sqlite3 "$1/TesmarinMediaMain.tsm" \
    "UPDATE Folders SET FileExtensions = FileExtensions || '$(ours_extensions)' WHERE Type = 32 AND Path = '$corpus'"
}

# A library kept by --keep for this corpus (the mark is written once its scan is done).
kept() { [[ -n $keep_dir && -f $1/.kept && $(cat "$1/.kept") == "$corpus $items $big_mib" ]]; }
mark_kept() { [[ -z $keep_dir ]] || echo "$corpus $items $big_mib" > "$1/.kept"; }

# The renditions the transcode rows made, their rows and stored formats: each row
# starts from none, also on a kept library. The server is down.
forget_renditions() {
  local folder
  folder=$(sqlite3 "file:$ours_data/TesmarinMediaConfig.tsm?mode=ro" "SELECT PathToTranscoding FROM Folders WHERE ROWID=1")
  sqlite3 "$ours_data/TesmarinMediaHelper.tsm" "DELETE FROM Transcoding"
  sqlite3 "$ours_data/TesmarinMediaMain.tsm" "DELETE FROM ForcedFile"
  [[ -z $folder || ! -d $folder ]] || find "$folder" -mindepth 1 -type f -delete
}

# The music and picture extensions of the library, as tsm-add-folder writes them for those kinds.
ours_extensions() {
  local scratch=$work/extensions kind
  mkdir -p "$scratch/data"
  for kind in music photo; do
    mkdir -p "$scratch/$kind"
    inside "$ours_ns" env TESMARIN_DATA_DIR="$scratch/data/" "$add_tool" --$kind "$scratch/$kind" >/dev/null 2>&1
  done
  sqlite3 "file:$scratch/data/TesmarinMediaMain.tsm?mode=ro" \
    "SELECT group_concat(FileExtensions, '') FROM Folders WHERE Type = 32 AND ParentID IN (SELECT ID FROM Folders WHERE Type = 30 AND Subtype IN (2, 3))"
}

start_ours() {
  # `ip netns exec`, taskset and env replace themselves by the server: $! is its pid.
  ip netns exec "$ours_ns" taskset -c "${pin_cpus:-$server_cpus}" env TESMARIN_DATA_DIR="$ours_data/" \
    "$server_program" foreground >> "$work/${ours_log:-ours}.log" 2>&1 &
  server_pid=$! server_name=${FUNCNAME[0]#start_}
}

ours_count() { sqlite3 -cmd ".timeout 5000" "file:$ours_data/$1?mode=ro" "$2" 2>/dev/null || echo -1; }
# Analysed: the file and criteria queues empty, no folder walk in progress and every item
# stored. The online lookups are not waited for (each service is asked at most once every
# two seconds, and without network every lookup fails): the row says how many were still
# waiting. The folder changes kept for the desktop program (FoldersToProcess) are no work
# of the server's: nothing here takes them.
ours_analysed() {
  [[ $(ours_count TesmarinMediaHelper.tsm "SELECT (SELECT COUNT(*) FROM ItemsToProcess)
        + (SELECT COUNT(*) FROM CriteriaItemsToProcess) + (SELECT COUNT(*) FROM ProcessingFolders)") == 0 ]] &&
  [[ $(ours_count TesmarinMediaMain.tsm "SELECT COUNT(*) FROM Files") -ge $ours_items ]]
}
ours_not_counted() {
  echo " (online lookups not counted: $(ours_count TesmarinMediaHelper.tsm "SELECT COUNT(*) FROM OnlineQueue") waiting)"
}
mini_analysed() { grep -q "Scanning .* finished" "$work/minidlna/log/minidlna.log" 2>/dev/null; }

# The scan from an empty library: visible (the client's count) and analysed (the server's state).
measure_scan() {  # <server> <description URL> <expected items> <analysed test> <start command> [<row suffix>]
  local name=$1 description=$2 expected=$3 analysed=$4 start_command=$5 suffix=${6:-}
  local started=$EPOCHREALTIME
  $start_command
  py poll "$description" "$corpus_path" "$started" "$expected" "$cap" $(cat "$work/leaves") > "$work/poll.out" &
  local poller=$! analysed_at=
  while [[ -z $analysed_at ]] && (( $(awk -v s="$(seconds_since "$started")" -v c="$cap" 'BEGIN { print s < c }') )); do
    kill -0 "$server_pid" 2>/dev/null || { tail -20 "$work/$name"*.log >&2; echo "run-compare.sh: $name ended" >&2; exit 1; }
    $analysed && analysed_at=$(seconds_since "$started") && break
    sleep 0.25
  done
  wait "$poller" 2>/dev/null || true  # its line is in the file; it may be reaped already
  local visible
  visible=$(cat "$work/poll.out")
  case $visible in
    visible*) keep "$name" "visible$suffix" "$(awk '{ printf "%.2f s (%d items)", $2, $3 }' <<<"$visible")" ;;
    *) keep "$name" "visible$suffix" "> cap ${cap} s (${visible})" ;;
  esac
  local not_counted=
  [[ $name != ours ]] || not_counted=$(ours_not_counted)
  keep "$name" "analysed$suffix" "$([[ -n $analysed_at ]] && echo "$analysed_at s" || echo "> cap ${cap} s")$not_counted"
  [[ -z $suffix ]] || return 0
  wait_rest
  keep "$name" memory "$(awk -v k="$(uss_kib)" 'BEGIN { printf "%.1f MiB", k / 1024 }')"
}

run_ours() {
  echo "== ours (CPUs $server_cpus; clients on $client_cpus)"
  # Our folder view: the kind's placeholder, then the folder's title.
  corpus_path="My Videos/$(basename "$corpus")"
  local description reused=0
  if kept "$ours_data"; then
    reused=1
    echo "   (the library kept in $ours_data: no scan)"
    description=http://$ours_ip:$(ours_port)/DeviceDescription.xml
    keep ours visible "kept library"
    keep ours analysed "kept library"
    forget_renditions
    start_ours
    control=$(py control "$description" 30)
  else
    ours_library "$ours_data" pacing
    description=http://$ours_ip:$(ours_port)/DeviceDescription.xml
    measure_scan ours "$description" "$ours_items" ours_analysed start_ours
    control=$(py control "$description" 30)
    # The transcode sources in a folder of their own, added while the server is down
    # for the restarts and analysed before the transcodes are measured: a 1080p H.264
    # clip, and a film of it looped (copied, not encoded) for the time seek into its remux.
    rm -rf "$hd"
    mkdir -p "$hd"
    ffmpeg -nostdin -loglevel error -f lavfi -i testsrc2=size=1920x1080:rate=25 -f lavfi \
      -i sine=frequency=440:sample_rate=48000 -t "$clip_seconds" -c:v libx264 -preset ultrafast -pix_fmt yuv420p \
      -c:a aac "$hd/hd1080.mp4"
    ffmpeg -nostdin -loglevel error -stream_loop $((film_loops - 1)) -i "$hd/hd1080.mp4" -c copy "$hd/film.mp4"
    stop_server
    inside "$ours_ns" env TESMARIN_DATA_DIR="$ours_data/" "$add_tool" --video "$hd" >> "$work/ours-add.log" 2>&1
    mark_kept "$ours_data"
  fi
  if ((defaults_scan)); then
    stop_server
    run_ours_defaults
  fi
  measure_restart ours start_ours
  # A kept library may still be analysing: it gets the whole cap to end.
  local settled=$((SECONDS + (reused ? cap : settle)))
  until ours_analysed || ((SECONDS >= settled)); do sleep 0.25; done
  if ((reused)); then
    wait_rest
    keep ours memory "$(awk -v k="$(uss_kib)" 'BEGIN { printf "%.1f MiB", k / 1024 }')"
  fi
  measure_browsing ours
  measure_streams ours "$ours_ns" "$ours_ip"
  local remux encode film
  remux=$(py_from "$remux_ip" res "$control" "My Videos/hd" tsmbench-remux 0 hd1080)
  encode=$(py_from "$hd720_ip" res "$control" "My Videos/hd" tsmbench-720p 0 hd1080)
  film=$(py_from "$remux_ip" res "$control" "My Videos/hd" tsmbench-remux 0 film)
  echo "   (transcodes: $remux, $encode; time seek: $film)"
  # Each from a server without a rendition running.
  stop_server; pin_cpus=$transcode_cpus start_ours; control=$(py control "$description" 30); wait_idle
  keep ours transcode-remux "$(py_from "$remux_ip" first "$remux" tsmbench-remux 1)"
  stop_server; pin_cpus=$transcode_cpus start_ours; control=$(py control "$description" 30); wait_idle
  keep ours transcode-720p "$(py_from "$hd720_ip" first "$encode" tsmbench-720p 1)"
  stop_server; pin_cpus=$transcode_cpus start_ours; control=$(py control "$description" 30); wait_idle
  # The clip's one keyframe repeats every clip_seconds in the film.
  keep ours time-seek "$(py_from "$remux_ip" seek "$film" tsmbench-remux "$seek" $((clip_seconds + 2)))"
  echo "   (renderers: $(sqlite3 "file:$ours_data/TesmarinMediaConfig.tsm?mode=ro" \
    "SELECT group_concat(IPAddress || ' ' || MACAddress || ' ' || DeviceDefinition, '; ') FROM Devices"))"
  measure_discovery ours "$ours_ip"
  stop_server
  forget_renditions
}

ours_port() { sqlite3 "file:$ours_data/TesmarinMediaConfig.tsm?mode=ro" "SELECT ServerPort FROM Config"; }

# The scan once more on a library of its own, with the program's default pacing.
run_ours_defaults() {
  echo "== ours with the default pacing (no TesmarinMedia.conf)"
  local paced=$ours_data
  ours_data=$work/ours-defaults ours_log=ours-defaults
  ours_library "$ours_data"
  measure_scan ours "http://$ours_ip:$(ours_port)/DeviceDescription.xml" "$ours_items" ours_analysed start_ours -defaults
  stop_server
  rm -rf "$ours_data"
  ours_data=$paced ours_log=
}

# --- MiniDLNA ----------------------------------------------------------------------

mini_port=8200
start_mini() {
  ip netns exec "$mini_ns" taskset -c "$server_cpus" /usr/sbin/minidlnad -S -f "$work/minidlna/minidlna.conf" \
    -P "$work/minidlna/minidlna.pid" >> "$work/mini.log" 2>&1 &
  server_pid=$! server_name=${FUNCNAME[0]#start_}
}

run_mini() {
  echo "== MiniDLNA (CPUs $server_cpus; clients on $client_cpus)"
  kept "$mini_db" || rm -rf "$mini_db"
  mkdir -p "$mini_db" "$work/minidlna/log"
  cat > "$work/minidlna/minidlna.conf" <<EOF
media_dir=$corpus
db_dir=$mini_db
log_dir=$work/minidlna/log
log_level=general,artwork,database,inotify,metadata,http,ssdp,tivo=warn,scanner=info
port=$mini_port
network_interface=$mini_if
friendly_name=MiniDLNA bench
inotify=yes
notify_interval=895
EOF
  local description=http://$mini_ip:$mini_port/rootDesc.xml
  # With one media_dir, its folders are the Browse Folders container's children.
  corpus_path="Browse Folders"
  if kept "$mini_db"; then
    echo "   (the library kept in $mini_db: no scan)"
    keep mini visible "kept library"
    keep mini analysed "kept library"
    start_mini
    control=$(py control "$description" 30)
    wait_rest
    keep mini memory "$(awk -v k="$(uss_kib)" 'BEGIN { printf "%.1f MiB", k / 1024 }')"
  else
    measure_scan mini "$description" "$mini_items" mini_analysed start_mini
    control=$(py control "$description" 30)
    mark_kept "$mini_db"
  fi
  measure_restart mini start_mini
  measure_browsing mini
  measure_streams mini "$mini_ns" "$mini_ip"
  for measure in transcode-remux transcode-720p time-seek; do keep mini "$measure" "n/a"; done
  measure_discovery mini "$mini_ip"
  stop_server
}

# --- the table ----------------------------------------------------------------------

print_table() {
  local rows=(
    "visible|initial scan: every item visible through Browse|no later than MiniDLNA"
    "analysed|initial scan: all analysed (ours: file and criteria queues empty, no folder walk left, online lookups not counted; MiniDLNA: scan over)|within 2x MiniDLNA"
    "visible-defaults|ours with the default pacing (no TesmarinMedia.conf): every item visible|no later than MiniDLNA"
    "analysed-defaults|ours with the default pacing: all analysed|"
    "memory|memory (USS) after the scan|<= 61 MiB"
    "restart|restart to the first answered Browse|<= 250 ms"
    "browse-1|Browse 100 at random offsets, 1 connection|>= 400 req/s, p99 < 30 ms"
    "browse-8|Browse 100 at random offsets, 8 connections|>= 1500 req/s, p99 < 30 ms"
    "browse-1-close|the same, 1 connection, Connection: close|"
    "browse-8-close|the same, 8 connections, Connection: close|"
    "browse-all|Browse of the whole 10k folder (RequestedCount 0, paging on)|<= 1 s, counts right"
    "search|Search audioItem, RequestedCount 100|<= 20 ms"
    "memory-growth|memory growth over the Browse runs|< 5 %"
    "again-memory-growth|the same over a second round of them|"
    "stream|the big file in one stream|>= 1.9 GB/s"
    "stream-ceiling|the same from a plain sendfile() server in the server's namespace (the path's ceiling)|"
    "stream-client|the same from that server on the client's loopback (the client's ceiling)|"
    "range-first|Range near its end: first byte|<= 2 ms"
    "streams-4|four parallel streams|"
    "transcode-remux|transcode first byte: remux|<= 1.5 s"
    "transcode-720p|transcode first byte: 1080p to 720p|<= 3 s"
    "time-seek|time seek npt=$seek- into a remux (the 1080p clip looped): first byte|<= 2 s"
    "discovery|discovery (gssdp-discover)|1 device per interface, within MX"
  )
  echo
  echo "Side by side on $items items ($(basename "$corpus")); servers on CPUs $server_cpus, clients on $client_cpus, transcode rows on $transcode_cpus; $(uptime | sed 's/.*load/load/')"
  echo
  echo "| measure | ours | MiniDLNA | ours / MiniDLNA | target |"
  echo "|---|---|---|---|---|"
  local row key label target ours mini ratio
  measures=()
  for row in "${rows[@]}"; do
    IFS='|' read -r key label target <<<"$row"
    [[ $key != *-defaults ]] || ((defaults_scan)) || continue
    measures+=("$key")
    # The default pacing's rows stand beside MiniDLNA's one scan.
    ours=${result[ours.$key]:-missing} mini=${result[mini.${key%-defaults}]:-missing}
    ((ours_only)) && mini="not run"
    ratio=$(awk -v a="$ours" -v b="$mini" 'BEGIN {
      if (a ~ /^[+-]?[0-9.]+ / && b ~ /^[+-]?[0-9.]+ / && b + 0 != 0) printf "%.2f", a / b; else print "" }')
    echo "| $label | $ours | $mini | $ratio | $target |"
  done
}

# The time seek's judgement first: a row judged right must have had the header.
/usr/bin/python3 "$here/client.py" seekcheck || exit 1
make_network
make_corpus
run_ours
((ours_only)) || run_mini
print_table > "$work/table.md"
cat "$work/table.md"
[[ -n $logs ]] && { mkdir -p "$logs"; cp "$work/table.md" "$logs/"; }
# The run fails where a figure is missing or an answer was wrong: the table is then no comparison.
faults=$(for key in "${measures[@]}" again-browse-1 again-browse-8 again-browse-1-close again-browse-8-close \
                   again-browse-all again-search; do
  for name in ours $( ((ours_only)) || echo mini); do
    figure=${result[$name.$key]:-missing}
    [[ $name == ours ]] || figure=${result[$name.${key%-defaults}]:-missing}
    if [[ $figure =~ missing|WRONG|FAILED|[1-9][0-9]*\ wrong ]]; then echo "$name $key: $figure"; fi
  done
done)
[[ -z $faults ]] || { echo "run-compare.sh: faults:" >&2; echo "$faults" >&2; exit 1; }
