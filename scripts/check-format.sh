#!/usr/bin/env bash
# Fails when a C++ file of the repository is not formatted as .clang-format says.
# Exits 77 (skipped) when git or clang-format is missing or this is not a git checkout.
set -euo pipefail
cd "$(dirname "$0")/.."
for tool in git clang-format; do
  if ! command -v "$tool" >/dev/null; then
    echo "skipped: $tool is not installed"
    exit 77
  fi
done
if ! git rev-parse --is-inside-work-tree >/dev/null 2>&1; then
  echo "skipped: $(pwd) is not a git checkout"
  exit 77
fi
git ls-files -co --exclude-standard -- '*.cpp' '*.h' | grep -v '^config/generated/' | xargs -r clang-format --dry-run -Werror
