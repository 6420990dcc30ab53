#!/usr/bin/env bash
# The watch (--watch) of the built program where only the system can put
# it: stopped by each signal, past the kernel's limit of watched folders,
# and after its queue of changes overflowed. The limits are the whole
# machine's, so they are lowered for moments only and given back on every
# way out; skipped (saying so) without root.
set -euo pipefail
# A shell without job control starts background jobs with SIGINT ignored,
# which the program then keeps ignoring, as a user's nohup asks.
set -m
program=${1:?usage: test-watch.sh PROGRAM}
program=$(cd "$(dirname "$program")" && pwd)/$(basename "$program")
limits=/proc/sys/fs/inotify
if [ "$(id -u)" != 0 ] || ! [ -w "$limits/max_user_watches" ]; then
  echo "test-watch: skipped: the kernel's inotify limits can be lowered only by root"
  exit 0
fi

work=$(mktemp -d "${TMPDIR:-/tmp}/rivulist-watch.XXXXXX")
watches=$(cat "$limits/max_user_watches")
queued=$(cat "$limits/max_queued_events")
pid=
cleanup() {
  echo "$watches" >"$limits/max_user_watches"
  echo "$queued" >"$limits/max_queued_events"
  if [ -n "$pid" ]; then kill -CONT "$pid" 2>/dev/null || true; kill -KILL "$pid" 2>/dev/null || true; fi
  rm -rf "$work"
}
trap cleanup EXIT
failed=0
fail() {
  echo "test-watch: FAILED: $*" >&2
  failed=1
}

# A small library, its playlists as a fresh run writes them.
library() {
  rm -rf "$work/tree"
  mkdir -p "$work/tree/Music"
  local artist album
  for artist in A B C; do
    for album in 1 2 3; do
      mkdir -p "$work/tree/Music/$artist/$album"
      touch "$work/tree/Music/$artist/$album/"{"01 x.mp3","02 y.flac"}
    done
  done
}

# Waits until `$1` exists, or fails after ten seconds.
wait_for() {
  local tries=0
  while ! [ -e "$1" ]; do
    tries=$((tries + 1))
    if [ "$tries" -gt 200 ]; then return 1; fi
    sleep 0.05
  done
}

# The playlists of the watched tree must be those a fresh run writes on a
# copy of it.
same_as_fresh() {
  rm -rf "$work/copy"
  cp -a "$work/tree" "$work/copy"
  "$program" -q "$work/copy/Music"
  if ! diff -r "$work/tree/Music" "$work/copy/Music" >/dev/null; then
    fail "$1: the playlists differ from a fresh run's"
    diff -r "$work/tree/Music" "$work/copy/Music" >&2 || true
  fi
}

echo "== stopped by each signal: 128 + the signal, nothing staged"
for signal in INT TERM HUP; do
  library
  "$program" --watch --settle 0.1 "$work/tree/Music" 2>"$work/err" &
  pid=$!
  wait_for "$work/tree/Music/C_3.m3u8" || fail "SIG$signal: the first run wrote nothing"
  sleep 0.3
  kill -"$signal" "$pid"
  status=0
  wait "$pid" || status=$?
  pid=
  expected=$((128 + $(kill -l "$signal")))
  [ "$status" = "$expected" ] || fail "SIG$signal: status $status, not $expected"
  if ls -a "$work/tree/Music" | grep -q '^\.rivulist-'; then fail "SIG$signal: a staging folder was left"; fi
  [ ! -s "$work/err" ] || fail "SIG$signal: said $(cat "$work/err")"
done
echo "each signal ends the watch by itself"

echo "== past the limit of watched folders: checked every --poll seconds"
library
# This user's watches now, wherever they are; the watch may add two more.
used=$(cat /proc/[0-9]*/fdinfo/* 2>/dev/null | grep -c '^inotify wd:' || true)
echo $((used + 2)) >"$limits/max_user_watches"
"$program" --watch --settle 0.1 --poll 0.5 "$work/tree/Music" 2>"$work/err" &
pid=$!
wait_for "$work/tree/Music/C_3.m3u8" || fail "the first run wrote nothing past the limit"
echo "$watches" >"$limits/max_user_watches"
sleep 0.3
expected="rivulist: '$work/tree/Music': the system's limit of watched folders (fs.inotify.max_user_watches, $((used + 2))) is reached: checking every 0.5 s"
[ "$(cat "$work/err")" = "$expected" ] || fail "past the limit it said: $(cat "$work/err")"
# Below a folder no watch covers, seen only by the next check.
mkdir -p "$work/tree/Music/C/3/CD2"
touch "$work/tree/Music/C/3/CD2/1.mp3"
rm "$work/tree/Music/A/1/01 x.mp3"
wait_for "$work/tree/Music/C_3_CD2.m3u8" || fail "past the limit, a new album was never written"
sleep 0.3
same_as_fresh "past the limit"
kill -TERM "$pid"
wait "$pid" || true
pid=
echo "past the limit, the checks keep the playlists as a fresh run writes them"

echo "== after the queue of changes overflowed: the root walked again at once"
library
echo 16 >"$limits/max_queued_events"
"$program" --watch -v --settle 0.1 "$work/tree/Music" >"$work/out" 2>"$work/err" &
pid=$!
wait_for "$work/tree/Music/C_3.m3u8" || fail "the first run wrote nothing"
echo "$queued" >"$limits/max_queued_events"
sleep 0.3
# Held while the changes come, so the kernel's queue of 16 overflows.
kill -STOP "$pid"
mkdir -p "$work/tree/Music/D/1"
for track in $(seq 1 100); do touch "$work/tree/Music/D/1/$track.mp3" "$work/tree/Music/B/2/$track.mp3"; done
: >"$work/out"
kill -CONT "$pid"
wait_for "$work/tree/Music/D_1.m3u8" || fail "after the overflow, a new album was never written"
sleep 0.5
same_as_fresh "after the overflow"
# Only a walk of the whole root reports the playlists no change touched.
grep -q $'^C/3\tunchanged$' "$work/out" || fail "after the overflow the root was not walked again"
kill -TERM "$pid"
wait "$pid" || true
pid=
[ ! -s "$work/err" ] || fail "after the overflow it said: $(cat "$work/err")"
echo "after an overflow, one walk of the root writes what a fresh run writes"

exit "$failed"
