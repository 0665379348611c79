// The text and handle types shared by code that also builds on the host
// (payload/, builder/ and the readers of outside input that the fuzz targets
// run). On Windows they are the system's own; on the host, WCHAR is a UTF-16
// code unit and a handle is an opaque pointer.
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
// The handles of the process-wide state, so that the code around it builds too.
typedef void* HINSTANCE;
typedef void* HMODULE;
typedef void* HFONT;
#define WINAPI

// The one code-page conversion of code that reads bytes from files (the font
// name reader), with the system's contract: the count of characters written,
// or 0 when they do not fit room or there is nothing to convert. The host
// binding's ANSI code page is 1252.
#define CP_ACP 0u
int MultiByteToWideChar(unsigned codePage, DWORD flags, const char* bytes, int count,
                        WCHAR* out, int room);
#endif

// A UTF-16 string literal of the build's WCHAR type: TEXT16("abc").
#ifdef _WIN32
#define TEXT16(text) L##text
#else
#define TEXT16(text) u##text
#endif
