#!/usr/bin/env bash
# Sets up, builds, and runs Rivulist on the folders given.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
# Only what the program needs; the test command installs the rest.
"$here/setup.sh" core qt
# The first build takes most of a minute: say so, so a quiet terminal is not
# taken for a hung one.
echo "run: building build/rivulist ..." >&2
start=$SECONDS
# The program alone: building the tests too would take most of the time.
"$here/build.sh" -DRIVULIST_TESTS=OFF >/dev/null
echo "run: built in $((SECONDS - start)) s" >&2
exec "$here/../build/rivulist" "$@"
