// The uninstaller's allocation functions as they are, over a heap that counts
// the blocks it holds, so that a run can be checked for blocks it never
// released. Linked into the sweep program, these definitions stand in for the
// ones of the base library.
#include <malloc.h>
#include <stdlib.h>

namespace {

long Held = 0;

void* CountedMalloc(size_t size) {
  void* p = malloc(size);
  if (p) ++Held;
  return p;
}

void* CountedCalloc(size_t count, size_t size) {
  void* p = calloc(count, size);
  if (p) ++Held;
  return p;
}

void* CountedRealloc(void* block, size_t size) {
  void* p = realloc(block, size);
  if (p && !block) ++Held;
  return p;
}

void CountedFree(void* block) {
  if (block) --Held;
  free(block);
}

}  // namespace

#define malloc CountedMalloc
#define calloc CountedCalloc
#define realloc CountedRealloc
#define free CountedFree
#include "base/allocation.cpp"
#undef malloc
#undef calloc
#undef realloc
#undef free

namespace sweep {

long BlocksHeld() { return Held; }

}  // namespace sweep
