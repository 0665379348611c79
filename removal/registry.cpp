#include "removal/registry.h"

#include "base/process_state.h"
#include "paths/path_text.h"
#include "payload/tables.h"
#include "platform/system_api.h"
#include "removal/run_log.h"
#include "ui/progress.h"

namespace {

// Characters in the subkey name buffer of each level of DeleteKeyTree. A name
// that does not fit makes RegEnumKeyEx fail, which ends the walk: no name is
// ever used cut.
constexpr DWORD kSubkeyNameCapacity = 1024;

// The first length characters of text (fewer at its NUL) are all backslashes,
// or there are none: as a key path the text names its parent itself.
bool OnlyBackslashes(const WCHAR* text, unsigned length) {
  for (unsigned i = 0; i < length && text[i]; ++i)
    if (text[i] != '\\') return false;
  return true;
}

// A key path that is never removed: the root itself, Software or System. The
// system reads leading and trailing backslashes as nothing, so they are not
// allowed to hide those names.
bool IsKeptKey(const WCHAR* path) {
  unsigned first = 0, end = TextLength(path);
  while (first < end && path[first] == '\\') ++first;
  while (end > first && path[end - 1] == '\\') --end;
  unsigned n = end - first;
  return n == 0 || (n == 8 && EqualFoldAscii(path + first, L"Software", 8)) ||
         (n == 6 && EqualFoldAscii(path + first, L"System", 6));
}

// A key below the system's list of programs (either view), or a value of one,
// leading backslashes aside: the application's entry there.
bool IsUninstallEntry(const WCHAR* path) {
  static const WCHAR kList[] = L"Microsoft\\Windows\\CurrentVersion\\Uninstall\\";
  constexpr unsigned n = sizeof kList / sizeof kList[0] - 1;
  while (*path == '\\') ++path;
  if (!EqualFoldAscii(path, L"Software\\", 9)) return false;
  path += 9;
  if (EqualFoldAscii(path, L"Wow6432Node\\", 12)) path += 12;
  return EqualFoldAscii(path, kList, n) && path[n] && path[n] != '\\';
}

// The log's names of the predefined roots from HKEY_CLASSES_ROOT on.
const WCHAR* const kRootNames[] = {L"HKCR", L"HKCU", L"HKLM", L"HKU", L"HKPD", L"HKCC"};

// Deletes the key when it holds no subkey and no value; ERROR_DIR_NOT_EMPTY
// when it holds either. A value written between the look and the deletion
// goes with the key; a subkey makes the deletion fail on NT.
LONG DeleteEmptyKey(HKEY root, const WCHAR* path) {
  HKEY key;
  LONG result = SystemApiTable.RegOpenKeyEx(root, path, 0, KEY_QUERY_VALUE, &key);
  if (result != ERROR_SUCCESS) return result;
  DWORD subkeys, values;
  result = SystemApiTable.RegQueryInfoKey(key, nullptr, nullptr, nullptr, &subkeys, nullptr,
                                          nullptr, &values, nullptr, nullptr, nullptr, nullptr);
  RegCloseKey(key);
  if (result != ERROR_SUCCESS) return result;
  if (subkeys | values) return ERROR_DIR_NOT_EMPTY;
  return SystemApiTable.RegDeleteKey(root, path);
}

void RemoveEntry(const RegistryEntry* entry) {
  WCHAR* path = entry->path;
  HKEY root = RegistryRootKey(entry->root);
  const uint32_t index = entry->root - 0x80000000u;
  const WCHAR* rootName = index < 6 ? kRootNames[index] : L"?";
  // A run that left something keeps its entry in the list of programs, from
  // which the user can run it again to finish.
  if (RunLeftSomething && IsUninstallEntry(path)) {
    Note(rootName, path, OUTCOME_RUN_INCOMPLETE, 0);
    return;
  }
  LONG result;
  int last = LastBackslash(path);
  if (last > 0 && path[last - 1] == '\\') {
    // A value: its key is the text before the two backslashes. Without a key
    // text the value would be the root's own.
    int cut = last - 1;
    if (OnlyBackslashes(path, static_cast<unsigned>(cut))) return;
    path[cut] = 0;
    HKEY key;
    result = SystemApiTable.RegOpenKeyEx(root, path, 0, KEY_ALL_ACCESS, &key);
    if (result == ERROR_SUCCESS) {
      result = SystemApiTable.RegDeleteValue(key, path + last + 1);
      RegCloseKey(key);
    }
    path[cut] = '\\';  // the entry's text as it was
  } else if (IsKeptKey(path)) {
    Note(rootName, path, OUTCOME_PROTECTED, 0);
    return;
  } else if (entry->flags & REGISTRY_ENTRY_IF_EMPTY) {
    result = DeleteEmptyKey(root, path);
  } else {
    // The tree goes from its leaves up: NT deletes no key with subkeys, and
    // the 9x family, which would delete the tree in one call, is also what an
    // NT system reports to a program run in a compatibility mode for it.
    result = DeleteKeyTree(root, path);
  }
  NoteError(rootName, path, static_cast<DWORD>(result));
}

}  // namespace

void RemoveRegistryEntries() {
  uint32_t done = FileEntryCount + FolderItemEntryCount;
  // The entries in the list of programs come last, when whether the run left
  // something is known.
  for (int last = 0; last < 2; ++last)
    for (uint32_t i = 0; i < RegistryEntryCount; ++i) {
      const RegistryEntry* entry = RegistryEntries[i];
      if (IsUninstallEntry(entry->path) != (last != 0)) continue;
      RemoveEntry(entry);
      if (ProgressTotal) SetProgressPercent(100 * done++ / ProgressTotal);
    }
}

LONG DeleteKeyTree(HKEY parent, const WCHAR* name) {
  if (!name || OnlyBackslashes(name, TextLength(name))) return ERROR_BADKEY;
  HKEY key;
  LONG result =
      SystemApiTable.RegOpenKeyEx(parent, name, 0, DELETE | KEY_ENUMERATE_SUB_KEYS, &key);
  if (result != ERROR_SUCCESS) return result;
  WCHAR subkey[kSubkeyNameCapacity];
  for (;;) {
    // Always index 0: the subkey enumerated last time is gone.
    DWORD length = kSubkeyNameCapacity;
    result = SystemApiTable.RegEnumKeyEx(key, 0, subkey, &length, nullptr, nullptr, nullptr,
                                         nullptr);
    if (result == ERROR_NO_MORE_ITEMS) {
      // No subkeys left: the key goes with its values, while still open.
      result = SystemApiTable.RegDeleteKey(parent, name);
      break;
    }
    if (result != ERROR_SUCCESS || (result = DeleteKeyTree(key, subkey)) != ERROR_SUCCESS) break;
  }
  RegCloseKey(key);
  return result;
}
