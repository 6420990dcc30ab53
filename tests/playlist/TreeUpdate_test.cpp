#include "playlist/RootRun.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "playlist/PathRules.h"
#include "tests/TempFolder.h"

namespace rivulist {
namespace {

namespace fs = std::filesystem;
using testing::TempFolder;

// A playlist file as it lies: its bytes and the file they are in.
struct Lying {
  std::string bytes;
  ino_t inode = 0;
  friend bool operator==(const Lying&, const Lying&) = default;
};

std::map<std::string, Lying> PlaylistsIn(const fs::path& folder) {
  std::map<std::string, Lying> found;
  if (!fs::exists(folder)) return found;
  for (const fs::directory_entry& entry : fs::directory_iterator(folder)) {
    const std::string name = entry.path().filename().string();
    if (!entry.is_regular_file() || !name.ends_with(".m3u8")) continue;
    struct stat info {};
    ::stat(entry.path().c_str(), &info);
    std::ifstream in(entry.path(), std::ios::binary);
    found[name] = {std::string(std::istreambuf_iterator<char>(in), {}), info.st_ino};
  }
  return found;
}

class Visits final : public BuildObserver {
 public:
  explicit Visits(std::string root) : root_(std::move(root)) {}
  void FolderVisited(const std::string& folder) override { below.push_back(folder.substr(root_.size())); }
  void FolderUnreadable(const std::string& folder, const std::string& reason) override {
    ADD_FAILURE() << "cannot list " << folder << ": " << reason;
  }
  std::vector<std::string> below;

 private:
  const std::string root_;
};

struct Change {
  const char* what;
  std::vector<std::string> tracks;  // below Music/, before the change
  std::function<void(const fs::path& music, const fs::path& outside)> change;
  std::vector<std::string> changed;  // the folders the change touched, below Music/
  // The folders the update lists, when the case says; `{"*"}` for any.
  std::vector<std::string> listed = {"*"};
};

void Touch(const fs::path& file) {
  fs::create_directories(file.parent_path());
  std::ofstream(file).put('\n');
}

const std::vector<std::string> kLibrary = {"Artist/Album/1 One.mp3", "Artist/Album/2 Two.mp3", "Artist/Live/1.mp3",
                                           "Other/Album/1.flac",     "Älbum 日本/1.mp3",       "top.mp3"};

const Change kChanges[] = {
    {"a track added",
     kLibrary,
     [](const fs::path& m, const fs::path&) { Touch(m / "Artist/Album/3 Three.mp3"); },
     {"Artist/Album/"},
     {"Artist/", "Artist/Album/"}},
    {"a track removed",
     kLibrary,
     [](const fs::path& m, const fs::path&) { fs::remove(m / "Artist/Album/2 Two.mp3"); },
     {"Artist/Album/"}},
    {"the last track removed",
     kLibrary,
     [](const fs::path& m, const fs::path&) { fs::remove(m / "Artist/Live/1.mp3"); },
     {"Artist/Live/"}},
    {"a track renamed",
     kLibrary,
     [](const fs::path& m, const fs::path&) {
       fs::rename(m / "Artist/Album/2 Two.mp3", m / "Artist/Album/10 Two.mp3");
     },
     {"Artist/Album/"}},
    {"an album added",
     kLibrary,
     [](const fs::path& m, const fs::path&) {
       Touch(m / "Artist/New/1.mp3");
       Touch(m / "Artist/New/CD2/1.mp3");
     },
     {"Artist/New/"}},
    {"an album moved within the tree",
     kLibrary,
     [](const fs::path& m, const fs::path&) { fs::rename(m / "Artist/Album", m / "Other/Moved"); },
     {"Artist/Album/", "Other/Moved/"}},
    {"an album moved in from outside",
     kLibrary,
     [](const fs::path& m, const fs::path& o) {
       Touch(o / "In/CD1/1.mp3");
       Touch(o / "In/2.mp3");
       fs::rename(o / "In", m / "Other/In");
     },
     {"Other/In/"}},
    {"an album moved out",
     kLibrary,
     [](const fs::path& m, const fs::path& o) { fs::rename(m / "Other", o / "Other"); },
     {"Other/"}},
    {"an album renamed",
     kLibrary,
     [](const fs::path& m, const fs::path&) { fs::rename(m / "Artist/Album", m / "Artist/Renamed"); },
     {"Artist/Album/", "Artist/Renamed/"}},
    {"an album made hidden",
     kLibrary,
     [](const fs::path& m, const fs::path&) { fs::rename(m / "Artist/Album", m / "Artist/.Album"); },
     {"Artist/Album/", "Artist/.Album/"}},
    {"a .nomedia mark added",
     kLibrary,
     [](const fs::path& m, const fs::path&) { std::ofstream(m / "Artist/Album/.nomedia"); },
     {"Artist/Album/"}},
    {"a link to a folder added",
     kLibrary,
     [](const fs::path& m, const fs::path&) {
       fs::create_directories(m / "Links");
       fs::create_directory_symlink("../Other", m / "Links/ToOther");
     },
     {"Links/"}},
    {"a link that loops added",
     kLibrary,
     [](const fs::path& m, const fs::path&) { fs::create_directory_symlink("..", m / "Artist/Album/Up"); },
     {"Artist/Album/"}},
    {"a playlist edited by hand",
     kLibrary,
     [](const fs::path& m, const fs::path&) { std::ofstream(m / "Artist_Album.m3u8") << "edited\r\n"; },
     {"Artist/Album/"}},
    // Which of the two the walk finishes later, and so whose lines the file
    // holds, is up to the order the system lists them in.
    {"the one of two folders sharing a name whose playlist it is removed",
     {"A/B/1.mp3", "A_B/2.mp3", "x.mp3"},
     [](const fs::path& m, const fs::path&) {
       std::ifstream in(m / "A_B.m3u8");
       const std::string lines(std::istreambuf_iterator<char>(in), {});
       fs::remove_all(m / (lines.find("A/B/1.mp3") != std::string::npos ? "A/B" : "A_B"));
     },
     {"A/B/", "A_B/"}},
    {"the earlier of two folders sharing a name changed",
     {"A/B/1.mp3", "A_B/2.mp3"},
     [](const fs::path& m, const fs::path&) { Touch(m / "A/B/3.mp3"); },
     {"A/B/"}},
    {"a folder named like the root added",
     kLibrary,
     [](const fs::path& m, const fs::path&) { Touch(m / "Music/1.mp3"); },
     {"Music/"}},
    {"a folder and the one above it removed",
     kLibrary,
     [](const fs::path& m, const fs::path&) { fs::remove_all(m / "Artist"); },
     {"Artist/Album/"}},
    {"the root's own track added", kLibrary, [](const fs::path& m, const fs::path&) { Touch(m / "second.mp3"); }, {""}},
};

// The options each change is tried under.
struct Form {
  const char* what;
  bool gather = false;
  bool into = false;
  std::vector<std::string> exclude;
  bool prune = false;
};
const Form kForms[] = {
    {"plain", false, false, {}, false},
    {"gathering subfolders", true, false, {}, false},
    {"into another folder", false, true, {}, false},
    {"gathering, into another folder, with an exclusion", true, true, {"Other/Album"}, false},
    {"pruning", false, false, {}, true},
};

// After each change, the update leaves the playlists as a fresh run of the
// changed tree leaves them, and rewrites none whose bytes stay.
TEST(TreeUpdate, WritesWhatAFreshRunOfTheChangedTreeWrites) {
  const auto fileSystem = MakeNativeFileSystem();
  for (const Form& form : kForms) {
    for (const Change& change : kChanges) {
      SCOPED_TRACE(std::string(change.what) + ", " + form.what);
      TempFolder tree, outside;
      const fs::path music = tree.path() / "Music";
      for (const std::string& track : change.tracks) Touch(music / track);
      const fs::path lists = form.into ? tree.path() / "Lists" : music;
      fs::create_directories(lists);

      RunOptions options;
      options.keepTree = true;
      options.prune = form.prune;
      options.settings.includeSubfolders = form.gather;
      options.settings.exclude = form.exclude;
      options.settings.byteOrderMark = false;
      const std::string root = RootPath(music.string(), PathStyle::Posix);
      PlaylistDestination destination = OpenDestination(*fileSystem, RootPath(lists.string(), PathStyle::Posix), false);
      RootRun run(*fileSystem, root, destination, form.into ? "../Music/" : "", "", options);
      FolderBudget budget = kFolderBudgetPerAction;
      run.Build(budget, nullptr);

      change.change(music, outside.path());
      const auto before = PlaylistsIn(lists);
      Visits visits(root);
      run.Update(change.changed, &visits);
      const auto updated = PlaylistsIn(lists);
      // Gathering playlists list every folder above too.
      if (change.listed != std::vector<std::string>{"*"} && !form.gather) {
        EXPECT_EQ(visits.below, change.listed);
      }
      for (const auto& [name, lying] : updated) {
        const auto old = before.find(name);
        if (old != before.end() && old->second.bytes == lying.bytes) {
          EXPECT_EQ(old->second.inode, lying.inode) << name << " was written again with the same bytes";
        }
      }

      RunOptions fresh = options;
      fresh.keepTree = false;
      if (form.into) fresh.into = lists.string();
      RunAction(*fileSystem, {music.string()}, fresh);
      const auto rerun = PlaylistsIn(lists);
      ASSERT_EQ(rerun.size(), updated.size());
      for (const auto& [name, lying] : rerun) {
        ASSERT_TRUE(updated.contains(name)) << name;
        EXPECT_EQ(updated.at(name).bytes, lying.bytes) << name;
      }
    }
  }
}

}  // namespace
}  // namespace rivulist
