// Removal that acts only on what a path names, and that no rename or swap can
// redirect. Each path is reached from a trusted start (the folder a path macro
// resolved to, as the system names it, or the drive root) one name at a time:
// each name is opened relative to the handle of the folder before it (never
// by the path text again), judged through its own handle, and acted on
// through that handle. The folders on the way are held with listing access
// and without delete sharing, so that none of them can be renamed or replaced
// while held. A link (a junction, a symbolic link, a mount folder) on the way
// is followed only within the start, or where the rule of LinkTrusted allows
// it. Identity is never judged by path text: the system's file redirection,
// substituted drives, "\\?\" forms, short names and letter case all name the
// object the system opens.
//
// The folders held stay held across calls, so that consecutive entries of one
// folder cost one name each; a call for another path lets go of the folders
// it does not share. ReleaseWay lets go of all of them. The 9x family, which
// has neither handles for this nor links, works by name.
#pragma once

#include "platform/wide.h"

// Bits of OpenChecked's and RemoveChecked's `how`.
constexpr unsigned REMOVE_FOLDER = 1;     // an empty folder, not a file
constexpr unsigned REMOVE_READ_ONLY = 2;  // a read-only file goes too
constexpr unsigned REMOVE_KEEP_OPEN = 4;  // RemoveOpened keeps the handle open when it fails

// The last error a removal leaves when it refuses a protected folder.
constexpr DWORD kProtectedRefused = 313;  // ERROR_NOT_ALLOWED_ON_SYSTEM_FILE

// A handle on the object path names (full, or relative to the current
// folder), reached as said above, with delete, attribute and security access,
// sharing reading and writing but not deletion: nobody else can rename or
// delete it while it is open. The first `anchor` characters of path name a
// folder a path macro resolved to; they count only when the full form begins
// with the same folder. INVALID_HANDLE_VALUE with the last error on failure:
// kLinkRefused, ERROR_INVALID_NAME (a device), ERROR_FILENAME_EXCED_RANGE,
// or the system's error for a name that could not be opened. On the 9x family
// it is INVALID_HANDLE_VALUE with the last error 0 when the path fits.
// `access` other than 0 replaces the delete, attribute and security access.
HANDLE OpenChecked(const WCHAR* path, unsigned how, unsigned anchor, DWORD access = 0);

// Deletes the object through its handle *object (or, on the 9x family and
// where the system cannot delete through a handle, path by name) and closes
// the handle, setting *object to INVALID_HANDLE_VALUE; on failure with
// REMOVE_KEEP_OPEN the handle stays open. FILE_OP_OK or the error class with
// the last error.
// With REMOVE_READ_ONLY a read-only file goes too: where the system can, its
// name goes without the attribute changing; otherwise the attribute is
// cleared through the handle and given back to the file's other names.
int RemoveOpened(HANDLE* object, const WCHAR* path, unsigned how);

// OpenChecked, then RemoveOpened; a protected folder is refused (the last
// error kProtectedRefused).
int RemoveChecked(const WCHAR* path, unsigned how, unsigned anchor);

// 1 when the file open on object is read-only.
int ReadOnlyThrough(HANDLE object);

// 1 when anyone else holds the file open (it cannot be opened for reading and
// writing without sharing), or it is read-only and that cannot be changed for
// the test; the attribute is given back. -1 on systems that cannot open a
// handle anew (before Windows Vista): the caller asks by name.
int InUseThrough(HANDLE object);

// 1 when, in an elevated run, someone other than administration could change
// the file open on object or a folder on its way (the folders held for it):
// code loaded from there may have been planted.
int ChangeableByUsers(HANDLE object);

// A second handle on the file OpenChecked opened last, for reading, opened
// by its name (the last of path) relative to the folder that holds it.
// INVALID_HANDLE_VALUE when it cannot be opened.
HANDLE OpenNextTo(const WCHAR* path);

// Lets go of the folders OpenChecked holds.
void ReleaseWay();

// The handle of the folder OpenChecked reached last (the object's folder),
// or INVALID_HANDLE_VALUE.
HANDLE HeldFolder();

// Opens the name (length characters) in the folder open on `folder`, with
// the access, the native open options, the disposition and the sharing
// given. INVALID_HANDLE_VALUE with the last error on failure.
HANDLE OpenIn(HANDLE folder, const WCHAR* name, unsigned length, DWORD access, ULONG options,
              ULONG disposition = FILE_OPEN, DWORD share = FILE_SHARE_READ | FILE_SHARE_WRITE);

// Holds the folders on the way to the object path names, as OpenChecked
// does, and returns the object's name within full (kPathCapacity characters,
// the path's full form); HeldFolder is then the folder that holds it. Null
// with the last error when the way cannot be held.
const WCHAR* WalkTo(const WCHAR* path, WCHAR* full, unsigned anchor);

// 1 when the object open on `object` is a link (a reparse point that names
// another object), asked through the handle and, for a folder on systems whose
// open of a link as itself follows it, by the name `path` too; a name that
// cannot be asked counts as a link.
int IsLinkAt(const WCHAR* path, HANDLE object);

