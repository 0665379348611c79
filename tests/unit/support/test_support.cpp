/*
 * Gives tests scratch folders, scratch registry keys, file helpers and a way to run programs, all
 * through direct Windows calls. TempFolder and TempRegistryKey take their names from UniqueName,
 * create the item in the constructor and delete it in the destructor. BuildPath turns the
 * environment's build folder into a Windows path, and CopyUninstallerWithoutPayload reads the
 * uninstaller found there. Failures come back as return values, except in the two constructors,
 * which report a test failure and still leave an object.
 */
#include "tests/unit/support/test_support.h"

#include <stdlib.h>

namespace testing_support {

namespace {

// The counter separates calls within one process, the process id separates test programs running
// at once, and the tick count helps when an id is reused. Stem "ut", process 312, first call at
// tick 90500 gives "ut312_1_90500".
std::wstring UniqueName(const wchar_t* stem) {
  static unsigned counter = 0;
  wchar_t name[64];
  swprintf(name, 64, L"%ls%lu_%u_%lu", stem, GetCurrentProcessId(), ++counter, GetTickCount());
  return name;
}

// Works depth first, because RemoveDirectoryW only removes an empty folder. Results are ignored,
// so an item still in use stays behind without failing the test.
void RemoveTree(const std::wstring& folder) {
  WIN32_FIND_DATAW data;
  HANDLE find = FindFirstFileW((folder + L"\\*").c_str(), &data);
  if (find != INVALID_HANDLE_VALUE) {
    do {
      std::wstring name = data.cFileName;
      if (name == L"." || name == L"..") continue;
      std::wstring child = folder + L"\\" + name;
      // A folder that is a reparse point is unlinked, not entered; otherwise the files at its
      // target, outside this tree, would be deleted.
      if ((data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) &&
          !(data.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT)) {
        RemoveTree(child);
      } else if (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) {
        RemoveDirectoryW(child.c_str());
      } else {
        // DeleteFileW refuses a read-only file, so the attributes are reset first.
        SetFileAttributesW(child.c_str(), FILE_ATTRIBUTE_NORMAL);
        DeleteFileW(child.c_str());
      }
    } while (FindNextFileW(find, &data));
    // An open search handle can keep the folder in use, so it is closed before the folder is
    // removed.
    FindClose(find);
  }
  SetFileAttributesW(folder.c_str(), FILE_ATTRIBUTE_NORMAL);
  RemoveDirectoryW(folder.c_str());
}

}  // namespace

bool CopyUninstallerWithoutPayload(const std::wstring& to) {
  HANDLE in = CreateFileW(UninstallerPath().c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr,
                          OPEN_EXISTING, 0, nullptr);
  if (in == INVALID_HANDLE_VALUE) return false;
  std::string bytes(GetFileSize(in, nullptr), '\0');
  DWORD got = 0;
  BOOL read = ReadFile(in, &bytes[0], static_cast<DWORD>(bytes.size()), &got, nullptr);
  CloseHandle(in);
  if (!read || got != bytes.size()) return false;
  const char marker[] = {0x77, 0x77, 0x67, 0x54, 0x29, 0x48};
  size_t at = bytes.find(std::string(marker, sizeof marker));
  if (at == std::string::npos || at + sizeof marker + 4 > bytes.size()) return false;
  // Overwrites the four bytes right after the six-byte marker and keeps the file's length. With
  // the marker at offset 1000, bytes 1006 to 1009 become zero.
  bytes.replace(at + sizeof marker, 4, 4, '\0');
  HANDLE out = CreateFileW(to.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
  if (out == INVALID_HANDLE_VALUE) return false;
  DWORD put = 0;
  BOOL written = WriteFile(out, bytes.data(), static_cast<DWORD>(bytes.size()), &put, nullptr);
  CloseHandle(out);
  return written && put == bytes.size();
}

std::wstring TempPath() {
  wchar_t buffer[MAX_PATH + 1];
  DWORD n = GetTempPathW(MAX_PATH + 1, buffer);
  std::wstring path(buffer, n);
  if (path.empty() || path.back() != L'\\') path += L'\\';
  return path;
}

TempFolder::TempFolder() {
  path_ = TempPath() + UniqueName(L"ut");
  if (!CreateDirectoryW(path_.c_str(), nullptr))
    ADD_FAILURE() << "cannot create " << Narrow(path_) << ": error " << GetLastError();
}

TempFolder::~TempFolder() { RemoveTree(path_); }

TempRegistryKey::TempRegistryKey() {
  path_ = L"Software\\UninstallerTests\\" + UniqueName(L"k");
  LONG r = RegCreateKeyExW(HKEY_CURRENT_USER, path_.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr,
                           &key_, nullptr);
  if (r != ERROR_SUCCESS) ADD_FAILURE() << "cannot create registry key: error " << r;
}

TempRegistryKey::~TempRegistryKey() {
  // The handle is still null if creation failed. The shared parent key is left in place for other
  // tests.
  if (key_) RegCloseKey(key_);
  RegDeleteTreeW(HKEY_CURRENT_USER, path_.c_str());
  RegDeleteKeyW(HKEY_CURRENT_USER, path_.c_str());
}

bool WriteTextFile(const std::wstring& path, const std::string& content) {
  HANDLE h = CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                         FILE_ATTRIBUTE_NORMAL, nullptr);
  if (h == INVALID_HANDLE_VALUE) return false;
  DWORD written = 0;
  BOOL ok = WriteFile(h, content.data(), static_cast<DWORD>(content.size()), &written, nullptr);
  CloseHandle(h);
  return ok && written == content.size();
}

// Sharing for writing lets a file be read while another program has it open to write. An existing
// empty file gives an empty string, not `missing`.
std::string ReadTextFile(const std::wstring& path, const std::string& missing) {
  HANDLE h = CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                         OPEN_EXISTING, 0, nullptr);
  if (h == INVALID_HANDLE_VALUE) return missing;
  std::string text;
  char buffer[4096];
  DWORD got = 0;
  while (ReadFile(h, buffer, sizeof buffer, &got, nullptr) && got) text.append(buffer, got);
  CloseHandle(h);
  return text;
}

bool FileExists(const std::wstring& path) {
  DWORD a = GetFileAttributesW(path.c_str());
  return a != INVALID_FILE_ATTRIBUTES && !(a & FILE_ATTRIBUTE_DIRECTORY);
}

bool FolderExists(const std::wstring& path) {
  DWORD a = GetFileAttributesW(path.c_str());
  // INVALID_FILE_ATTRIBUTES has every bit set, so without the first test a missing path would pass
  // as a folder.
  return a != INVALID_FILE_ATTRIBUTES && (a & FILE_ATTRIBUTE_DIRECTORY);
}

// With UNINST_BUILD_DIR as /work/out, "a.exe" becomes Z:\work\out\a.exe; with it unset, Z:\a.exe.
std::wstring BuildPath(const std::wstring& relative) {
  const char* dir = getenv("UNINST_BUILD_DIR");
  std::wstring path = L"Z:";
  if (dir)
    for (const char* c = dir; *c; ++c) path += (*c == '/') ? L'\\' : static_cast<wchar_t>(*c);
  if (path.back() != L'\\') path += L'\\';
  return path + relative;
}

long RunProgram(const std::wstring& commandLine, DWORD timeout) {
  STARTUPINFOW startup;
  ZeroMemory(&startup, sizeof startup);
  startup.cb = sizeof startup;
  PROCESS_INFORMATION info;
  // CreateProcessW may write into its command line, so it gets a private copy.
  std::wstring line = commandLine;
  if (!CreateProcessW(nullptr, &line[0], nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup,
                      &info))
    return -2;
  CloseHandle(info.hThread);
  long code = -3;
  if (WaitForSingleObject(info.hProcess, timeout) == WAIT_OBJECT_0) {
    DWORD exit = 0;
    GetExitCodeProcess(info.hProcess, &exit);
    // long has 32 bits on Windows, so exit code 0xFFFFFFFF comes back as -1.
    code = static_cast<long>(exit);
  } else {
    TerminateProcess(info.hProcess, 1);
  }
  CloseHandle(info.hProcess);
  return code;
}

std::string Narrow(const std::wstring& text) {
  // The first call only measures. Passing the length explicitly keeps a terminator out of the
  // count.
  int n = WideCharToMultiByte(CP_UTF8, 0, text.c_str(), static_cast<int>(text.size()), nullptr, 0,
                              nullptr, nullptr);
  std::string out(static_cast<size_t>(n), '\0');
  WideCharToMultiByte(CP_UTF8, 0, text.c_str(), static_cast<int>(text.size()), &out[0], n, nullptr,
                      nullptr);
  return out;
}

}  // namespace testing_support
