// Runs the built rivulist.exe as a user would, in real folders.
#include <gtest/gtest.h>

#include <string>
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

// Started with its output redirected, as from a script: the options report
// what they do there, as on Linux.
TEST(Program, TheRunOptionsReportOnRedirectedOutput) {
  ScratchFolder tree;
  tree.File("Music\\A\\a.mp3");
  tree.File("Music\\Gone.m3u8",
            "\xEF\xBB\xBF"
            "Gone\\x.mp3\r\n");
  tree.File("Music\\Mine.m3u8", "#EXTM3U\r\nGone\\x.mp3\r\n");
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
}

}  // namespace
}  // namespace rivulist
