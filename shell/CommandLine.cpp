/*
 * Turns the argument list into a CommandLine value and produces the help and version texts.
 * ParseCommandLine walks the arguments once, hands what looks like an option to ReadOption, and
 * keeps the rest as folders; checks that involve several options run after the walk. ReadOption
 * works on a copy of the result and stores it back only when it knows the whole argument. Errors
 * are not thrown: Ask and Fail record them in `mode`, which ranks help and version above a usage
 * error and a usage error above a build. Nothing here touches the file system, so arguments that
 * could be either folder or option are left to the caller.
 */
#include "shell/CommandLine.h"

#include <charconv>
#include <chrono>
#include <cstdint>
#include <cstddef>
#include <optional>
#include <string_view>
#include <utility>

#include "playlist/FolderGlob.h"

#ifndef RIVULIST_VERSION
#error "The build gives the version (the project's, in CMakeLists.txt)"
#endif

namespace rivulist {

namespace {

// More threads than this only queue on the same disk or share.
constexpr unsigned kMostJobs = 256;

// Accepts plain decimal digits only. std::from_chars skips no blanks and takes no '+', and for an
// unsigned type no '-', so " 4", "+4" and "-4" all give nullopt, as does an empty text.
std::optional<unsigned> JobsValue(std::string_view text) {
  unsigned jobs = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), jobs);
  // The number must reach the end of the text: "4x" parses as 4 but stops at the 'x', and is
  // refused. A number too big for unsigned comes back as an error, not wrapped round into the
  // range.
  if (error != std::errc() || end != text.data() + text.size() || jobs < 1 || jobs > kMostJobs) return std::nullopt;
  return jobs;
}

// For "0" this gives "invalid number of jobs '0' (give 1 to 256)"; the limit comes from kMostJobs,
// so the message follows a change of it.
std::string BadJobs(std::string_view value) {
  return "invalid number of jobs '" + std::string(value) + "' (give 1 to " + std::to_string(kMostJobs) + ")";
}

// Longer than anyone waits for a change to settle or for a share's next
// check: a year.
constexpr double kMostSeconds = 365.0 * 24 * 60 * 60;

// Seconds as the user writes them ("2", "0.5"), to the millisecond.
std::optional<std::chrono::milliseconds> SecondsValue(std::string_view text, bool zeroAllowed) {
  double seconds = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), seconds);
  // Written as !(seconds >= 0) because from_chars also reads "nan", for which every such
  // comparison is false; `seconds < 0` would let it through. "inf" fails the upper bound. Both
  // must be gone before the cast below, which is undefined for a value that does not fit the
  // integer.
  if (error != std::errc() || end != text.data() + text.size() || !(seconds >= 0) || seconds > kMostSeconds) {
    return std::nullopt;
  }
  // Adding 0.5 before the cast cuts off the fraction rounds to the nearest millisecond: 0.0006 s
  // becomes 0.6 + 0.5 = 1.1, so 1 ms. A year is 31536000000 ms, more than 32 bits hold, hence the
  // 64-bit type.
  const auto time = std::chrono::milliseconds(static_cast<std::int64_t>(seconds * 1000 + 0.5));
  // Tested after rounding, so a positive value that rounds to nothing counts as zero too: 0.0004 s
  // gives 0.4 + 0.5 = 0.9, cut to 0 ms, and is refused where zero is not allowed.
  if (time.count() == 0 && !zeroAllowed) return std::nullopt;
  return time;
}

using Mode = CommandLine::Mode;

// A request for help or the version outweighs anything else on the line,
// and the first such request counts.
void Ask(CommandLine& commandLine, Mode mode) {
  // Replaces a usage error as well as a build, so "-j 0 --help" ends as Help. The error text
  // already stored then stays in `error`, which means something only in the mode UsageError.
  if (commandLine.mode != Mode::Help && commandLine.mode != Mode::Version) commandLine.mode = mode;
}

// The first usage error counts, unless help or the version was asked for.
void Fail(CommandLine& commandLine, std::string error) {
  // Only a line still in the mode Build can fail. This one test keeps the first error and also
  // protects a request for help, but it means Build must be set before anything is parsed.
  if (commandLine.mode != Mode::Build) return;
  commandLine.mode = Mode::UsageError;
  commandLine.error = std::move(error);
}

// Reads one argument that begins with '-' into `commandLine`. An option
// that takes a value may take the next argument, advancing `next`. Returns
// false, changing nothing, when the argument holds an option this program
// does not know; `unknown` then names it.
bool ReadOption(const std::vector<std::string>& arguments, PathStyle style, std::size_t& next, CommandLine& commandLine,
                std::string& unknown) {
  const std::string& argument = arguments[next];
  // All changes go into this copy. In "-vx" the 'v' is already set when the unknown 'x' turns up,
  // and dropping the copy undoes it, as the whole argument may turn out to be a folder's name.
  CommandLine read = commandLine;
  std::size_t consumed = next;
  // The option's value: after its '=' or in the next argument; none, said
  // as `what` it needs, when the line ends first.
  const auto takeValue = [&](std::optional<std::string_view> attached,
                             const char* what) -> std::optional<std::string_view> {
    // A value attached but empty, as in "--into=", is still a value: it comes back as an empty
    // text and the next argument is left alone.
    if (attached) return attached;
    // The next argument is taken whatever it looks like, so "--into --prune" reads "--prune" as
    // the folder, and even a "--" can be a value. The view returned points into `arguments`, which
    // outlives this call.
    if (consumed + 1 < arguments.size()) return arguments[++consumed];
    // Only the copy is marked as failed. The argument still counts as a known option, so
    // ReadOption returns true and the error reaches the caller through `mode` and `error`.
    Fail(read, "option '" + argument + "' needs " + what);
    return std::nullopt;
  };
  // A folder may not be empty, given after '=' or as the next argument.
  const auto takeFolder = [&](std::string_view name, std::optional<std::string_view> attached, std::string& folder) {
    // An option given again replaces the earlier folder. When no value was left on the line,
    // `folder` keeps what it had, and takeValue has already recorded the error.
    if (const std::optional<std::string_view> value = takeValue(attached, "a folder")) folder = *value;
    if (read.mode == Mode::Build && folder.empty()) Fail(read, "option '" + std::string(name) + "' needs a folder");
  };
  const auto takeJobs = [&](std::optional<std::string_view> attached) {
    const std::optional<std::string_view> value = takeValue(attached, "a number of jobs");
    if (!value) return;
    if (const auto jobs = JobsValue(*value)) {
      read.settings.jobs = *jobs;
    } else {
      Fail(read, BadJobs(*value));
    }
  };
  const auto takeExclude = [&](std::optional<std::string_view> attached) {
    const std::optional<std::string_view> value = takeValue(attached, "a GLOB");
    if (!value) return;
    const std::string glob(*value);
    // An empty answer means the GLOB can be used; any other text is the reason it cannot, and
    // becomes the end of the error message.
    if (const std::string why = WhyNoFolderGlob(glob, style); !why.empty()) {
      Fail(read, "option '--exclude': " + why);
      return;
    }
    // Each --exclude adds to the list, after any patterns the defaults brought, whereas the other
    // options that take a value replace the earlier one.
    read.settings.exclude.push_back(glob);
  };
  // `time` refers to a field of the copy `read` and is written only for a valid value. `name` is
  // there for the message alone, as --settle and --poll share this code and differ in whether zero
  // is allowed.
  const auto takeSeconds = [&](std::string_view name, std::optional<std::string_view> attached, bool zeroAllowed,
                               std::chrono::milliseconds& time) {
    const std::optional<std::string_view> value = takeValue(attached, "a number of seconds");
    if (!value) return;
    if (const auto seconds = SecondsValue(*value, zeroAllowed)) {
      time = *seconds;
    } else {
      Fail(read, "invalid number of seconds '" + std::string(*value) + "' for '" + std::string(name) + "' (give " +
                     (zeroAllowed ? "0" : "more than 0") + " to " + std::to_string(static_cast<long>(kMostSeconds)) +
                     ", fractions allowed)");
    }
  };

  if (argument.starts_with("--")) {
    // Without a '=', find gives npos and the name is the whole argument. For "--jobs=4" the name
    // is "--jobs", 6 of 8 characters, so hasValue is true and the value starts at 7. Only the
    // first '=' splits: "--into=a=b" names the folder "a=b".
    const std::string_view name = std::string_view(argument).substr(0, argument.find('='));
    const bool hasValue = name.size() != argument.size();
    const auto attached = [&]() -> std::optional<std::string_view> {
      if (!hasValue) return std::nullopt;
      return std::string_view(argument).substr(name.size() + 1);
    };
    if (name == "--settle") {
      takeSeconds(name, attached(), true, read.settle);
      // The flag is needed because the time alone cannot tell "--settle 2" from the default of
      // 2000 ms, and ParseCommandLine refuses the option without --watch in either case.
      read.settleGiven = true;
    } else if (name == "--poll") {
      takeSeconds(name, attached(), false, read.poll);
      read.pollGiven = true;
    } else if (name == "--jobs") {
      takeJobs(attached());
    } else if (name == "--into") {
      takeFolder(name, attached(), read.into);
    } else if (name == "--relative-to") {
      takeFolder(name, attached(), read.settings.relativeTo);
    } else if (name == "--exclude") {
      takeExclude(attached());
    } else if (name == "--order") {
      if (const std::optional<std::string_view> order = takeValue(attached(), "'name' or 'tags'")) {
        if (*order == "tags" || *order == "name") {
          // Sets the flag both ways, so a later "--order name" undoes an earlier "--order tags".
          read.settings.albumOrder = *order == "tags";
        } else {
          Fail(read, "invalid order '" + std::string(*order) + "' for '--order' (give 'name' or 'tags')");
        }
      }
    } else if (hasValue) {
      // The whole argument is named here, with its value, while for a group of short options only
      // the letter at fault is.
      unknown = argument;
      return false;
    } else if (name == "--bom") {
      // Both this and --no-bom write the same field, so the last of them on the line wins, over
      // the platform's default too.
      read.settings.byteOrderMark = true;
    } else if (name == "--no-bom") {
      read.settings.byteOrderMark = false;
    } else if (name == "--verbose") {
      read.verbose = true;
    } else if (name == "--quiet") {
      read.quiet = true;
    } else if (name == "--dry-run") {
      read.settings.dryRun = true;
    } else if (name == "--prune") {
      read.prune = true;
    } else if (name == "--watch") {
      read.watch = true;
    } else if (name == "--slash") {
      read.settings.slashes = true;
    } else if (name == "--m3u") {
      read.settings.m3uNames = true;
    } else if (name == "--header") {
      read.settings.extendedHeader = true;
    } else if (name == "--extinf") {
      read.settings.trackInfo = true;
    } else if (name == "--uri") {
      read.settings.uriLines = true;
    } else if (name == "--absolute") {
      read.settings.absoluteLines = true;
    } else if (name == "--include-subfolders") {
      read.settings.includeSubfolders = true;
    } else if (name == "--no-ignore") {
      read.settings.honourNoMedia = false;
    } else if (name == "--help") {
      Ask(read, Mode::Help);
    } else if (name == "--version") {
      Ask(read, Mode::Version);
    } else {
      unknown = argument;
      return false;
    }
  } else {
    // Starts after the '-'. The caller passes only arguments of two characters or more, so there
    // is at least one letter to read.
    for (std::size_t i = 1; i < argument.size(); ++i) {
      const char letter = argument[i];
      if (letter == 'v') {
        read.verbose = true;
      } else if (letter == 'q') {
        read.quiet = true;
      } else if (letter == 's') {
        read.settings.includeSubfolders = true;
      } else if (letter == 'n') {
        read.settings.dryRun = true;
      } else if (letter == 'h') {
        Ask(read, Mode::Help);
      } else if (letter == 'j') {
        // What follows the 'j' is its value, not more letters: in "-vj4" the 'j' is at 2 and the
        // rest is "4", while "-jv" fails with 'v' as a bad number. With nothing after it, as in
        // "-vj", the next argument is taken.
        const std::string_view rest = std::string_view(argument).substr(i + 1);
        takeJobs(rest.empty() ? std::nullopt : std::optional(rest));
        // The rest of the argument has been used up as the value; going on would read the digits
        // of "-j4" as option letters.
        break;
      } else {
        unknown = std::string("-") + letter;
        return false;
      }
    }
  }
  // The only place where the caller's state changes, reached only when the whole argument was
  // understood. An option with a bad value gets here too, carrying its usage error along.
  commandLine = std::move(read);
  // Stands on the last argument used, not after it, as the caller's loop steps on by itself.
  next = consumed;
  return true;
}

}  // namespace

// Never fails by itself: every outcome is in the returned `mode`. Build is not yet a promise that
// the line is good, for the caller must still check each entry of `doubtful` against the file
// system before it runs.
CommandLine ParseCommandLine(const std::vector<std::string>& arguments, const BuildSettings& defaults,
                             PathStyle style) {
  CommandLine commandLine;
  commandLine.settings = defaults;
  // Returns before Build is set, so the mode stays Window, the initial value, and the settings are
  // the defaults.
  if (arguments.empty()) return commandLine;
  // Set before the loop because Fail ignores errors in any other mode.
  commandLine.mode = Mode::Build;
  bool options = true;
  // The last option that took the next argument for its value, and that
  // value: where no folder is left, most likely the folder.
  std::string valueOf, value;
  // Read to the end even after an error: a later "--help" still counts.
  for (std::size_t i = 0; i < arguments.size(); ++i) {
    const std::string& argument = arguments[i];
    std::string unknown;
    // Remembers where the option stood; ReadOption moves `i` when it takes the next argument for a
    // value.
    const std::size_t at = i;
    if (options && argument == "--") {
      // Only the first "--" is dropped. After it every argument is a folder, a second "--"
      // included, and "--help" is no longer a request.
      options = false;
    } else if (options && style == PathStyle::Windows && argument == "/?") {
      Ask(commandLine, Mode::Help);
    } else if (!options || argument.size() < 2 || argument[0] != '-') {
      // A lone "-" names no option either: it is an argument like any other.
      commandLine.folders.push_back(argument);
    } else if (!ReadOption(arguments, style, i, commandLine, unknown)) {
      // Goes into both lists: into `folders` at its place in the order, should such a folder
      // exist, and into `doubtful` with the error to give if not. As it counts as a folder, a line
      // of just "--colour" is not answered with "no FOLDER given" below.
      commandLine.folders.push_back(argument);
      commandLine.doubtful.push_back({argument, "unknown option '" + unknown + "'"});
    } else if (i != at) {
      // True only for a value taken from the next argument. One written after '=' or right behind
      // "-j" cannot have swallowed a folder and is not remembered.
      valueOf = argument;
      value = arguments[i];
    }
  }
  // Every option but help and the version asks for a run, and a run without
  // a folder would do nothing and say it did well: "--exclude Music" has
  // taken the folder for its GLOB. Only no arguments at all mean the window.
  for (const auto& [given, name] :
       {std::pair{commandLine.settleGiven, "--settle"}, {commandLine.pollGiven, "--poll"}}) {
    // Checked after the loop, since --watch may come later on the line than --settle or --poll.
    // Here too the first error stands, so one found while reading the arguments is not replaced.
    if (given && !commandLine.watch) Fail(commandLine, "option '" + std::string(name) + "' works only with '--watch'");
  }
  // A line leads from one place only.
  if (commandLine.settings.absoluteLines && !commandLine.settings.relativeTo.empty()) {
    Fail(commandLine, "options '--absolute' and '--relative-to' cannot be given together");
  }
  if (commandLine.folders.empty()) {
    // For "--exclude Music" this says "no FOLDER given: 'Music' was read as the value of
    // '--exclude'".
    Fail(commandLine, valueOf.empty() ? std::string("no FOLDER given")
                                      : "no FOLDER given: '" + value + "' was read as the value of '" + valueOf + "'");
  }
  return commandLine;
}

// The text is put together at each call. The mark "(the default)" moves between --bom and --no-bom
// with `defaults`, and the limit and default of --jobs come from the constants. Other defaults are
// plain words: the 2 and 300 seconds must be kept in step with `settle` and `poll` in CommandLine
// by hand.
std::string UsageText(const BuildSettings& defaults, PathStyle style) {
  const char* const isDefault = " (the default)";
  return std::string(
             "Usage: rivulist [OPTION]... [--] FOLDER...\n"
             "       rivulist\n"
             "\n"
             "Writes an M3U8 playlist for every folder below each FOLDER that directly\n"
             "holds tracks, into FOLDER itself, named after the folder it lists, then\n"
             "exits. An argument that is no folder is reported, and the others are\n"
             "still built; an unknown option is an error.\n"
             "\n"
             "Without arguments, opens a window: choose a folder from its menu, or drop\n"
             "folders onto it, and it lists the playlists it wrote. If a playlist\n"
             "cannot be written while a display is available, the error is also shown\n"
             "in a dialog, and OK opens the window.\n"
             "\n"
             "  --bom          start each playlist with the UTF-8 byte-order mark, which\n"
             "                 portable and Windows players expect") +
         (defaults.byteOrderMark ? isDefault : "") +
         "\n"
         "  --no-bom       write no byte-order mark, for players that would read it\n"
         "                 as part of the first track" +
         (defaults.byteOrderMark ? "" : isDefault) +
         "\n"
         "  -v, --verbose  print one line per playlist, in writing order: its label,\n"
         "                 a tab, then 'new', 'changed' or 'unchanged' (or the error);\n"
         "                 with --prune also '<file name>\\tremoved'. This format stays.\n"
         "  -q, --quiet    show no status line and no summary; errors are still shown\n"
         "  -n, --dry-run  write, change and remove nothing; report as --verbose does\n"
         "                 what a run would do, and exit with its status\n"
         "  -j, --jobs N   list folders and prepare playlists on N threads (1 to " +
         std::to_string(kMostJobs) + ";\n                 default: " +
         (kDefaultJobs == kJobsFitTheDisk
              ? std::to_string(kRemoteJobs) + " on a share or a FUSE mount but a disk's,\n" +
                    "                 otherwise one a core it may use, at least " +
                    std::to_string(FirstJobsFor(StorageKind::Local, 1)) + ",\n                 up to " +
                    std::to_string(kRemoteJobs) + " as listings wait on the disk"
              : std::to_string(kDefaultJobs)) +
         "); 1 walks on one thread\n"
         "  --prune        after a run without errors, remove from each FOLDER (or\n"
         "                 from DIR with --into) the playlists this run did not\n"
         "                 write that Rivulist wrote earlier for that FOLDER, in any\n"
         "                 form: those of this run's extension for folders it\n"
         "                 visited, and those whose every track is gone\n"
         "  --watch        after the run, stay and keep the playlists current as the\n"
         "                 folders change, until stopped: once no change came for the\n"
         "                 settle time, only what changed is listed and written again\n"
         "  --settle SECONDS\n"
         "                 with --watch, the time without a change to wait for\n"
         "                 (default 2; fractions allowed)\n"
         "  --poll SECONDS with --watch, where changes cannot all be seen (a share, a\n"
         "                 FUSE mount but a disk's, the system's limit of watched\n"
         "                 folders reached), walk that FOLDER again this often\n"
         "                 (default 300; fractions allowed) and after each change seen\n"
         "  --into DIR     write every playlist into DIR instead of into its FOLDER,\n"
         "                 each line a path relative to DIR (\"../Music/A/1.mp3\"):\n"
         "                 a device's or server's playlists folder; DIR is made\n"
         "                 when missing, and is not walked when inside a FOLDER\n"
         "  --relative-to DIR\n"
         "                 write each line as a path relative to DIR instead of to\n"
         "                 the folder the playlist lies in: with --into, for a server\n"
         "                 that reads its playlists' lines from its music folder (MPD)\n"
         "  --absolute     write each line as the track's full path, from FOLDER's\n"
         "                 own with links followed; not with --relative-to\n"
         "  --uri          write each line as a URI reference, for players that read\n"
         "                 a line as a URL (VLC): '/' between folders on either\n"
         "                 system, and '#', '%', '?', spaces and every non-ASCII byte\n"
         "                 as %XX" +
         std::string(style == PathStyle::Windows ? "; a full path is a 'file:///D:/...' URI\n" : "\n") +
         "  --slash        write '/' between folders, which Linux players and music\n"
         "                 servers need; the Windows program writes '\\' without it,\n"
         "                 the Linux program '/' always\n"
         "  --m3u          name the playlists '.m3u' instead of '.m3u8', for players\n"
         "                 that know no other name (the bytes stay UTF-8)\n"
         "  --header       start each playlist with the line '#EXTM3U', for players\n"
         "                 that take only extended lists\n"
         "  --extinf       before each track's line, its length and titles from its\n"
         "                 tags: '#EXTINF:<seconds>,<artist> - <title>' (-1 where the\n"
         "                 length is unknown, the file's name where there is no\n"
         "                 title), after the header '#EXTM3U'\n"
         "  --order ORDER  the order of each folder's own tracks: 'name', in natural\n"
         "                 order of their names (the default), or 'tags', by their\n"
         "                 tags' disc and track numbers, tracks without after them\n"
         "  --exclude GLOB leave out each folder whose path below FOLDER matches GLOB,\n"
         "                 with everything below it; may be repeated. '*' and '?'\n"
         "                 match within a folder's name, '**' across folders, and a\n"
         "                 GLOB without '/' matches a name at any depth: 'Podcasts',\n"
         "                 'Artist/Live*', '**/Demos'; an absolute path ('/home/me/x',\n"
         "                 'Z:\\x') is refused. Letters match in their own case (on\n"
         "                 Windows in either)\n"
         "  --no-ignore    also walk the folders that hold an entry named '.nomedia',\n"
         "                 which are otherwise left out with everything below them\n"
         "  -s, --include-subfolders\n"
         "                 each playlist lists its folder's own tracks, then the lines\n"
         "                 of each subfolder's playlist, subfolders in the order a file\n"
         "                 manager shows them (CD2 before CD10); every folder with\n"
         "                 tracks below it gets one: a whole album of discs, an artist,\n"
         "                 the library\n"
         "  --             end of options: every later argument is a folder\n"
         "  -h, --help     show this text and build nothing, wherever it is given\n"
         "  --version      show the version and build nothing\n"
         "\n"
         "On a terminal, a status line on the standard error shows the progress and\n"
         "ends as a one-line summary.\n"
         "\n"
         "Exit status: 0; 1 when an argument is no folder, when a folder below could\n"
         "not be listed, when a playlist could not be written (unless OK in the\n"
         "dialog went on to the window), when a stale playlist could not be removed,\n"
         "or when no display can be opened for the window; 2 for a usage error.\n" +
         std::string(style == PathStyle::Windows
                         ? "Ctrl-C, Ctrl-Break and closing the console stop a run cleanly; the program\n"
                           "then ends as Windows ends a program stopped by them.\n"
                         : "Ctrl-C, SIGTERM and SIGHUP stop a run cleanly, then end it by the signal.\n");
}

// The literals are joined at compile time, so RIVULIST_VERSION must be defined as a quoted string.
// The line break is included, and callers print the text as it is.
std::string VersionText() { return "rivulist " RIVULIST_VERSION "\n"; }

}  // namespace rivulist
