#!/usr/bin/env bash
# Builds the libFuzzer targets with clang and runs each one briefly on its
# committed corpus: no crash, no sanitizer report, every property holds.
# FUZZ_SECONDS sets the seconds per target (four targets).
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
top=$(cd "$here/.." && pwd)
seconds=${FUZZ_SECONDS:-15}
out=$top/build-fuzz
mkdir -p "$out"

declare -A sources=(
  [LowerUtf8]="playlist/LowerUtf8.cpp"
  [TrackOrder]="playlist/TrackOrder.cpp playlist/LowerUtf8.cpp"
  [PathRules]="playlist/PathRules.cpp"
  [CommandLineSplit]="shell/CommandLineSplit.cpp"
)
for target in LowerUtf8 TrackOrder PathRules CommandLineSplit; do
  # shellcheck disable=SC2086
  (cd "$top" && clang++ -std=c++20 -O1 -g -fsanitize=fuzzer,address,undefined -fno-sanitize-recover=all \
    -Wall -Wextra -I. "fuzz/${target}_fuzz.cpp" ${sources[$target]} -o "$out/$target")
done

# New inputs go to a scratch corpus, so the committed one stays as it is; a
# failing input is kept in build-fuzz/ and its path printed.
for target in LowerUtf8 TrackOrder PathRules CommandLineSplit; do
  scratch=$(mktemp -d)
  echo "fuzz $target for ${seconds}s"
  if ! "$out/$target" -max_total_time="$seconds" -max_len=1024 -print_final_stats=0 \
      -artifact_prefix="$out/$target-" "$scratch" "$top/fuzz/corpus/$target" >"$out/$target.log" 2>&1; then
    rm -rf "$scratch"
    tail -n 40 "$out/$target.log"
    echo "fuzz $target failed; the input is in $out/$target-*" >&2
    exit 1
  fi
  rm -rf "$scratch"
  grep -E '^Done' "$out/$target.log" || true
done
