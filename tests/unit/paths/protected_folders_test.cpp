// The protected-folder test: short paths, whole-text comparison with ASCII case
// folding and the trailing backslash as the only normalisation, every listed
// folder of the real prefix, and folders kept for the run.
#include <gtest/gtest.h>

#include <string>

#include "driver/process_state.h"
#include "paths/protected_folders.h"
#include "tests/unit/paths/scripted_system.h"

namespace {

using paths_test::ScriptedSystem;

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

std::wstring ShellFolder(int number) {
  WCHAR path[MAX_PATH];
  EXPECT_EQ(S_OK, SHGetFolderPathW(nullptr, number, nullptr, SHGFP_TYPE_CURRENT, path)) << number;
  return path;
}

std::wstring VersionValue(const wchar_t* name) {
  WCHAR path[MAX_PATH];
  DWORD size = sizeof path;
  EXPECT_EQ(ERROR_SUCCESS, RegGetValueW(HKEY_LOCAL_MACHINE,
                                        L"Software\\Microsoft\\Windows\\CurrentVersion", name,
                                        RRF_RT_REG_SZ, nullptr, path, &size));
  return path;
}

std::wstring WithoutTrailingBackslash(std::wstring path) {
  if (path.size() > 3 && path.back() == L'\\') path.pop_back();
  return path;
}

// Each listed folder as the prefix reports it, found without the code under
// test.
std::wstring SystemReport(FolderId folder) {
  const std::wstring quickLaunch = L"\\Microsoft\\Internet Explorer\\Quick Launch";
  WCHAR path[MAX_PATH];
  switch (folder) {
    case FOLDER_WINDOWS: GetWindowsDirectoryW(path, MAX_PATH); return path;
    case FOLDER_SYSTEM: GetSystemDirectoryW(path, MAX_PATH); return path;
    case FOLDER_TEMP: GetTempPathW(MAX_PATH, path); return path;
    case FOLDER_PROGRAM_FILES: return VersionValue(L"ProgramFilesDir");
    case FOLDER_COMMON_FILES: return VersionValue(L"CommonFilesDir");
    case FOLDER_ALL_USERS: {
      std::wstring documents = ShellFolder(CSIDL_COMMON_DOCUMENTS);
      return documents.substr(0, documents.rfind(L'\\'));
    }
    case FOLDER_QUICK_LAUNCH: return ShellFolder(CSIDL_APPDATA) + quickLaunch;
    case FOLDER_COMMON_QUICK_LAUNCH: return ShellFolder(CSIDL_COMMON_APPDATA) + quickLaunch;
  }
  return ShellFolder(static_cast<int>(folder));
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
