#include "driver/command_line.h"

#include "base/process_state.h"

namespace {

const WCHAR* SkipSpaces(const WCHAR* p) {
  while (*p == L' ') ++p;
  return p;
}

bool IsOptionStart(WCHAR c) { return c == L'-' || c == L'/'; }

WCHAR FoldUpper(WCHAR c) { return (c >= L'a' && c <= L'z') ? static_cast<WCHAR>(c - 32) : c; }

// The first argument after the program name, or the text itself when the name
// has no end marker (a program name never begins an option).
const WCHAR* SkipProgramName(const WCHAR* text) {
  const WCHAR* p = text;
  if (*p == L'"') {
    ++p;
    while (*p && *p != L'"') ++p;
  } else {
    while (*p && *p != L' ') ++p;
  }
  return *p ? p + 1 : text;
}

}  // namespace

const WCHAR* ScanArgument(const WCHAR* source, WCHAR* destination, int capacity) {
  destination[0] = 0;
  const WCHAR* p = SkipSpaces(source);
  WCHAR end = L' ';
  if (*p == L'"') {
    end = L'"';
    ++p;
  }
  int stored = 0;
  while (*p && *p != end) {
    if (stored < capacity - 1) destination[stored++] = *p;
    ++p;
  }
  destination[stored] = 0;
  if (end == L'"' && *p == L'"') ++p;
  return p;
}

void ParseCommandLine(const WCHAR* text) {
  const WCHAR* p = SkipProgramName(text);
  WorkPath[0] = 0;
  p = SkipSpaces(p);
  while (IsOptionStart(*p)) {
    if (!p[1]) break;
    WCHAR letter = FoldUpper(p[1]);
    p += 2;
    switch (letter) {
      case L'D':
        p = ScanArgument(p, WorkPath, kPathCapacity);
        break;
      case L'Q':
        QuietMode = true;
        break;
      case L'S':
        QuietMode = true;
        OptionS = true;
        break;
      case L'X':
        QuietMode = true;
        OptionX = true;
        break;
      default:
        break;
    }
    while (*p && *p != L' ' && !IsOptionStart(*p)) ++p;
    if (*p == L' ') p = SkipSpaces(p);
  }
}
