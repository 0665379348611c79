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
  HWND(WINAPI* CreateDialogParam)(HINSTANCE, LPCWSTR, HWND, DLGPROC, LPARAM);
  INT_PTR(WINAPI* DialogBoxParam)(HINSTANCE, LPCWSTR, HWND, DLGPROC, LPARAM);
  BOOL(WINAPI* IsDialogMessage)(HWND, LPMSG);
  HICON(WINAPI* LoadIcon)(HINSTANCE, LPCWSTR);
  HCURSOR(WINAPI* LoadCursor)(HINSTANCE, LPCWSTR);
  // The pointer-sized forms (SetWindowLongPtr, GetWindowLongPtr): on x64 a
  // window's data and a dialog's DWLP_MSGRESULT hold 64 bits.
  LONG_PTR(WINAPI* SetWindowLong)(HWND, int, LONG_PTR);
  LRESULT(WINAPI* SendMessage)(HWND, UINT, WPARAM, LPARAM);
  BOOL(WINAPI* PeekMessage)(LPMSG, HWND, UINT, UINT, UINT);
  BOOL(WINAPI* GetMessage)(LPMSG, HWND, UINT, UINT);
  LRESULT(WINAPI* DispatchMessage)(const MSG*);

  // The same in both modes. The screen's size is asked through the table so
  // that tests can place the owner window on screens of any size.
  int(WINAPI* MessageBoxW)(HWND, LPCWSTR, LPCWSTR, UINT);
  int(WINAPI* GetSystemMetrics)(int);
  // The narrow call in both modes: its callers pass no class buffer, so no
  // text crosses it.
  LONG(WINAPI* RegQueryInfoKey)(HKEY, LPSTR, LPDWORD, LPDWORD, LPDWORD, LPDWORD, LPDWORD, LPDWORD,
                                LPDWORD, LPDWORD, LPDWORD, PFILETIME);

  // Narrow replacement in narrow mode.
  ATOM(WINAPI* RegisterClass)(const WNDCLASSW*);
  HWND(WINAPI* CreateWindowEx)(DWORD, LPCWSTR, LPCWSTR, DWORD, int, int, int, int, HWND, HMENU,
                               HINSTANCE, LPVOID);
  HFONT(WINAPI* CreateFontIndirect)(const LOGFONTW*);
  int(WINAPI* GetObject)(HANDLE, int, LPVOID);
  BOOL(WINAPI* SetWindowText)(HWND, LPCWSTR);
  BOOL(WINAPI* SetDlgItemText)(HWND, int, LPCWSTR);
  HANDLE(WINAPI* CreateFile)(LPCWSTR, DWORD, DWORD, LPSECURITY_ATTRIBUTES, DWORD, DWORD, HANDLE);
  BOOL(WINAPI* DeleteFile)(LPCWSTR);
  DWORD(WINAPI* GetFileAttributes)(LPCWSTR);
  BOOL(WINAPI* SetFileAttributes)(LPCWSTR, DWORD);
  BOOL(WINAPI* CreateProcess)(LPCWSTR, LPWSTR, LPSECURITY_ATTRIBUTES, LPSECURITY_ATTRIBUTES, BOOL,
                              DWORD, LPVOID, LPCWSTR, LPSTARTUPINFOW, LPPROCESS_INFORMATION);
  LONG(WINAPI* RegOpenKeyEx)(HKEY, LPCWSTR, DWORD, REGSAM, PHKEY);
  LONG(WINAPI* RegQueryValueEx)(HKEY, LPCWSTR, LPDWORD, LPDWORD, LPBYTE, LPDWORD);
  LONG(WINAPI* RegSetValueEx)(HKEY, LPCWSTR, DWORD, DWORD, const BYTE*, DWORD);
  LONG(WINAPI* RegEnumKeyEx)(HKEY, DWORD, LPWSTR, LPDWORD, LPDWORD, LPWSTR, LPDWORD, PFILETIME);
  LONG(WINAPI* RegDeleteKey)(HKEY, LPCWSTR);
  LONG(WINAPI* RegDeleteValue)(HKEY, LPCWSTR);
  HINSTANCE(WINAPI* ShellExecute)(HWND, LPCWSTR, LPCWSTR, LPCWSTR, LPCWSTR, INT);
  BOOL(WINAPI* RemoveFontResource)(LPCWSTR);
  DWORD(WINAPI* GetModuleFileName)(HMODULE, LPWSTR, DWORD);
  UINT(WINAPI* GetWindowsDirectory)(LPWSTR, UINT);
  UINT(WINAPI* GetSystemDirectory)(LPWSTR, UINT);
  DWORD(WINAPI* GetTempPath)(DWORD, LPWSTR);
  DWORD(WINAPI* GetShortPathName)(LPCWSTR, LPWSTR, DWORD);
  DWORD(WINAPI* GetFullPathName)(LPCWSTR, DWORD, LPWSTR, LPWSTR*);
  BOOL(WINAPI* SetCurrentDirectory)(LPCWSTR);
  DWORD(WINAPI* GetCurrentDirectory)(DWORD, LPWSTR);
  BOOL(WINAPI* RemoveDirectory)(LPCWSTR);
  HMODULE(WINAPI* LoadLibrary)(LPCWSTR);
  HANDLE(WINAPI* FindFirstFile)(LPCWSTR, LPWIN32_FIND_DATAW);
  BOOL(WINAPI* FindNextFile)(HANDLE, LPWIN32_FIND_DATAW);
  BOOL(WINAPI* WritePrivateProfileString)(LPCWSTR, LPCWSTR, LPCWSTR, LPCWSTR);

  // Narrow replacement until SelectSystemApi finds the wide shell function.
  BOOL(WINAPI* SHGetPathFromIDList)(PCIDLIST_ABSOLUTE, LPWSTR);

  // Bound at run time from kernel32, the same in both modes; on systems that
  // lack them they fail. The protected-folder test asks them for the folders of
  // 64-bit Windows and for the long form of a folder's name.
  BOOL(WINAPI* IsWow64Process)(HANDLE, PBOOL);
  UINT(WINAPI* GetSystemWow64Directory)(LPWSTR, UINT);
  DWORD(WINAPI* GetLongPathName)(LPCWSTR, LPWSTR, DWORD);
  // The owner of the object a handle is open on (advapi32; a link on the way
  // is followed only when the system or an administrator made it), and
  // deletion or a change of attributes through the handle (Windows Vista on):
  // a removal acts on the object it checked. On systems that lack them they
  // fail with ERROR_CALL_NOT_IMPLEMENTED.
  DWORD(WINAPI* GetSecurityInfo)(HANDLE, SE_OBJECT_TYPE, SECURITY_INFORMATION, PSID*, PSID*, PACL*,
                                 PACL*, PSECURITY_DESCRIPTOR*);
  BOOL(WINAPI* SetFileInformationByHandle)(HANDLE, FILE_INFO_BY_HANDLE_CLASS, LPVOID, DWORD);
  // Another handle on an open file, with other access and sharing (Vista on;
  // null where the system lacks it): the temporary copy is held through it.
  HANDLE(WINAPI* ReOpenFile)(HANDLE, DWORD, DWORD, DWORD);
  // What the system says of a window station or a desktop (user32, the NT
  // family; bound at run time, FALSE where missing): whether anybody can see
  // the run's windows.
  BOOL(WINAPI* GetUserObjectInformation)(HANDLE, int, PVOID, DWORD, LPDWORD);
  // The native open and listing (ntdll, the NT family; STATUS_NOT_IMPLEMENTED
  // where missing): every removal opens a name relative to the handle of the
  // folder before it and lists a folder through its handle, so that no name is
  // resolved twice.
  NTSTATUS(WINAPI* NtCreateFile)(PHANDLE, ACCESS_MASK, POBJECT_ATTRIBUTES, PIO_STATUS_BLOCK,
                                 PLARGE_INTEGER, ULONG, ULONG, ULONG, ULONG, PVOID, ULONG);
  NTSTATUS(WINAPI* NtQueryDirectoryFile)(HANDLE, HANDLE, PIO_APC_ROUTINE, PVOID, PIO_STATUS_BLOCK,
                                         PVOID, ULONG, FILE_INFORMATION_CLASS, BOOLEAN,
                                         PUNICODE_STRING, BOOLEAN);
  // Whether the run holds an administrator's rights (advapi32, bound at run
  // time; FALSE with ERROR_CALL_NOT_IMPLEMENTED where missing).
  BOOL(WINAPI* CheckTokenMembership)(HANDLE, PSID, PBOOL);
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
// OpenExistingFile, over CreateFile, is declared with the file access (file_access.h).
