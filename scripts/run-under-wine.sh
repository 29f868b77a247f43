#!/usr/bin/env bash
# Runs a Windows program under Wine, in a Wine prefix of its own beside the program (made on first use), so
# the tests never touch another prefix's files. Wine running as root would let every file be written, read-only
# ones too, which no Windows account may do; so root runs it without the capabilities that override file
# permissions. It stays root, so it still reaches the build and source folders (often private to root) and
# its prefix.
set -euo pipefail
program="$(cd "$(dirname "$1")" && pwd)/$(basename "$1")"
shift
prefix="$(dirname "$program")/wine-prefix"
# Wine takes only a prefix of the account's own: one made by another account (as by earlier builds, which
# ran it as "nobody") is made anew.
if [[ -e $prefix && ! -O $prefix ]]; then rm -rf "$prefix"; fi
mkdir -p "$prefix"
run_as=()
if [[ $(id -u) -eq 0 ]]; then
  run_as=(setpriv --bounding-set=-dac_override,-dac_read_search,-fowner)
fi
# No .NET or HTML engine to offer installing while the prefix is made; no display needed.
exec env -u DISPLAY HOME="$prefix" WINEPREFIX="$prefix" WINEDEBUG=-all WINEDLLOVERRIDES="mscoree=;mshtml=" \
  "${run_as[@]}" wine "$program" "$@"
