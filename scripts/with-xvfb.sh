#!/usr/bin/env bash
# Runs a command on an X server of its own: the one in DISPLAY when a real one is wanted (VALDRUNE_USE_DISPLAY=1),
# otherwise a fresh Xvfb on a free display number, stopped when the command ends.
set -euo pipefail
if [[ ${VALDRUNE_USE_DISPLAY:-0} == 1 && -n ${DISPLAY:-} ]]; then exec "$@"; fi

size="${XVFB_SIZE:-1600x1000x24}"
fifo="$(mktemp -u)"
mkfifo "$fifo"
Xvfb -displayfd 3 -screen 0 "$size" -nolisten tcp -noreset 3>"$fifo" 2>/dev/null &
xvfb=$!
trap 'kill $xvfb 2>/dev/null; wait $xvfb 2>/dev/null; rm -f "$fifo"' EXIT
read -r -t 20 number <"$fifo" || { echo "Xvfb did not start" >&2; exit 1; }
export DISPLAY=":$number"
unset WAYLAND_DISPLAY
"$@"
