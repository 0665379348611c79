#include "removal/self_removal.h"

#include "base/allocation.h"
#include "base/backslash.h"
#include "base/process_state.h"
#include "payload/locator.h"
#include "paths/path_text.h"
#include "platform/file_access.h"
#include "platform/library_search.h"
#include "platform/narrow.h"
#include "platform/system_api.h"
#include "removal/checked_removal.h"
#include "removal/wininit.h"

namespace {

constexpr unsigned kLastCopyNumber = 998;
constexpr unsigned kParameterCapacity = 520;
constexpr DWORD kReadWrite = GENERIC_READ | GENERIC_WRITE;

// Appends "_uins<number>" and, for the copy's own name, ".exe", when it fits
// the path buffer.
bool AppendCopyName(WCHAR* path, unsigned number, bool program) {
  WCHAR digits[4];
  unsigned count = 0;
  do {
    digits[count++] = static_cast<WCHAR>('0' + number % 10);
    number /= 10;
  } while (number);
  unsigned n = TextLength(path);
  if (n + 5 + count + 4 >= static_cast<unsigned>(kPathCapacity)) return false;
  CopyText(path + n, L"_uins", 5);
  n += 5;
  while (count) path[n++] = digits[--count];
  path[n] = 0;
  if (program) CopyText(path + n, L".exe", 4);
  return true;
}

// Where the system cannot keep the program's own folder out of the library
// search, the copy runs from a new folder of its own in the temporary folder:
// nothing can have been planted beside it beforehand. The 9x family has no
// rights to guard.
bool CopyInFolderOfItsOwn() { return NtPlatform && !LibrarySearchLimited; }

bool Exists(const WCHAR* path) {
  WIN32_FIND_DATAW found;
  HANDLE search = SystemApiTable.FindFirstFile(path, &found);
  if (search == INVALID_HANDLE_VALUE) return false;
  FindClose(search);
  return true;
}

// The non-NT restart list: a "xyz" line through the profile functions, turned
// into a NUL line in the file itself.
void ScheduleInWininit(const WCHAR* path) {
  WCHAR shortPath[kPathCapacity];
  WCHAR ini[kPathCapacity];
  char narrow[kPathCapacity];
  DWORD n = SystemApiTable.GetShortPathName(path, shortPath, kPathCapacity);
  if (n == 0 || n >= static_cast<DWORD>(kPathCapacity)) return;
  UINT w = SystemApiTable.GetWindowsDirectory(ini, kPathCapacity);
  unsigned used = w;
  const WCHAR kName[] = L"\\WININIT.INI";
  if (w == 0 || used + 12 >= static_cast<unsigned>(kPathCapacity)) return;
  CopyText(ini + used, kName, 12);
  if (!NarrowInto(narrow, shortPath, kPathCapacity)) return;
  SystemApiTable.WritePrivateProfileString(L"Rename", L"xyz", shortPath, ini);
  SystemApiTable.WritePrivateProfileString(nullptr, nullptr, nullptr, ini);  // to disk now

  HANDLE file = OpenExistingFile(ini, kReadWrite);
  if (file == INVALID_HANDLE_VALUE) return;
  const unsigned m = static_cast<unsigned>(lstrlenA(narrow));
  const int64_t size = QueryFileSize(file);
  uint8_t* data = nullptr;
  if (size > 0 && size < 0x7FFFFE00 && AllocateBlock(static_cast<size_t>(size) + 512, &data)) {
    const DWORD s = static_cast<DWORD>(size);
    if (ReadExact(file, data, s) == 0 && MarkRestartDeletion(data, s, narrow, m)) {
      SetFilePosition(file, 0);
      WriteExact(file, data, s);
    }
    ReleaseBlock(&data);
  }
  CloseFile(file);
}

// Reads the uninstaller without its payload, the first k bytes of its own
// file (whose path goes to WorkPath), into *bytes (one plain attempt at the
// memory; the caller releases it). False when it cannot be read whole.
bool ReadOwnImage(uint8_t** bytes, uint32_t* k) {
  DWORD n = SystemApiTable.GetModuleFileName(InstanceHandle, WorkPath, kPathCapacity);
  if (n == 0 || n >= static_cast<DWORD>(kPathCapacity)) return false;
  *k = PayloadOffset();
  if (*k == 0) return false;
  HANDLE own = OpenExistingFile(WorkPath, GENERIC_READ);
  if (own == INVALID_HANDLE_VALUE) return false;
  bool whole = AllocateBlockOnce(*k, bytes) && ReadExact(own, *bytes, *k) == 0;
  CloseFile(own);
  return whole;
}

// True when the file holds exactly the k bytes given.
bool HoldsExactly(HANDLE file, const uint8_t* bytes, uint32_t k) {
  if (QueryFileSize(file) != k) return false;
  uint8_t chunk[512];
  SetFilePosition(file, 0);
  for (uint32_t at = 0; at < k;) {
    const uint32_t n = k - at < sizeof chunk ? k - at : static_cast<uint32_t>(sizeof chunk);
    if (ReadExact(file, chunk, n) != 0) return false;
    for (uint32_t i = 0; i < n; ++i)
      if (chunk[i] != bytes[at + i]) return false;
    at += n;
  }
  return true;
}

}  // namespace

HANDLE CreateTempCopyFile(WCHAR* name, HANDLE* folder) {
  const bool ownFolder = CopyInFolderOfItsOwn();
  *folder = INVALID_HANDLE_VALUE;
  for (unsigned number = 1; number <= kLastCopyNumber; ++number) {
    DWORD n = SystemApiTable.GetTempPath(kPathCapacity, name);
    // Without the temporary folder's whole name the copy would land elsewhere.
    if (n == 0 || n >= static_cast<DWORD>(kPathCapacity) - 1) {
      name[0] = 0;
      return INVALID_HANDLE_VALUE;
    }
    AddTrailingBackslash(name);
    // The temporary folder as the system names it: on the NT family it is
    // held, and the copy's folder and the copy are made through handles, from
    // here until the copy has started.
    const unsigned anchor = TextLength(name) - 1;
    WCHAR full[kPathCapacity];
    if (ownFolder) {
      // A folder made now, never one that was there: a name taken by
      // anything, a link included, is passed by.
      if (!AppendCopyName(name, number, false)) continue;
      const WCHAR* last = WalkTo(name, full, anchor);
      if (!last) continue;
      *folder = OpenIn(HeldFolder(), last, TextLength(last), FILE_LIST_DIRECTORY | DELETE,
                       FILE_DIRECTORY_FILE | FILE_OPEN_REPARSE_POINT, FILE_CREATE);
      if (*folder == INVALID_HANDLE_VALUE) continue;
      AddTrailingBackslash(name);
    }
    if (!AppendCopyName(name, number, true)) return INVALID_HANDLE_VALUE;
    if (!ownFolder && Exists(name)) continue;
    // A new file: a name that appeared since the test, a planted link
    // included, is never opened; the next number is tried.
    HANDLE file = INVALID_HANDLE_VALUE;
    if (!NtPlatform) {
      file = SystemApiTable.CreateFile(name, GENERIC_WRITE, FILE_SHARE_READ, nullptr, CREATE_NEW,
                                       FILE_ATTRIBUTE_NORMAL, nullptr);
    } else if (const WCHAR* last = ownFolder ? name + LastBackslash(name) + 1 : WalkTo(name, full, anchor)) {
      file = OpenIn(ownFolder ? *folder : HeldFolder(), last, TextLength(last), GENERIC_WRITE,
                    FILE_NON_DIRECTORY_FILE | FILE_OPEN_REPARSE_POINT, FILE_CREATE, FILE_SHARE_READ);
    }
    if (file != INVALID_HANDLE_VALUE) return file;
    if (ownFolder && CutAtLastBackslash(name)) RemoveOpened(folder, name, REMOVE_FOLDER);
  }
  return INVALID_HANDLE_VALUE;
}

int ScheduleDeleteAtRestart(const WCHAR* path) {
  if (NtPlatform) return MoveFileExW(path, nullptr, MOVEFILE_DELAY_UNTIL_REBOOT) ? 1 : 0;
  ScheduleInWininit(path);
  return 1;
}

int RemoveSelf() {
  WCHAR name[kPathCapacity];
  HANDLE folder;
  HANDLE copy = CreateTempCopyFile(name, &folder);
  // Only a copy that was made is scheduled: the last name tried may be
  // somebody else's file.
  if (copy == INVALID_HANDLE_VALUE) return 0;
  ScheduleDeleteAtRestart(name);
  if (CopyInFolderOfItsOwn()) {
    // Its folder goes after it: the restart list is worked in order.
    WCHAR folder[kPathCapacity];
    CopyText(folder, name, TextLength(name));
    if (CutAtLastBackslash(folder)) ScheduleDeleteAtRestart(folder);
  }

  // A second handle, sharing reads and writes, holds the name while the copy
  // is written; nobody else can write meanwhile (the writer shares reads only).
  const WCHAR* last = name + LastBackslash(name) + 1;
  HANDLE reader =
      NtPlatform ? OpenIn(folder != INVALID_HANDLE_VALUE ? folder : HeldFolder(), last, TextLength(last),
                          GENERIC_READ, FILE_NON_DIRECTORY_FILE, FILE_OPEN, FILE_SHARE_READ | FILE_SHARE_WRITE)
                 : SystemApiTable.CreateFile(name, GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                             nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  uint8_t* bytes = nullptr;
  uint32_t k = 0;
  const bool written = reader != INVALID_HANDLE_VALUE && ReadOwnImage(&bytes, &k) &&
                       WriteExact(copy, bytes, k) == 0;
  if (!written) {
    // A part of a program must never run. It stays, empty: its name is on the
    // restart list.
    SetFilePosition(copy, 0);
    SetEndOfFile(copy);
  }
  CloseFile(copy);

  // Held for reading, sharing reads only, until it has started: the loader
  // can open it, nobody can change it. Taking that hold fails while anyone
  // else writes; the bytes read back show what was written before.
  HANDLE held = INVALID_HANDLE_VALUE;
  if (written) {
    held = SystemApiTable.ReOpenFile(reader, GENERIC_READ, FILE_SHARE_READ, 0);
    // Older systems: by name, which the reader still holds.
    if (!held) held = OpenExistingFile(name, GENERIC_READ);
  }
  if (reader != INVALID_HANDLE_VALUE) CloseFile(reader);
  const bool whole = held != INVALID_HANDLE_VALUE && HoldsExactly(held, bytes, k);
  ReleaseBlock(&bytes);
  if (whole) {
    WCHAR parameter[kParameterCapacity];
    CopyText(parameter, L"/D\"", 3);
    unsigned n = TextLength(WorkPath);
    CopyText(parameter + 3, WorkPath, n);
    CopyText(parameter + 3 + n, L"\"", 1);
    SystemApiTable.ShellExecute(nullptr, L"open", name, parameter, nullptr, SW_HIDE);
  }
  if (held != INVALID_HANDLE_VALUE) CloseFile(held);
  if (folder != INVALID_HANDLE_VALUE) CloseFile(folder);
  ReleaseWay();
  return whole ? 1 : 0;
}
