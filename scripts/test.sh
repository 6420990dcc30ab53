#!/usr/bin/env bash
# Sets up, builds and runs every test: the normal build, the program on
# images of sticks and cards, its playlists in VLC and MPD, then the same
# tests under AddressSanitizer and UndefinedBehaviorSanitizer (walking on
# one thread) and under ThreadSanitizer, then a short fuzz run and the
# Windows program's tests under Wine.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
top=$(cd "$here/.." && pwd)
jobs=$(nproc 2>/dev/null || echo 2)

# What the tests need; the screenshots and the Debian package need more
# (scripts/packages/desktop.txt), which their own scripts install.
"$here/setup.sh" core qt tests fuzz windows sticks players

echo "== style"
"$here/check-format.sh"

echo "== desktop entry and user unit"
desktop-file-validate "$top/shell/qt/desktop/rivulist.desktop"
# systemd-analyze also looks for the program on systemd's own path, where
# it is only once installed: that one complaint is allowed, any other line
# (an unknown key, a value it cannot parse) fails. It needs a runtime
# folder for a user's manager, which a script run over ssh or by CI lacks.
runtime=$(mktemp -d)
complaints=$(XDG_RUNTIME_DIR=$runtime systemd-analyze --user --man=no verify \
  "$top/shell/qt/desktop/rivulist-watch@.service" 2>&1 | grep -v 'Command rivulist is not executable' || true)
rm -rf "$runtime"
if [ -n "$complaints" ]; then
  echo "$complaints" >&2
  exit 1
fi

echo "== tests"
"$here/build.sh" -DRIVULIST_TESTS=ON
ctest --test-dir "$top/build" --output-on-failure -j "$jobs"

# The built program on exFAT, FAT and NTFS images through their FUSE
# drivers; skipped (saying so) without root, /dev/fuse or a loop device.
echo "== the program on images of sticks and cards"
"$here/test-sticks.sh" "$top/build/rivulist"

# The playlists in real players: VLC opens every track of each --uri
# playlist, MPD loads every track of its stored playlists written
# --relative-to its music folder; neither reads the form it cannot.
echo "== the playlists in VLC and MPD"
"$here/test-players.sh" "$top/build/rivulist"

# The watch where only the system can put it: stopped by each signal, past
# the kernel's limit of watched folders, after its queue overflowed. The
# limits are the machine's, so this runs alone; skipped without root.
echo "== the watch past the kernel's limits"
"$here/test-watch.sh" "$top/build/rivulist"

# The sanitizer build also walks on one thread unless told otherwise, so
# the whole suite runs once with workers and once without.
echo "== tests under AddressSanitizer and UndefinedBehaviorSanitizer, one thread"
cmake -S "$top" -B "$top/build-sanitize" -DCMAKE_BUILD_TYPE=Debug -DRIVULIST_SANITIZE=ON \
  -DRIVULIST_DEFAULT_JOBS=1 >/dev/null
cmake --build "$top/build-sanitize" -j "$jobs"
ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
  ctest --test-dir "$top/build-sanitize" --output-on-failure -j "$jobs"

echo "== tests under ThreadSanitizer"
cmake -S "$top" -B "$top/build-tsan" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DRIVULIST_THREAD_SANITIZE=ON >/dev/null
cmake --build "$top/build-tsan" -j "$jobs"
# Qt is not built with the sanitizer, so its window test would only show
# what the sanitizer cannot see inside Qt.
TSAN_OPTIONS=halt_on_error=1:second_deadlock_stack=1 \
  ctest --test-dir "$top/build-tsan" --output-on-failure -j "$jobs" -E RivulistMain

echo "== fuzzing"
"$here/test-fuzz.sh"

echo "== Windows program: cross-built, tests under Wine"
"$here/test-windows.sh"
