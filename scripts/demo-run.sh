#!/usr/bin/env bash
# The demo run: builds the launcher when needed and starts it against a local demo game server with a small
# generated sample client, in a temporary data folder (the public game host is not used).
# Without a display it runs on a fresh Xvfb, presses "Spiel starten" itself and writes two screenshots
# (the launcher after the update, the game window) to DEMO_OUT (default build/demo).
# usage: scripts/demo-run.sh [BUILD_DIR]   (default build/release)
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build="${1:-$root/build/release}"
binary="$build/src/brisgard"
if [[ ! -x $binary ]]; then
  [[ -f $build/CMakeCache.txt ]] || cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo
  cmake --build "$build" -j4 --target brisgard
fi
out="${DEMO_OUT:-$root/build/demo}"
if [[ -n ${DISPLAY:-} ]]; then
  exec python3 "$root/tests/e2e/demo.py" "$binary" "$out"
fi
VALDRUNE_USE_DISPLAY=0 exec "$root/scripts/with-xvfb.sh" python3 "$root/tests/e2e/demo.py" "$binary" "$out" --headless
