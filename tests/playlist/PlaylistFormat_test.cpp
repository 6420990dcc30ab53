#include "playlist/PlaylistFormat.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <utility>
#include <vector>

namespace rivulist {
namespace {

using namespace std::string_literals;

// Every form a playlist can take, written and then read back: what the
// program writes it must always recognise as its own, and nothing else.
TEST(PlaylistFormat, EveryFormReadsBackWhatItWrote) {
  struct Track {
    std::string folder, name, info = {};
  };
  struct Case {
    PlaylistFormat format;
    std::vector<Track> tracks;
    std::string bytes;
    std::vector<std::string> readBack;
  };
  const auto withInfo = [](PlaylistFormat f) {
    f.trackInfo = true;
    return f;
  };
  const auto format = [](char separator, bool mark, std::string header = {}, std::string toRoot = {}) {
    PlaylistFormat f;
    f.separator = separator;
    f.byteOrderMark = mark;
    f.header = std::move(header);
    f.toRoot = std::move(toRoot);
    return f;
  };
  const Case cases[] = {
      {format('/', false),
       {{"", "01 Intro.mp3"}, {"Artist/Album/", "2.mp3"}},
       "01 Intro.mp3\r\nArtist/Album/2.mp3\r\n",
       {"01 Intro.mp3", "Artist/Album/2.mp3"}},
      {format('/', true),
       {{"A/", "1.mp3"}},
       "\xEF\xBB\xBF"
       "A/1.mp3\r\n",
       {"A/1.mp3"}},
      // The core's form is turned into the format's separator as it writes.
      {format('\\', true),
       {{"Artist/Album/", "1.mp3"}},
       "\xEF\xBB\xBF"
       "Artist\\Album\\1.mp3\r\n",
       {"Artist\\Album\\1.mp3"}},
      // On POSIX a backslash is a name byte and stays one.
      {format('/', false), {{"AC\\DC/", "1.mp3"}}, "AC\\DC/1.mp3\r\n", {"AC\\DC/1.mp3"}},
      // A line that would read as a comment is a path from the current folder,
      // and reads back as the path it stands for.
      {format('/', false),
       {{"", "#1 Crush.mp3"}, {"#Best/", "a.mp3"}, {"Best/", "#1.mp3"}},
       "./#1 Crush.mp3\r\n./#Best/a.mp3\r\nBest/#1.mp3\r\n",
       {"#1 Crush.mp3", "#Best/a.mp3", "Best/#1.mp3"}},
      {format('\\', false), {{"", "#1 Crush.mp3"}}, ".\\#1 Crush.mp3\r\n", {"#1 Crush.mp3"}},
      // A Linux name may hold any byte but '/' and NUL.
      {format('/', false), {{"caf\xE9/", "\xFF\xFE.mp3"}}, "caf\xE9/\xFF\xFE.mp3\r\n", {"caf\xE9/\xFF\xFE.mp3"}},
      {format('/', false, "#EXTM3U"), {{"A/", "1.mp3"}}, "#EXTM3U\r\nA/1.mp3\r\n", {"A/1.mp3"}},
      {format('/', true, "#EXTM3U"), {{"A/", "1.mp3"}}, "\xEF\xBB\xBF#EXTM3U\r\nA/1.mp3\r\n", {"A/1.mp3"}},
      // The way to the root leads every line and is judged with it: a line
      // that begins with it never reads as a comment.
      {format('/', false, {}, "../Music/"),
       {{"", "#1.mp3"}, {"A/", "1.mp3"}},
       "../Music/#1.mp3\r\n../Music/A/1.mp3\r\n",
       {"#1.mp3", "A/1.mp3"}},
      {format('\\', true, "#EXTM3U", "../Music/"),
       {{"A/", "1.mp3"}},
       "\xEF\xBB\xBF#EXTM3U\r\n..\\Music\\A\\1.mp3\r\n",
       {"A\\1.mp3"}},
      {format('/', false, {}, "#Music/"), {{"A/", "1.mp3"}}, "./#Music/A/1.mp3\r\n", {"A/1.mp3"}},
      // Each track led by its info, which may hold anything but a line break.
      {withInfo(format('/', true, "#EXTM3U", "../Music/")),
       {{"A/", "1.mp3", "#EXTINF:61,Art, Ist - T\xC3\xAEtle #1"}, {"", "#2.mp3", "#EXTINF:-1,#2"}},
       "\xEF\xBB\xBF#EXTM3U\r\n#EXTINF:61,Art, Ist - T\xC3\xAEtle #1\r\n../Music/A/1.mp3\r\n#EXTINF:-1,#2\r\n"
       "../Music/#2.mp3\r\n",
       {"A/1.mp3", "#2.mp3"}},
      {withInfo(format('\\', false, "#EXTM3U")),
       {{"", "#1.mp3", "#EXTINF:1,"}},
       "#EXTM3U\r\n#EXTINF:1,\r\n.\\#1.mp3\r\n",
       {"#1.mp3"}},
  };
  for (const Case& c : cases) {
    std::string bytes = "left over from the last playlist";
    c.format.Begin(bytes);
    for (const Track& track : c.tracks) c.format.AppendTrack(bytes, track.folder, track.name, track.info);
    EXPECT_EQ(bytes, c.bytes);
    const auto lines = c.format.ReadLines(bytes);
    ASSERT_TRUE(lines.has_value()) << ::testing::PrintToString(bytes);
    EXPECT_EQ(std::vector<std::string>(lines->begin(), lines->end()), c.readBack);
    // A run of another form still knows it for one of ours.
    const auto anyForm = PlaylistFormat::Native(PathStyle::Posix, false).ReadLinesOfAnyForm(bytes);
    if (c.format.toRoot.empty() && c.format.separator == '/') {
      EXPECT_EQ(anyForm, lines) << ::testing::PrintToString(bytes);
    }
    // What the cache reads: each track's info and its line as written.
    std::vector<PlaylistFormat::WrittenTrack> tracks{{"left", "from another"}};
    ASSERT_TRUE(c.format.ReadTracks(bytes, tracks));
    ASSERT_EQ(tracks.size(), c.tracks.size());
    for (std::size_t i = 0; i < c.tracks.size(); ++i) EXPECT_EQ(tracks[i].info, c.tracks[i].info);
  }
}

// A playlist of another form, or of another root, is not read as this
// format's.
TEST(PlaylistFormat, AnotherFormIsNotOurs) {
  PlaylistFormat plain;
  PlaylistFormat headed;
  headed.header = "#EXTM3U";
  PlaylistFormat intoFolder;
  intoFolder.toRoot = "../Music/";
  const std::pair<const PlaylistFormat*, std::string> cases[] = {
      {&plain, "#EXTM3U\r\nA/1.mp3\r\n"},  // a header it does not write
      {&headed, "A/1.mp3\r\n"},            // no header where it writes one
      {&headed, "#EXTM3U\r\n"},            // a header and no track
      {&headed, "#EXTM3U\r\n#EXTINF:1,x\r\nA/1.mp3\r\n"},
      {&intoFolder, "../Other/A/1.mp3\r\n"},  // another root's
      {&intoFolder, "../Music/A/1.mp3\r\nA/2.mp3\r\n"},
      {&intoFolder, "../Music/\r\n"},  // the way alone
  };
  for (const auto& [format, bytes] : cases) EXPECT_FALSE(format->ReadLines(bytes)) << bytes;
}

// A folder that ignores case matches the extension in any case, as it
// matches every name; one that keeps case only as written.
TEST(PlaylistFormat, NamesEndInTheExtensionAsTheFolderMatchesThem) {
  PlaylistFormat m3u;
  m3u.extension = ".m3u";
  EXPECT_EQ(PlaylistFormat().FileName("Artist_Album"), "Artist_Album.m3u8");
  EXPECT_EQ(m3u.FileName(""), ".m3u");
  struct Case {
    const char* name;
    bool ignoringCase, asM3u8, asM3u, asAnyForm;
  };
  const Case cases[] = {
      {"A.m3u8", true, true, false, true},      {"A.m3u8", false, true, false, true},
      {"A.M3U8", true, true, false, true},      {"A.M3U8", false, false, false, false},
      {"A.m3u", true, false, true, true},       {"A.m3u", false, false, true, true},
      {"A.M3u", true, false, true, true},       {"A.M3u", false, false, false, false},
      {"m3u8", true, false, false, false},      {"A.m3u8.bak", true, false, false, false},
      {"A.m3u8.m3u", false, false, true, true}, {".m3u8", false, true, false, true},
  };
  for (const Case& c : cases) {
    const std::string what = std::string(c.name) + (c.ignoringCase ? " ignoring case" : " keeping case");
    EXPECT_EQ(PlaylistFormat().MayBeFileName(c.name, c.ignoringCase), c.asM3u8) << what;
    EXPECT_EQ(m3u.MayBeFileName(c.name, c.ignoringCase), c.asM3u) << what;
    EXPECT_EQ(PlaylistFormat().MayBeFileNameOfAnyForm(c.name, c.ignoringCase), c.asAnyForm) << what;
    EXPECT_EQ(m3u.MayBeFileNameOfAnyForm(c.name, c.ignoringCase), c.asAnyForm) << what;
  }
  EXPECT_TRUE(PlaylistFormat().MayBeFileName("A.M3U8")) << "the root's listing asks in any case";
}

// Whatever form either program wrote into a place, a run of any other form
// there reads it as a playlist of ours: a change of options must not leave
// the old set for ever.
TEST(PlaylistFormat, EveryFormOfAPlaceReadsAsOurs) {
  const auto form = [](std::string toRoot, char separator, bool mark, bool header, bool m3u) {
    PlaylistFormat f;
    f.toRoot = std::move(toRoot);
    f.separator = separator;
    f.byteOrderMark = mark;
    f.header = header ? std::string(kExtendedHeader) : std::string();
    f.extension = m3u ? std::string(kM3uExtension) : std::string(kM3u8Extension);
    return f;
  };
  std::vector<PlaylistFormat> forms;
  for (const std::string toRoot : {"", "../Music/", "#Music/"}) {
    for (const char separator : {'/', '\\'}) {
      for (const bool mark : {false, true}) {
        for (const bool header : {false, true}) {
          for (const bool m3u : {false, true}) forms.push_back(form(toRoot, separator, mark, header, m3u));
        }
      }
    }
  }
  for (const PlaylistFormat& writer : forms) {
    std::string bytes;
    writer.Begin(bytes);
    writer.AppendLine(bytes, "", "#1.mp3");
    writer.AppendLine(bytes, "A/\xE9/", "2.mp3");
    const std::string second = std::string("A") + writer.separator + "\xE9" + writer.separator + "2.mp3";
    for (const PlaylistFormat& reader : forms) {
      const auto lines = reader.ReadLinesOfAnyForm(bytes);
      const bool samePlace = reader.toRoot == writer.toRoot;
      // Where the playlists lie in the root, every line reads as the path it
      // is; one that leads out of the root is prune's to refuse.
      const bool samePaths = samePlace || reader.toRoot.empty();
      EXPECT_EQ(lines.has_value(), samePaths)
          << ::testing::PrintToString(bytes) << " read where the way to the root is " << reader.toRoot;
      if (!lines || !samePlace || reader.separator != writer.separator) continue;
      EXPECT_EQ(std::vector<std::string>(lines->begin(), lines->end()), (std::vector<std::string>{"#1.mp3", second}))
          << ::testing::PrintToString(bytes);
    }
  }
}

// Recognising every form takes nothing that no form would write.
TEST(PlaylistFormat, NoFormReadsWhatNoneWrites) {
  PlaylistFormat intoFolder;
  intoFolder.toRoot = "../Music/";
  const std::pair<PlaylistFormat, std::string> cases[] = {
      // Hand-made extended playlists: a comment of another kind, two lines
      // of info for one track, a track without its info.
      {PlaylistFormat(), "#EXTM3U\r\n#PLAYLIST:Mine\r\n#EXTINF:1,x\r\nA/1.mp3\r\n"},
      {PlaylistFormat(), "#EXTM3U\r\n#EXTINF:1,x\r\n#EXTINF:1,x\r\nA/1.mp3\r\n"},
      {PlaylistFormat(), "#EXTM3U\r\n#EXTINF:1,x\r\nA/1.mp3\r\nA/2.mp3\r\n"},
      {PlaylistFormat(), "#EXTINF:1,x\r\nA/1.mp3\r\n"},  // info without the header
      {PlaylistFormat(), "#EXTM3U\r\n"},                 // a header and no track
      {PlaylistFormat(), "#EXTM3U\r\n#EXTM3U\r\nA/1.mp3\r\n"},
      {PlaylistFormat(), "A/1.mp3\r\n#EXTM3U\r\n"},
      {PlaylistFormat(), "#1.mp3\r\n"},
      {intoFolder, "../Other/A/1.mp3\r\n"},
      {intoFolder, "#EXTM3U\r\n..\\Other\\A\\1.mp3\r\n"},
      {intoFolder, "../Music/A/1.mp3\r\n..\\Music\\A\\2.mp3\r\n"},  // two forms in one file
      {intoFolder, "A/1.mp3\r\n"},
  };
  for (const auto& [format, bytes] : cases) {
    EXPECT_FALSE(format.ReadLinesOfAnyForm(bytes)) << ::testing::PrintToString(bytes);
  }
}

// Only files this program could have written are ever pruned: a table of
// what passes for one of ours and what does not.
TEST(PlaylistFormat, OwnPlaylistLinesAcceptsOnlyWhatThisProgramWrites) {
  using Lines = std::vector<std::string>;
  struct Case {
    std::string bytes;
    std::optional<Lines> lines;
  };
  const Case cases[] = {
      {"\xEF\xBB\xBF"
       "A/1.mp3\r\nA/2.mp3\r\n",
       Lines{"A/1.mp3", "A/2.mp3"}},
      {"A/1.mp3\r\n", Lines{"A/1.mp3"}},              // written with --no-bom
      {"./#1 Crush.mp3\r\n", Lines{"#1 Crush.mp3"}},  // a marked comment-like line
      {"\xE6\x97\xA5\xE6\x9C\xAC/\xC3\x89t\xC3\xA9.flac\r\n", Lines{"\xE6\x97\xA5\xE6\x9C\xAC/\xC3\x89t\xC3\xA9.flac"}},
      {"#EXTM3U\r\n#EXTINF:1,x\r\nA/1.mp3\r\n", std::nullopt},  // hand-made extended playlist
      {"A/1.mp3\r\n#comment\r\n", std::nullopt},
      {"A/1.mp3\nA/2.mp3\n", std::nullopt},    // LF line ends: edited by hand
      {"A/1.mp3\nA/2.mp3\r\n", std::nullopt},  // a lone LF before the last CR LF
      {"A/1.mp3\r\nA/2.mp3", std::nullopt},    // last line unended
      {"A/1.mp3\r\n\r\n", std::nullopt},       // an empty line
      {"A/1\r.mp3\r\n", std::nullopt},         // a lone CR
      {"A/1\0.mp3\r\n"s, std::nullopt},        // a NUL inside the line
      {"", std::nullopt},
      {"\xEF\xBB\xBF", std::nullopt},
      // A Linux name is bytes, not always UTF-8, and its line holds them as
      // they are.
      {"A/\xC3.mp3\r\n", Lines{"A/\xC3.mp3"}},
      {"A/\xC0\xAF.mp3\r\n", Lines{"A/\xC0\xAF.mp3"}},
      {"A/\xED\xA0\x80.mp3\r\n", Lines{"A/\xED\xA0\x80.mp3"}},
      {"Caf\xE9/\xF4\x90\x80\x80.mp3\r\n", Lines{"Caf\xE9/\xF4\x90\x80\x80.mp3"}},
      {"\xFF\xFE"
       "A\0/\0\r\0\n\0"s,
       std::nullopt},  // UTF-16
  };
  for (const Case& c : cases) {
    EXPECT_EQ(PlaylistFormat().ReadLines(c.bytes), c.lines) << ::testing::PrintToString(c.bytes);
  }
}

// A NUL never comes from a name, wherever it stands in a line. Each case
// passes with any other byte in its place, so only the NUL turns it away.
TEST(PlaylistFormat, ANulAnywhereInALineIsNotOurs) {
  const std::string cases[] = {
      "A/1\0.mp3\r\n"s,
      "\0A/1.mp3\r\n"s,
      "A/1.mp3\0\r\n"s,
      "A/1.mp3\r\nB/\0\r\n"s,
      "\xEF\xBB\xBF"
      "A/\0/1.mp3\r\n"s,
  };
  for (const std::string& bytes : cases) {
    std::string withoutNul = bytes;
    std::replace(withoutNul.begin(), withoutNul.end(), '\0', '_');
    ASSERT_NE(withoutNul, bytes);
    EXPECT_TRUE(PlaylistFormat().ReadLines(withoutNul)) << ::testing::PrintToString(withoutNul);
    EXPECT_FALSE(PlaylistFormat().ReadLines(bytes)) << ::testing::PrintToString(bytes);
  }
}

}  // namespace
}  // namespace rivulist

namespace rivulist {
namespace {

PlaylistFormat UriForm(std::string toRoot = {}, bool absolute = false) {
  PlaylistFormat f;
  f.byteOrderMark = false;
  f.uri = true;
  f.toRoot = std::move(toRoot);
  f.absolute = absolute;
  return f;
}

// A line a player reads as a URL: each byte a path segment may not hold as
// %XX, '/' between folders, "./" before a first segment that would read as
// a scheme; read back, the path below the root it stands for.
TEST(PlaylistFormat, AUriLineEncodesWhatASegmentCannotHold) {
  struct Case {
    PlaylistFormat format;
    std::string folder, name;
    std::string line;
  };
  const Case cases[] = {
      {UriForm(), "", "01 Intro.mp3", "01%20Intro.mp3"},
      {UriForm(), "#1 Hits/", "intro #0.wav", "%231%20Hits/intro%20%230.wav"},
      {UriForm(), "", "100% Pure?.mp3", "100%25%20Pure%3F.mp3"},
      // Sub-delims, ':' and '@' stay, but in a first segment ':' asks for "./".
      {UriForm(), "Disc:1/", "a+b;c=d,e!$&'()*@f~_-.mp3", "./Disc:1/a+b;c=d,e!$&'()*@f~_-.mp3"},
      {UriForm(), "", "1:2.mp3", "./1:2.mp3"},
      {UriForm(), "A/", "1:2.mp3", "A/1:2.mp3"},
      // Every byte from 0x80 on: UTF-8 and, on Linux, any other byte.
      {UriForm(), "日本/", "Ça.flac", "%E6%97%A5%E6%9C%AC/%C3%87a.flac"},
      {UriForm(), "caf\xE9/", "\xFF.mp3", "caf%E9/%FF.mp3"},
      {UriForm(), "AC\\DC/", "\"<>[]^`{|}.mp3", "AC%5CDC/%22%3C%3E%5B%5D%5E%60%7B%7C%7D.mp3"},
      // The way to the root is encoded alike, and a colon in its first
      // segment asks for "./" as well.
      {UriForm("../My Music/"), "A/", "#1.mp3", "../My%20Music/A/%231.mp3"},
      {UriForm("a:b/"), "", "1.mp3", "./a:b/1.mp3"},
      // A full path: a reference as it is on Linux, a file: URI on a drive
      // or a share.
      {UriForm("/home/u/My Music/", true), "A/", "1.mp3", "/home/u/My%20Music/A/1.mp3"},
      {UriForm("D:/Music/", true), "#1/", "1.mp3", "file:///D:/Music/%231/1.mp3"},
      {UriForm("//nas/share/Music/", true), "", "a b.mp3", "file://nas/share/Music/a%20b.mp3"},
  };
  for (const Case& c : cases) {
    std::string bytes;
    c.format.Begin(bytes);
    c.format.AppendLine(bytes, c.folder, c.name);
    EXPECT_EQ(bytes, c.line + "\r\n") << c.folder << c.name;
    const auto lines = c.format.ReadLines(bytes);
    ASSERT_TRUE(lines.has_value()) << bytes;
    EXPECT_EQ(*lines, std::vector<std::string>{c.folder + c.name}) << bytes;
  }
}

// Only a line as AppendLine encodes it reads as a URI line of ours: any
// other spelling of the same path, or of a byte no name holds, is someone
// else's.
TEST(PlaylistFormat, AUriLineReadsBackOnlyAsItIsWritten) {
  const std::pair<PlaylistFormat, std::string> cases[] = {
      {UriForm(), "01 Intro.mp3\r\n"},     // a byte it encodes, as it is
      {UriForm(), "A/#1.mp3\r\n"},         // the start of a fragment
      {UriForm(), "./#1.mp3\r\n"},         // the plain form's escape
      {UriForm(), "A/%2a.mp3\r\n"},        // lower-case hex
      {UriForm(), "A/%41.mp3\r\n"},        // a byte it keeps, encoded
      {UriForm(), "A/%2F.mp3\r\n"},        // a '/' inside a name
      {UriForm(), "A/%00.mp3\r\n"},        // a NUL
      {UriForm(), "A/%0D.mp3\r\n"},        // a CR
      {UriForm(), "A/%2.mp3\r\n"},         // half an escape
      {UriForm(), "A/1.mp3%\r\n"},         // an escape cut off
      {UriForm(), "Disc:1/1.mp3\r\n"},     // a scheme where "./" belongs
      {UriForm(), "./Disc1/1.mp3\r\n"},    // "./" where no ':' asks for it
      {UriForm(), "file:///x/1.mp3\r\n"},  // a URI of its own
      {UriForm("../Music/"), "../Other/1.mp3\r\n"},
      {UriForm("../My Music/"), "../My Music/1.mp3\r\n"},
      {UriForm("D:/Music/", true), "D:/Music/1.mp3\r\n"},
      {UriForm("D:/Music/", true), "file:///D:/Other/1.mp3\r\n"},
      {UriForm("/home/u/Music/", true), "file:///home/u/Music/1.mp3\r\n"},
  };
  for (const auto& [format, bytes] : cases) EXPECT_FALSE(format.ReadLines(bytes)) << bytes;
}

// A run of either form reads the other's playlists in the same place as its
// own; a file both read, each reading given once, its own form's first.
TEST(PlaylistFormat, PathsAndUrisReadAsEachOthersForm) {
  PlaylistFormat plain;
  plain.byteOrderMark = false;
  struct Case {
    std::string bytes;
    std::vector<std::vector<std::string>> asPlain, asUri;
  };
  const Case cases[] = {
      {"A/1.mp3\r\n", {{"A/1.mp3"}}, {{"A/1.mp3"}}},
      {"A/01%20Intro.mp3\r\n", {{"A/01%20Intro.mp3"}, {"A/01 Intro.mp3"}}, {{"A/01 Intro.mp3"}, {"A/01%20Intro.mp3"}}},
      {"\xEF\xBB\xBF#EXTM3U\r\nCaf%C3%A9/1.mp3\r\n",
       {{"Caf%C3%A9/1.mp3"}, {"Caf\xC3\xA9/1.mp3"}},
       {{"Caf\xC3\xA9/1.mp3"}, {"Caf%C3%A9/1.mp3"}}},
      {"A/01 Intro.mp3\r\n", {{"A/01 Intro.mp3"}}, {{"A/01 Intro.mp3"}}},
      {"./#1.mp3\r\n", {{"#1.mp3"}}, {{"#1.mp3"}}},
      {"./Disc:1/1.mp3\r\n", {{"./Disc:1/1.mp3"}, {"Disc:1/1.mp3"}}, {{"Disc:1/1.mp3"}, {"./Disc:1/1.mp3"}}},
      {"#EXTM3U\r\n#EXTINF:1,x\r\nA/1.mp3\r\n", {{"A/1.mp3"}}, {{"A/1.mp3"}}},  // --extinf
      {"#EXTM3U\r\n#PLAYLIST:Mine\r\n#EXTINF:1,x\r\nA/1.mp3\r\n", {}, {}},      // hand-made
  };
  for (const Case& c : cases) {
    EXPECT_EQ(plain.ReadingsOfAnyForm(c.bytes), c.asPlain) << ::testing::PrintToString(c.bytes);
    EXPECT_EQ(UriForm().ReadingsOfAnyForm(c.bytes), c.asUri) << ::testing::PrintToString(c.bytes);
    const auto first = UriForm().ReadLinesOfAnyForm(c.bytes);
    EXPECT_EQ(first.has_value(), !c.asUri.empty());
    if (first) {
      EXPECT_EQ(*first, c.asUri.front());
    }
  }
}

// A full path in the plain form: the system's separator, or '/' asked for.
TEST(PlaylistFormat, AFullPathLineIsTheSystemsOwn) {
  struct Case {
    std::string toRoot;
    char separator;
    std::string line;
  };
  const Case cases[] = {
      {"/home/u/#Music/", '/', "/home/u/#Music/A/#1.mp3"},
      {"D:/Music/", '\\', "D:\\Music\\A\\#1.mp3"},
      {"D:/Music/", '/', "D:/Music/A/#1.mp3"},
      {"//nas/share/", '\\', "\\\\nas\\share\\A\\#1.mp3"},
  };
  for (const Case& c : cases) {
    PlaylistFormat format;
    format.byteOrderMark = false;
    format.toRoot = c.toRoot;
    format.absolute = true;
    format.separator = c.separator;
    std::string bytes;
    format.Begin(bytes);
    format.AppendLine(bytes, "A/", "#1.mp3");
    EXPECT_EQ(bytes, c.line + "\r\n");
    const auto lines = format.ReadLinesOfAnyForm(bytes);
    ASSERT_TRUE(lines.has_value()) << bytes;
    const std::string below = c.separator == '/' ? "A/#1.mp3" : "A\\#1.mp3";
    EXPECT_EQ(*lines, std::vector<std::string>{below});
  }
}

}  // namespace
}  // namespace rivulist
