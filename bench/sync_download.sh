#!/usr/bin/env bash
# Synchronisation from nginx on loopback into an empty client against curl --parallel --parallel-max 8 fetching
# the same URLs to disk; three rounds in turns, medians. The launcher also verifies every digest. Every round must
# bring every file whole to both, and the launcher's index must record every file as verified.
#   bench/sync_download.sh BUILD_FOLDER [FILES (500)] [BYTES (1 GiB)]
set -euo pipefail
build="${1:?usage: $0 BUILD_FOLDER [FILES] [BYTES]}"
files="${2:-500}"
bytes="${3:-1073741824}"
source "$(dirname "$0")/sync_common.bash"

"$program" make-tree "$work/served" "$work/served/manifest.json" "$files" "$bytes" 0
drop_into_page_cache "$work/served"
start_nginx "$work/served"
url="http://127.0.0.1:$port/api.php"
python3 - "$work/served/manifest.json" "$url" "$work/curl-out" >"$work/curl.cfg" <<'PY'
import json, sys
manifest, url, out = sys.argv[1:]
for f in json.load(open(manifest))["files"]:
    print(f'url = "{url}?file={f["path"]}"\noutput = "{out}/{f["path"]}"')
PY
ours=() theirs=()
for round in 1 2 3; do
  rm -rf "$work/data" "$work/curl-out" && mkdir -p "$work/curl-out"
  t0="$(now)"
  line="$(XDG_DATA_HOME="$work/data" "$program" sync "$url")" || fail "synchronisation round $round: $line"
  t1="$(now)"
  curl -sf --no-progress-meter --parallel --parallel-max 8 --config "$work/curl.cfg" || fail "curl round $round"
  t2="$(now)"
  [[ $(field files "$line") == "$files" && $(field bytes "$line") == "$bytes" && $(field verified "$line") == "$files" ]] ||
    fail "synchronisation round $round: not $files files / $bytes bytes fetched and verified ($line)"
  [[ $(count_files "$work/curl-out") == "$files $bytes" ]] ||
    fail "curl round $round fetched $(count_files "$work/curl-out") (files bytes), not $files $bytes"
  ours+=("$(elapsed "$t0" "$t1")") theirs+=("$(elapsed "$t1" "$t2")")
done
a="$(median "${ours[@]}")" b="$(median "${theirs[@]}")"
printf 'synchronisation, %s files / %s bytes from nginx, all fetched and verified, %s cores: sync_client_files %ss, curl --parallel %ss, ratio %s (goal <= 1.0)\n' \
  "$files" "$bytes" "$(nproc)" "$a" "$b" "$(ratio "$a" "$b")"
