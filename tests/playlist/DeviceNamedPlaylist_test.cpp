// A playlist whose name Windows keeps for a device, asked of the core on the
// real disk: on Linux such a name is a file like any other, so a file
// system that answers for Windows' names stands in for the Windows one.
#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "platform/WindowsDeviceNames.h"
#include "playlist/Builder.h"
#include "playlist/Run.h"
#include "tests/ForwardingFileSystem.h"
#include "tests/TempFolder.h"

namespace rivulist {
namespace {

using testing::TempFolder;

// The real disk under Windows' rules for names: the core joins names with
// `\`, which goes to the disk as `/`. The names of the tests' trees hold
// neither.
class WindowsNamedFileSystem final : public testing::ForwardingFileSystem {
 public:
  PathStyle Style() const override { return PathStyle::Windows; }
  bool ListFolder(const std::string& folder, FolderListing& listing) override {
    return Real().ListFolder(Unix(folder), listing);
  }
  FolderIdentity IdentityOf(const std::string& folder) override { return Real().IdentityOf(Unix(folder)); }
  bool IsDirectory(const std::string& path) override { return Real().IsDirectory(Unix(path)); }
  bool Exists(const std::string& path) override { return Real().Exists(Unix(path)); }
  std::unique_ptr<PlaylistFolder> OpenPlaylistFolder(const std::string& folder, std::string& reason) override {
    return Real().OpenPlaylistFolder(Unix(folder), reason);
  }
  StorageKind StorageOf(const std::string& folder) override { return Real().StorageOf(Unix(folder)); }
  std::string ResolvedPath(const std::string& path) override { return Real().ResolvedPath(Unix(path)); }

 private:
  static std::string Unix(std::string path) {
    for (char& c : path) c = c == '\\' ? '/' : c;
    return path;
  }
};

struct Heard {
  WriteOutcome outcome;
  std::string reason;
  friend bool operator==(const Heard&, const Heard&) = default;
  friend void PrintTo(const Heard& heard, std::ostream* out) {
    *out << static_cast<int>(heard.outcome) << " \"" << heard.reason << '"';
  }
};

class Outcomes final : public BuildObserver {
 public:
  void PlaylistDone(const std::string& label, const std::string&, WriteOutcome outcome,
                    const std::string& reason) override {
    heard[label] = {outcome, reason};
  }
  std::map<std::string, Heard> heard;
};

// On Windows the device's playlist is passed over, said for itself, and the
// rest are built, the root's last, at every -j and in the dry run; nothing
// of it is staged or left. On Linux it is written.
TEST(BuildPlaylists, APlaylistNamedAfterADeviceIsPassedOverOnWindowsAndTheRestAreBuilt) {
  struct Case {
    PathStyle style;
    bool dryRun;
    unsigned jobs;
  };
  const Case cases[] = {
      {PathStyle::Windows, false, 1}, {PathStyle::Windows, false, 4}, {PathStyle::Windows, true, 1},
      {PathStyle::Posix, false, 1},   {PathStyle::Posix, false, 4},
  };
  for (const Case& c : cases) {
    const std::string what = std::string(c.style == PathStyle::Windows ? "Windows" : "Linux") +
                             (c.dryRun ? ", dry run" : "") + ", -j " + std::to_string(c.jobs);
    TempFolder tree;
    tree.File("CON/a.mp3");
    tree.File("nul.txt/b.mp3");
    tree.File("Album/c.mp3");
    tree.File("top.mp3");
    const std::string root = tree.path().filename().string();
    WindowsNamedFileSystem windows;
    const auto linux = MakeNativeFileSystem();
    FileSystem& fileSystem = c.style == PathStyle::Windows ? static_cast<FileSystem&>(windows) : *linux;
    BuildSettings settings;
    settings.dryRun = c.dryRun;
    settings.jobs = c.jobs;
    FolderBudget budget = kFolderBudgetPerAction;
    Outcomes outcomes;
    ASSERT_NO_THROW(BuildPlaylists(fileSystem, tree.root(), budget, settings, &outcomes)) << what;

    const bool windowsRules = c.style == PathStyle::Windows;
    const Heard device =
        windowsRules ? Heard{WriteOutcome::NameRefused, kWindowsDeviceNameReason} : Heard{WriteOutcome::Created, ""};
    const std::map<std::string, Heard> expected = {{"Album", {WriteOutcome::Created, ""}},
                                                   {"CON", device},
                                                   {"nul.txt", device},
                                                   {root, {WriteOutcome::Created, ""}}};
    EXPECT_EQ(outcomes.heard, expected) << what;
    std::vector<std::string> written;
    if (!c.dryRun) written = {"Album.m3u8", root + ".m3u8"};
    if (!c.dryRun && !windowsRules) written = {"Album.m3u8", "CON.m3u8", "nul.txt.m3u8", root + ".m3u8"};
    EXPECT_EQ(tree.Playlists(), written) << what;
  }
}

// A folder to write into that Windows would take for a device is said so,
// and nothing is made or built.
TEST(DeviceNamedPlaylist, AFolderToWriteIntoNamedAfterADeviceIsRefused) {
  TempFolder tree;
  tree.File("Music/A/1.mp3");
  WindowsNamedFileSystem fileSystem;
  for (const std::string into : {"CON", "Lists/nul.txt", "COM1/Lists"}) {
    RunOptions options;
    options.into = tree.root() + into;
    struct Hearing final : BuildObserver {
      void Said(const std::string& message) override { said.push_back(message); }
      std::vector<std::string> said;
    } heard;
    const RunOutcome outcome = RunAction(fileSystem, {tree.root() + "Music"}, options, &heard);
    EXPECT_TRUE(outcome.refused) << into;
    EXPECT_EQ(heard.said, std::vector<std::string>{"'" + options.into + "': " + kWindowsDeviceNameReason}) << into;
    EXPECT_EQ(tree.Playlists(), std::vector<std::string>{}) << into;
    EXPECT_FALSE(tree.Exists(into)) << into;
    EXPECT_FALSE(tree.Exists("Lists")) << into;
  }
}

}  // namespace
}  // namespace rivulist
