"""Lists the items VLC's playlist demuxer makes of one playlist: MRL and title, one a line."""

import sys
import time

import vlc

instance = vlc.Instance(["--quiet", "--no-media-library"])
media = instance.media_new_path(sys.argv[1])
media.parse_with_options(vlc.MediaParseFlag.local, 10000)
deadline = time.monotonic() + 15
while media.get_parsed_status() not in (vlc.MediaParsedStatus.done, vlc.MediaParsedStatus.failed,
                                        vlc.MediaParsedStatus.timeout) \
        and time.monotonic() < deadline:
    time.sleep(0.05)
print("STATUS", media.get_parsed_status())
for item in media.subitems():
    print(f"ITEM\t{item.get_mrl()}\t{item.get_meta(vlc.Meta.Title)}")
