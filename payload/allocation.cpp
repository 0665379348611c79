/*
 * Wraps the C heap: a request that fails is tried once more after the heap's free memory has been
 * trimmed.
 */
#include "payload/allocation.h"

#include <stdlib.h>
#ifdef _WIN32
#include <malloc.h>
#else
#include <malloc.h>
#endif

namespace {

// Asks the run-time heap to give its free memory back to the system.
void MinimiseHeap() {
#ifdef _WIN32
  _heapmin();
#else
  malloc_trim(0);
#endif
}

}  // namespace

bool AllocateBlock(size_t size, void** block) {
  // malloc(0) may return null, which would read as failure, so one byte is asked for.
  void* p = malloc(size ? size : 1);
  if (!p) {
    MinimiseHeap();
    p = malloc(size ? size : 1);
  }
  *block = p;
  return p != nullptr;
}

bool AllocateZeroed(size_t size, void** block) {
  void* p = calloc(1, size ? size : 1);
  if (!p) {
    MinimiseHeap();
    p = calloc(1, size ? size : 1);
  }
  *block = p;
  return p != nullptr;
}

bool ResizeBlock(size_t size, void** block) {
  void* p = realloc(*block, size ? size : 1);
  if (!p) {
    MinimiseHeap();
    p = realloc(*block, size ? size : 1);
  }
  // A failed realloc leaves the old block valid, so *block still holds it for the caller.
  if (!p) return false;
  *block = p;
  return true;
}

void ReleaseBlock(void** block) {
  if (*block) {
    free(*block);
    *block = nullptr;
  }
}
