// Folder removal: the folder trees, the folder items and their folders, and
// the folders the files phase left empty. A folder goes only when it is empty
// and not protected. The tree walk lists each folder through its handle,
// opens each name relative to it, and never enters a link (a folder with
// FILE_ATTRIBUTE_REPARSE_POINT); it leaves the process's current folder alone.
#pragma once

// Each FolderTreeList entry (folder, backslash, pattern; the folder holds a
// path macro or is relative to InstallDir): deletes the matching files in the
// folder and in every subfolder that is not protected and not a link, and
// removes every folder of the tree left empty. A root that does not fit 260
// characters, is not absolute, is a link, or is protected, a drive root or an
// ancestor of a protected folder (asked as the system names it) is not walked.
// Reports no progress; pumps messages now and then while it walks.
void RemoveFolderTrees();

// Deletes each folder item's file (folder, backslash, item name); a path that
// does not fit 260 characters is skipped. Reports progress F + j.
void RemoveItemFiles();

// Removes each folder item's folder and second folder, then up to depth levels
// of their parents, stopping at a protected folder. Shortens the entries'
// folders in place. Reports progress F + j again.
void RemoveItemFolders();

// Removes the folders of the file entries that the files phase left empty, and
// their empty parents up to the first protected folder; font entries are
// skipped. Leaves the current folder in InstallDir's parent. Reports progress
// I + R + F + i.
void PruneEmptyFolders();
