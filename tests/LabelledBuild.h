#pragma once

#include <string>

#include "playlist/Builder.h"

namespace rivulist::testing {

// Builds as the window does, keeping the labels: each playlist's is
// appended to `log` as it is reported, also when the build then throws.
inline void BuildLabelled(FileSystem& fileSystem, LogList& log, const std::string& root, FolderBudget& budget,
                          const BuildSettings& settings, BuildObserver* observer = nullptr) {
  LabelLog labels(observer);
  struct Appended {
    LogList& log;
    const LabelLog& labels;
    ~Appended() { log.insert(log.end(), labels.labels().begin(), labels.labels().end()); }
  } appended{log, labels};
  BuildPlaylists(fileSystem, root, budget, settings, &labels);
}

}  // namespace rivulist::testing
