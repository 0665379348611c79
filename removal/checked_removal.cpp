#include "removal/checked_removal.h"

#include "base/backslash.h"
#include "base/process_state.h"
#include "paths/path_text.h"
#include "platform/file_access.h"
#include "platform/system_api.h"
#include "removal/files.h"
#include "removal/run_log.h"

namespace {

// A reparse tag that names another object (junctions, symbolic links).
constexpr DWORD kNameSurrogate = 0x20000000;
constexpr DWORD kShareAll = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;
// A final path carries "\\?\" or "\\?\UNC\" before the path.
constexpr DWORD kFinalCapacity = kPathCapacity + 8;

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
// placeholders, deduplicated files) are the objects themselves.
bool IsLinkAt(const WCHAR* path) {
  DWORD attributes = SystemApiTable.GetFileAttributes(path);
  if (attributes == INVALID_FILE_ATTRIBUTES) return LastErrorClass() != FILE_OP_NOT_FOUND;
  if (!(attributes & FILE_ATTRIBUTE_REPARSE_POINT)) return false;
  WIN32_FIND_DATAW found;
  HANDLE search = SystemApiTable.FindFirstFile(path, &found);
  if (search == INVALID_HANDLE_VALUE) return true;
  FindClose(search);
  return !found.dwReserved0 || (found.dwReserved0 & kNameSurrogate);
}

// The names of full after its first `trusted` characters, each asked about
// as a path of its own.
bool NamesHoldLink(WCHAR* full, unsigned trusted) {
  unsigned from = RootLength(full);
  if (from < trusted) from = trusted;
  for (unsigned i = from;; ++i) {
    const WCHAR c = full[i];
    if ((c == '\\' || !c) && i > from && full[i - 1] != '\\') {
      full[i] = 0;
      const bool link = IsLinkAt(full);
      full[i] = c;
      if (link) return true;
    }
    if (!c) return false;
  }
}

// The full form of path, without a trailing backslash; false when it cannot
// be had whole (ERROR_FILENAME_EXCED_RANGE when it does not fit).
bool FullPath(const WCHAR* path, WCHAR* full) {
  DWORD n = SystemApiTable.GetFullPathName(path, kPathCapacity, full, nullptr);
  if (n >= static_cast<DWORD>(kPathCapacity)) SetLastError(ERROR_FILENAME_EXCED_RANGE);
  if (n == 0 || n >= static_cast<DWORD>(kPathCapacity)) return false;
  RemoveTrailingBackslash(full);
  return true;
}

// Whether the object the handle is open on is the one at full: the system's
// final path of the handle, against full or its long form. Systems that cannot
// tell rely on the names alone.
bool IsObjectAt(HANDLE object, const WCHAR* full) {
  WCHAR final[kFinalCapacity];
  DWORD n = SystemApiTable.GetFinalPathNameByHandle(object, final, kFinalCapacity, 0);
  if (n == 0) return GetLastError() == ERROR_CALL_NOT_IMPLEMENTED;
  if (n >= kFinalCapacity) return false;
  WCHAR* p = final;
  if (EqualFoldAscii(p, L"\\\\?\\", 4)) p += 4;
  if (EqualFoldAscii(p, L"UNC\\", 4)) *(p += 2) = '\\';  // "\\?\UNC\s\x" is "\\s\x"
  if (EqualFoldAscii(p, full)) return true;
  WCHAR longForm[kPathCapacity];
  n = SystemApiTable.GetLongPathName(full, longForm, kPathCapacity);
  return n != 0 && n < static_cast<DWORD>(kPathCapacity) && EqualFoldAscii(p, longForm);
}

int RemoveByName(const WCHAR* full, int folder) {
  BOOL(WINAPI * remove)(LPCWSTR) = folder ? SystemApiTable.RemoveDirectory : SystemApiTable.DeleteFile;
  return remove(full) ? FILE_OP_OK : LastErrorClass();
}

}  // namespace

int LinkOnTheWay(const WCHAR* path, unsigned trusted) {
  WCHAR full[kPathCapacity];
  return !FullPath(path, full) || NamesHoldLink(full, trusted) ? 1 : 0;
}

int RemoveChecked(const WCHAR* path, int folder, unsigned trusted) {
  WCHAR full[kPathCapacity];
  if (!FullPath(path, full)) return FILE_OP_FAILED;
  if (!NtPlatform) {
    if (!NamesHoldLink(full, trusted)) return RemoveByName(full, folder);
    SetLastError(kLinkRefused);
    return FILE_OP_FAILED;
  }
  // Opened first, then checked: whatever happens to the names afterwards, the
  // deletion goes to the object checked.
  const DWORD flags = FILE_FLAG_OPEN_REPARSE_POINT | (folder ? FILE_FLAG_BACKUP_SEMANTICS : 0);
  HANDLE object = SystemApiTable.CreateFile(full, DELETE | FILE_READ_ATTRIBUTES, kShareAll, nullptr,
                                            OPEN_EXISTING, flags, nullptr);
  if (object == INVALID_HANDLE_VALUE) return LastErrorClass();
  int result = FILE_OP_FAILED;
  DWORD error = kLinkRefused;
  if (!NamesHoldLink(full, trusted) && IsObjectAt(object, full)) {
    FILE_DISPOSITION_INFO dispose = {TRUE};
    error = 0;
    if (SystemApiTable.SetFileInformationByHandle(object, FileDispositionInfo, &dispose,
                                                  sizeof dispose))
      result = FILE_OP_OK;
    else if ((error = GetLastError()) != ERROR_CALL_NOT_IMPLEMENTED)
      result = LastErrorClass();
  }
  CloseFile(object);  // a deletion asked through the handle happens here
  if (error == ERROR_CALL_NOT_IMPLEMENTED) return RemoveByName(full, folder);
  SetLastError(error);  // the error the result stands for, for the log
  return result;
}

HANDLE HoldFolder(const WCHAR* path) {
  // Listing access takes part in the sharing checks, which attribute access
  // alone does not.
  return SystemApiTable.CreateFile(path, FILE_LIST_DIRECTORY, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                   nullptr, OPEN_EXISTING,
                                   FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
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
