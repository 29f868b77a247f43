#!/usr/bin/env bash
# The local asset server side by side with nginx (one worker, sendfile on) on the same folder, measured with wrk:
# requests per second for a 4 KiB file over 8 keep-alive connections, MB/s for a 64 MiB file. Both servers must
# answer each file with 200 and its whole length, and every measured request with success.
# Builds nothing: give it the build folder that holds bench/local_server_bench.
# The two servers are measured in turns, ROUNDS rounds (default 5) of SECONDS each (default 3), and the median
# and range of each is reported, so that other load on the machine weighs on both alike.
#   bench/local_server.sh BUILD_FOLDER [SECONDS] [ROUNDS]
set -euo pipefail
build="${1:?usage: $0 BUILD_FOLDER [SECONDS] [ROUNDS]}"
seconds="${2:-3}"
rounds="${3:-5}"
program="$build/bench/local_server_bench"
[[ -x $program ]] || { echo "missing $program (build first)" >&2; exit 2; }
for tool in nginx wrk python3; do
  command -v "$tool" >/dev/null || [[ -x /usr/sbin/$tool ]] || { echo "missing $tool" >&2; exit 2; }
done
nginx_bin="$(command -v nginx || echo /usr/sbin/nginx)"

work="$(mktemp -d /tmp/valdrune-bench-XXXXXX)"
server_pid="" nginx_pid="" feed_pid=""
cleanup() {
  [[ -n $server_pid ]] && kill "$server_pid" 2>/dev/null || true
  [[ -n $feed_pid ]] && kill "$feed_pid" 2>/dev/null || true
  [[ -n $nginx_pid ]] && kill "$nginx_pid" 2>/dev/null || true
  wait 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT

root="$work/public"
mkdir -p "$root/assets" "$work/nginx/logs"
head -c 4096 /dev/urandom >"$root/assets/small.bin"
head -c $((64 * 1024 * 1024)) /dev/urandom >"$root/assets/large.bin"
chmod -R a+rX "$work"  # nginx workers may run as another user

free_port() { python3 -c 'import socket; s=socket.socket(); s.bind(("127.0.0.1",0)); print(s.getsockname()[1])'; }

# Our server: runs until its stdin closes.
mkfifo "$work/feed"
sleep infinity >"$work/feed" &
feed_pid=$!
"$program" "$root" <"$work/feed" >"$work/port" &
server_pid=$!
for _ in $(seq 50); do [[ -s $work/port ]] && break; sleep 0.1; done
ours="$(cat "$work/port")"

theirs="$(free_port)"
cat >"$work/nginx/nginx.conf" <<CONF
worker_processes 1;
daemon off;
pid $work/nginx/nginx.pid;
error_log stderr warn;
events { worker_connections 1024; }
http {
  access_log off;
  sendfile on;
  tcp_nopush on;
  keepalive_requests 1000000;
  default_type application/octet-stream;
  client_body_temp_path $work/nginx/body;
  proxy_temp_path $work/nginx/proxy;
  fastcgi_temp_path $work/nginx/fastcgi;
  uwsgi_temp_path $work/nginx/uwsgi;
  scgi_temp_path $work/nginx/scgi;
  server {
    listen 127.0.0.1:$theirs;
    root $root;
  }
}
CONF
"$nginx_bin" -p "$work/nginx" -c "$work/nginx/nginx.conf" &
nginx_pid=$!
for _ in $(seq 50); do curl -sf -o /dev/null "http://127.0.0.1:$theirs/assets/small.bin" && break; sleep 0.1; done

for port in "$ours" "$theirs"; do
  for file in small.bin:4096 large.bin:$((64 * 1024 * 1024)); do
    got="$(curl -s -o /dev/null -w '%{http_code} %{size_download}' "http://127.0.0.1:$port/assets/${file%:*}")"
    [[ $got == "200 ${file#*:}" ]] || { echo "FAILED: port $port answers ${file%:*} with $got" >&2; exit 1; }
  done
done

# wrk's summary: requests per second and the transfer rate in MB/s.
measure() {  # url connections
  wrk -t 2 -c "$2" -d "${seconds}s" "$1" | python3 -c '
import re, sys
text = sys.stdin.read()
# Every request answered with success, or the figure is of something else (wrk counts the others apart).
failed = re.search(r"Non-2xx or 3xx responses:\s*(\d+)", text)
if failed or int(re.search(r"(\d+) requests in", text).group(1)) == 0:
    sys.exit(f"FAILED: not every request was answered with success:\n{text}")
rps = float(re.search(r"Requests/sec:\s*([\d.]+)", text).group(1))
value, unit = re.search(r"Transfer/sec:\s*([\d.]+)(\w+)", text).groups()
scale = {"B": 1e-6, "KB": 1024 / 1e6, "MB": 1024**2 / 1e6, "GB": 1024**3 / 1e6}[unit]
print(f"{rps:.0f} {float(value) * scale:.1f}")'
}

median() { printf '%s\n' "$@" | sort -g | sed -n "$((($# + 1) / 2))p"; }
ours_rps=() theirs_rps=() ours_mbs=() theirs_mbs=()
for _ in $(seq "$rounds"); do
  r="$(measure "http://127.0.0.1:$ours/assets/small.bin" 8)" || exit 1; ours_rps+=("${r% *}")
  r="$(measure "http://127.0.0.1:$theirs/assets/small.bin" 8)" || exit 1; theirs_rps+=("${r% *}")
  r="$(measure "http://127.0.0.1:$ours/assets/large.bin" 2)" || exit 1; ours_mbs+=("${r#* }")
  r="$(measure "http://127.0.0.1:$theirs/assets/large.bin" 2)" || exit 1; theirs_mbs+=("${r#* }")
done
range() { printf '%s\n' "$@" | sort -g | sed -n '1p;$p' | paste -sd '-'; }
rps_ranges="$(range "${ours_rps[@]}") vs $(range "${theirs_rps[@]}")"
mbs_ranges="$(range "${ours_mbs[@]}") vs $(range "${theirs_mbs[@]}")"
ours_rps="$(median "${ours_rps[@]}")" theirs_rps="$(median "${theirs_rps[@]}")"
ours_mbs="$(median "${ours_mbs[@]}")" theirs_mbs="$(median "${theirs_mbs[@]}")"

printf 'local asset server vs nginx (1 worker, sendfile), wrk -t2, median of %s rounds of %ss, same machine\n' \
  "$rounds" "$seconds"
printf '  4 KiB file, 8 keep-alive connections: %8s req/s vs %8s req/s  ratio %s (goal >= 1.0; ranges %s)\n' \
  "$ours_rps" "$theirs_rps" "$(python3 -c "print(f'{$ours_rps / $theirs_rps:.2f}')")" "$rps_ranges"
printf '  64 MiB file, 2 connections:           %8s MB/s  vs %8s MB/s   ratio %s (ranges %s)\n' \
  "$ours_mbs" "$theirs_mbs" "$(python3 -c "print(f'{$ours_mbs / $theirs_mbs:.2f}')")" "$mbs_ranges"
