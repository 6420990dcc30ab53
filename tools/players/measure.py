"""Prints one Markdown table row per player and playlist form: tracks taken/total, notes.

Run through tools/players/measure.sh, which installs the players first. Arguments:
[--only NAME,...] [--forms FORM,...] [--work DIR]
"""

import argparse
import shutil
import sys
import tempfile
import traceback
from pathlib import Path

import tree
from clients import CLIENTS
from servers import SERVERS

REPO = Path(__file__).resolve().parents[2]


def main() -> int:
    parser = argparse.ArgumentParser()
    parser.add_argument("--only", default="", help="players, comma-separated")
    parser.add_argument("--forms", default="", help="forms by name, comma-separated")
    parser.add_argument("--work", default="", help="folder to keep the trees in")
    parser.add_argument("--rivulist", default=str(REPO / "build" / "rivulist"))
    args = parser.parse_args()

    work = Path(args.work) if args.work else Path(tempfile.mkdtemp(prefix="players-"))
    work.mkdir(parents=True, exist_ok=True)
    work.chmod(0o755)  # VLC's user reads the trees
    tracks = work / "tracks"
    if not tracks.exists():
        tracks.mkdir(parents=True)
        tree.make_tracks(tracks)
    forms = [f for f in tree.FORMS if not args.forms or f.name in args.forms.split(",")]
    homes = {f.name: tree.write_form(Path(args.rivulist), tracks, work / "forms", f) for f in forms}

    players = {**CLIENTS, **SERVERS}
    # --only mpd,vlc: every player whose name starts with one of the words
    words = [w.lower() for w in args.only.split(",") if w]
    wanted = [n for n in players if not words or any(n.lower().startswith(w) for w in words)]
    print("| player | form | tracks | notes |")
    print("| --- | --- | --- | --- |")
    for name in wanted:
        probe = players[name]
        for form in forms:
            if form.mpd_only and not name.startswith("MPD"):
                continue
            home = homes[form.name]
            try:
                if name in CLIENTS:
                    outcome = probe(tree.whole_playlist(home, form), home / "Music")
                else:
                    outcome = probe(home, form)
            except Exception:  # one player's failure is a row, not the end of the run
                print(f"| {name} | `{form.name}` | error | "
                      f"{traceback.format_exc().splitlines()[-1]} |")
                continue
            if outcome is None:
                continue
            count, notes = outcome.cells()
            print(f"| {name} | `{form.name}` | {count} | {notes} |", flush=True)
    if not args.work:
        shutil.rmtree(work, ignore_errors=True)
    return 0


if __name__ == "__main__":
    sys.exit(main())
