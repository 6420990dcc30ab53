#include "shell/BackgroundAction.h"

#include <exception>
#include <utility>

#include "platform/StopRequests.h"
#include "playlist/Publisher.h"
#include "playlist/Run.h"
#include "shell/Action.h"

namespace rivulist {

void BackgroundAction::Counter::FolderVisited(const std::string& folder) {
  const std::lock_guard<std::mutex> lock(mutex_);
  ++progress_.counts.folders;
  // Reuses the string's buffer: a huge run assigns millions of paths.
  progress_.lastFolder.assign(folder);
}

void BackgroundAction::Counter::FolderUnreadable(const std::string&, const std::string&) {
  const std::lock_guard<std::mutex> lock(mutex_);
  ++progress_.counts.unreadable;
}

void BackgroundAction::Counter::FolderLeftOut(const std::string&) {
  const std::lock_guard<std::mutex> lock(mutex_);
  ++progress_.counts.leftOut;
}

void BackgroundAction::Counter::PlaylistDone(const std::string&, const std::string& path, WriteOutcome outcome,
                                             const std::string& reason) {
  const std::lock_guard<std::mutex> lock(mutex_);
  progress_.counts.Count(outcome);
  if (outcome != WriteOutcome::NameRefused) return;
  if (!passedOver_.empty()) passedOver_.push_back('\n');
  passedOver_.append(FailureMessage(outcome, path)).append(": ").append(reason);
}

ActionProgress BackgroundAction::Counter::Read() const {
  const std::lock_guard<std::mutex> lock(mutex_);
  return progress_;
}

std::string BackgroundAction::Counter::PassedOver() const {
  const std::lock_guard<std::mutex> lock(mutex_);
  return passedOver_;
}

void BackgroundAction::Counter::Reset() {
  const std::lock_guard<std::mutex> lock(mutex_);
  progress_ = {};
  passedOver_.clear();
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
    const RunGoingOn going;
    result_.text = RunWindowAction(fileSystem_, paths, lineBreak, byteOrderMark_, &counter_);
    // The rest was built; the dialog still says what was not.
    result_.error = counter_.PassedOver();
  } catch (const RunStopped&) {
    // Whatever the window is doing: what the action staged is removed, and
    // the program ends as the request asked.
    EndAsStopRequested("rivulist: interrupted\n");
  } catch (const std::exception& error) {
    result_.error = ErrorLine(error);
  } catch (...) {
    // Nothing may escape the thread: that would end the process.
    result_.error = "Unknown error";
  }
  // A request that came as the action ended found it still going.
  if (StopRequested()) EndAsStopRequested("rivulist: interrupted\n");
  result_.elapsed = std::chrono::steady_clock::now() - start;
  result_.counts = counter_.Read().counts;
}

ActionProgress BackgroundAction::Progress() const { return counter_.Read(); }

ActionResult BackgroundAction::Take() {
  if (thread_.joinable()) thread_.join();
  return std::exchange(result_, {});
}

}  // namespace rivulist
