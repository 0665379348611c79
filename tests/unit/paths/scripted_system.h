// A scripted system for the path tests: the shell, the three folder calls and
// the Program Files values answer from a script, through the system operation
// table, so that every fallback can be reached under Wine.
#pragma once

#include <string>
#include <vector>

#include "paths/special_folders.h"
#include "tests/unit/support/test_support.h"

namespace paths_test {

// One answer of the shell: number names path; a null path means the shell
// cannot name it. Numbers without an answer are not named either.
struct ShellAnswer {
  int number;
  const wchar_t* path;
};

class ScriptedSystem {
 public:
  // The Windows folder is C:\WINDOWS, the system folder C:\WINDOWS\system32,
  // the temporary folder C:\TEMP\; no registry value is present; the shell
  // names nothing. NtPlatform is set to nt and restored afterwards, and the
  // protected folders are resolved afresh on both sides of the script.
  explicit ScriptedSystem(bool nt);
  ~ScriptedSystem();
  ScriptedSystem(const ScriptedSystem&) = delete;
  ScriptedSystem& operator=(const ScriptedSystem&) = delete;

  void Shell(int number, const wchar_t* path);
  void Shell(const std::vector<ShellAnswer>& answers);
  // A string value under HKLM\Software\Microsoft\Windows\CurrentVersion, stored
  // with its terminator; null leaves it missing.
  void Value(const wchar_t* name, const wchar_t* text);
  // A value of exactly this many bytes of text and no terminator.
  void UnterminatedValue(const wchar_t* name, unsigned bytes);
  // Null makes the call fail.
  void Windows(const wchar_t* path) { windows_ = path; }

  // Registry values asked for, in order.
  const std::vector<std::wstring>& valuesRead() const { return read_; }

 private:
  struct Folder {
    int number;
    std::wstring path;
    bool named;
    PIDLIST_ABSOLUTE list;
  };
  struct RegistryValue {
    std::wstring name;
    std::vector<BYTE> bytes;
  };

  static BOOL WINAPI PathFromList(PCIDLIST_ABSOLUTE list, LPWSTR buffer);
  static UINT WINAPI WindowsDirectory(LPWSTR buffer, UINT capacity);
  static UINT WINAPI SystemDirectory(LPWSTR buffer, UINT capacity);
  static DWORD WINAPI TempPath(DWORD capacity, LPWSTR buffer);
  static LONG WINAPI QueryValue(HKEY, LPCWSTR, LPDWORD, LPDWORD, LPBYTE, LPDWORD);

  static ScriptedSystem* current_;
  bool savedNt_;
  const wchar_t* windows_ = L"C:\\WINDOWS";
  std::vector<Folder> folders_;
  std::vector<RegistryValue> values_;
  std::vector<std::wstring> read_;
  testing_support::ScopedApi<&SystemOperations::SHGetPathFromIDList> shell_;
  testing_support::ScopedApi<&SystemOperations::GetWindowsDirectory> windowsCall_;
  testing_support::ScopedApi<&SystemOperations::GetSystemDirectory> systemCall_;
  testing_support::ScopedApi<&SystemOperations::GetTempPath> tempCall_;
  testing_support::ScopedApi<&SystemOperations::RegQueryValueEx> query_;
};

// A long path of the given length: C:\ followed by x characters.
std::wstring LongPath(size_t length);

// Each folder as the real system reports it, found without the code under test.
std::wstring SystemReport(FolderId folder);
// A path without its trailing backslash; a drive root keeps its own.
std::wstring WithoutTrailingBackslash(std::wstring path);

}  // namespace paths_test
