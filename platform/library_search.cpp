/*
 * Narrows the places this process takes libraries from and loads them accordingly.
 * RestrictLibrarySearch records in LibrarySearchLimited whether the strict limit took hold, and
 * LoadLibraryWithItsFolder chooses its call by that. LoadSystemLibrary passes a full path instead.
 */
#include "platform/library_search.h"

#include "platform/system_api.h"

bool LibrarySearchLimited = false;

void RestrictLibrarySearch() {
  HMODULE kernel = GetModuleHandleW(L"kernel32.dll");
  if (!kernel) return;
  using SetDefaultFn = BOOL(WINAPI*)(DWORD);
  using SetDirFn = BOOL(WINAPI*)(LPCWSTR);
  // Looked up at run time, since a direct import would keep the program from starting on a system
  // without this export.
  auto setDefault = reinterpret_cast<SetDefaultFn>(
      reinterpret_cast<void (*)()>(GetProcAddress(kernel, "SetDefaultDllDirectories")));
  if (setDefault && setDefault(LOAD_LIBRARY_SEARCH_SYSTEM32)) {
    LibrarySearchLimited = true;
    return;
  }
  // Older systems: at least keep the current folder out of the search.
  auto setDir = reinterpret_cast<SetDirFn>(
      reinterpret_cast<void (*)()>(GetProcAddress(kernel, "SetDllDirectoryW")));
  if (setDir) setDir(L"");
}

int SystemFolderPath(const WCHAR* name, WCHAR* path) {
  UINT n = SystemApiTable.GetSystemDirectory(path, MAX_PATH);
  if (n == 0 || n >= MAX_PATH) return 0;
  if (path[n - 1] != L'\\') path[n++] = L'\\';
  for (const WCHAR* c = name; *c; ++c) {
    // Keeps one place for the terminator: a character is added only while n is at most 258.
    if (n + 1 >= MAX_PATH) return 0;
    path[n++] = *c;
  }
  path[n] = 0;
  return static_cast<int>(n);
}

HMODULE LoadSystemLibrary(const WCHAR* name) {
  WCHAR path[MAX_PATH];
  if (!SystemFolderPath(name, path)) return nullptr;
  return SystemApiTable.LoadLibrary(path);
}

HMODULE LoadLibraryWithItsFolder(const WCHAR* path) {
  if (!LibrarySearchLimited) return SystemApiTable.LoadLibrary(path);
  return LoadLibraryExW(path, nullptr, LOAD_LIBRARY_SEARCH_DLL_LOAD_DIR | LOAD_LIBRARY_SEARCH_SYSTEM32);
}
