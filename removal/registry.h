// Registry removal: the listed keys go with everything below them, the listed
// values alone; Software and System are never removed, and the application's
// entry in the list of programs stays after a run that left something.
#pragma once

#include <stdint.h>

#include "platform/win.h"

// The key handle for a predefined root stored as a 32-bit value (0x80000002 is
// HKEY_LOCAL_MACHINE). The predefined handles are negative 32-bit numbers,
// widened by sign extension: on x64 0x80000002 is 0xFFFFFFFF80000002.
inline HKEY RegistryRootKey(uint32_t root) {
  return reinterpret_cast<HKEY>(static_cast<LONG_PTR>(static_cast<LONG>(root)));
}

// The registry phase: walks the RegistryEntry table from first to last, then
// once more for the entries it passed over: the keys below the list of
// programs, Software\Microsoft\Windows\CurrentVersion\Uninstall (or its
// Wow6432Node twin), and their values. Once the run has left something
// (RunLeftSomething) those stay, noted as kept, so that the list still offers
// the uninstaller to finish the job. A path whose last backslash follows
// another names a value (the text before the two backslashes is the key, the
// text after the last one the value, empty for the default value); any other
// path names a key, removed with its whole tree (DeleteKeyTree on NT,
// RegDeleteKey elsewhere). Passed over: a key path that, leading and trailing
// backslashes aside, is empty, Software or System (ASCII case aside), and a
// value whose key text is empty or only backslashes; so nothing is ever
// removed from a root itself. A value's path is cut at the double backslash
// only while its value is deleted. After every entry, when ProgressTotal is not
// 0, reports 100 * (F + I + i) / ProgressTotal percent, i counting the entries
// walked before it. Failures are noted, not shown.
void RemoveRegistryEntries();

// Deletes the subkey name of parent with all its subkeys and values, the
// deepest first. A null name, or one that is empty or only backslashes (it
// would name the parent itself), returns ERROR_BADKEY without touching the
// registry. The first error ends the walk and is returned: what was deleted
// before it stays deleted, the rest stays. 0 on success.
LONG DeleteKeyTree(HKEY parent, const WCHAR* name);
