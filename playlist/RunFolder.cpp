#include "playlist/RunFolder.h"

namespace rivulist {

namespace {

// Leftovers of killed runs may hold any number of the names tried first; a
// run passes over every one of them. The bound only keeps a file system that
// says "exists" to everything from holding the run forever.
constexpr std::uint64_t kMostNamesTried = 1'000'000;

}  // namespace

std::string RunFolderPrefix(std::uint64_t processNumber) { return ".rivulist-" + std::to_string(processNumber) + "-"; }

std::unique_ptr<PlaylistFolder> MakeRunFolder(PlaylistFolder& folder, std::uint64_t processNumber, std::string& name,
                                              std::string& reason) {
  const std::string prefix = RunFolderPrefix(processNumber);
  std::unique_ptr<PlaylistFolder> made;
  CreateResult created = CreateResult::Exists;
  for (std::uint64_t n = 0; created == CreateResult::Exists && n < kMostNamesTried; ++n) {
    name = prefix + std::to_string(n);
    made = folder.MakeFolder(name, created, reason);
  }
  return made;
}

}  // namespace rivulist
