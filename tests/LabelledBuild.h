#pragma once

#include <string>

#include "playlist/Builder.h"

namespace rivulist::testing {

// Builds as the window does, keeping the labels: each playlist's is
// appended to `log` as it is reported, also when the build then throws.
inline void BuildLabelled(FileSystem& fileSystem, LogList& log, const std::string& root, FolderBudget& budget,
                          const BuildSettings& settings, BuildObserver* observer = nullptr) {
  struct Appending final : BuildObserver {
    LogList& log;
    BuildObserver* next;
    Appending(LogList& l, BuildObserver* n) : log(l), next(n) {}
    void FolderVisited(const std::string& folder) override {
      if (next != nullptr) next->FolderVisited(folder);
    }
    void FolderUnreadable(const std::string& folder, const std::string& reason) override {
      if (next != nullptr) next->FolderUnreadable(folder, reason);
    }
    void FolderLeftOut(const std::string& folder) override {
      if (next != nullptr) next->FolderLeftOut(folder);
    }
    void FewerThreads(unsigned wanted, unsigned started, const std::string& reason) override {
      if (next != nullptr) next->FewerThreads(wanted, started, reason);
    }
    void FewerRenamers(unsigned wanted, unsigned started, const std::string& reason) override {
      if (next != nullptr) next->FewerRenamers(wanted, started, reason);
    }
    void PlaylistDone(const std::string& label, const std::string& path, WriteOutcome outcome,
                      const std::string& reason) override {
      log.push_back(label);
      if (next != nullptr) next->PlaylistDone(label, path, outcome, reason);
    }
  } appending(log, observer);
  BuildPlaylists(fileSystem, root, budget, settings, &appending);
}

}  // namespace rivulist::testing
