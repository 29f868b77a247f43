#!/usr/bin/env bash
# JSON reading: a hash index of 100,000 entries and a manifest of 1,000,000 files read through the records
# (parse_hash_index, parse_manifest, the bytes already in memory) against simdjson's on-demand parser visiting every
# value of the same bytes (already copied to its padded buffer); three turns, medians of each program's fastest of
# ROUNDS, and the median of the turns' ratios. Both sides of a turn run on the same processor: on a shared
# machine one processor can run both at 1.6 times the time of another, which across two processors would be
# the ratio's. Memory: the peak of the records' first read above the process's size before it, against the document's
# size. Then writing the index (hash_index_to_json). Every run must find every entry.
#   bench/json_read.sh BUILD_FOLDER [INDEX_ENTRIES (100000)] [MANIFEST_FILES (1000000)] [ROUNDS (5)]
set -euo pipefail
build="${1:?usage: $0 BUILD_FOLDER [INDEX_ENTRIES] [MANIFEST_FILES] [ROUNDS]}"
entries="${2:-100000}"
files="${3:-1000000}"
rounds="${4:-5}"
source "$(dirname "$0")/common.bash"
program="$build/bench/json_read_bench"
[[ -x $program ]] || { echo "missing $program (build first)" >&2; exit 2; }
work="$(mktemp -d /tmp/valdrune-json-bench-XXXXXX)"
trap 'rm -rf "$work"' EXIT

mb() { awk -v k="$1" 'BEGIN { printf "%.1f", k / 1024 }'; }
# with_pin [taskset -c CPU] ARGS...: the program with ARGS, pinned when asked.
with_pin() {
  if [[ ${1:-} == taskset ]]; then
    taskset -c "$3" "$program" "${@:4}"
  else
    "$program" "$@"
  fi
}
# run WHAT EXPECTED [taskset -c CPU] ARGS...: one line of figures, which must have found EXPECTED entries.
run() {
  local what="$1" expected="$2" line
  shift 2
  line="$(with_pin "$@")" || fail "$what: $line"
  [[ $(field entries "$line") == "$expected" ]] || fail "$what found $(field entries "$line") of $expected entries ($line)"
  echo "$line"
}

"$program" make "$work/index.json" "$work/manifest.json" "$entries" "$files"
for doc in index manifest; do
  expected="$entries"
  [[ $doc == manifest ]] && expected="$files"
  ours=() theirs=() ratios=() growth=() bare_growth=()
  for turn in 1 2 3; do
    pin=()
    if command -v taskset >/dev/null; then pin=(taskset -c "$(awk '{ print $39 }' /proc/self/stat)"); fi
    line="$(run "reading the $doc through the records" "$expected" "${pin[@]}" records "$doc" "$work/$doc.json" "$rounds")"
    bare="$(run "the bare simdjson walk over the $doc" "$expected" "${pin[@]}" simdjson "$work/$doc.json" "$rounds")"
    ours+=("$(field seconds "$line")") theirs+=("$(field seconds "$bare")")
    ratios+=("$(ratio "$(field seconds "$line")" "$(field seconds "$bare")")")
    growth+=("$(( $(field peak_kib "$line") - $(field before_kib "$line") ))")
    bare_growth+=("$(( $(field peak_kib "$bare") - $(field before_kib "$bare") ))")
  done
  bytes="$(field bytes "$line")"
  a="$(median "${ours[@]}")" b="$(median "${theirs[@]}")" g="$(median "${growth[@]}")"
  printf '%s, %s entries, %s bytes, every entry read: records %ss (%s MB/s, goal >= 400), bare simdjson walk %ss (%s MB/s), ratio %s (median of the turns, each on one processor; goal <= 2.0); peak memory of the read %s MiB above the process, %s of the document (goal <= 2; simdjson %s MiB)\n' \
    "$doc" "$expected" "$bytes" "$a" "$(awk -v b="$bytes" -v s="$a" 'BEGIN { printf "%.0f", b / s / 1e6 }')" \
    "$b" "$(awk -v b="$bytes" -v s="$b" 'BEGIN { printf "%.0f", b / s / 1e6 }')" "$(median "${ratios[@]}")" \
    "$(mb "$g")" "$(awk -v g="$g" -v b="$bytes" 'BEGIN { printf "%.2f", g * 1024 / b }')" "$(mb "$(median "${bare_growth[@]}")")"
done

writes=()
for turn in 1 2 3; do
  line="$(run "writing the index" "$entries" write-index "$work/index.json" "$rounds")"
  writes+=("$(field mb_per_s "$line")")
done
printf 'writing the index, %s entries, %s bytes, read back the same: %s MB/s (goal >= 400)\n' \
  "$entries" "$(field bytes "$line")" "$(median "${writes[@]}")"
