#pragma once

namespace rivulist {

// Hands the memory the program has freed back to the system, where the
// allocator keeps it for later: a watch that stays for days after a run
// that needed ten times its memory at its peak.
void GiveBackFreeMemory();

}  // namespace rivulist
