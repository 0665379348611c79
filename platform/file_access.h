// File access on an open handle, for the payload reader, the font name reader
// and the temporary copy. Files are opened with OpenExistingFile, or on the
// host also with OpenFileForReading; the operations on a handle call the kernel
// directly.
#pragma once

#include <stdint.h>

#include "platform/wide.h"

// Opens an existing file; read access shares reading, write access shares
// nothing. On Windows a convenience over the system operation table
// (system_api.cpp); on the host, the same by the UTF-16 path's UTF-8 form.
HANDLE OpenExistingFile(const WCHAR* path, DWORD access);

// 0 when exactly count bytes arrived; 1 when the call failed or fewer arrived.
int ReadExact(HANDLE file, void* buffer, DWORD count);
// 0 when all bytes were written; 2 when the call failed; 3 when fewer were written.
int WriteExact(HANDLE file, const void* buffer, DWORD count);
// The current 64-bit position.
int64_t GetFilePosition(HANDLE file);
// Moves to a position from the start; returns the new position.
int64_t SetFilePosition(HANDLE file, int64_t position);
// The file's size as a 32-bit value widened with its sign; the position stays.
int64_t QueryFileSize(HANDLE file);
void CloseFile(HANDLE file);

#ifndef _WIN32
// Host build only: opens a file for reading by its UTF-8 path, or returns
// INVALID_HANDLE_VALUE.
HANDLE OpenFileForReading(const char* path);
#endif
