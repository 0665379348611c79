// Where the uninstaller takes system libraries from. Its clean-up copy runs
// elevated from the user-writable temporary folder, so a library looked up by
// bare name could be a file planted beside it.
#pragma once

#include "platform/win.h"

// Limits the library search of this process to the system folder, where the
// system offers that, and drops the current folder from it. Called first of all.
void RestrictLibrarySearch();

// True once the search is limited to the system folder. Where the system
// cannot limit it, the program's own folder is still searched first.
extern bool LibrarySearchLimited;

// Loads a library by its full path in the system folder (through the table's
// LoadLibrary). Null when it is not there.
HMODULE LoadSystemLibrary(const WCHAR* name);

// Loads a library named by its full path so that the libraries it imports are
// found beside it or in the system folder. With the search limited to the
// system folder, a plain LoadLibrary would not find a foreign library's own
// companions (a COM server's, say); without the limit it is the table's
// LoadLibrary.
HMODULE LoadLibraryWithItsFolder(const WCHAR* path);

// Builds "<system folder>\<name>" into a buffer of 260 characters; 0 when it
// does not fit or the folder cannot be had, else the length.
int SystemFolderPath(const WCHAR* name, WCHAR* path);
