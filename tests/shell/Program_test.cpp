// Runs the built program as a user would, in real folders.
#include <fcntl.h>
#include <pty.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <regex>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "tests/TempFolder.h"

namespace rivulist {
namespace {

using testing::TempFolder;

// A status of -1 stands for a run that did not exit by itself, for example one ended by the
// alarm's signal. The tests expect 0, 1 or 2, so a hung or crashed run fails their status check.
struct Outcome {
  int status = -1;
  std::string out;
  std::string err;
};

using Environment = std::vector<std::pair<const char*, const char*>>;

// The choice changes the expected bytes: a file keeps the program's "\n", while a terminal turns
// it into "\r\n". The progress and summary tests below use Terminal.
enum class Stderr { File, Terminal };

// Runs the program in `folder` with `arguments` and no display, so a run
// that would need a window cannot open one; `environment` may name a
// display or a window system for Qt after all. The standard error may be a
// pseudo-terminal, as in an interactive shell. A run that hangs is killed.
Outcome RunProgram(const std::string& folder, const std::vector<std::string>& arguments,
                   const Environment& environment = {}, Stderr stderrTo = Stderr::File,
                   const char* program = RIVULIST_PROGRAM) {
  // A folder apart from the tree under test, so the captured output cannot turn up among the files
  // that the program walks or the test checks.
  TempFolder capture;
  const std::string outPath = capture.root() + "out", errPath = capture.root() + "err";
  int terminal = -1, terminalSide = -1;
  // On success `terminal` is the side the test reads and `terminalSide` the one the program writes
  // to. For Stderr::File both stay -1, and the later code tells the two modes apart by that sign.
  if (stderrTo == Stderr::Terminal && ::openpty(&terminal, &terminalSide, nullptr, nullptr, nullptr) != 0) {
    ADD_FAILURE() << "no pseudo-terminal";
    return {};
  }
  // Between fork and exec the child is a copy of the test process. It leaves through _exit on
  // failure, so neither the destructors of its TempFolder copies nor the test framework's exit
  // handlers run twice.
  const pid_t child = ::fork();
  if (child == 0) {
    // Opened before the chdir below, so the paths mean the same here as in the parent.
    const int out = ::open(outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    const int err = terminalSide >= 0 ? terminalSide : ::open(errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    ::dup2(out, 1);
    ::dup2(err, 2);
    // The program has no use for the reading side and must not inherit it; its own side lives on
    // as descriptor 2.
    if (terminal >= 0) ::close(terminal);
    // 126 and 127 are the shell's numbers for a command that could not be run. They differ from
    // the 0, 1 and 2 that the tests expect, so a failed setup is not mistaken for the program's
    // own answer.
    if (::chdir(folder.c_str()) != 0) ::_exit(126);
    ::unsetenv("DISPLAY");
    ::unsetenv("WAYLAND_DISPLAY");
    ::unsetenv("QT_QPA_PLATFORM");
    // Set after the three variables are cleared; the other way round, a DISPLAY passed in by a
    // test would be wiped again. The alarm that follows survives the exec, and its signal ends a
    // program still running after 60 seconds.
    for (const auto& [name, value] : environment) ::setenv(name, value, 1);
    ::alarm(60);
    // execv takes pointers to non-const char but leaves the strings alone, which is what makes the
    // casts acceptable. The pointers lead into `arguments`, which is not changed before the exec.
    std::vector<char*> argv = {const_cast<char*>(program)};
    for (const std::string& argument : arguments) argv.push_back(const_cast<char*>(argument.c_str()));
    // execv finds the end of the list by this null pointer.
    argv.push_back(nullptr);
    ::execv(program, argv.data());
    ::_exit(127);
  }
  Outcome outcome;
  // The parent's copy of the terminal side has to be closed before reading. While it is open the
  // terminal still has a possible writer, so the last read would wait for ever instead of failing.
  if (terminal >= 0) {
    ::close(terminalSide);
    // Read as it comes, so the run never waits on a full terminal; the read
    // fails once the program and its terminal side are gone.
    char buffer[4096];
    // Ends on 0 as well as on -1, so the failing read at the program's end is the normal way out
    // of the loop.
    for (ssize_t n; (n = ::read(terminal, buffer, sizeof buffer)) > 0;) outcome.err.append(buffer, n);
    ::close(terminal);
  }
  // The captured files are read only after this wait, when the program has written all it will. In
  // terminal mode the loop above has already drained the output, so the program cannot be stuck on
  // a full terminal while the parent waits here.
  int status = 0;
  ::waitpid(child, &status, 0);
  // WEXITSTATUS has a meaning only after a normal exit; a run ended by a signal becomes -1.
  outcome.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  outcome.out = capture.Read("out");
  // In terminal mode no "err" file was created, and the text was already collected by the loop
  // above.
  if (terminal < 0) outcome.err = capture.Read("err");
  return outcome;
}

// The playlists in `folder` of the tree, sorted.
std::vector<std::string> PlaylistsIn(const TempFolder& tree, const std::string& folder) {
  std::vector<std::string> names;
  // Goes by the extension alone, so a folder or a link called X.m3u8 is listed too, while .m3u
  // files are not. Some tests rely on this to see a folder that stands in a playlist's way. A
  // missing folder makes the iterator throw, which fails the test.
  for (const auto& entry : std::filesystem::directory_iterator(tree.path() / folder)) {
    if (entry.path().extension() == ".m3u8") names.push_back(entry.path().filename().string());
  }
  // The iterator promises no order, so the names are sorted to compare with a fixed list.
  std::sort(names.begin(), names.end());
  return names;
}

// A missing file reads as empty, so a test can compare the state before and after a run even when
// the playlist does not exist yet.
std::string ReadIfThere(const TempFolder& tree, const std::string& relative) {
  return tree.Exists(relative) ? tree.Read(relative) : std::string();
}

// The lines of a report, sorted: pruning follows the folder's listing order.
std::vector<std::string> SortedLines(const std::string& text) {
  // Sorting is by byte value, and expected lists must be written in that order. "B\tnew" comes
  // before "B/C\tnew", as a tab (9) is less than a slash (47), and names starting with \xFF come
  // last.
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  std::sort(lines.begin(), lines.end());
  return lines;
}

// Shows the naming rules the later tests build on: the path below the root is joined with
// underscores, so Artist/Album becomes Artist_Album.m3u8, while tracks lying directly in the root
// go into a playlist named after the root. Lines are relative to the root and end in CR LF.
TEST(Program, BuildsTheFoldersItIsGivenAndExits) {
  TempFolder tree;
  tree.File("Music/Artist/Album/1.mp3");
  tree.File("Music/top.mp3");
  tree.File("Other/日本/2.mp3");
  const Outcome outcome = RunProgram(tree.str(), {"Music/", "Other"});
  EXPECT_EQ(outcome.status, 0);
  // Joined, so one check covers both streams: a successful run into files is silent unless a
  // report is asked for.
  EXPECT_EQ(outcome.out + outcome.err, "");
  EXPECT_EQ(tree.Read("Music/Artist_Album.m3u8"), "Artist/Album/1.mp3\r\n");
  EXPECT_EQ(tree.Read("Music/Music.m3u8"), "top.mp3\r\n");
  EXPECT_EQ(tree.Read("Other/日本.m3u8"), "日本/2.mp3\r\n");
}

// Every argument is meant as a folder: one that is not is said, in the
// system's words, and the other folders are still built.
TEST(Program, AnArgumentThatIsNoFolderIsReportedAndTheOthersAreBuilt) {
  TempFolder tree;
  tree.File("Music/a.mp3");
  tree.File("Other/b.mp3");
  tree.File("song.mp3");
  // The link exists but its target does not, so the expected message is the one for a missing
  // file.
  std::filesystem::create_symlink(tree.path() / "gone", tree.path() / "dangling");
  struct Case {
    std::string argument;
    std::string err;
  };
  // The whole error text is compared, so a row also rules out a second message or a summary. The
  // last row shows that a file named with a trailing slash is reported as missing, not as "Not a
  // folder".
  const Case cases[] = {
      {"Muisc", "rivulist: 'Muisc': No such file or directory\n"},
      {"song.mp3", "rivulist: 'song.mp3': Not a folder\n"},
      {"", "rivulist: '': No such file or directory\n"},
      {"dangling", "rivulist: 'dangling': No such file or directory\n"},
      {"Music/a.mp3/", "rivulist: 'Music/a.mp3/': No such file or directory\n"},
  };
  for (const Case& c : cases) {
    // The bad argument is tried first and last, so neither its position nor the folders around it
    // may change the result. The -v between the folders applies to both of them, including the one
    // before it.
    for (const std::vector<std::string>& arguments : {std::vector<std::string>{c.argument, "Music", "-v", "Other"},
                                                      std::vector<std::string>{"Music", "Other", "-v", c.argument}}) {
      const std::string what = ::testing::PrintToString(arguments);
      const Outcome outcome = RunProgram(tree.str(), arguments);
      EXPECT_EQ(outcome.status, 1) << what;
      EXPECT_EQ(outcome.err, c.err) << what;
      EXPECT_EQ(SortedLines(outcome.out), (std::vector<std::string>{"Music\tnew", "Other\tnew"})) << what;
      EXPECT_TRUE(tree.Playlists().empty()) << what;
      // Without the removal the next run would find both playlists up to date and report
      // "unchanged" where "new" is expected.
      std::filesystem::remove(tree.path() / "Music/Music.m3u8");
      std::filesystem::remove(tree.path() / "Other/Other.m3u8");
    }
  }
  // With nothing to build, the error is all there is.
  const Outcome alone = RunProgram(tree.str(), {"song.mp3"}, {}, Stderr::Terminal);
  EXPECT_EQ(alone.status, 1);
  // rfind with position 0 can match only at the very start, so the result 0 means that the text
  // begins with this message. The same idiom serves as a prefix check further down.
  EXPECT_EQ(alone.err.rfind("rivulist: 'song.mp3': Not a folder\r\n", 0), 0u) << alone.err;
}

// Which players read the mark is in the README; the Linux program leaves it
// out unless asked.
TEST(Program, TheMarkIsLeftOutUnlessAskedFor) {
  // The rows share one tree, so each run meets the playlist the row before left behind. Going from
  // the first row to the second, the tracks are the same and only the mark differs, and the file
  // must still be rewritten.
  TempFolder tree;
  tree.File("Music/a.mp3");
  struct Case {
    std::vector<std::string> options;
    std::string bytes;
  };
  // Where both options are given the later one wins. The literals with the mark are split in two
  // because a hex escape takes in as many hex digits as follow: in "\xBFa" the letter a of a.mp3
  // would become part of the escape.
  const Case cases[] = {
      {{}, "a.mp3\r\n"},
      {{"--bom"},
       "\xEF\xBB\xBF"
       "a.mp3\r\n"},
      {{"--no-bom"}, "a.mp3\r\n"},
      {{"--bom", "--no-bom"}, "a.mp3\r\n"},
      {{"--no-bom", "--bom"},
       "\xEF\xBB\xBF"
       "a.mp3\r\n"},
  };
  for (const Case& c : cases) {
    std::vector<std::string> arguments = c.options;
    arguments.push_back("Music");
    EXPECT_EQ(RunProgram(tree.str(), arguments).status, 0) << ::testing::PrintToString(arguments);
    EXPECT_EQ(tree.Read("Music/Music.m3u8"), c.bytes) << ::testing::PrintToString(arguments);
  }
}

TEST(Program, NamesTheCurrentFolderByItsRealName) {
  TempFolder tree;
  tree.File("Album/a.mp3");
  tree.File("Album/Disc/b.mp3");
  // "Disc/.." works only because Album has a folder Disc to go through, and it must lead to the
  // same name as the two plain spellings. Later rounds find the playlists of the first one in
  // place, so the checks are about names and contents, not about new files.
  for (const char* argument : {".", "./", "Disc/.."}) {
    // Run from inside the album, so the folder is named only relatively.
    EXPECT_EQ(RunProgram(tree.root() + "Album", {argument}).status, 0) << argument;
    EXPECT_EQ(tree.Read("Album/Album.m3u8"), "a.mp3\r\n") << argument;
    EXPECT_TRUE(tree.Exists("Album/Disc.m3u8")) << argument;
    // These are the names that would come from using the argument as it stands: "." plus ".m3u8"
    // gives "..m3u8", and an empty last part gives ".m3u8".
    EXPECT_FALSE(tree.Exists("Album/..m3u8")) << argument;
    EXPECT_FALSE(tree.Exists("Album/.m3u8")) << argument;
  }
}

TEST(Program, HelpAndVersionPrintAndWriteNothingWhereverTheyAre) {
  TempFolder tree;
  tree.File("Music/a.mp3");
  // Taken once as the reference for the rows below, so the wording of either text can change
  // without touching the table. Only a few words are checked directly.
  const std::string help = RunProgram(tree.str(), {"--help"}).out;
  const std::string version = RunProgram(tree.str(), {"--version"}).out;
  EXPECT_NE(help.find("--no-bom"), std::string::npos);
  EXPECT_NE(help.find("--bom"), std::string::npos);
  EXPECT_NE(help.find("window"), std::string::npos);
  EXPECT_EQ(version.rfind("rivulist ", 0), 0u) << version;
  struct Case {
    std::vector<std::string> arguments;
    // Refers to `help` or `version` above, which live until the test ends.
    const std::string& out;
  };
  // Asking for help or the version wins over whatever else is on the line: a missing folder, an
  // unknown option, a job count of 0. Between the two, the first one given decides, as the last
  // row shows. "-nvh" has the letter inside a cluster.
  const Case cases[] = {
      {{"-h"}, help},
      {{"--help", "Music"}, help},
      {{"Music", "--help"}, help},
      {{"-v", "Music", "-h", "missing"}, help},
      {{"-nvh", "Music"}, help},
      {{"--prune", "Music", "--version"}, version},
      {{"--version", "-v", "Music"}, version},
      {{"-x", "Music", "--help"}, help},
      {{"-j", "0", "Music", "--version"}, version},
      {{"--version", "Music", "--help"}, version},
  };
  for (const Case& c : cases) {
    const std::string what = ::testing::PrintToString(c.arguments);
    // Run on a terminal because progress and the summary are shown there; an empty err then proves
    // that no walk was reported.
    const Outcome outcome = RunProgram(tree.str(), c.arguments, {}, Stderr::Terminal);
    EXPECT_EQ(outcome.status, 0) << what;
    EXPECT_EQ(outcome.out, c.out) << what;
    EXPECT_EQ(outcome.err, "") << what;
    EXPECT_TRUE(tree.Playlists().empty()) << what;
    // The folder named beside the option must not have been built either.
    EXPECT_FALSE(tree.Exists("Music/Music.m3u8")) << what;
  }
  // After "--" it is a folder's name like any other.
  const Outcome folder = RunProgram(tree.str(), {"Music", "--", "--help"});
  // The status is 1 for the missing folder, not 0 for a help request, and Music, named before the
  // "--", is built as usual.
  EXPECT_EQ(folder.status, 1);
  EXPECT_EQ(folder.err, "rivulist: '--help': No such file or directory\n");
  EXPECT_TRUE(tree.Exists("Music/Music.m3u8"));
}

TEST(Program, ASuccessfulRunShowsNoWindowEvenWithADisplay) {
  // The offscreen platform of Qt needs no display server, so here a window really could open. With
  // no platform set, the missing display might hide such a mistake behind an error.
  TempFolder tree;
  tree.File("Music/a.mp3");
  // Were a window opened, nobody would close it and the run would hang.
  const Outcome outcome = RunProgram(tree.str(), {"Music"}, {{"QT_QPA_PLATFORM", "offscreen"}});
  // A run stuck in a window would be ended by the alarm and come out as -1.
  EXPECT_EQ(outcome.status, 0);
  EXPECT_EQ(outcome.out + outcome.err, "");
  EXPECT_TRUE(tree.Exists("Music/Music.m3u8"));
}

// No X server answers at display 32766: a DISPLAY left from a closed session.
const Environment kNoDisplay = {}, kDeadDisplay = {{"DISPLAY", ":32766"}};

TEST(Program, TheWindowWithoutADisplayIsAClearError) {
  TempFolder tree;
  tree.File("a.mp3");
  // No arguments at all is what asks for the window. An unset DISPLAY and one that leads nowhere
  // must end in the same kind of message.
  for (const Environment& environment : {kNoDisplay, kDeadDisplay}) {
    const Outcome outcome = RunProgram(tree.str(), {}, environment);
    EXPECT_EQ(outcome.status, 1);
    // Only the beginning is compared, which leaves the rest of the message free.
    EXPECT_EQ(outcome.err.rfind("rivulist: no display", 0), 0u) << outcome.err;
    EXPECT_TRUE(tree.Playlists().empty());
  }
}

// The window is a module beside the program: a program copied alone says
// what it misses, where a program that found it would say there is no
// display.
TEST(Program, TheWindowWithoutItsModuleIsAClearError) {
  TempFolder tree;
  tree.File("a.mp3");
  // The copy lies in a fresh folder without the module beside it. copy_file carries the permission
  // bits over, so the copy can be executed.
  const std::filesystem::path alone = tree.path() / "rivulist";
  std::filesystem::copy_file(RIVULIST_PROGRAM, alone);
  // There is no display here either, so two errors are possible, and the one about the module has
  // to come first.
  const Outcome outcome = RunProgram(tree.str(), {}, kNoDisplay, Stderr::File, alone.c_str());
  EXPECT_EQ(outcome.status, 1);
  EXPECT_EQ(outcome.err.rfind("rivulist: cannot load the window: ", 0), 0u) << outcome.err;
  // The words between the prefix and the module's name are left open; the name must be there so a
  // user knows which file to put back.
  EXPECT_NE(outcome.err.find("rivulist-window.so"), std::string::npos) << outcome.err;
  EXPECT_TRUE(tree.Playlists().empty());
}

TEST(Program, AFailedPlaylistIsReportedWithoutADisplay) {
  TempFolder tree;
  tree.File("Music/A/a.mp3");
  tree.File("Music/B/b.mp3");
  tree.File("Other/c.mp3");
  tree.Folder("Music/B.m3u8");  // takes the name of B's playlist
  // The second round runs on what the first one left, and the folder in the way is still there, so
  // the same message is due. A dead display must not change how a run with folders reports its
  // failure.
  for (const Environment& environment : {kNoDisplay, kDeadDisplay}) {
    const Outcome outcome = RunProgram(tree.str(), {"Music", "Other"}, environment);
    EXPECT_EQ(outcome.status, 1);
    EXPECT_EQ(outcome.err, "rivulist: Unable to create file \"Music/B.m3u8\": Not a regular file\n");
    EXPECT_TRUE(tree.Playlists().empty());
    // Unlike an argument that is no folder, a playlist that cannot be written ends the whole run,
    // so Other, the later argument, is not built.
    EXPECT_FALSE(tree.Exists("Other/Other.m3u8")) << "the remaining arguments are abandoned";
  }
}

TEST(Program, ErrorsSayWhyTheSystemRefused) {
  TempFolder tree;
  // 250 bytes fit the usual Linux limit of 255 for one name, so the folder itself can be made. Its
  // playlist's name cannot: "Very_" (5) plus 250 plus ".m3u8" (5) is 260.
  const std::string longName(250, 'x');
  tree.File("Music/Very/" + longName + "/a.mp3");  // its playlist's name is too long for the disk
  const Outcome outcome = RunProgram(tree.str(), {"Music"});
  EXPECT_EQ(outcome.status, 1);
  EXPECT_EQ(outcome.err, "rivulist: Unable to create file \"Music/Very_" + longName + ".m3u8\": File name too long\n");
  EXPECT_TRUE(tree.Playlists().empty());
}

TEST(Program, VerboseAndDryRunReportEachPlaylistInWritingOrder) {
  TempFolder tree;
  tree.File("Music/A/B/b.mp3");
  tree.File("Music/A/a.mp3");
  tree.File("Music/top.mp3");
  struct Step {
    std::vector<std::string> arguments;
    std::string out;
    const char* change;  // a track added before the step, if any
  };
  // The steps build on each other, so their order matters. The first is a dry run, hence the
  // second still reports "new". new.mp3 arrives in the fourth, again a dry run, so Music stays
  // "changed" in the fifth and is rewritten only by the sixth. In each report a folder comes after
  // its subfolders: A/B, then A, then the root.
  const Step steps[] = {
      {{"-n", "Music"}, "A/B\tnew\nA\tnew\nMusic\tnew\n", nullptr},
      {{"-v", "Music"}, "A/B\tnew\nA\tnew\nMusic\tnew\n", nullptr},
      {{"Music", "--verbose", "-j", "1"}, "A/B\tunchanged\nA\tchanged\nMusic\tunchanged\n", "Music/A/c.mp3"},
      {{"--dry-run", "Music"}, "A/B\tunchanged\nA\tunchanged\nMusic\tchanged\n", "Music/new.mp3"},
      {{"-nv", "Music"}, "A/B\tunchanged\nA\tunchanged\nMusic\tchanged\n", nullptr},
      {{"-vj4", "Music"}, "A/B\tunchanged\nA\tunchanged\nMusic\tchanged\n", nullptr},
      {{"Music"}, "", nullptr},
  };
  for (const Step& step : steps) {
    const std::string what = ::testing::PrintToString(step.arguments);
    if (step.change != nullptr) tree.File(step.change);
    // Read after the step's track is added and before the run, so a difference afterwards can come
    // only from the program.
    const std::string before = ReadIfThere(tree, "Music/Music.m3u8") + ReadIfThere(tree, "Music/A.m3u8");
    const Outcome outcome = RunProgram(tree.str(), step.arguments);
    EXPECT_EQ(outcome.status, 0) << what;
    EXPECT_EQ(outcome.out, step.out) << what;
    EXPECT_EQ(outcome.err, "") << what;
    // Looks at the first argument only, so a dry-run row has to put its option there, or the check
    // below is skipped for it.
    const bool dryRun = step.arguments[0] == "-n" || step.arguments[0] == "-nv" || step.arguments[0] == "--dry-run";
    if (dryRun) {
      EXPECT_EQ(ReadIfThere(tree, "Music/Music.m3u8") + ReadIfThere(tree, "Music/A.m3u8"), before)
          << what << " changed a playlist";
    }
  }
  EXPECT_EQ(PlaylistsIn(tree, "Music"), (std::vector<std::string>{"A.m3u8", "A_B.m3u8", "Music.m3u8"}));
  // Proves that the sixth step really wrote: the track added for the fourth step is in the file.
  EXPECT_EQ(tree.Read("Music/Music.m3u8"), "new.mp3\r\ntop.mp3\r\n");
}

// Where folders flatten to one name (A/B and A_B), the later playlist
// replaces the earlier one within the run; a dry run must foresee that,
// though it writes nothing. Each step's dry run prints what its real run
// then prints, on one thread and on several.
TEST(Program, ADryRunPrintsWhatTheRunThenPrintsAlsoWhereNamesCollide) {
  // Each job count gets a tree of its own, so the second round starts from "fresh" as well.
  for (const char* jobs : {"1", "4"}) {
    TempFolder tree;
    // A/B and A_B both lead to A_B.m3u8, but with different bytes, "A/B/1.mp3" against
    // "A_B/1.mp3". Whichever is written second therefore finds other contents, even when nothing
    // changed since the last run.
    tree.File("Music/A/B/1.mp3");
    tree.File("Music/A_B/1.mp3");  // bytes of its own: "A_B/1.mp3"
    tree.File("Music/C/D/x.mp3");
    tree.File("Music/C_D/y.mp3");
    tree.File("Music/日本/曲/z.mp3");
    tree.File("Music/日本_曲/z.mp3");
    struct Step {
      const char* name;
      // The lambdas hold `tree` by reference, which is sound because the table lives in the same
      // round of the loop as the tree.
      std::function<void()> change;
    };
    // Each step starts from the playlists the previous real run left. Removing y.mp3 leaves C_D
    // without a track, so from then on C/D is the only one of its pair with something to write.
    const Step steps[] = {
        {"fresh", [] {}},
        {"rerun", [] {}},
        {"changed: one of a pair gains a track", [&] { tree.File("Music/A/B/2.mp3"); }},
        {"changed: the later one loses its track", [&] { std::filesystem::remove(tree.path() / "Music/C_D/y.mp3"); }},
        {"changed: the earlier one now writes what the later one writes",
         [&] { std::filesystem::remove(tree.path() / "Music/A/B/2.mp3"); }},
        {"rerun after the changes", [] {}},
    };
    for (const Step& step : steps) {
      const std::string what = std::string(step.name) + " with " + jobs + " jobs";
      step.change();
      // Taken after the change and before the dry run, so the comparison shows whether the dry run
      // added or removed a playlist. It covers names, not contents.
      const auto before = PlaylistsIn(tree, "Music");
      const Outcome dryRun = RunProgram(tree.str(), {"-n", "-v", "-j", jobs, "Music"});
      EXPECT_EQ(PlaylistsIn(tree, "Music"), before) << what;
      const Outcome run = RunProgram(tree.str(), {"-v", "-j", jobs, "Music"});
      EXPECT_EQ(dryRun.status, 0) << what;
      EXPECT_EQ(run.status, 0) << what;
      // Compared unsorted: the order of the lines has to agree too, with four jobs as with one.
      EXPECT_EQ(dryRun.out, run.out) << what;
      // Keeps the comparison above from passing on two empty reports.
      EXPECT_NE(run.out.find("A_B\t"), std::string::npos) << what;
    }
  }
}

// A dry run is the run with its last step held back: it says what the run
// says, stops where the run stops, and ends with the run's status.
TEST(Program, ADryRunEndsWhereTheRunEndsWithItsStatus) {
  // Two equal trees, because the real run changes the one it works on and the dry run has to start
  // from the same state.
  TempFolder real, dry;
  for (TempFolder* tree : {&real, &dry}) {
    for (const char* folder : {"A", "B", "C", "D"}) tree->File("Music/" + std::string(folder) + "/1.mp3");
    // A folder holding the name of C's playlist makes the run fail partway, with A, B and D as
    // ordinary folders around it.
    tree->Folder("Music/C.m3u8");
  }
  const Outcome run = RunProgram(real.str(), {"-v", "Music"});
  const Outcome dryRun = RunProgram(dry.str(), {"-n", "Music"});
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(dryRun.status, run.status);
  EXPECT_EQ(dryRun.out, run.out);
  EXPECT_EQ(dryRun.err, run.err);
  // With a report asked for, the failure shows up twice: on stdout in the folder's own line, and
  // on stderr as the program's error.
  EXPECT_NE(run.out.find("C\tUnable to create file \"Music/C.m3u8\": Not a regular file"), std::string::npos)
      << run.out;
  EXPECT_EQ(run.err, "rivulist: Unable to create file \"Music/C.m3u8\": Not a regular file\n");
  EXPECT_EQ(PlaylistsIn(dry, "Music"), std::vector<std::string>{"C.m3u8"}) << "only the folder in the way";
}

// One tree holding every kind of playlist a root may have beside the ones
// this run writes.
struct PruneTree {
  // The tests change this tree while they run, so each makes its own instance.
  TempFolder tree;
  // Most entries would be stale but for one property, so a failing test points to the rule that
  // broke. Gone.m3u8 and NoMark.m3u8 are the two that a prune has to remove.
  PruneTree() {
    tree.File("Music/Live/1.mp3");
    tree.File("Music/Live.m3u8", "Gone/1.mp3\r\n");  // rewritten by the run, so not stale
    // With the mark, and with a track whose name starts with '#'. The "./" in front keeps the '#'
    // from starting the line, where a player would read a comment. The prune must still see this
    // as a playlist of plain track lines.
    tree.File("Music/Gone.m3u8",
              "\xEF\xBB\xBF"
              "Gone/1.mp3\r\n./#2.mp3\r\n");
    // The same without the mark and with a name beyond ASCII; neither may keep the playlist from
    // being recognized as stale.
    tree.File("Music/NoMark.m3u8", "Old/\xE6\x97\xA5\xE6\x9C\xAC.flac\r\n");
    // Its one track is gone, but the #PLAYLIST line and the rest of its form mark it as somebody's
    // own work, so it stays.
    tree.File("Music/Hand.m3u8", "#EXTM3U\r\n#PLAYLIST:Mine\r\n#EXTINF:1,x\r\nGone/1.mp3\r\n");
    // One missing track is not enough: Live/1.mp3 is still there, so the playlist is kept.
    tree.File("Music/Partly.m3u8", "Gone/1.mp3\r\nLive/1.mp3\r\n");
    tree.File("Music/Windows.m3u8", "Live\\1.mp3\r\n");  // the Windows program's layout
    // The line leads out of the root, so its missing track does not make the playlist stale for
    // this root.
    tree.File("Music/Outside.m3u8", "../Other/1.mp3\r\n");
    // Differs from a removable playlist only in its line end, a lone LF where the program writes
    // CR LF.
    tree.File("Music/Edited.m3u8", "Gone/1.mp3\n");
    // The contents would qualify, but the extension is not that of a playlist.
    tree.File("Music/notes.txt", "Gone/1.mp3\r\n");
    tree.File("elsewhere.m3u8", "Gone/1.mp3\r\n");
    // The target, outside the root, would itself count as stale. The prune must neither remove the
    // link nor reach through it.
    std::filesystem::create_symlink(tree.path() / "elsewhere.m3u8", tree.path() / "Music/Link.m3u8");
    tree.Folder("Music/Folder.m3u8");
  }
  // What is left in Music after a prune, in the byte order of PlaylistsIn. An entry added in the
  // constructor has to be added here too, unless the prune should remove it. notes.txt is missing
  // because PlaylistsIn lists only .m3u8 names.
  const std::vector<std::string> kept = {"Edited.m3u8", "Folder.m3u8",  "Hand.m3u8",   "Link.m3u8",
                                         "Live.m3u8",   "Outside.m3u8", "Partly.m3u8", "Windows.m3u8"};
};

TEST(Program, PruneRemovesOnlyOurPlaylistsWhoseTracksAreAllGone) {
  PruneTree music;
  TempFolder& tree = music.tree;
  // The dry run goes first, while the tree is untouched. The extra slash must not disturb how the
  // playlists beside the tracks are found.
  const Outcome dryRun = RunProgram(tree.str(), {"--prune", "-n", "Music//"});
  EXPECT_EQ(dryRun.status, 0);
  // Written playlists are reported by folder, removed ones by file name, as their folder may no
  // longer exist. Live is "changed" because its old line named Gone/1.mp3.
  EXPECT_EQ(SortedLines(dryRun.out),
            (std::vector<std::string>{"Gone.m3u8\tremoved", "Live\tchanged", "NoMark.m3u8\tremoved"}));
  EXPECT_TRUE(tree.Exists("Music/Gone.m3u8") && tree.Exists("Music/NoMark.m3u8")) << "a dry run removes nothing";

  const Outcome run = RunProgram(tree.str(), {"Music", "--prune"});
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(run.out + run.err, "");
  // Comparing the full list catches both mistakes at once: a stale playlist left over and a good
  // one removed.
  EXPECT_EQ(PlaylistsIn(tree, "Music"), music.kept);
  EXPECT_EQ(tree.Read("Music/Live.m3u8"), "Live/1.mp3\r\n");
  EXPECT_EQ(tree.Read("elsewhere.m3u8"), "Gone/1.mp3\r\n") << "a link is never followed";
  EXPECT_TRUE(tree.Exists("Music/notes.txt"));

  const Outcome again = RunProgram(tree.str(), {"-v", "--prune", "Music"});
  EXPECT_EQ(again.out, "Live\tunchanged\n") << "nothing more is stale";
}

TEST(Program, AFailedRunPrunesNothing) {
  // -v makes this a real run with a report and -n a dry one; both must hold back the prune after a
  // failure.
  for (const char* dryRun : {"-v", "-n"}) {
    PruneTree music;
    TempFolder& tree = music.tree;
    // The file has to go first, as a folder cannot take a name that is in use.
    std::filesystem::remove(tree.path() / "Music/Live.m3u8");
    tree.Folder("Music/Live.m3u8");  // Live's playlist cannot be written
    const Outcome outcome = RunProgram(tree.str(), {"--prune", dryRun, "Music"});
    EXPECT_EQ(outcome.status, 1) << dryRun;
    EXPECT_EQ(outcome.out.find("removed"), std::string::npos) << dryRun << ": " << outcome.out;
    EXPECT_TRUE(tree.Exists("Music/Gone.m3u8") && tree.Exists("Music/NoMark.m3u8")) << dryRun;
  }
}

// Several prunes of one root at once each find the stale playlists the
// others are removing: a playlist gone before its turn counts as removed.
TEST(Program, ConcurrentPrunesRemoveEveryStalePlaylistWithoutAnError) {
  TempFolder tree;
  tree.File("Music/Live/1.mp3");
  // Enough files to keep the runs busy at the same time, so that they meet over the same names.
  constexpr int kStale = 3000;
  for (int i = 0; i < kStale; ++i) tree.File("Music/Gone " + std::to_string(i) + ".m3u8", "Gone/1.mp3\r\n");
  constexpr int kRuns = 3;
  TempFolder capture;
  std::vector<pid_t> children;
  // RunProgram waits for its program to end, so it would run these one after the other; the
  // children are started by hand instead.
  for (int run = 0; run < kRuns; ++run) {
    const std::string err = capture.root() + "err" + std::to_string(run);
    const pid_t child = ::fork();
    if (child == 0) {
      // Both streams go into one file per run, which must stay empty: a report or an error would
      // show there.
      const int fd = ::open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
      ::dup2(fd, 1);
      ::dup2(fd, 2);
      if (::chdir(tree.str().c_str()) != 0) ::_exit(126);
      ::alarm(60);
      ::execl(RIVULIST_PROGRAM, RIVULIST_PROGRAM, "--prune", "Music", static_cast<char*>(nullptr));
      ::_exit(127);
    }
    children.push_back(child);
  }
  // Waiting begins only when all the children have been started, or they would not overlap.
  for (int run = 0; run < kRuns; ++run) {
    int status = 0;
    ::waitpid(children[run], &status, 0);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "run " << run << " status " << status;
    EXPECT_EQ(capture.Read("err" + std::to_string(run)), "") << "run " << run;
  }
  EXPECT_EQ(PlaylistsIn(tree, "Music"), std::vector<std::string>{"Live.m3u8"});
  // PlaylistsIn sees only .m3u8 names, so anything else the runs might leave in the folder needs a
  // walk of its own.
  for (const auto& entry : std::filesystem::directory_iterator(tree.path() / "Music")) {
    EXPECT_FALSE(entry.path().filename().string().starts_with(".rivulist-")) << "left behind: " << entry.path();
  }
}

TEST(Program, UnknownOptionsAreUsageErrorsUnlessAFolderHasTheirName) {
  TempFolder tree;
  tree.File("Music/a.mp3");
  // A folder whose name looks like the options -o, -d, -d, to test which reading wins.
  tree.File("-odd/b.mp3");
  const std::string hint = "Try 'rivulist --help'.\n";
  struct Case {
    std::vector<std::string> arguments;
    int status;
    std::string err;
    std::vector<std::string> playlists;  // in Music/ and -odd/ after the run
  };
  // Two kinds of failure: a usage error gives 2 and builds nothing, not even the good folder
  // beside it, while a missing folder gives 1 and the others are built. In "-vx" the message names
  // the x alone. "-odd" is taken as a folder because one exists, and after "--" even "--prune" is
  // a folder's name.
  const Case cases[] = {
      {{"-x", "Music"}, 2, "rivulist: unknown option '-x'\n" + hint, {}},
      {{"Music", "-vx"}, 2, "rivulist: unknown option '-x'\n" + hint, {}},
      {{"Music", "--verbos"}, 2, "rivulist: unknown option '--verbos'\n" + hint, {}},
      {{"-j", "none", "Music"}, 2, "rivulist: invalid number of jobs 'none' (give 1 to 256)\n" + hint, {}},
      {{"Music", "-j"}, 2, "rivulist: option '-j' needs a number of jobs\n" + hint, {}},
      {{"-odd"}, 0, "", {"-odd.m3u8"}},
      {{"--", "-odd", "--prune"}, 1, "rivulist: '--prune': No such file or directory\n", {"-odd.m3u8"}},
      {{"missing", "Music", "-"},
       1,
       "rivulist: 'missing': No such file or directory\nrivulist: '-': No such file or directory\n",
       {"Music.m3u8"}},
  };
  for (const Case& c : cases) {
    const std::string what = ::testing::PrintToString(c.arguments);
    const Outcome outcome = RunProgram(tree.str(), c.arguments);
    EXPECT_EQ(outcome.status, c.status) << what;
    EXPECT_EQ(outcome.err, c.err) << what;
    EXPECT_EQ(outcome.out, "") << what;
    std::vector<std::string> playlists;
    // The entries are playlists, not folders, and they are collected in this order, which an
    // expected list with both names would have to follow.
    for (const char* folder : {"Music/Music.m3u8", "-odd/-odd.m3u8"}) {
      if (tree.Exists(folder)) playlists.push_back(std::filesystem::path(folder).filename().string());
    }
    EXPECT_EQ(playlists, c.playlists) << what;
    // Each row must start without playlists. Removing one that is not there is no error for
    // std::filesystem::remove.
    std::filesystem::remove(tree.path() / "Music/Music.m3u8");
    std::filesystem::remove(tree.path() / "-odd/-odd.m3u8");
  }
}

// Options need a folder to run on: alone they build nothing, which must
// not pass for a run that went well.
TEST(Program, OptionsWithoutAFolderAreAUsageErrorAndWriteNothing) {
  TempFolder tree;
  tree.File("Music/a.mp3");
  const std::string hint = "Try 'rivulist --help'.\n";
  struct Case {
    std::vector<std::string> arguments;
    std::string err;
  };
  // "--" ends the options without giving a folder. --exclude and --into take the next argument as
  // their value, so Music is used up, and the message says so instead of leaving the user to
  // wonder where it went.
  const Case cases[] = {
      {{"-v"}, "rivulist: no FOLDER given\n" + hint},
      {{"--prune", "--"}, "rivulist: no FOLDER given\n" + hint},
      {{"--exclude", "Music"}, "rivulist: no FOLDER given: 'Music' was read as the value of '--exclude'\n" + hint},
      {{"--into", "Music"}, "rivulist: no FOLDER given: 'Music' was read as the value of '--into'\n" + hint},
  };
  for (const Case& c : cases) {
    const std::string what = ::testing::PrintToString(c.arguments);
    const Outcome outcome = RunProgram(tree.str(), c.arguments);
    EXPECT_EQ(outcome.status, 2) << what;
    EXPECT_EQ(outcome.err, c.err) << what;
    EXPECT_EQ(outcome.out, "") << what;
    EXPECT_EQ(PlaylistsIn(tree, "Music"), std::vector<std::string>{}) << what;
  }
  // The exception to the rule: --version needs no folder and ends well.
  EXPECT_EQ(RunProgram(tree.str(), {"--version"}).status, 0);
}

TEST(Program, ARootWithExtraSeparatorsIsNamedAfterItsFolder) {
  TempFolder tree;
  tree.File("Music/a.mp3");
  EXPECT_EQ(RunProgram(tree.str(), {"Music//"}).status, 0);
  // The same folder by its absolute path. If the name came from the empty part after the last
  // slash, this would leave a second playlist, and the list below would not match.
  EXPECT_EQ(RunProgram(tree.str(), {tree.str() + "/Music///"}).status, 0);
  EXPECT_EQ(PlaylistsIn(tree, "Music"), std::vector<std::string>{"Music.m3u8"});
}

TEST(Program, ATerminalShowsTheProgressAndEndsWithASummary) {
  TempFolder tree;
  tree.File("Music/A/a.mp3");
  tree.File("Music/B/b.mp3");
  tree.File("Music/B/C/c.mp3");
  const Outcome outcome = RunProgram(tree.str(), {"-v", "Music"}, {}, Stderr::Terminal);
  EXPECT_EQ(outcome.status, 0);
  // A run this small usually ends before the first redraw; on a loaded
  // machine a status line may come first, rewritten in place. Either way the
  // summary ends it, on its line. The terminal turns its line end into CR LF.
  const std::string redraws = "(\r\x1b\\[K[^\r\n\x1b]*)*";
  // The four folders are Music, A, B and B/C, so the root counts as visited. The seconds vary from
  // run to run and are matched by their form only.
  EXPECT_TRUE(std::regex_match(outcome.err, std::regex(redraws + "Wrote 3 playlists, 0 unchanged, 4 folders visited in "
                                                                 "[0-9]+\\.[0-9] s\r\n")))
      << ::testing::PrintToString(outcome.err);
  // stdout goes to a file even here, so its lines end in a plain LF and carry no redraws.
  EXPECT_EQ(SortedLines(outcome.out), (std::vector<std::string>{"A\tnew", "B\tnew", "B/C\tnew"}));

  const Outcome rerun = RunProgram(tree.str(), {"Music/B/C/c.mp3", "Music/"}, {}, Stderr::Terminal);
  // The refused file makes the status 1, yet the folder after it is walked and summed up; the
  // error stands before the progress and the summary.
  EXPECT_EQ(rerun.status, 1);
  EXPECT_TRUE(std::regex_match(rerun.err, std::regex("rivulist: 'Music/B/C/c.mp3': Not a folder\r\n" + redraws +
                                                     "Wrote 0 playlists, 3 unchanged, 4 folders visited in "
                                                     "[^\r\n]*\r\n")))
      << ::testing::PrintToString(rerun.err);
}

TEST(Program, QuietShowsNeitherProgressNorSummaryButStillTheErrors) {
  TempFolder tree;
  // Gives the run far more folders to go through than the small trees above, so there is some
  // progress that could be shown.
  for (int i = 0; i < 200; ++i) tree.File("Music/" + std::to_string(i) + "/a.mp3");
  tree.Folder("Music/7.m3u8");  // 7's playlist cannot be written
  struct Case {
    std::vector<std::string> arguments;
    int status;
    std::string err;
    std::size_t lines;  // on stdout
  };
  const Case cases[] = {
      {{"-q", "Music", "-n"}, 1, "rivulist: Unable to create file \"Music/7.m3u8\": Not a regular file\r\n", 0},
      {{"--quiet", "-v", "missing"}, 1, "rivulist: 'missing': No such file or directory\r\n", 0},
      {{"-qv", "Music"}, 1, "rivulist: Unable to create file \"Music/7.m3u8\": Not a regular file\r\n", 0},
  };
  for (const Case& c : cases) {
    const std::string what = ::testing::PrintToString(c.arguments);
    const Outcome outcome = RunProgram(tree.str(), c.arguments, {}, Stderr::Terminal);
    EXPECT_EQ(outcome.status, c.status) << what;
    // An exact match, so a status line or a summary beside the error would fail it. The CR is the
    // terminal's.
    EXPECT_EQ(outcome.err, c.err) << what;
    if (c.lines != 0) {
      EXPECT_EQ(SortedLines(outcome.out).size(), c.lines) << what;
    }
  }
}

// Every playlist of a root goes into the folder named, each line the way
// from there to the track, so a player reading it there finds every track.
TEST(Program, IntoAnotherFolderEveryLineLeadsFromThereToItsTrack) {
  struct Case {
    std::string into;         // below the test's folder
    std::string link;         // when given, `into` is made a link to it first
    std::string firstLine;    // of A.m3u8
    std::string playlistsIn;  // where the playlists lie, below the test's folder
  };
  // The number of "../" follows from where the playlists really lie. x/y/Lists is three deep, so
  // three steps lead up before Music/A/1.mp3; Music/Playlists is one below the root, so one step
  // reaches A. For the link it is the depth of elsewhere/Lists, two, that counts, not that of
  // Linked, one.
  const Case cases[] = {
      {"Playlists", "", "../Music/A/1.mp3", "Playlists"},
      {"Music/Playlists", "", "../A/1.mp3", "Music/Playlists"},
      {"x/y/Lists", "", "../../../Music/A/1.mp3", "x/y/Lists"},
      {"Made", "", "../Music/A/1.mp3", "Made"},  // missing: made
      {"Music", "", "A/1.mp3", "Music"},         // the root itself: as without the option
      {"Linked", "elsewhere/Lists", "../../Music/A/1.mp3", "elsewhere/Lists"},
  };
  for (const Case& c : cases) {
    TempFolder tree;
    tree.File("Music/A/1.mp3");
    tree.File("Music/B/C/2.flac");
    tree.File("Music/top.mp3");
    // Made stays missing so that the program has to create it, and Music already exists with the
    // tracks in it.
    if (c.into != "Made" && c.into != "Music" && c.link.empty()) tree.Folder(c.into);
    if (!c.link.empty()) {
      tree.Folder(c.link);
      std::filesystem::create_symlink(tree.path() / c.link, tree.path() / c.into);
    }
    const Outcome first = RunProgram(tree.str(), {"-v", "--into", c.into, "Music"});
    EXPECT_EQ(first.status, 0) << c.into << ": " << first.err;
    EXPECT_EQ(SortedLines(first.out), (std::vector<std::string>{"A\tnew", "B/C\tnew", "Music\tnew"})) << c.into;
    EXPECT_EQ(PlaylistsIn(tree, c.playlistsIn), (std::vector<std::string>{"A.m3u8", "B_C.m3u8", "Music.m3u8"}))
        << c.into;
    const std::string lists = c.playlistsIn + "/";
    EXPECT_EQ(tree.Read(lists + "A.m3u8"), c.firstLine + "\r\n") << c.into;
    for (const char* name : {"A.m3u8", "B_C.m3u8", "Music.m3u8"}) {
      std::istringstream lines(tree.Read(lists + name));
      for (std::string line; std::getline(lines, line);) {
        // getline took off the LF only. The line cannot be empty here, as the CR is still on it.
        line.pop_back();  // the CR
        // Resolved from the folder that holds the playlists, as a player would do it; for the
        // linked row that is the link's target.
        EXPECT_TRUE(std::filesystem::exists(tree.path() / c.playlistsIn / line)) << c.into << ": " << line;
      }
    }
    // Not walked, though inside the root: no playlist of the playlists.
    EXPECT_FALSE(tree.Exists(lists + "Playlists.m3u8")) << c.into;
    // The folder that was made or linked by now exists with its playlists, and a second run must
    // recognize its own lines there.
    const Outcome rerun = RunProgram(tree.str(), {"-v", "--into", c.into, "Music"});
    EXPECT_EQ(SortedLines(rerun.out), (std::vector<std::string>{"A\tunchanged", "B/C\tunchanged", "Music\tunchanged"}))
        << c.into;
  }
}

TEST(Program, IntoAFolderThatCannotTakeThePlaylistsWritesNothing) {
  TempFolder tree;
  tree.File("Music/A/1.mp3");
  tree.File("list.txt");
  const Outcome file = RunProgram(tree.str(), {"--into", "list.txt", "Music"});
  EXPECT_EQ(file.status, 1);
  EXPECT_EQ(file.err, "rivulist: 'list.txt': Not a folder\n");
  // Here the target does not exist and cannot be made either, because a part of its path is a
  // file.
  const Outcome underAFile = RunProgram(tree.str(), {"--into", "list.txt/Lists", "Music"});
  EXPECT_EQ(underAFile.status, 1);
  EXPECT_EQ(underAFile.err, "rivulist: 'list.txt/Lists': Not a folder\n");
  // The playlists must not end up beside the tracks when the folder asked for is refused.
  EXPECT_EQ(PlaylistsIn(tree, "Music"), std::vector<std::string>{});
}

// Several roots into one folder share its names, and prune there removes a
// root's own stale playlists only.
TEST(Program, RootsIntoOneFolderShareItsNamesAndPruneKeepsTheOthers) {
  TempFolder tree;
  tree.File("One/Live/1.mp3");
  tree.File("Two/Live/2.mp3");
  tree.File("Two/Gone/3.mp3");
  tree.Folder("Lists");
  tree.File("Lists/Hand.m3u8", "../One/Live/1.mp3\r\n");     // hand-made: no playlist of ours is named so
  tree.File("Lists/Other.m3u8", "../Other/Gone/1.mp3\r\n");  // another root's
  // Both roots have a folder Live, so both write Lists/Live.m3u8; the one named last is what
  // remains.
  const Outcome first = RunProgram(tree.str(), {"--into", "Lists", "One", "Two"});
  EXPECT_EQ(first.status, 0) << first.err;
  EXPECT_EQ(tree.Read("Lists/Live.m3u8"), "../Two/Live/2.mp3\r\n") << "the later root's wins";
  // Leaves Lists/Gone.m3u8 with no track behind it. Other.m3u8 has lost its track as well, but its
  // line leads into a root that is not part of the next run, so it has to stay.
  std::filesystem::remove_all(tree.path() / "Two/Gone");
  const Outcome prune = RunProgram(tree.str(), {"-v", "--prune", "--into", "Lists", "Two"});
  EXPECT_EQ(prune.status, 0) << prune.err;
  EXPECT_NE(prune.out.find("Gone.m3u8\tremoved"), std::string::npos) << prune.out;
  EXPECT_FALSE(tree.Exists("Lists/Gone.m3u8"));
  for (const char* kept : {"Lists/Hand.m3u8", "Lists/Other.m3u8", "Lists/Live.m3u8", "Lists/One.m3u8"}) {
    // Three of the names must exist. One.m3u8 is the exception: One has no track directly in it,
    // so no playlist was made for the root itself, and the comparison turns the expectation round
    // for it.
    EXPECT_EQ(tree.Exists(kept), std::string(kept) != "Lists/One.m3u8") << kept;
  }
}

// The forms devices and servers need; the Linux program writes '/' anyway.
TEST(Program, SlashM3uAndHeaderGiveTheFormAskedFor) {
  struct Case {
    std::vector<std::string> options;
    std::string file, bytes;
  };
  // The header stands after the mark and before the first track. With --m3u the extension changes
  // and the lines stay the same. No split is needed after \xBF here, because '#' is not a hex
  // digit.
  const Case cases[] = {
      {{"--slash"}, "Music/A_B.m3u8", "A/B/1.mp3\r\n"},
      {{"--m3u"}, "Music/A_B.m3u", "A/B/1.mp3\r\n"},
      {{"--header"}, "Music/A_B.m3u8", "#EXTM3U\r\nA/B/1.mp3\r\n"},
      {{"--header", "--bom", "--m3u"}, "Music/A_B.m3u", "\xEF\xBB\xBF#EXTM3U\r\nA/B/1.mp3\r\n"},
      {{"--header", "--into", "Lists"}, "Lists/A_B.m3u8", "#EXTM3U\r\n../Music/A/B/1.mp3\r\n"},
  };
  for (const Case& c : cases) {
    // A new tree for each row, so a playlist in one form is not there to be compared with the
    // next.
    TempFolder tree;
    tree.File("Music/A/B/1.mp3");
    tree.Folder("Lists");
    std::vector<std::string> arguments = c.options;
    arguments.push_back("Music");
    EXPECT_EQ(RunProgram(tree.str(), arguments).status, 0);
    EXPECT_EQ(tree.Read(c.file), c.bytes) << c.file;
    // The same options again, now with a report: a playlist in the form asked for has to be
    // recognized as up to date, header, mark and extension included.
    arguments.insert(arguments.begin(), "-v");
    EXPECT_EQ(SortedLines(RunProgram(tree.str(), arguments).out), (std::vector<std::string>{"A/B\tunchanged"}))
        << c.file;
  }
}

// -s works with the other options as without it: a dry run foresees it, a
// rerun leaves it unchanged, and --into writes its lines from there.
TEST(Program, IncludeSubfoldersWorksWithTheOtherOptions) {
  TempFolder tree;
  tree.File("Music/Box/CD10/1.mp3");
  tree.File("Music/Box/CD2/1.mp3");
  tree.Folder("Lists");
  // The dry run has to come first; after the real one it would report "unchanged" and the two
  // outputs would differ.
  const Outcome dry = RunProgram(tree.str(), {"-n", "-s", "--into", "Lists", "Music"});
  const Outcome run = RunProgram(tree.str(), {"-vs", "--into", "Lists", "Music"});
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(dry.out, run.out);
  // Box and Music hold no track of their own and get a playlist only because -s gathers those of
  // their subfolders. The sorted report has CD10 before CD2, by bytes.
  EXPECT_EQ(SortedLines(run.out),
            (std::vector<std::string>{"Box\tnew", "Box/CD10\tnew", "Box/CD2\tnew", "Music\tnew"}));
  // Numbers inside names are compared by value, so CD2 comes before CD10, the other way round than
  // in the sorted report above.
  EXPECT_EQ(tree.Read("Lists/Box.m3u8"), "../Music/Box/CD2/1.mp3\r\n../Music/Box/CD10/1.mp3\r\n");
  // Both collect the same two tracks, and both files lie in Lists, so the paths are equal as well.
  EXPECT_EQ(tree.Read("Lists/Music.m3u8"), tree.Read("Lists/Box.m3u8"));
  const Outcome rerun = RunProgram(tree.str(), {"--include-subfolders", "-v", "--into", "Lists", "Music"});
  EXPECT_EQ(SortedLines(rerun.out), (std::vector<std::string>{"Box\tunchanged", "Box/CD10\tunchanged",
                                                              "Box/CD2\tunchanged", "Music\tunchanged"}));
}

TEST(Program, ThePruningSummaryCountsTheRemovals) {
  PruneTree music;
  TempFolder& tree = music.tree;
  // Matches zero or more status lines: a CR, the sequence that clears the rest of the line, then
  // text up to the next CR.
  const std::string redraws = "(\r\x1b\\[K[^\r\n\x1b]*)*";
  const Outcome dryRun = RunProgram(tree.str(), {"-n", "--prune", "Music"}, {}, Stderr::Terminal);
  EXPECT_EQ(dryRun.status, 0);
  // The one playlist is Live, whose contents are outdated; the two stale ones are Gone and NoMark.
  // The dry run leaves them in place, so the real run after it counts the same.
  EXPECT_TRUE(
      std::regex_match(dryRun.err, std::regex(redraws + "Would write 1 playlist, 0 unchanged, [0-9]+ folders "
                                                        "visited in [0-9.]+ s; would remove 2 stale playlists\r\n")))
      << ::testing::PrintToString(dryRun.err);
  const Outcome run = RunProgram(tree.str(), {"--prune", "Music"}, {}, Stderr::Terminal);
  EXPECT_EQ(run.status, 0);
  EXPECT_TRUE(std::regex_match(run.err, std::regex(redraws + "Wrote 1 playlist, 0 unchanged, [0-9]+ folders visited "
                                                             "in [0-9.]+ s; 2 stale playlists removed\r\n")))
      << ::testing::PrintToString(run.err);
  // With nothing left to remove the clause is still there, with a count of 0, because a prune was
  // asked for.
  const Outcome again = RunProgram(tree.str(), {"--prune", "Music"}, {}, Stderr::Terminal);
  EXPECT_TRUE(std::regex_match(again.err, std::regex(redraws + "Wrote 0 playlists, 1 unchanged, [0-9]+ folders visited "
                                                               "in [0-9.]+ s; 0 stale playlists removed\r\n")))
      << ::testing::PrintToString(again.err);
  const Outcome plain = RunProgram(tree.str(), {"Music"}, {}, Stderr::Terminal);
  EXPECT_EQ(plain.err.find("removed"), std::string::npos) << "no pruning asked for, none counted";
}

// A track whose tags cannot be read is no failure: the run counts it in
// the summary, names it only with -v, and ends well.
TEST(Program, TracksWithoutTagsAreCountedAndNamedWhenAsked) {
  TempFolder tree;
  // copy_file does not make missing folders.
  std::filesystem::create_directories(tree.path() / "Music/A");
  std::filesystem::copy_file(std::filesystem::path(RIVULIST_TRACKS_DIR) / "flac-tags.flac",
                             tree.path() / "Music/A/good.flac");
  // An MP3 by its name only, so reading its tags has to fail.
  tree.File("Music/A/bad.mp3", "no sound in here\n");
  const std::string redraws = "(\r\x1b\\[K[^\r\n\x1b]*)*";
  const Outcome counted = RunProgram(tree.str(), {"--extinf", "Music"}, {}, Stderr::Terminal);
  EXPECT_EQ(counted.status, 0);
  EXPECT_TRUE(
      std::regex_match(counted.err, std::regex(redraws + "Wrote 1 playlist, 0 unchanged, 2 folders visited, 1 track "
                                                         "without tags in [0-9.]+ s\r\n")))
      << ::testing::PrintToString(counted.err);
  // Without tags the title falls back to the file's name without its extension, and the length is
  // -1, the usual value for unknown. The other track has its length, artist and title from its
  // tags.
  EXPECT_EQ(tree.Read("Music/A.m3u8"),
            "#EXTM3U\r\n#EXTINF:-1,bad\r\nA/bad.mp3\r\n#EXTINF:2,\xC3\x93lafur Arnalds - Ein, zwei drei\r\n"
            "A/good.flac\r\n");

  const Outcome named = RunProgram(tree.str(), {"-v", "--order", "tags", "Music"});
  EXPECT_EQ(named.status, 0);
  // "changed" because this run does not ask for --extinf, so the header and the information lines
  // disappear, and the order is another one.
  EXPECT_EQ(named.out, "A\tchanged\n");
  EXPECT_EQ(named.err, "rivulist: 'Music/A/bad.mp3': no tags read (not a valid MP3 file)\n");
  // The order turns round against the first run, where bad.mp3 came before good.flac by name.
  EXPECT_EQ(tree.Read("Music/A.m3u8"), "A/good.flac\r\nA/bad.mp3\r\n") << "numbered first";
}

// Folders left out by the user's choice are counted in the summary, where
// there are any, and otherwise pass without a word.
TEST(Program, FoldersLeftOutAreCountedInTheSummaryAndNotReported) {
  TempFolder tree;
  tree.File("Music/A/a.mp3");
  tree.File("Music/Podcasts/p.mp3");
  tree.File("Music/Radio/Podcasts/p.mp3");
  // The .nomedia file leaves out Phone together with what lies below it, unless --no-ignore is
  // given.
  tree.File("Music/Phone/.nomedia");
  tree.File("Music/Phone/Recordings/r.mp3");
  tree.File("Music/\xFF\xFE/b.mp3");  // no UTF-8
  const std::string redraws = "(\r\x1b\\[K[^\r\n\x1b]*)*";
  struct Case {
    std::vector<std::string> arguments;
    std::vector<std::string> out;  // sorted
    std::string counts;
  };
  // The first three rows are dry runs and see the same tree without playlists. In the first,
  // Podcasts matches at both depths and Phone falls to its .nomedia, so 3 are left out and Music,
  // A, Radio and the \xFF folder are visited. "/Podcasts" matches at the top only, and "podcasts"
  // matches nothing, as case counts.
  const Case cases[] = {
      {{"-n", "--exclude", "Podcasts", "Music"},
       {"A\tnew", "\xFF\xFE\tnew"},
       "Would write 2 playlists, 0 unchanged, 4 folders visited, 3 folders left out"},
      {{"-nv", "--exclude=/Podcasts", "--exclude", "\xFF*", "Music"},
       {"A\tnew", "Radio/Podcasts\tnew"},
       "Would write 2 playlists, 0 unchanged, 4 folders visited, 3 folders left out"},
      {{"-n", "--no-ignore", "--exclude", "podcasts", "Music"},
       {"A\tnew", "Phone/Recordings\tnew", "Podcasts\tnew", "Radio/Podcasts\tnew", "\xFF\xFE\tnew"},
       "Would write 5 playlists, 0 unchanged, 8 folders visited"},
      {{"-v", "--exclude", "Phone", "--exclude", "Radio", "Music"},
       {"A\tnew", "Podcasts\tnew", "\xFF\xFE\tnew"},
       "Wrote 3 playlists, 0 unchanged, 4 folders visited, 2 folders left out"},
  };
  for (const Case& c : cases) {
    const std::string what = ::testing::PrintToString(c.arguments);
    const Outcome outcome = RunProgram(tree.str(), c.arguments, {}, Stderr::Terminal);
    EXPECT_EQ(outcome.status, 0) << what;
    EXPECT_EQ(SortedLines(outcome.out), c.out) << what;
    // Since the counts run straight into " in ", the third row also proves that nothing about
    // folders left out is said when there are none.
    EXPECT_TRUE(std::regex_match(outcome.err, std::regex(redraws + c.counts + " in [0-9.]+ s\r\n")))
        << what << ": " << ::testing::PrintToString(outcome.err);
  }
  EXPECT_EQ(PlaylistsIn(tree, "Music"), (std::vector<std::string>{"A.m3u8", "Podcasts.m3u8", "\xFF\xFE.m3u8"}));

  // A GLOB that can name no folder is a usage error, with status 2 and before anything is walked.
  const Outcome empty = RunProgram(tree.str(), {"--exclude", "", "Music"});
  EXPECT_EQ(empty.status, 2);
  EXPECT_EQ(empty.err, "rivulist: option '--exclude': an empty GLOB names no folder\nTry 'rivulist --help'.\n");
  // The folder's own path where its path below was meant: refused, not
  // left to match nothing.
  const std::string podcasts = tree.str() + "/Music/Podcasts";
  const Outcome absolute = RunProgram(tree.str(), {"-v", "--exclude", podcasts, "Music"});
  EXPECT_EQ(absolute.status, 2);
  EXPECT_EQ(absolute.out, "");
  EXPECT_EQ(absolute.err, "rivulist: option '--exclude': the GLOB '" + podcasts +
                              "' is an absolute path; give the folder's path below FOLDER\nTry 'rivulist --help'.\n");
  // A backslash is a name byte here like any other.
  const Outcome backslash = RunProgram(tree.str(), {"-n", "--exclude", "\\", "Music"});
  EXPECT_EQ(backslash.status, 0) << backslash.err;
  // The GLOB matches no folder here, so the result is that of a plain run: three playlists are
  // there from the last row of the table, and only Radio/Podcasts, left out in that row, is still
  // new.
  EXPECT_EQ(SortedLines(backslash.out), (std::vector<std::string>{"A\tunchanged", "Podcasts\tunchanged",
                                                                  "Radio/Podcasts\tnew", "\xFF\xFE\tunchanged"}));
  EXPECT_EQ(PlaylistsIn(tree, "Music"), (std::vector<std::string>{"A.m3u8", "Podcasts.m3u8", "\xFF\xFE.m3u8"}));
}

// Leaving a folder out says nothing of whether its playlist is stale: it is
// kept while its tracks are there, as it would be if they were merely not
// walked.
TEST(Program, PruneKeepsThePlaylistOfAFolderLeftOutWhileItsTracksAreThere) {
  TempFolder tree;
  tree.File("Music/A/a.mp3");
  tree.File("Music/Podcasts/p.mp3");
  tree.File("Music/Phone/r.mp3");
  // ASSERT instead of EXPECT: without these three playlists the rest of the test would have
  // nothing to keep or remove.
  ASSERT_EQ(RunProgram(tree.str(), {"Music"}).status, 0);
  const std::vector<std::string> all = {"A.m3u8", "Phone.m3u8", "Podcasts.m3u8"};
  ASSERT_EQ(PlaylistsIn(tree, "Music"), all);

  // Phone is now left out by its .nomedia file and Podcasts by the option, so both ways are
  // covered.
  tree.File("Music/Phone/.nomedia");
  const Outcome leftOut = RunProgram(tree.str(), {"-v", "--prune", "--exclude", "Podcasts", "Music"});
  EXPECT_EQ(leftOut.status, 0);
  EXPECT_EQ(leftOut.out, "A\tunchanged\n");
  EXPECT_EQ(PlaylistsIn(tree, "Music"), all);
  EXPECT_EQ(tree.Read("Music/Podcasts.m3u8"), "Podcasts/p.mp3\r\n") << "left as it was";

  // Only the tracks go; both folders stay and are still left out. It is the missing tracks that
  // make the playlists stale now.
  std::filesystem::remove(tree.path() / "Music/Podcasts/p.mp3");
  std::filesystem::remove(tree.path() / "Music/Phone/r.mp3");
  const Outcome gone = RunProgram(tree.str(), {"-v", "--prune", "--exclude", "Podcasts", "Music"});
  EXPECT_EQ(gone.status, 0);
  EXPECT_EQ(SortedLines(gone.out),
            (std::vector<std::string>{"A\tunchanged", "Phone.m3u8\tremoved", "Podcasts.m3u8\tremoved"}));
  EXPECT_EQ(PlaylistsIn(tree, "Music"), std::vector<std::string>{"A.m3u8"});
}

}  // namespace
}  // namespace rivulist
