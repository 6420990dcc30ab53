"""Lists the entries GNOME's playlist parser (totem-pl-parser) finds in one playlist."""

import sys

import gi

gi.require_version("TotemPlParser", "1.0")
from gi.repository import Gio, TotemPlParser  # noqa: E402


def entry(parser, uri, metadata):
    print(f"ITEM\t{uri}\t{metadata.get('title', '')}")


parser = TotemPlParser.Parser()
parser.connect("entry-parsed", entry)
result = parser.parse(Gio.File.new_for_path(sys.argv[1]).get_uri(), False)
print(f"RESULT\t{result.value_name}")
