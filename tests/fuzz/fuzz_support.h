// What the fuzz targets share: the input as a file, the input as UTF-16 text,
// and the report of a broken property.
#pragma once

#include <stddef.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/mman.h>
#include <unistd.h>

#include <memory>

#include "platform/wide.h"

// The helpers' own loops carry no coverage: the fuzzer follows the code under
// test, and they run over whole buffers.
#define FUZZ_HELPER __attribute__((no_sanitize("coverage")))

namespace fuzz {

// Puts the bytes into one in-memory file, reused for every input, and returns
// a path that opens it from its start; null when it cannot be written.
inline const char* MemoryFile(const uint8_t* data, size_t size) {
  static int fd = memfd_create("fuzz-input", 0);
  static char path[64];
  if (fd < 0) return nullptr;
  if (ftruncate(fd, 0) != 0 || pwrite(fd, data, size, 0) != static_cast<ssize_t>(size))
    return nullptr;
  snprintf(path, sizeof path, "/proc/self/fd/%d", fd);
  return path;
}

// The bytes as UTF-16 code units (little-endian pairs; an odd last byte is
// dropped) and a terminator, in a block of exactly that size, so that a read
// past the terminator shows. *length is the text's length up to its first NUL.
FUZZ_HELPER inline std::unique_ptr<WCHAR[]> Text(const uint8_t* data, size_t size, size_t* length) {
  size_t units = size / 2;
  std::unique_ptr<WCHAR[]> text(new WCHAR[units + 1]);
  for (size_t i = 0; i < units; ++i)
    text[i] = static_cast<WCHAR>(data[2 * i] | data[2 * i + 1] << 8);
  text[units] = 0;
  size_t n = 0;
  while (text[n]) ++n;
  *length = n;
  return text;
}

// What Buffer fills a block with: each character 0x5A5A.
constexpr int kFill = 0x5A;

// Sets each of count characters (at least one) to 0x5A5A again.
inline void Refill(WCHAR* buffer, size_t count) {
  memset(buffer, kFill, (count ? count : 1) * sizeof(WCHAR));  // not instrumented: fast
}

// A block of exactly count characters, none of them a terminator, so that both
// a write past its end and a missing terminator show.
inline std::unique_ptr<WCHAR[]> Buffer(size_t count) {
  std::unique_ptr<WCHAR[]> buffer(new WCHAR[count ? count : 1]);
  Refill(buffer.get(), count);
  return buffer;
}

// The length of a text in a buffer of count characters, or count when the
// buffer holds no terminator.
FUZZ_HELPER inline size_t BoundedLength(const WCHAR* text, size_t count) {
  size_t n = 0;
  while (n < count && text[n]) ++n;
  return n;
}

// Whether n characters are all terminators.
inline bool AllTerminators(const WCHAR* text, size_t n) {
  static const WCHAR zeros[4096] = {};
  for (size_t done = 0; done < n; done += 4096)
    if (memcmp(text + done, zeros, (n - done < 4096 ? n - done : 4096) * sizeof(WCHAR)) != 0)
      return false;
  return true;
}

// A property does not hold: says which, and stops as a crash does, so that
// libFuzzer keeps the input.
[[noreturn]] inline void Broken(const char* property) {
  fprintf(stderr, "fuzz: property broken: %s\n", property);
  abort();
}

}  // namespace fuzz
