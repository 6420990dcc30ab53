"""The desktop players: each opens the root's playlist (every track of the tree) and says
which entries it played or listed."""

import os
import re
import subprocess
import tempfile
from pathlib import Path

from outcome import Entry, from_entries

HERE = Path(__file__).resolve().parent
USER = "plprobe"  # VLC refuses to run as root


def run(command, timeout=120, **kw) -> str:
    done = subprocess.run(command, stdout=subprocess.PIPE, stderr=subprocess.STDOUT,
                          timeout=timeout, **kw)
    return done.stdout.decode("utf-8", "replace").replace("\r", "\n")


def mpv(playlist: Path, music: Path):
    out = run(["mpv", "--no-config", "--ao=null", "--ao-null-untimed", "--vo=null",
               "--no-audio-display",
               "--term-playing-msg=PLAYED ${path}|${media-title}", f"--playlist={playlist}"])
    entries = []
    for line in out.splitlines():
        if line.startswith("Playing: "):
            entries.append(Entry(line[len("Playing: "):], False))
        elif line.startswith("PLAYED ") and entries:
            path, _, title = line[len("PLAYED "):].rpartition("|")
            entries[-1] = Entry(path, True, title)
    return from_entries(entries, music)


def vlc(playlist: Path, music: Path):
    # VLC's own parser through libvlc, as the non-root user: the items and their MRLs
    # are those cvlc plays.
    out = run(["runuser", "-u", USER, "--", "env", f"HOME={tempfile.gettempdir()}",
               "/usr/bin/python3", str(HERE / "vlc_items.py"), str(playlist)])
    entries = []
    for line in out.splitlines():
        if line.startswith("ITEM\t"):
            _, mrl, title = line.split("\t", 2)
            entries.append(Entry(mrl, True, title))
    return from_entries(entries, music)


def mplayer(playlist: Path, music: Path):
    out = run(["mplayer", "-noconfig", "all", "-quiet", "-ao", "null", "-vo", "null",
               "-playlist", str(playlist)])
    entries = []
    for line in out.splitlines():
        if line.startswith("Playing ") and line.endswith("."):
            entries.append(Entry(line[len("Playing "):-1], False))
        elif line.startswith("Starting playback") and entries:
            entries[-1].opened = True
    return from_entries(entries, music)


def mpg123(playlist: Path, music: Path):
    out = run(["mpg123", "-t", "-@", str(playlist)])
    entries, folder = [], ""
    for line in out.splitlines():
        failed = re.search(r"failed to open file: (.*): No such file", line)
        if failed:
            entries.append(Entry(failed.group(1), False))
        elif line.startswith("Directory: "):
            folder = line[len("Directory: "):]
        else:
            playing = re.match(r"Playing MPEG stream \d+ of \d+: (.*) \.\.\.$", line)
            if playing:
                entries.append(Entry(os.path.join(folder, playing.group(1)), False))
            elif re.search(r"Decoding of .* finished", line) and entries:
                entries[-1].opened = True
    return from_entries(entries, music)


def audacious(playlist: Path, music: Path):
    with tempfile.TemporaryDirectory() as home:
        out = run(["dbus-run-session", "--", "bash", str(HERE / "audacious_items.sh"),
                   str(playlist)], env={**os.environ, "HOME": home,
                                        "XDG_CONFIG_HOME": home + "/config"})
    entries = []
    for line in out.splitlines():
        if line.startswith("ITEM\t"):
            _, path, title, seconds = line.split("\t", 3)
            entries.append(Entry(path, seconds.strip() not in ("", "0"), title))
    return from_entries(entries, music)


def totem(playlist: Path, music: Path):
    out = run(["/usr/bin/python3", str(HERE / "totem_items.py"), str(playlist)])
    entries = []
    for line in out.splitlines():
        if line.startswith("ITEM\t"):
            _, uri, title = line.split("\t", 2)
            entries.append(Entry(uri, True, title))
    outcome = from_entries(entries, music)
    if "RESULT\t" in out:
        result = out.split("RESULT\t", 1)[1].split()[0]
        if result != "TOTEM_PL_PARSER_RESULT_SUCCESS":
            outcome.notes.append(result)
    return outcome


CLIENTS = {
    "mpv": mpv,
    "VLC": vlc,
    "MPlayer": mplayer,
    "mpg123": mpg123,
    "Audacious": audacious,
    "totem-pl-parser": totem,
}
