/*
 * Turns the command line into process-wide settings in one pass from left to right.
 * ParseCommandLine steps over the program name, then reads options until a word that begins with
 * no sign. The helpers hand back the position where reading resumes, and options D and L take
 * their values through ScanArgument.
 */
#include "driver/command_line.h"

#include "base/process_state.h"
#include "removal/run_log.h"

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

const WCHAR* ScanArgument(const WCHAR* source, WCHAR* destination, int capacity,
                          bool* tooLong) {
  destination[0] = 0;
  const WCHAR* p = SkipSpaces(source);
  WCHAR end = L' ';
  if (*p == L'"') {
    end = L'"';
    ++p;
  }
  int stored = 0;
  bool cut = false;
  while (*p && *p != end) {
    // One place is kept for the terminator: with capacity 4, "abc" fits and "abcd" sets cut.
    if (stored < capacity - 1)
      destination[stored++] = *p;
    else
      cut = true;
    ++p;
  }
  destination[cut ? 0 : stored] = 0;
  if (tooLong) *tooLong = cut;
  if (end == L'"' && *p == L'"') ++p;
  return p;
}

bool ParseCommandLine(const WCHAR* text) {
  const WCHAR* p = SkipProgramName(text);
  WorkPath[0] = 0;
  bool cleanUp = false;
  p = SkipSpaces(p);
  while (IsOptionStart(*p)) {
    // A lone sign at the end has no letter, and stepping two characters on would pass the
    // terminator.
    if (!p[1]) break;
    WCHAR letter = FoldUpper(p[1]);
    p += 2;
    switch (letter) {
      case L'D': {
        bool tooLong = false;
        p = ScanArgument(p, WorkPath, kPathCapacity, &tooLong);
        // An overlong value leaves WorkPath empty but still returns true, so the caller can tell
        // it from a line without D.
        cleanUp = WorkPath[0] || tooLong;
        break;
      }
      case L'L': {
        p = SkipSpaces(p);
        if (IsOptionStart(*p)) continue;
        WCHAR log[kPathCapacity];
        p = ScanArgument(p, log, kPathCapacity);
        OpenRunLog(log);
        break;
      }
      case L'Q':
        QuietMode = true;
        break;
      case L'S':
        QuietMode = true;
        OptionS = true;
        break;
      case L'U':
        QuietMode = true;
        Unattended = true;
        break;
      case L'X':
        QuietMode = true;
        OptionX = true;
        break;
      default:
        break;
    }
    while (*p && *p != L' ' && !IsOptionStart(*p)) ++p;
    // Letters run together count once: "/QS" acts on Q alone, while "/Q/S" acts on both.
    if (*p == L' ') p = SkipSpaces(p);
  }
  return cleanUp;
}
