#!/usr/bin/env bash
# Cross-builds the Windows program into build-win/ (build-win/rivulist.exe),
# runs its tests under Wine, in a Wine prefix made afresh for the run, and
# makes the zip a Windows user downloads (build-win/rivulist-<version>-win64.zip).
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
top=$(cd "$here/.." && pwd)
jobs=$(nproc 2>/dev/null || echo 2)

# MinGW, Wine and the icon's tools, when they are missing.
"$here/setup.sh" windows

# TagLib, once per version, from Debian's source package.
taglib=$("$here/build-taglib-win.sh" "$top/build-win" | tail -n 1)

cmake -S "$top" -B "$top/build-win" -DCMAKE_TOOLCHAIN_FILE="$top/cmake/mingw-w64-x86_64.cmake" \
  -DCMAKE_BUILD_TYPE=Release -DRIVULIST_TAGLIB_PREFIX="$taglib" >/dev/null
cmake --build "$top/build-win" -j "$jobs"
# Nothing an earlier run left in the prefix may hide a fault.
rm -rf "$top/build-win/wine-prefix" "$top/build-win/wine-prefix-display"
ctest --test-dir "$top/build-win" --output-on-failure -j "$jobs"

# What a Windows user downloads: the program, the README, the LICENSE and
# the notices of what is linked into the program.
echo "== The zip"
version=$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' "$top/build-win/CMakeCache.txt")
zip="$top/build-win/rivulist-$version-win64.zip"
rm -f "$zip"
(cd "$top/build-win" && cpack -G ZIP >/dev/null)
contents=$(cmake -E tar tf "$zip" | LC_ALL=C sort)
echo "$(basename "$zip"):"
echo "$contents" | sed 's/^/  /'
if [ "$contents" != $'LICENSE\nREADME.md\nTHIRD-PARTY-NOTICES.txt\nrivulist.exe' ]; then
  echo "test-windows: the zip should hold exactly rivulist.exe, README.md, LICENSE and THIRD-PARTY-NOTICES.txt" >&2
  exit 1
fi

# The Windows program must write what the Linux one writes, but for the
# separator in its lines. Only the Windows program writes the mark unasked.
linux="$top/build/rivulist"
if [ -x "$linux" ]; then
  echo "== Windows and Linux programs on one tree"
  compare=$(mktemp -d "${TMPDIR:-/tmp}/rivulist-compare.XXXXXX")
  trap 'rm -rf "$compare"' EXIT
  note=$'\U0001F3B5'
  for side in linux windows; do
    tree="$compare/$side/Music"
    mkdir -p "$tree/Artist/Album" "$tree/日本/アルバム" "$tree/.hidden" "$tree/Live.mp3"
    touch "$tree/Artist/Album/"{"01 Intro.mp3","2 Song.MP3","10 End.flac",Bonus.wav,cover.jpg,.dot.mp3} \
      "$tree/日本/アルバム/"{"01 曲.flac","$note Ça.m4a"} "$tree/.hidden/x.mp3" \
      "$tree/"{"#1 Crush.mp3",top.mp3,Über.mp3,"1234567 a.mp3","123456 b.mp3"}
  done
  "$linux" --bom "$compare/linux/Music"
  "$here/wine-run.sh" "$top/build-win/wine-prefix" "$top/build-win/rivulist.exe" \
    "Z:${compare//\//\\}\\windows\\Music"
  (cd "$compare/linux/Music" && ls -- *.m3u8) >"$compare/linux.names"
  (cd "$compare/windows/Music" && ls -- *.m3u8) >"$compare/windows.names"
  diff "$compare/linux.names" "$compare/windows.names"
  while read -r name; do
    tr '/' '\\' <"$compare/linux/Music/$name" | cmp - "$compare/windows/Music/$name"
  done <"$compare/linux.names"
  echo "same playlists: $(wc -l <"$compare/linux.names")"

  # With --slash and --no-bom the Windows program writes, byte for byte,
  # what the Linux program writes by default, into the root or into
  # another folder.
  for into in "" Lists; do
    rm -f "$compare"/*/Music/*.m3u8
    mkdir -p "$compare/linux/Lists" "$compare/windows/Lists"
    rm -f "$compare"/*/Lists/*.m3u8
    if [ -n "$into" ]; then
      "$linux" --into "$compare/linux/Lists" "$compare/linux/Music"
      "$here/wine-run.sh" "$top/build-win/wine-prefix" "$top/build-win/rivulist.exe" --slash --no-bom \
        --into "Z:${compare//\//\\}\\windows\\Lists" "Z:${compare//\//\\}\\windows\\Music"
      written=Lists
    else
      "$linux" "$compare/linux/Music"
      "$here/wine-run.sh" "$top/build-win/wine-prefix" "$top/build-win/rivulist.exe" --slash --no-bom \
        "Z:${compare//\//\\}\\windows\\Music"
      written=Music
    fi
    diff -r "$compare/linux/$written" "$compare/windows/$written"
    echo "with --slash --no-bom${into:+ --into $into}: the same bytes"
  done

  # Titles, lengths and the album's order come from the same tags through
  # the same reader: real tracks, some that cannot be read, and a rerun
  # that keeps what the playlists say.
  tracks="$top/tests/data/tracks"
  for side in linux windows; do
    album="$compare/$side/Tagged/Album"
    mkdir -p "$album" "$compare/$side/Tagged/#2 Disc"
    cp "$tracks"/*.mp3 "$tracks"/*.flac "$tracks"/*.m4a "$tracks"/*.wma "$tracks"/*.wav "$tracks"/*.dsf \
      "$tracks"/*.dff "$tracks"/*.oma "$album/"
    cp "$tracks/flac-tags.flac" "$compare/$side/Tagged/#2 Disc/Ça.flac"
  done
  for round in "first run" rerun; do
    "$linux" --extinf --order tags "$compare/linux/Tagged" 2>/dev/null
    "$here/wine-run.sh" "$top/build-win/wine-prefix" "$top/build-win/rivulist.exe" --slash --no-bom --extinf \
      --order tags "Z:${compare//\//\\}\\windows\\Tagged" 2>/dev/null
    diff -r "$compare/linux/Tagged" "$compare/windows/Tagged"
    echo "with --slash --no-bom --extinf --order tags ($round): the same bytes"
  done

  # A URI is the same on either system, and so is a path from another
  # folder with --slash: with --no-bom the Windows program writes the Linux
  # program's bytes. '@' stands for the side's folder.
  for form in "--uri" "--uri --into @/Lists --relative-to @/Music" "--slash --into @/Lists --relative-to @"; do
    rm -f "$compare"/*/Music/*.m3u8 "$compare"/*/Lists/*.m3u8
    # shellcheck disable=SC2086 # the form is words, its paths without spaces
    "$linux" ${form//@/$compare/linux} "$compare/linux/Music"
    windows="Z:${compare//\//\\}\\windows"
    # shellcheck disable=SC2086
    "$here/wine-run.sh" "$top/build-win/wine-prefix" "$top/build-win/rivulist.exe" --no-bom ${form//@/$windows} \
      "$windows\\Music"
    written=Music
    [[ $form != *--into* ]] || written=Lists
    diff -r "$compare/linux/$written" "$compare/windows/$written"
    echo "with ${form//@/SIDE} --no-bom: the same bytes"
  done
fi
