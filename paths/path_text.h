// Small text routines for the path code: lengths, copies and comparisons of
// NUL-terminated UTF-16 strings. Case-insensitive comparisons fold only the
// ASCII letters A to Z; every other character must match exactly.
#pragma once

#include "platform/wide.h"

inline unsigned TextLength(const WCHAR* text) {
  unsigned n = 0;
  while (text[n]) ++n;
  return n;
}

inline WCHAR FoldAscii(WCHAR c) { return (c >= 'a' && c <= 'z') ? static_cast<WCHAR>(c - 32) : c; }

// The first n characters of a and b are equal without regard to ASCII case.
inline bool EqualFoldAscii(const WCHAR* a, const WCHAR* b, unsigned n) {
  for (unsigned i = 0; i < n; ++i)
    if (a[i] != b[i] && FoldAscii(a[i]) != FoldAscii(b[i])) return false;
  return true;
}

// Two whole strings are equal without regard to ASCII case.
inline bool EqualFoldAscii(const WCHAR* a, const WCHAR* b) {
  unsigned i = 0;
  for (; a[i] && b[i]; ++i)
    if (a[i] != b[i] && FoldAscii(a[i]) != FoldAscii(b[i])) return false;
  return a[i] == b[i];
}

// Copies n characters and a terminator.
inline void CopyText(WCHAR* to, const WCHAR* from, unsigned n) {
  for (unsigned i = 0; i < n; ++i) to[i] = from[i];
  to[n] = 0;
}

// Appends text at *used in a buffer of capacity characters when it fits with
// its terminator; false, and the buffer as it was, when it does not.
inline bool AppendText(WCHAR* buffer, unsigned capacity, unsigned* used, const WCHAR* text) {
  unsigned n = TextLength(text);
  if (*used + n >= capacity) return false;
  CopyText(buffer + *used, text, n);
  *used += n;
  return true;
}

// Index of the last backslash, or -1.
inline int LastBackslash(const WCHAR* text) {
  int last = -1;
  for (int i = 0; text[i]; ++i)
    if (text[i] == '\\') last = i;
  return last;
}

// Cuts the text at its last backslash (the backslash goes too); false, and the
// text unchanged, when it has none.
inline bool CutAtLastBackslash(WCHAR* text) {
  int cut = LastBackslash(text);
  if (cut < 0) return false;
  text[cut] = 0;
  return true;
}

// An anchored path: a drive path (X:\...) or a network path (\\...). Any other
// path would resolve against whatever the current folder is.
inline bool IsAbsolutePath(const WCHAR* path) {
  return (path[0] && path[1] == ':' && path[2] == '\\') || (path[0] == '\\' && path[1] == '\\');
}
