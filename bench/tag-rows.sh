# shellcheck shell=bash disable=SC2154  # the settings are run.sh's
# The rows of the tag lines (--extinf, --order tags), sourced by bench/run.sh
# after its helpers (generate, compare, fresh) and settings (tools, rivulist,
# data, rounds, seed, cores): alone with ONLY=tags, or among the others.
#
# The libraries are real tracks: templates of every format made by ffmpeg
# (bench/make-tag-templates.sh; a change to that script makes new ones, in a
# folder of their own, and so new libraries), copied and tagged by
# bench/GenerateTagged.cpp, 5,000 and 50,000 albums of ten tracks. A plain
# run's reruns go to a twin of the 5,000 of hard links, so that its playlists
# and those with tag lines never replace each other. Fills `tag_summary` with
# the summary's lines.

tag_summary=()
templates=$data/tag-templates-$(sha1sum "$here/make-tag-templates.sh" | cut -c1-8)
[ -d "$templates" ] || bash "$here/make-tag-templates.sh" "$templates"

# A library is made again as generate() decides; its size and the time it
# took are kept beside it, for the summary of a later run.
tagged() {
  local root=$1 albums=$2 before start seconds
  before=$(cat "$root.made-with" 2>/dev/null || true)
  # An old tree goes before the clock starts: removing it is no part of
  # making the new one.
  [ "$before" = "$templates $root $albums $seed" ] || rm -rf "$root" "$root.made-with"
  start=$(date +%s.%N)
  generate "$root" generate_tagged "$templates" "$root" "$albums" "$seed"
  if [ "$before" != "$(cat "$root.made-with")" ] || [ ! -e "$root.made-in" ]; then
    seconds=$(awk -v a="$start" -v b="$(date +%s.%N)" 'BEGIN { printf "%.1f", b - a }')
    [ "$before" != "$(cat "$root.made-with")" ] || seconds="?"
    # Measured before any playlist is written; they lie in the root.
    printf '%s tracks, %s on disk (%s apparent), generated in %s s\n' \
      "$(find "$root" -mindepth 3 -type f ! -name cover.jpg | wc -l)" "$(du -sh "$root" | cut -f1)" \
      "$(du -sh --apparent-size "$root" | cut -f1)" "$seconds" >"$root.made-in"
  fi
  tag_summary+=("  tagged library ${root##*/}: $(cat "$root.made-in")")
}
tagged "$data/tagged5k" 5000
tagged "$data/tagged50k" 50000
twin=$data/tagged5k-plain
if [ "$(cat "$twin.made-with" 2>/dev/null)" != "$(cat "$data/tagged5k.made-with")" ]; then
  rm -rf "$twin" "$twin.made-with"
  cp -al "$data/tagged5k" "$twin"
  find "$twin" -maxdepth 1 -name '*.m3u8' -delete
  cp "$data/tagged5k.made-with" "$twin.made-with"
fi

# The floor alone, whatever the program can do: reading every track's tags
# on 1, 2 and the machine's threads (bench/TagFloor.cpp).
compare "tag floor 5k" "" -- floor-j1 "$tools/tag_floor" "$data/tagged5k" 1 \
  -- floor-j2 "$tools/tag_floor" "$data/tagged5k" 2 -- "floor-j$cores" "$tools/tag_floor" "$data/tagged5k" "$cores" \
  -- find find "$data/tagged5k" -type f
tag_summary+=("$(printf '  tag floor 5k: %s ms on 1 thread, %s ms on 2, %s ms on %s' \
  "${median[tag floor 5k/floor-j1]}" "${median[tag floor 5k/floor-j2]}" "${median[tag floor 5k/floor-j$cores]}" "$cores")")

# The successful opens of tracks in one run of the program, counted by strace
# (a file per thread, so that no call is split across lines; names in full).
opened_tracks() {
  local traces=$data/opened.trace
  rm -f "$traces".*
  strace -f -ff -qq -s 4096 -e trace=openat,open -o "$traces" "$@" >/dev/null
  cat "$traces".* | grep -Eic '^open(at)?\(.*\.(3gp|mp4|m4a|oma|aa3|wma|mp3|wav|flac|dsf|dff)", .*\) = [0-9]+$' || true
  rm -f "$traces".*
}

# The help read whole first: grep -q would stop reading early.
help=$("$rivulist" --help 2>&1 || true)
if ! grep -q -- --extinf <<<"$help"; then
  echo "== tag lines skipped: rivulist has no --extinf"
  tag_summary+=("  tag lines: skipped: rivulist has no --extinf")
  return 0
fi
tags=("$rivulist" --extinf --order tags)

# A first run against the floor on the same threads.
compare "tags fresh 5k" "$(fresh "$data/tagged5k")" -- rivulist-tags "${tags[@]}" -j "$cores" "$data/tagged5k" \
  -- floor "$tools/tag_floor" "$data/tagged5k" "$cores"
tag_summary+=("$(printf '  --extinf --order tags fresh 5k on %s threads: %s ms, floor %s ms, ratio %s   (target at most 1.5)' \
  "$cores" "${median[tags fresh 5k/rivulist-tags]}" "${median[tags fresh 5k/floor]}" "${ratio[tags fresh 5k/rivulist-tags]}")")

# A rerun with nothing changed against a plain rerun; the tracks it opened.
compare "tags rerun 5k" "" -- rivulist-tags "${tags[@]}" "$data/tagged5k" -- rivulist "$rivulist" "$twin"
opened=$(opened_tracks "${tags[@]}" "$data/tagged5k")
tag_summary+=("$(printf '  --extinf --order tags rerun 5k: %s ms, plain rerun %s ms, ratio %s   (target at most 1.3); tracks opened %s   (target 0)' \
  "${median[tags rerun 5k/rivulist-tags]}" "${median[tags rerun 5k/rivulist]}" "${ratio[tags rerun 5k/rivulist-tags]}" "$opened")")
# What the cache's one time asked per track costs at the least: the rerun
# floor with and without an fstatat of every file below the root.
compare "tags rerun floor 5k" "" -- floor-times "$tools/rerun_floor" "$data/tagged5k" "$cores" --stat-files \
  -- floor "$tools/rerun_floor" "$data/tagged5k" "$cores"
tag_summary+=("$(printf '  the same as floors on %s threads: listing and reading %s ms, and a time asked per file %s ms, ratio %s' \
  "$cores" "${median[tags rerun floor 5k/floor]}" "${median[tags rerun floor 5k/floor-times]}" "${ratio[tags rerun floor 5k/floor-times]}")")

# One album retagged before each run, its files then newer than its playlist;
# its tracks as they were put back afterwards, and its playlist with them.
album=$(find "$data/tagged5k" -mindepth 2 -maxdepth 2 -type d | LC_ALL=C sort | sed -n 1p)
saved=$data/retag-saved
rm -rf "$saved"
cp -a "$album" "$saved"
retag="'$tools/generate_tagged' --retag '$album' \"round \$(date +%s%N)\" && touch '$album'/*"
compare "tags retag 5k" "$retag" -- rivulist-tags "${tags[@]}" "$data/tagged5k" -- rivulist "$rivulist" "$twin"
sh -c "$retag"
opened=$(opened_tracks "${tags[@]}" "$data/tagged5k")
# Written over in place (no -p), so the twin's links see them too and they
# are newer than the playlist.
cp "$saved"/* "$album"/
rm -rf "$saved"
"${tags[@]}" -q "$data/tagged5k"
tag_summary+=("$(printf '  one album retagged, rerun 5k: %s ms, plain rerun %s ms, ratio %s; tracks opened %s   (target 10)' \
  "${median[tags retag 5k/rivulist-tags]}" "${median[tags retag 5k/rivulist]}" "${ratio[tags retag 5k/rivulist-tags]}" "$opened")")

# The peak memory of playlists gathering their subfolders with tag lines, on
# 50,000 albums, fresh, against the same without tag lines; one run each
# after one untimed, as "PEAK MiB in SECONDS s".
peak_of() {
  local root=${*: -1} out=$data/peak.time
  sh -c "$(fresh "$root")"
  /usr/bin/time -f '%M %e' -o "$out" "$@" >/dev/null
  awk '{ printf "%.1f MiB in %s s", $1 / 1024, $2 }' "$out"
  rm -f "$out"
}
echo "== -s --extinf on tagged50k, peak memory"
"$rivulist" -q -s --extinf "$data/tagged50k"
tag_rss=$(peak_of "$rivulist" -q -s --extinf "$data/tagged50k")
tag_rss_plain=$(peak_of "$rivulist" -q -s "$data/tagged50k")
echo "  -s --extinf: $tag_rss; -s: $tag_rss_plain"
tag_summary+=("  -s --extinf fresh on 50,000 tagged albums: peak $tag_rss (-s alone $tag_rss_plain)")
