// Removal that acts only on what a path names. No name on the way may be a
// link (a reparse point that names another object: a junction or a symbolic
// link), and the object removed is the one the path names: it is opened
// without following a link, checked through that handle, and deleted through
// it. A folder being walked is held open so that it cannot be renamed,
// removed or swapped for a link meanwhile.
#pragma once

#include "platform/wide.h"

// 1 when a name of path's full form is a link. The first `trusted` characters
// of the full form are a folder held open and checked already; only the names
// after it are asked about.
int LinkOnTheWay(const WCHAR* path, unsigned trusted);

// Removes the file (folder = 0) or the empty folder (folder = 1) that path
// names, full or relative to the current folder. FILE_OP_OK, the error class
// of a failed open or deletion, or FILE_OP_FAILED when a name on the way is a
// link or the object opened is not the one the path names (it stays, and the
// last error is kLinkRefused) or the path does not fit. The last error is the
// one the result stands for. On
// systems that cannot delete through a handle the names are checked and the
// object is removed by its name; the 9x family opens no folders and has no
// links, and takes that road too.
int RemoveChecked(const WCHAR* path, int folder, unsigned trusted);

// Opens the folder for listing without delete sharing: while the handle is
// open, the folder cannot be renamed, removed or replaced. A link is opened as
// itself. INVALID_HANDLE_VALUE when it cannot be opened.
HANDLE HoldFolder(const WCHAR* path);

// 1 when the current folder is the folder held (the same file on the same
// volume).
int IsCurrentFolder(HANDLE held);
