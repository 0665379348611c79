// Removal that acts only on what a path names. A link (a reparse point that
// names another object: a junction, a symbolic link, a mount folder) on the
// way to an object is followed only where the system or an administrator made
// it: within the anchor (the folder a path macro resolved to, and everything
// above it), or when its owner is the Administrators group, the system
// account or the installer service. The folders on the way are held open
// without delete sharing from the check until the removal, so that no name on
// the way can be renamed or swapped meanwhile; the object itself is opened
// without following a link, judged through that handle and deleted through it.
// Identity is never judged by path text: the system's file redirection,
// substituted drives, "\\?\" forms, short names and letter case all name the
// object the system opens.
//
// The folders held stay held across calls, so that consecutive entries of one
// folder check its way once; a call for another path lets go of the folders
// it does not share. ReleaseWay lets go of all of them.
#pragma once

#include "platform/wide.h"

// Bits of RemoveChecked's `how`.
constexpr unsigned REMOVE_FOLDER = 1;     // an empty folder, not a file
constexpr unsigned REMOVE_READ_ONLY = 2;  // clear a read-only attribute first, through the handle

// 1 when a name of path's full form after its first `trusted` characters is a
// link, asked by name; the caller holds the folder those characters name.
int LinkOnTheWay(const WCHAR* path, unsigned trusted);

// Checks the way to path (full, or relative to the current folder): its full
// form fits and names no device, every folder on the way is held and is no
// link that the rule refuses, and the object's own name is no link. The first
// `anchor` characters of path name a folder a path macro resolved to; they
// count only when the full form begins with the same folder. FILE_OP_OK, or a
// failure whose last error says why: kLinkRefused, ERROR_INVALID_NAME (a
// device), ERROR_FILENAME_EXCED_RANGE, or the error of a folder that could
// not be opened.
int CheckWay(const WCHAR* path, unsigned anchor);

// Removes the file or, with REMOVE_FOLDER, the empty folder that path names,
// after CheckWay: FILE_OP_OK, the error class of a failed open or deletion,
// or FILE_OP_FAILED for a refusal (the last error as CheckWay leaves it). On
// systems that cannot delete through a handle the names are checked and the
// object is removed by its name; the 9x family opens no folders and has no
// links, and takes that road too.
int RemoveChecked(const WCHAR* path, unsigned how, unsigned anchor);

// Lets go of the folders CheckWay and RemoveChecked hold.
void ReleaseWay();

// Opens the folder for listing without delete sharing: while the handle is
// open, the folder cannot be renamed, removed or replaced. A link is opened as
// itself. INVALID_HANDLE_VALUE when it cannot be opened.
HANDLE HoldFolder(const WCHAR* path);

// 1 when the current folder is the folder held (the same file on the same
// volume).
int IsCurrentFolder(HANDLE held);
