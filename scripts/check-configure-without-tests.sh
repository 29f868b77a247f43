#!/usr/bin/env bash
# Configures the project with BUILD_TESTING off, GoogleTest and Python barred, and checks that nothing looked
# for the test tools (GoogleTest, Node) and that no test was defined.
# usage: check-configure-without-tests.sh SOURCE_DIR
set -euo pipefail
source_dir="${1:?source folder}"
build="$(mktemp -d)"
trap 'rm -rf "$build"' EXIT
cmake -S "$source_dir" -B "$build" -G Ninja -DBUILD_TESTING=OFF -DCMAKE_DISABLE_FIND_PACKAGE_GTest=ON \
  -DCMAKE_DISABLE_FIND_PACKAGE_Python3=ON >"$build/configure.log" 2>&1 || {
  cat "$build/configure.log" >&2
  exit 1
}
fail() { echo "configure without tests: $*" >&2; exit 1; }
if grep -E '^(NODE_EXECUTABLE|GTest_DIR|GTEST_[A-Z_]*)[:=]' "$build/CMakeCache.txt"; then fail "a test tool was looked for"; fi
[[ ! -f $build/CTestTestfile.cmake ]] || fail "tests were defined"
grep -q 'build src/brisgard:' "$build/build.ninja" || fail "no program target"
echo "configure without tests ok"
