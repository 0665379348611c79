// Helpers for the unit tests that run under Wine: a fresh temporary folder and
// registry key per test, the system operation table as a seam, and programs
// started the way a user's shell would start them.
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "platform/system_api.h"

namespace testing_support {

// A fresh folder under the system's temporary folder, removed with everything
// in it when the object goes.
class TempFolder {
 public:
  TempFolder();
  ~TempFolder();
  TempFolder(const TempFolder&) = delete;
  TempFolder& operator=(const TempFolder&) = delete;
  // The folder without a trailing backslash.
  const std::wstring& path() const { return path_; }
  // path() + "\" + relative.
  std::wstring operator/(const std::wstring& relative) const { return path_ + L"\\" + relative; }

 private:
  std::wstring path_;
};

// A fresh key under HKEY_CURRENT_USER\Software\UninstallerTests, deleted with
// its subkeys when the object goes.
class TempRegistryKey {
 public:
  TempRegistryKey();
  ~TempRegistryKey();
  TempRegistryKey(const TempRegistryKey&) = delete;
  TempRegistryKey& operator=(const TempRegistryKey&) = delete;
  HKEY root() const { return HKEY_CURRENT_USER; }
  // The key's path below root(), without a leading backslash.
  const std::wstring& path() const { return path_; }
  HKEY handle() const { return key_; }

 private:
  std::wstring path_;
  HKEY key_ = nullptr;
};

// Files, made and read with the wide system functions (not through the table).
bool WriteTextFile(const std::wstring& path, const std::string& content);
// The whole file, or `missing` when it cannot be opened.
std::string ReadTextFile(const std::wstring& path, const std::string& missing = "");
bool FileExists(const std::wstring& path);
bool FolderExists(const std::wstring& path);
std::wstring TempPath();  // the system's temporary folder, with a trailing backslash

// A path inside the build folder (the Linux folder ctest runs from, as Wine's
// drive Z: sees it), e.g. BuildPath(L"driver\\uninstall.exe").
std::wstring BuildPath(const std::wstring& relative);
// The uninstaller of this build: driver\uninstall.exe, or uninstall64.exe on x64.
inline std::wstring UninstallerPath() { return BuildPath(L"driver\\" UNINST_EXE_FILE); }
// Copies that uninstaller with 0 in its payload locator: a program with no
// payload to read, which ends at once with -1. (The file as built carries its
// own length there, and a run of it fails to read a payload.) False when the
// copy cannot be made.
bool CopyUninstallerWithoutPayload(const std::wstring& to);

// Starts a command line with CreateProcessW exactly as given, waits up to
// timeout milliseconds and returns the exit code (or -2 on a failed start,
// -3 on a time-out, after which the process is ended).
long RunProgram(const std::wstring& commandLine, DWORD timeout = 60000);

std::string Narrow(const std::wstring& text);  // for messages: UTF-8

// Restores the whole system operation table when the object goes; for tests
// that switch it to narrow mode.
class ScopedSystemApiTable {
 public:
  ScopedSystemApiTable() : saved_(SystemApiTable), shell_(SystemApiShellLibrary) {}
  ~ScopedSystemApiTable() {
    ReleaseSystemApi();
    SystemApiTable = saved_;
    SystemApiShellLibrary = shell_;
  }

 private:
  SystemOperations saved_;
  HMODULE shell_;
};

// The entry of SystemApiTable that a member pointer names, with its type.
template <auto Field>
struct ApiSlot;
template <typename R, typename... A, R(WINAPI* SystemOperations::*Field)(A...)>
struct ApiSlot<Field> {
  using Fn = R(WINAPI*)(A...);
  using Result = R;
  static Fn& entry() { return SystemApiTable.*Field; }
};

// Replaces one entry of the table for the scope:
//   ScopedApi<&SystemOperations::MessageBoxW> answer(AnswerNo);
template <auto Field>
class ScopedApi {
 public:
  using Fn = typename ApiSlot<Field>::Fn;
  explicit ScopedApi(Fn replacement) : saved_(ApiSlot<Field>::entry()) {
    ApiSlot<Field>::entry() = replacement;
  }
  ~ScopedApi() { ApiSlot<Field>::entry() = saved_; }
  ScopedApi(const ScopedApi&) = delete;
  ScopedApi& operator=(const ScopedApi&) = delete;
  Fn original() const { return saved_; }

 private:
  Fn saved_;
};

// Fault injection by countdown: the k-th call of an entry (counting from 1)
// and the times - 1 calls after it return `result` with the last error set to
// `error`; every other call reaches the function the entry held. times < 0
// fails every call from the k-th on.
//   FailCall<&SystemOperations::DeleteFile> fail(2, FALSE, ERROR_ACCESS_DENIED);
template <auto Field>
class FailCall;
template <typename R, typename... A, R(WINAPI* SystemOperations::*Field)(A...)>
class FailCall<Field> {
 public:
  using Fn = R(WINAPI*)(A...);
  FailCall(int k, R result, DWORD error, int times = 1) {
    first_ = k;
    last_ = times < 0 ? 0x7fffffff : k + times - 1;
    calls_ = 0;
    result_ = result;
    error_ = error;
    original_ = SystemApiTable.*Field;
    SystemApiTable.*Field = Hook;
  }
  ~FailCall() { SystemApiTable.*Field = original_; }
  FailCall(const FailCall&) = delete;
  FailCall& operator=(const FailCall&) = delete;
  // Calls seen so far, failed ones included.
  int calls() const { return calls_; }

 private:
  static R WINAPI Hook(A... args) {
    ++calls_;
    if (calls_ >= first_ && calls_ <= last_) {
      SetLastError(error_);
      return result_;
    }
    return original_(args...);
  }
  static inline int first_, last_, calls_;
  static inline R result_;
  static inline DWORD error_;
  static inline Fn original_;
};

}  // namespace testing_support
