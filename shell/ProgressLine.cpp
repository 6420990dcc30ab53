#include "shell/ProgressLine.h"

#include <utility>

namespace rivulist {

namespace {

// Back to the line's start and clear to its end: a shorter line leaves no
// trace of a longer one.
constexpr std::string_view kRewrite = "\r\x1b[K";

}  // namespace

ProgressLine::ProgressLine(Clock clock, Sink sink, bool dryRun, bool prune)
    : clock_(std::move(clock)),
      sink_(std::move(sink)),
      dryRun_(dryRun),
      prune_(prune),
      start_(clock_()),
      lastDraw_(start_) {}

void ProgressLine::FolderVisited(const std::string&) {
  StartIfShown();
  ++counts_.folders;
  MaybeDraw();
}

void ProgressLine::PlaylistDone(const std::string&, const std::string&, WriteOutcome outcome, const std::string&) {
  StartIfShown();
  counts_.Count(outcome);
  MaybeDraw();
}

void ProgressLine::Clear() {
  if (!shown_) return;
  sink_(kRewrite);
  shown_ = false;
}

void ProgressLine::Finish() {
  std::string line(shown_ ? kRewrite : "");
  line += CountsText(counts_, dryRun_) + " in " + Seconds(clock_() - start_);
  if (prune_) {
    const std::string removed = Counted(removed_, "stale playlist", "stale playlists");
    line += dryRun_ ? "; would remove " + removed : "; " + removed + " removed";
  }
  line += "\n";
  sink_(line);
  shown_ = false;
}

void ProgressLine::Show(std::string_view text) {
  std::string line(kRewrite);
  line += text;
  sink_(line);
  shown_ = true;
  counts_ = {};
  removed_ = 0;
  restart_ = true;
}

void ProgressLine::StartIfShown() {
  if (!restart_) return;
  restart_ = false;
  start_ = clock_();
  lastDraw_ = start_;
}

void ProgressLine::MaybeDraw() {
  const auto now = clock_();
  // The first line waits a whole interval too: a quick run shows only its
  // summary, with no flicker before it.
  if (now - lastDraw_ < kInterval) return;
  lastDraw_ = now;
  std::string line(kRewrite);
  line += Counted(counts_.folders, "folder", "folders") + " visited, " + std::to_string(counts_.written) +
          (dryRun_ ? " to write, " : " written, ") + std::to_string(counts_.unchanged) + " unchanged, " +
          Seconds(now - start_);
  sink_(line);
  shown_ = true;
}

}  // namespace rivulist
