#include "removal/self_removal.h"

#include "base/allocation.h"
#include "base/backslash.h"
#include "base/process_state.h"
#include "payload/locator.h"
#include "paths/path_text.h"
#include "platform/file_access.h"
#include "platform/narrow.h"
#include "platform/system_api.h"
#include "platform/system_libraries.h"
#include "removal/wininit.h"

namespace {

constexpr unsigned kLastCopyNumber = 998;
constexpr unsigned kParameterCapacity = 520;
constexpr DWORD kReadWrite = GENERIC_READ | GENERIC_WRITE;

// Appends "_uins<number>.exe" when it fits the path buffer.
bool AppendCopyName(WCHAR* path, unsigned number) {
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
  CopyText(path + n, L".exe", 4);
  return true;
}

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

// Copies the first k bytes of the own file into the copy: true only when
// every byte was read and written.
bool WriteCopy(HANDLE copy) {
  DWORD n = SystemApiTable.GetModuleFileName(InstanceHandle, WorkPath, kPathCapacity);
  if (n == 0 || n >= static_cast<DWORD>(kPathCapacity)) return false;
  const uint32_t k = PayloadOffset();
  if (k == 0) return false;
  HANDLE own = OpenExistingFile(WorkPath, GENERIC_READ);
  if (own == INVALID_HANDLE_VALUE) return false;
  bool whole = false;
  uint8_t* bytes = nullptr;
  if (AllocateBlockOnce(k, &bytes)) {
    SetFilePosition(own, 0);
    whole = ReadExact(own, bytes, k) == 0 && WriteExact(copy, bytes, k) == 0;
    ReleaseBlock(&bytes);
  }
  CloseFile(own);
  return whole;
}

}  // namespace

HANDLE CreateTempCopyFile(WCHAR* name) {
  for (unsigned number = 1; number <= kLastCopyNumber; ++number) {
    DWORD n = SystemApiTable.GetTempPath(kPathCapacity, name);
    // Without the temporary folder's whole name the copy would land elsewhere.
    if (n == 0 || n >= static_cast<DWORD>(kPathCapacity) - 1) {
      name[0] = 0;
      return INVALID_HANDLE_VALUE;
    }
    AddTrailingBackslash(name);
    if (!AppendCopyName(name, number)) return INVALID_HANDLE_VALUE;
    if (Exists(name)) continue;
    // CREATE_NEW: a name that appeared since the test, a planted link
    // included, is never opened; the next number is tried.
    HANDLE file = SystemApiTable.CreateFile(name, GENERIC_WRITE, FILE_SHARE_READ, nullptr,
                                            CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file != INVALID_HANDLE_VALUE) return file;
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
  HANDLE copy = CreateTempCopyFile(name);
  // Only a copy that was made is scheduled: the last name tried may be
  // somebody else's file.
  if (copy == INVALID_HANDLE_VALUE) return 0;
  ScheduleDeleteAtRestart(name);
  if (!WriteCopy(copy)) {
    // A part of a program must never run.
    CloseFile(copy);
    SystemApiTable.DeleteFile(name);
    return 0;
  }
  // Held for reading, without write or delete sharing, until it has started:
  // the loader can open it, nobody can change it. Where the system cannot
  // reopen a handle, the copy is opened again by its name.
  HANDLE held = SystemReOpenFile(copy, GENERIC_READ, FILE_SHARE_READ, 0);
  CloseFile(copy);
  if (!held || held == INVALID_HANDLE_VALUE) held = OpenExistingFile(name, GENERIC_READ);

  WCHAR parameter[kParameterCapacity];
  CopyText(parameter, L"/D\"", 3);
  unsigned n = TextLength(WorkPath);
  CopyText(parameter + 3, WorkPath, n);
  CopyText(parameter + 3 + n, L"\"", 1);
  SystemApiTable.ShellExecute(nullptr, L"open", name, parameter, nullptr, SW_HIDE);
  if (held != INVALID_HANDLE_VALUE) CloseFile(held);
  return 1;
}
