#include "platform/system_api.h"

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
    CallWindowProcW,
    CreateDialogParamW,
    DialogBoxParamW,
    IsDialogMessageW,
    LoadIconW,
    LoadCursorW,
    SystemImageList_LoadImageW,
    SetWindowLongPtrW,
    GetWindowLongPtrW,
    PostMessageW,
    SendMessageW,
    SendDlgItemMessageW,
    PeekMessageW,
    GetMessageW,
    DispatchMessageW,
    MessageBoxW,
    RegisterClassW,
    GetClassNameW,
    CreateWindowExW,
    FindWindowW,
    CreateFontIndirectW,
    GetObjectW,
    DrawTextW,
    SetWindowTextW,
    SetDlgItemTextW,
    GetDlgItemTextW,
    CreateFileW,
    DeleteFileW,
    MoveFileW,
    GetFileAttributesW,
    SetFileAttributesW,
    CreateProcessW,
    RegOpenKeyExW,
    RegCreateKeyExW,
    RegQueryValueExW,
    RegSetValueExW,
    RegEnumKeyExW,
    RegDeleteKeyW,
    RegDeleteValueW,
    SystemShellExecuteW,
    AddFontResourceW,
    RemoveFontResourceW,
    GetModuleFileNameW,
    GetWindowsDirectoryW,
    GetSystemDirectoryW,
    GetTempPathW,
    GetShortPathNameW,
    GetFullPathNameW,
    SetCurrentDirectoryW,
    GetCurrentDirectoryW,
    CreateDirectoryW,
    RemoveDirectoryW,
    GetDriveTypeW,
    LoadLibraryW,
    SystemVerFindFileW,
    SystemGetFileVersionInfoSizeW,
    SystemGetFileVersionInfoW,
    SystemVerQueryValueW,
    SystemDragQueryFileW,
    CopyFileW,
    FindFirstFileW,
    FindNextFileW,
    SystemGetOpenFileNameW,
    GetPrivateProfileStringW,
    WritePrivateProfileStringW,
    FormatMessageW,
    CharToOemW,
    NarrowSHGetPathFromIDList,
    NarrowSHBrowseForFolder,
    SystemIsWow64Process,
    SystemGetSystemWow64DirectoryW,
    SystemGetLongPathNameW,
};

SystemOperations SystemApiTable = InitialSystemApi;
HMODULE SystemApiShellLibrary = nullptr;

namespace {

void SelectNarrow() {
  SystemOperations& t = SystemApiTable;
  Put(t.DefWindowProc, DefWindowProcA);
  Put(t.CallWindowProc, CallWindowProcA);
  Put(t.CreateDialogParam, CreateDialogParamA);
  Put(t.DialogBoxParam, DialogBoxParamA);
  Put(t.IsDialogMessage, IsDialogMessageA);
  Put(t.LoadIcon, LoadIconA);
  Put(t.LoadCursor, LoadCursorA);
  Put(t.ImageList_LoadImage, SystemImageList_LoadImageA);
  Put(t.SetWindowLong, SetWindowLongPtrA);
  Put(t.GetWindowLong, GetWindowLongPtrA);
  Put(t.PostMessage, PostMessageA);
  Put(t.SendMessage, SendMessageA);
  Put(t.SendDlgItemMessage, SendDlgItemMessageA);
  Put(t.PeekMessage, PeekMessageA);
  Put(t.GetMessage, GetMessageA);
  Put(t.DispatchMessage, DispatchMessageA);

  t.RegisterClass = NarrowRegisterClass;
  t.GetClassName = NarrowGetClassName;
  t.CreateWindowEx = NarrowCreateWindowEx;
  t.FindWindow = NarrowFindWindow;
  t.CreateFontIndirect = NarrowCreateFontIndirect;
  t.GetObject = NarrowGetObject;
  t.DrawText = NarrowDrawText;
  t.SetWindowText = NarrowSetWindowText;
  t.SetDlgItemText = NarrowSetDlgItemText;
  t.GetDlgItemText = NarrowGetDlgItemText;
  t.CreateFile = NarrowCreateFile;
  t.DeleteFile = NarrowDeleteFile;
  t.MoveFile = NarrowMoveFile;
  t.GetFileAttributes = NarrowGetFileAttributes;
  t.SetFileAttributes = NarrowSetFileAttributes;
  t.CreateProcess = NarrowCreateProcess;
  t.RegOpenKeyEx = NarrowRegOpenKeyEx;
  t.RegCreateKeyEx = NarrowRegCreateKeyEx;
  t.RegQueryValueEx = NarrowRegQueryValueEx;
  t.RegSetValueEx = NarrowRegSetValueEx;
  t.RegEnumKeyEx = NarrowRegEnumKeyEx;
  t.RegDeleteKey = NarrowRegDeleteKey;
  t.RegDeleteValue = NarrowRegDeleteValue;
  t.ShellExecute = NarrowShellExecute;
  t.AddFontResource = NarrowAddFontResource;
  t.RemoveFontResource = NarrowRemoveFontResource;
  t.GetModuleFileName = NarrowGetModuleFileName;
  t.GetWindowsDirectory = NarrowGetWindowsDirectory;
  t.GetSystemDirectory = NarrowGetSystemDirectory;
  t.GetTempPath = NarrowGetTempPath;
  t.GetShortPathName = NarrowGetShortPathName;
  t.GetFullPathName = NarrowGetFullPathName;
  t.SetCurrentDirectory = NarrowSetCurrentDirectory;
  t.GetCurrentDirectory = NarrowGetCurrentDirectory;
  t.CreateDirectory = NarrowCreateDirectory;
  t.RemoveDirectory = NarrowRemoveDirectory;
  t.GetDriveType = NarrowGetDriveType;
  t.LoadLibrary = NarrowLoadLibrary;
  t.VerFindFile = NarrowVerFindFile;
  t.GetFileVersionInfoSize = NarrowGetFileVersionInfoSize;
  t.GetFileVersionInfo = NarrowGetFileVersionInfo;
  t.VerQueryValue = NarrowVerQueryValue;
  t.DragQueryFile = NarrowDragQueryFile;
  t.CopyFile = NarrowCopyFile;
  t.FindFirstFile = NarrowFindFirstFile;
  t.FindNextFile = NarrowFindNextFile;
  t.GetOpenFileName = NarrowGetOpenFileName;
  t.GetPrivateProfileString = NarrowGetPrivateProfileString;
  t.WritePrivateProfileString = NarrowWritePrivateProfileString;
  t.FormatMessage = NarrowFormatMessage;
  t.CharToOem = NarrowCharToOem;
}

void SelectWideShell() {
  SystemApiShellLibrary = LoadSystemLibrary(L"shell32.dll");
  if (!SystemApiShellLibrary) return;
  if (FARPROC f = GetProcAddress(SystemApiShellLibrary, "SHGetPathFromIDListW"))
    Put(SystemApiTable.SHGetPathFromIDList, f);
  if (FARPROC f = GetProcAddress(SystemApiShellLibrary, "SHBrowseForFolderW"))
    Put(SystemApiTable.SHBrowseForFolder, f);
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
