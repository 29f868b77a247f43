#!/usr/bin/env bash
# Peak resident memory while one large file is synchronised from nginx on loopback, above the program's idle size;
# the file must arrive whole and verified.
#   bench/sync_memory.sh BUILD_FOLDER [BYTES (1 GiB)]
set -euo pipefail
build="${1:?usage: $0 BUILD_FOLDER [BYTES]}"
bytes="${2:-1073741824}"
source "$(dirname "$0")/sync_common.bash"

"$program" make-tree "$work/served" "$work/served/manifest.json" 1 "$bytes" 0
start_nginx "$work/served"
line="$(XDG_DATA_HOME="$work/data" "$program" sync "http://127.0.0.1:$port/api.php")" || fail "synchronisation: $line"
[[ $(field files "$line") == 1 && $(field bytes "$line") == "$bytes" && $(field verified "$line") == 1 ]] ||
  fail "not the one file of $bytes bytes fetched and verified ($line)"
idle="$(field idle_rss_kib "$line")" peak="$(field peak_rss_kib "$line")"
printf 'one file of %s bytes, fetched and verified: %ss, idle %s KiB, peak %s KiB, %s MiB above idle (goal <= 64)\n' \
  "$bytes" "$(field seconds "$line")" "$idle" "$peak" "$(( (peak - idle) / 1024 ))"
