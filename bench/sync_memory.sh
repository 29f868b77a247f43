#!/usr/bin/env bash
# Peak resident memory while one large file is synchronised from nginx on loopback, above the program's idle size.
#   bench/sync_memory.sh BUILD_FOLDER [BYTES (1 GiB)]
set -euo pipefail
build="${1:?usage: $0 BUILD_FOLDER [BYTES]}"
bytes="${2:-1073741824}"
source "$(dirname "$0")/sync_common.bash"

"$program" make-tree "$work/served" "$work/served/manifest.json" 1 "$bytes" 0
start_nginx "$work/served"
read -r _ seconds _ idle _ peak < <(XDG_DATA_HOME="$work/data" "$program" sync "http://127.0.0.1:$port/api.php")
printf 'one file of %s bytes: %ss, idle %s KiB, peak %s KiB, %s MiB above idle (goal <= 64)\n' \
  "$bytes" "$seconds" "$idle" "$peak" "$(( (peak - idle) / 1024 ))"
