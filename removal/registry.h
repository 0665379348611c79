// Registry removal.
#pragma once

#include <stdint.h>

#include "platform/win.h"

// The key handle for a predefined root stored as a 32-bit value (0x80000002 is
// HKEY_LOCAL_MACHINE). The predefined handles are negative 32-bit numbers,
// widened by sign extension: on x64 0x80000002 is 0xFFFFFFFF80000002.
inline HKEY RegistryRootKey(uint32_t root) {
  return reinterpret_cast<HKEY>(static_cast<LONG_PTR>(static_cast<LONG>(root)));
}
