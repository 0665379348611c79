#include "paths/special_folders.h"

#include "base/process_state.h"
#include "base/backslash.h"
#include "paths/path_text.h"
#include "platform/system_api.h"
#include "platform/system_libraries.h"

namespace {

const WCHAR kQuickLaunch[] = L"Microsoft\\Internet Explorer\\Quick Launch";
const WCHAR kVersionKey[] = L"Software\\Microsoft\\Windows\\CurrentVersion";
const WCHAR kProgramFilesValue[] = L"ProgramFilesDir";
const WCHAR kCommonFilesValue[] = L"CommonFilesDir";
const WCHAR kCommonFiles[] = L"Common Files";
const WCHAR kProfiles[] = L"Profiles\\";
const WCHAR kNtAppData[] = L"Profiles\\Administrator\\Application Data";
const WCHAR kNtLocalAppData[] = L"Profiles\\Administrator\\Local Settings\\Application Data";
const WCHAR kAppData[] = L"Application Data";
const WCHAR kLocalAppDataTail[] = L"\\Local Settings\\Application Data";
const WCHAR kAllUsers[] = L"All Users";
const WCHAR kDriveC[] = L"c:\\";

constexpr DWORD kValueBytes = 520;  // the registry read's size: the whole buffer

// Appends text when the result fits the 260-character buffer; otherwise the
// buffer keeps its text and the answer is false.
bool Append(WCHAR* buffer, const WCHAR* text) {
  unsigned n = TextLength(buffer);
  return AppendText(buffer, kPathCapacity, &n, text);
}

// A backslash (unless the path ends with one), then text.
bool AppendComponent(WCHAR* buffer, const WCHAR* text) {
  unsigned n = TextLength(buffer);
  if (n > 0 && buffer[n - 1] != '\\') {
    if (n + 1 >= static_cast<unsigned>(kPathCapacity)) return false;
    AddTrailingBackslash(buffer);
  }
  if (Append(buffer, text)) return true;
  buffer[n] = 0;
  return false;
}

void SetText(WCHAR* buffer, const WCHAR* text) { CopyText(buffer, text, TextLength(text)); }

// The three folder calls return the length written, 0 on failure and more
// than the capacity when the path does not fit; only a whole path is used.
bool Fits(DWORD length) { return length > 0 && length < static_cast<DWORD>(kPathCapacity); }

bool WindowsFolder(WCHAR* buffer) {
  buffer[0] = 0;
  return Fits(SystemApiTable.GetWindowsDirectory(buffer, kPathCapacity));
}

// The Windows folder, a backslash, then tail.
int BelowWindows(WCHAR* buffer, const WCHAR* tail) {
  return WindowsFolder(buffer) && AppendComponent(buffer, tail) ? 1 : 0;
}

// Outcome of building a path from another folder's path: built, no base to
// build on (the caller falls back), or too long for the buffer (the folder
// counts as not resolved: a fallback would name a different folder).
enum Built { BUILT, NO_BASE, TOO_LONG };

// Replaces the text from the last backslash on with tail (which starts with
// a backslash).
Built ReplaceLastComponent(WCHAR* buffer, const WCHAR* tail) {
  int cut = LastBackslash(buffer);
  if (cut < 0) return NO_BASE;
  buffer[cut] = 0;
  return Append(buffer, tail) ? BUILT : TOO_LONG;
}

// The user's profile folder with its last component replaced by a backslash
// and suffix: the folder beside the profile, named from the application data
// folder (...\User1\Application Data gives ...\<suffix>).
Built BesideUserProfile(WCHAR* buffer, const WCHAR* suffix) {
  if (!GetShellFolderPath(buffer, CSIDL_APPDATA) || !CutAtLastBackslash(buffer)) return NO_BASE;
  int cut = LastBackslash(buffer);
  if (cut < 0) return NO_BASE;
  buffer[cut + 1] = 0;
  return Append(buffer, suffix) ? BUILT : TOO_LONG;
}

// Reads one string value into the buffer. A value that fills all 520 bytes
// without a terminator is not a path and counts as missing.
bool ReadPathValue(HKEY key, const WCHAR* name, WCHAR* buffer) {
  DWORD size = kValueBytes;
  if (SystemApiTable.RegQueryValueEx(key, name, nullptr, nullptr, reinterpret_cast<BYTE*>(buffer),
                                     &size) != ERROR_SUCCESS)
    return false;
  DWORD chars = size / sizeof(WCHAR);
  if (chars < static_cast<DWORD>(kPathCapacity)) {
    buffer[chars] = 0;
    return true;
  }
  return buffer[kPathCapacity - 1] == 0;
}

// The native and the 32-bit program-files and common-files folders, as 64-bit
// Windows names them in either view of the registry.
const WCHAR* const kOtherViewValues[] = {L"ProgramW6432Dir", L"CommonW6432Dir",
                                         L"ProgramFilesDir (x86)", L"CommonFilesDir (x86)"};

int ReadVersionValue(WCHAR* buffer, const WCHAR* name) {
  HKEY key;
  if (SystemApiTable.RegOpenKeyEx(HKEY_LOCAL_MACHINE, kVersionKey, 0, KEY_READ, &key) !=
      ERROR_SUCCESS)
    return 0;
  int result = ReadPathValue(key, name, buffer) ? 1 : 0;
  RegCloseKey(key);
  return result;
}

int ProgramFilesFolder(WCHAR* buffer, bool common) {
  if (ReadVersionValue(buffer, common ? kCommonFilesValue : kProgramFilesValue)) return 1;
  if (!common || !ReadVersionValue(buffer, kProgramFilesValue)) return 0;
  return AppendComponent(buffer, kCommonFiles) ? 1 : 0;
}

int QuickLaunchFolder(WCHAR* buffer, int base) {
  return GetShellFolderPath(buffer, base) && AppendComponent(buffer, kQuickLaunch) ? 1 : 0;
}

int AllUsersFolder(WCHAR* buffer) {
  if (!GetShellFolderPath(buffer, CSIDL_COMMON_DOCUMENTS)) return BuildAllUsersPath(buffer, kAllUsers);
  int cut = LastBackslash(buffer);
  if (cut < 0)
    SetText(buffer, kDriveC);
  else if (cut > 0 && buffer[cut - 1] == ':')
    buffer[cut + 1] = 0;  // a drive root such as D:\ stays whole
  else
    buffer[cut] = 0;
  return 1;
}

int LocalAppDataFallback(WCHAR* buffer) {
  if (NtPlatform && GetShellFolderPath(buffer, CSIDL_APPDATA)) {
    Built built = ReplaceLastComponent(buffer, kLocalAppDataTail);
    if (built != NO_BASE) return built == BUILT ? 1 : 0;
  }
  return BelowWindows(buffer, NtPlatform ? kNtLocalAppData : kAppData);
}

int ProfileFallback(WCHAR* buffer) {
  if (!NtPlatform) return WindowsFolder(buffer) ? 1 : 0;
  // Without an application data folder to cut, the same last resort as a
  // path without a backslash.
  if (!GetShellFolderPath(buffer, CSIDL_APPDATA) || !CutAtLastBackslash(buffer)) SetText(buffer, kDriveC);
  return 1;
}

}  // namespace

int GetShellFolderPath(WCHAR* buffer, int number) {
  LPITEMIDLIST list = nullptr;
  if (FAILED(SystemSHGetSpecialFolderLocation(nullptr, number, &list)) || !list) return 0;
  int result = SystemApiTable.SHGetPathFromIDList(list, buffer) ? 1 : 0;
  IMalloc* allocator = nullptr;
  if (SUCCEEDED(SystemSHGetMalloc(&allocator)) && allocator) {
    allocator->Free(list);
    allocator->Release();
  }
  return result;
}

int BuildAllUsersPath(WCHAR* buffer, const WCHAR* suffix) {
  if (!NtPlatform) return BelowWindows(buffer, suffix);
  Built built = BesideUserProfile(buffer, suffix);
  if (built != NO_BASE) return built == BUILT ? 1 : 0;
  return WindowsFolder(buffer) && AppendComponent(buffer, kProfiles) && Append(buffer, suffix) ? 1
                                                                                             : 0;
}

int ResolveFolder(WCHAR* buffer, FolderId folder) {
  switch (folder) {
    case FOLDER_WINDOWS:
      return WindowsFolder(buffer) ? 1 : 0;
    case FOLDER_SYSTEM:
      buffer[0] = 0;
      return Fits(SystemApiTable.GetSystemDirectory(buffer, kPathCapacity)) ? 1 : 0;
    case FOLDER_TEMP:
      buffer[0] = 0;
      return Fits(SystemApiTable.GetTempPath(kPathCapacity, buffer)) ? 1 : 0;
    case FOLDER_COMMON_QUICK_LAUNCH:
      return QuickLaunchFolder(buffer, CSIDL_COMMON_APPDATA);
    case FOLDER_QUICK_LAUNCH:
      return QuickLaunchFolder(buffer, CSIDL_APPDATA);
    case FOLDER_PROGRAM_FILES:
      return ProgramFilesFolder(buffer, false);
    case FOLDER_COMMON_FILES:
      return ProgramFilesFolder(buffer, true);
    case FOLDER_ALL_USERS:
      return AllUsersFolder(buffer);
  }
  int number = static_cast<int>(folder);
  if (GetShellFolderPath(buffer, number)) return 1;
  switch (number) {
    case CSIDL_COMMON_DESKTOPDIRECTORY:
      return BuildAllUsersPath(buffer, L"All Users\\Desktop");
    case CSIDL_APPDATA:
      return BelowWindows(buffer, NtPlatform ? kNtAppData : kAppData);
    case CSIDL_LOCAL_APPDATA:
      return LocalAppDataFallback(buffer);
    case CSIDL_COMMON_APPDATA:
      return BuildAllUsersPath(buffer, L"All Users\\Application Data");
    case CSIDL_PROFILE:
      return ProfileFallback(buffer);
    case CSIDL_COMMON_DOCUMENTS:
      return BuildAllUsersPath(buffer, L"All Users\\Documents");
    case CSIDL_COMMON_STARTMENU:
      return BuildAllUsersPath(buffer, L"All Users\\Start Menu");
    case CSIDL_COMMON_PROGRAMS:
      return BuildAllUsersPath(buffer, L"All Users\\Start Menu\\Programs");
  }
  return 0;
}

int ResolveOtherViewFolder(WCHAR* buffer, int index) {
  BOOL wow64 = FALSE;
  if (!SystemApiTable.IsWow64Process(GetCurrentProcess(), &wow64)) wow64 = FALSE;
  if (sizeof(void*) < 8 && !wow64) return 0;  // not 64-bit Windows: one view only
  buffer[0] = 0;
  if (index < 4) return ReadVersionValue(buffer, kOtherViewValues[index]);
  if (index == 4) return Fits(SystemApiTable.GetSystemWow64Directory(buffer, kPathCapacity));
  // The name through which a 32-bit program reaches the native system folder.
  return sizeof(void*) < 8 ? BelowWindows(buffer, L"Sysnative") : 0;
}
