/*
 * Wraps the kernel's file calls so that a short transfer counts as a failure, and sends position
 * queries, moves and the size query through one 64-bit seek.
 */
#include "platform/file_access.h"

int ReadExact(HANDLE file, void* buffer, DWORD count) {
  DWORD got = 0;
  if (!ReadFile(file, buffer, count, &got, nullptr)) return 1;
  return got == count ? 0 : 1;
}

int WriteExact(HANDLE file, const void* buffer, DWORD count) {
  DWORD written = 0;
  if (!WriteFile(file, buffer, count, &written, nullptr)) return 2;
  return written == count ? 0 : 3;
}

namespace {
int64_t Seek(HANDLE file, int64_t distance, DWORD method) {
  // The kernel takes the distance as two halves and returns the new upper half through high:
  // 0x100000010 goes in as 1 and 0x10.
  LONG high = static_cast<LONG>(distance >> 32);
  DWORD low = SetFilePointer(file, static_cast<LONG>(distance & 0xFFFFFFFF), &high, method);
  return (static_cast<int64_t>(high) << 32) | low;
}
}  // namespace

int64_t GetFilePosition(HANDLE file) { return Seek(file, 0, FILE_CURRENT); }

int64_t SetFilePosition(HANDLE file, int64_t position) { return Seek(file, position, FILE_BEGIN); }

int64_t QueryFileSize(HANDLE file) {
  int64_t here = GetFilePosition(file);
  int64_t end = Seek(file, 0, FILE_END);
  SetFilePosition(file, here);
  return static_cast<int32_t>(end);
}

void CloseFile(HANDLE file) { CloseHandle(file); }
