#include "removal/folders.h"

#include "base/allocation.h"
#include "base/backslash.h"
#include "base/process_state.h"
#include "paths/macros.h"
#include "paths/path_text.h"
#include "paths/protected_folders.h"
#include "payload/tables.h"
#include "platform/system_api.h"
#include "removal/files.h"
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

// A drive-letter path (X:\...) or a network path (\\...): a root that depends
// on the current folder would move with it.
bool IsAbsolute(const WCHAR* path) {
  return (path[0] && path[1] == ':' && path[2] == '\\') || (path[0] == '\\' && path[1] == '\\');
}

bool IsLink(DWORD attributes) {
  return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_REPARSE_POINT);
}

// The current folder, without its trailing backslash, into a buffer of
// kPathCapacity characters; false when it cannot be read whole.
bool ReadCurrentFolder(WCHAR* buffer) {
  DWORD n = GetCurrentDir(buffer);
  if (n == 0 || n >= static_cast<DWORD>(kPathCapacity)) return false;
  RemoveTrailingBackslash(buffer);
  return true;
}

// Makes InstallDir, without its trailing backslash, the current folder.
void EnterInstallDir() {
  WCHAR home[kPathCapacity];
  CopyText(home, InstallDir, TextLength(InstallDir));
  RemoveTrailingBackslash(home);
  SetCurrentDir(home);
}

// Moves to the parent and removes the folder it left.
void LeaveAndRemoveFolder() {
  WCHAR* folder = nullptr;
  bool known = AllocateBlock(kPathCapacity * sizeof(WCHAR), &folder) && ReadCurrentFolder(folder);
  SetCurrentDir(kParent);
  if (known) RemoveDir(folder);
  ReleaseBlock(&folder);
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

// Cleans the current folder: its subfolders first (never a link, never a
// protected one), then its files matching pattern, then the folder itself when
// left empty. Returns with the current folder set to the parent.
void CleanFolderTree(const WCHAR* pattern) {
  WIN32_FIND_DATAW* found = nullptr;
  WCHAR* current = nullptr;
  if (!AllocateBlock(sizeof *found, &found) ||
      !AllocateBlock(kPathCapacity * sizeof(WCHAR), &current)) {
    ReleaseBlock(&found);
    SetCurrentDir(kParent);
    return;
  }

  HANDLE search = SystemApiTable.FindFirstFile(kAll, found);
  if (search != INVALID_HANDLE_VALUE) {
    do {
      if (!(found->dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) || IsDotName(found->cFileName))
        continue;
      // A link stays, and so does the folder that holds it: what it points at
      // may be anywhere, system folders included.
      if (found->dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) continue;
      if (!SetCurrentDir(found->cFileName)) continue;
      if (!ReadCurrentFolder(current) || IsProtectedFolder(current))
        SetCurrentDir(kParent);
      else
        CleanFolderTree(pattern);
    } while (SystemApiTable.FindNextFile(search, found));
    FindClose(search);
  }

  search = SystemApiTable.FindFirstFile(pattern, found);
  if (search != INVALID_HANDLE_VALUE) {
    do {
      if (!(found->dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)) RemoveFile(found->cFileName);
    } while (SystemApiTable.FindNextFile(search, found));
    FindClose(search);
  }

  if (!ReadCurrentFolder(current) || IsProtectedFolder(current))
    SetCurrentDir(kParent);
  else if (CurrentFolderIsEmpty(found))
    LeaveAndRemoveFolder();
  else
    SetCurrentDir(kParent);

  ReleaseBlock(&current);
  ReleaseBlock(&found);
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
    for (unsigned i = 0; i < length; ++i) macro = macro || entry[i] == '#';
    if (macro) {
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
    entry = next;
    if (!whole) continue;  // never a cut path

    int cut = LastBackslash(path);
    if (cut < 0) continue;
    path[cut] = 0;
    const WCHAR* pattern = path + cut + 1;
    if (!IsAbsolute(path) || IsLink(SystemApiTable.GetFileAttributes(path)) ||
        IsProtectedTreeRoot(path))
      continue;
    if (!SetCurrentDir(path)) continue;
    CleanFolderTree(pattern);
    EnterInstallDir();
    RemoveDir(path);
  }
  ReleaseBlock(&path);
}

void RemoveItemFiles() {
  for (uint32_t j = 0; j < FolderItemEntryCount; ++j) {
    const FolderItemEntry* item = FolderItemEntries[j];
    if (item->item[0] && JoinPath(WorkPath, item->folder, item->item)) RemoveFile(WorkPath);
    ReportProgress(FileEntryCount + j);
  }
}

void RemoveItemFolders() {
  WCHAR current[kPathCapacity];
  for (uint32_t j = 0; j < FolderItemEntryCount; ++j) {
    FolderItemEntry* item = FolderItemEntries[j];
    WCHAR* folder = item->folder;
    WCHAR* second = item->secondFolder;
    while (folder[0]) {
      if (IsProtectedFolderAsNamed(folder) || (second[0] && IsProtectedFolderAsNamed(second))) break;
      if (!ReadCurrentFolder(current)) current[0] = 0;
      if (EqualFoldAscii(folder, current)) SetCurrentDir(kParent);
      RemoveDir(folder);
      if (second[0]) {
        if (EqualFoldAscii(second, current)) SetCurrentDir(kParent);
        RemoveDir(second);
      }
      if (item->depth == 0) break;
      --item->depth;
      if (!CutAtLastBackslash(folder)) break;
      if (second[0] && !CutAtLastBackslash(second)) break;
    }
    ReportProgress(FileEntryCount + j);
  }
}

void PruneEmptyFolders() {
  EnterInstallDir();
  SetCurrentDir(kParent);

  WCHAR lastPruned[kPathCapacity];
  lastPruned[0] = 0;
  for (uint32_t i = 0; i < FileEntryCount; ++i) {
    const FileEntry* entry = FileEntries[i];
    if (entry->flags & FILE_ENTRY_FONT) continue;
    if (EntryPath(entry) && (!entry->name[0] || CutAtLastBackslash(WorkPath))) {
      RemoveTrailingBackslash(WorkPath);
      if (!EqualFoldAscii(WorkPath, lastPruned)) {
        bool first = true;
        while (!IsProtectedFolderAsNamed(WorkPath) && RemoveDir(WorkPath)) {
          if (first) CopyText(lastPruned, WorkPath, TextLength(WorkPath));
          first = false;
          if (!CutAtLastBackslash(WorkPath)) break;
        }
      }
    }
    ReportProgress(FolderItemEntryCount + RegistryEntryCount + FileEntryCount + i);
  }
}
