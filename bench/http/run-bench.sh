#!/usr/bin/env bash
# Side-by-side HTTP benchmark over loopback, inside a network namespace of its
# own (nothing reaches any other address): a 1 GiB file from our server
# (sendfile, and the copying stream loop) against nginx from Debian, then a
# trivial SOAP action under wrk with 1 and 8 connections.
#
#   bench/http/run-bench.sh <build dir>      (as root; builds bench_http_server)
set -euo pipefail

build=${1:-build}
here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/../.." && pwd)

if [[ "${TSM_BENCH_IN_NETNS:-}" != 1 ]]; then
  cmake --build "$build" --target bench_http >/dev/null
  exec env TSM_BENCH_IN_NETNS=1 unshare -n -- "$0" "$(cd "$build" && pwd)"
fi

ip link set lo up
work=$(mktemp -d /tmp/tsm-bench-XXXXXX)
chmod 755 "$work"  # nginx workers read the file as an unprivileged user
pids=()
cleanup() {
  for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
  wait 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT

runs=${TSM_BENCH_RUNS:-5}
seconds=${TSM_BENCH_SECONDS:-10}
ours_port=18081
nginx_port=18080
mkdir -p "$work/www" "$work/nginx/logs" "$work/nginx/tmp"
head -c $((1024 * 1024 * 1024)) /dev/urandom > "$work/www/file"

cat > "$work/nginx/nginx.conf" <<CONF
worker_processes 1;
daemon off;
pid $work/nginx/nginx.pid;
error_log $work/nginx/logs/error.log warn;
events { worker_connections 128; }
http {
  access_log off;
  sendfile on;
  tcp_nopush on;
  client_body_temp_path $work/nginx/tmp/body;
  proxy_temp_path $work/nginx/tmp/proxy;
  fastcgi_temp_path $work/nginx/tmp/fastcgi;
  uwsgi_temp_path $work/nginx/tmp/uwsgi;
  scgi_temp_path $work/nginx/tmp/scgi;
  server {
    listen 127.0.0.1:$nginx_port;
    root $work/www;
  }
}
CONF
nginx -p "$work/nginx" -c "$work/nginx/nginx.conf" &
pids+=($!)
"$1/bench/http/bench_http_server" 127.0.0.1 "$ours_port" "$work/www/file" > "$work/ours.out" &
pids+=($!)

for _ in $(seq 50); do
  if curl -s -o /dev/null "http://127.0.0.1:$nginx_port/file" -r 0-0 &&
     grep -q control "$work/ours.out" 2>/dev/null; then break; fi
  sleep 0.1
done
control=$(awk '/control/ {print $2}' "$work/ours.out")

# Median download rate in MiB/s of $runs runs.
speed() { timeout 600 "$1/bench/http/bench_http_get" "$2" "$3" "$runs"; }

echo "== 1 GiB file over loopback (median of $runs runs, MiB/s)"
n=$(speed "$1" "$nginx_port" /file)
o=$(speed "$1" "$ours_port" /file)
c=$(speed "$1" "$ours_port" /file-copy)
echo "nginx:                 $n"
echo "ours (sendfile):       $o   ratio $(awk -v a="$o" -v b="$n" 'BEGIN { printf "%.2f", a / b }')"
echo "ours (stream loop):    $c   ratio $(awk -v a="$c" -v b="$n" 'BEGIN { printf "%.2f", a / b }')"

echo "== SOAP GetSystemUpdateID under wrk ($seconds s each)"
for connections in 1 8; do
  threads=$(( connections < 2 ? 1 : 2 ))
  out=$(wrk -t"$threads" -c"$connections" -d"${seconds}s" --latency -s "$here/soap.lua" \
        "http://127.0.0.1:$ours_port$control")
  rps=$(echo "$out" | awk '/Requests\/sec/ {print $2}')
  p99=$(echo "$out" | awk '$1 == "99%" {print $2}')
  errors=$(echo "$out" | awk '/Non-2xx|Socket errors/' | tr '\n' ' ')
  echo "connections $connections: $rps requests/s, p99 $p99 ${errors}"
done
