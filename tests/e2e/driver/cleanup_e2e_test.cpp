// The real uninstall.exe under Wine, started with exact command lines: the
// clean-up mode its temporary copy runs in, and a normal run without payload.
#include <gtest/gtest.h>

#include <string>

#include "tests/unit/support/test_support.h"

namespace {

using namespace testing_support;

std::wstring Uninstaller() { return L"\"" + UninstallerPath() + L"\""; }

// Starts the uninstaller without waiting for it.
HANDLE Start(const std::wstring& arguments) {
  std::wstring line = Uninstaller() + L" " + arguments;
  STARTUPINFOW startup;
  ZeroMemory(&startup, sizeof startup);
  startup.cb = sizeof startup;
  PROCESS_INFORMATION info;
  if (!CreateProcessW(nullptr, &line[0], nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup,
                      &info))
    return nullptr;
  CloseHandle(info.hThread);
  return info.hProcess;
}

// How long ago the process was created.
long long MillisecondsSinceStart(HANDLE process) {
  FILETIME created, exited, kernel, user, now;
  if (!GetProcessTimes(process, &created, &exited, &kernel, &user)) return -1;
  GetSystemTimeAsFileTime(&now);
  auto ticks = [](const FILETIME& t) {
    return (static_cast<long long>(t.dwHighDateTime) << 32) | t.dwLowDateTime;
  };
  return (ticks(now) - ticks(created)) / 10000;
}

DWORD Finish(HANDLE process) {
  DWORD code = 0xDEAD;
  if (WaitForSingleObject(process, 60000) == WAIT_OBJECT_0) GetExitCodeProcess(process, &code);
  CloseHandle(process);
  return code;
}

TEST(CleanUpMode, DeletesAFileHeldOpenForAWhileThenItsEmptiedFolder) {
  TempFolder root;
  std::wstring app = root / L"My App Folder";
  ASSERT_TRUE(CreateDirectoryW(app.c_str(), nullptr));
  std::wstring target = app + L"\\old uninstall.exe";
  ASSERT_TRUE(WriteTextFile(target, "MZ"));

  // Held open without delete sharing, as a still running uninstaller would be.
  HANDLE held = CreateFileW(target.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                            0, nullptr);
  ASSERT_NE(INVALID_HANDLE_VALUE, held);
  HANDLE process = Start(L"/D\"" + target + L"\" /S");  // options beside D change nothing
  ASSERT_NE(nullptr, process);
  Sleep(2500);
  EXPECT_TRUE(FileExists(target)) << "deleted while still held";
  // The retry path is under test only if the uninstaller has been running with
  // the file held for a while, and is still waiting for it.
  EXPECT_EQ(static_cast<DWORD>(WAIT_TIMEOUT), WaitForSingleObject(process, 0))
      << "ended while the file was still held";
  EXPECT_GE(MillisecondsSinceStart(process), 2000) << "started too late to have retried";
  CloseHandle(held);

  EXPECT_EQ(0u, Finish(process));
  EXPECT_FALSE(FileExists(target));
  EXPECT_FALSE(FolderExists(app));
  EXPECT_TRUE(FolderExists(root.path()));
}

TEST(CleanUpMode, FolderThatStillHoldsAnotherFileStays) {
  TempFolder root;
  std::wstring target = root / L"uninstall copy.exe";
  std::wstring other = root / L"readme.txt";
  ASSERT_TRUE(WriteTextFile(target, "MZ"));
  ASSERT_TRUE(WriteTextFile(other, "stays"));
  EXPECT_EQ(0, RunProgram(Uninstaller() + L" -d \"" + target + L"\""));
  EXPECT_FALSE(FileExists(target));
  EXPECT_TRUE(FileExists(other));
}

TEST(NormalMode, WithoutPayloadEndsWithMinusOneAndShowsNothing) {
  TempFolder root;
  std::wstring bare = root / L"uninstall.exe";
  ASSERT_TRUE(CopyUninstallerWithoutPayload(bare));
  EXPECT_EQ(-1, RunProgram(L"\"" + bare + L"\""));
  EXPECT_EQ(-1, RunProgram(L"\"" + bare + L"\" /D\"\""));  // an empty D value is no clean-up
}

}  // namespace
