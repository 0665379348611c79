// Feeds a WININIT.INI image to the restart-list patch: byte 0 is the length of
// the value (the short path, never empty) that follows it, the rest is the
// file. The image lies in a block of exactly its size (a read or write past it
// shows). Property: when a line is changed, only the three bytes of the first
// key "xyz" that starts a line, is followed by "=", the value and a line end
// (or the end of the file) become "NUL"; otherwise nothing changes and no such
// line exists.
#include <string.h>

#include "removal/wininit.h"
#include "tests/fuzz/fuzz_support.h"

namespace {

bool IsLineEnd(uint8_t c) { return c == '\r' || c == '\n'; }

// Whether the line at i is the profile functions' own "xyz=<value>" line.
bool OwnLine(const uint8_t* image, size_t size, size_t i, const uint8_t* value, size_t length) {
  return size - i >= 4 + length && memcmp(image + i, "xyz=", 4) == 0 &&
         (i == 0 || IsLineEnd(image[i - 1])) && memcmp(image + i + 4, value, length) == 0 &&
         (i + 4 + length == size || IsLineEnd(image[i + 4 + length]));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 2) return 0;
  size_t length = data[0] < size - 1 ? data[0] : size - 1;
  if (length == 0) length = 1;  // a short path is never empty
  std::unique_ptr<char[]> value(new char[length]);
  memcpy(value.get(), data + 1, length);
  const uint8_t* image = data + 1 + length;
  const size_t imageSize = size - 1 - length;
  std::unique_ptr<uint8_t[]> file(new uint8_t[imageSize ? imageSize : 1]);
  memcpy(file.get(), image, imageSize);

  bool changed = MarkRestartDeletion(file.get(), static_cast<DWORD>(imageSize), value.get(),
                                     static_cast<unsigned>(length));
  size_t first = imageSize;
  for (size_t i = 0; i < imageSize && first == imageSize; ++i)
    if (OwnLine(image, imageSize, i, data + 1, length)) first = i;
  if (!changed) {
    if (memcmp(file.get(), image, imageSize) != 0)
      fuzz::Broken("nothing was changed, yet bytes differ");
    if (first < imageSize) fuzz::Broken("the own line was not changed");
    return 0;
  }
  if (first == imageSize) fuzz::Broken("a line was changed though none is the own line");
  for (size_t i = 0; i < imageSize; ++i) {
    bool key = i >= first && i < first + 3;
    if (key ? file[i] != "NUL"[i - first] : file[i] != image[i])
      fuzz::Broken("the change is not the first own line's key");
  }
  return 0;
}
