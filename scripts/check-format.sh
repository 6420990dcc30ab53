#!/usr/bin/env bash
# Checks that every C++ source file is in the style .clang-format gives, but
# for the generated case table and the code around it, which keeps the
# generator's layout. With --fix, reformats them instead.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
cd "$top"
mapfile -t files < <(git ls-files '*.cpp' '*.h' | grep -v -E '^playlist/LowerUtf8(Table\.inc|\.cpp)$')
if [ "${1:-}" = "--fix" ]; then
  clang-format -i "${files[@]}"
else
  clang-format --dry-run --Werror "${files[@]}"
  echo "format: ${#files[@]} files in style"
fi
