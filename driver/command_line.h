// The command line: options D (a path; selects the clean-up mode), L (a path:
// the log), Q, S, U and X, each a '-' or '/' and one letter in either case.
#pragma once

#include "platform/wide.h"

// Reads one option value, quoted or not, into destination (always terminated).
// A value of more than capacity - 1 characters is passed over whole and leaves
// destination empty, with *tooLong set when given: a cut path names another
// file. Returns the position after the value.
const WCHAR* ScanArgument(const WCHAR* source, WCHAR* destination, int capacity,
                          bool* tooLong = nullptr);

// Parses a whole command line, program name first. Sets QuietMode, OptionS,
// OptionX and Unattended, and WorkPath from option D (emptied first; the last
// D counts); opens the log that option L names. A value of L that begins with
// '-' or '/' is the next option, not a path: L then opens no log.
// Returns true when that D value is not empty, which selects the clean-up mode;
// WorkPath is then empty only if the value did not fit it.
bool ParseCommandLine(const WCHAR* text);
