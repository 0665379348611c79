// The system operation table: every text-carrying system operation, and most
// window, dialog and message operations, are called through SystemApiTable.
// Each entry has the wide operation's signature. SelectSystemApi leaves the
// wide functions in place or, where the wide entry points do not work, puts the
// narrow functions and narrow replacements in their stead. Tests replace single
// entries to force a fault or a user's answer.
#pragma once

#include "platform/win.h"
#include "platform/library_search.h"

struct SystemOperations {
  // Narrow system function itself in narrow mode.
  LRESULT(WINAPI* DefWindowProc)(HWND, UINT, WPARAM, LPARAM);
  LRESULT(WINAPI* CallWindowProc)(WNDPROC, HWND, UINT, WPARAM, LPARAM);
  HWND(WINAPI* CreateDialogParam)(HINSTANCE, LPCWSTR, HWND, DLGPROC, LPARAM);
  INT_PTR(WINAPI* DialogBoxParam)(HINSTANCE, LPCWSTR, HWND, DLGPROC, LPARAM);
  BOOL(WINAPI* IsDialogMessage)(HWND, LPMSG);
  HICON(WINAPI* LoadIcon)(HINSTANCE, LPCWSTR);
  HCURSOR(WINAPI* LoadCursor)(HINSTANCE, LPCWSTR);
  HIMAGELIST(WINAPI* ImageList_LoadImage)(HINSTANCE, LPCWSTR, int, int, COLORREF, UINT, UINT);
  // The pointer-sized forms (SetWindowLongPtr, GetWindowLongPtr): on x64 a
  // window's data and a dialog's DWLP_MSGRESULT hold 64 bits.
  LONG_PTR(WINAPI* SetWindowLong)(HWND, int, LONG_PTR);
  LONG_PTR(WINAPI* GetWindowLong)(HWND, int);
  BOOL(WINAPI* PostMessage)(HWND, UINT, WPARAM, LPARAM);
  LRESULT(WINAPI* SendMessage)(HWND, UINT, WPARAM, LPARAM);
  LRESULT(WINAPI* SendDlgItemMessage)(HWND, int, UINT, WPARAM, LPARAM);
  BOOL(WINAPI* PeekMessage)(LPMSG, HWND, UINT, UINT, UINT);
  BOOL(WINAPI* GetMessage)(LPMSG, HWND, UINT, UINT);
  LRESULT(WINAPI* DispatchMessage)(const MSG*);

  // Wide in both modes.
  int(WINAPI* MessageBoxW)(HWND, LPCWSTR, LPCWSTR, UINT);

  // Narrow replacement in narrow mode.
  ATOM(WINAPI* RegisterClass)(const WNDCLASSW*);
  int(WINAPI* GetClassName)(HWND, LPWSTR, int);
  HWND(WINAPI* CreateWindowEx)(DWORD, LPCWSTR, LPCWSTR, DWORD, int, int, int, int, HWND, HMENU,
                               HINSTANCE, LPVOID);
  HWND(WINAPI* FindWindow)(LPCWSTR, LPCWSTR);
  HFONT(WINAPI* CreateFontIndirect)(const LOGFONTW*);
  int(WINAPI* GetObject)(HANDLE, int, LPVOID);
  int(WINAPI* DrawText)(HDC, LPCWSTR, int, LPRECT, UINT);
  BOOL(WINAPI* SetWindowText)(HWND, LPCWSTR);
  BOOL(WINAPI* SetDlgItemText)(HWND, int, LPCWSTR);
  UINT(WINAPI* GetDlgItemText)(HWND, int, LPWSTR, int);
  HANDLE(WINAPI* CreateFile)(LPCWSTR, DWORD, DWORD, LPSECURITY_ATTRIBUTES, DWORD, DWORD, HANDLE);
  BOOL(WINAPI* DeleteFile)(LPCWSTR);
  BOOL(WINAPI* MoveFile)(LPCWSTR, LPCWSTR);
  DWORD(WINAPI* GetFileAttributes)(LPCWSTR);
  BOOL(WINAPI* SetFileAttributes)(LPCWSTR, DWORD);
  BOOL(WINAPI* CreateProcess)(LPCWSTR, LPWSTR, LPSECURITY_ATTRIBUTES, LPSECURITY_ATTRIBUTES, BOOL,
                              DWORD, LPVOID, LPCWSTR, LPSTARTUPINFOW, LPPROCESS_INFORMATION);
  LONG(WINAPI* RegOpenKeyEx)(HKEY, LPCWSTR, DWORD, REGSAM, PHKEY);
  LONG(WINAPI* RegCreateKeyEx)(HKEY, LPCWSTR, DWORD, LPWSTR, DWORD, REGSAM, LPSECURITY_ATTRIBUTES,
                               PHKEY, LPDWORD);
  LONG(WINAPI* RegQueryValueEx)(HKEY, LPCWSTR, LPDWORD, LPDWORD, LPBYTE, LPDWORD);
  LONG(WINAPI* RegSetValueEx)(HKEY, LPCWSTR, DWORD, DWORD, const BYTE*, DWORD);
  LONG(WINAPI* RegEnumKeyEx)(HKEY, DWORD, LPWSTR, LPDWORD, LPDWORD, LPWSTR, LPDWORD, PFILETIME);
  LONG(WINAPI* RegDeleteKey)(HKEY, LPCWSTR);
  LONG(WINAPI* RegDeleteValue)(HKEY, LPCWSTR);
  HINSTANCE(WINAPI* ShellExecute)(HWND, LPCWSTR, LPCWSTR, LPCWSTR, LPCWSTR, INT);
  int(WINAPI* AddFontResource)(LPCWSTR);
  BOOL(WINAPI* RemoveFontResource)(LPCWSTR);
  DWORD(WINAPI* GetModuleFileName)(HMODULE, LPWSTR, DWORD);
  UINT(WINAPI* GetWindowsDirectory)(LPWSTR, UINT);
  UINT(WINAPI* GetSystemDirectory)(LPWSTR, UINT);
  DWORD(WINAPI* GetTempPath)(DWORD, LPWSTR);
  DWORD(WINAPI* GetShortPathName)(LPCWSTR, LPWSTR, DWORD);
  DWORD(WINAPI* GetFullPathName)(LPCWSTR, DWORD, LPWSTR, LPWSTR*);
  BOOL(WINAPI* SetCurrentDirectory)(LPCWSTR);
  DWORD(WINAPI* GetCurrentDirectory)(DWORD, LPWSTR);
  BOOL(WINAPI* CreateDirectory)(LPCWSTR, LPSECURITY_ATTRIBUTES);
  BOOL(WINAPI* RemoveDirectory)(LPCWSTR);
  UINT(WINAPI* GetDriveType)(LPCWSTR);
  HMODULE(WINAPI* LoadLibrary)(LPCWSTR);
  DWORD(WINAPI* VerFindFile)(DWORD, LPCWSTR, LPCWSTR, LPCWSTR, LPWSTR, PUINT, LPWSTR, PUINT);
  DWORD(WINAPI* GetFileVersionInfoSize)(LPCWSTR, LPDWORD);
  BOOL(WINAPI* GetFileVersionInfo)(LPCWSTR, DWORD, DWORD, LPVOID);
  BOOL(WINAPI* VerQueryValue)(LPCVOID, LPCWSTR, LPVOID*, PUINT);
  UINT(WINAPI* DragQueryFile)(HDROP, UINT, LPWSTR, UINT);
  BOOL(WINAPI* CopyFile)(LPCWSTR, LPCWSTR, BOOL);
  HANDLE(WINAPI* FindFirstFile)(LPCWSTR, LPWIN32_FIND_DATAW);
  BOOL(WINAPI* FindNextFile)(HANDLE, LPWIN32_FIND_DATAW);
  BOOL(WINAPI* GetOpenFileName)(LPOPENFILENAMEW);
  DWORD(WINAPI* GetPrivateProfileString)(LPCWSTR, LPCWSTR, LPCWSTR, LPWSTR, DWORD, LPCWSTR);
  BOOL(WINAPI* WritePrivateProfileString)(LPCWSTR, LPCWSTR, LPCWSTR, LPCWSTR);
  DWORD(WINAPI* FormatMessage)(DWORD, LPCVOID, DWORD, DWORD, LPWSTR, DWORD, va_list*);
  BOOL(WINAPI* CharToOem)(LPCWSTR, LPSTR);

  // Narrow replacement until SelectSystemApi finds the wide shell function.
  BOOL(WINAPI* SHGetPathFromIDList)(PCIDLIST_ABSOLUTE, LPWSTR);
  PIDLIST_ABSOLUTE(WINAPI* SHBrowseForFolder)(LPBROWSEINFOW);

  // Bound at run time from kernel32, the same in both modes; on systems that
  // lack them they fail. The protected-folder test asks them for the folders of
  // 64-bit Windows and for the long form of a folder's name.
  BOOL(WINAPI* IsWow64Process)(HANDLE, PBOOL);
  UINT(WINAPI* GetSystemWow64Directory)(LPWSTR, UINT);
  DWORD(WINAPI* GetLongPathName)(LPCWSTR, LPWSTR, DWORD);
};

extern SystemOperations SystemApiTable;

// The table as it stands before SelectSystemApi: the wide functions, and the
// narrow replacements for the two shell entries.
extern const SystemOperations InitialSystemApi;

// Asks the system whether its wide entry points work (GetVersionExW succeeds)
// and selects the table's form accordingly. Called once, first of all.
void SelectSystemApi();

// The selection with the probe's answer given from outside: nonzero keeps the
// wide form, zero switches to narrow mode. Tests force narrow mode with it.
void SelectSystemApiFor(int wideWorks);

// Frees the shell library that SelectSystemApi loaded in wide mode.
void ReleaseSystemApi();

// The shell library handle SelectSystemApi loaded (null in narrow mode).
extern HMODULE SystemApiShellLibrary;

// Conveniences over the table.
int SetCurrentDir(const WCHAR* path);  // 1 when SetCurrentDirectory succeeded, else 0
DWORD GetCurrentDir(WCHAR* buffer);    // GetCurrentDirectory with a capacity of 260
int RemoveDir(const WCHAR* path);      // 1 when RemoveDirectory succeeded, else 0
// Opens an existing file; read access shares reading, write access shares nothing.
HANDLE OpenExistingFile(const WCHAR* path, DWORD access);
