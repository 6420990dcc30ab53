"""Turns measure.py's rows (on stdin) into the table of docs/players.md: one row per form,
one column per player, '—' where the form does not apply."""

import sys

COLUMNS = {
    "mpv": "mpv", "VLC": "VLC", "MPlayer": "MPlayer", "mpg123": "mpg123",
    "Audacious": "Audacious", "totem-pl-parser": "totem", "MPD (stored playlists)": "MPD stored",
    "MPD (playlist in music dir)": "MPD music dir", "MiniDLNA": "MiniDLNA", "Gerbera": "Gerbera",
    "Mopidy (default_encoding latin-1)": "Mopidy", "Mopidy (default_encoding utf-8)": "Mopidy utf-8",
}

cells, forms = {}, []
for line in sys.stdin:
    parts = [p.strip() for p in line.strip().strip("|").split("|")]
    if len(parts) < 3 or parts[0] not in COLUMNS:
        continue
    player, form, count = parts[:3]
    if form not in forms:
        forms.append(form)
    cells[(form, player)] = count.replace(" bogus", "")

print("| form | " + " | ".join(COLUMNS.values()) + " |")
print("| --- " * (len(COLUMNS) + 1) + "|")
for form in forms:
    row = [cells.get((form, p), "—") for p in COLUMNS]
    print(f"| {form} | " + " | ".join(row) + " |")
