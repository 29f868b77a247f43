#!/usr/bin/env bash
# Runs every benchmark driver of this folder (bench/*.sh) against a build folder; ./x bench calls it.
set -euo pipefail
build="${1:?usage: $0 BUILD_FOLDER}"
here="$(cd "$(dirname "$0")" && pwd)"
for driver in "$here"/*.sh; do
  [[ $driver == "$here/run-all.sh" ]] && continue
  echo "== $(basename "$driver")"
  "$driver" "$build"
done
