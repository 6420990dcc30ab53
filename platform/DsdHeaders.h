#pragma once

#include <cstdint>
#include <string>

#include "platform/TagLibStream.h"

namespace rivulist {

// What a DSD file's own headers tell, which TagLib does not read.
struct DsdHeader {
  // The playing time, or -1 where the file does not tell it.
  std::int64_t milliseconds = -1;
  // Where the file's ID3v2 tag starts; 0 when it has none.
  std::uint64_t tagOffset = 0;
};

// Reads a DSF file's "DSD " and "fmt " chunks. False, with the reason, when
// they are not there or claim more than the file holds.
bool ReadDsfHeader(TagLibStream& file, DsdHeader& header, std::string& reason);

// Walks a DSDIFF file's chunks for its rate, its channels and the size of
// its sound data. False, with the reason, when the chunks are not a DSDIFF
// file's or claim more than the file holds. A file of compressed sound (DST)
// gives no length.
bool ReadDffHeader(TagLibStream& file, DsdHeader& header, std::string& reason);

}  // namespace rivulist
