# Shared by the bench/sync_*.sh drivers (sourced, not run): the work folder, the helpers of common.bash, and an nginx on loopback
# that answers the launcher's manifest endpoint from a folder (?action=manifest → manifest.json, ?file=NAME → NAME).
source "$(dirname "${BASH_SOURCE[0]}")/common.bash"
program="$build/bench/sync_bench"
[[ -x $program ]] || { echo "missing $program (build first)" >&2; exit 2; }
work="$(mktemp -d /tmp/valdrune-sync-bench-XXXXXX)"
nginx_pid=""
cleanup() {
  [[ -n $nginx_pid ]] && kill "$nginx_pid" 2>/dev/null || true
  wait 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT

# count_files FOLDER: the number of regular files below it and their bytes.
count_files() { find "$1" -type f -printf '%s\n' | awk '{ n++; s += $1 } END { printf "%d %d\n", n, s }'; }
drop_into_page_cache() { find "$1" -type f -print0 | xargs -0 -r -n 256 -P "$(nproc)" cat >/dev/null; }
# start_nginx FOLDER: serves FOLDER on a free loopback port; sets $port.
start_nginx() {
  local folder="$1"
  local nginx_bin
  nginx_bin="$(command -v nginx || echo /usr/sbin/nginx)"
  port="$(python3 -c 'import socket; s=socket.socket(); s.bind(("127.0.0.1",0)); print(s.getsockname()[1])')"
  mkdir -p "$work/nginx/logs"
  chmod -R a+rX "$work"  # nginx workers may run as another user
  cat >"$work/nginx/nginx.conf" <<CONF
daemon off;
worker_processes 4;
pid $work/nginx/nginx.pid;
error_log $work/nginx/logs/error.log;
events { worker_connections 1024; }
http {
  access_log off;
  sendfile on;
  tcp_nopush on;
  keepalive_requests 100000;
  client_body_temp_path $work/nginx/body;
  proxy_temp_path $work/nginx/proxy;
  fastcgi_temp_path $work/nginx/fastcgi;
  uwsgi_temp_path $work/nginx/uwsgi;
  scgi_temp_path $work/nginx/scgi;
  default_type application/octet-stream;
  server {
    listen 127.0.0.1:$port;
    root $folder;
    location = /api.php {
      if (\$arg_action = manifest) { rewrite ^ /manifest.json last; }
      try_files /\$arg_file =404;
    }
  }
}
CONF
  "$nginx_bin" -p "$work/nginx" -c "$work/nginx/nginx.conf" &
  nginx_pid=$!
  for _ in $(seq 50); do curl -sf -o /dev/null "http://127.0.0.1:$port/api.php?action=manifest" && return 0; sleep 0.1; done
  echo "nginx did not start" >&2
  exit 1
}
