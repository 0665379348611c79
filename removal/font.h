// Font unregistration: the font leaves the running system's font table, its
// registration value goes, and every top-level window hears of the change.
#pragma once

#include "platform/wide.h"

// Characters in the font name buffer: the full name, its " (TrueType)" suffix
// and the terminating NUL.
constexpr int kFontNameCapacity = 520;
// The longest full name that leaves room for the suffix. A longer one is
// dropped, never cut: a cut name would be another font's value.
constexpr int kFontNameLimit = kFontNameCapacity - 12;

// Fills name (kFontNameCapacity characters) with the full font name from the
// TrueType naming table (the last Macintosh full-name record), converted with
// the ANSI code page; leaves it empty when there is none, when the file ends
// inside the naming table, or when the name is longer than kFontNameLimit.
void ReadFontName(const WCHAR* path, WCHAR* name);
// The same from a file open for reading, from its start.
void ReadFontNameFrom(HANDLE file, WCHAR* name);

// Removes the font resource, deletes the "<full name> (TrueType)" value under
// the font registration key of the running system family when its data names
// this file (its full path, or its bare name for a file in the system's Fonts
// folder; ASCII case aside), and broadcasts
// WM_FONTCHANGE, passing by windows that do not answer within a second. The
// file must still exist; its name is read through `file` when that is open for
// reading (the removal holds the file, so nobody else can open it meanwhile).
void UnregisterFont(const WCHAR* path, HANDLE file = INVALID_HANDLE_VALUE);
