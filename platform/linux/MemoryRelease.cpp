#include "platform/MemoryRelease.h"

#include <malloc.h>

void ReleaseFreeMemory()
{
  // Also the free pages between the blocks in use, not only the top of the heap.
  malloc_trim(0);
}
