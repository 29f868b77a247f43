#!/usr/bin/env bash
# Fails when one of the given programs loads a display library (GTK, GDK, WebKitGTK, its JavaScript engine).
set -euo pipefail
status=0
for program in "$@"; do
  libraries="$(ldd "$program")"
  if found="$(grep -E 'lib(gtk|gdk|webkit2gtk|javascriptcoregtk)-' <<<"$libraries")"; then
    echo "$program loads a display library:" >&2
    echo "$found" >&2
    status=1
  fi
done
exit "$status"
