#pragma once

#include <errno.h>
#include <sys/mount.h>

#include <cstring>
#include <filesystem>
#include <string>

#include "tests/TempFolder.h"

namespace rivulist::testing {

// A folder shown read-only at a mount point of its own, unmounted on every
// way out of the test.
class ReadOnlyView {
 public:
  explicit ReadOnlyView(const std::filesystem::path& folder) {
    if (::mount(folder.c_str(), point_.path().c_str(), nullptr, MS_BIND, nullptr) != 0) {
      failure_ = std::strerror(errno);
      return;
    }
    mounted_ = true;
    if (::mount(nullptr, point_.path().c_str(), nullptr, MS_REMOUNT | MS_BIND | MS_RDONLY, nullptr) != 0) {
      failure_ = std::strerror(errno);
    }
  }
  ReadOnlyView(const ReadOnlyView&) = delete;
  ReadOnlyView& operator=(const ReadOnlyView&) = delete;
  // Before the mount point's own folder goes.
  ~ReadOnlyView() {
    if (mounted_) ::umount2(point_.path().c_str(), MNT_DETACH);
  }
  // Lets the view take writes again; false, with the reason in failure(),
  // when it cannot.
  bool MakeWritable() {
    if (::mount(nullptr, point_.path().c_str(), nullptr, MS_REMOUNT | MS_BIND, nullptr) == 0) return true;
    failure_ = std::strerror(errno);
    return false;
  }
  // Empty once the view is there and read-only.
  const std::string& failure() const { return failure_; }
  std::string str() const { return point_.str(); }

 private:
  TempFolder point_;
  bool mounted_ = false;
  std::string failure_;
};

}  // namespace rivulist::testing
