#!/usr/bin/env bash
# Takes docs/window.png: the real program under a virtual X server, after a
# real drop of two folders from another program. Not part of the tests.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
top=$(cd "$here/.." && pwd)
"$here/setup.sh" core qt desktop
"$here/build.sh" >/dev/null

work=$(mktemp -d)
pids=()
finish() {
  # Last started first, the X server last.
  for ((i = ${#pids[@]} - 1; i >= 0; i--)); do kill "${pids[i]}" 2>/dev/null || true; done
  rm -rf "$work"
}
trap finish EXIT

g++ -std=c++20 -fPIC -O1 -o "$work/drag-source" "$here/screenshot/DragSource.cpp" \
  $(pkg-config --cflags --libs Qt6Widgets)

for track in "Music/宇多田ヒカル/First Love/01 Automatic.flac" "Music/宇多田ヒカル/First Love/2 Movin' on without you.flac" \
             "Music/宇多田ヒカル/First Love/10 First Love.flac" "Music/Miles Davis/Kind of Blue/1 So What.mp3" \
             "Music/Miles Davis/Kind of Blue/2 Freddie Freeloader.mp3" "Music/Miles Davis/Sketches of Spain/1 Concierto.mp3" \
             "Podcasts/episode 12.m4a" "Podcasts/episode 9.m4a" "Podcasts/notes.txt"; do
  mkdir -p "$work/$(dirname "$track")"
  : > "$work/$track"
done

# A display of our own, numbered by the server itself so none is taken twice.
Xvfb -displayfd 3 -screen 0 900x700x24 -nolisten tcp 3>"$work/display" 2>/dev/null & pids+=($!)
for _ in $(seq 50); do [ -s "$work/display" ] && break; sleep 0.1; done
export DISPLAY=":$(head -1 "$work/display")"
unset WAYLAND_DISPLAY QT_QPA_PLATFORM
if command -v openbox >/dev/null; then openbox >/dev/null 2>&1 & pids+=($!); sleep 1; fi

"$top/build/rivulist" & pids+=($!)
"$work/drag-source" "$work/Music" "$work/Podcasts" & pids+=($!)
window=$(xdotool search --sync --onlyvisible --name '^Rivulist$' | head -1)
xdotool search --sync --onlyvisible --name '^Files$' >/dev/null
sleep 1

# Press in the source, move across to the window's text area, let go.
eval "$(xdotool getwindowgeometry --shell "$window")"
xdotool mousemove 140 100
sleep 0.3
xdotool mousedown 1
sleep 0.3
for step in 1 2 3 4 5 6 7 8; do
  xdotool mousemove $((140 + (X + WIDTH / 2 - 140) * step / 8)) $((100 + (Y + HEIGHT / 2 - 100) * step / 8))
  sleep 0.1
done
xdotool mouseup 1

for _ in $(seq 50); do [ -e "$work/Podcasts/Podcasts.m3u8" ] && break; sleep 0.1; done
[ -e "$work/Podcasts/Podcasts.m3u8" ] || { echo "screenshot: the drop wrote no playlists" >&2; exit 1; }
sleep 1
mkdir -p "$top/docs"
import -window "$window" -frame "$top/docs/window.png"
echo "screenshot: docs/window.png"
