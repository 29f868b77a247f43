#!/usr/bin/env bash
# Cold file check: check_files (timed inside the program) over a client with no hash index (every file hashed) against
# find | xargs -P$(nproc) sha256sum on the same tree, page cache warm for both, three rounds in turns, medians. Every
# round must start without an index and hash, and save, every file.
#   bench/sync_check_cold.sh BUILD_FOLDER [FILES (2000)] [BYTES (2 GiB)]
set -euo pipefail
build="${1:?usage: $0 BUILD_FOLDER [FILES] [BYTES]}"
files="${2:-2000}"
bytes="${3:-2147483648}"
source "$(dirname "$0")/sync_common.bash"

"$program" make-tree "$work/tree" "$work/manifest.json" "$files" "$bytes" 20
drop_into_page_cache "$work/tree"
per_process=$(( files / $(nproc) + 1 ))  # spread the paths over every core, as check_files does
ours=() theirs=()
for round in 1 2 3; do
  rm -rf "$work/data"
  # The program times its own load + check + save, without its start and the reading of the manifest.
  line="$(XDG_DATA_HOME="$work/data" "$program" check "$work/tree" "$work/manifest.json")" ||
    fail "cold check round $round: $line"
  [[ $(field indexed "$line") == 0 && $(field hashed "$line") == "$files" && $(field saved "$line") == "$files" ]] ||
    fail "cold check round $round: not every one of $files files hashed from no index ($line)"
  t1="$(now)"
  sums="$(find "$work/tree" -type f -print0 | xargs -0 -n "$per_process" -P "$(nproc)" sha256sum | wc -l)"
  t2="$(now)"
  [[ $sums == "$files" ]] || fail "sha256sum hashed $sums of $files files"
  ours+=("$(field seconds "$line")") theirs+=("$(elapsed "$t1" "$t2")")
done
a="$(median "${ours[@]}")" b="$(median "${theirs[@]}")"
printf 'cold check, %s files / %s bytes, every file hashed, %s cores: check_files %ss, sha256sum %ss, ratio %s (goal <= 0.5)\n' \
  "$files" "$bytes" "$(nproc)" "$a" "$b" "$(ratio "$a" "$b")"
