#!/usr/bin/env bash
# Runs a Windows program under Wine, in a Wine prefix of its own beside the program (made on first use), so
# the tests never touch another prefix's files. Wine running as root would let every file be written, read-only
# ones too, which no Windows account may do; so root runs it as "nobody".
set -euo pipefail
program="$(cd "$(dirname "$1")" && pwd)/$(basename "$1")"
shift
prefix="$(dirname "$program")/wine-prefix"
mkdir -p "$prefix"
run_as=()
if [[ $(id -u) -eq 0 ]] && id nobody >/dev/null 2>&1; then
  chown nobody: "$prefix"
  run_as=(setpriv --reuid=nobody --regid="$(id -g nobody)" --clear-groups)
fi
# No .NET or HTML engine to offer installing while the prefix is made; no display needed.
exec env -u DISPLAY HOME="$prefix" WINEPREFIX="$prefix" WINEDEBUG=-all WINEDLLOVERRIDES="mscoree=;mshtml=" \
  "${run_as[@]}" wine "$program" "$@"
