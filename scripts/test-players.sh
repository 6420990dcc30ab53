#!/usr/bin/env bash
# The built program's playlists in real players, on a tree of tiny tracks
# whose names hold '#', '%', '?', ':', spaces and non-ASCII letters. VLC,
# run as a user that is not root (VLC refuses root), must open every track
# of each playlist written with --uri, and nothing else; MPD, started with a
# private configuration, must load every track of each stored playlist
# written with --relative-to its music folder or with --absolute. Each also
# shows the form it cannot read: VLC loses a '#' or '?' name written as a
# plain path, MPD every line that leads from its playlists folder.
set -euo pipefail
program=${1:?usage: test-players.sh PROGRAM}
program=$(cd "$(dirname "$program")" && pwd)/$(basename "$program")
for tool in cvlc mpd mpc; do
  if ! command -v "$tool" >/dev/null; then
    echo "test-players: skipped: $tool is not installed (scripts/setup.sh players)"
    exit 0
  fi
done

work=$(mktemp -d "${TMPDIR:-/tmp}/rivulist-players.XXXXXX")
mpd_pid=
cleanup() {
  if [ -n "$mpd_pid" ]; then kill "$mpd_pid" 2>/dev/null || true; wait "$mpd_pid" 2>/dev/null || true; fi
  rm -rf "$work"
}
trap cleanup EXIT
# VLC runs as another user when this is root: everything here is readable.
chmod 755 "$work"
failed=0
fail() {
  echo "test-players: FAILED: $*" >&2
  failed=1
}

# A valid WAV file: 0.1 s of silence, 8 kHz, 16-bit mono.
little_endian() {
  local value=$1 bytes=$2 out='' i
  for ((i = 0; i < bytes; i++)); do out+=$(printf '\\x%02x' $((value >> (8 * i) & 255))); done
  printf '%b' "$out"
}
wav() {
  local data=1600
  mkdir -p "$(dirname "$1")"
  {
    printf 'RIFF'; little_endian $((36 + data)) 4; printf 'WAVEfmt '; little_endian 16 4
    little_endian 1 2; little_endian 1 2; little_endian 8000 4; little_endian 16000 4; little_endian 2 2
    little_endian 16 2; printf 'data'; little_endian $data 4; head -c $data /dev/zero
  } >"$1"
}

tree=$work/Music
for track in "#1 Hits/intro #0.wav" "#1 Hits/02 100% #2.wav" "100% Pure/a?b.wav" "Café ü/1 x.wav" \
  "Disc:1/1 a+b;c.wav" "日本/曲 #1.wav" "plain/1.wav" "#0 top.wav" "top.wav"; do
  wav "$tree/$track"
done
chmod -R a+rX "$work"
# Each folder with tracks, by the name of its playlist.
declare -A folders=([Music]="$tree")
for folder in "$tree"/*/; do
  name=$(basename "$folder")
  folders[$name]=${folder%/}
done
# The tracks a playlist of `folder` lists, one full path a line, sorted.
tracks_of() { find "$1" -maxdepth 1 -name '*.wav' | LC_ALL=C sort; }

# VLC opens each line as a URL relative to the playlist; the log tells what
# it opened. Runs as `nobody` when this is root.
vlc_user=()
if [ "$(id -u)" = 0 ]; then vlc_user=(runuser -u nobody --); fi
mkdir -p "$work/vlc-home"
[ "$(id -u)" != 0 ] || chown nobody "$work/vlc-home"
# The tracks VLC opened playing `playlist`, decoded, one a line, sorted;
# then how many inputs it could not open. A playlist that leads VLC into
# its own folder ("./#0 top.wav" is "./") plays itself again and again:
# it is stopped after a while, and says so.
vlc_opened() {
  local log
  log=$(timeout 15 "${vlc_user[@]}" env HOME="$work/vlc-home" cvlc --play-and-exit -I dummy -vvv --no-video \
    --aout=dummy --no-media-library "$1" 2>&1 </dev/null || echo "main input error: stopped after 15 s")
  grep -o "main input debug: \`file://[^']*' successfully opened" <<<"$log" |
    sed -e "s/^main input debug: \`file:\/\///" -e "s/' successfully opened$//" |
    while IFS= read -r path; do printf '%b\n' "${path//%/\\x}"; done |
    grep -v -e '\.m3u8$' -e "^$work/vlc-home/" | LC_ALL=C sort -u || true
  grep -c 'main input error' <<<"$log" | sed 's/^/errors: /' || true
}
# Plays every playlist of `lists`; prints the playlists VLC did not play
# exactly: every track it lists opened, nothing else, no error.
vlc_plays() {
  local lists=$1 name missed=()
  for name in "${!folders[@]}"; do
    local playlist="$lists/$name.m3u8"
    if [ "$(vlc_opened "$playlist")" != "$(tracks_of "${folders[$name]}")"$'\n'"errors: 0" ]; then
      missed+=("$name")
    fi
  done
  printf '%s\n' "${missed[@]}" | LC_ALL=C sort | sed '/^$/d'
}

echo "== VLC: $("${vlc_user[@]}" env HOME="$work/vlc-home" cvlc --version 2>/dev/null | head -1)"
for form in "--uri" "--uri --into $work/Lists" "--uri --absolute --into $work/Lists"; do
  rm -rf "$work/Lists" "$tree"/*.m3u8
  # shellcheck disable=SC2086 # the form is words
  "$program" $form "$tree"
  lists=$tree
  [[ $form != *--into* ]] || lists=$work/Lists
  chmod -R a+rX "$work"
  wrong=$(vlc_plays "$lists")
  short=${form//$work\//}
  if [ -n "$wrong" ]; then
    fail "VLC, rivulist $short: not played exactly: $(tr '\n' ' ' <<<"$wrong")"
  else
    echo "rivulist $short: VLC opened every track of all ${#folders[@]} playlists, nothing else, no error"
  fi
done
# The plain form: a '#' starts a fragment and a '?' a query, so VLC opens
# the folder ("./#0 top.wav" is "./") or fails, and loses the track.
rm -f "$tree"/*.m3u8
"$program" "$tree"
wrong=$(vlc_plays "$tree")
echo "rivulist without --uri: VLC did not play exactly: $(tr '\n' ' ' <<<"$wrong")"
for name in "#1 Hits" "100% Pure" "Music"; do
  grep -qxF "$name" <<<"$wrong" || fail "VLC played the plain form of '$name' though its names hold '#' or '?'"
done
# What a plain path and a URL agree on, VLC plays in either form.
for name in "Café ü" "plain"; do
  if grep -qxF "$name" <<<"$wrong"; then fail "VLC did not play the plain form of '$name'"; fi
done
rm -f "$tree"/*.m3u8

# MPD: its stored playlists lie in playlist_directory, and it reads their
# lines from music_directory, or as full paths inside it.
echo "== MPD: $(mpd --version 2>/dev/null | head -1)"
lists=$work/mpd-playlists
mkdir -p "$lists"
socket=$work/mpd.socket
cat >"$work/mpd.conf" <<EOF
music_directory "$tree"
playlist_directory "$lists"
db_file "$work/mpd.db"
log_file "$work/mpd.log"
bind_to_address "$socket"
zeroconf_enabled "no"
audio_output {
  type "null"
  name "null"
}
EOF
mpd --no-daemon "$work/mpd.conf" 2>"$work/mpd.stderr" &
mpd_pid=$!
for ((tries = 0; tries < 200; tries++)); do
  [ -S "$socket" ] && break
  sleep 0.05
done
if ! [ -S "$socket" ]; then
  cat "$work/mpd.stderr" >&2
  fail "MPD did not start"
  exit 1
fi
mpc -q -h "$socket" update --wait
tracks=$(mpc -h "$socket" listall | wc -l)
[ "$tracks" = 9 ] || fail "MPD found $tracks tracks in the tree, not 9"
# Loads each stored playlist; prints, for each, its name and how many of
# the tracks it lists MPD loaded ("Music 2/2").
mpd_loads() {
  local name
  while IFS= read -r name; do
    mpc -q -h "$socket" clear
    mpc -q -h "$socket" load "$name" >/dev/null 2>&1 || true
    echo "$name $(mpc -h "$socket" playlist | wc -l)/$(grep -c . "$lists/$name.m3u")"
  done < <(mpc -h "$socket" lsplaylists | LC_ALL=C sort)
}
for form in "--relative-to $tree" "--absolute" ""; do
  rm -f "$lists"/*
  # shellcheck disable=SC2086
  "$program" --m3u --into "$lists" $form "$tree"
  loads=$(mpd_loads)
  short="--m3u --into PLAYLISTS${form:+ ${form//$tree/MUSIC}}"
  [ "$(wc -l <<<"$loads")" = "${#folders[@]}" ] || fail "MPD, rivulist $short: lists $(wc -l <<<"$loads") playlists"
  if [ -n "$form" ]; then
    bad=$(awk '{ split($NF, n, "/"); if (n[1] != n[2] || n[1] == 0) print }' <<<"$loads")
    [ -z "$bad" ] || fail "MPD, rivulist $short: not every track loaded: $bad"
    echo "rivulist $short: MPD loaded every track of all ${#folders[@]} playlists ($(tr '\n' ',' <<<"$loads" | sed 's/,$//; s/,/, /g'))"
  else
    # Lines from the playlists folder ("../Music/A/1.wav") are not MPD's.
    loaded=$(awk '{ split($NF, n, "/"); s += n[1] } END { print s + 0 }' <<<"$loads")
    [ "$loaded" = 0 ] || fail "MPD, rivulist $short: loaded $loaded tracks from lines it should drop"
    echo "rivulist $short: MPD loaded $loaded tracks (it drops every line that leads from its playlists folder)"
  fi
done

[ "$failed" = 0 ] || exit 1
echo "test-players: VLC and MPD play what they should"
