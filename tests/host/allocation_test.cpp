// The allocation operations on the host build.
#include <gtest/gtest.h>

#include "base/allocation.h"

// Checks through the caller's own pointer that a new block is zeroed, that growing it keeps its
// bytes and that releasing it nulls the pointer.
TEST(Allocation, ZeroedResizedReleased) {
  unsigned char* block = nullptr;
  ASSERT_TRUE(AllocateZeroed(64, &block));
  for (int i = 0; i < 64; ++i) ASSERT_EQ(0, block[i]);
  block[63] = 7;
  ASSERT_TRUE(ResizeBlock(4096, &block));
  EXPECT_EQ(7, block[63]);
  ReleaseBlock(&block);
  EXPECT_EQ(nullptr, block);
  ReleaseBlock(&block);  // no block: nothing happens
}

TEST(Allocation, RefusedResizeKeepsOldBlock) {
  char* block = nullptr;
  ASSERT_TRUE(AllocateBlock(16, &block));
  char* before = block;
  // About half the address range, far more than the host can grant.
  EXPECT_FALSE(ResizeBlock(static_cast<size_t>(-1) / 2, &block));
  EXPECT_EQ(before, block);
  ReleaseBlock(&block);
}
