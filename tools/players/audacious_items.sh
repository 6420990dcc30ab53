# Opens one playlist in a headless Audacious on a private D-Bus session and lists its
# entries: file, title as shown, length in seconds. Run under dbus-run-session.
audacious -H "$1" >/dev/null 2>&1 &
player=$!
for _ in $(seq 100); do
  [ "$(audtool --playlist-length 2>/dev/null || echo 0)" -gt 0 ] && break
  sleep 0.1
done
sleep 2 # lets it read each track's tags and length
audtool --playback-stop >/dev/null 2>&1
count=$(audtool --playlist-length)
for i in $(seq 1 "$count"); do
  printf 'ITEM\t%s\t%s\t%s\n' "$(audtool --playlist-song-filename "$i")" \
    "$(audtool --playlist-song "$i")" "$(audtool --playlist-song-length-seconds "$i")"
done
audtool --shutdown >/dev/null 2>&1
wait "$player"
