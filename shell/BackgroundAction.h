#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "platform/FileSystem.h"
#include "playlist/BuildObserver.h"
#include "shell/RunCounts.h"

namespace rivulist {

// How far a window action has come, as its status line shows it.
struct ActionProgress {
  RunCounts counts;
  std::string lastFolder;  // the folder visited last, whose subfolders are being listed
};

// How a window action ended.
struct ActionResult {
  // The window's new text (RunWindowAction's), or nothing after an error.
  std::optional<std::string> text;
  // The line the error is reported with (ErrorLine's); also, with the text,
  // one line for each playlist the action passed over (NameRefused).
  std::string error;
  RunCounts counts;
  std::chrono::steady_clock::duration elapsed{};
};

// Runs a window's action (RunWindowAction) on a thread of its own, so the
// window goes on painting while a tree on a slow share is built. One action
// at a time. Start, Busy and Take belong to the window's thread; Progress
// may be read from any thread.
class BackgroundAction {
 public:
  // `byteOrderMark`: whether the playlists start with the mark, as the
  // platform's players want.
  BackgroundAction(FileSystem& fileSystem, bool byteOrderMark);
  BackgroundAction(const BackgroundAction&) = delete;
  BackgroundAction& operator=(const BackgroundAction&) = delete;
  // Waits for an action still running: a playlist is then either in place
  // whole or not at all.
  ~BackgroundAction();

  // Starts the action unless one is busy; false if one is. `ended` is
  // called on the action's thread once the result is ready; it should only
  // wake the window's thread, which then calls Take.
  bool Start(std::vector<std::string> paths, std::string lineBreak, std::function<void()> ended);
  // True from Start until Take.
  bool Busy() const { return thread_.joinable(); }
  ActionProgress Progress() const;
  // Waits for the action and gives its result; the next Start may follow.
  ActionResult Take();

 private:
  // Counts what the builder reports, on the action's thread.
  class Counter final : public BuildObserver {
   public:
    void FolderVisited(const std::string& folder) override;
    void FolderUnreadable(const std::string& folder, const std::string& reason) override;
    void FolderLeftOut(const std::string& folder) override;
    void PlaylistDone(const std::string& label, const std::string& path, WriteOutcome outcome,
                      const std::string& reason) override;
    ActionProgress Read() const;
    std::string PassedOver() const;
    void Reset();

   private:
    mutable std::mutex mutex_;
    ActionProgress progress_;
    std::string passedOver_;
  };

  void Run(const std::vector<std::string>& paths, const std::string& lineBreak);

  FileSystem& fileSystem_;
  const bool byteOrderMark_;
  Counter counter_;
  ActionResult result_;
  // Last, so it is joined before anything the action uses goes.
  std::thread thread_;
};

}  // namespace rivulist
