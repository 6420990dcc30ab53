#include "shell/BackgroundAction.h"

#include <exception>
#include <utility>

#include "shell/Action.h"

namespace rivulist {

void BackgroundAction::Counter::FolderVisited(const std::string& folder) {
  const std::lock_guard<std::mutex> lock(mutex_);
  ++progress_.counts.folders;
  // Reuses the string's buffer: a huge run assigns millions of paths.
  progress_.lastFolder.assign(folder);
}

void BackgroundAction::Counter::PlaylistDone(const std::string&, const std::string&, WriteOutcome outcome,
                                             const std::string&) {
  const std::lock_guard<std::mutex> lock(mutex_);
  progress_.counts.Count(outcome);
}

ActionProgress BackgroundAction::Counter::Read() const {
  const std::lock_guard<std::mutex> lock(mutex_);
  return progress_;
}

void BackgroundAction::Counter::Reset() {
  const std::lock_guard<std::mutex> lock(mutex_);
  progress_ = {};
}

BackgroundAction::BackgroundAction(FileSystem& fileSystem, bool byteOrderMark)
    : fileSystem_(fileSystem), byteOrderMark_(byteOrderMark) {}

BackgroundAction::~BackgroundAction() {
  if (thread_.joinable()) thread_.join();
}

bool BackgroundAction::Start(std::vector<std::string> paths, std::string lineBreak, std::function<void()> ended) {
  if (Busy()) return false;
  counter_.Reset();
  result_ = {};
  thread_ = std::thread([this, paths = std::move(paths), lineBreak = std::move(lineBreak), ended = std::move(ended)] {
    Run(paths, lineBreak);
    ended();
  });
  return true;
}

void BackgroundAction::Run(const std::vector<std::string>& paths, const std::string& lineBreak) {
  const auto start = std::chrono::steady_clock::now();
  try {
    result_.text = RunWindowAction(fileSystem_, paths, lineBreak, byteOrderMark_, &counter_);
  } catch (const std::exception& error) {
    result_.error = ErrorLine(error);
  } catch (...) {
    // Nothing may escape the thread: that would end the process.
    result_.error = "Unknown error";
  }
  result_.elapsed = std::chrono::steady_clock::now() - start;
  result_.counts = counter_.Read().counts;
}

ActionProgress BackgroundAction::Progress() const { return counter_.Read(); }

ActionResult BackgroundAction::Take() {
  if (thread_.joinable()) thread_.join();
  return std::exchange(result_, {});
}

}  // namespace rivulist
