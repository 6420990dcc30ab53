#!/usr/bin/env bash
# Installs the Debian packages that are not installed yet, from the lists
# given as arguments (a name NAME for scripts/packages/NAME.txt, or a list
# file's path), or from every list in scripts/packages/ when none is given.
# Safe to run again: it does nothing when all are present.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)

lists=()
for list in "$@"; do
  if [ -f "$list" ]; then lists+=("$list"); else lists+=("$here/packages/$list.txt"); fi
done
[ $# -gt 0 ] || lists=("$here"/packages/*.txt)
wanted=$(sed -e 's/#.*//' "${lists[@]}" | tr -s ' \t' '\n' | sed '/^$/d' | sort -u)
missing=()
for package in $wanted; do
  status=$(dpkg-query -W -f='${Status}' "$package" 2>/dev/null || true)
  [ "$status" = "install ok installed" ] || missing+=("$package")
done
[ ${#missing[@]} -eq 0 ] && exit 0

as_root=()
[ "$(id -u)" -eq 0 ] || as_root=(sudo)
echo "setup: installing ${missing[*]}" >&2
"${as_root[@]}" apt-get update -q
DEBIAN_FRONTEND=noninteractive "${as_root[@]}" apt-get install -y -q --no-install-recommends "${missing[@]}"
