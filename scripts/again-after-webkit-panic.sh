#!/usr/bin/env bash
# Runs a command once more when its first run died of WebKitGTK's own allocator panic ("pas panic: ...", seen
# now and then with WebKitGTK 2.50.6 under a loaded test run, in a test that links none of the launcher's
# core); any other failure, and a second panic, stay failures.
set -uo pipefail
log="$(mktemp)"
trap 'rm -f "$log"' EXIT
"$@" 2>&1 | tee "$log"
status=${PIPESTATUS[0]}
if (( status != 0 )) && grep -q '^\[[0-9]*\] pas panic: ' "$log"; then
  echo "WebKit's allocator panicked (above); once more"
  "$@"
  status=$?
fi
exit "$status"
