#include "removal/folders.h"

#include "base/allocation.h"
#include "base/backslash.h"
#include "base/process_state.h"
#include "paths/macros.h"
#include "paths/name_pattern.h"
#include "paths/path_text.h"
#include "paths/protected_folders.h"
#include "payload/tables.h"
#include "platform/file_access.h"
#include "platform/system_api.h"
#include "removal/checked_removal.h"
#include "removal/files.h"
#include "removal/run_log.h"
#include "ui/progress.h"

namespace {

const WCHAR kAll[] = L"*.*";
const WCHAR kParent[] = L"..";

void ReportProgress(uint32_t position) {
  if (ProgressTotal) SetProgressPercent(100 * position / ProgressTotal);
}

bool IsDotName(const WCHAR* name) {
  return name[0] == '.' && (!name[1] || (name[1] == '.' && !name[2]));
}

// Joins folder, one backslash and name into path (kPathCapacity characters).
// False, with path empty, when the whole does not fit: a cut path would name
// another file.
bool JoinPath(WCHAR* path, const WCHAR* folder, const WCHAR* name) {
  unsigned n = TextLength(folder), m = TextLength(name);
  path[0] = 0;
  if (n + 1 + m >= static_cast<unsigned>(kPathCapacity)) return false;
  CopyText(path, folder, n);
  AddTrailingBackslash(path);
  n = TextLength(path);
  CopyText(path + n, name, m);
  return true;
}

// A folder item's folders as they are used (one that begins with '#'
// expanded into buffers, 2 * kPathCapacity characters), with their anchors.
void ItemFolders(FolderItemEntry* item, WCHAR* buffers, WCHAR** folder, WCHAR** second,
                 unsigned* anchors) {
  *folder = LeadingMacroExpanded(buffers, item->folder, &anchors[0]);
  *second = LeadingMacroExpanded(buffers + kPathCapacity, item->secondFolder, &anchors[1]);
}

// A folder item's folders are absolute: a relative one would resolve against
// whatever the current folder is. Such an entry is skipped whole.
bool IsAnchored(const FolderItemEntry* item, const WCHAR* folder, const WCHAR* second) {
  return IsAbsolutePath(folder) && (!item->secondFolder[0] || IsAbsolutePath(second));
}

// The current folder, without its trailing backslash, into a buffer of
// kPathCapacity characters; false when it cannot be read whole.
bool ReadCurrentFolder(WCHAR* buffer) {
  DWORD n = GetCurrentDir(buffer);
  if (n == 0 || n >= static_cast<DWORD>(kPathCapacity)) return false;
  RemoveTrailingBackslash(buffer);
  return true;
}

// InstallDir without its trailing backslash.
void HomeFolder(WCHAR* home) {
  CopyText(home, InstallDir, TextLength(InstallDir));
  RemoveTrailingBackslash(home);
}

// Makes InstallDir, without its trailing backslash, the current folder.
void EnterInstallDir() {
  WCHAR home[kPathCapacity];
  HomeFolder(home);
  SetCurrentDir(home);
}

// The folders a phase found not empty, each once, as texts ended by a zero: a
// folder is tried again for every entry in it, and only its final outcome is
// noted, at the phase's end.
WCHAR* NotEmpty = nullptr;
unsigned NotEmptyUsed = 0;  // characters

void DeferNotEmpty(const WCHAR* path) {
  for (unsigned at = 0; at < NotEmptyUsed; at += TextLength(NotEmpty + at) + 1)
    if (EqualFoldAscii(NotEmpty + at, path)) return;
  const unsigned n = TextLength(path) + 1;
  if (!ResizeBlock((NotEmptyUsed + n) * sizeof(WCHAR), &NotEmpty)) {
    Note(nullptr, path, OUTCOME_NOT_EMPTY, 0);  // without memory, noted now
    return;
  }
  CopyText(NotEmpty + NotEmptyUsed, path, n - 1);
  NotEmptyUsed += n;
}

// Ends a phase that removes folders: notes those of its not-empty folders that
// are still there, and lets go of the held way.
void EndFolderPhase() {
  for (unsigned at = 0; at < NotEmptyUsed; at += TextLength(NotEmpty + at) + 1)
    if (SystemApiTable.GetFileAttributes(NotEmpty + at) != INVALID_FILE_ATTRIBUTES)
      Note(nullptr, NotEmpty + at, OUTCOME_NOT_EMPTY, 0);
  ReleaseBlock(&NotEmpty);
  NotEmptyUsed = 0;
  ReleaseWay();
}

// An empty folder goes when its way passes the link rule. The process's
// current folder never holds one up: it moves to the parent first. One that is
// gone already (a listed folder, a tree) has its line.
int RemoveFolder(const WCHAR* path, unsigned anchor) {
  WCHAR current[kPathCapacity];
  if (ReadCurrentFolder(current) && EqualFoldAscii(path, current)) SetCurrentDir(kParent);
  const bool removed = RemoveChecked(path, REMOVE_FOLDER, anchor) == FILE_OP_OK;
  const DWORD error = removed ? 0 : GetLastError();
  if (error == ERROR_DIR_NOT_EMPTY)
    DeferNotEmpty(path);
  else if (error != ERROR_FILE_NOT_FOUND && error != ERROR_PATH_NOT_FOUND)
    NoteError(nullptr, path, error);
  return removed;
}

// Ends a listing of the folder here: one that stopped for another reason than
// its end (or than finding nothing) left files unseen, which is noted.
void NoteListingEnd(const WCHAR* here, HANDLE search) {
  DWORD error = GetLastError();
  if (error != ERROR_NO_MORE_FILES && error != ERROR_FILE_NOT_FOUND) NoteError(nullptr, here, error);
  if (search != INVALID_HANDLE_VALUE) FindClose(search);
}

// True when the current folder holds nothing but "." and "..".
bool CurrentFolderIsEmpty(WIN32_FIND_DATAW* found) {
  HANDLE search = SystemApiTable.FindFirstFile(kAll, found);
  if (search == INVALID_HANDLE_VALUE) return true;
  bool empty = true;
  do {
    if (!(found->dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) || !IsDotName(found->cFileName)) {
      empty = false;
      break;
    }
  } while (SystemApiTable.FindNextFile(search, found));
  FindClose(search);
  return empty;
}

void CleanFolderTree(const WCHAR* path, const WCHAR* back, unsigned trusted, const WCHAR* pattern);

// Cleans the current folder, whose full name is here: its subfolders first
// (never a link), then its files whose long name matches pattern. True when
// the folder is left empty.
bool CleanCurrentFolder(const WCHAR* here, const WCHAR* pattern) {
  WIN32_FIND_DATAW* found = nullptr;
  if (!AllocateBlock(sizeof *found, &found)) {
    NoteError(nullptr, here, ERROR_NOT_ENOUGH_MEMORY);
    return false;
  }
  const unsigned length = TextLength(here);

  HANDLE search = SystemApiTable.FindFirstFile(kAll, found);
  if (search != INVALID_HANDLE_VALUE) {
    do {
      // A link stays, and so does the folder that holds it: what it points at
      // may be anywhere, system folders included.
      if (!(found->dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) || IsDotName(found->cFileName))
        continue;
      if (found->dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT)
        Note(here, found->cFileName, OUTCOME_KEPT_LINK, 0);
      else
        CleanFolderTree(found->cFileName, here, length, pattern);
    } while (SystemApiTable.FindNextFile(search, found));
  }
  NoteListingEnd(here, search);

  // The search also matches short names; a file goes only when its long name
  // matches. The folder is held and checked, so only the file's own name is
  // judged.
  search = SystemApiTable.FindFirstFile(pattern, found);
  if (search != INVALID_HANDLE_VALUE) {
    WCHAR file[kPathCapacity];
    do {
      PumpNowAndThen();  // a tree reports no progress: its walk keeps the windows answering
      if (!(found->dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) &&
          MatchesNamePattern(found->cFileName, pattern)) {
        DWORD error = ERROR_FILENAME_EXCED_RANGE;  // never a cut path
        if (JoinPath(file, here, found->cFileName)) {
          if (IsRunLog(file)) {
            Note(here, found->cFileName, OUTCOME_OWN_LOG, 0);
            continue;
          }
          error = RemoveChecked(file, 0, length) == FILE_OP_OK ? 0 : GetLastError();
        }
        NoteError(here, found->cFileName, error);
      }
    } while (SystemApiTable.FindNextFile(search, found));
  }
  NoteListingEnd(here, search);

  const bool empty = CurrentFolderIsEmpty(found);
  ReleaseBlock(&found);
  return empty;
}

// Walks the folder at path (a tree's root, full and checked by the caller, or
// a name in the current folder, which is back; the first `trusted` characters
// of its full form are a folder held and checked already) and removes it when
// the walk leaves it empty; a root that was walked is tried whatever the walk
// found (but the folder it returns to). From the check until the walk leaves it, the folder is held open: it
// cannot be swapped for a link meanwhile, and the folder entered must be the
// one held. A link on the way, a folder that is not the one held, or a
// protected one is not walked; one that cannot be entered is noted with the
// system's error (one already gone, or a file, is nothing to do). Returns with
// the current folder set to back when the folder was entered; otherwise the
// current folder stays where it was.
void CleanFolderTree(const WCHAR* path, const WCHAR* back, unsigned trusted, const WCHAR* pattern) {
  const bool root = IsAbsolutePath(path);
  const WCHAR* parent = root ? nullptr : back;  // the log's name: a name in back, or full
  WCHAR* here = nullptr;
  if (!AllocateBlock(kPathCapacity * sizeof(WCHAR), &here)) {
    NoteError(parent, path, ERROR_NOT_ENOUGH_MEMORY);
    return;
  }
  // The 9x family opens no folders; it has no links either.
  HANDLE held = NtPlatform ? HoldFolder(path) : INVALID_HANDLE_VALUE;
  DWORD error = held == INVALID_HANDLE_VALUE && NtPlatform ? GetLastError() : 0;
  bool walked = false, empty = false;
  if (!error && LinkOnTheWay(path, trusted)) error = kLinkRefused;
  if (!error && !SetCurrentDir(path)) error = GetLastError();
  if (!error) {
    // The folder entered must be the one held and checked.
    error = kLinkRefused;
    if ((held == INVALID_HANDLE_VALUE || IsCurrentFolder(held)) && ReadCurrentFolder(here)) {
      error = 0;
      if (IsProtectedFolder(here)) {
        Note(nullptr, here, OUTCOME_PROTECTED, 0);
      } else {
        walked = true;
        empty = CleanCurrentFolder(here, pattern);
      }
    }
    SetCurrentDir(back);
  }
  if (error == ERROR_DIRECTORY) error = ERROR_FILE_NOT_FOUND;  // a file: no folder to walk
  if (error) NoteError(parent, path, error);
  if (held != INVALID_HANDLE_VALUE) CloseFile(held);
  // A root the walk did not empty is tried all the same, unless it is the
  // folder the walk returns to (the installation folder, which holds the
  // running uninstaller and is the current folder).
  if (empty || (root && walked && !EqualFoldAscii(here, back)))
    NoteRemoval(here, RemoveChecked(here, REMOVE_FOLDER, trusted));
  ReleaseBlock(&here);
}

}  // namespace

void RemoveFolderTrees() {
  if (!FolderTreeList || !FolderTreeList[0]) return;
  WCHAR* path = nullptr;
  if (!AllocateBlock(kPathCapacity * sizeof(WCHAR), &path)) return;

  const WCHAR* end = FolderTreeList + FolderTreeLength;
  for (const WCHAR* entry = FolderTreeList; entry < end && *entry;) {
    unsigned length = 0;
    while (entry + length < end && entry[length]) ++length;
    const WCHAR* next = entry + length + 1;

    bool whole;
    bool macro = false;
    unsigned anchor = 0;
    for (unsigned i = 0; i < length; ++i) macro = macro || entry[i] == '#';
    if (entry[0] == '#') {
      whole = LeadingMacroExpanded(path, const_cast<WCHAR*>(entry), &anchor)[0] != 0;
    } else if (macro) {
      whole = ExpandPathMacros(path, entry, kPathCapacity) < static_cast<unsigned>(kPathCapacity) &&
              path[0];
    } else {
      // InstallDir ends in a backslash; the entry is relative to it.
      unsigned base = TextLength(InstallDir);
      whole = base + length < static_cast<unsigned>(kPathCapacity);
      if (whole) {
        CopyText(path, InstallDir, base);
        AddTrailingBackslash(path);
        base = TextLength(path);
        whole = base + length < static_cast<unsigned>(kPathCapacity);
        if (whole) CopyText(path + base, entry, length);
      }
    }
    if (!whole) {  // never a cut path; the log names it by its first characters
      CopyText(path, entry, length < static_cast<unsigned>(kPathCapacity) ? length : kPathCapacity - 1);
      Note(nullptr, path, OUTCOME_UNUSABLE_PATH, 0);
    }
    entry = next;
    if (!whole) continue;

    int cut = LastBackslash(path);
    if (cut >= 0) path[cut] = 0;
    const WCHAR* pattern = path + cut + 1;
    if (cut < 0 || !IsAbsolutePath(path)) {
      Note(nullptr, path, OUTCOME_UNUSABLE_PATH, 0);
      continue;
    }
    if (IsProtectedTreeRoot(path)) {
      Note(nullptr, path, OUTCOME_PROTECTED, 0);
      continue;
    }
    // The root's way is judged by the link rule and held; the walk then
    // judges each folder below it.
    WCHAR root[kPathCapacity];
    if (CheckWay(path, anchor) != FILE_OP_OK ||
        !SystemApiTable.GetFullPathName(path, kPathCapacity, root, nullptr)) {
      NoteError(nullptr, path, GetLastError() == ERROR_DIRECTORY ? ERROR_FILE_NOT_FOUND : GetLastError());
      continue;
    }
    RemoveTrailingBackslash(root);
    WCHAR home[kPathCapacity];
    HomeFolder(home);
    CleanFolderTree(root, home, TextLength(root), pattern);
  }
  ReleaseWay();
  ReleaseBlock(&path);
}

void RemoveItemFiles() {
  WCHAR buffers[2 * kPathCapacity];
  unsigned anchors[2];
  for (uint32_t j = 0; j < FolderItemEntryCount; ++j) {
    FolderItemEntry* item = FolderItemEntries[j];
    WCHAR *folder, *second;
    ItemFolders(item, buffers, &folder, &second, anchors);
    // An item whose folders cannot be used (an unknown macro, an expansion
    // that does not fit, a folder that is not absolute) is noted once, here:
    // its folders are not removed either.
    if (!IsAnchored(item, folder, second) || (item->item[0] && !JoinPath(WorkPath, folder, item->item))) {
      Note(item->folder, item->item, OUTCOME_UNUSABLE_PATH, 0);
    } else if (item->item[0]) {
      NoteRemoval(WorkPath, RemoveFile(WorkPath, anchors[0]));
    }
    ReportProgress(FileEntryCount + j);
  }
  ReleaseWay();
}

// Removes folder, then up to depth levels of its parents, stopping at a
// protected folder.
void ClimbItemFolder(WCHAR* folder, unsigned depth, unsigned anchor) {
  while (folder[0] && !IsProtectedFolderAsNamed(folder)) {
    RemoveFolder(folder, anchor);
    if (depth-- == 0 || !CutAtLastBackslash(folder)) break;
  }
}

void RemoveItemFolders() {
  WCHAR buffers[2 * kPathCapacity];
  unsigned anchors[2];
  for (uint32_t j = 0; j < FolderItemEntryCount; ++j) {
    FolderItemEntry* item = FolderItemEntries[j];
    WCHAR *folder, *second;
    ItemFolders(item, buffers, &folder, &second, anchors);
    if (IsAnchored(item, folder, second)) {
      // Each folder climbs on its own: a protected one stops only itself.
      ClimbItemFolder(folder, item->depth, anchors[0]);
      if (item->secondFolder[0]) ClimbItemFolder(second, item->depth, anchors[1]);
    }
    ReportProgress(FileEntryCount + j);
  }
  EndFolderPhase();
}

void PruneEmptyFolders() {
  EnterInstallDir();
  SetCurrentDir(kParent);

  WCHAR lastTried[kPathCapacity];
  lastTried[0] = 0;
  for (uint32_t i = 0; i < FileEntryCount; ++i) {
    const FileEntry* entry = FileEntries[i];
    if (entry->flags & FILE_ENTRY_FONT) continue;
    if (EntryPath(entry) && (!entry->name[0] || CutAtLastBackslash(WorkPath))) {
      RemoveTrailingBackslash(WorkPath);
      // A folder tried already, removed or not, is not tried again for the
      // next entries in it: nothing in this phase but the removal of one of
      // its subfolders can empty it, and that removal goes on to it.
      if (!EqualFoldAscii(WorkPath, lastTried)) {
        CopyText(lastTried, WorkPath, TextLength(WorkPath));
        while (!IsProtectedFolderAsNamed(WorkPath) && RemoveFolder(WorkPath, EntryAnchor))
          if (!CutAtLastBackslash(WorkPath)) break;
      }
    }
    ReportProgress(FolderItemEntryCount + RegistryEntryCount + FileEntryCount + i);
  }
  EndFolderPhase();
}
