#include "shell/ActionStatus.h"

#include <gtest/gtest.h>

#include <chrono>
#include <string>

namespace rivulist {
namespace {

using namespace std::chrono_literals;

TEST(ActionStatus, RunningCountsAndTheFolderLast) {
  struct Case {
    ActionProgress progress;
    std::string expected;
  };
  const Case cases[] = {
      {{0, 0, ""}, "Visited 0 folders, wrote 0 playlists"},
      {{1, 1, "/m/"}, "Visited 1 folder, wrote 1 playlist: /m/"},
      {{12, 3, "/music/日本/"}, "Visited 12 folders, wrote 3 playlists: /music/日本/"},
  };
  for (const Case& c : cases) EXPECT_EQ(RunningStatus(c.progress), c.expected);
}

TEST(ActionStatus, EndedSaysHowManyAndHowLong) {
  struct Case {
    bool failed;
    std::uint64_t playlists;
    std::chrono::steady_clock::duration elapsed;
    std::string expected;
    std::uint64_t unreadable = 0;
  };
  const Case cases[] = {
      {false, 0, 0ms, "Wrote 0 playlists in 0.0 s"},
      {false, 1, 1299ms, "Wrote 1 playlist in 1.2 s"},  // cut, not rounded: never more than it took
      {false, 40, 59999ms, "Wrote 40 playlists in 59.9 s"},
      {false, 2, 60s, "Wrote 2 playlists in 1 min 00 s"},
      {false, 2, 3725s, "Wrote 2 playlists in 62 min 05 s"},
      {true, 3, 500ms, "Stopped after 3 playlists in 0.5 s"},
      {false, 4, 100ms, "Wrote 4 playlists in 0.1 s; 1 folder could not be read", 1},
      {true, 0, 100ms, "Stopped after 0 playlists in 0.1 s; 3 folders could not be read", 3},
  };
  for (const Case& c : cases) {
    ActionResult result;
    if (!c.failed) result.text = "";
    result.playlistsWritten = c.playlists;
    result.elapsed = c.elapsed;
    result.foldersUnreadable = c.unreadable;
    EXPECT_EQ(EndedStatus(result), c.expected) << c.expected;
  }
}

}  // namespace
}  // namespace rivulist
