// Narrow replacements: the wide signatures over the narrow system functions,
// for systems whose wide entry points do not work. Text arguments are copied
// into the ANSI code page; text results are converted back into the caller's
// wide buffers. Only SelectSystemApi puts them into the table.
#pragma once

#include "platform/win.h"

// A text that names an object (a file, a folder, a key, a value, a profile)
// goes into the code page exactly or not at all: no best-fit character (a
// full-width backslash must not become a path separator) and no default
// character (a '?' must not become a wildcard). A replacement whose copy fails
// does not call the system. A text that is only shown (a caption, a dialog
// text, a font's face) takes the system's default character and is shown.

// A new narrow copy of a wide text (2n + 2 bytes for n characters), or null for
// a null text. Also null, with the last error set, when the copy fails:
// ERROR_NOT_ENOUGH_MEMORY, or ERROR_NO_UNICODE_TRANSLATION for a text that the
// code page cannot hold exactly. The caller frees it with ReleaseNarrow.
char* NarrowCopy(const WCHAR* text, UINT codePage);
void ReleaseNarrow(char* copy);
// Converts narrow text into a wide buffer that holds at least as many
// characters as the text has bytes, plus one; returns the characters produced.
int WidenInto(WCHAR* buffer, const char* text);
// Converts wide text into a narrow buffer of the given capacity in bytes,
// always terminated. False, and the buffer empty, when a text was given but did
// not go in whole and exact; a null text is nothing to convert.
bool NarrowInto(char* buffer, const WCHAR* text, int capacity);

// Test seam: set to k > 0, the k-th allocation of the narrow replacements from
// now on is refused; it counts down to 0 and then stays there.
extern int NarrowAllocationRefusals;

ATOM WINAPI NarrowRegisterClass(const WNDCLASSW*);
HWND WINAPI NarrowCreateWindowEx(DWORD, LPCWSTR, LPCWSTR, DWORD, int, int, int, int, HWND, HMENU,
                                 HINSTANCE, LPVOID);
HFONT WINAPI NarrowCreateFontIndirect(const LOGFONTW*);
int WINAPI NarrowGetObject(HANDLE, int, LPVOID);
BOOL WINAPI NarrowSetWindowText(HWND, LPCWSTR);
BOOL WINAPI NarrowSetDlgItemText(HWND, int, LPCWSTR);
HANDLE WINAPI NarrowCreateFile(LPCWSTR, DWORD, DWORD, LPSECURITY_ATTRIBUTES, DWORD, DWORD, HANDLE);
BOOL WINAPI NarrowDeleteFile(LPCWSTR);
DWORD WINAPI NarrowGetFileAttributes(LPCWSTR);
BOOL WINAPI NarrowSetFileAttributes(LPCWSTR, DWORD);
BOOL WINAPI NarrowCreateProcess(LPCWSTR, LPWSTR, LPSECURITY_ATTRIBUTES, LPSECURITY_ATTRIBUTES, BOOL,
                                DWORD, LPVOID, LPCWSTR, LPSTARTUPINFOW, LPPROCESS_INFORMATION);
LONG WINAPI NarrowRegOpenKeyEx(HKEY, LPCWSTR, DWORD, REGSAM, PHKEY);
LONG WINAPI NarrowRegQueryValueEx(HKEY, LPCWSTR, LPDWORD, LPDWORD, LPBYTE, LPDWORD);
LONG WINAPI NarrowRegSetValueEx(HKEY, LPCWSTR, DWORD, DWORD, const BYTE*, DWORD);
LONG WINAPI NarrowRegEnumKeyEx(HKEY, DWORD, LPWSTR, LPDWORD, LPDWORD, LPWSTR, LPDWORD, PFILETIME);
LONG WINAPI NarrowRegDeleteKey(HKEY, LPCWSTR);
LONG WINAPI NarrowRegDeleteValue(HKEY, LPCWSTR);
HINSTANCE WINAPI NarrowShellExecute(HWND, LPCWSTR, LPCWSTR, LPCWSTR, LPCWSTR, INT);
BOOL WINAPI NarrowRemoveFontResource(LPCWSTR);
DWORD WINAPI NarrowGetModuleFileName(HMODULE, LPWSTR, DWORD);
UINT WINAPI NarrowGetWindowsDirectory(LPWSTR, UINT);
UINT WINAPI NarrowGetSystemDirectory(LPWSTR, UINT);
DWORD WINAPI NarrowGetTempPath(DWORD, LPWSTR);
DWORD WINAPI NarrowGetShortPathName(LPCWSTR, LPWSTR, DWORD);
DWORD WINAPI NarrowGetFullPathName(LPCWSTR, DWORD, LPWSTR, LPWSTR*);
BOOL WINAPI NarrowSetCurrentDirectory(LPCWSTR);
DWORD WINAPI NarrowGetCurrentDirectory(DWORD, LPWSTR);
BOOL WINAPI NarrowRemoveDirectory(LPCWSTR);
HMODULE WINAPI NarrowLoadLibrary(LPCWSTR);
HANDLE WINAPI NarrowFindFirstFile(LPCWSTR, LPWIN32_FIND_DATAW);
BOOL WINAPI NarrowFindNextFile(HANDLE, LPWIN32_FIND_DATAW);
BOOL WINAPI NarrowWritePrivateProfileString(LPCWSTR, LPCWSTR, LPCWSTR, LPCWSTR);
BOOL WINAPI NarrowSHGetPathFromIDList(PCIDLIST_ABSOLUTE, LPWSTR);

