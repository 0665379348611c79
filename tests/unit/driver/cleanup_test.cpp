// The clean-up mode in process, with the table seam counting the tries, and
// start-up preparing the path buffers.
#include <gtest/gtest.h>

#include <string>

#include "driver/cleanup.h"
#include "base/process_state.h"
#include "driver/startup.h"
#include "tests/unit/support/test_support.h"

namespace {

using namespace testing_support;

class CleanUpMode : public ::testing::Test {
 protected:
  void SetUp() override { WorkPath = buffer_; }
  void TearDown() override { WorkPath = nullptr; }
  void Name(const std::wstring& path) { lstrcpynW(buffer_, path.c_str(), kPathCapacity); }
  WCHAR buffer_[kPathCapacity];
  TempFolder folder_;
};

TEST_F(CleanUpMode, RetriesUntilTheFileCanGoThenRemovesTheEmptiedFolder) {
  std::wstring app = folder_ / L"App";
  ASSERT_TRUE(CreateDirectoryW(app.c_str(), nullptr));
  ASSERT_TRUE(WriteTextFile(app + L"\\uninstall.exe", "MZ"));
  Name(app + L"\\uninstall.exe");
  FailCall<&SystemOperations::DeleteFile> busy(1, FALSE, ERROR_SHARING_VIOLATION, 2);
  EXPECT_EQ(0, RunCleanUp());
  EXPECT_EQ(3, busy.calls());
  EXPECT_FALSE(FolderExists(app));
}

TEST_F(CleanUpMode, GivesUpAfterTwelveTriesAndStillRemovesAnEmptyFolder) {
  std::wstring app = folder_ / L"Gone";
  ASSERT_TRUE(CreateDirectoryW(app.c_str(), nullptr));
  Name(app + L"\\uninstall.exe");  // never existed
  FailCall<&SystemOperations::DeleteFile> counter(1000, FALSE, 0);  // counts, never fails itself
  DWORD start = GetTickCount();
  EXPECT_EQ(0, RunCleanUp());
  DWORD elapsed = GetTickCount() - start;
  EXPECT_EQ(12, counter.calls());
  EXPECT_GE(elapsed, 10500u) << "one second between tries";
  EXPECT_FALSE(FolderExists(app));
}

TEST_F(CleanUpMode, FolderThatStillHoldsAFileStays) {
  std::wstring app = folder_ / L"Shared";
  ASSERT_TRUE(CreateDirectoryW(app.c_str(), nullptr));
  ASSERT_TRUE(WriteTextFile(app + L"\\uninstall.exe", "MZ"));
  ASSERT_TRUE(WriteTextFile(app + L"\\other.dat", "x"));
  Name(app + L"\\uninstall.exe");
  EXPECT_EQ(0, RunCleanUp());
  EXPECT_FALSE(FileExists(app + L"\\uninstall.exe"));
  EXPECT_TRUE(FileExists(app + L"\\other.dat"));
}

TEST(StartUp, InstallDirIsTheProgramFolderWithABackslash) {
  ASSERT_TRUE(StartUp(GetModuleHandleW(nullptr)));
  WCHAR module[MAX_PATH];
  DWORD n = GetModuleFileNameW(nullptr, module, MAX_PATH);
  while (n > 0 && module[n - 1] != L'\\') --n;
  module[n] = 0;
  EXPECT_STREQ(module, InstallDir);
  EXPECT_STREQ(L"", WorkPath);
  EXPECT_STREQ(L"", ModulePath);
  ::TearDown();  // the uninstaller's, not the fixture's
  EXPECT_EQ(nullptr, InstallDir);
  EXPECT_EQ(nullptr, WorkPath);
  EXPECT_EQ(nullptr, ModulePath);
  EXPECT_EQ(nullptr, ThemeLibrary);
}

TEST(StartUp, ModuleNameWithoutBackslashStaysWhole) {
  ScopedApi<&SystemOperations::GetModuleFileName> name(
      [](HMODULE, LPWSTR buffer, DWORD) -> DWORD WINAPI {
        lstrcpyW(buffer, L"uninstall.exe");
        return 13;
      });
  ASSERT_TRUE(StartUp(GetModuleHandleW(nullptr)));
  EXPECT_STREQ(L"uninstall.exe\\", InstallDir);
  ::TearDown();  // the uninstaller's, not the fixture's
}

TEST(VersionFlags, WineReportsNtSix) {
  ReadVersionFlags();
  EXPECT_TRUE(NtPlatform);
  EXPECT_TRUE(NtMajorAbove5);
}

}  // namespace
