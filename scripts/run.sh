#!/usr/bin/env bash
# Sets up, builds, and runs Rivulist on the folders given.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
# Only what the program needs; the test command installs the rest.
"$here/setup.sh" core qt
# The program alone: building the tests too would take most of the time.
"$here/build.sh" -DRIVULIST_TESTS=OFF >/dev/null
exec "$here/../build/rivulist" "$@"
