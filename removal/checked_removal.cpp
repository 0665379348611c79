#include "removal/checked_removal.h"

#include "base/allocation.h"
#include "base/backslash.h"
#include "base/process_state.h"
#include "paths/path_text.h"
#include "paths/protected_folders.h"
#include "platform/file_access.h"
#include "platform/system_api.h"
#include "platform/system_libraries.h"
#include "removal/file_result.h"
#include "removal/link_trust.h"

namespace {

// A reparse tag that names another object (junctions, symbolic links).
constexpr DWORD kNameSurrogate = 0x20000000;
constexpr DWORD kShareAll = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;
// Listing access takes part in the sharing checks (attribute access alone
// does not): without delete sharing the folder cannot be renamed while held.
constexpr DWORD kHold = FILE_LIST_DIRECTORY | FILE_READ_ATTRIBUTES | READ_CONTROL;
constexpr ULONG kFolderAsItself = FILE_DIRECTORY_FILE | FILE_OPEN_REPARSE_POINT;
constexpr DWORD kObjectAccess = DELETE | FILE_READ_ATTRIBUTES | FILE_WRITE_ATTRIBUTES | READ_CONTROL;
constexpr unsigned kMostFolders = kPathCapacity / 2;  // each name takes a character and a backslash
// The extended disposition: delete, and a read-only name too.
constexpr DWORD kDeleteIgnoringReadOnly = 0x1 | 0x10;
constexpr auto kFileDispositionInfoEx = static_cast<FILE_INFO_BY_HANDLE_CLASS>(21);

// The folders held: the full path they make up, where each one's name ends in
// it, and its handle; the first is the start (a drive root, or the folder a
// path macro resolved to when `anchored`). Allocated while a way is held.
struct Way {
  WCHAR text[kPathCapacity];
  unsigned short ends[kMostFolders];
  HANDLE handles[kMostFolders];
  unsigned count;
  bool anchored;
};
Way* Held;

// Characters of a full path's root: "X:\", or "\\server\share\" (which also
// covers "\\?\X:\").
unsigned RootLength(const WCHAR* full) {
  if (full[0] && full[1] == ':') return 3;
  unsigned i = 0;
  for (unsigned slashes = 0; full[i] && slashes < 4; ++i)
    if (full[i] == '\\') ++slashes;
  return i;
}

void ReleaseFrom(unsigned keep) {
  while (Held && Held->count > keep) CloseFile(Held->handles[--Held->count]);
}

HANDLE Last() { return Held->handles[Held->count - 1]; }

// Holds the folders of full's first `end` characters (a folder, or the root
// with its backslash) from the start (its first `start` characters), keeping
// those held already for the same names, and judges each new one: a link is
// followed only when LinkTrusted allows it.
int HoldWay(const WCHAR* full, unsigned end, unsigned start, bool anchored) {
  if (!Held && !AllocateZeroed(sizeof(Way), &Held)) {
    SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return FILE_OP_FAILED;
  }
  unsigned same = 0;
  while (same < end && full[same] == Held->text[same]) ++same;
  unsigned keep = 0;
  if (Held->count && Held->ends[0] == start && Held->anchored == anchored && same >= start)
    for (keep = 1; keep < Held->count && Held->ends[keep] <= same &&
                   (Held->ends[keep] == end || full[Held->ends[keep]] == '\\');)
      ++keep;
  ReleaseFrom(keep);
  CopyText(Held->text, full, end);
  if (!keep) {
    // The start, as the system names it: links there are the system's own.
    const WCHAR c = Held->text[start];
    Held->text[start] = 0;
    HANDLE first = SystemApiTable.CreateFile(Held->text, kHold, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                             nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    Held->text[start] = c;
    if (first == INVALID_HANDLE_VALUE) return LastErrorClass();
    Held->ends[0] = static_cast<unsigned short>(start);
    Held->handles[0] = first;
    Held->count = 1;
    Held->anchored = anchored;
  }
  for (unsigned from = Held->ends[Held->count - 1]; from < end;) {
    if (full[from] == '\\') {
      ++from;
      continue;
    }
    unsigned to = from;
    while (to < end && full[to] != '\\') ++to;
    HANDLE folder = Last();
    HANDLE next = OpenIn(folder, full + from, to - from, kHold, kFolderAsItself);
    if (next == INVALID_HANDLE_VALUE) {
      if (GetLastError() == ERROR_DIRECTORY) SetLastError(ERROR_PATH_NOT_FOUND);  // a file on the way
      return LastErrorClass();
    }
    const WCHAR c = Held->text[to];
    Held->text[to] = 0;
    const int link = IsLinkAt(Held->text, next);
    Held->text[to] = c;
    if (link) {
      const bool trusted = LinkTrusted(next, folder) != 0;
      CloseFile(next);
      if (!trusted) {
        SetLastError(kLinkRefused);
        return FILE_OP_FAILED;
      }
      next = OpenIn(folder, full + from, to - from, kHold, FILE_DIRECTORY_FILE);  // followed
      if (next == INVALID_HANDLE_VALUE) return LastErrorClass();
    }
    Held->ends[Held->count] = static_cast<unsigned short>(to);
    Held->handles[Held->count++] = next;
    from = to;
  }
  return FILE_OP_OK;
}

// The full form of path, without a trailing backslash; false when it cannot
// be had whole (ERROR_FILENAME_EXCED_RANGE when it does not fit) or names a
// device (ERROR_INVALID_NAME).
bool FullPath(const WCHAR* path, WCHAR* full) {
  DWORD n = SystemApiTable.GetFullPathName(path, kPathCapacity, full, nullptr);
  if (n >= static_cast<DWORD>(kPathCapacity)) SetLastError(ERROR_FILENAME_EXCED_RANGE);
  if (n == 0 || n >= static_cast<DWORD>(kPathCapacity)) return false;
  if (EqualFoldAscii(full, L"\\\\.\\", 4)) {  // "NUL", "CON" and the like anywhere
    SetLastError(ERROR_INVALID_NAME);
    return false;
  }
  RemoveTrailingBackslash(full);
  return true;
}

bool SetAttributes(HANDLE object, DWORD attributes) {
  FILE_BASIC_INFO basic;
  ZeroMemory(&basic, sizeof basic);  // times of 0 stay as they are
  basic.FileAttributes = attributes ? attributes : FILE_ATTRIBUTE_NORMAL;
  return SystemApiTable.SetFileInformationByHandle(object, FileBasicInfo, &basic, sizeof basic) != 0;
}

DWORD AttributesOf(HANDLE object, BY_HANDLE_FILE_INFORMATION* info) {
  return GetFileInformationByHandle(object, info) ? info->dwFileAttributes : 0;
}

// The name-based forms, for the 9x family (no handles to judge, no links)
// and systems that cannot delete through a handle.
DWORD RemoveByName(const WCHAR* path, unsigned how) {
  if (how & REMOVE_READ_ONLY) {
    DWORD attributes = SystemApiTable.GetFileAttributes(path);
    if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_READONLY))
      SystemApiTable.SetFileAttributes(path, attributes & ~static_cast<DWORD>(FILE_ATTRIBUTE_READONLY));
  }
  BOOL(WINAPI * remove)(LPCWSTR) =
      how & REMOVE_FOLDER ? SystemApiTable.RemoveDirectory : SystemApiTable.DeleteFile;
  return remove(path) ? 0 : GetLastError();
}

}  // namespace

HANDLE OpenIn(HANDLE folder, const WCHAR* name, unsigned length, DWORD access, ULONG options,
              ULONG disposition, DWORD share) {
  UNICODE_STRING text;
  text.Buffer = const_cast<WCHAR*>(name);
  text.Length = text.MaximumLength = static_cast<USHORT>(length * sizeof(WCHAR));
  OBJECT_ATTRIBUTES attributes;
  ZeroMemory(&attributes, sizeof attributes);
  attributes.Length = sizeof attributes;
  attributes.RootDirectory = folder;
  attributes.ObjectName = &text;
  attributes.Attributes = OBJ_CASE_INSENSITIVE;
  IO_STATUS_BLOCK io;
  HANDLE object = INVALID_HANDLE_VALUE;
  const NTSTATUS status = SystemApiTable.NtCreateFile(
      &object, access | SYNCHRONIZE, &attributes, &io, nullptr, FILE_ATTRIBUTE_NORMAL,
      share, disposition, options | FILE_SYNCHRONOUS_IO_NONALERT,
      nullptr, 0);
  if (status >= 0) return object;
  SetLastError(SystemRtlNtStatusToDosError(status));
  return INVALID_HANDLE_VALUE;
}

// A reparse point that names another object, or a name whose kind cannot be
// read. Other reparse points (cloud placeholders, deduplicated files) are the
// objects themselves. The handle answers where the system opened the link as
// itself; for a folder the name answers too, for systems that open what a
// link leads to even when asked for the link itself (those have no other
// reparse points, and show no link to a file by its name either): a file's
// handle is asked alone.
int IsLinkAt(const WCHAR* path, HANDLE object) {
  FILE_ATTRIBUTE_TAG_INFO tag;
  if (SystemGetFileInformationByHandleEx(object, FileAttributeTagInfo, &tag, sizeof tag)) {
    if (tag.FileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) return (tag.ReparseTag & kNameSurrogate) ? 1 : 0;
    if (!(tag.FileAttributes & FILE_ATTRIBUTE_DIRECTORY)) return 0;
  }
  const DWORD attributes = SystemApiTable.GetFileAttributes(path);
  return attributes == INVALID_FILE_ATTRIBUTES || (attributes & FILE_ATTRIBUTE_REPARSE_POINT) ? 1 : 0;
}

const WCHAR* WalkTo(const WCHAR* path, WCHAR* full, unsigned anchor) {
  if (!FullPath(path, full)) return nullptr;
  // The anchor stands only for the very folder it was measured on: a ".." after
  // it leaves that folder.
  if (anchor && (!EqualFoldAscii(full, path, anchor) || (full[anchor] && full[anchor] != '\\')))
    anchor = 0;
  const unsigned root = RootLength(full);
  const int cut = LastBackslash(full);
  unsigned end = cut > 0 ? static_cast<unsigned>(cut) : 0;
  if (end < root) end = root;
  if (end >= TextLength(full)) {  // a root itself
    SetLastError(ERROR_INVALID_NAME);
    return nullptr;
  }
  const bool anchored = anchor && anchor <= end;
  const unsigned start = anchored ? anchor : root;
  if (NtPlatform) {
    if (HoldWay(full, end, start, anchored) != FILE_OP_OK) return nullptr;
  } else {
    // The 9x family has no handles to hold; its names are asked one by one.
    for (unsigned i = start + 1; i <= end; ++i) {
      if (i < end && full[i] != '\\') continue;
      const WCHAR c = full[i];
      full[i] = 0;
      const DWORD attributes = SystemApiTable.GetFileAttributes(full);
      full[i] = c;
      if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_REPARSE_POINT)) {
        SetLastError(kLinkRefused);
        return nullptr;
      }
    }
  }
  return full + cut + 1;
}

HANDLE OpenChecked(const WCHAR* path, unsigned how, unsigned anchor, DWORD access) {
  WCHAR full[kPathCapacity];
  const WCHAR* name = WalkTo(path, full, anchor);
  if (!name) return INVALID_HANDLE_VALUE;
  if (!NtPlatform) {
    const DWORD attributes = SystemApiTable.GetFileAttributes(full);
    if (attributes == INVALID_FILE_ATTRIBUTES || !(attributes & FILE_ATTRIBUTE_REPARSE_POINT)) return nullptr;
    SetLastError(kLinkRefused);
    return INVALID_HANDLE_VALUE;
  }
  // Opened as itself, then judged: whatever happens to the name afterwards,
  // every change goes to the object judged.
  HANDLE object =
      OpenIn(Last(), name, TextLength(name), access ? access : kObjectAccess,
             (how & REMOVE_FOLDER ? FILE_DIRECTORY_FILE : FILE_NON_DIRECTORY_FILE) | FILE_OPEN_REPARSE_POINT);
  if (object != INVALID_HANDLE_VALUE && IsLinkAt(full, object)) {
    CloseFile(object);
    SetLastError(kLinkRefused);
    object = INVALID_HANDLE_VALUE;
  }
  return object;
}

int RemoveOpened(HANDLE* opened, const WCHAR* path, unsigned how) {
  DWORD error = ERROR_CALL_NOT_IMPLEMENTED;
  HANDLE object = *opened;
  if (object && object != INVALID_HANDLE_VALUE) {
    // The attributes are read only where they matter: reading them costs more
    // than the deletion on some systems.
    BY_HANDLE_FILE_INFORMATION info;
    const DWORD attributes = how & REMOVE_READ_ONLY ? AttributesOf(object, &info) : 0;
    bool cleared = false, done = false;
    HANDLE other = nullptr;
    if (attributes & FILE_ATTRIBUTE_READONLY) {
      // Where the system can, the name goes and the attribute stays.
      DWORD flags = kDeleteIgnoringReadOnly;
      done = SystemApiTable.SetFileInformationByHandle(object, kFileDispositionInfoEx, &flags, sizeof flags);
      if (!done) {
        // The attribute is the file's, not the name's: its other names get it
        // back through a second handle once this name is gone.
        if (info.nNumberOfLinks > 1) other = SystemApiTable.ReOpenFile(object, FILE_WRITE_ATTRIBUTES, kShareAll, 0);
        cleared = SetAttributes(object, attributes & ~static_cast<DWORD>(FILE_ATTRIBUTE_READONLY));
      }
    }
    error = 0;
    if (!done) {
      FILE_DISPOSITION_INFO dispose = {TRUE};
      error = SystemApiTable.SetFileInformationByHandle(object, FileDispositionInfo, &dispose, sizeof dispose)
                  ? 0
                  : GetLastError();
      if (error && cleared) SetAttributes(object, attributes);
    }
    // A deletion asked through the handle happens when it closes.
    if (!error || !(how & REMOVE_KEEP_OPEN) || error == ERROR_CALL_NOT_IMPLEMENTED) {
      CloseFile(object);
      *opened = INVALID_HANDLE_VALUE;
    }
    if (other && other != INVALID_HANDLE_VALUE) {
      SetAttributes(other, attributes);
      CloseFile(other);
    }
  }
  // By name, on systems without deletion through a handle: the folders are
  // held and the names were judged.
  if (error == ERROR_CALL_NOT_IMPLEMENTED && path) error = RemoveByName(path, how);
  SetLastError(error);  // the error the result stands for, for the log
  return error ? LastErrorClass() : FILE_OP_OK;
}

int RemoveChecked(const WCHAR* path, unsigned how, unsigned anchor) {
  HANDLE object = OpenChecked(path, how, anchor);
  if (object == INVALID_HANDLE_VALUE) return LastErrorClass();
  if (object && (how & REMOVE_FOLDER) && IsProtectedObject(object)) {
    CloseFile(object);
    SetLastError(kProtectedRefused);
    return FILE_OP_FAILED;
  }
  return RemoveOpened(&object, path, how);
}

int ReadOnlyThrough(HANDLE object) {
  BY_HANDLE_FILE_INFORMATION info;
  return (AttributesOf(object, &info) & FILE_ATTRIBUTE_READONLY) ? 1 : 0;
}

int InUseThrough(HANDLE object) {
  // Nobody else may hold it for reading or writing; this run's own handle
  // shares both and asks for deletion only.
  const DWORD access = GENERIC_READ | GENERIC_WRITE;
  HANDLE probe = SystemApiTable.ReOpenFile(object, access, FILE_SHARE_DELETE, 0);
  if (probe == INVALID_HANDLE_VALUE && GetLastError() == ERROR_ACCESS_DENIED) {
    BY_HANDLE_FILE_INFORMATION info;
    const DWORD attributes = AttributesOf(object, &info);
    if (attributes & FILE_ATTRIBUTE_READONLY) {
      // Read-only: the open for writing needs the attribute cleared for a moment.
      if (!SetAttributes(object, attributes & ~static_cast<DWORD>(FILE_ATTRIBUTE_READONLY))) return 1;
      probe = SystemApiTable.ReOpenFile(object, access, FILE_SHARE_DELETE, 0);
      SetAttributes(object, attributes);
    }
  }
  if (!probe) return -1;  // the system cannot open a handle anew
  if (probe == INVALID_HANDLE_VALUE) return 1;
  CloseFile(probe);
  return 0;
}

int ChangeableByUsers(HANDLE object) {
  if (!RunIsElevated()) return 0;
  if (!Held || !Held->count || !OnlyAdministrationChanges(object, kChangesObject)) return 1;
  // A library planted beside the file would load with it; above it, a folder
  // whose names can change could have been swapped. The folder a path macro
  // resolved to, and what is above it, are the system's own.
  for (unsigned k = Held->count; k-- > 0;) {
    if (k == 0 && Held->anchored && Held->count > 1) break;
    const DWORD rights = k == Held->count - 1 ? kChangesObject | FILE_DELETE_CHILD : kChangesNames;
    if (!OnlyAdministrationChanges(Held->handles[k], rights)) return 1;
  }
  return 0;
}

HANDLE OpenNextTo(const WCHAR* path) {
  const WCHAR* name = path + LastBackslash(path) + 1;
  return Held && Held->count ? OpenIn(Last(), name, TextLength(name), GENERIC_READ, FILE_NON_DIRECTORY_FILE,
                                      FILE_OPEN, kShareAll)
                             : INVALID_HANDLE_VALUE;
}

HANDLE HeldFolder() { return Held && Held->count ? Last() : INVALID_HANDLE_VALUE; }

void ReleaseWay() {
  ReleaseFrom(0);
  ReleaseBlock(&Held);
}
