#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/PathStyle.h"

namespace rivulist {

inline constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";
inline constexpr std::string_view kLineEnd = "\r\n";
// The extensions and the header the program may write (--m3u, --header).
inline constexpr std::string_view kM3u8Extension = ".m3u8";
inline constexpr std::string_view kM3uExtension = ".m3u";
inline constexpr std::string_view kExtendedHeader = "#EXTM3U";
// How a track's line of titles and length begins (--extinf).
inline constexpr std::string_view kTrackInfoStart = "#EXTINF:";

// A name holding CR or LF cannot stand on one playlist line, so it is
// neither listed nor visited.
bool HoldsLineBreak(std::string_view name);

// Everything that decides a playlist's bytes and its file's name, in one
// value that both writes a playlist and reads one back: what is written and
// what is recognised as written by this program can then never disagree.
//
// Paths below the root come in the core's one form, `/` between folders
// ("Artist/Album/"): no name on either system holds a `/`, so the form
// loses nothing; the format turns it into its own separator as it writes.
struct PlaylistFormat {
  std::string extension = std::string(kM3u8Extension);
  bool byteOrderMark = true;
  // A first line before the tracks ("#EXTM3U"), or none.
  std::string header;
  // Each track's line follows one of its length and titles ("#EXTINF:…",
  // see TrackInfoLine), which only an extended list may hold: the header is
  // then "#EXTM3U".
  bool trackInfo = false;
  // Written between folders.
  char separator = '/';
  // The way from the folder the lines lead from to the root, in the core's
  // form ("../Music/"); empty when they lead from the root. With `absolute`,
  // the root's full path in the core's form instead ("/home/u/Music/",
  // "D:/Music/", "//server/share/Music/").
  std::string toRoot;
  // `toRoot` is the root's full path: no "./" ever stands before it.
  bool absolute = false;
  // Each line a relative URI reference, as players that take a line for a
  // URL read it: '/' between folders, and every byte a path segment may not
  // hold as %XX (a '#' would end the path there, a '?' start a query). A
  // first segment holding ':' would read as a scheme, so such a line starts
  // with "./"; a full path on a drive or a share is a "file:" URI.
  bool uri = false;

  // The format the program writes by default on a system of `style`: its
  // own separator, and the mark as asked.
  static PlaylistFormat Native(PathStyle style, bool byteOrderMark);

  // Starts a playlist's bytes: `bytes` is emptied, then holds the mark and
  // the header as wanted.
  void Begin(std::string& bytes) const;
  // Appends a track's line: the way to the root, the folder's path below the
  // root and the name, ended by CR LF. Players take a line that begins with
  // '#' for a comment, so such a line is written as a path from the current
  // folder ("./#1 Crush.mp3") instead; as a URI a '#' is "%23" anyway.
  void AppendLine(std::string& bytes, std::string_view folderBelowRoot, std::string_view name) const;
  // Appends a track: its `info` line where the format has them, then its
  // line as AppendLine writes it.
  void AppendTrack(std::string& bytes, std::string_view folderBelowRoot, std::string_view name,
                   std::string_view info) const;

  // A playlist's file name from its base name.
  std::string FileName(std::string_view baseName) const;
  // Whether a name ends in the extension: in any case of its letters where
  // the folder ignores case, as the folder itself matches names, and as
  // written where it keeps case. The root's listing, which cannot yet tell,
  // asks in any case.
  bool MayBeFileName(std::string_view name, bool ignoringCase = true) const;
  // The same for the extension of any form the program writes.
  bool MayBeFileNameOfAnyForm(std::string_view name, bool ignoringCase) const;

  // The lines of a file that may be a playlist this program wrote in this
  // format, each as the path below the root it stands for (the way to the
  // root and a "./" before '#' taken off, a URI's %XX decoded): with or
  // without the byte-order mark, the header when there is one, at least one
  // line, every line non-empty, free of NUL, ended by CR LF, beginning with
  // the way to the root and then not with '#' unless written behind "./";
  // where the format has track info, each led by its "#EXTINF:" line. The
  // bytes of a line are a name's as they are, which on Linux need not be
  // UTF-8. A URI line is read only as this program encodes it: each byte
  // either kept or as upper-case %XX, as AppendLine writes it, and "./"
  // exactly where a ':' asks for it. Anything else (a hand-made list with
  // comments, a file edited with LF ends, another root's playlist) gives
  // nothing, so such a file is never taken for one of ours.
  std::optional<std::vector<std::string>> ReadLines(std::string_view bytes) const;
  // A track as its playlist holds it: its "#EXTINF:" line (empty where the
  // format has none) and its line exactly as written, both without CR LF.
  struct WrittenTrack {
    std::string_view info;
    std::string_view line;
  };
  // The tracks of a file ReadLines would read, as written, for a run that
  // keeps what a playlist already says of them: into `tracks`, whose room a
  // caller keeps from one folder to the next. False (and `tracks` not to be
  // used) for any other file.
  bool ReadTracks(std::string_view bytes, std::vector<WrittenTrack>& tracks) const;
  // The lines of a file that either program may have written into this
  // format's place (the same way to the root) in any of its forms: with or
  // without the mark and the header, with or without track info, with either
  // separator, as paths or as URIs. Each form is read as ReadLines reads its own, this format's own
  // form first.
  std::optional<std::vector<std::string>> ReadLinesOfAnyForm(std::string_view bytes) const;
  // Every reading of the file that ReadLinesOfAnyForm may choose from, this
  // format's own form first, each once: a file of plain names can read as
  // URIs too ("100%25.mp3"), and one of URIs as plain names, so whoever
  // judges what the lines lead to asks each reading. Empty when no form of
  // ours reads it.
  std::vector<std::vector<std::string>> ReadingsOfAnyForm(std::string_view bytes) const;
};

}  // namespace rivulist
