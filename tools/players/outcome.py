"""What one player made of one playlist: the entries it listed, matched to the tracks."""

import urllib.parse
from dataclasses import dataclass, field
from pathlib import Path

import tree


@dataclass
class Entry:
    path: str            # what the player says it opens (a path or a file: URI)
    opened: bool         # whether it played or took the entry
    title: str = ""      # the name it shows, if it says


@dataclass
class Outcome:
    loaded: int
    total: int
    bogus: int = 0
    notes: list = field(default_factory=list)

    def cells(self):
        text = f"{self.loaded}/{self.total}"
        if self.bogus:
            text += f" +{self.bogus} bogus"
        return text, "; ".join(self.notes)


def as_path(where: str) -> str:
    if where.startswith("file://"):
        return urllib.parse.unquote(urllib.parse.urlsplit(where).path)
    return where


def matched_track(where: str, music: Path):
    """The track below music that a player's path names, or None."""
    path = Path(as_path(where))
    if not path.is_absolute():
        return None
    try:
        real = path.resolve()
    except OSError:
        return None
    for relative, _, _ in tree.TRACKS:
        if real == (music / relative).resolve() and real.is_file():
            return relative
    return None


def from_entries(entries, music: Path, total=len(tree.TRACKS)) -> Outcome:
    """Counts the distinct tracks opened; every entry that names no track is bogus."""
    loaded, bogus, lost, titles = set(), 0, [], {}
    for entry in entries:
        track = matched_track(entry.path, music)
        if track is None:
            bogus += 1
            continue
        if entry.opened:
            loaded.add(track)
            titles[track] = entry.title
        else:
            lost.append(track)
    outcome = Outcome(len(loaded), total, bogus)
    missing = [t for t, _, _ in tree.TRACKS if t not in loaded]
    if len(missing) == len(tree.TRACKS):
        outcome.notes.append("lost every track")
    elif missing:
        outcome.notes.append("lost " + ", ".join(f"'{Path(m).name}'" for m in missing))
    untagged = "#1 Hits/intro #0.mp3"
    if titles.get(untagged):
        outcome.notes.append(f"shows '{titles[untagged]}' for untagged 'intro #0.mp3'")
    return outcome
