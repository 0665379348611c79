// The restart list of systems outside the NT family, WININIT.INI, as text: a
// file that other programs write too. Inline, so that the one caller carries
// it as before; a fuzzer feeds it on the host.
#pragma once

#include <stdint.h>

#include "platform/wide.h"

// Turns the "xyz=<value>" line that the profile functions wrote into the
// deletion line "NUL=<value>": the first "xyz=" that starts a line and is
// followed by exactly the length bytes of value (at least one), then a line end
// or the end of the data. Only those three bytes change, and nothing outside
// data[0, size) is read or written. True when a line was changed.
inline bool MarkRestartDeletion(uint8_t* data, DWORD size, const char* value, unsigned length) {
  auto lineEnd = [](uint8_t c) { return c == '\r' || c == '\n'; };
  auto sameBytes = [value, length](const uint8_t* at) {
    for (unsigned k = 0; k < length; ++k)
      if (at[k] != static_cast<uint8_t>(value[k])) return false;
    return true;
  };
  for (DWORD i = 0; size > 4 && i <= size - 5; ++i) {
    // "xyz" must be the line's whole key and the value the path and nothing
    // more: "myxyz=", "NUL=Cxyz=" or a longer value that begins with the path
    // is another program's line.
    if (data[i] != 'x' || data[i + 1] != 'y' || data[i + 2] != 'z' || data[i + 3] != '=' ||
        (i > 0 && !lineEnd(data[i - 1])) || length > size - i - 4 || !sameBytes(data + i + 4))
      continue;
    DWORD end = i + 4 + length;
    if (end < size && !lineEnd(data[end])) continue;
    data[i] = 'N';
    data[i + 1] = 'U';
    data[i + 2] = 'L';
    return true;
  }
  return false;
}
