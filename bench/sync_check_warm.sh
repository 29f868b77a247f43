#!/usr/bin/env bash
# Warm file check: load index + check_files + save index over a client whose index is complete, against a
# stat-only pass (find -printf '%s %T@'), three rounds in turns, medians; on all cores and again on two
# (taskset -c 0,1), the goal holding for both.
#   bench/sync_check_warm.sh BUILD_FOLDER [FILES (100000)] [BYTES PER FILE (1024)]
set -euo pipefail
build="${1:?usage: $0 BUILD_FOLDER [FILES] [BYTES_PER_FILE]}"
files="${2:-100000}"
per_file="${3:-1024}"
source "$(dirname "$0")/sync_common.bash"

"$program" make-tree "$work/tree" "$work/manifest.json" "$files" "$(( files * per_file ))" 100
XDG_DATA_HOME="$work/data" "$program" check "$work/tree" "$work/manifest.json" >/dev/null  # fills the index

cpu_sets=("")
if (( $(nproc) > 2 )) && command -v taskset >/dev/null; then cpu_sets+=("0,1"); fi
for cpus in "${cpu_sets[@]}"; do
  pin=()
  [[ -n $cpus ]] && pin=(taskset -c "$cpus")
  ours=() theirs=()
  for round in 1 2 3; do
    # The program times its own load + check + save, without its start and the reading of the manifest.
    read -r _ seconds _ < <(XDG_DATA_HOME="$work/data" "${pin[@]}" "$program" check "$work/tree" "$work/manifest.json")
    t1="$(now)"
    "${pin[@]}" find "$work/tree" -type f -printf '%s %T@\n' >/dev/null
    t2="$(now)"
    ours+=("$seconds") theirs+=("$(elapsed "$t1" "$t2")")
  done
  a="$(median "${ours[@]}")" b="$(median "${theirs[@]}")"
  printf 'warm check, %s files with a full index, %s cores: load+check+save %ss, find -printf %ss, ratio %s (goal <= 1.5)\n' \
    "$files" "$("${pin[@]}" nproc)" "$a" "$b" "$(ratio "$a" "$b")"
done
