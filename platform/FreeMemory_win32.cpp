/*
 * Compacts the process's default heap only; other heaps are left alone.
 */
#include <windows.h>

#include "platform/FreeMemory.h"

namespace rivulist {

void GiveBackFreeMemory() { ::HeapCompact(::GetProcessHeap(), 0); }

}  // namespace rivulist
