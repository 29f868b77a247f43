#!/usr/bin/env bash
# Builds the libFuzzer programs with clang (the fuzz preset) and runs each on its seed corpus.
# usage: run-fuzz.sh SECONDS_EACH [BUILD_DIR]   (default build/fuzz)
#   SECONDS_EACH 0 runs every seed once; otherwise each target fuzzes that long, keeping the inputs it finds in
#   BUILD_DIR/corpus/<name> and what breaks an invariant in BUILD_DIR/crashes.
# Exits 77 (skipped) when clang 16 is not installed.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
seconds="${1:?seconds for each target}"
build="${2:-$root/build/fuzz}"
if ! command -v clang++-16 >/dev/null; then
  echo "skipped: clang++-16 is not installed (Debian packages clang-16, libclang-rt-16-dev)"
  exit 77
fi
cd "$root"
cmake --preset fuzz -B "$build" --log-level=WARNING >/dev/null
# FUZZ_BUILD_JOBS compilers at once (default: the number of processors), never more than JOBS when that is set.
jobs="${FUZZ_BUILD_JOBS:-$(nproc)}"
if [[ -n ${JOBS:-} ]] && ((JOBS < jobs)); then jobs="$JOBS"; fi
cmake --build "$build" --target fuzz_targets -j "$jobs"
mkdir -p "$build/crashes"
for seeds in "$root"/fuzz/corpus/*/; do
  name="$(basename "$seeds")"
  program="$build/fuzz/fuzz_$name"
  if ((seconds == 0)); then
    "$program" -runs=0 "$seeds"
  else
    mkdir -p "$build/corpus/$name"
    "$program" -max_total_time="$seconds" -artifact_prefix="$build/crashes/$name-" "$build/corpus/$name" "$seeds"
  fi
done
