#include "paths/macros.h"

#include <stdlib.h>

#include "base/process_state.h"
#include "base/backslash.h"
#include "paths/path_text.h"

const PathMacro MacroTable[] = {
    {TEXT16("#Windows#"), FOLDER_WINDOWS},
    {TEXT16("#System#"), FOLDER_SYSTEM},
    {TEXT16("#CommonFiles#"), FOLDER_COMMON_FILES},
    {TEXT16("#Program Files#"), FOLDER_PROGRAM_FILES},
    {TEXT16("#MyDocuments#"), CSIDL_PERSONAL},
    {TEXT16("#Desktop#"), CSIDL_DESKTOPDIRECTORY},
    {TEXT16("#AppData#"), CSIDL_APPDATA},
    {TEXT16("#LocalAppData#"), CSIDL_LOCAL_APPDATA},
    {TEXT16("#UserDir#"), CSIDL_PROFILE},
    {TEXT16("#TempDir#"), FOLDER_TEMP},
    {TEXT16("#AllUsersAppData#"), CSIDL_COMMON_APPDATA},
    {TEXT16("#AllUsersDocuments#"), CSIDL_COMMON_DOCUMENTS},
    {TEXT16("#AllUsersDesktop#"), CSIDL_COMMON_DESKTOPDIRECTORY},
    {TEXT16("#AllUsersDir#"), FOLDER_ALL_USERS},
    {TEXT16("#Programs#"), CSIDL_PROGRAMS},
    {TEXT16("#StartMenu#"), CSIDL_STARTMENU},
    {TEXT16("#AllUsersPrograms#"), CSIDL_COMMON_PROGRAMS},
    {TEXT16("#AllUsersStartMenu#"), CSIDL_COMMON_STARTMENU},
    {nullptr, 0},
};

const WCHAR InstallDirToken[] = TEXT16("#InstallDir#");

namespace {

void* ZeroedWorkArea(size_t bytes) { return calloc(1, bytes); }

// Overwrites token with path and drops its trailing backslash.
void PutFolder(WCHAR* token, const WCHAR* path) {
  CopyText(token, path, TextLength(path));
  RemoveTrailingBackslash(token);
}

// The expansion as it is built: text is written while it fits the work area
// (leaving room for the terminator); the length counts every character.
struct Expansion {
  WCHAR* area;
  unsigned length;

  void Put(const WCHAR* text, unsigned n) {
    if (length < kExpansionCapacity && n < kExpansionCapacity - length)
      for (unsigned i = 0; i < n; ++i) area[length + i] = text[i];
    length += n;
  }
};

// The work area could not be had: the source, unchanged, when it fits.
unsigned CopyUnexpanded(WCHAR* destination, const WCHAR* source, unsigned count) {
  unsigned n = TextLength(source);
  if (destination) {
    unsigned copied = n < count ? n : 0;
    for (unsigned i = 0; i < count; ++i) destination[i] = i < copied ? source[i] : 0;
  }
  return n < count ? n : count;
}

}  // namespace

void* (*MacroWorkAreaAllocate)(size_t bytes) = ZeroedWorkArea;

void ResolveMacroToken(WCHAR* token) {
  for (const PathMacro* row = MacroTable; row->token; ++row) {
    if (!EqualFoldAscii(token, row->token)) continue;
    WCHAR path[kPathCapacity];
    if (ResolveFolder(path, row->folder)) PutFolder(token, path);
    return;
  }
  if (EqualFoldAscii(token, InstallDirToken)) PutFolder(token, InstallDir);
}

unsigned ExpandPathMacros(WCHAR* destination, const WCHAR* source, unsigned count) {
  WCHAR* area = static_cast<WCHAR*>(MacroWorkAreaAllocate(kExpansionCapacity * sizeof(WCHAR)));
  if (!area) return CopyUnexpanded(destination, source, count);

  Expansion out = {area, 0};
  const WCHAR* p = source;
  for (;;) {
    const WCHAR* open = p;
    while (*open && *open != '#') ++open;
    out.Put(p, static_cast<unsigned>(open - p));
    if (!*open) break;
    const WCHAR* close = open + 1;
    while (*close && *close != '#') ++close;
    if (!*close) {  // a lone '#': the rest stays as written
      out.Put(open, static_cast<unsigned>(close - open));
      break;
    }
    unsigned tokenLength = static_cast<unsigned>(close - open) + 1;
    if (tokenLength < static_cast<unsigned>(kPathCapacity)) {
      WCHAR token[kPathCapacity];
      CopyText(token, open, tokenLength);
      ResolveMacroToken(token);
      out.Put(token, TextLength(token));
    } else {  // longer than any token: no table holds it
      out.Put(open, tokenLength);
    }
    p = close + 1;  // a closing '#' never opens the next token
  }

  unsigned result = out.length;
  if (destination && count) {
    destination[0] = 0;
    if (result < count && result < kExpansionCapacity)
      for (unsigned i = 0; i <= result; ++i) destination[i] = area[i];
  }
  free(area);
  return result;
}

WCHAR* LeadingMacroExpanded(WCHAR* buffer, WCHAR* folder, unsigned* anchor) {
  *anchor = 0;
  if (folder[0] != '#') return folder;
  // The leading token first, then the rest: the same expansion, and the
  // length of the token's own folder on the way.
  unsigned close = 1;
  while (folder[close] && folder[close] != '#') ++close;
  if (!folder[close] || close + 1 >= static_cast<unsigned>(kPathCapacity)) {
    ExpandPathMacros(buffer, folder, kPathCapacity);
    return buffer;
  }
  CopyText(buffer, folder, close + 1);
  const bool installDir = EqualFoldAscii(buffer, InstallDirToken);
  ResolveMacroToken(buffer);
  const unsigned n = TextLength(buffer);
  if (buffer[0] != '#' && !installDir) *anchor = n;
  const unsigned room = kPathCapacity - n;
  if (ExpandPathMacros(buffer + n, folder + close + 1, room) >= room) buffer[0] = 0;
  return buffer;
}
