#!/usr/bin/env bash
# Makes the small tracks the tag reader's tests read: about a second of quiet
# tone each, at a low rate, so each file is a few KiB. Needs ffmpeg (with
# lame), flac and python3-mutagen; the tests need only the files it leaves.
# Run from anywhere: bash tests/data/tracks/make-tracks.sh
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
cd "$here"
# Debian's python, which has mutagen, whatever python3 is first on the path.
python=/usr/bin/python3
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
rm -f ./*.mp3 ./*.flac ./*.m4a ./*.mp4 ./*.3gp ./*.wma ./*.wav ./*.dsf ./*.dff ./*.oma ./*.aa3 ./*.MP3 ./*.txt

# A tone of the given seconds, mono, at the given rate.
tone() {  # seconds rate output [ffmpeg output options...]
  local seconds=$1 rate=$2 output=$3
  shift 3
  ffmpeg -nostdin -v error -y -f lavfi -i "sine=frequency=440:sample_rate=$rate:duration=$seconds" \
    -af volume=0.1 -ac 1 -map_metadata -1 -fflags +bitexact -flags:a +bitexact "$@" "$output"
}

# MPEG audio: 1.6 s and 1.2 s, 8 kHz, 8 kbit/s; no tag of ffmpeg's own.
tone 1.6 8000 "$scratch/long.mp3" -c:a libmp3lame -b:a 8k -write_xing 1 -id3v2_version 0 -write_id3v1 0
tone 1.2 8000 "$scratch/short.mp3" -c:a libmp3lame -b:a 8k -write_xing 1 -id3v2_version 0 -write_id3v1 0
for name in mp3-id3v23-utf16 mp3-id3v24-utf8 mp3-text-numbers mp3-no-tags; do cp "$scratch/long.mp3" "$name.mp3"; done
cp "$scratch/short.mp3" mp3-id3v1-latin1.mp3
cp "$scratch/short.mp3" mp3-no-artist.mp3

# FLAC: 1.6 s at 8 kHz.
tone 1.6 8000 "$scratch/tone.wav" -c:a pcm_s16le
flac --silent --force --best -o flac-tags.flac "$scratch/tone.wav"
cp flac-tags.flac flac-no-title.flac

# MP4 family: AAC at 8 kHz, 1.6 s; the 3GP one 1.2 s.
tone 1.6 8000 m4a-tags.m4a -c:a aac -b:a 12k -f ipod
tone 1.6 8000 mp4-no-artist.mp4 -c:a aac -b:a 12k -f mp4
tone 1.2 8000 3gp-tags.3gp -c:a aac -b:a 12k -f 3gp

# Windows Media: 1.6 s at 8 kHz.
tone 1.6 8000 wma-tags.wma -c:a wmav2 -b:a 24k -f asf

# WAV: 8-bit, 4 kHz. The RIFF INFO list is what ffmpeg writes.
tone 1.6 4000 wav-info.wav -c:a pcm_u8 -metadata artist='Ana Moura' -metadata title='Fado, à noite' \
  -metadata track='3/12'
tone 1.2 4000 wav-id3-and-info.wav -c:a pcm_u8 -metadata artist='Info Artist' -metadata title='Info Title' \
  -metadata track='8'
tone 1.2 4000 wav-no-tags.wav -c:a pcm_u8

"$python" - <<'EOF'
from mutagen.id3 import ID3, TPE1, TIT2, TRCK, TPOS
from mutagen.flac import FLAC
from mutagen.mp4 import MP4
from mutagen.asf import ASF
from mutagen.wave import WAVE

def id3(path, version, encoding, frames):
    tag = ID3()
    for frame in frames:
        frame.encoding = encoding
        tag.add(frame)
    tag.save(path, v1=0, v2_version=version)

# ID3v2.3 in UTF-16 (encoding 1), ID3v2.4 in UTF-8 (encoding 3).
id3("mp3-id3v23-utf16.mp3", 3, 1, [TPE1(text="Björk"), TIT2(text="Jóga, 東京"), TRCK(text="3/12"),
                                   TPOS(text="1/2")])
id3("mp3-id3v24-utf8.mp3", 4, 3, [TPE1(text="Sigur Rós"), TIT2(text="Line one\r\nLine two"),
                                  TRCK(text="7"), TPOS(text="2")])
id3("mp3-text-numbers.mp3", 4, 3, [TPE1(text="Múm"), TIT2(text="Tab\there"), TRCK(text="side A"),
                                   TPOS(text="0")])
id3("mp3-no-artist.mp3", 4, 3, [TIT2(text="Untitled artist"), TRCK(text="1/2")])

# ID3v1.1 only, in Latin-1, written byte by byte: title, artist, album (30
# bytes each), year (4), comment (28), a zero and the track, the genre.
def field(text, size):
    data = text.encode("latin-1")
    return data + b"\0" * (size - len(data))
with open("mp3-id3v1-latin1.mp3", "ab") as f:
    f.write(b"TAG" + field("Café", 30) + field("Motörhead", 30) + field("", 30) + b"1980" + field("", 28) +
            b"\0" + bytes([5]) + bytes([255]))

flac = FLAC("flac-tags.flac")
flac["ARTIST"] = "Ólafur Arnalds"
flac["TITLE"] = "Ein, zwei\tdrei"
flac["TRACKNUMBER"] = "3/12"
flac["DISCNUMBER"] = "1/2"
flac.save()
flac = FLAC("flac-no-title.flac")
flac["ARTIST"] = "Nobody Named"
flac["TRACKNUMBER"] = "0"
flac["DISCNUMBER"] = "first"
flac.save()

m4a = MP4("m4a-tags.m4a")
m4a["\xa9ART"] = "Ryuichi Sakamoto 坂本龍一"
m4a["\xa9nam"] = "Merry Christmas, Mr. Lawrence"
m4a["trkn"] = [(3, 12)]
m4a["disk"] = [(1, 2)]
m4a.save()
mp4 = MP4("mp4-no-artist.mp4")
mp4["\xa9nam"] = "Only a title"
mp4["trkn"] = [(9, 0)]
mp4.save()
tgp = MP4("3gp-tags.3gp")
tgp["\xa9ART"] = "Phone Band"
tgp["\xa9nam"] = "Ringtone\r\n2"
tgp["trkn"] = [(2, 0)]
tgp["disk"] = [(0, 0)]
tgp.save()

wma = ASF("wma-tags.wma")
wma["Author"] = "Amadou & Mariam"
wma["Title"] = "Je pense à toi"
wma["WM/TrackNumber"] = "3/12"
wma["WM/PartOfSet"] = "1/2"
wma.save()

# A WAV file with both an ID3v2 chunk and INFO: the ID3v2 fields win where
# they are present.
wav = WAVE("wav-id3-and-info.wav")
wav.add_tags()
wav.tags.add(TIT2(encoding=3, text="ID3 Title"))
wav.tags.add(TRCK(encoding=3, text="4/9"))
wav.tags.add(TPOS(encoding=3, text="2/2"))
wav.save()
EOF

# DSD: a DSF file with an ID3v2 tag and a DSDIFF one, written byte by byte:
# mono, 2.8224 MHz, two blocks of 4096 bytes (65,536 samples, 23 ms).
"$python" - <<'EOF'
import struct
from mutagen.id3 import ID3, TPE1, TIT2, TRCK, TPOS

rate, channels, block = 2822400, 1, 4096
data = bytes([0x69]) * (2 * block)  # 0x69: DSD silence
samples = len(data) * 8 // channels

def dsf(path, tag, offset_past_end=False):
    fmt = b"fmt " + struct.pack("<QIIIIIIQI4x", 52, 1, 0, 1, channels, rate, 1, samples, block)
    chunk = b"data" + struct.pack("<Q", 12 + len(data)) + data
    audio_end = 28 + len(fmt) + len(chunk)
    total = audio_end + len(tag)
    pointer = total + 1000 if offset_past_end else (audio_end if tag else 0)
    with open(path, "wb") as f:
        f.write(b"DSD " + struct.pack("<QQQ", 28, total, pointer) + fmt + chunk + tag)

tag = ID3()
tag.add(TPE1(encoding=3, text="Hörspiel Ensemble"))
tag.add(TIT2(encoding=3, text="Stille, leise"))
tag.add(TRCK(encoding=3, text="3/12"))
tag.add(TPOS(encoding=3, text="2/2"))
tag.save("tag.id3", v1=0, v2_version=3)
with open("tag.id3", "rb") as f:
    id3 = f.read()
import os
os.remove("tag.id3")
dsf("dsf-tags.dsf", id3)
dsf("dsf-no-tags.dsf", b"")
dsf("fault-dsf-metadata-past-end.dsf", id3, offset_past_end=True)

def chunk(name, body):
    return name + struct.pack(">Q", len(body)) + body + (b"\0" if len(body) % 2 else b"")

def dff(path, claimed=None):
    prop = b"SND " + chunk(b"FS  ", struct.pack(">I", rate)) + \
        chunk(b"CHNL", struct.pack(">H", channels) + b"C   ") + \
        chunk(b"CMPR", b"DSD " + bytes([14]) + b"not compressed" + b"\0")
    sound = b"DSD " + struct.pack(">Q", claimed if claimed else len(data)) + data
    body = b"DSD " + chunk(b"FVER", struct.pack(">I", 0x01050000)) + chunk(b"PROP", prop) + sound
    with open(path, "wb") as f:
        f.write(b"FRM8" + struct.pack(">Q", len(body)) + body)

dff("dff-plain.dff")
dff("fault-dff-data-past-end.dff", claimed=1 << 40)
EOF

# Formats the reader knows of but does not read: their bytes do not matter.
printf 'ea3\3\0\0\0\0\0\0' > oma-unsupported.oma
printf 'ea3\3\0\0\0\0\0\0' > aa3-unsupported.aa3

# Faults.
: > fault-empty.mp3
printf 'These are not the sounds you are looking for.\n' > fault-text.mp3
# An ID3v2.4 tag whose header claims 2 MiB (syncsafe 0x00 0x80 0x00 0x00), on a file of a few KiB.
"$python" - <<'EOF'
with open("mp3-id3v24-utf8.mp3", "rb") as f:
    whole = f.read()
with open("mp3-id3-size-past-end.mp3", "wb") as f:
    f.write(whole[:6] + bytes([0, 0x80, 0, 0]) + whole[10:])
EOF
cp mp3-id3v24-utf8.mp3 Upper-Case.MP3
cp mp3-no-tags.mp3 mp3-no-tags.txt
head -c 200 flac-tags.flac > fault-truncated.flac
head -c 60 mp3-id3v23-utf16.mp3 > fault-truncated-in-tag.mp3
head -c 500 m4a-tags.m4a > fault-truncated.m4a
ls -l
