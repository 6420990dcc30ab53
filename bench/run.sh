#!/usr/bin/env bash
# Builds the program and the benchmark tools, generates the synthetic
# libraries (once; the same seed gives the same tree), then times
# build/rivulist (its default threads, and -j 1) against find and fdfind:
#   - on a slow file system that stands for a network share (a FUSE mount
#     that waits SLOW_US microseconds in every operation), 2,000 folders;
#   - locally on 50,000 folders, warm, and with the page cache dropped
#     before every run (needs root);
# each fresh (no playlists yet) and rerun (nothing changed), and the floors
# the targets stand against: on the slow file system and locally, a first
# run that only stages and renames (bench/StagedFloor.cpp), and locally a
# rerun that only lists and reads (bench/RerunFloor.cpp, at 8 and 16
# threads in the rerun rows' own alternation: each rerun row is also given
# as a ratio to the better of the two). Then peak
# memory on 200,000 folders, one folder of 100,000 tracks, one album
# brought up to date against a rerun (bench/UpdateOne.cpp), one new album
# brought up to date by the watch and its memory (bench/WatchOne.cpp, and
# the program itself with --watch), the tag lines (bench/tag-rows.sh) and
# the micro-benchmarks. Ratios are medians of the per-round ratios to find.
#
#   bash bench/run.sh              ROUNDS=7, SLOW_US=500, /tmp/rivulist-bench
#   ROUNDS=11 BENCH_DIR=/data/b bash bench/run.sh
#   ONLY=tags bash bench/run.sh    the tag lines' rows alone
#   RIVULIST=/path/to/rivulist     another build of the program to time
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
top=$(cd "$here/.." && pwd)
rounds=${ROUNDS:-7}
slow_us=${SLOW_US:-500}
data=${BENCH_DIR:-/tmp/rivulist-bench}
only=${ONLY:-}
seed=1
case $only in
'' | tags) ;;
*) echo "run.sh: ONLY=$only: the only rows that can be chosen alone are 'tags'" >&2 && exit 2 ;;
esac

"$top/scripts/setup.sh" core qt
"$top/scripts/setup.sh" "$here/packages.txt"
"$top/scripts/build.sh" -DRIVULIST_TESTS=OFF >/dev/null
cmake -S "$top" -B "$top/build-bench" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DRIVULIST_TESTS=OFF \
  -DRIVULIST_BENCH=ON >/dev/null
cmake --build "$top/build-bench" -j 2 >/dev/null
tools=$top/build-bench/bench
rivulist=${RIVULIST:-$top/build/rivulist}
cores=$(nproc)

# generate ROOT TOOL ARGS...: TOOL makes ROOT from ARGS. A tree is made
# again only when it is missing or was made with other parameters; making
# the large ones takes a while.
generate() {
  local root=$1 tool=$2 stamp="$1.made-with"
  shift 2
  if [ "$(cat "$stamp" 2>/dev/null)" != "$*" ]; then
    echo "generating $root ($*)"
    rm -rf "$root" "$stamp"
    "$tools/$tool" "$@"
    echo "$*" >"$stamp"
  fi
}
mkdir -p "$data"
if [ -z "$only" ]; then
  generate "$data/lib2k" generate_library "$data/lib2k" 2000 "$seed"
  generate "$data/lib5k" generate_library "$data/lib5k" 5000 "$seed"
  generate "$data/lib50k" generate_library "$data/lib50k" 50000 "$seed"
  generate "$data/lib200k" generate_library "$data/lib200k" 200000 "$seed"
  generate "$data/flat" generate_library --flat "$data/flat" 100000 "$seed"
fi

is_root=false
[ "$(id -u)" -eq 0 ] && is_root=true

# Runs the alternate tool, prints its report and keeps each command's
# median, ratio and peak for the summary under "$label/$name".
declare -A median ratio peak
compare() {
  local label=$1 prepare=$2 report
  shift 2
  echo "== $label"
  report=$("$tools/alternate" "$rounds" --prepare "$prepare" "$@")
  echo "$report"
  while read -r name _ ms _ _ _ _ _ _ mib _ _ r; do
    median[$label/$name]=$ms
    peak[$label/$name]=$mib
    ratio[$label/$name]=$r
  done <<<"$report"
}
# What each run starts from lies outside the timed region: no playlists
# for a fresh run, and for a cold one an empty page cache.
fresh() { echo "find '$1' -maxdepth 1 -name '*.m3u8' -delete; sync"; }
cold() { echo "sync; echo 3 > /proc/sys/vm/drop_caches"; }
summarize_tags() {
  echo "== summary of the tag lines (medians of $rounds alternating rounds)"
  printf '%s\n' "${tag_summary[@]}"
}
if [ "$only" = tags ]; then
  # shellcheck source=bench/tag-rows.sh
  source "$here/tag-rows.sh"
  summarize_tags
  exit 0
fi
walkers() {
  local root=$1
  echo -- rivulist "$rivulist" "$root" -- rivulist-j1 "$rivulist" -j 1 "$root" \
    -- fdfind-j8 fdfind -j 8 -t f . "$root" -- find find "$root" -type f
}
# The same, with the floor of a rerun (bench/RerunFloor.cpp: every folder
# listed, every playlist read, nothing built) at 8 and 16 threads in the
# same alternation, so each rerun row has its floor measured beside it.
rerun_walkers() {
  local root=$1
  echo -- rivulist "$rivulist" "$root" -- rivulist-j1 "$rivulist" -j 1 "$root" \
    -- fdfind-j8 fdfind -j 8 -t f . "$root" -- floor-8 "$tools/rerun_floor" "$root" 8 \
    -- floor-16 "$tools/rerun_floor" "$root" 16 -- find find "$root" -type f
}
# best_floor LABEL: the floor's better thread count in that row, 8 or 16.
best_floor() {
  local label=$1
  awk -v a="${ratio[$label/floor-8]:-9e9}" -v b="${ratio[$label/floor-16]:-9e9}" 'BEGIN { print (b < a ? 16 : 8) }'
}

# The slow file system, mounted for the run, and the watching program,
# started for its memory: unmounted and stopped on every exit.
mount=$data/slow-mount
slow=false
watcher=
on_exit() {
  if [ -n "$watcher" ]; then kill "$watcher" 2>/dev/null || true; fi
  if $slow; then fusermount3 -u "$mount" 2>/dev/null || true; fi
}
trap on_exit EXIT
if $is_root && [ -e /dev/fuse ]; then
  mkdir -p "$mount"
  fusermount3 -u "$mount" 2>/dev/null || true
  "$tools/slow_fs" "$data/lib2k" "$mount" "$slow_us"
  slow=true
fi
if $slow; then
  # shellcheck disable=SC2046
  compare "slow fresh" "$(fresh "$mount")" $(walkers "$mount")
  # shellcheck disable=SC2046
  compare "slow rerun" "" $(walkers "$mount")
  # What a first run cannot go below: as many files as it writes, staged in
  # per-thread folders and renamed into the root by 12 threads.
  compare "slow floor" "$(fresh "$mount")" -- floor "$tools/staged_floor" "$mount" 2000 12 \
    -- find find "$mount" -type f
else
  echo "== slow file system skipped: it needs root and /dev/fuse"
fi

# shellcheck disable=SC2046
compare "warm fresh" "$(fresh "$data/lib50k")" $(walkers "$data/lib50k")
# shellcheck disable=SC2046
compare "warm rerun" "" $(rerun_walkers "$data/lib50k")
if $is_root; then
  # shellcheck disable=SC2046
  compare "cold fresh" "$(fresh "$data/lib50k"); $(cold)" $(walkers "$data/lib50k")
  # shellcheck disable=SC2046
  compare "cold rerun" "$(cold)" $(rerun_walkers "$data/lib50k")
else
  echo "== cold runs skipped: dropping the page cache needs root"
fi

# What a first run stands against on this machine: one that only stages
# its playlists and renames them into the root, on as many threads as the
# machine has (bench/StagedFloor.cpp). A rerun's floor is timed in the
# rerun rows themselves.
compare "warm fresh floor" "$(fresh "$data/lib50k")" -- floor "$tools/staged_floor" "$data/lib50k" 50000 "$cores" \
  -- find find "$data/lib50k" -type f

compare "fresh 5k" "$(fresh "$data/lib5k")" -- rivulist "$rivulist" "$data/lib5k" -- find find "$data/lib5k" -type f
compare "200k folders" "$(fresh "$data/lib200k")" -- rivulist "$rivulist" "$data/lib200k" \
  -- find find "$data/lib200k" -type f
compare "200k folders rerun" "" -- rivulist "$rivulist" "$data/lib200k" -- find find "$data/lib200k" -type f
compare "100k tracks in one folder" "$(fresh "$data/flat")" -- rivulist "$rivulist" "$data/flat" \
  -- find find "$data/flat" -type f
# Playlists that gather their subfolders against plain ones, on the same
# 50,000 albums: the root's own lists every track.
compare "gathering 50k" "$(fresh "$data/lib50k")" -- rivulist-s "$rivulist" -s "$data/lib50k" \
  -- rivulist "$rivulist" "$data/lib50k"

# One album changed in a tree the run walked before, brought up to date by
# the root's run itself, against a full rerun of the same tree in the same
# process; the system calls counted between its marks by strace.
declare -A update
for lib in lib5k lib50k; do
  echo "== one album brought up to date, $lib"
  update[$lib]=$("$tools/update_one" "$data/$lib" "$rounds")
  echo "${update[$lib]}"
  if command -v strace >/dev/null; then
    strace -f -qq -o "$data/update.trace" "$tools/update_one" "$data/$lib" 3 >/dev/null
    update[$lib]+=$(awk '/rivulist-bench-mark/ { n++; next } { if (n % 4 == 1) u++; else if (n % 4 == 3) r++ }
      END { printf "; system calls: update %d, rerun %d", u / 3, r / 3 }' "$data/update.trace")
    rm -f "$data/update.trace"
  fi
done

# One new album under an artist of a tree the watch walked before, brought
# up to date by the watch itself in the same process (bench/WatchOne.cpp):
# from the settling to the playlist in place, against the full rerun of the
# same tree timed above; the system calls of the watch's threads counted
# between its marks by strace; its resident memory, plain and with -s (into
# a folder of its own, so the tree's playlists stay as they are). The tree's
# listing is compared before and after, so the rounds leave it as it was.
declare -A watched
listing() { (cd "$1" && find . -printf '%P\t%y\t%s\t%i\n' | LC_ALL=C sort); }
for lib in lib5k lib50k; do
  echo "== one album added, watched, $lib"
  listing "$data/$lib" >"$data/$lib.listing"
  watched[$lib]=$("$tools/watch_one" "$data/$lib" "$rounds")
  echo "${watched[$lib]}"
  watched[$lib/s]=$("$tools/watch_one" "$data/$lib" "$rounds" -s "$data/watch-into")
  echo "${watched[$lib/s]}"
  watched[$lib/calls]="?"
  if command -v strace >/dev/null; then
    strace -f -qq -o "$data/watch.trace" "$tools/watch_one" "$data/$lib" 3 >/dev/null
    watched[$lib/calls]=$(awk '/rivulist-bench-harness/ { harness = $1; next } /rivulist-bench-mark/ { n++; next }
      n % 2 == 1 && $1 != harness && !/resumed>/ && $2 !~ /^(\+\+\+|---)$/ { u++; if ($2 ~ /^futex\(/) f++ }
      END { printf "%d (futex %d)", u / 3, f / 3 }' "$data/watch.trace")
    rm -f "$data/watch.trace"
  fi
  listing "$data/$lib" | diff "$data/$lib.listing" - >&2 || { echo "watch_one left $lib changed" >&2; exit 1; }
  rm -f "$data/$lib.listing"
done

# The resident memory of the program itself watching 50,000 albums, once its
# first run settled (no processor time used for two seconds), into `rss`.
# The tree's playlists bear the byte-order mark as update_one wrote them, so
# the first run writes none; with -s they go into a folder of their own. Not
# in a subshell, so that the exit trap knows the process.
watched_rss() {
  local quiet=0 last=-1 cpu samples=0
  "$rivulist" --watch -q --bom "$@" &
  watcher=$!
  [ "$(cat "/proc/$watcher/comm")" = rivulist ] || { echo "not the program: $watcher" >&2; exit 1; }
  while [ "$quiet" -lt 4 ]; do
    sleep 0.5
    samples=$((samples + 1))
    [ "$samples" -lt 600 ] || { echo "rivulist --watch $* never settled" >&2; exit 1; }
    cpu=$(awk '{ print $14 + $15 }' "/proc/$watcher/stat")
    if [ "$cpu" = "$last" ]; then quiet=$((quiet + 1)); else quiet=0; fi
    last=$cpu
  done
  rss=$(awk '/^VmRSS/ { printf "%.1f", $2 / 1024 }' "/proc/$watcher/status")
  kill "$watcher"
  wait "$watcher" || true
  watcher=
}
echo "== the program watching lib50k, resident memory"
listing "$data/lib50k" >"$data/lib50k.listing"
watched_rss "$data/lib50k"
rss_plain=$rss
watched_rss -s --into "$data/watch-into" "$data/lib50k"
rss_gather=$rss
rm -rf "$data/watch-into"
listing "$data/lib50k" | diff "$data/lib50k.listing" - >&2 || { echo "the watch left lib50k changed" >&2; exit 1; }
rm -f "$data/lib50k.listing"
echo "rivulist --watch lib50k: ${rss_plain} MiB, with -s ${rss_gather} MiB"

row() {
  local label=$1 target=$2
  [ -n "${ratio[$label/rivulist]:-}" ] || return 0
  printf '  %-11s rivulist/find %s  (-j 1: %s, fdfind -j 8: %s)   target at most %s\n' "$label" \
    "${ratio[$label/rivulist]}" "${ratio[$label/rivulist-j1]:-?}" "${ratio[$label/fdfind-j8]:-?}" "$target"
}
# floor_row LABEL: a rerun row against the rerun's floor timed in the same
# alternation, at the floor's better thread count.
floor_row() {
  local label=$1 best
  [ -n "${ratio[$label/rivulist]:-}" ] || return 0
  best=$(best_floor "$label")
  awk -v r="${ratio[$label/rivulist]}" -v j="${ratio[$label/rivulist-j1]:-0}" -v f="${ratio[$label/floor-$best]}" \
    -v e="${ratio[$label/floor-8]:-?}" -v s="${ratio[$label/floor-16]:-?}" -v t="$best" -v l="$label" \
    'BEGIN { printf "  %-11s floor (listed and read, nothing built) floor/find %s at %s threads (8: %s, 16: %s); rivulist / floor %.2f (-j 1: %.2f)\n",
      l, f, t, e, s, r / f, j / f }'
}
# shellcheck source=bench/tag-rows.sh
source "$here/tag-rows.sh"

echo "== summary (medians of the ratios of $rounds alternating rounds)"
row "slow fresh" "1.2 x the floor"
if [ -n "${ratio[slow floor/floor]:-}" ]; then
  awk -v r="${ratio[slow fresh/rivulist]:-0}" -v f="${ratio[slow floor/floor]}" \
    'BEGIN { printf "  slow floor  floor/find %s; slow fresh / floor %.2f   (target at most 1.2)\n", f, r / f }'
fi
row "slow rerun" 0.3
row "warm fresh" 0.75
printf '  warm fresh floor (staged and renamed, nothing listed) floor/find %s\n' "${ratio[warm fresh floor/floor]}"
row "warm rerun" 0.45
floor_row "warm rerun"
row "cold fresh" "(none)"
row "cold rerun" 0.6
floor_row "cold rerun"
awk -v a="${median[warm fresh/rivulist]}" -v b="${median[fresh 5k/rivulist]}" \
  'BEGIN { printf "  scaling     50k/5k fresh %.2f   (target at most 12)\n", a / b }'
printf '  peak memory 200k folders fresh %s MiB, rerun %s MiB   (target at most 32)\n' \
  "${peak[200k folders/rivulist]}" "${peak[200k folders rerun/rivulist]}"
printf '  100k tracks sort+write / listing %s   (target under 5)\n' "${ratio[100k tracks in one folder/rivulist]}"
printf '  -s on 50k albums: time / plain %s, peak %s MiB (plain %s)   (target at most 64)\n' \
  "${ratio[gathering 50k/rivulist-s]:-?}" "${peak[gathering 50k/rivulist-s]:-?}" "${peak[gathering 50k/rivulist]:-?}"

for lib in lib5k lib50k; do printf '  one album up to date, %s: %s\n' "$lib" "${update[$lib]}"; done
awk -v a="${update[lib50k]}" -v b="${update[lib5k]}" 'BEGIN { split(a, x, " "); split(b, y, " ");
  printf "  one album up to date, 50k/5k %.2f   (target at most 1.5)\n", x[2] / y[2] }'

for lib in lib5k lib50k; do
  awk -v w="${watched[$lib]}" -v s="${watched[$lib/s]}" -v u="${update[$lib]}" -v c="${watched[$lib/calls]}" -v l="$lib" \
    'BEGIN { split(w, x, " "); split(s, y, " "); split(u, z, " ");
    printf "  one album added, watched, %s: settle-to-in-place %s ms (-s %s; the update alone %s), system calls per update %s, RSS %s / %s MiB (without -s / with -s); full rerun %s ms\n",
      l, x[3], y[3], x[30], c, x[13], y[13], z[5] }'
done
awk -v a="${watched[lib50k]}" -v b="${watched[lib5k]}" -v p="$rss_plain" -v g="$rss_gather" 'BEGIN { split(a, x, " "); split(b, y, " ");
  printf "  one album added, watched, 50k/5k %.2f (up to date %.2f, the update alone %.2f)   (target at most 1.5)\n",
    x[3] / y[3], x[8] / y[8], x[30] / y[30];
  printf "  watching 50k, RSS %s MiB after the first run (%s after the rounds; the program: %s, with -s %s)   (target at most 64)\n",
    x[13], x[19], p, g }'

summarize_tags

echo "== micro-benchmarks"
"$tools/micro_benchmarks" --benchmark_min_time=0.2
