#!/usr/bin/env bash
# Sets up, builds, and runs Rivulist on the folders given.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
# Only what the program needs; the test command installs the rest.
"$here/setup.sh" core qt
"$here/build.sh" >/dev/null
exec "$here/../build/rivulist" "$@"
