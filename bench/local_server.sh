#!/usr/bin/env bash
# The local asset server side by side with nginx (one worker, sendfile on) on the same folder, measured with wrk:
# requests per second for a 4 KiB file over 8 keep-alive connections, MB/s for a 64 MiB file.
# Then the server's resident memory while 64 connections ask for the 64 MiB file and read nothing for HOLD seconds
# (default 4, below the server's 5 s limit for connections where nothing moves), and then read it all.
# Builds nothing: give it the build folder that holds bench/local_server_bench.
# The two servers are measured in turns, ROUNDS rounds (default 5) of SECONDS each (default 3), and the median
# and range of each is reported, so that other load on the machine weighs on both alike.
#   bench/local_server.sh BUILD_FOLDER [SECONDS] [ROUNDS] [HOLD]
set -euo pipefail
build="${1:?usage: $0 BUILD_FOLDER [SECONDS] [ROUNDS] [HOLD]}"
seconds="${2:-3}"
rounds="${3:-5}"
hold="${4:-4}"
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

# wrk's summary: requests per second and the transfer rate in MB/s. Fails unless every reply was a 200 and at
# least the file's bytes came with each.
measure() {  # url connections file-size
  wrk -t 2 -c "$2" -d "${seconds}s" "$1" | python3 -c '
import re, sys
text, size = sys.stdin.read(), int(sys.argv[1])
units = {"B": 1, "KB": 1024, "MB": 1024**2, "GB": 1024**3}
def amount(value, unit): return float(value) * units[unit]
requests, value, unit = re.search(r"(\d+) requests in [\d.]+\w+, ([\d.]+)(\w+) read", text).groups()
# wrk rounds the amount read to two decimals
if int(requests) == 0 or "Non-2xx" in text or amount(float(value) + 0.005, unit) < int(requests) * size:
    sys.exit(f"not every request was answered with the whole file:\n{text}")
rps = float(re.search(r"Requests/sec:\s*([\d.]+)", text).group(1))
rate = amount(*re.search(r"Transfer/sec:\s*([\d.]+)(\w+)", text).groups()) / 1e6
print(f"{rps:.0f} {rate:.1f}")' "$3"
}

median() { printf '%s\n' "$@" | sort -g | sed -n "$((($# + 1) / 2))p"; }
ours_rps=() theirs_rps=() ours_mbs=() theirs_mbs=()
for _ in $(seq "$rounds"); do
  for port in "$ours" "$theirs"; do
    line="$(measure "http://127.0.0.1:$port/assets/small.bin" 8 4096)"
    read -r rps _ <<<"$line"
    if [[ $port == "$ours" ]]; then ours_rps+=("$rps"); else theirs_rps+=("$rps"); fi
  done
  for port in "$ours" "$theirs"; do
    line="$(measure "http://127.0.0.1:$port/assets/large.bin" 2 $((64 * 1024 * 1024)))"
    read -r _ mbs <<<"$line"
    if [[ $port == "$ours" ]]; then ours_mbs+=("$mbs"); else theirs_mbs+=("$mbs"); fi
  done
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
printf '  64 MiB file, 2 connections:           %8s MB/s  vs %8s MB/s   ratio %s (goal >= 0.9; ranges %s)\n' \
  "$ours_mbs" "$theirs_mbs" "$(python3 -c "print(f'{$ours_mbs / $theirs_mbs:.2f}')")" "$mbs_ranges"

# Memory with clients that never read: 64 connections ask for the 64 MiB file, take only the head of their
# reply and then read nothing for a while, as the server's resident memory is sampled; then each reads its
# reply to the end. Fails unless every reply is a 200 with the whole file.
python3 - "$ours" "$server_pid" 64 "$hold" $((64 * 1024 * 1024)) <<'PY'
import selectors, socket, sys, threading, time
port, pid, connections, hold, size = map(int, sys.argv[1:])

def resident_kib():
    with open(f"/proc/{pid}/status") as status:
        return next(int(line.split()[1]) for line in status if line.startswith("VmRSS:"))

idle = resident_kib()
peak = [idle]
def sample():
    while True:
        peak[0] = max(peak[0], resident_kib())
        time.sleep(0.02)
threading.Thread(target=sample, daemon=True).start()
def fail(why):
    sys.exit(f"{why} (resident memory {idle:,} KiB idle, {peak[0]:,} KiB peak so far)")

clients = [socket.create_connection(("127.0.0.1", port)) for _ in range(connections)]
for client in clients:
    client.sendall(b"GET /assets/large.bin HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n")
for client in clients:
    head = b""
    while b"\r\n\r\n" not in head:  # peeked, so that not one byte of the body is taken
        head = client.recv(8192, socket.MSG_PEEK)
        if not head:
            fail("a connection closed before the head of its reply")
    head = client.recv(head.index(b"\r\n\r\n") + 4).decode("latin-1")
    if not head.startswith("HTTP/1.1 200 ") or f"\r\nContent-Length: {size}\r\n" not in head:
        fail(f"not the file: {head!r}")
time.sleep(hold)
held = peak[0]
# All of them at once: one left waiting behind the others would be closed by the server as idle.
buffer = bytearray(1 << 20)
received = {client: 0 for client in clients}
with selectors.DefaultSelector() as waiting:
    for client in clients:
        waiting.register(client, selectors.EVENT_READ)
    while received:
        for key, _ in waiting.select(timeout=30):
            client = key.fileobj
            n = client.recv_into(buffer)
            if n == 0:
                fail(f"a reply ended after {received[client]} of {size} bytes")
            received[client] += n
            if received[client] > size:
                fail("a reply is longer than the file")
            if received[client] == size:
                waiting.unregister(client)
                del received[client]
print(f"  64 MiB file, {connections} connections reading nothing for {hold} s, then all: resident memory "
      f"{idle:,} KiB idle, {held:,} KiB peak while they read nothing, {peak[0]:,} KiB peak overall "
      f"(+{(peak[0] - idle) / 1024:.1f} MiB); {connections} replies of 200 with the whole file")
PY
