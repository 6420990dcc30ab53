#!/usr/bin/env bash
# Runs a Windows program under Wine in the given throwaway prefix, creating
# the prefix on first use.
#   wine-run.sh [--display] PREFIX PROGRAM [ARGUMENT...]
# Without --display the program runs with no display at all; with it, on a
# private virtual X server, in PREFIX-display.
set -euo pipefail
display=no
if [ "${1:-}" = --display ]; then
  display=yes
  shift
fi
prefix=$1
shift
# One Wine session cannot serve a program with a display and one without at
# once, so each kind gets a prefix (and a Wine server) of its own.
[ "$display" = yes ] && prefix="$prefix-display"

wine=$(command -v wine || command -v wine64 || echo /usr/lib/wine/wine64)
export WINEPREFIX=$prefix WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
# Wine turns Windows names into Unix ones through the locale's character
# set; without a UTF-8 locale (a bare CI environment) a CJK name cannot be
# created at all.
export LC_ALL=C.UTF-8
unset DISPLAY WAYLAND_DISPLAY

# Two tests starting at once must not both build the prefix.
mkdir -p "$(dirname "$prefix")"
(
  flock 9
  if [ ! -f "$prefix/system.reg" ]; then
    "$wine" wineboot -i >/dev/null 2>&1
    "$(command -v wineserver || echo /usr/lib/wine/wineserver)" -w
  fi
) 9>"$prefix.lock"

# The tests' folders live on Wine's Z: drive, the Unix file system itself,
# beside the prefix rather than in /tmp: Wine keeps the hidden and system
# attributes in extended attributes, which a tmpfs may not take.
scratch=$(mktemp -d "$(dirname "$prefix")/scratch.XXXXXX")
trap 'rm -rf "$scratch"' EXIT
export RIVULIST_TEST_TEMP="Z:${scratch//\//\\}"

if [ "$display" = yes ]; then
  xvfb-run -a -s "-screen 0 1024x768x24" "$wine" "$@"
else
  "$wine" "$@"
fi
