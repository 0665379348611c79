// System folders by number: shell folder numbers go to the shell; eight pseudo
// numbers name folders that are found by system calls, in the registry or from
// another shell folder. Six shell folders that older systems may not name are
// built from fixed layouts below the Windows folder.
#pragma once

#include "platform/wide.h"

// A shell folder number (CSIDL numbering) or one of the pseudo numbers below.
typedef DWORD FolderId;

constexpr FolderId FOLDER_WINDOWS = 0x80000001;
constexpr FolderId FOLDER_SYSTEM = 0x80000002;
constexpr FolderId FOLDER_TEMP = 0x80000003;
constexpr FolderId FOLDER_COMMON_QUICK_LAUNCH = 0x80000004;
constexpr FolderId FOLDER_QUICK_LAUNCH = 0x80000005;
constexpr FolderId FOLDER_PROGRAM_FILES = 0x80000006;
constexpr FolderId FOLDER_COMMON_FILES = 0x80000007;
constexpr FolderId FOLDER_ALL_USERS = 0x80000008;

#ifndef _WIN32
// The shell folder numbers the path macros name, for the host build (the
// system's headers give them on Windows).
constexpr FolderId CSIDL_PERSONAL = 0x05;
constexpr FolderId CSIDL_APPDATA = 0x1A;
constexpr FolderId CSIDL_LOCAL_APPDATA = 0x1C;
constexpr FolderId CSIDL_DESKTOPDIRECTORY = 0x10;
constexpr FolderId CSIDL_COMMON_DESKTOPDIRECTORY = 0x19;
constexpr FolderId CSIDL_COMMON_APPDATA = 0x23;
constexpr FolderId CSIDL_PROFILE = 0x28;
constexpr FolderId CSIDL_COMMON_DOCUMENTS = 0x2E;
constexpr FolderId CSIDL_PROGRAMS = 0x02;
constexpr FolderId CSIDL_STARTMENU = 0x0B;
constexpr FolderId CSIDL_COMMON_PROGRAMS = 0x17;
constexpr FolderId CSIDL_COMMON_STARTMENU = 0x16;
#endif

// Every routine here writes into a caller's buffer of 260 characters. A path
// that would not fit it is never cut: the folder counts as not resolved.

// The shell's path for a shell folder number: 1 with the path in buffer; 0 when
// the shell cannot name the folder (the buffer is then not to be used).
int GetShellFolderPath(WCHAR* buffer, int number);

// An All Users sub-folder (suffix such as "All Users\Desktop") built beside the
// user's profile folder on NT, below the Windows folder otherwise. 1 with the
// path in buffer; 0 only when the system cannot name the Windows folder or the
// path would not fit.
int BuildAllUsersPath(WCHAR* buffer, const WCHAR* suffix);

// The folder's path, as its source gives it (with or without a trailing
// backslash): 1 with the path in buffer, 0 when the folder cannot be resolved
// (the buffer is then not to be used).
int ResolveFolder(WCHAR* buffer, FolderId folder);

// Folders that 64-bit Windows keeps in two views, named in the view this
// program does not see by itself: the native and the 32-bit program-files and
// common-files folders (index 0 to 3), the 32-bit system folder (4) and, for a
// 32-bit program, the alias of the native system folder (5). 1 with the path in
// buffer; 0 when it cannot be resolved or this is not 64-bit Windows.
constexpr int kOtherViewFolders = 6;
int ResolveOtherViewFolder(WCHAR* buffer, int index);
