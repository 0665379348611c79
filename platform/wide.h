// The text and handle types shared by code that also builds on the host
// (payload/ and builder/). On Windows they are the system's own; on the host,
// WCHAR is a UTF-16 code unit and a handle is an opaque pointer.
#pragma once

#ifdef _WIN32
#include "platform/win.h"
#else
#include <stdint.h>
typedef char16_t WCHAR;
typedef uint32_t DWORD;
typedef uint16_t WORD;
typedef uint8_t BYTE;
typedef int32_t LONG;
typedef void* HANDLE;
#define INVALID_HANDLE_VALUE ((HANDLE)(intptr_t)-1)
#define GENERIC_READ 0x80000000u
#define GENERIC_WRITE 0x40000000u
#endif
