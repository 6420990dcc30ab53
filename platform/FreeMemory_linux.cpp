#include <malloc.h>

#include "platform/FreeMemory.h"

namespace rivulist {

// glibc keeps freed memory in each thread's arena, and the walk's workers
// each had one.
void GiveBackFreeMemory() { ::malloc_trim(0); }

}  // namespace rivulist
