// System libraries bound at run time rather than imported at link time.
//
// A library imported at link time is loaded before the program's first
// instruction, with the program's own folder searched first; one that is not on
// the system's list of known libraries (or whose own imports are not) can then
// be replaced by a file planted beside the uninstaller. So the uninstaller
// imports only kernel32, user32, gdi32, advapi32 and the C run-time, and binds
// the functions below on first use, after the library search has been limited
// to the system folder: shell32 and ole32 by their full path in the system
// folder, comctl32 by name so that the manifest's version 6 of the
// common controls is the one found. kernel32 is always loaded already; the
// functions bound from it are those older systems lack. A function whose
// library or entry is missing returns 0 (null), or E_FAIL where it returns an
// HRESULT.
#pragma once

#include "platform/win.h"

HINSTANCE WINAPI SystemShellExecuteW(HWND, LPCWSTR, LPCWSTR, LPCWSTR, LPCWSTR, INT);
HINSTANCE WINAPI SystemShellExecuteA(HWND, LPCSTR, LPCSTR, LPCSTR, LPCSTR, INT);
BOOL WINAPI SystemSHGetPathFromIDListA(PCIDLIST_ABSOLUTE, LPSTR);
HRESULT WINAPI SystemSHGetSpecialFolderLocation(HWND, int, PIDLIST_ABSOLUTE*);
HRESULT WINAPI SystemSHGetMalloc(IMalloc**);

HRESULT WINAPI SystemOleInitialize(LPVOID);
void WINAPI SystemOleUninitialize();

void WINAPI SystemInitCommonControls();

// kernel32 functions that older systems lack; missing, they also set the last
// error to ERROR_CALL_NOT_IMPLEMENTED.
BOOL WINAPI SystemIsWow64Process(HANDLE, PBOOL);
UINT WINAPI SystemGetSystemWow64DirectoryW(LPWSTR, UINT);
DWORD WINAPI SystemGetLongPathNameW(LPCWSTR, LPWSTR, DWORD);
BOOL WINAPI SystemGetFileInformationByHandleEx(HANDLE, FILE_INFO_BY_HANDLE_CLASS, LPVOID, DWORD);
// advapi32 (imported, so loaded): the owner of an object, read through its handle.
DWORD WINAPI SystemGetSecurityInfo(HANDLE, SE_OBJECT_TYPE, SECURITY_INFORMATION, PSID*, PSID*, PACL*,
                                   PACL*, PSECURITY_DESCRIPTOR*);
BOOL WINAPI SystemSetFileInformationByHandle(HANDLE, FILE_INFO_BY_HANDLE_CLASS, LPVOID, DWORD);
// Null where the system lacks it (before Windows Vista).
HANDLE WINAPI SystemReOpenFile(HANDLE, DWORD, DWORD, DWORD);
// ntdll (loaded in every process of the NT family): STATUS_NOT_IMPLEMENTED
// where missing. The status of a failed call becomes a last error through
// SystemStatusError (ERROR_MR_MID_NOT_FOUND where that is missing).
NTSTATUS WINAPI SystemNtCreateFile(PHANDLE, ACCESS_MASK, POBJECT_ATTRIBUTES, PIO_STATUS_BLOCK,
                                   PLARGE_INTEGER, ULONG, ULONG, ULONG, ULONG, PVOID, ULONG);
NTSTATUS WINAPI SystemNtQueryDirectoryFile(HANDLE, HANDLE, PIO_APC_ROUTINE, PVOID, PIO_STATUS_BLOCK,
                                           PVOID, ULONG, FILE_INFORMATION_CLASS, BOOLEAN,
                                           PUNICODE_STRING, BOOLEAN);
ULONG WINAPI SystemRtlNtStatusToDosError(NTSTATUS);
BOOL WINAPI SystemCheckTokenMembership(HANDLE, PSID, PBOOL);
// user32's window stations (the NT family): null or FALSE where they are missing.
HWINSTA WINAPI SystemGetProcessWindowStation();
BOOL WINAPI SystemGetUserObjectInformationW(HANDLE, int, PVOID, DWORD, LPDWORD);
// The desktop that takes the user's input, the thread's own, and closing a
// desktop opened (user32, the NT family): null or FALSE where they are missing.
HDESK WINAPI SystemOpenInputDesktop(DWORD, BOOL, ACCESS_MASK);
HDESK WINAPI SystemGetThreadDesktop(DWORD);
BOOL WINAPI SystemCloseDesktop(HDESK);
