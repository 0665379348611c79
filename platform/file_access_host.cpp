// The host binding of the file-access operations, over POSIX descriptors.
// Share modes have no counterpart here.
#include <fcntl.h>
#include <unistd.h>

#include <iterator>
#include <string>

#include <utf8cpp/utf8.h>

#include "platform/file_access.h"

namespace {

// Undoes the plus one added in Open, so handle 1 stands for descriptor 0.
int Descriptor(HANDLE file) { return static_cast<int>(reinterpret_cast<intptr_t>(file)) - 1; }

HANDLE Open(const char* path, int flags) {
  int fd = open(path, flags | O_CLOEXEC);
  if (fd < 0) return INVALID_HANDLE_VALUE;
  // Kept off zero and off INVALID_HANDLE_VALUE: the handle is the descriptor plus one.
  return reinterpret_cast<HANDLE>(static_cast<intptr_t>(fd) + 1);
}

}  // namespace

HANDLE OpenFileForReading(const char* path) { return Open(path, O_RDONLY); }

HANDLE OpenExistingFile(const WCHAR* path, DWORD access) {
  std::u16string text(path);
  std::string utf8;
  try {
    utf8::utf16to8(text.begin(), text.end(), std::back_inserter(utf8));
  } catch (const utf8::exception&) {
    return INVALID_HANDLE_VALUE;  // an unpaired surrogate names no file
  }
  // Without O_CREAT a missing file fails to open; write access opens for reading too.
  return Open(utf8.c_str(), access & GENERIC_WRITE ? O_RDWR : O_RDONLY);
}

int ReadExact(HANDLE file, void* buffer, DWORD count) {
  char* p = static_cast<char*>(buffer);
  DWORD done = 0;
  while (done < count) {
    // A read may deliver less than asked before the end of the file, so the loop asks for the
    // rest: 6 and then 4 bytes complete a count of 10. End of file gives 0 and fails the call,
    // with the bytes so far in the buffer and the position moved on.
    ssize_t n = read(Descriptor(file), p + done, count - done);
    if (n <= 0) return 1;
    done += static_cast<DWORD>(n);
  }
  return 0;
}

int WriteExact(HANDLE file, const void* buffer, DWORD count) {
  // Tried once, unlike the read: a partial write is reported as 3, not continued.
  ssize_t n = write(Descriptor(file), buffer, count);
  if (n < 0) return 2;
  return static_cast<DWORD>(n) == count ? 0 : 3;
}

int64_t GetFilePosition(HANDLE file) { return lseek(Descriptor(file), 0, SEEK_CUR); }

int64_t SetFilePosition(HANDLE file, int64_t position) {
  return lseek(Descriptor(file), position, SEEK_SET);
}

int64_t QueryFileSize(HANDLE file) {
  off_t here = lseek(Descriptor(file), 0, SEEK_CUR);
  off_t end = lseek(Descriptor(file), 0, SEEK_END);
  lseek(Descriptor(file), here, SEEK_SET);
  // A size of 0x80000000 comes back as -2147483648.
  return static_cast<int32_t>(end);
}

void CloseFile(HANDLE file) { close(Descriptor(file)); }
