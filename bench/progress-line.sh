#!/usr/bin/env bash
# What the terminal's status line costs: reruns of build/rivulist on one
# tree, with the standard error on a file (no status line) and on a
# pseudo-terminal from script(1) (status line and summary), in alternation;
# prints the median of each and their ratio.
#   bash bench/progress-line.sh [TREE]   # ROUNDS=7 by default
set -euo pipefail
cd "$(dirname "$0")/.."
program=$PWD/build/rivulist
tree=${1:-${BENCH_DIR:-/tmp/rivulist-bench}/progress}
rounds=${ROUNDS:-7}
if [ ! -d "$tree" ]; then
  # 50,000 album folders of one track each, below 1,000 artist folders.
  python3 - "$tree" <<'PY'
import os, sys
for a in range(1000):
    for b in range(50):
        d = f"{sys.argv[1]}/Artist {a:04d}/Album {b:02d}"
        os.makedirs(d, exist_ok=True)
        open(f"{d}/01 Track.mp3", "w").close()
PY
fi
"$program" "$tree"  # the playlists are there: every round is a rerun
python3 - "$program" "$tree" "$rounds" <<'PY'
import os, shlex, statistics, subprocess, sys, time
program, tree, rounds = sys.argv[1], sys.argv[2], int(sys.argv[3])

def plain():
    start = time.perf_counter()
    subprocess.run([program, tree], stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, check=True)
    return time.perf_counter() - start

def terminal():
    # script(1) gives the program a terminal as an interactive shell would;
    # what the terminal showed comes back on script's standard output.
    command = f"{shlex.quote(program)} {shlex.quote(tree)} >/dev/null"
    start = time.perf_counter()
    shown = subprocess.run(["script", "-qec", command, "/dev/null"], stdout=subprocess.PIPE, check=True).stdout
    return time.perf_counter() - start, shown.count(b"\r\x1b[K")

plain()
terminal()
without, within, redraws = [], [], []
for _ in range(rounds):
    without.append(plain())
    t, r = terminal()
    within.append(t)
    redraws.append(r)
a, b = statistics.median(without), statistics.median(within)
folders = sum(1 for _ in os.walk(tree))
print(f"{folders} folders, {rounds} rounds, medians:")
print(f"  stderr on a file (no status line): {a:.3f} s")
print(f"  stderr on a pseudo-terminal:       {b:.3f} s   ({statistics.median(redraws):.0f} redraws)")
print(f"  ratio {b / a:.3f}, difference {1000 * (b - a):+.0f} ms")
PY
