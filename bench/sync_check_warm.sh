#!/usr/bin/env bash
# Warm file check: load index + check_files + save index over a client whose index is complete, against a
# stat-only pass (find -printf '%s %T@'), three rounds in turns, medians; on all cores and again on two
# (taskset -c 0,1), the goal holding for both. Every round must load an index that holds every file and hash
# none of them, or the figure would be of another check.
#   bench/sync_check_warm.sh BUILD_FOLDER [FILES (100000)] [BYTES PER FILE (1024)]
set -euo pipefail
build="${1:?usage: $0 BUILD_FOLDER [FILES] [BYTES_PER_FILE]}"
files="${2:-100000}"
per_file="${3:-1024}"
source "$(dirname "$0")/sync_common.bash"

"$program" make-tree "$work/tree" "$work/manifest.json" "$files" "$(( files * per_file ))" 100
# The first check hashes every file and saves the index that the measured rounds load.
line="$(XDG_DATA_HOME="$work/data" "$program" check "$work/tree" "$work/manifest.json")" ||
  fail "the check that fills the index: $line"
[[ $(field saved "$line") == "$files" ]] ||
  fail "the check that fills the index saved $(field saved "$line") entries for $files files ($line)"

cpu_sets=("")
if (( $(nproc) > 2 )) && command -v taskset >/dev/null; then cpu_sets+=("0,1"); fi
for cpus in "${cpu_sets[@]}"; do
  pin=()
  [[ -n $cpus ]] && pin=(taskset -c "$cpus")
  ours=() theirs=() loads=()
  for round in 1 2 3; do
    # The program times its own load + check + save, without its start and the reading of the manifest.
    line="$(XDG_DATA_HOME="$work/data" "${pin[@]}" "$program" check "$work/tree" "$work/manifest.json")" ||
      fail "warm check round $round: $line"
    indexed="$(field indexed "$line")" hashed="$(field hashed "$line")"
    [[ $indexed == "$files" && $hashed == 0 ]] ||
      fail "warm check round $round: the index it loaded held $indexed of $files files and it hashed $hashed ($line)"
    t1="$(now)"
    "${pin[@]}" find "$work/tree" -type f -printf '%s %T@\n' >/dev/null
    t2="$(now)"
    ours+=("$(field seconds "$line")") theirs+=("$(elapsed "$t1" "$t2")") loads+=("$(field '(load' "$line" | tr -d ,)")
  done
  a="$(median "${ours[@]}")" b="$(median "${theirs[@]}")"
  printf 'warm check, %s files, index of %s entries loaded (%ss) and none hashed, %s cores: load+check+save %ss, find -printf %ss, ratio %s (goal <= %s)\n' \
    "$files" "$indexed" "$(median "${loads[@]}")" "$("${pin[@]}" nproc)" "$a" "$b" "$(ratio "$a" "$b")" \
    "$([[ -n $cpus ]] && echo 1.0 || echo 0.6)"
done
