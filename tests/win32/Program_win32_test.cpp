// Runs the built rivulist.exe as a user would, in real folders.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <type_traits>
#include <vector>

#include "platform/WideText.h"
#include "tests/win32/ScratchFolder.h"

namespace rivulist {
namespace {

using testing::ScratchFolder;

const std::string kMark = "\xEF\xBB\xBF";

// rivulist.exe lies beside the test program in the build folder.
std::wstring ProgramPath() {
  wchar_t self[MAX_PATH];
  const DWORD length = ::GetModuleFileNameW(nullptr, self, MAX_PATH);
  std::wstring path(self, length);
  return path.substr(0, path.find_last_of(L'\\') + 1) + L"rivulist.exe";
}

class InheritedFile {
 public:
  explicit InheritedFile(const std::filesystem::path& path) {
    SECURITY_ATTRIBUTES inherit = {sizeof inherit, nullptr, TRUE};
    handle_ = ::CreateFileW(path.c_str(), GENERIC_WRITE, FILE_SHARE_READ, &inherit, CREATE_ALWAYS,
                            FILE_ATTRIBUTE_NORMAL, nullptr);
  }
  InheritedFile(const InheritedFile&) = delete;
  InheritedFile& operator=(const InheritedFile&) = delete;
  ~InheritedFile() {
    if (handle_ != INVALID_HANDLE_VALUE) ::CloseHandle(handle_);
  }
  HANDLE get() const { return handle_; }

 private:
  HANDLE handle_;
};

struct Outcome {
  DWORD status = 0xFFFFFFFF;
  std::string out;
  std::string err;
};

// Runs the program in `folder` with `arguments` as the rest of its command
// line, exactly as typed.
Outcome RunProgram(const std::string& folder, const std::string& arguments) {
  ScratchFolder capture;
  Outcome outcome;
  {
    InheritedFile out(capture.Native("out")), err(capture.Native("err"));
    STARTUPINFOW startup = {};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdOutput = out.get();
    startup.hStdError = err.get();
    std::wstring commandLine = L"\"" + ProgramPath() + L"\" " + WideFromUtf8(arguments);
    const std::wstring directory = testing::NativePath(folder).wstring();
    PROCESS_INFORMATION process = {};
    if (!::CreateProcessW(nullptr, commandLine.data(), nullptr, nullptr, TRUE, 0, nullptr, directory.c_str(), &startup,
                          &process)) {
      ADD_FAILURE() << "cannot start rivulist.exe";
      return outcome;
    }
    ::WaitForSingleObject(process.hProcess, 60000);
    ::GetExitCodeProcess(process.hProcess, &outcome.status);
    ::CloseHandle(process.hThread);
    ::CloseHandle(process.hProcess);
  }
  outcome.out = capture.Read("out");
  outcome.err = capture.Read("err");
  return outcome;
}

TEST(Program, WritesTheSamePlaylistsAsOnLinuxButForTheSeparator) {
  struct Case {
    const char* arguments;  // %s: the tree's folder
    std::string mark;
    std::string err;  // for each argument that is no folder; the others are still built
  };
  const Case cases[] = {
      {"\"%s\\My Music\" notes.txt missing", kMark,
       "rivulist: 'notes.txt': Not a folder\nrivulist: 'missing': No such file or directory\n"},
      {"\"%s\\My Music\\\"", kMark, ""},      // the trailing backslash does not escape the quote
      {"%s\\\"My \"\"Music\"\\", kMark, ""},  // quotes mid-argument, a doubled one dropped
      {"--no-bom \"%s\\My Music\"", "", ""},
      {"--bom \"%s\\My Music\"", kMark, ""},  // the Windows program's default anyway
  };
  for (const Case& c : cases) {
    ScratchFolder tree;
    tree.File("My Music\\Artist\\Album\\01 Intro.mp3");
    tree.File("My Music\\Artist\\Album\\10 End.flac");
    tree.File("My Music\\Artist\\Album\\2 Song.MP3");
    tree.File("My Music\\top.mp3");
    tree.File("notes.txt");
    std::string arguments = c.arguments;
    arguments.replace(arguments.find("%s"), 2, tree.str());
    const Outcome outcome = RunProgram(tree.str(), arguments);
    EXPECT_EQ(outcome.status, c.err.empty() ? 0u : 1u) << arguments;
    EXPECT_EQ(outcome.out, "") << arguments;
    EXPECT_EQ(outcome.err, c.err) << arguments;
    EXPECT_TRUE(tree.Playlists().empty()) << "playlists go into the folder named, not the current one";
    EXPECT_EQ(tree.Read("My Music\\Artist_Album.m3u8"),
              c.mark + "Artist\\Album\\01 Intro.mp3\r\nArtist\\Album\\2 Song.MP3\r\nArtist\\Album\\10 End.flac\r\n")
        << arguments;
    EXPECT_EQ(tree.Read("My Music\\My Music.m3u8"), c.mark + "top.mp3\r\n") << arguments;
  }
}

// Lines lead from the folder named by --into to each track, with '\' or,
// asked, with '/' as servers need; the names are as without the option.
TEST(Program, IntoAnotherFolderWritesTheWayFromThere) {
  struct Case {
    const char* arguments;
    std::string bytes;
  };
  const Case cases[] = {
      {"--into Lists Music", kMark + "..\\Music\\A\\B\\1.mp3\r\n"},
      {"--into Lists\\ --slash --no-bom Music", "../Music/A/B/1.mp3\r\n"},
      {"--into=Music\\Lists Music", kMark + "..\\A\\B\\1.mp3\r\n"},
  };
  for (const Case& c : cases) {
    ScratchFolder tree;
    tree.File("Music\\A\\B\\1.mp3");
    tree.Folder("Lists");
    const Outcome outcome = RunProgram(tree.str(), c.arguments);
    EXPECT_EQ(outcome.status, 0u) << c.arguments << ": " << outcome.err;
    const std::string lists =
        std::string(c.arguments).find("Music\\Lists") != std::string::npos ? "Music\\Lists\\" : "Lists\\";
    EXPECT_EQ(tree.Read(lists + "A_B.m3u8"), c.bytes) << c.arguments;
    EXPECT_FALSE(tree.Exists("Music\\A_B.m3u8")) << c.arguments;
  }
}

// No relative path leads to another drive: said before anything is built.
TEST(Program, IntoAnotherDriveIsRefusedBeforeAnythingIsBuilt) {
  ScratchFolder tree;
  tree.File("Music\\A\\1.mp3");
  wchar_t temp[MAX_PATH];
  const DWORD length = ::GetTempPathW(MAX_PATH, temp);
  ASSERT_GT(length, 0u);
  const std::string other = Utf8FromWide(std::wstring_view(temp, length)) + "rivulist-lists";
  ::CreateDirectoryW(WideFromUtf8(other).c_str(), nullptr);
  ASSERT_NE(other.substr(0, 1), tree.str().substr(0, 1)) << "the scratch folder and the temporary one share a drive";
  const Outcome outcome = RunProgram(tree.str(), "--into \"" + other + "\" Music");
  EXPECT_EQ(outcome.status, 1u);
  EXPECT_EQ(outcome.err, "rivulist: no relative path leads from '" + other + "' to 'Music'\n");
  EXPECT_TRUE(tree.Playlists("Music").empty());
  ::RemoveDirectoryW(WideFromUtf8(other).c_str());
}

// -s on Windows: each playlist gathers its subfolders in the order Explorer
// shows them, whatever order the system lists them in.
TEST(Program, IncludeSubfoldersGathersDiscsByTheirNumbers) {
  ScratchFolder tree;
  for (const char* disc : {"CD10", "cd2", "CD1"}) tree.File(std::string("Music\\Box\\") + disc + "\\1.mp3");
  const Outcome outcome = RunProgram(tree.str(), "-s --no-bom Music");
  EXPECT_EQ(outcome.status, 0u) << outcome.err;
  const std::string box = "Box\\CD1\\1.mp3\r\nBox\\cd2\\1.mp3\r\nBox\\CD10\\1.mp3\r\n";
  EXPECT_EQ(tree.Read("Music\\Box.m3u8"), box);
  EXPECT_EQ(tree.Read("Music\\Music.m3u8"), box);
  EXPECT_EQ(tree.Read("Music\\Box_cd2.m3u8"), "Box\\cd2\\1.mp3\r\n");
}

TEST(Program, NamesTheCurrentFolderByItsRealName) {
  ScratchFolder tree;
  tree.File("Album\\a.mp3");
  tree.File("Album\\Disc\\b.mp3");
  for (const char* argument : {".", ".\\", "Disc\\.."}) {
    EXPECT_EQ(RunProgram(tree.root() + "Album", argument).status, 0u) << argument;
    EXPECT_EQ(tree.Read("Album\\Album.m3u8"), kMark + "a.mp3\r\n") << argument;
    EXPECT_EQ(tree.Read("Album\\Disc.m3u8"), kMark + "Disc\\b.mp3\r\n") << argument;
    EXPECT_FALSE(tree.Exists("Album\\..m3u8")) << argument;
    EXPECT_FALSE(tree.Exists("Album\\.m3u8")) << argument;
  }
}

TEST(Program, HelpAndVersionPrintAndWriteNothing) {
  ScratchFolder tree;
  tree.File("a.mp3");
  const std::pair<const char*, const char*> cases[] = {
      {"--help", "Usage: rivulist "}, {"-h", "Usage: rivulist "}, {"--version", "rivulist "}};
  for (const auto& [option, start] : cases) {
    const Outcome outcome = RunProgram(tree.str(), option);
    EXPECT_EQ(outcome.status, 0u) << option;
    EXPECT_EQ(outcome.out.rfind(start, 0), 0u) << option << ": " << outcome.out;
    EXPECT_TRUE(tree.Playlists().empty()) << option;
  }
  EXPECT_NE(RunProgram(tree.str(), "--help").out.find("--no-bom"), std::string::npos);
}

// `/?` asks any Windows program for its help; no folder may bear the name,
// so wherever it stands before `--` it is the help, as `-h` is.
TEST(Program, SlashQuestionMarkIsTheHelpWhereverItStands) {
  ScratchFolder tree;
  tree.File("Music\\a.mp3");
  const Outcome help = RunProgram(tree.str(), "--help");
  ASSERT_NE(help.out, "");
  for (const char* arguments : {"/?", "/? Music", "Music -v /?"}) {
    const Outcome asked = RunProgram(tree.str(), arguments);
    EXPECT_EQ(asked.status, 0u) << arguments;
    EXPECT_EQ(asked.out, help.out) << arguments;
    EXPECT_EQ(asked.err, "") << arguments;
    EXPECT_TRUE(tree.Playlists("Music").empty()) << arguments;
  }

  // After `--` it is a path, said like any other; the folder is still built.
  const Outcome run = RunProgram(tree.str(), "-- /? Music");
  EXPECT_EQ(run.status, 1u);
  EXPECT_EQ(run.out, "");
  EXPECT_NE(run.err.find("rivulist: '/?': "), std::string::npos) << run.err;
  EXPECT_EQ(tree.Playlists("Music"), std::vector<std::string>{"Music.m3u8"});
}

// The help names what stops a run on Windows, and no signal Windows lacks.
TEST(Program, HelpNamesWhatStopsARunOnWindows) {
  ScratchFolder tree;
  const std::string help = RunProgram(tree.str(), "--help").out;
  EXPECT_NE(help.find("Ctrl-C, Ctrl-Break and closing the console stop a run"), std::string::npos) << help;
  EXPECT_EQ(help.find("SIGTERM"), std::string::npos) << help;
  EXPECT_EQ(help.find("SIGHUP"), std::string::npos) << help;
}

// What Explorer and the loader read from the program file itself.
TEST(Program, CarriesItsIconAndDeclaresPerMonitorScaleAndLongPaths) {
  const std::unique_ptr<std::remove_pointer_t<HMODULE>, decltype(&::FreeLibrary)> program(
      ::LoadLibraryExW(ProgramPath().c_str(), nullptr, LOAD_LIBRARY_AS_DATAFILE), &::FreeLibrary);
  ASSERT_TRUE(program);
  const auto resource = [&](LPCWSTR type) {
    const HRSRC found = ::FindResourceW(program.get(), MAKEINTRESOURCEW(1), type);
    const HGLOBAL loaded = found != nullptr ? ::LoadResource(program.get(), found) : nullptr;
    if (loaded == nullptr) return std::string();
    return std::string(static_cast<const char*>(::LockResource(loaded)), ::SizeofResource(program.get(), found));
  };

  // The icon group: a header of three words, then 14 bytes per image, the
  // first its width (0 for 256).
  const std::string group = resource(RT_GROUP_ICON);
  ASSERT_GE(group.size(), 6u);
  const std::size_t count = static_cast<unsigned char>(group[4]) | static_cast<unsigned char>(group[5]) << 8;
  ASSERT_EQ(group.size(), 6 + 14 * count);
  std::vector<int> widths;
  for (std::size_t i = 0; i < count; ++i) {
    const int width = static_cast<unsigned char>(group[6 + 14 * i]);
    widths.push_back(width == 0 ? 256 : width);
  }
  EXPECT_EQ(widths, (std::vector<int>{16, 20, 24, 32, 40, 48, 64, 96, 128, 256}));

  const std::string manifest = resource(RT_MANIFEST);
  EXPECT_NE(manifest.find(">PerMonitorV2, PerMonitor</dpiAwareness>"), std::string::npos) << manifest;
  EXPECT_NE(manifest.find(">true/pm</dpiAware>"), std::string::npos) << manifest;
  EXPECT_NE(manifest.find(">true</longPathAware>"), std::string::npos) << manifest;
}

bool HaveDisplay() {
  const HWND window = ::CreateWindowExW(0, L"STATIC", L"", WS_POPUP, 0, 0, 1, 1, nullptr, nullptr, nullptr, nullptr);
  if (window == nullptr) return false;
  ::DestroyWindow(window);
  return true;
}

TEST(Program, AFailedRunWithoutADisplayReportsOnStandardError) {
  // With a display the error dialog would wait for an answer.
  if (HaveDisplay()) GTEST_SKIP() << "needs a session without a display";
  ScratchFolder tree;
  tree.File("Music\\A\\a.mp3");
  tree.File("Other\\c.mp3");
  tree.Folder("Music\\A.m3u8");  // takes the name of A's playlist
  const Outcome outcome = RunProgram(tree.str(), "Music Other");
  EXPECT_EQ(outcome.status, 1u);
  EXPECT_EQ(outcome.err, "rivulist: Unable to create file \"Music\\A.m3u8\": Not a regular file\n");
  EXPECT_FALSE(tree.Exists("Other\\Other.m3u8")) << "the remaining arguments are abandoned";
}

// The lines a run printed, sorted: folders at one depth come in the order
// the system lists them.
std::vector<std::string> SortedLines(std::string text) {
  std::vector<std::string> sorted;
  for (std::size_t end; (end = text.find('\n')) != std::string::npos; text.erase(0, end + 1)) {
    sorted.push_back(text.substr(0, end));
  }
  std::sort(sorted.begin(), sorted.end());
  return sorted;
}

// CON would be the console, AUX a serial port: a folder of such a name can
// never have its playlist on Windows. That one is said as an error and
// passed over, without a look at the device; the others are built, the
// root's last, and the run ends with status 1. The dry run says the same.
TEST(Program, AFolderNamedAfterADeviceGetsNoPlaylistAndTheRestIsBuilt) {
  for (const std::string folder : {"CON", "aux.x", "Com1", "NUL.txt", "com\u00B9"}) {
    ScratchFolder tree;
    ASSERT_TRUE(tree.UnderDeviceNamedFolder("Music\\" + folder + "\\a.mp3")) << folder;
    tree.File("Music\\Album\\b.mp3");
    tree.File("Music\\Zed\\c.mp3");
    tree.File("Music\\top.mp3");
    const std::string error =
        "Unable to create file \"Music\\" + folder + ".m3u8\": The name is one Windows keeps for a device";
    for (const char* arguments : {"-nv Music", "-v Music"}) {
      const Outcome outcome = RunProgram(tree.str(), arguments);
      EXPECT_EQ(outcome.status, 1u) << folder << ", " << arguments;
      std::vector<std::string> lines = {"Album\tnew", folder + "\t" + error, "Music\tnew", "Zed\tnew"};
      std::sort(lines.begin(), lines.end());
      EXPECT_EQ(SortedLines(outcome.out), lines) << folder << ", " << arguments;
      EXPECT_EQ(outcome.out.substr(outcome.out.rfind('\n', outcome.out.size() - 2) + 1), "Music\tnew\n")
          << "the root's playlist comes last";
      EXPECT_EQ(outcome.err, "rivulist: " + error + "\n") << folder << ", " << arguments;
      EXPECT_EQ(tree.Leftovers("Music"), std::vector<std::string>{}) << folder;
    }
    EXPECT_EQ(tree.Playlists("Music"), (std::vector<std::string>{"Album.m3u8", "Music.m3u8", "Zed.m3u8"})) << folder;
    EXPECT_EQ(tree.Read("Music\\Music.m3u8"), kMark + "top.mp3\r\n") << folder;
  }
}

// A flattened name longer than Windows takes for one name (255 UTF-16
// units): the dry run and the run give the same reason, the true one, and
// stop there, as on Linux.
TEST(Program, APlaylistNameTooLongForWindowsIsSaidSoInTheDryRunAndTheRun) {
  const std::string artist(130, 'a');
  const std::string album(120, 'b');  // with `_` and `.m3u8`, 256
  ScratchFolder tree;
  tree.File("Music\\" + artist + "\\" + album + "\\1.mp3");
  std::vector<std::string> reasons;
  for (const char* arguments : {"-nv Music", "-v Music"}) {
    const Outcome outcome = RunProgram(tree.str(), arguments);
    EXPECT_EQ(outcome.status, 1u) << arguments;
    const std::string start = "rivulist: Unable to create file \"Music\\" + artist + "_" + album + ".m3u8\": ";
    ASSERT_EQ(outcome.err.rfind(start, 0), 0u) << arguments << ": " << outcome.err;
    reasons.push_back(outcome.err.substr(start.size()));
    EXPECT_TRUE(tree.Playlists("Music").empty()) << arguments;
    EXPECT_EQ(tree.Leftovers("Music"), std::vector<std::string>{}) << arguments;
  }
  EXPECT_EQ(reasons[0], reasons[1]);
  EXPECT_NE(reasons[1].find("too long"), std::string::npos) << reasons[1];

  // One unit less fits.
  ScratchFolder fits;
  fits.File("Music\\" + artist + "\\" + album.substr(1) + "\\1.mp3");
  const Outcome outcome = RunProgram(fits.str(), "Music");
  EXPECT_EQ(outcome.status, 0u) << outcome.err;
  EXPECT_EQ(fits.Playlists("Music"), std::vector<std::string>{artist + "_" + album.substr(1) + ".m3u8"});
}

// Windows drops the dots and spaces a typed path ends in: `Only.` and
// `Only ` open `Only`, and `--into Lists.` makes `Lists`, which Explorer
// can open and delete, rather than a folder literally named `Lists.`.
TEST(Program, APathTypedWithTrailingDotsOrSpacesIsTheFolderWindowsOpens) {
  for (const std::string end : {".", " ", ". ."}) {
    ScratchFolder tree;
    tree.File("Only\\A\\1.mp3");
    tree.File("Only\\2.mp3");
    const Outcome run = RunProgram(tree.str(), "\"Only" + end + "\"");
    EXPECT_EQ(run.status, 0u) << '"' << end << "\": " << run.err;
    EXPECT_EQ(tree.Playlists("Only"), (std::vector<std::string>{"A.m3u8", "Only.m3u8"})) << '"' << end << '"';

    const Outcome into = RunProgram(tree.str(), "--into \"Lists" + end + "\" \"Only" + end + "\"");
    EXPECT_EQ(into.status, 0u) << '"' << end << "\": " << into.err;
    EXPECT_EQ(tree.Read("Lists\\A.m3u8"), kMark + "..\\Only\\A\\1.mp3\r\n") << '"' << end << '"';
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(tree.Native("."))) {
      names.push_back(testing::Utf8Path(entry.path().filename()));
    }
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{"Lists", "Only"})) << '"' << end << '"';
  }
}

// Lines lead to a root in the case its folders have on disk, whatever case
// it was typed in: a player on a system that tells case apart (a server
// reading the share) finds them only so.
TEST(Program, IntoAnotherFolderWritesTheRootsCaseOnDisk) {
  struct Case {
    const char* arguments;
    std::string bytes;
  };
  const Case cases[] = {
      {"--into Lists m10", kMark + "..\\M10\\Keep\\1.mp3\r\n"},
      {"--into lists LIB\\\u00E9t\u00E9", kMark + "..\\Lib\\\u00C9t\u00E9\\Keep\\2.mp3\r\n"},
      {"--into Lists --slash --no-bom .\\lib\\..\\m10", "../M10/Keep/1.mp3\r\n"},
  };
  for (const Case& c : cases) {
    ScratchFolder tree;
    tree.File("M10\\Keep\\1.mp3");
    tree.File("Lib\\\u00C9t\u00E9\\Keep\\2.mp3");
    tree.Folder("Lists");
    const Outcome outcome = RunProgram(tree.str(), c.arguments);
    EXPECT_EQ(outcome.status, 0u) << c.arguments << ": " << outcome.err;
    EXPECT_EQ(tree.Read("Lists\\Keep.m3u8"), c.bytes) << c.arguments;
  }
}

// Started with its output redirected, as from a script: the options report
// what they do there, as on Linux.
TEST(Program, TheRunOptionsReportOnRedirectedOutput) {
  ScratchFolder tree;
  tree.File("Music\\A\\a.mp3");
  tree.File("Music\\Gone.m3u8",
            "\xEF\xBB\xBF"
            "Gone\\x.mp3\r\n");
  tree.File("Music\\Mine.m3u8", "#EXTM3U\r\n#PLAYLIST:Mine\r\n#EXTINF:1,x\r\nGone\\x.mp3\r\n");
  const Outcome dryRun = RunProgram(tree.str(), "-nv --prune Music");
  EXPECT_EQ(dryRun.status, 0u);
  EXPECT_EQ(dryRun.out, "A\tnew\nGone.m3u8\tremoved\n");
  EXPECT_FALSE(tree.Exists("Music\\A.m3u8"));
  EXPECT_TRUE(tree.Exists("Music\\Gone.m3u8"));

  const Outcome run = RunProgram(tree.str(), "--verbose --prune Music");
  EXPECT_EQ(run.status, 0u);
  EXPECT_EQ(run.out, "A\tnew\nGone.m3u8\tremoved\n");
  EXPECT_TRUE(tree.Exists("Music\\A.m3u8"));
  EXPECT_FALSE(tree.Exists("Music\\Gone.m3u8"));
  EXPECT_TRUE(tree.Exists("Music\\Mine.m3u8")) << "a hand-made playlist is never removed";

  const Outcome unknown = RunProgram(tree.str(), "-x Music");
  EXPECT_EQ(unknown.status, 2u);
  EXPECT_NE(unknown.err.find("unknown option '-x'"), std::string::npos) << unknown.err;

  // Options without a folder build nothing and open no window: the folder
  // was most likely taken for a value.
  const Outcome alone = RunProgram(tree.str(), "--exclude Music");
  EXPECT_EQ(alone.status, 2u);
  EXPECT_EQ(alone.err,
            "rivulist: no FOLDER given: 'Music' was read as the value of '--exclude'\nTry 'rivulist --help'.\n");
}

// A console of the test's own, made afresh. A console event reaches only
// the programs on the sender's console, and a Ctrl-C sent to all of them
// must stop no one outside the test. Under Wine a program whose output is a
// pipe holds a console that takes no event at all; a fresh one does.
class PrivateConsole {
 public:
  PrivateConsole() {
    for (int i = 0; i < 3; ++i) saved_[i] = ::GetStdHandle(kStandard[i]);
    ::FreeConsole();
    made_ = ::AllocConsole() != FALSE;
    // The new console takes the standard handles; the test's own output
    // stays where it was going.
    Restore();
  }
  PrivateConsole(const PrivateConsole&) = delete;
  PrivateConsole& operator=(const PrivateConsole&) = delete;
  ~PrivateConsole() {
    // Wine's FreeConsole closes the standard handles, the test's own
    // output with them.
    for (const DWORD standard : kStandard) ::SetStdHandle(standard, nullptr);
    ::FreeConsole();
    ::AttachConsole(ATTACH_PARENT_PROCESS);
    Restore();
  }
  bool made() const { return made_; }
  bool Holds(DWORD processId) const {
    DWORD ids[64];
    const DWORD count = std::min<DWORD>(::GetConsoleProcessList(ids, 64), 64);
    return std::find(ids, ids + count, processId) != ids + count;
  }

 private:
  static constexpr DWORD kStandard[3] = {STD_INPUT_HANDLE, STD_OUTPUT_HANDLE, STD_ERROR_HANDLE};
  void Restore() const {
    for (int i = 0; i < 3; ++i) ::SetStdHandle(kStandard[i], saved_[i]);
  }
  HANDLE saved_[3] = {};
  bool made_ = false;
};

// A Ctrl-C sent to the whole console comes to the test too: taken here,
// and awaited before the handler goes, or the default one would end the
// test program.
class OwnCtrlC {
 public:
  OwnCtrlC() : came_(::CreateEventW(nullptr, TRUE, FALSE, nullptr)) {
    event_ = came_;
    ::SetConsoleCtrlHandler(Take, TRUE);
  }
  OwnCtrlC(const OwnCtrlC&) = delete;
  OwnCtrlC& operator=(const OwnCtrlC&) = delete;
  ~OwnCtrlC() {
    if (expected_) ::WaitForSingleObject(came_, 60000);
    ::SetConsoleCtrlHandler(Take, FALSE);
    event_ = nullptr;
    ::CloseHandle(came_);
  }
  void Expect() { expected_ = true; }

 private:
  static BOOL WINAPI Take(DWORD event) {
    if (event != CTRL_C_EVENT) return FALSE;
    if (const HANDLE came = event_.load(); came != nullptr) ::SetEvent(came);
    return TRUE;
  }
  static inline std::atomic<HANDLE> event_{nullptr};
  HANDLE came_;
  bool expected_ = false;
};

// A started rivulist.exe, ended on every path.
class StartedProgram {
 public:
  StartedProgram(std::wstring commandLine, DWORD flags, HANDLE out, HANDLE err) {
    STARTUPINFOW startup = {};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdOutput = out;
    startup.hStdError = err;
    started_ = ::CreateProcessW(nullptr, commandLine.data(), nullptr, nullptr, TRUE, flags, nullptr, nullptr, &startup,
                                &info_);
  }
  StartedProgram(const StartedProgram&) = delete;
  StartedProgram& operator=(const StartedProgram&) = delete;
  ~StartedProgram() {
    if (!started_) return;
    if (Running()) {
      ::TerminateProcess(info_.hProcess, 1);
      ::WaitForSingleObject(info_.hProcess, INFINITE);
    }
    ::CloseHandle(info_.hThread);
    ::CloseHandle(info_.hProcess);
  }
  bool started() const { return started_; }
  DWORD id() const { return info_.dwProcessId; }
  bool Running() const { return ::WaitForSingleObject(info_.hProcess, 0) == WAIT_TIMEOUT; }
  // The exit status, or none when it does not end within a minute.
  std::optional<DWORD> Ended() const {
    DWORD status = 0;
    if (::WaitForSingleObject(info_.hProcess, 60000) != WAIT_OBJECT_0) return std::nullopt;
    ::GetExitCodeProcess(info_.hProcess, &status);
    return status;
  }

 private:
  PROCESS_INFORMATION info_ = {};
  bool started_ = false;
};

// What Windows ends a program with on Ctrl-C and Ctrl-Break.
constexpr DWORD kStoppedByConsole = 0xC000013A;

// Why the system refused to send the event, when it did.
using Refusal = std::optional<DWORD>;

// Runs the program on ever larger trees of albums, some with an old
// playlist, and sends it `event` once a playlist of the run is in place,
// until one run is caught mid-way. `ownGroup`: the program gets a process
// group of its own and the event goes to that group alone; otherwise it
// goes to the whole console, the test included.
Refusal StopARunMidWay(DWORD event, bool ownGroup, const char* jobs) {
  const std::string context = std::string(event == CTRL_C_EVENT ? "Ctrl-C" : "Ctrl-Break") + " with " + jobs + " jobs";
  PrivateConsole console;
  if (!console.made()) {
    ADD_FAILURE() << "no console to send " << context << " on: " << ::GetLastError();
    return std::nullopt;
  }
  for (const int albums : {300, 1200, 4800}) {
    ScratchFolder tree;
    std::map<std::string, std::string> old, fresh;
    for (int i = 0; i < albums; ++i) {
      const std::string album = "Album " + std::to_string(i);
      tree.File(album + "\\1.mp3");
      fresh[album + ".m3u8"] = album + "\\1.mp3\r\n";
      if (i % 3 == 0) {
        old[album + ".m3u8"] = "old\r\n";
        tree.File(album + ".m3u8", "old\r\n");
      }
    }
    ScratchFolder capture;
    std::optional<DWORD> status;
    {
      InheritedFile out(capture.Native("out")), err(capture.Native("err"));
      OwnCtrlC own;
      const StartedProgram program(
          L"\"" + ProgramPath() + L"\" --no-bom -j " + WideFromUtf8(jobs) + L" \"" + WideFromUtf8(tree.str()) + L"\"",
          ownGroup ? CREATE_NEW_PROCESS_GROUP : 0, out.get(), err.get());
      if (!program.started()) {
        ADD_FAILURE() << "cannot start rivulist.exe";
        return std::nullopt;
      }
      while (program.Running() && tree.Playlists().size() == old.size()) ::Sleep(1);
      // Too small a tree to catch the run on: a larger one.
      if (!program.Running()) continue;
      EXPECT_TRUE(console.Holds(program.id()))
          << context << ": with its output redirected the program must still be on its starter's console";
      if (!::GenerateConsoleCtrlEvent(event, ownGroup ? program.id() : 0)) return ::GetLastError();
      if (!ownGroup) own.Expect();
      status = program.Ended();
    }
    if (!status) {
      ADD_FAILURE() << context << ": the program did not end";
      return std::nullopt;
    }
    std::size_t written = 0;
    bool torn = false;
    for (const std::string& name : tree.Playlists()) {
      const std::string bytes = tree.Read(name);
      const auto now = fresh.find(name);
      const auto before = old.find(name);
      const bool isNew = now != fresh.end() && bytes == now->second;
      const bool whole = isNew || (before != old.end() && bytes == before->second);
      EXPECT_TRUE(whole) << context << ": " << name << " is torn or not the run's: " << bytes;
      torn |= !whole;
      written += isNew;
    }
    // Ended a moment before the event came: a larger tree.
    if (*status == 0 && written == fresh.size() && !torn) continue;
    EXPECT_EQ(*status, kStoppedByConsole) << context << ": " << capture.Read("err");
    EXPECT_NE(capture.Read("err").find("rivulist: interrupted\n"), std::string::npos) << context;
    EXPECT_EQ(tree.Leftovers(), std::vector<std::string>{}) << context;
    EXPECT_LT(written, fresh.size()) << context << ": the run did not stop";
    return std::nullopt;
  }
  ADD_FAILURE() << context << ": every run went to its end, the event sent while it went on";
  return std::nullopt;
}

// Ctrl-C in the console the program was started from comes to every
// program on it, the program's starter too. Wine sends it as SIGINT to each
// program on the console, and puts a window program on its starter's
// console whatever its output; a process group of its own ignores Ctrl-C
// there as on Windows, so this case shares the test's group.
TEST(StopRequest, CtrlCStopsTheRunWithEveryPlaylistWholeAndNothingLeft) {
  for (const char* jobs : {"1", "4"}) {
    if (const Refusal refusal = StopARunMidWay(CTRL_C_EVENT, false, jobs)) {
      GTEST_SKIP() << "this system sends no Ctrl-C to a console (error " << *refusal << ")";
    }
  }
}

// Ctrl-Break, which a process group of its own (`start /b` makes one)
// takes where it ignores Ctrl-C. Wine sends no Ctrl-Break at all:
// GenerateConsoleCtrlEvent refuses it as not implemented, and only then
// is this skipped.
TEST(StopRequest, CtrlBreakToItsGroupStopsTheRunWithEveryPlaylistWholeAndNothingLeft) {
  for (const char* jobs : {"1", "4"}) {
    if (const Refusal refusal = StopARunMidWay(CTRL_BREAK_EVENT, true, jobs)) {
      GTEST_SKIP() << "this system sends no Ctrl-Break (error " << *refusal << ")";
    }
  }
}

// Ctrl-C ends the watch as it ends a run, whether it comes between two
// updates or during one: with the stopped status, every playlist whole and
// nothing staged left. Sent to the whole console, as in the run's case.
TEST(StopRequest, CtrlCEndsTheWatchWithEveryPlaylistWholeAndNothingStagedLeft) {
  PrivateConsole console;
  ASSERT_TRUE(console.made()) << "no console to send Ctrl-C on: " << ::GetLastError();
  for (const bool duringAnUpdate : {false, true}) {
    SCOPED_TRACE(duringAnUpdate ? "during an update" : "between updates");
    ScratchFolder tree;
    tree.File("Music\\Album 0\\1.mp3");
    ScratchFolder capture;
    std::optional<DWORD> status;
    {
      InheritedFile out(capture.Native("out")), err(capture.Native("err"));
      OwnCtrlC own;
      const StartedProgram program(
          L"\"" + ProgramPath() + L"\" --watch --settle 0.05 --no-bom \"" + WideFromUtf8(tree.str()) + L"\\Music\"", 0,
          out.get(), err.get());
      ASSERT_TRUE(program.started()) << "cannot start rivulist.exe";
      const auto awaited = [&](const auto& done) {
        const DWORD bound = ::GetTickCount() + 60000;
        while (program.Running() && !done() && ::GetTickCount() < bound) ::Sleep(1);
        return program.Running() && done();
      };
      ASSERT_TRUE(awaited([&] { return tree.Exists("Music\\Album 0.m3u8"); }))
          << "the first run did not end, or the watch with it: " << capture.Read("err");
      if (duringAnUpdate) {
        // Many playlists, so that the update is still writing them.
        for (int album = 1; album <= 600; ++album) tree.File("Music\\Album " + std::to_string(album) + "\\1.mp3");
        ASSERT_TRUE(awaited([&] { return tree.Playlists("Music").size() > 1; })) << "no update began";
      }
      if (!::GenerateConsoleCtrlEvent(CTRL_C_EVENT, 0)) {
        GTEST_SKIP() << "this system sends no Ctrl-C to a console (error " << ::GetLastError() << ")";
      }
      own.Expect();
      status = program.Ended();
    }
    ASSERT_TRUE(status) << "the watch did not end";
    const std::string err = capture.Read("err");
    EXPECT_EQ(*status, kStoppedByConsole) << err;
    // Said only when an update was under way.
    EXPECT_TRUE(err.empty() || err == "rivulist: interrupted\n") << err;
    EXPECT_EQ(tree.Leftovers("Music"), std::vector<std::string>{});
    for (const std::string& name : tree.Playlists("Music")) {
      EXPECT_EQ(tree.Read("Music\\" + name), name.substr(0, name.size() - 5) + "\\1.mp3\r\n") << name;
    }
  }
}

// Windows finds names whatever the case of their ASCII letters, so the
// `.nomedia` mark and an excluded GLOB match in either case there, and `\`
// separates in a GLOB as in a path.
TEST(Program, FoldersAreLeftOutWhateverTheCaseOfTheirAsciiLetters) {
  const std::string accented = "\u00C9a";  // no folding beyond ASCII
  ScratchFolder tree;
  tree.File("Music\\A\\a.mp3");
  tree.File("Music\\Podcasts\\p.mp3");
  tree.File("Music\\Radio\\Live 1999\\l.mp3");
  tree.File("Music\\Phone\\.NoMedia");
  tree.File("Music\\Phone\\r.mp3");
  tree.File("Music\\Kids\\.nomedia\\notes.txt");  // the mark as a folder
  tree.File("Music\\Kids\\k.mp3");
  tree.File("Music\\" + accented + "\\e.mp3");
  const Outcome run = RunProgram(tree.str(), "-v --exclude PODCASTS --exclude radio\\live* --exclude \u00E9a Music");
  EXPECT_EQ(run.status, 0u) << run.err;
  EXPECT_EQ(SortedLines(run.out), (std::vector<std::string>{"A\tnew", accented + "\tnew"}));
  EXPECT_EQ(run.err, "");
  EXPECT_EQ(tree.Playlists("Music"), (std::vector<std::string>{"A.m3u8", accented + ".m3u8"}));

  const Outcome all = RunProgram(tree.str(), "-v --no-ignore --exclude=/radio/ Music");
  EXPECT_EQ(all.status, 0u) << all.err;
  EXPECT_EQ(SortedLines(all.out), (std::vector<std::string>{"A\tunchanged", "Kids\tnew", "Phone\tnew", "Podcasts\tnew",
                                                            accented + "\tunchanged"}));

  // A backslash alone separates and names nothing here; a drive names no
  // folder below the root.
  struct Refused {
    std::string arguments, error;
  };
  const Refused refused[] = {
      {"--exclude \\ Music", "rivulist: option '--exclude': the GLOB '\\' names no folder\nTry 'rivulist --help'.\n"},
      {"--exclude \"" + tree.str() + "\\Music\\Podcasts\" Music",
       "rivulist: option '--exclude': the GLOB '" + tree.str() +
           "\\Music\\Podcasts' is an absolute path; give the folder's path below FOLDER\nTry 'rivulist --help'.\n"},
  };
  for (const Refused& c : refused) {
    const Outcome outcome = RunProgram(tree.str(), c.arguments);
    EXPECT_EQ(outcome.status, 2u) << c.arguments;
    EXPECT_EQ(outcome.err, c.error) << c.arguments;
  }
}

}  // namespace
}  // namespace rivulist
