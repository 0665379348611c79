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
#include "platform/system_libraries.h"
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
  if (IsRunLogFolder(path)) {  // it holds the log, which is open
    DeferNotEmpty(path);
    return false;
  }
  if (ReadCurrentFolder(current) && EqualFoldAscii(path, current)) SetCurrentDir(kParent);
  const bool removed = RemoveChecked(path, REMOVE_FOLDER, anchor) == FILE_OP_OK;
  const DWORD error = removed ? 0 : GetLastError();
  if (error == ERROR_DIR_NOT_EMPTY)
    DeferNotEmpty(path);
  else if (error != ERROR_FILE_NOT_FOUND && error != ERROR_PATH_NOT_FOUND)
    NoteError(nullptr, path, error);
  return removed;
}

// The entries of a folder one at a time: through its handle with the native
// listing, or by its name on the 9x family (which has no links to pass by).
constexpr ULONG kListingBytes = 4096;
constexpr NTSTATUS kNoMoreFiles = static_cast<NTSTATUS>(0x80000006);
constexpr NTSTATUS kNoSuchFile = static_cast<NTSTATUS>(0xC000000F);
struct Listing {
  HANDLE folder;  // the folder's handle; null on the 9x family
  HANDLE search;  // the 9x family's search
  WCHAR* here;    // the folder's full name
  BYTE* block;    // kListingBytes of native entries, or the search's data
  ULONG at;       // the next native entry, or kListingBytes for a new block
};

// The next entry but "." and "..": its name (MAX_PATH characters) and
// attributes. False at the end; a listing that stopped for another reason
// left names unseen, which is noted.
bool NextEntry(Listing& l, WCHAR* name, DWORD* attributes) {
  for (;;) {
    unsigned n;
    const WCHAR* from;
    if (!l.folder) {
      auto* found = reinterpret_cast<WIN32_FIND_DATAW*>(l.block);
      if (l.search == INVALID_HANDLE_VALUE) {
        if (!JoinPath(name, l.here, kAll)) return false;
        l.search = SystemApiTable.FindFirstFile(name, found);
        if (l.search == INVALID_HANDLE_VALUE) return false;
      } else if (!SystemApiTable.FindNextFile(l.search, found)) {
        return false;
      }
      from = found->cFileName;
      n = TextLength(from);
      *attributes = found->dwFileAttributes;
    } else {
      if (l.at == kListingBytes) {
        IO_STATUS_BLOCK io;
        const NTSTATUS status = SystemApiTable.NtQueryDirectoryFile(
            l.folder, nullptr, nullptr, nullptr, &io, l.block, kListingBytes, FileDirectoryInformation,
            FALSE, nullptr, l.search == INVALID_HANDLE_VALUE);
        l.search = nullptr;  // scanned once
        if (status < 0) {
          if (status != kNoMoreFiles && status != kNoSuchFile)
            NoteError(nullptr, l.here, SystemRtlNtStatusToDosError(status));
          return false;
        }
        l.at = 0;
      }
      auto* entry = reinterpret_cast<FILE_DIRECTORY_INFORMATION*>(l.block + l.at);
      l.at = entry->NextEntryOffset ? l.at + entry->NextEntryOffset : kListingBytes;
      from = entry->FileName;
      n = entry->FileNameLength / sizeof(WCHAR);
      *attributes = entry->FileAttributes;
    }
    if (n >= MAX_PATH) continue;  // no name of a folder's is that long
    CopyText(name, from, n);
    if (!IsDotName(name)) return true;
  }
}

constexpr DWORD kWalk = FILE_LIST_DIRECTORY | FILE_READ_ATTRIBUTES | READ_CONTROL | DELETE;

void CleanFolder(HANDLE folder, WCHAR* here, const WCHAR* pattern);

// Walks the subfolder `name` of the folder open on `parent` (null on the 9x
// family), whose full name is here: never a link (one swapped in since the
// listing included), never a protected folder; the walk empties it and it
// goes. One that still holds something stays without a line of its own: what
// it holds has its lines. One the process holds as its current folder is
// walked and stays.
void CleanSubfolder(HANDLE parent, WCHAR* here, const WCHAR* name, const WCHAR* pattern) {
  HANDLE child = nullptr;
  bool deletable = true;
  if (parent) {
    const unsigned n = TextLength(name);
    child = OpenIn(parent, name, n, kWalk, FILE_DIRECTORY_FILE | FILE_OPEN_REPARSE_POINT);
    if (child == INVALID_HANDLE_VALUE && GetLastError() == ERROR_SHARING_VIOLATION) {
      deletable = false;
      child = OpenIn(parent, name, n, kWalk & ~DELETE, FILE_DIRECTORY_FILE | FILE_OPEN_REPARSE_POINT);
    }
    if (child == INVALID_HANDLE_VALUE) {
      const DWORD error = GetLastError();
      NoteError(nullptr, here, error == ERROR_DIRECTORY ? ERROR_FILE_NOT_FOUND : error);
      return;
    }
    if (IsLinkAt(here, child)) {
      Note(nullptr, here, OUTCOME_KEPT_LINK, 0);
      CloseFile(child);
      return;
    }
  }
  if (IsProtectedFolder(here) || (child && IsProtectedObject(child))) {
    Note(nullptr, here, OUTCOME_PROTECTED, 0);
    if (child) CloseFile(child);
    return;
  }
  CleanFolder(child, here, pattern);
  int r = FILE_OP_OK;
  if (deletable)
    r = RemoveOpened(&child, here, REMOVE_FOLDER);
  else
    CloseFile(child);
  if (deletable && (r == FILE_OP_OK || GetLastError() != ERROR_DIR_NOT_EMPTY)) NoteRemoval(here, r);
}

// Cleans the folder open on `folder` (null on the 9x family), whose full name
// is here (kPathCapacity characters; each entry's name is joined to it while
// the entry is worked on): its subfolders, and its files whose long name
// matches pattern. A read-only file stays, as does the run's own log. Each
// name is opened relative to the folder's handle; nothing is reached by its
// path text again.
void CleanFolder(HANDLE folder, WCHAR* here, const WCHAR* pattern) {
  Listing l = {folder, INVALID_HANDLE_VALUE, here, nullptr, kListingBytes};
  if (!AllocateBlock(kListingBytes, &l.block)) {
    NoteError(nullptr, here, ERROR_NOT_ENOUGH_MEMORY);
    return;
  }
  WCHAR name[MAX_PATH];
  DWORD attributes;
  const unsigned length = TextLength(here);
  while (NextEntry(l, name, &attributes)) {
    PumpNowAndThen();  // a tree reports no progress: its walk keeps the windows answering
    const bool isFolder = (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
    if (!isFolder && !MatchesNamePattern(name, pattern)) continue;
    const unsigned n = TextLength(name);
    if (length + 1 + n >= static_cast<unsigned>(kPathCapacity)) {
      NoteError(here, name, ERROR_FILENAME_EXCED_RANGE);  // never a cut path
      continue;
    }
    here[length] = '\\';
    CopyText(here + length + 1, name, n);
    if (isFolder && (attributes & FILE_ATTRIBUTE_REPARSE_POINT)) {
      // A link stays, and so does the folder that holds it: what it points at
      // may be anywhere, system folders included.
      Note(nullptr, here, OUTCOME_KEPT_LINK, 0);
    } else if (isFolder) {
      CleanSubfolder(folder, here, name, pattern);
    } else if (IsRunLog(here)) {
      Note(nullptr, here, OUTCOME_OWN_LOG, 0);
    } else if (attributes & FILE_ATTRIBUTE_READONLY) {
      Note(nullptr, here, OUTCOME_KEPT_READ_ONLY, 0);
    } else if (folder) {
      HANDLE file = OpenIn(folder, name, n, DELETE | FILE_READ_ATTRIBUTES,
                           FILE_NON_DIRECTORY_FILE | FILE_OPEN_REPARSE_POINT);
      int r = LastErrorClass();
      if (file != INVALID_HANDLE_VALUE) {
        if (IsLinkAt(here, file)) {
          CloseFile(file);
          SetLastError(kLinkRefused);
          r = FILE_OP_FAILED;
        } else {
          r = RemoveOpened(&file, here, 0);
        }
      }
      NoteRemoval(here, r);
    } else {
      HANDLE byName = nullptr;
      NoteRemoval(here, RemoveOpened(&byName, here, 0));
    }
    here[length] = 0;
  }
  if (!folder && l.search != INVALID_HANDLE_VALUE) FindClose(l.search);
  ReleaseBlock(&l.block);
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
    // The root is reached as every entry is, its way held; the walk then
    // opens each name below it relative to the folder that holds it. The
    // folder the process holds as its current one (the installation folder)
    // is walked and stays.
    bool deletable = true;
    HANDLE root = OpenChecked(path, REMOVE_FOLDER, anchor, kWalk);
    if (root == INVALID_HANDLE_VALUE && GetLastError() == ERROR_SHARING_VIOLATION) {
      deletable = false;
      root = OpenChecked(path, REMOVE_FOLDER, anchor, kWalk & ~DELETE);
    }
    WCHAR here[kPathCapacity];
    if (root == INVALID_HANDLE_VALUE || !SystemApiTable.GetFullPathName(path, kPathCapacity, here, nullptr)) {
      NoteError(nullptr, path, GetLastError() == ERROR_DIRECTORY ? ERROR_FILE_NOT_FOUND : GetLastError());
      if (root != INVALID_HANDLE_VALUE && root) CloseFile(root);
      continue;
    }
    RemoveTrailingBackslash(here);
    if (root && IsProtectedTreeObject(root)) {
      Note(nullptr, here, OUTCOME_PROTECTED, 0);
      CloseFile(root);
      continue;
    }
    CleanFolder(root, here, pattern);
    // A root the walk did not empty is tried all the same, and noted.
    if (!deletable)
      CloseFile(root);
    else
      NoteRemoval(here, RemoveOpened(&root, here, REMOVE_FOLDER));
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
