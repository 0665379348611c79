// File removal: the listed files of the payload, and the small file primitives
// every removal phase uses.
#pragma once

#include "payload/tables.h"
#include "platform/wide.h"

// Results of the file primitives.
constexpr int FILE_OP_OK = 0;
constexpr int FILE_OP_DENIED = 1;     // access class; or a read-only file asked for writing
constexpr int FILE_OP_NOT_FOUND = 2;  // not-found class
constexpr int FILE_OP_INVALID = 3;    // a null path, or unknown mode bits
constexpr int FILE_OP_FAILED = 4;     // any other failure

// Mode bits of CheckFileAccess and SetFileWritable.
constexpr unsigned ACCESS_WRITE = 2;
constexpr unsigned ACCESS_READ = 4;

// The user's read-only answer for all files: -1 undecided (the start value),
// 1 Yes to All, 0 No to All. Set by the files phase only, never reset in a run.
extern int ReadOnlyDecision;

// The class of the thread's last system error: FILE_OP_NOT_FOUND,
// FILE_OP_DENIED or FILE_OP_FAILED.
int LastErrorClass();

// FILE_OP_DENIED when path is a read-only file and mode holds ACCESS_WRITE, or
// when its attributes cannot be read for an access-class reason; the error
// class when they cannot be read otherwise; FILE_OP_OK for a folder or any
// other file.
int CheckFileAccess(const WCHAR* path, unsigned mode);

// Clears the read-only attribute when mode holds ACCESS_WRITE, sets it
// otherwise; the other attributes stay. FILE_OP_OK or the error class.
int SetFileWritable(const WCHAR* path, unsigned mode);

// Deletes the file through a handle, only when no name on the way is a link
// and the file opened is the one the path names (RemoveChecked): FILE_OP_OK,
// the error class, or FILE_OP_FAILED for a link.
int RemoveFile(const WCHAR* path);

// 1 when the file is held open by anyone (it cannot be opened for reading and
// writing without sharing), or is read-only and its attribute cannot be
// cleared. A read-only file gets its attribute back. 0 for a free or missing
// file.
int FileInUse(const WCHAR* path);

// Builds the entry's path in WorkPath: a folder that begins with ".\" is
// relative to InstallDir (a folder of "." followed by anything else is
// InstallDir itself), an absolute folder (X:\ or \\server\share) is taken as
// stored; a file name is joined with one backslash. 1 when the whole path
// fits kPathCapacity; 0 when it does not, or when the folder is neither (it
// would resolve against the current folder), and WorkPath is then left empty:
// such an entry is skipped.
int EntryPath(const FileEntry* entry);

// 1 when a listed file flagged FILE_ENTRY_CHECK_IN_USE is in use.
int AnyListedFileInUse();

// The files phase: every entry from the last to the first. Files in use stay
// untouched; shared files count down under SharedDLLs and go only at zero and
// with the user's consent (message 10); fonts and COM servers are unregistered
// before they go; a read-only file is asked about (AskReadOnly). A folder
// entry removes its folder when empty and not protected. Failures are silent;
// each entry reports progress when ProgressTotal is not 0. A file reached
// through a link is left untouched.
void RemoveListedFiles();

// The read-only question (message 9 with path) in question dialog 109: the id
// of the button pressed (6 Yes, 7 No, 1001 Yes to All, 1002 No to All). An
// empty message answers 1001 without a dialog; no memory for the text, or no
// dialog, answers 7.
int AskReadOnly(const WCHAR* path);
