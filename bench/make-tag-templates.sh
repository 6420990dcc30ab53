#!/usr/bin/env bash
# Makes the small template tracks the tagged library is copied from
# (bench/GenerateTagged.cpp) into FOLDER, with Debian's encoders through
# ffmpeg: a few seconds of a quiet tone at a low rate, so that each is a few
# KiB, in every format the library mixes, of different lengths so that the
# tag lines' seconds differ. No tags: the generator writes them.
#
#   bash bench/make-tag-templates.sh FOLDER
set -euo pipefail
folder=$1
mkdir -p "$folder"
# tone NAME SECONDS RATE ENCODER-OPTIONS...: a tone of its own pitch per
# template, encoded without ffmpeg's own tags; FLAC's padding of 8 KiB, far
# more than the track, is taken out.
tone() {
  local name=$1 seconds=$2 rate=$3 pitch
  pitch=$((200 + 37 * ${#name} + seconds * 53))
  shift 3
  ffmpeg -nostdin -loglevel error -y -f lavfi -i "aevalsrc=0.1*sin(2*PI*$pitch*t):s=$rate:d=$seconds" -ac 1 \
    -map_metadata -1 -fflags +bitexact -flags +bitexact "$@" "$folder/$name"
}
tone cbr.mp3 2 8000 -c:a libmp3lame -b:a 8k
tone vbr.mp3 3 8000 -c:a libmp3lame -q:a 9
tone stereo.mp3 1 16000 -ac 2 -c:a libmp3lame -b:a 16k
tone short.flac 1 8000 -c:a flac -sample_fmt s16
tone long.flac 3 4000 -c:a flac -sample_fmt s16 -compression_level 8
tone aac.m4a 3 8000 -c:a aac -b:a 8k
tone alac.m4a 1 4000 -c:a alac
tone aac.mp4 4 8000 -c:a aac -b:a 8k
tone u8.wav 1 8000 -c:a pcm_u8
tone s16.wav 2 2000 -c:a pcm_s16le
tone wmav2.wma 2 8000 -c:a wmav2 -b:a 24k -packet_size 512
for flac in "$folder"/*.flac; do metaflac --remove --block-type=PADDING --dont-use-padding "$flac"; done
