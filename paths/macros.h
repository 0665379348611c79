// Path macros: #Name# tokens in payload paths and the pre-uninstall command
// that stand for the folders of the machine at hand.
#pragma once

#include <stddef.h>

#include "paths/special_folders.h"

// One token and the folder it stands for. Tokens match without regard to
// ASCII case.
struct PathMacro {
  const WCHAR* token;  // "#Windows#", ...; null in the row that ends the table
  FolderId folder;
};

extern const PathMacro MacroTable[];

// "#InstallDir#": not in the table, stands for InstallDir.
extern const WCHAR InstallDirToken[];

// Characters of the work area an expansion is built in; the longest expansion
// that can be produced is one less.
constexpr unsigned kExpansionCapacity = 65500;

// Replaces a string that holds exactly one token (both '#' included) with its
// folder, without a trailing backslash (a drive root keeps its own). Leaves it
// unchanged when no table holds the token or its folder cannot be resolved.
// The buffer must have room for 260 characters.
void ResolveMacroToken(WCHAR* token);

// Writes source with its known tokens replaced into destination and returns the
// length of the whole expansion (without terminator), whether it fitted or not.
// A null destination or a count of 0 only measures. The destination receives
// the expansion only when it fits with its terminator (length < count);
// otherwise it is left empty, so that no caller ever sees a cut path. An
// expansion longer than kExpansionCapacity - 1 is treated the same way.
// When the work area cannot be allocated the source is copied unchanged when
// it fits (the rest of count filled with terminators), else the destination is
// left empty; the result is then the smaller of count and the source's length.
unsigned ExpandPathMacros(WCHAR* destination, const WCHAR* source, unsigned count);

// Obtains the zero-filled work area: one plain attempt, without the retry after
// heap compaction that other allocations make. Tests replace it to refuse.
extern void* (*MacroWorkAreaAllocate)(size_t bytes);

// An entry's folder as it is used: one that begins with '#' expanded into
// buffer (kPathCapacity characters; left empty when the expansion does not
// fit), any other as stored. A token left unexpanded leaves no absolute path,
// so the entry is skipped like any folder that is not anchored. *anchor is the
// length of the folder the leading token resolved to, as the system names it
// (0 for "#InstallDir#", for a token left unexpanded, and without a token).
WCHAR* LeadingMacroExpanded(WCHAR* buffer, WCHAR* folder, unsigned* anchor);
