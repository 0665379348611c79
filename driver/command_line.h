// The command line: options D (a path; selects the clean-up mode), Q, S and X,
// each a '-' or '/' and one letter in either case.
#pragma once

#include "platform/wide.h"

// Reads one option value, quoted or not, into destination (at most capacity - 1
// characters, always terminated; the rest of the value is passed over).
// Returns the position after the value.
const WCHAR* ScanArgument(const WCHAR* source, WCHAR* destination, int capacity);

// Parses a whole command line, program name first. Sets QuietMode, OptionS and
// OptionX, and WorkPath from option D (emptied first).
void ParseCommandLine(const WCHAR* text);
