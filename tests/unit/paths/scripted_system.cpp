/*
 * Answers path lookups from a script held by one live ScriptedSystem, and asks the real system for
 * reference values. The scripting methods fill lists; the static callbacks handed to the ScopedApi
 * members have no object argument, so they read those lists through current_. A script must
 * therefore stay alive while the callbacks can be reached, and a second one must not overlap it.
 * SystemReport calls Windows directly and does not consult the script.
 */
#include "tests/unit/paths/scripted_system.h"

#include <string.h>

#include "base/process_state.h"
#include "paths/protected_folders.h"

namespace paths_test {

namespace {

// Each item starts with a 16-bit size that counts itself, and a zero size ends the list; the total
// includes that terminator. One 20-byte item takes n to 2, 20 and then 22. memcpy reads the size
// because items need not be aligned.
size_t ListSize(PCIDLIST_ABSOLUTE list) {
  const BYTE* p = reinterpret_cast<const BYTE*>(list);
  size_t n = 0;
  for (;;) {
    USHORT cb;
    memcpy(&cb, p + n, sizeof cb);
    n += sizeof cb;
    if (cb == 0) return n;
    n += cb - sizeof cb;
  }
}

bool SameList(PCIDLIST_ABSOLUTE a, PCIDLIST_ABSOLUTE b) {
  size_t n = ListSize(a);
  return n == ListSize(b) && memcmp(a, b, n) == 0;
}

// Follows the Windows folder calls: for C:\WINDOWS, 10 characters, a capacity of 11 copies and
// returns 10, while a capacity of 10 copies nothing and returns 11.
UINT CopyPath(const wchar_t* path, LPWSTR buffer, UINT capacity) {
  if (!path) return 0;
  UINT n = static_cast<UINT>(wcslen(path));
  if (n + 1 > capacity) return n + 1;
  wcscpy(buffer, path);
  return n;
}

}  // namespace

ScriptedSystem* ScriptedSystem::current_ = nullptr;

ScriptedSystem::ScriptedSystem(bool nt)
    : savedNt_(NtPlatform),
      shell_(PathFromList),
      windowsCall_(WindowsDirectory),
      systemCall_(SystemDirectory),
      tempCall_(TempPath),
      query_(QueryValue) {
  // savedNt_ already holds the old value, since member initialisers run before the body.
  NtPlatform = nt;
  current_ = this;
  ForgetProtectedFolders();
}

ScriptedSystem::~ScriptedSystem() {
  for (Folder& f : folders_) CoTaskMemFree(f.list);
  NtPlatform = savedNt_;
  current_ = nullptr;
  ForgetProtectedFolders();
}

void ScriptedSystem::Shell(int number, const wchar_t* path) {
  PIDLIST_ABSOLUTE list = nullptr;
  if (FAILED(SHGetSpecialFolderLocation(nullptr, number, &list)) || !list) {
    ADD_FAILURE() << "the shell has no item list for folder " << number;
    return;
  }
  // The entry owns the shell's item list until the destructor frees it. That list is the key by
  // which PathFromList finds the scripted path.
  folders_.push_back({number, path ? path : L"", path != nullptr, list});
}

void ScriptedSystem::Shell(const std::vector<ShellAnswer>& answers) {
  for (const ShellAnswer& a : answers) Shell(a.number, a.path);
}

void ScriptedSystem::Value(const wchar_t* name, const wchar_t* text) {
  if (!text) return;
  const BYTE* bytes = reinterpret_cast<const BYTE*>(text);
  values_.push_back({name, std::vector<BYTE>(bytes, bytes + (wcslen(text) + 1) * sizeof(wchar_t))});
}

void ScriptedSystem::UnterminatedValue(const wchar_t* name, unsigned bytes) {
  std::vector<BYTE> data(bytes);
  // A low byte of 'x' and a high byte of zero make one little-endian L'x', so 520 bytes give 260
  // characters.
  for (unsigned i = 0; i + 1 < bytes; i += 2) data[i] = 'x';
  values_.push_back({name, data});
}

BOOL WINAPI ScriptedSystem::PathFromList(PCIDLIST_ABSOLUTE list, LPWSTR buffer) {
  for (const Folder& f : current_->folders_) {
    if (!SameList(list, f.list)) continue;
    if (!f.named) return FALSE;
    wcscpy(buffer, f.path.c_str());
    return TRUE;
  }
  return FALSE;
}

UINT WINAPI ScriptedSystem::WindowsDirectory(LPWSTR buffer, UINT capacity) {
  return CopyPath(current_->windows_, buffer, capacity);
}

UINT WINAPI ScriptedSystem::SystemDirectory(LPWSTR buffer, UINT capacity) {
  return CopyPath(L"C:\\WINDOWS\\system32", buffer, capacity);
}

DWORD WINAPI ScriptedSystem::TempPath(DWORD capacity, LPWSTR buffer) {
  return CopyPath(L"C:\\TEMP\\", buffer, capacity);
}

LONG WINAPI ScriptedSystem::QueryValue(HKEY, LPCWSTR name, LPDWORD, LPDWORD type, LPBYTE data,
                                       LPDWORD size) {
  // Logged before the search, so a value that turns out to be missing is listed too.
  current_->read_.push_back(name);
  for (const RegistryValue& v : current_->values_) {
    if (v.name != name) continue;
    DWORD n = static_cast<DWORD>(v.bytes.size());
    if (type) *type = REG_SZ;
    // A null data pointer asks for the size alone; a short buffer stays untouched and the caller
    // learns the bytes needed.
    if (data && n > *size) {
      *size = n;
      return ERROR_MORE_DATA;
    }
    if (data) memcpy(data, v.bytes.data(), n);
    *size = n;
    return ERROR_SUCCESS;
  }
  return ERROR_FILE_NOT_FOUND;
}

std::wstring LongPath(size_t length) { return L"C:\\" + std::wstring(length - 3, L'x'); }

namespace {

std::wstring ShellFolder(int number) {
  WCHAR path[MAX_PATH];
  EXPECT_EQ(S_OK, SHGetFolderPathW(nullptr, number, nullptr, SHGFP_TYPE_CURRENT, path)) << number;
  return path;
}

std::wstring VersionValue(const wchar_t* name) {
  WCHAR path[MAX_PATH];
  DWORD size = sizeof path;
  EXPECT_EQ(ERROR_SUCCESS, RegGetValueW(HKEY_LOCAL_MACHINE,
                                        L"Software\\Microsoft\\Windows\\CurrentVersion", name,
                                        RRF_RT_REG_SZ, nullptr, path, &size));
  return path;
}

}  // namespace

std::wstring WithoutTrailingBackslash(std::wstring path) {
  if (path.size() > 3 && path.back() == L'\\') path.pop_back();
  return path;
}

std::wstring SystemReport(FolderId folder) {
  const std::wstring quickLaunch = L"\\Microsoft\\Internet Explorer\\Quick Launch";
  WCHAR path[MAX_PATH];
  switch (folder) {
    case FOLDER_WINDOWS: GetWindowsDirectoryW(path, MAX_PATH); return path;
    case FOLDER_SYSTEM: GetSystemDirectoryW(path, MAX_PATH); return path;
    case FOLDER_TEMP: GetTempPathW(MAX_PATH, path); return path;
    case FOLDER_PROGRAM_FILES: return VersionValue(L"ProgramFilesDir");
    case FOLDER_COMMON_FILES: return VersionValue(L"CommonFilesDir");
    case FOLDER_ALL_USERS: {
      std::wstring documents = ShellFolder(CSIDL_COMMON_DOCUMENTS);
      return documents.substr(0, documents.rfind(L'\\'));
    }
    case FOLDER_QUICK_LAUNCH: return ShellFolder(CSIDL_APPDATA) + quickLaunch;
    case FOLDER_COMMON_QUICK_LAUNCH: return ShellFolder(CSIDL_COMMON_APPDATA) + quickLaunch;
  }
  return ShellFolder(static_cast<int>(folder));
}

}  // namespace paths_test
