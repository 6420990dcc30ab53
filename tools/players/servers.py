"""The servers: each is given the whole form's folder (tracks and all its playlists), each with
a private configuration in a temporary folder, and says which playlist entries it took."""

import json
import os
import shutil
import socket
import sqlite3
import subprocess
import tempfile
import time
import urllib.request
from pathlib import Path

import tree
from outcome import Outcome, matched_track


def wait_for(predicate, seconds=30):
    deadline = time.monotonic() + seconds
    while time.monotonic() < deadline:
        if predicate():
            return True
        time.sleep(0.1)
    return False


def free_port() -> int:
    with socket.socket() as s:
        s.bind(("127.0.0.1", 0))
        return s.getsockname()[1]


def stop(process):
    process.terminate()
    try:
        process.wait(10)
    except subprocess.TimeoutExpired:
        process.kill()
        process.wait()


def tally(taken: dict, total: int, names) -> Outcome:
    """taken: playlist name -> tracks matched; names: the playlists written."""
    outcome = Outcome(sum(len(v) for v in taken.values()), total)
    empty = sorted(n for n in names if not taken.get(Path(n).stem))
    if empty:
        outcome.notes.append("nothing from " + ", ".join(empty))
    return outcome


class Mpd:
    """MPD with its music directory the form's Music and its playlist_directory the form's
    Playlists; each playlist is loaded into the queue, which keeps only songs it has."""

    def __init__(self, home: Path, form: tree.Form):
        self.home, self.form = home, form
        self.tmp = Path(tempfile.mkdtemp())
        self.socket = self.tmp / "socket"
        playlists = home / "Playlists"
        playlists.mkdir(exist_ok=True)
        (self.tmp / "mpd.conf").write_text(f"""
music_directory "{home / 'Music'}"
playlist_directory "{playlists}"
db_file "{self.tmp / 'db'}"
log_file "{self.tmp / 'log'}"
bind_to_address "{self.socket}"
audio_output {{
  type "null"
  name "null"
}}
""")
        self.process = subprocess.Popen(["mpd", "--no-daemon", str(self.tmp / "mpd.conf")],
                                        stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        wait_for(self.socket.exists)
        self.mpc("update", "--wait")

    def mpc(self, *args) -> list:
        done = subprocess.run(["mpc", "-q", "--host", str(self.socket), *args],
                              stdout=subprocess.PIPE, stderr=subprocess.DEVNULL)
        return done.stdout.decode("utf-8", "replace").splitlines()

    def queue_after_load(self, name: str) -> set:
        self.mpc("clear")
        self.mpc("load", name)
        files = self.mpc("-f", "%file%", "playlist")
        music = self.home / "Music"
        return {t for t in (matched_track(str(music / f), music) for f in files) if t}

    def stored(self) -> Outcome:
        on_disk = [p.name for p in (self.home / "Playlists").iterdir() if p.is_file()]
        listed = self.mpc("lsplaylists")
        taken = {n: self.queue_after_load(n) for n in listed}
        outcome = tally(taken, tree.line_count(self.home, self.form), on_disk)
        if on_disk and not listed:
            outcome.notes.append("lists none of them")
        return outcome

    def in_music(self) -> Outcome:
        music = self.home / "Music"
        names = [p.name for p in music.glob("*" + self.form.extension)]
        taken = {Path(n).stem: self.queue_after_load(n) for n in names}
        return tally(taken, tree.line_count(self.home, self.form), names)

    def close(self):
        self.mpc("kill")
        try:
            self.process.wait(10)
        except subprocess.TimeoutExpired:
            stop(self.process)
        shutil.rmtree(self.tmp, ignore_errors=True)


def mpd_stored(home, form):
    if not form.into:
        return None
    server = Mpd(home, form)
    try:
        return server.stored()
    finally:
        server.close()


def mpd_music_dir(home, form):
    if form.into:
        return None
    server = Mpd(home, form)
    try:
        return server.in_music()
    finally:
        server.close()


def minidlna(home: Path, form: tree.Form):
    tmp = Path(tempfile.mkdtemp())
    (tmp / "minidlna.conf").write_text(
        f"media_dir={home}\ndb_dir={tmp}\nlog_dir={tmp}\nport={free_port()}\n"
        "listening_ip=lo\nfriendly_name=probe\ninotify=no\n")
    process = subprocess.Popen(["minidlnad", "-f", str(tmp / "minidlna.conf"), "-d", "-R",
                                "-P", str(tmp / "pid")],
                               stdout=open(tmp / "out.log", "wb"), stderr=subprocess.STDOUT)
    log = tmp / "out.log"
    try:
        wait_for(lambda: b"Initial file scan completed" in log.read_bytes()
                 or process.poll() is not None, 60)
    finally:
        stop(process)
    db = sqlite3.connect(tmp / "files.db")
    rows = db.execute("select NAME, ITEMS, FOUND from PLAYLISTS").fetchall()
    db.close()
    text = log.read_bytes().decode("utf-8", "replace")
    outcome = Outcome(sum(r[2] for r in rows), tree.line_count(home, form))
    if not rows:
        outcome.notes.append("takes none of its playlists")
    bad = [Path(l.split("Bad playlist [", 1)[1].rstrip("]")).name
           for l in text.splitlines() if "Bad playlist [" in l]
    if bad:
        outcome.notes.append("refuses " + ", ".join(bad) + " (\"Playlist looks bad (unprintable characters)\")")
    short = [f"{r[0]} {r[2]}/{r[1]}" for r in rows if r[2] < r[1]]
    if short:
        outcome.notes.append("short: " + ", ".join(short))
    shutil.rmtree(tmp, ignore_errors=True)
    return outcome


def mopidy(encoding: str):
    """Mopidy with its m3u and file backends and its HTTP front end on the loopback: the
    playlists core.playlists lists, and the items it gives for each. playlists_dir is the
    playlists' folder and base_dir the music folder, as its default ($XDG_MUSIC_DIR) has it."""

    def probe(home: Path, form: tree.Form):
        tmp = Path(tempfile.mkdtemp())
        port = free_port()
        music = home / "Music"
        (tmp / "mopidy.conf").write_text(f"""
[core]
data_dir = {tmp}/data
cache_dir = {tmp}/cache
config_dir = {tmp}/config
[audio]
output = fakesink
[m3u]
playlists_dir = {tree.playlist_dir(home, form)}
base_dir = {music}
default_encoding = {encoding}
[file]
media_dirs = {music}
[http]
hostname = 127.0.0.1
port = {port}
""")
        process = subprocess.Popen(["mopidy", "--config", str(tmp / "mopidy.conf")],
                                   stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL,
                                   env={**os.environ, "HOME": str(tmp)})

        def call(method, **params):
            body = json.dumps({"jsonrpc": "2.0", "id": 1, "method": method, "params": params})
            request = urllib.request.Request(f"http://127.0.0.1:{port}/mopidy/rpc", body.encode(),
                                             {"Content-Type": "application/json"})
            with urllib.request.urlopen(request, timeout=10) as answer:
                return json.load(answer)["result"]

        def ready():
            try:
                call("core.get_version")
                return True
            except OSError:
                return False

        try:
            if not wait_for(ready, 60):
                raise RuntimeError("Mopidy did not start")
            loaded, bogus = 0, 0
            for playlist in call("core.playlists.as_list"):
                for item in call("core.playlists.get_items", uri=playlist["uri"]) or []:
                    if matched_track(item["uri"], music):
                        loaded += 1
                    else:
                        bogus += 1
        finally:
            stop(process)
            shutil.rmtree(tmp, ignore_errors=True)
        return Outcome(loaded, tree.line_count(home, form), bogus)

    return probe

# Gerbera's UPnP library refuses the loopback device, so it runs in a network namespace of
# its own with a veth pair that leads nowhere: nothing it sends leaves that namespace.
GERBERA_NET = ("ip link set lo up && ip link add v0 type veth peer name v1 && "
               "ip addr add 198.18.0.1/24 dev v0 && ip link set v1 up && ip link set v0 up && "
               "sleep 3 && exec gerbera --home \"$0\" --interface v0 --port 49500 --add \"$1\"")


def gerbera(home: Path, form: tree.Form):
    tmp = Path(tempfile.mkdtemp())
    log = tmp / "out.log"
    process = subprocess.Popen(["unshare", "-n", "sh", "-c", GERBERA_NET, str(tmp), str(home)],
                               stdout=open(log, "wb"), stderr=subprocess.STDOUT)
    try:
        wait_for(lambda: b"Adding " in log.read_bytes() or process.poll() is not None, 30)
        time.sleep(8)  # the import and its playlist script run in the background
    finally:
        stop(process)
    db = sqlite3.connect(tmp / "gerbera.db")
    rows = db.execute("""
        select p.dc_title, coalesce(r.location, i.location)
        from mt_cds_object a join mt_cds_object p on p.parent_id = a.id
        left join mt_cds_object i on i.parent_id = p.id
        left join mt_cds_object r on r.id = i.ref_id
        where a.dc_title = 'All Playlists'""").fetchall()
    db.close()
    music = home / "Music"
    taken, names = {}, set()
    for name, location in rows:
        names.add(name)
        if location and matched_track(location[1:], music):
            taken.setdefault(name, set()).add(location)
    text = log.read_bytes().decode("utf-8", "replace")
    outcome = Outcome(sum(len(v) for v in taken.values()), tree.line_count(home, form))
    if not names:
        outcome.notes.append("takes none of its playlists")
    elif "Processing playlist" not in text:
        outcome.notes.append("no playlist processed")
    shutil.rmtree(tmp, ignore_errors=True)
    return outcome


SERVERS = {
    "MPD (stored playlists)": mpd_stored,
    "MPD (playlist in music dir)": mpd_music_dir,
    "MiniDLNA": minidlna,
    "Gerbera": gerbera,
    "Mopidy (default_encoding latin-1)": mopidy("latin-1"),
    "Mopidy (default_encoding utf-8)": mopidy("utf-8"),
}
