#!/usr/bin/env bash
# Cross-builds the Windows program into build-win/ (build-win/rivulist.exe)
# and runs its tests under Wine, in a Wine prefix made afresh for the run.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
top=$(cd "$here/.." && pwd)
jobs=$(nproc 2>/dev/null || echo 2)

cmake -S "$top" -B "$top/build-win" -DCMAKE_TOOLCHAIN_FILE="$top/cmake/mingw-w64-x86_64.cmake" \
  -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build "$top/build-win" -j "$jobs"
# Nothing an earlier run left in the prefix may hide a fault.
rm -rf "$top/build-win/wine-prefix" "$top/build-win/wine-prefix-display"
ctest --test-dir "$top/build-win" --output-on-failure -j "$jobs"
