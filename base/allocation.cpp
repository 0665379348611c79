/*
 * Wraps the C heap so that each allocating call reports success as a bool and hands the block back
 * through a pointer. These calls first consult one shared countdown, which can fail a chosen
 * request before the heap is asked. A size of zero is requested as one byte, so a null result can
 * only mean failure.
 */
#include "base/allocation.h"

#include <malloc.h>
#include <stdlib.h>

int AllocationRefusalCountdown = 0;

namespace {

// Asks the run-time heap to give its free memory back to the system.
void MinimiseHeap() {
#ifdef _WIN32
  _heapmin();
#else
  malloc_trim(0);
#endif
}

// The test seam: true when this request is to be refused.
bool Refused() {
  if (AllocationRefusalCountdown <= 0) return false;
  // Set to 3, it lets two requests through and refuses the third, which leaves 0 and switches the
  // seam off.
  return --AllocationRefusalCountdown == 0;
}

}  // namespace

bool AllocateBlock(size_t size, void** block) {
  if (Refused()) {
    *block = nullptr;
    return false;
  }
  void* p = malloc(size ? size : 1);
  if (!p) {
    MinimiseHeap();
    p = malloc(size ? size : 1);
  }
  *block = p;
  return p != nullptr;
}

bool AllocateBlockOnce(size_t size, void** block) {
  void* p = Refused() ? nullptr : malloc(size ? size : 1);
  *block = p;
  return p != nullptr;
}

bool AllocateZeroed(size_t size, void** block) {
  if (Refused()) {
    *block = nullptr;
    return false;
  }
  void* p = calloc(1, size ? size : 1);
  if (!p) {
    MinimiseHeap();
    p = calloc(1, size ? size : 1);
  }
  *block = p;
  return p != nullptr;
}

bool ResizeBlock(size_t size, void** block) {
  if (Refused()) return false;
  void* p = realloc(*block, size ? size : 1);
  if (!p) {
    MinimiseHeap();
    p = realloc(*block, size ? size : 1);
  }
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
