/*
 * Feeds a ProgressLine with reports of folders and playlists and compares the text it sends out
 * byte for byte, escape sequences included. The line gets its time and its output through two
 * callables, so no test sleeps or needs a terminal. Tests about redraw timing move a clock by hand
 * between reports, while those about the summary's wording hold the clock at zero, so that no
 * status line mixes with the summary. Finish comes last where a summary is wanted, after the
 * reports it has to count.
 */
#include "shell/ProgressLine.h"

#include <gtest/gtest.h>

#include <chrono>
#include <string>

namespace rivulist {
namespace {

using std::chrono::milliseconds;

// The line under a clock the test moves, its output kept in a string.
struct Recorder {
  // Declared before the line because members are built in order and the two lambdas reach this and
  // the string through `this`. For the same reason a Recorder has to stay where it was made: a
  // copy's line would still read the first one's clock.
  milliseconds now{5000};
  std::string out;
  ProgressLine line{[this] { return std::chrono::duration_cast<std::chrono::steady_clock::duration>(now); },
                    [this](std::string_view text) { out.append(text); }};
};

TEST(ProgressLine, RedrawsInPlaceAtMostTenTimesASecond) {
  Recorder r;
  r.line.FolderVisited("a/");
  r.now += milliseconds(99);
  r.line.FolderVisited("b/");
  EXPECT_EQ(r.out, "") << "a run quicker than one interval shows no status line";
  r.now += milliseconds(1);
  r.line.PlaylistDone("b", "r/b.m3u8", WriteOutcome::Created, "");
  // The carriage return goes back to the first column and the escape sequence erases to the end of
  // the row, so a shorter text leaves no remains of a longer one.
  EXPECT_EQ(r.out, "\r\x1b[K2 folders visited, 1 written, 0 unchanged, 0.1 s");
  r.out.clear();
  for (int i = 0; i < 1000; ++i) {
    r.now += milliseconds(1);
    r.line.FolderVisited("c/");
    r.line.PlaylistDone("c", "r/c.m3u8", i % 2 ? WriteOutcome::Unchanged : WriteOutcome::Replaced, "");
  }
  // One redraw per 100 ms over the second that passed, each from the line's start.
  std::size_t redraws = 0;
  for (std::size_t at = r.out.find('\r'); at != std::string::npos; at = r.out.find('\r', at + 1)) ++redraws;
  EXPECT_EQ(redraws, 10u);
  // The first redraw in the loop falls at i = 99, 200 ms after the start, and comes from
  // FolderVisited, before that round's playlist is counted. So there are 2 + 100 folders, but
  // playlists only from rounds 0 to 98: 50 replaced plus the 1 created before make 51 written, and
  // 49 are unchanged.
  EXPECT_EQ(r.out.substr(0, r.out.find('\r', 1)), "\r\x1b[K102 folders visited, 51 written, 49 unchanged, 0.2 s");
  r.out.clear();
  r.line.Finish();
  EXPECT_EQ(r.out, "\r\x1b[KWrote 501 playlists, 500 unchanged, 1002 folders visited in 1.1 s\n");
}

TEST(ProgressLine, FailuresCountAsNeitherWrittenNorUnchanged) {
  Recorder r;
  r.line.PlaylistDone("a", "r/a.m3u8", WriteOutcome::CannotCreate, "File name too long");
  r.line.PlaylistDone("b", "r/b.m3u8", WriteOutcome::WriteFailed, "No space left on device");
  r.line.PlaylistDone("c", "r/c.m3u8", WriteOutcome::Unchanged, "");
  r.now += milliseconds(2500);
  r.line.Finish();
  // With no time passing between the reports no status line was drawn, so the summary starts
  // without the erasing sequence.
  EXPECT_EQ(r.out, "Wrote 0 playlists, 1 unchanged, 0 folders visited in 2.5 s\n");
}

TEST(ProgressLine, TheSummaryReplacesTheLineAndClearingLeavesItForTheNextRedraw) {
  Recorder r;
  // The time runs from the making of the line here, not from the first report: that report comes
  // at 150 ms, is drawn at once and shows 0.1 s.
  r.now += milliseconds(150);
  r.line.FolderVisited("a/");
  r.line.Clear();
  r.line.Clear();  // nothing shown any more: nothing to clear
  EXPECT_EQ(r.out, "\r\x1b[K1 folder visited, 0 written, 0 unchanged, 0.1 s\r\x1b[K");
  r.out.clear();
  r.now += milliseconds(100);
  // Clearing took away the text but not the counts or the start time, so this redraw at 250 ms
  // still has the folder from before.
  r.line.PlaylistDone("a", "r/a.m3u8", WriteOutcome::Created, "");
  r.line.Finish();
  EXPECT_EQ(r.out,
            "\r\x1b[K1 folder visited, 1 written, 0 unchanged, 0.2 s"
            "\r\x1b[KWrote 1 playlist, 0 unchanged, 1 folder visited in 0.2 s\n");
}

TEST(ProgressLine, APrunesSummaryCountsTheRemovals) {
  struct Case {
    bool dryRun, prune;
    int removed;
    std::string expected;
  };
  // With pruning on, the removals are named even when there are none; without it that part is
  // absent. A dry run changes the wording, not the counting.
  const Case cases[] = {
      {false, false, 0, "Wrote 1 playlist, 0 unchanged, 0 folders visited in 0.0 s\n"},
      {false, true, 0, "Wrote 1 playlist, 0 unchanged, 0 folders visited in 0.0 s; 0 stale playlists removed\n"},
      {false, true, 1, "Wrote 1 playlist, 0 unchanged, 0 folders visited in 0.0 s; 1 stale playlist removed\n"},
      {true, true, 3,
       "Would write 1 playlist, 0 unchanged, 0 folders visited in 0.0 s; would remove 3 stale playlists\n"},
  };
  for (const Case& c : cases) {
    std::string out;
    ProgressLine line([] { return std::chrono::steady_clock::duration{}; }, [&](std::string_view text) { out += text; },
                      c.dryRun, c.prune);
    line.PlaylistDone("a", "r/a.m3u8", WriteOutcome::Created, "");
    for (int i = 0; i < c.removed; ++i) line.Removed();
    line.Finish();
    EXPECT_EQ(out, c.expected);
  }
}

TEST(ProgressLine, TheSummaryCountsFoldersLeftOutOnlyWhereThereAreAny) {
  struct Case {
    int leftOut, unreadable;
    std::string expected;
  };
  const Case cases[] = {
      {0, 0, "Wrote 0 playlists, 0 unchanged, 1 folder visited in 0.0 s\n"},
      {1, 0, "Wrote 0 playlists, 0 unchanged, 1 folder visited, 1 folder left out in 0.0 s\n"},
      {12, 2,
       "Wrote 0 playlists, 0 unchanged, 1 folder visited, 12 folders left out, 2 folders could not be read in "
       "0.0 s\n"},
  };
  for (const Case& c : cases) {
    std::string out;
    ProgressLine line([] { return std::chrono::steady_clock::duration{}; },
                      [&](std::string_view text) { out += text; });
    line.FolderVisited("r/");
    // Folders left out or unreadable have counts of their own, so the visited count stays at 1 in
    // each case.
    for (int i = 0; i < c.leftOut; ++i) line.FolderLeftOut("r/out/");
    for (int i = 0; i < c.unreadable; ++i) line.FolderUnreadable("r/locked/", "Permission denied");
    line.Finish();
    EXPECT_EQ(out, c.expected) << c.leftOut << " left out";
  }
}

// A watch's word between two updates stands in place of the status line,
// and the next update counts from its own first report: its own folders,
// and its own time.
TEST(ProgressLine, AShownWordStandsUntilTheNextUpdateCountsAfresh) {
  Recorder r;
  for (int i = 0; i < 3; ++i) r.line.FolderVisited("a/");
  r.now += milliseconds(150);
  r.line.Show("Watching 2 folders: up to date at 14:02:11 (3 playlists written)");
  EXPECT_EQ(r.out, "\r\x1b[KWatching 2 folders: up to date at 14:02:11 (3 playlists written)");
  r.out.clear();
  r.now += milliseconds(5000);
  // This report starts the new update at 10150 ms on the test's clock. The redraw 100 ms later
  // therefore shows 2 folders and 0.1 s, without the 3 folders from before the word or the 5
  // seconds of waiting.
  r.line.FolderVisited("b/");
  r.now += milliseconds(99);
  r.line.FolderVisited("c/");
  EXPECT_EQ(r.out, "") << "a quick update drew over the word";
  r.now += milliseconds(1);
  r.line.PlaylistDone("b", "r/b.m3u8", WriteOutcome::Created, "");
  EXPECT_EQ(r.out, "\r\x1b[K2 folders visited, 1 written, 0 unchanged, 0.1 s");
}

}  // namespace
}  // namespace rivulist
