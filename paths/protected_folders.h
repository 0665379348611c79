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
// On 64-bit Windows the folders of the other view are protected too (see
// ResolveOtherViewFolder). The folders are resolved on the first call and kept
// for the run: none of them can be removed, so they do not change while the
// uninstaller works. When they cannot be resolved (no memory, or the system
// cannot name its Windows, system or temporary folder) every folder counts as
// protected, and the next call tries again.
int IsProtectedFolder(const WCHAR* path);

// 1 when the folder must not be removed, asked about the folder as the system
// names it: the text itself, its full form (".", "..", "/" and doubled
// backslashes resolved, a relative path or a bare drive made absolute) and its
// long form (8.3 components spelled out). A folder whose full or long form does
// not fit 260 characters counts as protected. Every removal of a folder named
// by outside text asks this.
int IsProtectedFolderAsNamed(const WCHAR* path);

// 1 when a folder tree rooted at path must not be walked: what
// IsProtectedFolderAsNamed protects, and every ancestor of a protected folder
// (the walk would leave the protected folder and empty everything around it).
int IsProtectedTreeRoot(const WCHAR* path);

// Protection by identity: the protected folders that could be opened when
// they were resolved (following links, as the system names them) are kept by
// their volume serial and file id, and so is every folder above them. 1 when
// the folder open on `folder` is one of the protected folders, whatever text
// led to it ("\\?\", a network share, a volume name, a short name).
int IsProtectedObject(HANDLE folder);
// 1 when the folder open on `folder` is protected or above a protected folder
// (a drive root included): a folder tree there is not walked.
int IsProtectedTreeObject(HANDLE folder);

// Drops the folders resolved so far and releases their memory; the next call
// resolves them again. Called at teardown, and by tests that change what the
// system reports.
void ForgetProtectedFolders();
