/*
 * Tries each change of kChanges under each option set of kForms on a real temporary tree. One
 * RootRun builds the playlists and then updates them after the change, and a fresh RunAction over
 * the same folders gives the expected result. Snapshots of the playlist folder, taken between
 * these steps, carry the comparison, so the order of the steps matters.
 */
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
#include "tests/playlist/TreeChanges.h"

namespace rivulist {
namespace {

namespace fs = std::filesystem;
using testing::TempFolder;
using namespace testing;

class Visits final : public BuildObserver {
 public:
  explicit Visits(std::string root) : root_(std::move(root)) {}
  // Cuts the root off by length alone, so `folder` has to begin with `root_`.
  void FolderVisited(const std::string& folder) override { below.push_back(folder.substr(root_.size())); }
  void FolderUnreadable(const std::string& folder, const std::string& reason) override {
    ADD_FAILURE() << "cannot list " << folder << ": " << reason;
  }
  std::vector<std::string> below;

 private:
  const std::string root_;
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

      RunOptions options = OptionsFor(form);
      options.keepTree = true;
      options.settings.byteOrderMark = false;
      const std::string root = RootPath(music.string(), PathStyle::Posix);
      PlaylistDestination destination = OpenDestination(*fileSystem, RootPath(lists.string(), PathStyle::Posix), false);
      // Music and Lists are siblings, so "../Music/" leads from a playlist in Lists back to the
      // tracks.
      RootRun run(*fileSystem, root, destination, form.into ? "../Music/" : "", "", options);
      FolderBudget budget = kFolderBudgetPerAction;
      run.Build(budget, nullptr);

      change.change(music, outside.path());
      // Read after the change, since a change may itself edit a playlist; against the text before
      // the edit, restoring it would count as a needless rewrite.
      const auto before = PlaylistsIn(lists);
      Visits visits(root);
      run.Update(change.changed, &visits);
      const auto updated = PlaylistsIn(lists);
      // Gathering playlists list every folder above too.
      if (change.listed != std::vector<std::string>{"*"} && !form.gather) {
        // Order counts too: a track added to Artist/Album/ gives "Artist/", then "Artist/Album/",
        // and no "" for the root.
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
      // Writes into the folder the update wrote to, so `updated` had to be read first.
      RunAction(*fileSystem, {music.string()}, fresh);
      const auto rerun = PlaylistsIn(lists);
      // Equal sizes, with each rerun name found in `updated` below, mean that neither side has an
      // extra playlist.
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
