#include "removal/checked_removal.h"

#include "base/allocation.h"
#include "base/backslash.h"
#include "base/process_state.h"
#include "paths/path_text.h"
#include "platform/file_access.h"
#include "platform/system_api.h"
#include "platform/system_libraries.h"
#include "removal/file_result.h"

namespace {

// A reparse tag that names another object (junctions, symbolic links).
constexpr DWORD kNameSurrogate = 0x20000000;
constexpr DWORD kShareAll = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;
constexpr DWORD kAsItself = FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT;
constexpr unsigned kMostFolders = kPathCapacity / 2;  // each name takes a character and a backslash

// The folders held: the full path they make up, where each one's name ends in
// it, and its handle (INVALID_HANDLE_VALUE on the 9x family). Allocated while
// a way is held.
struct Way {
  WCHAR text[kPathCapacity];
  unsigned short ends[kMostFolders];
  HANDLE handles[kMostFolders];
  unsigned count;
};
Way* Held;

// The owners whose links are followed, as SIDs one after the other:
// Administrators (S-1-5-32-544), the system account (S-1-5-18) and the
// installer service (S-1-5-80-956008885-3418522649-1831038044-1853292631-2271478464).
const BYTE kTrustedOwners[] = {
    1, 2, 0, 0, 0, 0, 0, 5, 32, 0, 0, 0, 32, 2, 0, 0,
    1, 1, 0, 0, 0, 0, 0, 5, 18, 0, 0, 0,
    1, 6, 0, 0, 0, 0, 0, 5, 80, 0, 0, 0, 181, 137, 251, 56, 25, 132, 194, 203,
    92, 108, 35, 109, 87, 0, 119, 110, 192, 2, 100, 135};

// Characters of a full path's root: "X:\", or "\\server\share\" (which also
// covers "\\?\X:\").
unsigned RootLength(const WCHAR* full) {
  if (full[0] && full[1] == ':') return 3;
  unsigned i = 0;
  for (unsigned slashes = 0; full[i] && slashes < 4; ++i)
    if (full[i] == '\\') ++slashes;
  return i;
}

// A reparse point that names another object, or a name whose kind cannot be
// read (a name that is not there is no link). Other reparse points (cloud
// placeholders, deduplicated files) are the objects themselves. Asked through
// the handle where there is one and the system can tell, and by name: some
// systems open what a link leads to even when asked for the link itself.
bool IsLinkAt(const WCHAR* path, HANDLE object) {
  FILE_ATTRIBUTE_TAG_INFO tag;
  if (object != INVALID_HANDLE_VALUE &&
      SystemGetFileInformationByHandleEx(object, FileAttributeTagInfo, &tag, sizeof tag) &&
      (tag.FileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) && (tag.ReparseTag & kNameSurrogate))
    return true;
  DWORD attributes = SystemApiTable.GetFileAttributes(path);
  if (attributes == INVALID_FILE_ATTRIBUTES) return LastErrorClass() != FILE_OP_NOT_FOUND;
  if (!(attributes & FILE_ATTRIBUTE_REPARSE_POINT)) return false;
  WIN32_FIND_DATAW found;
  HANDLE search = SystemApiTable.FindFirstFile(path, &found);
  if (search == INVALID_HANDLE_VALUE) return true;
  FindClose(search);
  return !found.dwReserved0 || (found.dwReserved0 & kNameSurrogate);
}

// Whether the link at path was made by the system or an administrator: its
// owner, read through a handle on the link itself, is one of kTrustedOwners.
bool MadeByAdministration(const WCHAR* path) {
  HANDLE link = SystemApiTable.CreateFile(path, READ_CONTROL, kShareAll, nullptr, OPEN_EXISTING,
                                          kAsItself, nullptr);
  if (link == INVALID_HANDLE_VALUE) return false;
  PSID owner = nullptr;
  PSECURITY_DESCRIPTOR descriptor = nullptr;
  bool trusted = false;
  if (SystemApiTable.GetSecurityInfo(link, SE_FILE_OBJECT, OWNER_SECURITY_INFORMATION, &owner,
                                     nullptr, nullptr, nullptr, &descriptor) == ERROR_SUCCESS &&
      owner) {
    const BYTE* sid = static_cast<const BYTE*>(owner);
    for (const BYTE* known = kTrustedOwners; known < kTrustedOwners + sizeof kTrustedOwners;) {
      const unsigned size = 8 + 4 * known[1];
      unsigned same = 0;
      while (same < size && sid[same] == known[same]) ++same;
      trusted = trusted || same == size;
      known += size;
    }
  }
  if (descriptor) LocalFree(descriptor);
  CloseFile(link);
  return trusted;
}

void ReleaseFrom(unsigned keep) {
  while (Held && Held->count > keep) {
    HANDLE held = Held->handles[--Held->count];
    if (held != INVALID_HANDLE_VALUE) CloseFile(held);
  }
}

// Holds the folders of full's first `end` characters below its root, keeping
// those held already for the same names, and judges each new one: a link
// whose name ends after the anchor is followed only when it was made by
// the system or an administrator.
int HoldWay(WCHAR* full, unsigned end, unsigned anchor) {
  if (!Held && !AllocateZeroed(sizeof(Way), &Held)) {
    SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return FILE_OP_FAILED;
  }
  unsigned same = 0;
  while (same < end && full[same] == Held->text[same]) ++same;
  unsigned keep = 0;
  while (keep < Held->count && Held->ends[keep] <= same &&
         (Held->ends[keep] == end || full[Held->ends[keep]] == '\\'))
    ++keep;
  ReleaseFrom(keep);
  CopyText(Held->text, full, end);
  for (unsigned i = keep ? Held->ends[keep - 1] + 1 : RootLength(full); i <= end; ++i) {
    const WCHAR c = full[i];
    if ((i < end && c != '\\') || full[i - 1] == '\\') continue;
    full[i] = 0;
    HANDLE held = INVALID_HANDLE_VALUE;
    DWORD error = 0;
    if (NtPlatform) {
      // Attribute access alone takes no part in sharing; without delete
      // sharing the folder cannot be renamed while it is held.
      held = SystemApiTable.CreateFile(full, FILE_READ_ATTRIBUTES, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                       nullptr, OPEN_EXISTING, kAsItself, nullptr);
      if (held == INVALID_HANDLE_VALUE) error = GetLastError();
    }
    if (!error && i > anchor && IsLinkAt(full, held) && !MadeByAdministration(full))
      error = kLinkRefused;
    full[i] = c;
    if (error) {
      if (held != INVALID_HANDLE_VALUE) CloseFile(held);
      SetLastError(error);
      return error == kLinkRefused ? FILE_OP_FAILED : LastErrorClass();
    }
    Held->ends[Held->count] = static_cast<unsigned short>(i);
    Held->handles[Held->count++] = held;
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

// CheckWay into full, less the check of the object's own name.
int CheckFolders(const WCHAR* path, unsigned anchor, WCHAR* full) {
  if (!FullPath(path, full)) return FILE_OP_FAILED;
  // The anchor stands only for the very folder it was measured on: a ".." after
  // it leaves that folder.
  if (anchor && (!EqualFoldAscii(full, path, anchor) || (full[anchor] && full[anchor] != '\\')))
    anchor = 0;
  int cut = LastBackslash(full);
  return HoldWay(full, cut > 0 ? static_cast<unsigned>(cut) : 0, anchor);
}

int Refused() {
  SetLastError(kLinkRefused);
  return FILE_OP_FAILED;
}

}  // namespace

int LinkOnTheWay(const WCHAR* path, unsigned trusted) {
  WCHAR full[kPathCapacity];
  if (!FullPath(path, full)) return 1;
  unsigned from = RootLength(full);
  if (from < trusted) from = trusted;
  for (unsigned i = from;; ++i) {
    const WCHAR c = full[i];
    if ((c == '\\' || !c) && i > from && full[i - 1] != '\\') {
      full[i] = 0;
      const bool link = IsLinkAt(full, INVALID_HANDLE_VALUE);
      full[i] = c;
      if (link) return 1;
    }
    if (!c) return 0;
  }
}

int CheckWay(const WCHAR* path, unsigned anchor) {
  WCHAR full[kPathCapacity];
  int result = CheckFolders(path, anchor, full);
  if (result == FILE_OP_OK && IsLinkAt(full, INVALID_HANDLE_VALUE)) result = Refused();
  return result;
}

int RemoveChecked(const WCHAR* path, unsigned how, unsigned anchor) {
  WCHAR full[kPathCapacity];
  int result = CheckFolders(path, anchor, full);
  if (result != FILE_OP_OK) return result;
  // Opened first, then judged: whatever happens to the name afterwards, the
  // change and the deletion go to the object judged.
  HANDLE object = INVALID_HANDLE_VALUE;
  if (NtPlatform) {
    const DWORD access = DELETE | FILE_READ_ATTRIBUTES | (how & REMOVE_READ_ONLY ? FILE_WRITE_ATTRIBUTES : 0);
    object = SystemApiTable.CreateFile(full, access, kShareAll, nullptr, OPEN_EXISTING,
                                       how & REMOVE_FOLDER ? kAsItself : FILE_FLAG_OPEN_REPARSE_POINT,
                                       nullptr);
    if (object == INVALID_HANDLE_VALUE) return LastErrorClass();
  }
  if (IsLinkAt(full, object)) {
    if (object != INVALID_HANDLE_VALUE) CloseFile(object);
    return Refused();
  }
  DWORD error = ERROR_CALL_NOT_IMPLEMENTED;
  if (object != INVALID_HANDLE_VALUE) {
    FILE_BASIC_INFO basic;
    if ((how & REMOVE_READ_ONLY) &&
        SystemGetFileInformationByHandleEx(object, FileBasicInfo, &basic, sizeof basic) &&
        (basic.FileAttributes & FILE_ATTRIBUTE_READONLY)) {
      basic.FileAttributes &= ~static_cast<DWORD>(FILE_ATTRIBUTE_READONLY);
      if (!basic.FileAttributes) basic.FileAttributes = FILE_ATTRIBUTE_NORMAL;
      SystemApiTable.SetFileInformationByHandle(object, FileBasicInfo, &basic, sizeof basic);
    }
    FILE_DISPOSITION_INFO dispose = {TRUE};
    error = SystemApiTable.SetFileInformationByHandle(object, FileDispositionInfo, &dispose,
                                                      sizeof dispose)
                ? 0
                : GetLastError();
    CloseFile(object);  // a deletion asked through the handle happens here
  }
  if (error == ERROR_CALL_NOT_IMPLEMENTED) {
    // By name, on systems without deletion through a handle: the folders are
    // held and the names were judged.
    if (how & REMOVE_READ_ONLY) {
      DWORD attributes = SystemApiTable.GetFileAttributes(full);
      if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_READONLY))
        SystemApiTable.SetFileAttributes(full, attributes & ~static_cast<DWORD>(FILE_ATTRIBUTE_READONLY));
    }
    BOOL(WINAPI * remove)(LPCWSTR) =
        how & REMOVE_FOLDER ? SystemApiTable.RemoveDirectory : SystemApiTable.DeleteFile;
    error = remove(full) ? 0 : GetLastError();
  }
  SetLastError(error);  // the error the result stands for, for the log
  return error ? LastErrorClass() : FILE_OP_OK;
}

void ReleaseWay() {
  ReleaseFrom(0);
  ReleaseBlock(&Held);
}

HANDLE HoldFolder(const WCHAR* path) {
  // Listing access takes part in the sharing checks, which attribute access
  // alone does not.
  return SystemApiTable.CreateFile(path, FILE_LIST_DIRECTORY, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                   nullptr, OPEN_EXISTING, kAsItself, nullptr);
}

int IsCurrentFolder(HANDLE held) {
  HANDLE here = HoldFolder(L".");
  if (here == INVALID_HANDLE_VALUE) return 0;
  BY_HANDLE_FILE_INFORMATION a, b;
  const bool same = GetFileInformationByHandle(held, &a) && GetFileInformationByHandle(here, &b) &&
                    a.dwVolumeSerialNumber == b.dwVolumeSerialNumber &&
                    a.nFileIndexHigh == b.nFileIndexHigh && a.nFileIndexLow == b.nFileIndexLow;
  CloseFile(here);
  return same ? 1 : 0;
}
