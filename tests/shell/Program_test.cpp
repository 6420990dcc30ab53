// Runs the built program as a user would, in real folders.
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <utility>
#include <vector>

#include "tests/TempFolder.h"

namespace rivulist {
namespace {

using testing::TempFolder;

struct Outcome {
  int status = -1;
  std::string out;
  std::string err;
};

using Environment = std::vector<std::pair<const char*, const char*>>;

// Runs the program in `folder` with `arguments` and no display, so a run
// that would need a window cannot open one; `environment` may name a
// display or a window system for Qt after all. A run that hangs is killed.
Outcome RunProgram(const std::string& folder, const std::vector<std::string>& arguments,
                   const Environment& environment = {}) {
  TempFolder capture;
  const std::string outPath = capture.root() + "out", errPath = capture.root() + "err";
  const pid_t child = ::fork();
  if (child == 0) {
    const int out = ::open(outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    const int err = ::open(errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    ::dup2(out, 1);
    ::dup2(err, 2);
    if (::chdir(folder.c_str()) != 0) ::_exit(126);
    ::unsetenv("DISPLAY");
    ::unsetenv("WAYLAND_DISPLAY");
    ::unsetenv("QT_QPA_PLATFORM");
    for (const auto& [name, value] : environment) ::setenv(name, value, 1);
    ::alarm(60);
    std::vector<char*> argv = {const_cast<char*>(RIVULIST_PROGRAM)};
    for (const std::string& argument : arguments) argv.push_back(const_cast<char*>(argument.c_str()));
    argv.push_back(nullptr);
    ::execv(RIVULIST_PROGRAM, argv.data());
    ::_exit(127);
  }
  int status = 0;
  ::waitpid(child, &status, 0);
  Outcome outcome;
  outcome.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  outcome.out = capture.Read("out");
  outcome.err = capture.Read("err");
  return outcome;
}

TEST(Program, BuildsTheFoldersItIsGivenAndExits) {
  TempFolder tree;
  tree.File("Music/Artist/Album/1.mp3");
  tree.File("Music/top.mp3");
  tree.File("notes.txt");
  const Outcome outcome = RunProgram(tree.str(), {"Music/", "notes.txt", "missing", "--no-bom"});
  EXPECT_EQ(outcome.status, 0);
  EXPECT_EQ(outcome.out + outcome.err, "");
  EXPECT_EQ(tree.Read("Music/Artist_Album.m3u8"), "Artist/Album/1.mp3\r\n");
  EXPECT_EQ(tree.Read("Music/Music.m3u8"), "top.mp3\r\n");
}

TEST(Program, NamesTheCurrentFolderByItsRealName) {
  TempFolder tree;
  tree.File("Album/a.mp3");
  tree.File("Album/Disc/b.mp3");
  for (const char* argument : {".", "./", "Disc/.."}) {
    // Run from inside the album, so the folder is named only relatively.
    EXPECT_EQ(RunProgram(tree.root() + "Album", {argument}).status, 0) << argument;
    EXPECT_EQ(tree.Read("Album/Album.m3u8"), "\xEF\xBB\xBF" "a.mp3\r\n") << argument;
    EXPECT_TRUE(tree.Exists("Album/Disc.m3u8")) << argument;
    EXPECT_FALSE(tree.Exists("Album/..m3u8")) << argument;
    EXPECT_FALSE(tree.Exists("Album/.m3u8")) << argument;
  }
}

TEST(Program, HelpAndVersionPrintAndWriteNothing) {
  TempFolder tree;
  tree.File("a.mp3");
  for (const char* option : {"--help", "-h", "--version"}) {
    const Outcome outcome = RunProgram(tree.str(), {option});
    EXPECT_EQ(outcome.status, 0) << option;
    EXPECT_NE(outcome.out.find("rivulist"), std::string::npos) << option;
    EXPECT_TRUE(tree.Playlists().empty()) << option;
  }
  const std::string help = RunProgram(tree.str(), {"--help"}).out;
  EXPECT_NE(help.find("--no-bom"), std::string::npos);
  EXPECT_NE(help.find("window"), std::string::npos);
}

TEST(Program, ASuccessfulRunShowsNoWindowEvenWithADisplay) {
  TempFolder tree;
  tree.File("Music/a.mp3");
  // Were a window opened, nobody would close it and the run would hang.
  const Outcome outcome = RunProgram(tree.str(), {"Music"}, {{"QT_QPA_PLATFORM", "offscreen"}});
  EXPECT_EQ(outcome.status, 0);
  EXPECT_EQ(outcome.out + outcome.err, "");
  EXPECT_TRUE(tree.Exists("Music/Music.m3u8"));
}

// No X server answers at display 32766: a DISPLAY left from a closed session.
const Environment kNoDisplay = {}, kDeadDisplay = {{"DISPLAY", ":32766"}};

TEST(Program, TheWindowWithoutADisplayIsAClearError) {
  TempFolder tree;
  tree.File("a.mp3");
  for (const Environment& environment : {kNoDisplay, kDeadDisplay}) {
    const Outcome outcome = RunProgram(tree.str(), {}, environment);
    EXPECT_EQ(outcome.status, 1);
    EXPECT_EQ(outcome.err.rfind("rivulist: no display", 0), 0u) << outcome.err;
    EXPECT_TRUE(tree.Playlists().empty());
  }
}

TEST(Program, AFailedPlaylistIsReportedWithoutADisplay) {
  TempFolder tree;
  tree.File("Music/A/a.mp3");
  tree.File("Music/B/b.mp3");
  tree.File("Other/c.mp3");
  tree.Folder("Music/B.m3u8");  // takes the name of B's playlist
  for (const Environment& environment : {kNoDisplay, kDeadDisplay}) {
    const Outcome outcome = RunProgram(tree.str(), {"Music", "Other"}, environment);
    EXPECT_EQ(outcome.status, 1);
    EXPECT_EQ(outcome.err, "rivulist: Unable to create file \"Music/B.m3u8\": Not a regular file\n");
    EXPECT_TRUE(tree.Playlists().empty());
    EXPECT_FALSE(tree.Exists("Other/Other.m3u8")) << "the remaining arguments are abandoned";
  }
}

}  // namespace
}  // namespace rivulist
