#!/usr/bin/env bash
# One large file synchronised from nginx on loopback into an empty client, beside its two anchors on the same
# file: curl fetching it to disk (download alone) and `openssl dgst -sha256` of it (hashing alone). Rounds in
# turns; medians and ranges. The goal holds the synchronisation to the longer of the two anchors. Every round must
# bring the whole file to both, the launcher's index recording it as verified.
#   bench/sync_large_file.sh BUILD_FOLDER [BYTES (1 GiB)] [ROUNDS (5)]
set -euo pipefail
build="${1:?usage: $0 BUILD_FOLDER [BYTES] [ROUNDS]}"
bytes="${2:-1073741824}"
rounds="${3:-5}"
source "$(dirname "$0")/sync_common.bash"

"$program" make-tree "$work/served" "$work/served/manifest.json" 1 "$bytes" 0
served="$work/served/f0.bin"
drop_into_page_cache "$work/served"
start_nginx "$work/served"
url="http://127.0.0.1:$port/api.php"
ours=() fetch=() hash=()
for round in $(seq "$rounds"); do
  rm -rf "$work/data" "$work/curl.bin"
  t0="$(now)"
  line="$(XDG_DATA_HOME="$work/data" "$program" sync "$url")" || fail "synchronisation round $round: $line"
  t1="$(now)"
  got="$(curl -s --no-progress-meter -w '%{http_code} %{size_download}' -o "$work/curl.bin" "$url?file=f0.bin")"
  t2="$(now)"
  [[ $(field files "$line") == 1 && $(field bytes "$line") == "$bytes" && $(field verified "$line") == 1 ]] ||
    fail "synchronisation round $round: not the one file of $bytes bytes fetched and verified ($line)"
  [[ $got == "200 $bytes" ]] || fail "curl round $round: status and bytes $got, not 200 $bytes"
  openssl dgst -sha256 "$served" >/dev/null
  t3="$(now)"
  ours+=("$(elapsed "$t0" "$t1")") fetch+=("$(elapsed "$t1" "$t2")") hash+=("$(elapsed "$t2" "$t3")")
done
range() { printf '%s\n' "$@" | sort -g | sed -n '1p;$p' | paste -sd '-'; }
a="$(median "${ours[@]}")" b="$(median "${fetch[@]}")" c="$(median "${hash[@]}")"
longer="$(awk -v b="$b" -v c="$c" 'BEGIN { print (b > c ? b : c) }')"
printf 'one file of %s bytes from nginx, fetched whole and verified, median of %s rounds: sync_client_files %ss (%s), curl to disk %ss (%s), openssl dgst -sha256 %ss (%s), ratio to the longer %s (goal <= 1.15)\n' \
  "$bytes" "$rounds" "$a" "$(range "${ours[@]}")" "$b" "$(range "${fetch[@]}")" "$c" "$(range "${hash[@]}")" \
  "$(ratio "$a" "$longer")"
