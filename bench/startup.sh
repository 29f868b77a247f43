#!/usr/bin/env bash
# Start-up time (program start to the launcher page's first command call, against the bare web view loading an
# empty app-scheme page) and idle resident memory after the automatic update. Needs a display; without one it
# runs on a fresh Xvfb.  usage: bench/startup.sh BUILD_FOLDER [RUNS]
set -euo pipefail
build="$(cd "${1:?usage: $0 BUILD_FOLDER [RUNS]}" && pwd)"
root="$(cd "$(dirname "$0")/.." && pwd)"
cmake --build "$build" -j4 --target brisgard empty_page_bench first_reply_shim >/dev/null
exec "$root/scripts/with-xvfb.sh" python3 "$root/bench/startup/startup_bench.py" "$build" "${2:-5}"
