// The Windows headers, once, for every part of the uninstaller.
//
// The text operations that go through the system operation table lose their
// generic macro names here (DeleteFile, RegOpenKeyEx, ...), so that a call
// which bypasses the table does not compile: code writes
// SystemApiTable.DeleteFile(path) and gets the wide or narrow form chosen at
// start-up.
#pragma once

#ifndef UNICODE
#define UNICODE
#endif
#ifndef _UNICODE
#define _UNICODE
#endif
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#ifndef NOMINMAX
#define NOMINMAX
#endif

#include <windows.h>
#include <commctrl.h>
#include <commdlg.h>
#include <shellapi.h>
#include <shlobj.h>
#include <winver.h>
#include <aclapi.h>
#include <winternl.h>

#undef DefWindowProc
#undef CallWindowProc
#undef CreateDialogParam
#undef DialogBoxParam
#undef IsDialogMessage
#undef LoadIcon
#undef LoadCursor
#undef ImageList_LoadImage
#undef SetWindowLong
#undef GetWindowLong
#undef PostMessage
#undef SendMessage
#undef SendDlgItemMessage
#undef PeekMessage
#undef GetMessage
#undef DispatchMessage
#undef RegisterClass
#undef GetClassName
#undef CreateWindowEx
#undef FindWindow
#undef CreateFontIndirect
#undef GetObject
#undef DrawText
#undef SetWindowText
#undef SetDlgItemText
#undef GetDlgItemText
#undef CreateFile
#undef DeleteFile
#undef MoveFile
#undef GetFileAttributes
#undef SetFileAttributes
#undef CreateProcess
#undef RegOpenKeyEx
#undef RegCreateKeyEx
#undef RegQueryValueEx
#undef RegSetValueEx
#undef RegEnumKeyEx
#undef RegDeleteKey
#undef RegDeleteValue
#undef RegQueryInfoKey
#undef ShellExecute
#undef AddFontResource
#undef RemoveFontResource
#undef GetModuleFileName
#undef GetWindowsDirectory
#undef GetSystemDirectory
#undef GetTempPath
#undef GetShortPathName
#undef GetFullPathName
#undef SetCurrentDirectory
#undef GetCurrentDirectory
#undef CreateDirectory
#undef RemoveDirectory
#undef GetDriveType
#undef LoadLibrary
#undef VerFindFile
#undef GetFileVersionInfoSize
#undef GetFileVersionInfo
#undef VerQueryValue
#undef DragQueryFile
#undef CopyFile
#undef FindFirstFile
#undef FindNextFile
#undef GetOpenFileName
#undef GetPrivateProfileString
#undef WritePrivateProfileString
#undef FormatMessage
#undef CharToOem
#undef SHGetPathFromIDList
#undef SHBrowseForFolder
#undef GetSystemWow64Directory
#undef GetLongPathName
