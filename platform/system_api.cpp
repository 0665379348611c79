#include "platform/system_api.h"

#include "platform/file_access.h"
#include "platform/narrow.h"
#include "platform/system_libraries.h"

namespace {

// Converts between function pointer types whose arguments differ only in the
// text form (LPCWSTR against LPCSTR), as the narrow functions of the first group do.
template <typename To, typename From>
To FunctionCast(From from) {
  return reinterpret_cast<To>(reinterpret_cast<void (*)()>(from));
}

template <typename Entry, typename From>
void Put(Entry& entry, From from) {
  entry = FunctionCast<Entry>(from);
}

}  // namespace

const SystemOperations InitialSystemApi = {
    DefWindowProcW,
    CreateDialogParamW,
    DialogBoxParamW,
    IsDialogMessageW,
    LoadIconW,
    LoadCursorW,
    SetWindowLongPtrW,
    SendMessageW,
    PeekMessageW,
    GetMessageW,
    DispatchMessageW,
    MessageBoxW,
    GetSystemMetrics,
    RegQueryInfoKeyA,
    RegisterClassW,
    CreateWindowExW,
    CreateFontIndirectW,
    GetObjectW,
    SetWindowTextW,
    SetDlgItemTextW,
    CreateFileW,
    DeleteFileW,
    GetFileAttributesW,
    SetFileAttributesW,
    CreateProcessW,
    RegOpenKeyExW,
    RegQueryValueExW,
    RegSetValueExW,
    RegEnumKeyExW,
    RegDeleteKeyW,
    RegDeleteValueW,
    SystemShellExecuteW,
    RemoveFontResourceW,
    GetModuleFileNameW,
    GetWindowsDirectoryW,
    GetSystemDirectoryW,
    GetTempPathW,
    GetShortPathNameW,
    GetFullPathNameW,
    SetCurrentDirectoryW,
    GetCurrentDirectoryW,
    RemoveDirectoryW,
    LoadLibraryW,
    FindFirstFileW,
    FindNextFileW,
    WritePrivateProfileStringW,
    NarrowSHGetPathFromIDList,
    SystemIsWow64Process,
    SystemGetSystemWow64DirectoryW,
    SystemGetLongPathNameW,
    SystemGetSecurityInfo,
    SystemSetFileInformationByHandle,
    SystemReOpenFile,
    SystemGetUserObjectInformationW,
    SystemNtCreateFile,
    SystemNtQueryDirectoryFile,
    SystemCheckTokenMembership,
};

SystemOperations SystemApiTable = InitialSystemApi;
HMODULE SystemApiShellLibrary = nullptr;

namespace {

// The narrow forms: replacements that convert their texts, and the system's
// own narrow entries where no text is involved. The last eleven entries are
// the same in both tables.
const SystemOperations NarrowSystemApi = {
    DefWindowProcA,
    CreateDialogParamW,  // the narrow form is put at selection
    DialogBoxParamW,  // the narrow form is put at selection
    IsDialogMessageA,
    LoadIconW,  // the narrow form is put at selection
    LoadCursorW,  // the narrow form is put at selection
    SetWindowLongPtrA,
    SendMessageA,
    PeekMessageA,
    GetMessageA,
    DispatchMessageA,
    MessageBoxW,
    GetSystemMetrics,
    RegQueryInfoKeyA,
    NarrowRegisterClass,
    NarrowCreateWindowEx,
    NarrowCreateFontIndirect,
    NarrowGetObject,
    NarrowSetWindowText,
    NarrowSetDlgItemText,
    NarrowCreateFile,
    NarrowDeleteFile,
    NarrowGetFileAttributes,
    NarrowSetFileAttributes,
    NarrowCreateProcess,
    NarrowRegOpenKeyEx,
    NarrowRegQueryValueEx,
    NarrowRegSetValueEx,
    NarrowRegEnumKeyEx,
    NarrowRegDeleteKey,
    NarrowRegDeleteValue,
    NarrowShellExecute,
    NarrowRemoveFontResource,
    NarrowGetModuleFileName,
    NarrowGetWindowsDirectory,
    NarrowGetSystemDirectory,
    NarrowGetTempPath,
    NarrowGetShortPathName,
    NarrowGetFullPathName,
    NarrowSetCurrentDirectory,
    NarrowGetCurrentDirectory,
    NarrowRemoveDirectory,
    NarrowLoadLibrary,
    NarrowFindFirstFile,
    NarrowFindNextFile,
    NarrowWritePrivateProfileString,
    NarrowSHGetPathFromIDList,
    SystemIsWow64Process,
    SystemGetSystemWow64DirectoryW,
    SystemGetLongPathNameW,
    SystemGetSecurityInfo,
    SystemSetFileInformationByHandle,
    SystemReOpenFile,
    SystemGetUserObjectInformationW,
    SystemNtCreateFile,
    SystemNtQueryDirectoryFile,
    SystemCheckTokenMembership,
};

void SelectNarrow() {
  SystemApiTable = NarrowSystemApi;
  // Their text arguments differ in type, so a constant table cannot hold them.
  Put(SystemApiTable.CreateDialogParam, CreateDialogParamA);
  Put(SystemApiTable.DialogBoxParam, DialogBoxParamA);
  Put(SystemApiTable.LoadIcon, LoadIconA);
  Put(SystemApiTable.LoadCursor, LoadCursorA);
}

void SelectWideShell() {
  SystemApiShellLibrary = LoadSystemLibrary(L"shell32.dll");
  if (!SystemApiShellLibrary) return;
  if (FARPROC f = GetProcAddress(SystemApiShellLibrary, "SHGetPathFromIDListW"))
    Put(SystemApiTable.SHGetPathFromIDList, f);
}

}  // namespace

void SelectSystemApi() {
  OSVERSIONINFOW info;
  ZeroMemory(&info, sizeof info);
  info.dwOSVersionInfoSize = sizeof info;  // 276 bytes
  SelectSystemApiFor(GetVersionExW(&info) ? 1 : 0);
}

void SelectSystemApiFor(int wideWorks) {
  if (wideWorks)
    SelectWideShell();
  else
    SelectNarrow();
}

void ReleaseSystemApi() {
  if (SystemApiShellLibrary) {
    FreeLibrary(SystemApiShellLibrary);
    SystemApiShellLibrary = nullptr;
  }
}

int SetCurrentDir(const WCHAR* path) {
  return SystemApiTable.SetCurrentDirectory(path) ? 1 : 0;
}

DWORD GetCurrentDir(WCHAR* buffer) {
  return SystemApiTable.GetCurrentDirectory(MAX_PATH, buffer);
}

int RemoveDir(const WCHAR* path) {
  return SystemApiTable.RemoveDirectory(path) ? 1 : 0;
}

HANDLE OpenExistingFile(const WCHAR* path, DWORD access) {
  DWORD share = (access & GENERIC_WRITE) ? 0 : FILE_SHARE_READ;
  return SystemApiTable.CreateFile(path, access, share, nullptr, OPEN_EXISTING,
                                   FILE_ATTRIBUTE_NORMAL, nullptr);
}
