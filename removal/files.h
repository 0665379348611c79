// File removal: the listed files of the payload, and the small file primitives
// every removal phase uses.
#pragma once

#include "payload/tables.h"
#include "platform/wide.h"
#include "removal/file_result.h"

// Mode bits of CheckFileAccess and SetFileWritable.
constexpr unsigned ACCESS_WRITE = 2;
constexpr unsigned ACCESS_READ = 4;

// The user's read-only answer for all files: -1 undecided (the start value),
// 1 Yes to All, 0 No to All. Set by the files phase only, never reset in a run.
extern int ReadOnlyDecision;

// FILE_OP_DENIED when path is a read-only file and mode holds ACCESS_WRITE, or
// when its attributes cannot be read for an access-class reason; the error
// class when they cannot be read otherwise; FILE_OP_OK for a folder or any
// other file.
int CheckFileAccess(const WCHAR* path, unsigned mode);

// Clears the read-only attribute when mode holds ACCESS_WRITE, sets it
// otherwise; the other attributes stay. FILE_OP_OK or the error class.
int SetFileWritable(const WCHAR* path, unsigned mode);

// Deletes the file through a handle when its way passes the link rule, with
// the first `anchor` characters of path naming a folder a path macro resolved
// to (RemoveChecked): FILE_OP_OK, the error class, or FILE_OP_FAILED for a
// refusal.
int RemoveFile(const WCHAR* path, unsigned anchor);

// 1 when the file is held open by anyone (it cannot be opened for reading and
// writing without sharing), or is read-only and its attribute cannot be
// cleared; asked through a handle on the file reached as RemoveFile reaches
// it. A read-only file gets its attribute back. 0 for a free or missing file,
// or one the link rule refuses (it is never removed, so it holds nothing up).
int FileInUse(const WCHAR* path, unsigned anchor = 0);

// Builds the entry's path in WorkPath: a folder of "." is InstallDir, one
// that begins with ".\" is relative to InstallDir, one that begins with a path
// macro is expanded, an absolute folder (X:\ or \\server\share) is taken as
// stored; a file name is joined with one backslash. EntryAnchor is then the
// length of the folder the leading macro resolved to (0 without one). 1 when
// the whole path fits kPathCapacity; 0 when it does not, or when the folder is
// none of these (it would resolve against the current folder, or is another
// name that begins with '.', such as "..\x"), and WorkPath is then left empty:
// such an entry is skipped.
int EntryPath(const FileEntry* entry);
extern unsigned EntryAnchor;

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

// After a run that left something (RunLeftSomething): the shared counts the
// files phase lowered on files that stay go up again, so that the run that
// finishes the work lowers each of them once. Each is noted; a count that
// cannot be read or written is a failure.
void GiveBackSharedCounts();

// The read-only question (message 9 with path) in question dialog 109: the id
// of the button pressed (6 Yes, 7 No, 1001 Yes to All, 1002 No to All). An
// empty message answers 1001 without a dialog; no memory for the text, or no
// dialog, answers 7.
int AskReadOnly(const WCHAR* path);
