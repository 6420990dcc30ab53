"""The music tree and the playlist forms the player measurements read.

The tree holds short real MP3 tracks whose names carry what trips players up:
letters beyond ASCII, '#' (also at the start of a folder's name, so that a line
starts with it), '%', '?', a comma and spaces. Every form is written by
build/rivulist where it has the option; the forms it does not have yet
(--extinf, --uri, --relative-to, --absolute) are derived here from its own
lines, byte for byte as those options define them.
"""

import os
import shutil
import subprocess
from dataclasses import dataclass
from pathlib import Path

# Path below the root, artist tag, title tag (None: no such tag).
TRACKS = [
    ("01 Start.mp3", "Rivulist", "Start"),
    ("#1 Hits/intro #0.mp3", None, None),
    ("#1 Hits/02 Hello, World.mp3", "Ça Band", "Hello, World"),
    ("100% Live/50% off.mp3", None, None),
    ("Odd/what? now.mp3", None, "What now"),
    ("Ça/Ça va.mp3", None, "Ça va"),
    ("日本/日本の歌.mp3", "日本", "歌"),
]
SECONDS = 1


def make_tracks(music: Path) -> None:
    """Writes every track once; later forms copy them."""
    for relative, artist, title in TRACKS:
        target = music / relative
        target.parent.mkdir(parents=True, exist_ok=True)
        command = ["ffmpeg", "-v", "error", "-y", "-f", "lavfi", "-i",
                   f"sine=frequency=440:duration={SECONDS}", "-ac", "1",
                   "-c:a", "libmp3lame", "-b:a", "64k"]
        if artist:
            command += ["-metadata", f"artist={artist}"]
        if title:
            command += ["-metadata", f"title={title}"]
        subprocess.run(command + [str(target)], check=True)


def track_by_line_end(line: str):
    """The track a playlist line names, found by its path below the root."""
    for relative, artist, title in TRACKS:
        if line.endswith(relative):
            return relative, artist, title
    return None


def extinf_line(relative: str, artist, title) -> str:
    if title is None:
        label = os.path.splitext(os.path.basename(relative))[0]
    elif artist is None:
        label = title
    else:
        label = f"{artist} - {title}"
    return f"#EXTINF:{SECONDS},{label}"


def uri_encoded(line: str) -> str:
    out = []
    for byte in line.encode("utf-8"):
        char = chr(byte)
        if byte >= 0x80 or char in "%# ?":
            out.append(f"%{byte:02X}")
        else:
            out.append(char)
    return "".join(out)


@dataclass
class Form:
    name: str
    options: list          # rivulist's options
    extension: str = ".m3u8"
    into: bool = False     # playlists in <form>/Playlists rather than in the root
    derive: str = ""       # '', 'extinf', 'uri', 'extinf uri', 'relative-to', 'absolute'
    mpd_only: bool = False


FORMS = [
    Form("default", []),
    Form("--m3u", ["--m3u"], ".m3u"),
    Form("--bom", ["--bom"]),
    Form("--header", ["--header"]),
    Form("--m3u --bom", ["--m3u", "--bom"], ".m3u"),
    Form("--bom --header", ["--bom", "--header"]),
    Form("--m3u --bom --header", ["--m3u", "--bom", "--header"], ".m3u"),
    Form("--into", ["--into", "{playlists}"], into=True),
    Form("--m3u --into", ["--m3u", "--into", "{playlists}"], ".m3u", into=True),
    Form("--extinf", [], derive="extinf"),
    Form("--m3u --extinf", ["--m3u"], ".m3u", derive="extinf"),
    Form("--uri", [], derive="uri"),
    Form("--m3u --uri", ["--m3u"], ".m3u", derive="uri"),
    Form("--extinf --uri", [], derive="extinf uri"),
    Form("--into --relative-to", ["--into", "{playlists}"], into=True,
         derive="relative-to", mpd_only=True),
    Form("--m3u --into --relative-to", ["--m3u", "--into", "{playlists}"], ".m3u",
         into=True, derive="relative-to", mpd_only=True),
    Form("--m3u --into --absolute", ["--m3u", "--into", "{playlists}"], ".m3u",
         into=True, derive="absolute", mpd_only=True),
]


def slug(form: Form) -> str:
    return form.name.replace("--", "").replace(" ", "_") or "default"


def derive_lines(form: Form, data: bytes, music: Path, playlists: Path) -> bytes:
    """Rewrites one playlist written by rivulist into the form's bytes."""
    bom = data.startswith(b"\xef\xbb\xbf")
    text = data[3:] if bom else data
    lines = text.decode("utf-8").split("\r\n")[:-1]
    out = []
    if "extinf" in form.derive:
        out.append("#EXTM3U")
    for line in lines:
        if line.startswith("#EXTM3U"):
            continue
        track = track_by_line_end(line)
        if form.derive == "extinf":
            out += [extinf_line(*track), line]
        elif form.derive == "extinf uri":
            out += [extinf_line(*track), uri_encoded(line)]
        elif form.derive == "uri":
            out.append(uri_encoded(line))
        elif form.derive == "relative-to":
            # As every line Rivulist writes: one that would start with '#' gets './'.
            out.append("./" + track[0] if track[0].startswith("#") else track[0])
        elif form.derive == "absolute":
            out.append(str(music / track[0]))
    return (b"\xef\xbb\xbf" if bom else b"") + "".join(l + "\r\n" for l in out).encode()


def write_form(rivulist: Path, tracks: Path, base: Path, form: Form) -> Path:
    """Lays out <base>/<slug>/Music (a copy of the tracks) and its playlists."""
    home = base / slug(form)
    shutil.rmtree(home, ignore_errors=True)
    music, playlists = home / "Music", home / "Playlists"
    shutil.copytree(tracks, music)
    options = [o.replace("{playlists}", str(playlists)) for o in form.options]
    subprocess.run([str(rivulist), "-q", "-s", *options, str(music)], check=True)
    where = playlists if form.into else music
    if form.derive:
        for playlist in where.glob("*" + form.extension):
            playlist.write_bytes(derive_lines(form, playlist.read_bytes(), music, playlists))
    return home


def playlist_dir(home: Path, form: Form) -> Path:
    return home / ("Playlists" if form.into else "Music")


def whole_playlist(home: Path, form: Form) -> Path:
    """The root's playlist, which with -s lists every track of the tree."""
    return playlist_dir(home, form) / ("Music" + form.extension)


def line_count(home: Path, form: Form) -> int:
    """The track lines of all the form's playlists, for the servers that read them all."""
    total = 0
    for playlist in playlist_dir(home, form).glob("*" + form.extension):
        for line in playlist.read_bytes().split(b"\r\n"):
            line = line.removeprefix(b"\xef\xbb\xbf")
            if line and not line.startswith(b"#EXT"):
                total += 1
    return total
