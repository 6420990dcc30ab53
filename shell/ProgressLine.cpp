#include "shell/ProgressLine.h"

#include <cstdio>
#include <utility>

namespace rivulist {

namespace {

// Back to the line's start and clear to its end: a shorter line leaves no
// trace of a longer one.
constexpr std::string_view kRewrite = "\r\x1b[K";

std::string Seconds(std::chrono::steady_clock::duration elapsed) {
  char text[32];
  std::snprintf(text, sizeof text, "%.1f s", std::chrono::duration<double>(elapsed).count());
  return text;
}

std::string Count(std::uint64_t n, const char* one, const char* many) {
  return std::to_string(n) + " " + (n == 1 ? one : many);
}

}  // namespace

ProgressLine::ProgressLine(Clock clock, Sink sink, bool dryRun)
    : clock_(std::move(clock)), sink_(std::move(sink)), dryRun_(dryRun), start_(clock_()), lastDraw_(start_) {}

void ProgressLine::FolderVisited(const std::string&) {
  ++folders_;
  MaybeDraw();
}

void ProgressLine::PlaylistDone(const std::string&, const std::string&, WriteOutcome outcome, const std::string&) {
  if (outcome == WriteOutcome::Created || outcome == WriteOutcome::Replaced) ++written_;
  if (outcome == WriteOutcome::Unchanged) ++unchanged_;
  MaybeDraw();
}

void ProgressLine::Clear() {
  if (!shown_) return;
  sink_(kRewrite);
  shown_ = false;
}

void ProgressLine::Finish() {
  std::string line(shown_ ? kRewrite : "");
  line += dryRun_ ? "Would write " : "Wrote ";
  line += Count(written_, "playlist", "playlists") + ", " + std::to_string(unchanged_) + " unchanged, " +
          Count(folders_, "folder", "folders") + " visited in " + Seconds(clock_() - start_) + "\n";
  sink_(line);
  shown_ = false;
}

void ProgressLine::MaybeDraw() {
  const auto now = clock_();
  // The first line waits a whole interval too: a quick run shows only its
  // summary, with no flicker before it.
  if (now - lastDraw_ < kInterval) return;
  lastDraw_ = now;
  std::string line(kRewrite);
  line += Count(folders_, "folder", "folders") + " visited, " + std::to_string(written_) +
          (dryRun_ ? " to write, " : " written, ") + std::to_string(unchanged_) + " unchanged, " +
          Seconds(now - start_);
  sink_(line);
  shown_ = true;
}

}  // namespace rivulist
