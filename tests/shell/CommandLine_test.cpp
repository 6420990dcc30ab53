/*
 * Pins down how ParseCommandLine turns a list of arguments into a CommandLine, and which words
 * UsageText uses on each system. The parser tests hold tables of rows and compare the mode, the
 * error text or the settings that each is about, printing the arguments on a mismatch. Optional
 * parameters give the settings to start from and the path style, so the Windows rows need no
 * Windows. No folder has to exist: an argument that may be an option or a folder comes back in
 * both folders and doubtful, for the caller to settle.
 */
#include "shell/CommandLine.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace rivulist {
namespace {

using Mode = CommandLine::Mode;

TEST(ParseCommandLine, ReadsModesOptionsAndFolders) {
  struct Case {
    std::vector<std::string> arguments;
    Mode mode;
    std::vector<std::string> folders;
    bool byteOrderMark;
  };
  // Only the first "--" ends the options; a later one is a folder's name. So "--", "--no-bom",
  // "--" gives the folders "--no-bom" and "--", and the mark stays on because no option was read.
  // Settings are filled in even when the line is refused: "--no-bom" alone is a usage error, yet
  // byteOrderMark is false.
  const Case cases[] = {
      {{}, Mode::Window, {}, true},
      {{"--help"}, Mode::Help, {}, true},
      {{"-h"}, Mode::Help, {}, true},
      {{"--version"}, Mode::Version, {}, true},
      {{"/music"}, Mode::Build, {"/music"}, true},
      {{"a", "--no-bom", "b"}, Mode::Build, {"a", "b"}, false},
      {{"--no-bom", "--bom", "a"}, Mode::Build, {"a"}, true},  // the last one counts
      {{"--bom", "--no-bom", "a"}, Mode::Build, {"a"}, false},
      {{"--no-bom"}, Mode::UsageError, {}, false},  // no folder to build
      {{"--", "--no-bom", "--"}, Mode::Build, {"--no-bom", "--"}, true},
      {{"a", "--", "b"}, Mode::Build, {"a", "b"}, true},
      {{"--"}, Mode::UsageError, {}, true},
      {{"-x"}, Mode::Build, {"-x"}, true},  // unknown: an error unless such a folder exists
      {{"-"}, Mode::Build, {"-"}, true},
  };
  for (const Case& c : cases) {
    const CommandLine parsed = ParseCommandLine(c.arguments);
    const std::string what = ::testing::PrintToString(c.arguments);
    EXPECT_EQ(parsed.mode, c.mode) << what;
    EXPECT_EQ(parsed.folders, c.folders) << what;
    EXPECT_EQ(parsed.settings.byteOrderMark, c.byteOrderMark) << what;
    // The longer limit on names is demanded only of lines that build, the mode in which track
    // names are read under these settings.
    if (c.mode == Mode::Build) {
      EXPECT_EQ(parsed.settings.nameLengthLimit, kCommandLineNameLimit) << what;
    }
  }
}

TEST(ParseCommandLine, TheMarkStartsFromThePlatformsDefault) {
  BuildSettings withoutMark;
  withoutMark.byteOrderMark = false;
  struct Case {
    std::vector<std::string> arguments;
    bool byteOrderMark;
  };
  // The settings passed in are only a starting point. "--bom" overrides the false given here,
  // while a line that says nothing about the mark keeps it. In the last row "--bom" follows "--"
  // and is a folder, so it must not turn the mark on.
  const Case cases[] = {{{"a"}, false}, {{"--bom", "a"}, true}, {{"a", "--no-bom"}, false}, {{"--", "--bom"}, false}};
  for (const Case& c : cases) {
    EXPECT_EQ(ParseCommandLine(c.arguments, withoutMark).settings.byteOrderMark, c.byteOrderMark)
        << ::testing::PrintToString(c.arguments);
  }
}

// Help and the version outweigh anything else before "--", whatever it is:
// a folder, another option, an unknown one or a bad value.
TEST(ParseCommandLine, HelpAndVersionCountAnywhereBeforeTheEndOfOptions) {
  struct Case {
    std::vector<std::string> arguments;
    Mode mode;
    PathStyle style = PathStyle::Posix;  // which program reads them
  };
  // Arguments have to be read in order, with each value consumed by its option; a plain search for
  // "--help" would fail here. In "-j", "--help" the second argument is the value of -j, and a bad
  // one, so the line is an error. A bad value such as "-j", "0" must not end the reading either,
  // since a later "--version" still outweighs it. Among help and version the first wins, and a
  // letter in a group counts as well: "-vh" asks for help.
  const Case cases[] = {
      {{"--help", "a"}, Mode::Help},
      {{"a", "--help"}, Mode::Help},
      {{"-v", "a", "--version"}, Mode::Version},
      {{"a", "-h", "b"}, Mode::Help},
      {{"-vh", "a"}, Mode::Help},
      {{"--version", "--help"}, Mode::Version},  // the first one counts
      {{"-h", "--version"}, Mode::Help},
      {{"-x", "--help"}, Mode::Help},
      {{"-j", "0", "--version"}, Mode::Version},
      {{"--help", "-j", "0"}, Mode::Help},
      {{"a", "--", "--help"}, Mode::Build},  // after "--", a folder's name
      {{"--help=x", "a"}, Mode::Build},      // no such option: left to the file system
      {{"-j", "--help"}, Mode::UsageError},  // the value of -j
      // What a Windows user types for help; no folder there may bear the
      // name. On Linux it is a folder like any other.
      {{"/?"}, Mode::Help, PathStyle::Windows},
      {{"/?", "a"}, Mode::Help, PathStyle::Windows},
      {{"a", "-v", "/?"}, Mode::Help, PathStyle::Windows},
      {{"-j", "0", "/?"}, Mode::Help, PathStyle::Windows},
      {{"/?", "--version"}, Mode::Help, PathStyle::Windows},
      {{"a", "--", "/?"}, Mode::Build, PathStyle::Windows},
      {{"/??"}, Mode::Build, PathStyle::Windows},
      {{"/?"}, Mode::Build},
      {{"a", "/?"}, Mode::Build},
  };
  for (const Case& c : cases) {
    // The empty braces pass default settings, needed only to reach the third parameter.
    EXPECT_EQ(ParseCommandLine(c.arguments, {}, c.style).mode, c.mode)
        << ::testing::PrintToString(c.arguments) << (c.style == PathStyle::Windows ? " on Windows" : " on Linux");
  }
}

TEST(ParseCommandLine, ReadsRunOptionsInAnyOrderAndGrouped) {
  struct Case {
    std::vector<std::string> arguments;
    bool verbose, dryRun, prune;
    unsigned jobs;
    std::vector<std::string> folders;
    bool quiet = false;
  };
  // Letters in a group are read from left to right, and one that takes a value ends the group: the
  // rest of the argument is its value. So "-qvj2" sets quiet and verbose and gives 2 jobs, whereas
  // in "-vn", "-j", "3" the value is the next argument. Quiet and verbose do not cancel each
  // other. 256 is the largest number of jobs accepted.
  const Case cases[] = {
      {{"a"}, false, false, false, kDefaultJobs, {"a"}},
      {{"-v", "a"}, true, false, false, kDefaultJobs, {"a"}},
      {{"a", "--verbose"}, true, false, false, kDefaultJobs, {"a"}},
      {{"-n", "a"}, false, true, false, kDefaultJobs, {"a"}},
      {{"--dry-run", "a", "--prune"}, false, true, true, kDefaultJobs, {"a"}},
      {{"-nv", "a"}, true, true, false, kDefaultJobs, {"a"}},
      {{"-vn", "-j", "3", "a"}, true, true, false, 3, {"a"}},
      {{"-vj4", "a"}, true, false, false, 4, {"a"}},
      {{"-j1", "a"}, false, false, false, 1, {"a"}},
      {{"--jobs", "256", "a"}, false, false, false, 256, {"a"}},
      {{"--jobs=2", "a", "b"}, false, false, false, 2, {"a", "b"}},
      {{"-j", "2", "-j", "5", "a"}, false, false, false, 5, {"a"}},  // the last one counts
      {{"--", "-v", "-j", "2"}, false, false, false, kDefaultJobs, {"-v", "-j", "2"}},
      {{"-q", "a"}, false, false, false, kDefaultJobs, {"a"}, true},
      {{"a", "--quiet", "-v"}, true, false, false, kDefaultJobs, {"a"}, true},
      {{"-qvj2", "a"}, true, false, false, 2, {"a"}, true},
      {{"--", "-q"}, false, false, false, kDefaultJobs, {"-q"}},
  };
  for (const Case& c : cases) {
    const CommandLine parsed = ParseCommandLine(c.arguments);
    const std::string what = ::testing::PrintToString(c.arguments);
    EXPECT_EQ(parsed.mode, Mode::Build) << what;
    EXPECT_EQ(parsed.verbose, c.verbose) << what;
    EXPECT_EQ(parsed.settings.dryRun, c.dryRun) << what;
    EXPECT_EQ(parsed.prune, c.prune) << what;
    EXPECT_EQ(parsed.settings.jobs, c.jobs) << what;
    EXPECT_EQ(parsed.folders, c.folders) << what;
    EXPECT_EQ(parsed.quiet, c.quiet) << what;
    // Nothing here is left for the file system to decide. That includes "-v" after "--": the user
    // has said it is a folder, so it must not be reported as a possible option.
    EXPECT_TRUE(parsed.doubtful.empty()) << what;
  }
}

TEST(ParseCommandLine, BadValuesAreUsageErrorsAndUnknownOptionsAreLeftToTheFileSystem) {
  struct Case {
    std::vector<std::string> arguments;
    std::string error;  // a usage error; empty: one doubtful argument named `unknown`
    std::string unknown;
  };
  // The whole value must be a number from 1 to 256, so "4x" fails instead of being cut to 4. An
  // argument that starts with a dash is still taken as the value, which is why "-3" is called
  // invalid and not an unknown option. "--jobs=" gives an empty value and is invalid, while
  // "--jobs" at the end of the line gives none and gets the other message. Only the first "="
  // splits, so "--jobs=2=3" has the value "2=3".
  const Case cases[] = {
      {{"-j", "0", "a"}, "invalid number of jobs '0' (give 1 to 256)", ""},
      {{"-j", "257", "a"}, "invalid number of jobs '257' (give 1 to 256)", ""},
      {{"--jobs=x", "a"}, "invalid number of jobs 'x' (give 1 to 256)", ""},
      {{"-j", "4x", "a"}, "invalid number of jobs '4x' (give 1 to 256)", ""},
      {{"-j", "-3", "a"}, "invalid number of jobs '-3' (give 1 to 256)", ""},
      {{"a", "-j"}, "option '-j' needs a number of jobs", ""},
      {{"a", "--jobs"}, "option '--jobs' needs a number of jobs", ""},
      {{"--jobs=", "a"}, "invalid number of jobs '' (give 1 to 256)", ""},
      {{"--jobs=2=3", "a"}, "invalid number of jobs '2=3' (give 1 to 256)", ""},
      {{"-x", "a"}, "", "unknown option '-x'"},
      {{"-nx", "a"}, "", "unknown option '-x'"},
      {{"--verbos", "a"}, "", "unknown option '--verbos'"},
      {{"--verbose=yes", "a"}, "", "unknown option '--verbose=yes'"},
      {{"--slash=yes", "a"}, "", "unknown option '--slash=yes'"},
      {{"--intoo=Lists", "a"}, "", "unknown option '--intoo=Lists'"},
  };
  for (const Case& c : cases) {
    const CommandLine parsed = ParseCommandLine(c.arguments);
    const std::string what = ::testing::PrintToString(c.arguments);
    if (!c.error.empty()) {
      EXPECT_EQ(parsed.mode, Mode::UsageError) << what;
      EXPECT_EQ(parsed.error, c.error) << what;
    } else {
      EXPECT_EQ(parsed.mode, Mode::Build) << what;
      // This has to be an ASSERT: with an EXPECT the test would go on after a mismatch and index
      // an empty list below.
      ASSERT_EQ(parsed.doubtful.size(), 1u) << what;
      EXPECT_EQ(parsed.doubtful[0].argument, c.arguments[0]) << what;
      // The argument is kept as typed, but the message names only the letter at fault: for "-nx"
      // the argument is "-nx" and the error speaks of "-x".
      EXPECT_EQ(parsed.doubtful[0].error, c.unknown) << what;
      // A group with an unknown letter is no option at all: "-nx" may be a folder.
      EXPECT_FALSE(parsed.settings.dryRun) << what;
      // The doubtful argument also keeps its place among the folders, ahead of "a", so that it can
      // be built if a folder of that name exists. Dropping it here would lose both the folder and
      // its order.
      EXPECT_EQ(parsed.folders.front(), c.arguments[0]) << what;
    }
  }
}

// A line without a folder builds nothing: every option but help and the
// version needs a run, so options alone are a usage error, and most likely
// an option took the folder for its value. No arguments at all mean the
// window.
TEST(ParseCommandLine, OptionsWithoutAFolderAreAUsageError) {
  struct Case {
    std::vector<std::string> arguments;
    Mode mode;
    std::string error;
    PathStyle style = PathStyle::Posix;
  };
  const std::string none = "no FOLDER given";
  // The hint names the last value that was given as an argument of its own, even if other options
  // follow it, as "-n" does after "My Music". A value joined with "=" cannot be a misread folder,
  // so "--exclude=Music" gets the bare message. The option is quoted as typed, group and all:
  // "-vj", "4" blames "-vj". An empty argument still counts as a folder given, so that line
  // builds.
  const Case cases[] = {
      {{}, Mode::Window, ""},
      {{"-h"}, Mode::Help, ""},
      {{"--help"}, Mode::Help, ""},
      {{"--version"}, Mode::Version, ""},
      {{"-v", "--help"}, Mode::Help, ""},
      {{"--exclude", "Music", "--version"}, Mode::Version, ""},
      {{"-v"}, Mode::UsageError, none},
      {{"-q"}, Mode::UsageError, none},
      {{"-n"}, Mode::UsageError, none},
      {{"-s"}, Mode::UsageError, none},
      {{"-nvqs"}, Mode::UsageError, none},
      {{"--verbose", "--quiet", "--dry-run", "--include-subfolders"}, Mode::UsageError, none},
      {{"--bom"}, Mode::UsageError, none},
      {{"--no-bom"}, Mode::UsageError, none},
      {{"--prune"}, Mode::UsageError, none},
      {{"--slash", "--m3u", "--header"}, Mode::UsageError, none},
      {{"--no-ignore"}, Mode::UsageError, none},
      {{"--jobs=4"}, Mode::UsageError, none},
      {{"--exclude=Music"}, Mode::UsageError, none},
      {{"--"}, Mode::UsageError, none},
      {{"-v", "--"}, Mode::UsageError, none},
      // The folder taken for an option's value.
      {{"--exclude", "Music"}, Mode::UsageError, none + ": 'Music' was read as the value of '--exclude'"},
      {{"-v", "--exclude", "My Music", "-n"},
       Mode::UsageError,
       none + ": 'My Music' was read as the value of '--exclude'"},
      {{"--into", "/media/p/Playlists"},
       Mode::UsageError,
       none + ": '/media/p/Playlists' was read as the value of '--into'"},
      {{"-vj", "4"}, Mode::UsageError, none + ": '4' was read as the value of '-vj'"},
      {{"--uri", "--relative-to", "/srv/Music"},
       Mode::UsageError,
       none + ": '/srv/Music' was read as the value of '--relative-to'"},
      {{"--uri", "--absolute"}, Mode::UsageError, none},
      {{"--exclude", "a", "--exclude", "b"}, Mode::UsageError, none + ": 'b' was read as the value of '--exclude'"},
      // The first error counts: a bad value, an absolute GLOB.
      {{"-j", "0"}, Mode::UsageError, "invalid number of jobs '0' (give 1 to 256)"},
      {{"--exclude", "Z:\\Users\\me\\My Music"},
       Mode::UsageError,
       "option '--exclude': the GLOB 'Z:\\Users\\me\\My Music' is an absolute path; give the folder's path below "
       "FOLDER",
       PathStyle::Windows},
      {{"--exclude"}, Mode::UsageError, "option '--exclude' needs a GLOB"},
      // Arguments that may be folders are left to the file system.
      {{"-x"}, Mode::Build, ""},
      {{""}, Mode::Build, ""},
      {{"-v", "--", "-v"}, Mode::Build, ""},
  };
  for (const Case& c : cases) {
    const CommandLine parsed = ParseCommandLine(c.arguments, {}, c.style);
    const std::string what = ::testing::PrintToString(c.arguments);
    EXPECT_EQ(parsed.mode, c.mode) << what;
    // Compared for every row, not just the refused ones: window, help, version and build lines
    // must leave the error empty. For "-x" the doubt is therefore kept apart from this field.
    EXPECT_EQ(parsed.error, c.error) << what;
  }
}

TEST(ParseCommandLine, ReadsTheFoldersLeftOut) {
  struct Case {
    std::vector<std::string> arguments;
    std::vector<std::string> exclude;
    bool honourNoMedia;
    std::string error;  // a usage error, when there is one
    PathStyle style = PathStyle::Posix;
  };
  // Starts with the quote that closes the GLOB, so that a row can append it directly to the path
  // it expects in the message.
  const std::string absolute = "' is an absolute path; give the folder's path below FOLDER";
  const Case cases[] = {
      {{"a"}, {}, true, ""},
      {{"--exclude", "Podcasts", "a"}, {"Podcasts"}, true, ""},
      {{"a", "--exclude=Artist/Live*", "--exclude", "**/Demos/"}, {"Artist/Live*", "**/Demos/"}, true, ""},
      {{"--exclude", "-v", "a"}, {"-v"}, true, ""},  // the next argument, whatever it looks like
      {{"--exclude=", "a"}, {}, true, "option '--exclude': an empty GLOB names no folder"},
      {{"--exclude", "", "a"}, {}, true, "option '--exclude': an empty GLOB names no folder"},
      // A backslash is a name byte on Linux, and separates on Windows.
      {{"--exclude", "\\", "a"}, {"\\"}, true, ""},
      {{"--exclude", "/\\", "a"}, {"/\\"}, true, ""},
      {{"--exclude", "\\", "a"}, {}, true, "option '--exclude': the GLOB '\\' names no folder", PathStyle::Windows},
      {{"--exclude", "/\\", "a"}, {}, true, "option '--exclude': the GLOB '/\\' names no folder", PathStyle::Windows},
      {{"--exclude", "/", "a"}, {}, true, "option '--exclude': the GLOB '/' names no folder"},
      // A folder given where a GLOB was asked for names no folder below one.
      {{"--exclude", "/home/me/Music/Podcasts", "/home/me/Music"},
       {},
       true,
       "option '--exclude': the GLOB '/home/me/Music/Podcasts" + absolute},
      {{"--exclude=Z:\\Users\\me\\My Music", "a"},
       {},
       true,
       "option '--exclude': the GLOB 'Z:\\Users\\me\\My Music" + absolute},
      {{"--exclude", "Z:\\Users\\me\\My Music", "a"},
       {},
       true,
       "option '--exclude': the GLOB 'Z:\\Users\\me\\My Music" + absolute,
       PathStyle::Windows},
      {{"--exclude", "/Podcasts", "a"}, {"/Podcasts"}, true, ""},  // anchored at the root
      {{"--exclude", "\\Podcasts", "a"}, {"\\Podcasts"}, true, "", PathStyle::Windows},
      {{"a", "--exclude"}, {}, true, "option '--exclude' needs a GLOB"},
      {{"--exclude", "\xFF\xFE", "a"}, {"\xFF\xFE"}, true, ""},
      {{"--no-ignore", "a"}, {}, false, ""},
      {{"--", "--no-ignore", "--exclude", "x"}, {}, true, ""},
  };
  for (const Case& c : cases) {
    const CommandLine parsed = ParseCommandLine(c.arguments, {}, c.style);
    const std::string what =
        ::testing::PrintToString(c.arguments) + (c.style == PathStyle::Windows ? " on Windows" : " on Linux");
    EXPECT_EQ(parsed.mode, c.error.empty() ? Mode::Build : Mode::UsageError) << what;
    EXPECT_EQ(parsed.error, c.error) << what;
    // The lists and flags of a refused line are not compared, so the empty list in those rows says
    // nothing about what the parser leaves there.
    if (!c.error.empty()) continue;
    EXPECT_EQ(parsed.settings.exclude, c.exclude) << what;
    EXPECT_EQ(parsed.settings.honourNoMedia, c.honourNoMedia) << what;
    // After "--exclude" the next argument is used up as a value. If "-v" or "Podcasts" were looked
    // at again as an option or folder, this check or the one on the list would show it.
    EXPECT_TRUE(parsed.doubtful.empty()) << what;
  }
}

// Where the playlists go and the form they take, with a value given as the
// next argument or after '='.
TEST(ParseCommandLine, ReadsWhereAndHowPlaylistsAreWritten) {
  struct Case {
    std::vector<std::string> arguments;
    std::string into;
    std::vector<std::string> folders;
    // The order of these flags matters, because the rows fill them by position: the fourth true in
    // a row is includeSubfolders, reached only by writing out the three before it.
    bool slashes = false, m3uNames = false, extendedHeader = false, includeSubfolders = false;
    std::string error = {};  // a usage error, when there is one
  };
  // A value is taken before the argument is considered for any other role. In "--into", "--", "a"
  // the "--" is the folder to write to and does not end the options. The two spellings share one
  // setting, so whichever comes last wins. An empty value is refused in both spellings with the
  // same message as a missing one, unlike "--jobs=", which is called invalid. In the group "-vsn"
  // the "s" must take effect from the middle.
  const Case cases[] = {
      {{"a"}, "", {"a"}},
      {{"--into", "/srv/Lists", "a"}, "/srv/Lists", {"a"}},
      {{"--into=/srv/Lists", "a"}, "/srv/Lists", {"a"}},
      {{"a", "--into=\xE6\x97\xA5\xE6\x9C\xAC/Lists"}, "\xE6\x97\xA5\xE6\x9C\xAC/Lists", {"a"}},
      {{"--into=Lists=2", "a"}, "Lists=2", {"a"}},  // only the first '=' ends the name
      {{"--into==", "a"}, "=", {"a"}},
      {{"--into", "-v", "a"}, "-v", {"a"}},  // the next argument, whatever it looks like
      {{"--into", "--", "a"}, "--", {"a"}},
      {{"--into=/a", "--into", "/b", "a"}, "/b", {"a"}},  // the last one counts
      {{"--into", "/a", "--into=/b", "a"}, "/b", {"a"}},
      {{"--", "--into=/srv/Lists"}, "", {"--into=/srv/Lists"}},
      {{"--into=", "a"}, "", {}, false, false, false, false, "option '--into' needs a folder"},
      {{"--into", "", "a"}, "", {}, false, false, false, false, "option '--into' needs a folder"},
      {{"a", "--into"}, "", {}, false, false, false, false, "option '--into' needs a folder"},
      {{"--slash", "a"}, "", {"a"}, true},
      {{"--m3u", "a"}, "", {"a"}, false, true},
      {{"--header", "a"}, "", {"a"}, false, false, true},
      {{"-s", "a"}, "", {"a"}, false, false, false, true},
      {{"a", "--include-subfolders"}, "", {"a"}, false, false, false, true},
      {{"-vsn", "a"}, "", {"a"}, false, false, false, true},
      {{"--into=L", "--slash", "--m3u", "--header", "-s", "a"}, "L", {"a"}, true, true, true, true},
      {{"--", "--slash", "-s"}, "", {"--slash", "-s"}},
  };
  for (const Case& c : cases) {
    const CommandLine parsed = ParseCommandLine(c.arguments);
    const std::string what = ::testing::PrintToString(c.arguments);
    EXPECT_EQ(parsed.mode, c.error.empty() ? Mode::Build : Mode::UsageError) << what;
    EXPECT_EQ(parsed.error, c.error) << what;
    // A refused line is checked for its mode and message only; what it left in the other fields is
    // not promised.
    if (!c.error.empty()) continue;
    EXPECT_EQ(parsed.into, c.into) << what;
    EXPECT_EQ(parsed.folders, c.folders) << what;
    EXPECT_EQ(parsed.settings.slashes, c.slashes) << what;
    EXPECT_EQ(parsed.settings.m3uNames, c.m3uNames) << what;
    EXPECT_EQ(parsed.settings.extendedHeader, c.extendedHeader) << what;
    EXPECT_EQ(parsed.settings.includeSubfolders, c.includeSubfolders) << what;
    EXPECT_TRUE(parsed.doubtful.empty()) << what;
  }
}

// The form of each line: a URI, and where it leads from, with a folder given
// as the next argument or after '='. A line leads from one place only.
TEST(ParseCommandLine, ReadsTheFormOfEachLine) {
  struct Case {
    std::vector<std::string> arguments;
    bool uri = false;
    std::string relativeTo = {};
    bool absolute = false;
    std::string error = {};  // a usage error, when there is one
  };
  // "--absolute" and "--relative-to" exclude each other in whichever order they come, so the clash
  // cannot be found by looking only at what went before one of them. "--absolute" goes together
  // with "--uri" and "--into". In the row that starts with "--", both names are folders and
  // neither setting changes.
  const Case cases[] = {
      {{"a"}},
      {{"--uri", "a"}, true},
      {{"a", "--relative-to", "/srv/Music"}, false, "/srv/Music"},
      {{"--relative-to=/srv/My Music", "--uri", "a"}, true, "/srv/My Music"},
      {{"--relative-to", "-v", "a"}, false, "-v"},                      // the next argument, whatever it looks like
      {{"--relative-to=/a", "--relative-to", "/b", "a"}, false, "/b"},  // the last one counts
      {{"--absolute", "--uri", "--into", "L", "a"}, true, "", true},
      {{"--", "--uri", "--absolute"}},
      {{"--relative-to=", "a"}, false, "", false, "option '--relative-to' needs a folder"},
      {{"a", "--relative-to"}, false, "", false, "option '--relative-to' needs a folder"},
      {{"--absolute", "--relative-to", "/srv/Music", "a"},
       false,
       "",
       false,
       "options '--absolute' and '--relative-to' cannot be given together"},
      {{"--relative-to=/srv", "a", "--absolute"},
       false,
       "",
       false,
       "options '--absolute' and '--relative-to' cannot be given together"},
      {{"--uri=yes", "a"}},  // no value: a folder of that name, or unknown
  };
  for (const Case& c : cases) {
    const CommandLine parsed = ParseCommandLine(c.arguments);
    const std::string what = ::testing::PrintToString(c.arguments);
    EXPECT_EQ(parsed.mode, c.error.empty() ? Mode::Build : Mode::UsageError) << what;
    EXPECT_EQ(parsed.error, c.error) << what;
    if (!c.error.empty()) continue;
    EXPECT_EQ(parsed.settings.uriLines, c.uri) << what;
    EXPECT_EQ(parsed.settings.relativeTo, c.relativeTo) << what;
    EXPECT_EQ(parsed.settings.absoluteLines, c.absolute) << what;
  }
  // Checked apart from the table, whose loop does not look at doubtful. An option that takes no
  // value is not recognised with one, so "--uri=yes" is the single doubt and "a" is none.
  EXPECT_EQ(ParseCommandLine({"--uri=yes", "a"}).doubtful.size(), 1u);
}

// The lines and the order that come from the tracks' tags.
TEST(ParseCommandLine, ReadsWhatTheTagsGive) {
  struct Case {
    std::vector<std::string> arguments;
    bool trackInfo = false, albumOrder = false;
    std::string error = {};
  };
  // The order is matched exactly, including case, so "Tags" is refused. In "--order", "a" the
  // folder has been taken as the value, and the message is about the bad order and not about a
  // missing folder, because the first error counts. A later "--order name" must switch albumOrder
  // off again, not just leave it alone.
  const Case cases[] = {
      {{"a"}},
      {{"--extinf", "a"}, true},
      {{"--order", "tags", "a"}, false, true},
      {{"a", "--order=tags", "--extinf"}, true, true},
      {{"--order=tags", "--order", "name", "a"}},  // the last one counts
      {{"--order=Tags", "a"}, false, false, "invalid order 'Tags' for '--order' (give 'name' or 'tags')"},
      {{"--order=", "a"}, false, false, "invalid order '' for '--order' (give 'name' or 'tags')"},
      {{"--order", "a"}, false, false, "invalid order 'a' for '--order' (give 'name' or 'tags')"},
      {{"a", "--order"}, false, false, "option '--order' needs 'name' or 'tags'"},
      {{"--extinf"}, false, false, "no FOLDER given"},
  };
  for (const Case& c : cases) {
    const CommandLine parsed = ParseCommandLine(c.arguments);
    const std::string what = ::testing::PrintToString(c.arguments);
    EXPECT_EQ(parsed.mode, c.error.empty() ? Mode::Build : Mode::UsageError) << what;
    EXPECT_EQ(parsed.error, c.error) << what;
    if (!c.error.empty()) continue;
    EXPECT_EQ(parsed.settings.trackInfo, c.trackInfo) << what;
    EXPECT_EQ(parsed.settings.albumOrder, c.albumOrder) << what;
  }
}

// The watch's times, in seconds with fractions, given only with --watch.
TEST(ParseCommandLine, ReadsTheWatchAndItsTimes) {
  using std::chrono::milliseconds;
  struct Case {
    std::vector<std::string> arguments;
    bool watch = false;
    // These are also the defaults the parser must give when the options are absent: 2 seconds to
    // settle and 300 seconds, or five minutes, between polls.
    milliseconds settle{2000}, poll{300000};
    std::string error = {};  // a usage error, when there is one
  };
  // Seconds are stored as whole milliseconds: "0.5" becomes 500, and "1.0004", which is 1000.4 ms,
  // becomes 1000. Zero is allowed for --settle but not for --poll, so the two messages state
  // different ranges. A unit such as "2s", a "nan" and a value above the limit such as "1e9" are
  // all refused. Without "--watch" either time is an error even when its value is good.
  const Case cases[] = {
      {{"a"}},
      {{"--watch", "a"}, true},
      {{"a", "--watch", "--settle", "0.5", "--poll=60"}, true, milliseconds(500), milliseconds(60000)},
      {{"--watch", "--settle=0", "a"}, true, milliseconds(0)},
      {{"--watch", "--settle", "1.0004", "a"}, true, milliseconds(1000)},
      {{"--watch", "--poll", "0.25", "a"}, true, milliseconds(2000), milliseconds(250)},
      {{"--watch", "--settle=2", "--settle", "3", "a"}, true, milliseconds(3000)},  // the last one counts
      {{"--settle", "1", "a"}, false, {}, {}, "option '--settle' works only with '--watch'"},
      {{"--poll=9", "a"}, false, {}, {}, "option '--poll' works only with '--watch'"},
      {{"--watch", "--poll", "0", "a"},
       false,
       {},
       {},
       "invalid number of seconds '0' for '--poll' (give more than 0 to 31536000, fractions allowed)"},
      {{"--watch", "--settle=-1", "a"},
       false,
       {},
       {},
       "invalid number of seconds '-1' for '--settle' (give 0 to 31536000, fractions allowed)"},
      {{"--watch", "--settle", "2s", "a"},
       false,
       {},
       {},
       "invalid number of seconds '2s' for '--settle' (give 0 to 31536000, fractions allowed)"},
      {{"--watch", "--settle", "nan", "a"},
       false,
       {},
       {},
       "invalid number of seconds 'nan' for '--settle' (give 0 to 31536000, fractions allowed)"},
      {{"--watch", "--poll", "1e9", "a"},
       false,
       {},
       {},
       "invalid number of seconds '1e9' for '--poll' (give more than 0 to 31536000, fractions allowed)"},
      {{"a", "--watch", "--settle"}, false, {}, {}, "option '--settle' needs a number of seconds"},
      // The folder taken for the value is named, as for any option's value.
      {{"--watch", "--poll", "Music"},
       false,
       {},
       {},
       "invalid number of seconds 'Music' for '--poll' (give more than 0 to 31536000, fractions allowed)"},
  };
  for (const Case& c : cases) {
    const CommandLine parsed = ParseCommandLine(c.arguments);
    const std::string what = ::testing::PrintToString(c.arguments);
    EXPECT_EQ(parsed.mode, c.error.empty() ? Mode::Build : Mode::UsageError) << what;
    EXPECT_EQ(parsed.error, c.error) << what;
    // The empty braces in the refused rows make both times zero, not the defaults, so the
    // comparisons below must not run for them.
    if (!c.error.empty()) continue;
    EXPECT_EQ(parsed.watch, c.watch) << what;
    EXPECT_EQ(parsed.settle, c.settle) << what;
    EXPECT_EQ(parsed.poll, c.poll) << what;
  }
}

// What stops a run is said in the words of the system the program runs on.
TEST(UsageText, NamesWhatStopsARunOnItsOwnSystem) {
  struct Case {
    PathStyle style;
    std::vector<std::string> named;
    std::vector<std::string> unnamed;
  };
  // Each system is checked in both directions, since a shared text listing every way to stop would
  // pass the first list alone. "Ctrl-C" is expected on both systems and so appears in neither list
  // of unwanted words.
  const Case cases[] = {
      {PathStyle::Posix, {"Ctrl-C", "SIGTERM", "SIGHUP"}, {"Ctrl-Break", "console"}},
      {PathStyle::Windows, {"Ctrl-C", "Ctrl-Break", "closing the console"}, {"SIGTERM", "SIGHUP", "signal"}},
  };
  for (const Case& c : cases) {
    const std::string text = UsageText({}, c.style);
    // This searches for substrings and minds the case. An unwanted "signal" is thus also found
    // inside "signals", but a capitalised "Signal" would go unnoticed.
    for (const std::string& word : c.named) EXPECT_NE(text.find(word), std::string::npos) << word;
    for (const std::string& word : c.unnamed) EXPECT_EQ(text.find(word), std::string::npos) << word;
  }
}

}  // namespace
}  // namespace rivulist
