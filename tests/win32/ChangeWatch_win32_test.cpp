/*
 * Runs the folder watch against real scratch folders and checks which changes it reports, under
 * which id and in what form. A test adds a folder, changes something in it, then makes a marker
 * file and reads changes until the marker's arrival comes back; whatever is missing by then counts
 * as missed, so no test sleeps for a guessed time. Changes are compared as short texts such as
 * "Left Artist\a.mp3". Other tests cover ids, which start at 1 and grow, an overflowing buffer and
 * a watched folder that disappears.
 */
#include "platform/ChangeWatch.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "platform/ChangeWatch_win32.h"
#include "platform/WideText.h"
#include "tests/win32/ScratchFolder.h"

namespace rivulist {
namespace {

namespace fs = std::filesystem;
using testing::ScratchFolder;
using Kind = FolderChange::Kind;

const char kCjkFolder[] = "\xE6\x97\xA5\xE6\x9C\xAC\xE8\xAA\x9E";  // 日本語

// The files a test makes to know that the system has handed on every
// change before them: it reports a folder's changes in order.
const char kMarker[] = "marker-";

// The number of the kind picks its name, so the names must stand in the order in which the kinds
// are declared. A change without a path gives the name alone, as in "Lost".
std::string Describe(const FolderChange& change) {
  static const char* const kNames[] = {"Arrived", "Modified", "Left", "Itself", "Ended", "Lost"};
  return kNames[static_cast<int>(change.kind)] + (change.path.empty() ? "" : " " + change.path);
}

// A failure is recorded here but does not stop the test, and null is returned. Callers therefore
// assert the result before they use it.
std::unique_ptr<ChangeWatch> MakeWatch() {
  std::string reason;
  auto watch = MakeChangeWatch(reason);
  EXPECT_TRUE(watch) << reason;
  return watch;
}

// Expects Added for a folder watched already too, so tests can call it again to learn the id. It
// gives 0, which is no watch's id, if Add fails without setting one.
std::uint64_t Watch(ChangeWatch& watch, const std::string& folder) {
  std::uint64_t id = 0;
  std::string reason;
  EXPECT_EQ(watch.Add(folder, id, reason), WatchAdded::Added) << folder << ": " << reason;
  return id;
}

// Every change the watch hands out until `last` holds for one (which is
// kept), or until a bound far beyond any system's delay has passed.
std::vector<FolderChange> ChangesUntil(ChangeWatch& watch, const std::function<bool(const FolderChange&)>& last) {
  // Changes that follow the awaited one in the same batch are dropped, so a later call does not
  // see them. The bound is checked between waits of at most half a second, and running out of time
  // fails the test but still gives what came.
  std::vector<FolderChange> changes;
  const auto bound = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  while (std::chrono::steady_clock::now() < bound) {
    std::vector<FolderChange> batch;
    watch.Wait(std::chrono::milliseconds(500), batch);
    for (FolderChange& change : batch) {
      // Asked before the move, which may leave the change without its path.
      const bool done = last(change);
      changes.push_back(std::move(change));
      if (done) return changes;
    }
  }
  ADD_FAILURE() << "the change awaited never came";
  return changes;
}

// Makes the marker file `name` in `tree`, watched as `id`, and gives the
// changes that came before it arrived, markers left out.
std::vector<FolderChange> ChangesBeforeMarker(ChangeWatch& watch, const ScratchFolder& tree, std::uint64_t id,
                                              const std::string& name) {
  const std::string marker = kMarker + name;
  tree.File(marker);
  // The id, the kind and the whole path must match: another watch's change, or a late Modified of
  // an earlier marker, must not end the reading too soon.
  std::vector<FolderChange> changes = ChangesUntil(watch, [&](const FolderChange& change) {
    return change.watch == id && change.kind == Kind::Arrived && change.path == marker;
  });
  // Drops earlier markers as well. The "before" marker may still be told of as Modified after its
  // arrival ended the first reading, and would then turn up among the changes before "after".
  std::erase_if(changes, [](const FolderChange& change) { return change.path.starts_with(kMarker); });
  return changes;
}

void Rename(const ScratchFolder& tree, const std::string& from, const std::string& to) {
  fs::rename(tree.Native(from), tree.Native(to));
}

TEST(ChangeWatch, TellsOfEachChangeBelowTheFolderByItsPathAndKind) {
  struct Case {
    const char* what;
    std::function<void(const ScratchFolder&)> before;  // its changes handed out and dropped
    std::function<void(const ScratchFolder&)> change;
    // All of them, and no other; but a folder's entries changing may also
    // tell of the folder as Modified, as Windows does.
    std::set<std::string> expected;
  };
  const std::string cjkFile = std::string(kCjkFolder) + "\\01 \xE6\x9B\xB2.flac";  // 曲
  // A renamed folder is told of by its old and new path alone, with nothing for the file in it,
  // while removing a folder tells of the file and the folder. A rename is one Left and one
  // Arrived, not a kind of its own.
  const Case cases[] = {
      {"a file made deep inside",
       [](auto& tree) { tree.Folder("Artist\\Album"); },
       [](auto& tree) { tree.File("Artist\\Album\\01.mp3"); },
       {"Arrived Artist\\Album\\01.mp3"}},
      {"a folder made with a file in it",
       [](auto&) {},
       [&](auto& tree) { tree.File(cjkFile, "tags"); },
       {std::string("Arrived ") + kCjkFolder, "Arrived " + cjkFile, "Modified " + cjkFile}},
      {"a file written",
       [](auto& tree) { tree.File("Artist\\Album\\01.mp3", "old"); },
       [](auto& tree) { std::ofstream(tree.Native("Artist\\Album\\01.mp3"), std::ios::app) << "new"; },
       {"Modified Artist\\Album\\01.mp3"}},
      {"a file hidden",
       [](auto& tree) { tree.File("Artist\\01.mp3"); },
       [](auto& tree) { tree.Attributes("Artist\\01.mp3", FILE_ATTRIBUTE_HIDDEN); },
       {"Modified Artist\\01.mp3"}},
      {"a file removed",
       [](auto& tree) { tree.File("Artist\\Album\\01.mp3"); },
       [](auto& tree) { fs::remove(tree.Native("Artist\\Album\\01.mp3")); },
       {"Left Artist\\Album\\01.mp3"}},
      {"a file renamed",
       [](auto& tree) { tree.File("Artist\\a.mp3"); },
       [](auto& tree) { Rename(tree, "Artist\\a.mp3", "Artist\\b.mp3"); },
       {"Left Artist\\a.mp3", "Arrived Artist\\b.mp3"}},
      {"a folder made",
       [](auto& tree) { tree.Folder("Artist"); },
       [](auto& tree) { tree.Folder("Artist\\Live"); },
       {"Arrived Artist\\Live"}},
      {"a folder renamed",
       [](auto& tree) { tree.File("Artist\\Old\\01.mp3"); },
       [](auto& tree) { Rename(tree, "Artist\\Old", "Artist\\New"); },
       {"Left Artist\\Old", "Arrived Artist\\New"}},
      {"a folder removed",
       [](auto& tree) { tree.File("Artist\\Gone\\01.mp3"); },
       [](auto& tree) { fs::remove_all(tree.Native("Artist\\Gone")); },
       {"Left Artist\\Gone\\01.mp3", "Left Artist\\Gone"}},
  };
  const auto watch = MakeWatch();
  ASSERT_TRUE(watch);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ScratchFolder tree;
    const std::uint64_t id = Watch(*watch, tree.root());
    // Made with the watch on: Wine watches only the folders below that it
    // sees made or opened once the watch is on.
    c.before(tree);
    // Reads away what the preparation caused, so that the second reading holds just the change
    // under test.
    ChangesBeforeMarker(*watch, tree, id, "before");
    c.change(tree);
    // A set, because one write may be reported as Modified more than once, and how often does not
    // matter here.
    std::set<std::string> seen;
    for (const FolderChange& change : ChangesBeforeMarker(*watch, tree, id, "after")) {
      EXPECT_EQ(change.watch, id) << Describe(change);
      seen.insert(Describe(change));
    }
    for (const std::string& change : c.expected) EXPECT_EQ(seen.count(change), 1u) << "missing: " << change;
    for (const std::string& change : seen) {
      // Making Artist\Album\01.mp3 may also give "Modified Artist\Album", which passes. An Arrived
      // or Left that is not listed fails the case.
      if (!change.starts_with("Modified ")) {
        EXPECT_EQ(c.expected.count(change), 1u) << "not expected: " << change;
      }
    }
    // The cases share one watch object, so each takes its folder off before the next begins; a
    // leftover change would carry the wrong id there.
    watch->Remove(id);
  }
}

TEST(ChangeWatch, ARemovedWatchTellsOfNothingMoreAndTheOthersGoOn) {
  ScratchFolder removed;
  ScratchFolder kept;
  const auto watch = MakeWatch();
  ASSERT_TRUE(watch);
  const std::uint64_t removedId = Watch(*watch, removed.root());
  const std::uint64_t keptId = Watch(*watch, kept.root());
  watch->Remove(removedId);
  // Remove takes an unknown id without complaint, so a caller need not track whether a watch is
  // still there.
  watch->Remove(removedId);     // once gone, nothing
  watch->Remove(keptId + 100);  // never given
  removed.File("late.mp3");
  kept.File("kept.mp3");
  std::vector<std::string> seen;
  for (const FolderChange& change : ChangesBeforeMarker(*watch, kept, keptId, "after")) {
    EXPECT_EQ(change.watch, keptId) << Describe(change);
    seen.push_back(Describe(change));
  }
  EXPECT_EQ(std::count(seen.begin(), seen.end(), "Arrived kept.mp3"), 1);
  // The changes the removed watch may have seen come before the marker.
  std::vector<FolderChange> later;
  // A wait of zero only collects what is ready, to catch a change of the removed watch handed out
  // after the marker.
  watch->Wait(std::chrono::milliseconds(0), later);
  for (const FolderChange& change : later) EXPECT_NE(change.watch, removedId) << Describe(change);
}

TEST(ChangeWatch, AFolderWatchedAlreadyKeepsItsIdAndIdsAreNeverReused) {
  ScratchFolder tree;
  tree.Folder("Sub");
  const auto watch = MakeWatch();
  ASSERT_TRUE(watch);
  const std::uint64_t id = Watch(*watch, tree.root());
  EXPECT_GE(id, 1u);
  std::string upper = tree.root();
  // Changes ASCII letters only, so the bytes of a UTF-8 character in the path stay whole. The
  // result names the same folder because Windows ignores case in paths.
  std::transform(upper.begin(), upper.end(), upper.begin(), [](char c) { return c >= 'a' && c <= 'z' ? c - 32 : c; });
  std::vector<std::string> samePaths = {tree.str(), tree.root() + "Sub\\..\\", upper};
  // Another path to it, told only by the folder's identity.
  if (tree.Link("Link", tree.str())) samePaths.push_back(tree.root() + "Link\\");
  for (const std::string& path : samePaths) EXPECT_EQ(Watch(*watch, path), id) << path;

  // Lies inside a folder that is watched already, yet is a folder of its own and so gets its own
  // watch and a higher id.
  const std::uint64_t subId = Watch(*watch, tree.root() + "Sub\\");
  EXPECT_GT(subId, id);
  tree.File("once.mp3");
  std::vector<std::string> seen;
  for (const FolderChange& change : ChangesBeforeMarker(*watch, tree, id, "after")) seen.push_back(Describe(change));
  // Had each spelling started a watch of its own, the one file would have been reported several
  // times.
  EXPECT_EQ(std::count(seen.begin(), seen.end(), "Arrived once.mp3"), 1) << "one watch, one report";

  watch->Remove(id);
  // The same folder gets a new id after its removal, higher than the last one given, so a change
  // still under way for the old id cannot be taken for the new watch's.
  const std::uint64_t again = Watch(*watch, tree.root());
  EXPECT_GT(again, subId);
}

TEST(ChangeWatch, AddsOfOneFolderFromManyThreadsGiveOneId) {
  ScratchFolder tree;
  const auto watch = MakeWatch();
  ASSERT_TRUE(watch);
  std::vector<std::uint64_t> ids(8);
  {
    // The threads are joined where this block ends, before the ids are read. Each writes its own
    // element of a vector that no longer grows, so they need no lock here.
    std::vector<std::jthread> threads;
    for (std::uint64_t& id : ids) threads.emplace_back([&] { id = Watch(*watch, tree.root()); });
  }
  EXPECT_EQ(std::count(ids.begin(), ids.end(), ids.front()), 8) << "one watch";
  tree.File("once.mp3");
  std::vector<std::string> seen;
  for (const FolderChange& change : ChangesBeforeMarker(*watch, tree, ids.front(), "after")) {
    seen.push_back(Describe(change));
  }
  EXPECT_EQ(std::count(seen.begin(), seen.end(), "Arrived once.mp3"), 1);
}

// The system's words for an error, as the user is shown them.
std::string SystemWords(DWORD error) {
  wchar_t buffer[512];
  DWORD length = ::FormatMessageW(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr, error, 0, buffer,
                                  512, nullptr);
  while (length > 0 && std::wstring_view(L"\r\n .").find(buffer[length - 1]) != std::wstring_view::npos) --length;
  return Utf8FromWide(std::wstring_view(buffer, length));
}

TEST(ChangeWatch, WhatIsNoFolderIsNotWatchedAndTheSystemSaysWhy) {
  ScratchFolder tree;
  tree.File("a.mp3");
  const struct {
    std::string path;
    DWORD error;
  } cases[] = {
      {tree.root() + "missing\\", ERROR_FILE_NOT_FOUND},
      {tree.root() + "a.mp3", ERROR_DIRECTORY},
  };
  const auto watch = MakeWatch();
  ASSERT_TRUE(watch);
  for (const auto& [path, error] : cases) {
    std::uint64_t id = 0;
    std::string reason;
    EXPECT_EQ(watch->Add(path, id, reason), WatchAdded::Failed) << path;
    EXPECT_EQ(reason, SystemWords(error)) << path;
  }
  // This is the first Add to succeed on this watch, after two that failed, so 1 shows that those
  // used up no id.
  EXPECT_EQ(Watch(*watch, tree.root()), 1u) << "ids start at 1, and a failed Add takes none";
}

TEST(ChangeWatch, ChangesBeyondTheBufferAreLostAndTheWatchGoesOn) {
  ScratchFolder tree;
  std::string reason;
  // Room for a few short names, not for one long one.
  const auto watch = MakeChangeWatchWithBuffer(256, reason);
  ASSERT_TRUE(watch) << reason;
  const std::uint64_t id = Watch(*watch, tree.root());
  // The name has 204 characters, which is 408 bytes in the UTF-16 that Windows reports names in.
  tree.File(std::string(200, 'x') + ".mp3");
  // Reads past an arrival of the long name, should one get through, and stops at the first change
  // of any other sort, which must be the loss.
  const std::vector<FolderChange> lost = ChangesUntil(
      *watch, [](const FolderChange& change) { return change.kind != Kind::Arrived || change.path.size() < 200; });
  ASSERT_FALSE(lost.empty());
  // The bare word also shows that a loss carries no path: what was lost is unknown, so it concerns
  // the whole watch.
  EXPECT_EQ(Describe(lost.back()), "Lost");
  EXPECT_EQ(lost.back().watch, id);
  tree.File("short.mp3");
  std::vector<std::string> seen;
  for (const FolderChange& change : ChangesBeforeMarker(*watch, tree, id, "after")) seen.push_back(Describe(change));
  EXPECT_EQ(std::count(seen.begin(), seen.end(), "Arrived short.mp3"), 1) << "read again after the loss";
}

// A watch keeps no one from removing its folder.
TEST(ChangeWatch, AWatchedFolderCanBeRemovedAndTheOthersStayWatched) {
  ScratchFolder tree;
  tree.File("Watched\\01.mp3");
  tree.Folder("Other");
  const auto watch = MakeWatch();
  ASSERT_TRUE(watch);
  const std::uint64_t goneId = Watch(*watch, tree.root() + "Watched\\");
  const std::uint64_t otherId = Watch(*watch, tree.root() + "Other\\");
  // Removed while the watch is on, which would fail if the watch's open handle did not share
  // deletion.
  fs::remove_all(tree.Native("Watched"));
  tree.File("Other\\kept.mp3");
  // Stops at the first change in the other folder, which proves that its watch outlived the one
  // whose folder went.
  std::vector<FolderChange> changes =
      ChangesUntil(*watch, [&](const FolderChange& change) { return change.watch == otherId; });
  // Windows ends the watch; Wine tells of the files that went, and keeps
  // the watch, silent, on the folder gone.
  bool ended = false;
  for (const FolderChange& change : changes) {
    if (change.watch != goneId) continue;
    // Ended must be the last change of its watch, but the loop does not demand that it comes.
    EXPECT_FALSE(ended) << "nothing after the end: " << Describe(change);
    ended = change.kind == Kind::Ended;
  }
  // Has to work whether the watch has ended by itself or is still there.
  watch->Remove(goneId);
  ScratchFolder again;
  EXPECT_GT(Watch(*watch, again.root()), otherId) << "the watch still works";
}

}  // namespace
}  // namespace rivulist
