#!/usr/bin/env bash
# Cross-builds TagLib, the version Debian ships to Linux as libtag1-dev, from
# Debian's own source package (its patches applied), as a static library for
# the Windows program, into build-win/taglib-<version>/. Does nothing when
# that version is already there. Prints the prefix on its last line.
#   build-taglib-win.sh BUILD-FOLDER
# The system's apt setup is left alone: the source entries, the lists and
# the download live in BUILD-FOLDER/taglib-source/, where the source
# package's three files stay for whoever ships the program (docs/licences.md).
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
top=$(cd "$here/.." && pwd)
mkdir -p "$1"
build=$(cd "$1" && pwd)
jobs=$(nproc 2>/dev/null || echo 2)
# The machine is shared: never more than four compilers at once.
[ "$jobs" -le 4 ] || jobs=4

# The version the Linux program links, so both programs read tags alike.
version=$(dpkg-query -W -f='${source:Version}' libtag1-dev 2>/dev/null || true)
if [ -z "$version" ]; then
  echo "build-taglib-win: libtag1-dev is not installed (scripts/setup.sh core)" >&2
  exit 1
fi
upstream=${version#*:}
upstream=${upstream%-*}
prefix="$build/taglib-$upstream"
stamp="$prefix/.debian-version"
if [ -f "$stamp" ] && [ "$(cat "$stamp")" = "$version" ] && [ -f "$prefix/lib/libtag.a" ]; then
  echo "build-taglib-win: TagLib $version already built" >&2
  echo "$prefix"
  exit 0
fi
started=$(date +%s)

# Source entries made from the machine's own binary ones, so the source
# comes from the very archive (and snapshot) the installed package came from.
work="$build/taglib-source"
rm -rf "$work"
mkdir -p "$work/sources.list.d" "$work/lists/partial" "$work/unpack"
for file in /etc/apt/sources.list.d/*.sources; do
  [ -f "$file" ] || continue
  sed -e 's/^Types:.*\bdeb\b.*/Types: deb-src/' "$file" >"$work/sources.list.d/$(basename "$file")"
done
if [ -f /etc/apt/sources.list ]; then
  sed -n 's/^[[:space:]]*deb[[:space:]]/deb-src /p' /etc/apt/sources.list >"$work/sources.list.d/one-line.list"
fi
# apt wants a real file for the one-line list (not /dev/null): an empty one.
: >"$work/sources.list"
apt_private=(-o "Dir::Etc::SourceParts=$work/sources.list.d" -o "Dir::Etc::SourceList=$work/sources.list"
  -o "Dir::State::Lists=$work/lists" -o Dir::Cache::pkgcache= -o Dir::Cache::srcpkgcache= -o Debug::NoLocking=1)
echo "build-taglib-win: fetching Debian's taglib $version source" >&2
apt-get "${apt_private[@]}" -q update >&2
# dpkg-source applies the package's patches as it extracts.
(cd "$work/unpack" && apt-get "${apt_private[@]}" -q source "taglib=$version" >&2)
source=$(find "$work/unpack" -mindepth 1 -maxdepth 1 -type d -name 'taglib-*' | head -n 1)
if [ -z "$source" ] || [ ! -f "$source/CMakeLists.txt" ]; then
  echo "build-taglib-win: no unpacked source in $work/unpack" >&2
  exit 1
fi

# What THIRD-PARTY-NOTICES.txt says must still hold for this source: the
# licence text it carries is this TagLib's own, and the files it names are
# the only ones offered under the LGPL alone, which is why the program takes
# TagLib under the LGPL (docs/licences.md).
notices="$top/THIRD-PARTY-NOTICES.txt"
if ! sed '1,/^The GNU Lesser General Public License 2.1, as TagLib ships it/d' "$notices" | sed 1d |
  cmp -s - "$source/COPYING.LGPL"; then
  echo "build-taglib-win: THIRD-PARTY-NOTICES.txt does not end with this TagLib's COPYING.LGPL" >&2
  exit 1
fi
lgpl_only=$(cd "$source" && grep -rL "Mozilla Public" taglib --include='*.h' --include='*.cpp' --include='*.tcc' |
  xargs grep -l "GNU Lesser" | LC_ALL=C sort | tr '\n' ' ')
if [ "$lgpl_only" != "taglib/it/itfile.h taglib/mod/modfileprivate.h " ]; then
  echo "build-taglib-win: the files under the LGPL alone are now $lgpl_only: THIRD-PARTY-NOTICES.txt names others" >&2
  exit 1
fi

# Static, so rivulist.exe stays one file; zlib (compressed ID3v2 frames)
# from Debian's MinGW build of it, linked statically too. Debian's patch
# takes the UTF-8 conversion from libutfcpp-dev, header-only, outside the
# MinGW root.
rm -rf "$prefix" "$work/build"
cmake -S "$source" -B "$work/build" -DCMAKE_TOOLCHAIN_FILE="$top/cmake/mingw-w64-x86_64.cmake" \
  -DCMAKE_BUILD_TYPE=Release -DBUILD_SHARED_LIBS=OFF -DBUILD_TESTING=OFF -DBUILD_EXAMPLES=OFF \
  -DBUILD_BINDINGS=OFF -DWITH_ZLIB=ON -DZLIB_LIBRARY=/usr/x86_64-w64-mingw32/lib/libz.a \
  -DZLIB_INCLUDE_DIR=/usr/x86_64-w64-mingw32/include -DCMAKE_CXX_FLAGS=-I/usr/include/utf8cpp \
  -DCMAKE_INSTALL_PREFIX="$prefix" >&2
cmake --build "$work/build" -j "$jobs" >&2
cmake --install "$work/build" >&2
echo "$version" >"$stamp"
echo "build-taglib-win: TagLib $version built in $(($(date +%s) - started)) s" >&2
echo "$prefix"
