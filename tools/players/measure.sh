#!/usr/bin/env bash
# Measures what ten real players and servers make of each playlist form Rivulist writes.
#
#   bash tools/players/measure.sh [--only mpv,vlc,...] [--forms '--m3u,--bom'] [--work DIR]
#   bash tools/players/measure.sh | python3 tools/players/matrix.py   # the table of docs/players.md
#
# Not part of CI or scripts/test.sh: it INSTALLS the players with apt-get (MPD, mpv, VLC, MPlayer,
# mpg123, Audacious, GNOME's playlist parser, MiniDLNA, Gerbera, Mopidy; about 300 MB), adds a
# user 'plprobe' (VLC will not run as root), runs Gerbera in a network namespace of its own
# (unshare), Mopidy's HTTP interface on 127.0.0.1, and must run as root. It builds build/rivulist
# if missing, then prints a Markdown table: one row per player and form, tracks taken/total and
# notes. The whole run takes about ten minutes; servers start and stop once per form.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
repo=$(cd "$here/../.." && pwd)

packages=(mpd mpc mpv vlc-bin vlc-plugin-base python3-vlc mplayer mpg123 audacious dbus
  gir1.2-totemplparser-1.0 python3-gi minidlna gerbera mopidy sqlite3 ffmpeg iproute2)
missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'ok installed' || missing+=("$p")
done
if ((${#missing[@]})); then
  apt-get update
  DEBIAN_FRONTEND=noninteractive apt-get install -y --no-install-recommends "${missing[@]}"
fi
id plprobe >/dev/null 2>&1 || useradd -M -d /nonexistent -s /usr/sbin/nologin plprobe

if [ ! -x "$repo/build/rivulist" ]; then
  cmake -S "$repo" -B "$repo/build" -DRIVULIST_TESTS=OFF >/dev/null
  cmake --build "$repo/build" -j 4
fi
# Debian's python3: the one python3-gi, python3-vlc and Mopidy are installed for.
exec /usr/bin/python3 "$here/measure.py" --rivulist "$repo/build/rivulist" "$@"
