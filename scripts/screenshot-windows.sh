#!/usr/bin/env bash
# Shows build-win/rivulist.exe at work under Wine on a virtual display and
# saves what it looks like to docs/windows-window.png: the menu, the folder
# chooser, the labels after a run, the error dialog, and the window after OK.
# Run scripts/test-windows.sh first.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
top=$(cd "$here/.." && pwd)
program="$top/build-win/rivulist.exe"
[ -f "$program" ] || { echo "screenshot: build $program first (scripts/test-windows.sh)" >&2; exit 1; }

if [ "${1:-}" != --inside ]; then
  exec xvfb-run -a -s "-screen 0 1024x768x24" "$0" --inside
fi

work=$(mktemp -d "${TMPDIR:-/tmp}/rivulist-shot.XXXXXX")
trap 'WINEPREFIX="$work/prefix" wineserver -k 2>/dev/null || true; rm -rf "$work"' EXIT
export WINEPREFIX="$work/prefix" WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
wine wineboot -i >/dev/null 2>&1
# This Wine build does not look in its own font folder, which holds the
# caption buttons' symbol font; hand that one over through the prefix. (Its
# Tahoma would replace a system font that has Japanese.)
cp /usr/share/wine/fonts/marlett.ttf "$WINEPREFIX/drive_c/windows/Fonts/" 2>/dev/null || true
# Wine's own interface fonts have no Japanese; link a CJK font behind them.
links='HKLM\Software\Microsoft\Windows NT\CurrentVersion\FontLink\SystemLink'
for face in Tahoma "MS Shell Dlg" "MS Shell Dlg 2"; do
  wine reg add "$links" /v "$face" /t REG_MULTI_SZ /d 'NotoSansCJK-Regular.ttc,Noto Sans CJK JP' /f >/dev/null 2>&1
done

# The demo folders lie on the Wine desktop.
desktop="$WINEPREFIX/drive_c/users/$(id -un)/Desktop"
[ -L "$desktop" ] && rm "$desktop"  # never the user's own desktop
music="$desktop/Music"
mkdir -p "$music/Artist/Album" "$music/日本のアーティスト/アルバム" "$desktop/Blocked/Blocked.m3u8"
touch "$music/Artist/Album/01 Intro.mp3" "$music/Artist/Album/2 Song.MP3" "$music/top.mp3" \
  "$music/日本のアーティスト/アルバム/01 曲.flac" "$desktop/Blocked/a.mp3"

shot() { sleep 1.5; import -window root -crop 580x468+300+300 +repage "$work/$1.png"; }
# Picks a folder on the desktop in the chooser by typing its path into the
# name box, where the picker puts the keyboard.
choose() {
  xdotool key --delay 150 alt+f o
  sleep 2
  xdotool type --delay 50 "C:\\users\\$(id -un)\\Desktop\\$1"
  shot "$2"
  xdotool key Return
}

wine explorer /desktop=rivulist,1024x768 "$program" &
xdotool search --sync --name '^Rivulist$' >/dev/null
sleep 2
xdotool key --delay 150 alt+f
shot 1-menu
xdotool key Escape Escape
choose Music 2-chooser
shot 3-labels
choose Blocked 4-chooser
shot 4-error
xdotool key Return
shot 5-after
[ -f "$music/Music.m3u8" ] || { echo "screenshot: the chosen folder got no playlist" >&2; exit 1; }

mkdir -p "$top/docs"
montage "$work/1-menu.png" "$work/2-chooser.png" "$work/3-labels.png" "$work/4-error.png" "$work/5-after.png" \
  -tile 3x2 -geometry +4+4 "$top/docs/windows-window.png"
echo "screenshot: $top/docs/windows-window.png"
