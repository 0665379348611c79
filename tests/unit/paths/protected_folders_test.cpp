// The protected-folder test: short paths, whole-text comparison with ASCII case
// folding and the trailing backslash as the only normalisation, every listed
// folder of the real prefix, and folders kept for the run.
#include <gtest/gtest.h>

#include <string>

#include "base/process_state.h"
#include "paths/protected_folders.h"
#include "tests/unit/paths/scripted_system.h"

namespace {

using paths_test::ScriptedSystem;
using paths_test::SystemReport;
using paths_test::WithoutTrailingBackslash;

TEST(IsProtectedFolder, ScriptedFolders) {
  ScriptedSystem system(true);
  // Program Files and Common Files cannot be resolved (no registry values):
  // they are left out and the folders listed after them still count.
  system.Shell(CSIDL_DESKTOPDIRECTORY, L"C:\\Users\\Jos\u00e9\\Desktop");
  system.Shell(CSIDL_APPDATA, L"C:\\Users\\Jos\u00e9\\Application Data");
  struct {
    const wchar_t* path;
    int result;
  } cases[] = {
      {L"", 1},
      {L"C:", 1},
      {L"C:\\", 1},
      {L"Q:\\", 1},
      {L"C:\\WINDOWS", 1},
      {L"c:\\windows\\", 1},
      {L"C:\\TEMP", 1},  // the system gives it with a backslash
      {L"C:\\temp\\", 1},
      {L"C:\\Users\\JOS\u00e9\\desktop", 1},
      {L"C:\\Users\\JOS\u00c9\\Desktop", 0},  // only A to Z fold
      {L"C:\\Users\\Jos\u00e9\\Application Data\\Microsoft\\Internet Explorer\\Quick Launch", 1},
      {L"C:\\Users\\Jos\u00e9", 1},  // the profile above application data
      {L"C:\\Users\\Jos\u00e9\\Application Data\\Acme", 0},
      {L"C:\\WINDOWS\\system32\\drivers", 0},
      {L"C:\\WINDOWS\\\\", 0},
      {L"C:/WINDOWS", 0},
      {L"C:\\WINDOWS\\.", 0},
      {L"C:\\Program Files", 0},
      {L"C:\\Program Files\\Acme", 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing_support::Narrow(c.path));
    EXPECT_EQ(c.result, IsProtectedFolder(c.path));
  }
}

// The folders are resolved once; later calls only compare. Forgetting them
// makes the next call see what the system reports then.
TEST(IsProtectedFolder, FoldersAreKeptForTheRun) {
  ScriptedSystem system(true);
  EXPECT_EQ(1, IsProtectedFolder(L"C:\\WINDOWS"));
  system.Windows(L"D:\\OS");
  EXPECT_EQ(1, IsProtectedFolder(L"C:\\WINDOWS"));
  EXPECT_EQ(0, IsProtectedFolder(L"D:\\OS"));
  ForgetProtectedFolders();
  EXPECT_EQ(1, IsProtectedFolder(L"D:\\OS"));
  EXPECT_EQ(0, IsProtectedFolder(L"C:\\WINDOWS"));
}

std::wstring SwapAsciiCase(std::wstring path) {
  for (wchar_t& c : path)
    if ((c >= L'a' && c <= L'z') || (c >= L'A' && c <= L'Z')) c ^= 0x20;
  return path;
}

TEST(IsProtectedFolder, EveryListedFolderOfTheRealSystem) {
  testing_support::ScopedSystemApiTable restore;
  SelectSystemApi();
  bool savedNt = NtPlatform;
  NtPlatform = true;
  ForgetProtectedFolders();
  int listed = 0;
  for (const FolderId* f = ProtectedFolderList; *f != 0xFFFFFFFF; ++f, ++listed) {
    std::wstring folder = WithoutTrailingBackslash(SystemReport(*f));
    SCOPED_TRACE(testing_support::Narrow(folder));
    ASSERT_GT(folder.size(), 3u);
    EXPECT_EQ(1, IsProtectedFolder(folder.c_str()));
    EXPECT_EQ(1, IsProtectedFolder((folder + L"\\").c_str()));
    EXPECT_EQ(1, IsProtectedFolder(SwapAsciiCase(folder).c_str()));
    EXPECT_EQ(1, IsProtectedFolder(SwapAsciiCase(folder + L"\\").c_str()));
    EXPECT_EQ(0, IsProtectedFolder((folder + L"\\Acme").c_str()));
    EXPECT_EQ(0, IsProtectedFolder((folder + L"\\Acme\\").c_str()));
  }
  EXPECT_EQ(24, listed);
  NtPlatform = savedNt;
  ForgetProtectedFolders();
}

}  // namespace
