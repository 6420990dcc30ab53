/*
 * Checks the status texts for a run in progress and for one that has ended. Plain structs go in
 * and whole strings come out, so wording, plurals and rounding are compared together. The last
 * test also drives a ProgressLine with a clock moved by hand and demands that its summary equal
 * EndedStatus plus a newline, so neither wording can change alone.
 */
#include "shell/ActionStatus.h"

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <string_view>

#include "shell/ProgressLine.h"

namespace rivulist {
namespace {

using namespace std::chrono_literals;

TEST(ActionStatus, RunningCountsAndTheFolderLast) {
  struct Case {
    ActionProgress progress;
    std::string expected;
  };
  // The counts stand in the order visited, wrote, unchanged. Only a count of one takes the
  // singular, so zero reads "0 folders". An empty folder drops the colon as well as the path.
  const Case cases[] = {
      {{{0, 0, 0}, ""}, "Visited 0 folders, wrote 0 playlists, 0 unchanged"},
      {{{1, 1, 0}, "/m/"}, "Visited 1 folder, wrote 1 playlist, 0 unchanged: /m/"},
      {{{12, 3, 5}, "/music/日本/"}, "Visited 12 folders, wrote 3 playlists, 5 unchanged: /music/日本/"},
  };
  for (const Case& c : cases) EXPECT_EQ(RunningStatus(c.progress), c.expected);
}

// In the words of the terminal's summary: an unchanged rerun writes nothing.
TEST(ActionStatus, EndedSaysHowManyAndHowLong) {
  struct Case {
    bool failed;
    RunCounts counts;
    std::chrono::steady_clock::duration elapsed;
    std::string expected;
    std::uint64_t unreadable = 0;
  };
  // The fourth count, folders that could not be read, is mentioned only when it is not zero. Long
  // times stay in seconds: 3725 s is not split into hours.
  const Case cases[] = {
      {false, {0, 0, 0}, 0ms, "Wrote 0 playlists, 0 unchanged, 0 folders visited in 0.0 s"},
      // to the nearest tenth, as the terminal says it
      {false, {1, 1, 0}, 1249ms, "Wrote 1 playlist, 0 unchanged, 1 folder visited in 1.2 s"},
      {false, {1, 1, 0}, 1299ms, "Wrote 1 playlist, 0 unchanged, 1 folder visited in 1.3 s"},
      {false, {40, 40, 0}, 59999ms, "Wrote 40 playlists, 0 unchanged, 40 folders visited in 60.0 s"},
      {false, {20000, 0, 20000}, 60s, "Wrote 0 playlists, 20000 unchanged, 20000 folders visited in 60.0 s"},
      {false, {3, 2, 1}, 3725s, "Wrote 2 playlists, 1 unchanged, 3 folders visited in 3725.0 s"},
      {true, {4, 3, 0}, 500ms, "Stopped. Wrote 3 playlists, 0 unchanged, 4 folders visited in 0.5 s"},
      {false,
       {5, 4, 0, 1},
       100ms,
       "Wrote 4 playlists, 0 unchanged, 5 folders visited, 1 folder could not be read in 0.1 s"},
      {true,
       {3, 0, 0, 3},
       100ms,
       "Stopped. Wrote 0 playlists, 0 unchanged, 3 folders visited, 3 folders could not be read in 0.1 s"},
  };
  for (const Case& c : cases) {
    ActionResult result;
    // A missing text, not an empty one, marks a run that stopped, so success must set it even to
    // "".
    if (!c.failed) result.text = "";
    result.counts = c.counts;
    result.elapsed = c.elapsed;
    EXPECT_EQ(EndedStatus(result), c.expected) << c.expected;
  }
}

// The window promises the terminal's words: the same counts and the same
// time read the same in both, however long the run took.
TEST(ActionStatus, EndedReadsAsTheTerminalsSummary) {
  const std::chrono::steady_clock::duration elapsed[] = {0ms, 99ms, 1299ms, 59999ms, 60s, 75300ms, 3725s, 100h};
  for (const auto took : elapsed) {
    std::chrono::steady_clock::duration now{};
    std::string terminal;
    // The clock reads now by reference, so time stands still until it is moved just before Finish.
    // The whole output is compared, so the two events must print nothing themselves.
    ProgressLine line([&] { return now; }, [&](std::string_view text) { terminal += text; });
    line.FolderVisited("r/");
    line.PlaylistDone("r", "r/r.m3u8", WriteOutcome::Created, "");
    now = took;
    line.Finish();
    ActionResult result;
    result.text = "";
    result.counts = {1, 1, 0};
    result.elapsed = took;
    EXPECT_EQ(EndedStatus(result) + "\n", terminal)
        << std::chrono::duration_cast<std::chrono::milliseconds>(took).count() << " ms";
  }
}

}  // namespace
}  // namespace rivulist
