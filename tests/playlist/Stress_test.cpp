// The builder on trees at the edges of what a disk holds: one huge folder,
// links that lead round in circles, folders it may not read. The deepest
// chain of folders is in Builder_test (SurvivesADeepChainOfFolders).

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <numeric>
#include <set>
#include <string>
#include <vector>

#include "tests/LabelledBuild.h"
#include "playlist/Builder.h"
#include "tests/TempFolder.h"

namespace rivulist {
namespace {

namespace fs = std::filesystem;
using testing::TempFolder;

const std::string kBom = "\xEF\xBB\xBF";

LogList Build(const TempFolder& tree) {
  const auto fileSystem = MakeNativeFileSystem();
  LogList log;
  FolderBudget budget = kFolderBudgetPerAction;
  testing::BuildLabelled(*fileSystem, log, tree.root(), budget, {});
  return log;
}

// Entries of a huge folder are made as hard links to a few files: the
// listing cannot tell them from files of their own, and making and removing
// them costs no inode each, which keeps the test to seconds. A file takes at
// most 65,000 links on ext4.
class EntryMaker {
 public:
  explicit EntryMaker(std::string spare) : spare_(std::move(spare)) {}
  void Make(const std::string& path) {
    if (links_ % 60000 == 0) {
      source_ = spare_ + std::to_string(links_ / 60000);
      const int fd = ::open(source_.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
      ASSERT_GE(fd, 0) << source_;
      ::close(fd);
    }
    ++links_;
    ASSERT_EQ(::link(source_.c_str(), path.c_str()), 0) << path;
  }

 private:
  std::string spare_;
  std::string source_;
  int links_ = 0;
};

TEST(BuildPlaylistsStress, AFolderOfOneHundredThousandEntries) {
  TempFolder tree;
  tree.Folder("Big");
  constexpr int kTracks = 90000;
  // Made in a scrambled order so the listing's order says nothing about the
  // playlist's; every tenth entry is no track.
  std::vector<int> numbers(kTracks);
  std::iota(numbers.begin(), numbers.end(), 0);
  for (std::size_t i = 0; i < numbers.size(); ++i) std::swap(numbers[i], numbers[(i * 7919) % numbers.size()]);
  const std::string folder = tree.root() + "Big/";
  tree.Folder(".sources");
  EntryMaker entries(tree.root() + ".sources/");
  for (const int n : numbers) {
    entries.Make(folder + std::to_string(n) + (n % 2 ? " Song.MP3" : " Song.mp3"));
    if (n % 9 == 0) entries.Make(folder + std::to_string(n) + " cover.jpg");
  }
  ASSERT_EQ(std::distance(fs::directory_iterator(tree.path() / "Big"), fs::directory_iterator()), 100000);

  EXPECT_EQ(Build(tree), LogList{"Big"});
  std::string expected = kBom;
  for (int n = 0; n < kTracks; ++n)
    expected += "Big/" + std::to_string(n) + (n % 2 ? " Song.MP3" : " Song.mp3") + "\r\n";
  const std::string written = tree.Read("Big.m3u8");
  ASSERT_EQ(written.size(), expected.size());
  EXPECT_TRUE(written == expected) << "tracks out of numeric order";

  Build(tree);
  EXPECT_TRUE(tree.Read("Big.m3u8") == expected) << "a rerun changed the playlist";
}

// Three folders, each holding a track and a link to every one of the three,
// itself included: a walk that followed links blindly would never end. Each
// path that enters no folder twice is visited once.
TEST(BuildPlaylistsStress, LinksThatLeadRoundInCirclesEnd) {
  TempFolder tree;
  const std::vector<std::string> names = {"A", "B", "Ç"};
  for (const std::string& name : names) tree.File(name + "/" + name + ".mp3", "track " + name);
  for (const std::string& from : names) {
    for (const std::string& to : names)
      fs::create_directory_symlink(tree.path() / to, tree.path() / from / ("to" + to));
  }

  const LogList log = Build(tree);
  // Start in any of 3 folders, then go on to one of the 2 not yet entered,
  // then to the last one: 3 * (1 + 2 * (1 + 1)).
  EXPECT_EQ(log.size(), 15u);
  EXPECT_EQ(std::set<std::string>(log.begin(), log.end()).size(), log.size()) << "a folder path was visited twice";
  EXPECT_EQ(std::count(log.begin(), log.end(), "A/toB/toÇ"), 1);
  EXPECT_EQ(std::count(log.begin(), log.end(), "A/toA"), 0);
  EXPECT_EQ(tree.Read("B_toÇ_toA.m3u8"), kBom + "B/toÇ/toA/A.mp3\r\n");
  for (const std::string& name : names) EXPECT_EQ(tree.Read(name + "/" + name + ".mp3"), "track " + name);
}

// A folder the walk may not read is passed over; the run still writes every
// other playlist and changes nothing it did not write. Root may read every
// folder, so as root the walk runs in a child that gave its rights up.
TEST(BuildPlaylistsStress, FoldersThatCannotBeReadArePassedOver) {
  TempFolder tree;
  tree.File("Artist/Open/1.mp3");
  tree.File("Artist/Locked/2.mp3", "locked track");
  tree.File("Artist/NotSearchable/3.mp3");
  tree.File("Artist/NotSearchable/Inner/4.mp3");
  tree.File("Artist/Later/5.mp3");
  constexpr uid_t kNobody = 65534;
  const bool root = ::geteuid() == 0;
  if (root) {
    for (const auto& entry : fs::recursive_directory_iterator(tree.path())) {
      ASSERT_EQ(::lchown(entry.path().c_str(), kNobody, kNobody), 0);
    }
    ASSERT_EQ(::chown(tree.path().c_str(), kNobody, kNobody), 0);
  }
  // Unreadable outright, and readable but not searchable: its names can be
  // listed, but nothing inside it can be opened.
  fs::permissions(tree.path() / "Artist/Locked", fs::perms::none);
  fs::permissions(tree.path() / "Artist/NotSearchable", fs::perms::owner_read);

  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    if (root && (::setgid(kNobody) != 0 || ::setuid(kNobody) != 0)) ::_exit(2);
    try {
      Build(tree);
    } catch (...) {
      ::_exit(3);
    }
    ::_exit(0);
  }
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status));
  ASSERT_NE(WEXITSTATUS(status), 2) << "could not give up root's rights";
  ASSERT_EQ(WEXITSTATUS(status), 0) << "the run raised an error";

  fs::permissions(tree.path() / "Artist/Locked", fs::perms::owner_all);
  fs::permissions(tree.path() / "Artist/NotSearchable", fs::perms::owner_all);
  EXPECT_EQ(tree.Playlists(),
            (std::vector<std::string>{"Artist_Later.m3u8", "Artist_NotSearchable.m3u8", "Artist_Open.m3u8"}));
  EXPECT_EQ(tree.Read("Artist_NotSearchable.m3u8"), kBom + "Artist/NotSearchable/3.mp3\r\n");
  EXPECT_EQ(tree.Read("Artist_Later.m3u8"), kBom + "Artist/Later/5.mp3\r\n");
  EXPECT_EQ(tree.Read("Artist/Locked/2.mp3"), "locked track");
}

}  // namespace
}  // namespace rivulist
