#!/usr/bin/env bash
# Sets up, builds, and runs Rivulist on the folders given.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
"$here/setup.sh"
"$here/build.sh" >/dev/null
exec "$here/../build/rivulist" "$@"
