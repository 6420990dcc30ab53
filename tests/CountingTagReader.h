#pragma once

#include <algorithm>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/TrackTags.h"

namespace rivulist::testing {

// The real reader, noting each track it is asked to read: a rerun must
// open none of those its playlist still tells of.
class CountingTagReader final : public TagReader {
 public:
  bool Read(FileToRead& file, std::string_view name, TrackTags& tags, std::string& reason) const override {
    {
      const std::lock_guard lock(mutex_);
      read_.emplace_back(name);
    }
    return real_->Read(file, name, tags, reason);
  }
  // The names read since the last call, sorted.
  std::vector<std::string> TakeRead() {
    const std::lock_guard lock(mutex_);
    std::vector<std::string> read = std::exchange(read_, {});
    std::sort(read.begin(), read.end());
    return read;
  }

 private:
  const std::unique_ptr<TagReader> real_ = MakeTagReader();
  mutable std::mutex mutex_;
  mutable std::vector<std::string> read_;
};

}  // namespace rivulist::testing
