#include "paths/name_pattern.h"

#include "paths/path_text.h"

int MatchesNamePattern(const WCHAR* name, const WCHAR* pattern) {
  // Greedy with a return to the last '*': it takes one more character of the
  // name each time the rest does not match.
  const WCHAR* afterStar = nullptr;
  const WCHAR* resume = nullptr;
  while (*name) {
    if (*pattern == '*') {
      afterStar = ++pattern;
      resume = name;
    } else if (*pattern && (*pattern == '?' || FoldAscii(*pattern) == FoldAscii(*name))) {
      ++pattern;
      ++name;
    } else if (afterStar) {
      pattern = afterStar;
      name = ++resume;
    } else {
      return 0;
    }
  }
  // The name is used up: only stars may be left, or ".*" and stars.
  while (*pattern == '*') ++pattern;
  if (pattern[0] == '.' && pattern[1] == '*')
    while (*++pattern == '*') {
    }
  return *pattern ? 0 : 1;
}
