/*
 * Edits null-terminated paths in place, scanning the string once per call to find its end.
 */
#include "base/backslash.h"

namespace {
int Length(const WCHAR* s) {
  int n = 0;
  while (s[n]) ++n;
  return n;
}
}  // namespace

int AddTrailingBackslash(WCHAR* path) {
  int n = Length(path);
  if (n > 0 && path[n - 1] != '\\') {
    path[n] = '\\';
    path[n + 1] = 0;
  }
  return n;
}

int RemoveTrailingBackslash(WCHAR* path) {
  int n = Length(path);
  if (n > 3 && path[n - 1] == '\\') path[n - 1] = 0;
  return n;
}
