#!/usr/bin/env bash
# Builds the program and the benchmark tools, generates the synthetic
# libraries (once; the same seed gives the same tree), then times
# build/rivulist against `find ROOT -type f -name '*.mp3'` on a fresh tree and
# on an unchanged one, the scaling from 5,000 to 50,000 folders, one folder of
# 100,000 tracks, and the micro-benchmarks.
#
#   bash bench/run.sh              ROUNDS=7 and /tmp/rivulist-bench by default
#   ROUNDS=11 BENCH_DIR=/data/b bash bench/run.sh
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
top=$(cd "$here/.." && pwd)
rounds=${ROUNDS:-7}
data=${BENCH_DIR:-/tmp/rivulist-bench}
seed=1

"$top/scripts/setup.sh"
"$top/scripts/setup.sh" "$here/packages.txt"
"$top/scripts/build.sh" >/dev/null
cmake -S "$top" -B "$top/build-bench" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DRIVULIST_TESTS=OFF \
  -DRIVULIST_BENCH=ON >/dev/null
cmake --build "$top/build-bench" -j 2 >/dev/null
tools=$top/build-bench/bench
rivulist=$top/build/rivulist

# A tree is made again only when it is missing or was made with other
# parameters; making the 50,000-folder one takes a while.
generate() {
  local root=$1 stamp="$1.made-with"
  shift
  if [ "$(cat "$stamp" 2>/dev/null)" != "$*" ]; then
    echo "generating $root ($*)"
    rm -rf "$root" "$stamp"
    "$tools/generate_library" "$@"
    echo "$*" >"$stamp"
  fi
}
mkdir -p "$data"
generate "$data/lib5k" "$data/lib5k" 5000 "$seed"
generate "$data/lib50k" "$data/lib50k" 50000 "$seed"
generate "$data/flat" --flat "$data/flat" 100000 "$seed"

# Prints the alternate tool's report and keeps it for the summary.
declare -A median peak
compare() {
  local label=$1 root=$2 prepare=$3 report
  echo "== $label"
  report=$("$tools/alternate" "$rounds" --prepare "$prepare" -- rivulist "$rivulist" "$root" \
    -- find find "$root" -type f -name '*.mp3')
  echo "$report"
  median[$label]=$(awk '$1 == "rivulist" { print $3 }' <<<"$report")
  median[$label/find]=$(awk '$1 == "find" { print $3 }' <<<"$report")
  peak[$label]=$(awk '$1 == "rivulist" { print $(NF-1) }' <<<"$report")
}
# Deleting the playlists and flushing the disk lie outside the timed region,
# so every fresh run starts from the same clean state.
fresh() { echo "find '$1' -maxdepth 1 -name '*.m3u8' -delete; sync"; }

compare "fresh 5k" "$data/lib5k" "$(fresh "$data/lib5k")"
compare "rerun 5k" "$data/lib5k" ""
compare "fresh 50k" "$data/lib50k" "$(fresh "$data/lib50k")"
compare "rerun 50k" "$data/lib50k" ""
compare "100k tracks in one folder" "$data/flat" "$(fresh "$data/flat")"

ratio() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.2f", a / b }'; }
echo "== summary (medians of $rounds alternating rounds, warm cache)"
printf '  fresh 50k   rivulist/find %s   (target at most 1.5)\n' \
  "$(ratio "${median[fresh 50k]}" "${median[fresh 50k/find]}")"
printf '  rerun 50k   rivulist/find %s   (target at most 1.5)\n' \
  "$(ratio "${median[rerun 50k]}" "${median[rerun 50k/find]}")"
printf '  scaling     50k/5k fresh %s, rerun %s   (target at most 12)\n' \
  "$(ratio "${median[fresh 50k]}" "${median[fresh 5k]}")" "$(ratio "${median[rerun 50k]}" "${median[rerun 5k]}")"
printf '  peak memory 50k fresh %s MiB, rerun %s MiB   (target under 16)\n' "${peak[fresh 50k]}" "${peak[rerun 50k]}"
printf '  100k tracks sort+write / listing %s   (target under 5)\n' \
  "$(ratio "${median[100k tracks in one folder]}" "${median[100k tracks in one folder/find]}")"

echo "== micro-benchmarks"
"$tools/micro_benchmarks" --benchmark_min_time=0.2
