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

TEST_F(CleanUpMode, GivesUpAfterTwelveTriesAndLeavesTheFolderThatHoldsTheFile) {
  std::wstring app = folder_ / L"Held";
  ASSERT_TRUE(CreateDirectoryW(app.c_str(), nullptr));
  ASSERT_TRUE(WriteTextFile(app + L"\\uninstall.exe", "MZ"));
  Name(app + L"\\uninstall.exe");
  FailCall<&SystemOperations::DeleteFile> busy(1, FALSE, ERROR_SHARING_VIOLATION, -1);
  DWORD start = GetTickCount();
  EXPECT_EQ(0, RunCleanUp());
  DWORD elapsed = GetTickCount() - start;
  EXPECT_EQ(12, busy.calls());
  EXPECT_GE(elapsed, 10500u) << "one second between tries";
  EXPECT_TRUE(FileExists(app + L"\\uninstall.exe"));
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

// A D value that names no file deletes nothing and ends at once: empty (a
// value too long for the buffer), relative ("/dry-run" is D with "ry-run",
// which resolves against the current folder), a folder, or a file not there.
TEST_F(CleanUpMode, PathThatNamesNoFileTouchesNothing) {
  std::wstring folder = folder_ / L"Folder";
  ASSERT_TRUE(CreateDirectoryW(folder.c_str(), nullptr));
  ASSERT_TRUE(WriteTextFile(folder + L"\\ry-run", "the user's"));
  wchar_t saved[MAX_PATH];
  GetCurrentDirectoryW(MAX_PATH, saved);
  ASSERT_TRUE(SetCurrentDirectoryW(folder.c_str()));
  for (const std::wstring& path : {std::wstring(), std::wstring(L"ry-run"),
                                   std::wstring(L".\\ry-run"), folder, folder + L"\\gone.exe"}) {
    SCOPED_TRACE(Narrow(path));
    Name(path);
    FailCall<&SystemOperations::DeleteFile> deletes(1000, FALSE, 0);
    FailCall<&SystemOperations::RemoveDirectory> removes(1000, FALSE, 0);
    DWORD start = GetTickCount();
    EXPECT_EQ(0, RunCleanUp());
    EXPECT_LT(GetTickCount() - start, 1000u);
    EXPECT_EQ(0, deletes.calls());
    EXPECT_EQ(0, removes.calls());
  }
  SetCurrentDirectoryW(saved);
  EXPECT_TRUE(FileExists(folder + L"\\ry-run"));
}

// The folder step never acts on a bare drive (the drive's current folder), a
// root or a protected folder, however the D value writes it; an ordinary
// emptied folder goes.
TEST_F(CleanUpMode, FolderStepLeavesDrivesRootsAndProtectedFolders) {
  wchar_t windows[MAX_PATH], saved[MAX_PATH];
  GetWindowsDirectoryW(windows, MAX_PATH);
  std::wstring current = folder_ / L"current";  // C:'s current folder, empty
  std::wstring plain = folder_ / L"plain";
  ASSERT_TRUE(CreateDirectoryW(current.c_str(), nullptr));
  ASSERT_TRUE(CreateDirectoryW(plain.c_str(), nullptr));
  GetCurrentDirectoryW(MAX_PATH, saved);
  ASSERT_TRUE(SetCurrentDirectoryW(current.c_str()));
  struct {
    const char* name;
    std::wstring file;
    bool removes;
  } cases[] = {
      {"BareDrive", std::wstring(current.substr(0, 2)) + L"\\x.exe", false},
      {"DriveRoot", current.substr(0, 3) + L"\\x.exe", false},
      {"ProtectedWithDot", std::wstring(windows) + L"\\.\\x.exe", false},
      {"OrdinaryFolder", plain + L"\\x.exe", true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Name(c.file);
    FailCall<&SystemOperations::GetFileAttributes> file(1, FILE_ATTRIBUTE_NORMAL, 0);  // "is there"
    FailCall<&SystemOperations::DeleteFile> deleted(1, TRUE, 0);  // the file "went"
    FailCall<&SystemOperations::RemoveDirectory> removes(1000, FALSE, 0);
    EXPECT_EQ(0, RunCleanUp());
    EXPECT_EQ(c.removes ? 1 : 0, removes.calls());
  }
  EXPECT_FALSE(FolderExists(plain));
  EXPECT_TRUE(FolderExists(current));
  SetCurrentDirectoryW(saved);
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

// A program that cannot name itself whole does not start: an empty or cut
// name would put the installation folder somewhere else.
TEST(StartUp, FailsWhenTheModuleNameIsMissingOrCut) {
  static DWORD answer;
  ScopedApi<&SystemOperations::GetModuleFileName> name(
      [](HMODULE, LPWSTR buffer, DWORD capacity) -> DWORD WINAPI {
        for (DWORD i = 0; i + 1 < capacity; ++i) buffer[i] = L'a';
        buffer[answer < capacity ? answer : capacity - 1] = 0;
        return answer;
      });
  for (DWORD length : {0u, 260u}) {
    SCOPED_TRACE(length);
    answer = length;
    EXPECT_FALSE(StartUp(GetModuleHandleW(nullptr)));
    ::TearDown();
  }
  answer = 259;
  EXPECT_TRUE(StartUp(GetModuleHandleW(nullptr)));
  ::TearDown();
}

TEST(VersionFlags, WineReportsNtSix) {
  ReadVersionFlags();
  EXPECT_TRUE(NtPlatform);
  EXPECT_TRUE(NtMajorAbove5);
}

}  // namespace
