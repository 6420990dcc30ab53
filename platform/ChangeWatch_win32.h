#pragma once

#include <cstddef>
#include <memory>
#include <string>

#include "platform/ChangeWatch.h"

namespace rivulist {

// MakeChangeWatch with `bufferBytes` of room for each folder's changes
// between two reads (a multiple of 4). The program's watch keeps 64 KiB,
// the most a share passes on; a test gives a few bytes to see it overflow.
std::unique_ptr<ChangeWatch> MakeChangeWatchWithBuffer(std::size_t bufferBytes, std::string& reason);

}  // namespace rivulist
