// The folders that must never be removed, and the test every folder removal
// asks first.
#pragma once

#include "paths/special_folders.h"

// The protected folders in order, ended by 0xFFFFFFFF.
extern const FolderId ProtectedFolderList[];

// 1 when path must not be removed: a path of 3 characters or fewer (a drive
// root, a bare drive, the empty path) or one of the protected folders, written
// with or without a trailing backslash, without regard to ASCII case. The whole
// text is compared: a folder below a protected one is not protected.
// The folders are resolved on the first call and kept for the run: none of them
// can be removed, so they do not change while the uninstaller works.
int IsProtectedFolder(const WCHAR* path);

// Drops the folders resolved so far; the next call resolves them again. For
// tests that change what the system reports.
void ForgetProtectedFolders();
