#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "playlist/BuildObserver.h"
#include "shell/RunCounts.h"

namespace rivulist {

// The status line a terminal shows while a run goes on, rewritten in place,
// and the summary that replaces it at the end. The clock and the output are
// given, so the line is the same with a test's clock and a string as with
// the steady clock and a terminal.
class ProgressLine final : public BuildObserver {
 public:
  using Clock = std::function<std::chrono::steady_clock::duration()>;
  using Sink = std::function<void(std::string_view)>;

  // A terminal redraws a line faster than the eye reads it: ten a second.
  static constexpr std::chrono::milliseconds kInterval{100};

  // `clock` gives the time since any fixed moment; `dryRun` words the
  // counts as what a run would do; `prune` adds the playlists removed to
  // the summary.
  ProgressLine(Clock clock, Sink sink, bool dryRun = false, bool prune = false);

  void FolderVisited(const std::string& folder) override;
  void PlaylistDone(const std::string& label, const std::string& path, WriteOutcome outcome,
                    const std::string& reason) override;
  void FolderUnreadable(const std::string&, const std::string&) override { ++counts_.unreadable; }
  void FolderLeftOut(const std::string&) override { ++counts_.leftOut; }
  void TrackWithoutTags(const std::string&, const std::string&) override { ++counts_.withoutTags; }

  // A stale playlist was removed (or, in a dry run, would be).
  void Removed() { ++removed_; }

  // Clears the status line, if one is shown, so other text can start at the
  // line's beginning; the next redraw shows it again.
  void Clear();
  // Replaces the status line by the summary of the run.
  void Finish();
  // Shows `text` as the status line until the next redraw, and counts
  // afresh from the next report on: a watch's word between two updates.
  void Show(std::string_view text);

 private:
  void MaybeDraw();
  void StartIfShown();

  Clock clock_;
  Sink sink_;
  bool dryRun_;
  bool prune_;
  std::chrono::steady_clock::duration start_;
  std::chrono::steady_clock::duration lastDraw_;
  bool shown_ = false;
  bool restart_ = false;
  RunCounts counts_;
  std::uint64_t removed_ = 0;
};

}  // namespace rivulist
