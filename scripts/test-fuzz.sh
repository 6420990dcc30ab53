#!/usr/bin/env bash
# Builds the libFuzzer targets with clang and runs each one briefly on its
# committed corpus: no crash, no sanitizer report, every property holds.
# FUZZ_SECONDS sets the seconds per target (five targets).
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
top=$(cd "$here/.." && pwd)
seconds=${FUZZ_SECONDS:-15}
out=$top/build-fuzz

# The targets and what they link come from the CMake build, so a moved
# source file cannot leave them stale.
CC=clang CXX=clang++ cmake -S "$top" -B "$out" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DRIVULIST_FUZZ=ON >/dev/null
cmake --build "$out" -j "$(nproc 2>/dev/null || echo 2)" >/dev/null

# New inputs go to a scratch corpus, so the committed one stays as it is; a
# failing input is kept in build-fuzz/ and its path printed.
for target in LowerUtf8 TrackOrder PathRules CommandLineSplit FolderGlob; do
  scratch=$(mktemp -d)
  echo "fuzz $target for ${seconds}s"
  if ! "$out/fuzz/${target}_fuzz" -max_total_time="$seconds" -max_len=1024 -print_final_stats=0 \
      -artifact_prefix="$out/$target-" "$scratch" "$top/fuzz/corpus/$target" >"$out/$target.log" 2>&1; then
    rm -rf "$scratch"
    tail -n 40 "$out/$target.log"
    echo "fuzz $target failed; the input is in $out/$target-*" >&2
    exit 1
  fi
  rm -rf "$scratch"
  grep -E '^Done' "$out/$target.log" || true
done
