// Allocation for the uninstaller's tables and buffers. When the heap refuses a
// request, AllocateBlock, AllocateZeroed and ResizeBlock ask the run-time to
// give its free memory back and try exactly once more.
#pragma once

#include <stddef.h>

bool AllocateBlock(size_t size, void** block);
bool AllocateZeroed(size_t size, void** block);
// On failure the old block stays valid and in place.
bool ResizeBlock(size_t size, void** block);
// Releases a block when one is present and clears the pointer.
void ReleaseBlock(void** block);
// One plain attempt, without the heap-minimising retry.
bool AllocateBlockOnce(size_t size, void** block);

// Test seam: while above zero, every request (of any of the four allocating
// operations) counts it down, and the request that brings it to zero is
// refused, retry included. Zero leaves every request to the heap.
extern int AllocationRefusalCountdown;

template <typename T>
bool AllocateBlock(size_t size, T** block) {
  return AllocateBlock(size, reinterpret_cast<void**>(block));
}
template <typename T>
bool AllocateZeroed(size_t size, T** block) {
  return AllocateZeroed(size, reinterpret_cast<void**>(block));
}
template <typename T>
bool ResizeBlock(size_t size, T** block) {
  return ResizeBlock(size, reinterpret_cast<void**>(block));
}
template <typename T>
bool AllocateBlockOnce(size_t size, T** block) {
  return AllocateBlockOnce(size, reinterpret_cast<void**>(block));
}
template <typename T>
void ReleaseBlock(T** block) {
  ReleaseBlock(reinterpret_cast<void**>(block));
}
