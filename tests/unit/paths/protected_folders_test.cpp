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

// The Windows, system and temporary folders exist on every system: when the
// system cannot name one of them, no folder is judged unprotected (a tree
// holding the temporary folder would be walked), and the next call tries
// again.
TEST(IsProtectedFolder, AFolderEverySystemHasButCannotNameProtectsEverything) {
  using testing_support::FailCall;
  testing_support::ScopedSystemApiTable restore;
  SelectSystemApi();
  const std::wstring acme = L"C:\\Program Files\\Acme";
  struct Row {
    const char* name;
    void (*fail)(const std::wstring& folder);
  } rows[] = {
      {"Windows", [](const std::wstring& folder) {
         FailCall<&SystemOperations::GetWindowsDirectory> fail(1, 0, ERROR_NOT_ENOUGH_MEMORY);
         EXPECT_EQ(1, IsProtectedFolder(folder.c_str()));
       }},
      {"system", [](const std::wstring& folder) {
         FailCall<&SystemOperations::GetSystemDirectory> fail(1, 0, ERROR_NOT_ENOUGH_MEMORY);
         EXPECT_EQ(1, IsProtectedFolder(folder.c_str()));
       }},
      {"temporary", [](const std::wstring& folder) {
         FailCall<&SystemOperations::GetTempPath> fail(1, 0, ERROR_NOT_ENOUGH_MEMORY);
         EXPECT_EQ(1, IsProtectedTreeRoot(folder.c_str()));
       }},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    ForgetProtectedFolders();
    row.fail(acme);
    EXPECT_EQ(0, IsProtectedFolder(acme.c_str())) << "resolved again once the fault is gone";
  }
  ForgetProtectedFolders();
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

// On 64-bit Windows the folders of the view the program does not see by itself
// are protected as well; elsewhere nothing is added. The system's answers are
// scripted: under WOW64 or not, and the folders it names.
TEST(IsProtectedFolder, OtherViewFoldersOfSixtyFourBitWindows) {
  static BOOL wow64;
  testing_support::ScopedApi<&SystemOperations::IsWow64Process> isWow64(
      [](HANDLE, PBOOL answer) -> BOOL WINAPI {
        *answer = wow64;
        return TRUE;
      });
  testing_support::ScopedApi<&SystemOperations::GetSystemWow64Directory> wowFolder(
      [](LPWSTR buffer, UINT) -> UINT WINAPI {
        lstrcpyW(buffer, L"C:\\WINDOWS\\SysWOW64");
        return 18;
      });
  const wchar_t* const others[] = {L"C:\\Program Files", L"C:\\Program Files\\Common Files",
                                   L"C:\\Program Files (x86)",
                                   L"C:\\Program Files (x86)\\Common Files",
                                   L"C:\\WINDOWS\\SysWOW64", L"C:\\WINDOWS\\Sysnative"};
  const bool program64 = sizeof(void*) == 8;
  for (BOOL answer : {FALSE, TRUE}) {
    wow64 = answer;
    SCOPED_TRACE(answer ? "WOW64" : "not WOW64");
    ScriptedSystem system(true);
    system.Value(L"ProgramW6432Dir", L"C:\\Program Files");
    system.Value(L"CommonW6432Dir", L"C:\\Program Files\\Common Files");
    system.Value(L"ProgramFilesDir (x86)", L"C:\\Program Files (x86)");
    system.Value(L"CommonFilesDir (x86)", L"C:\\Program Files (x86)\\Common Files");
    for (const wchar_t* folder : others) {
      SCOPED_TRACE(testing_support::Narrow(folder));
      // The alias of the native system folder exists for a 32-bit program only.
      bool sysnative = wcsstr(folder, L"Sysnative") != nullptr;
      int expected = (answer && !program64) || (program64 && !sysnative) ? 1 : 0;
      EXPECT_EQ(expected, IsProtectedFolder(folder));
      EXPECT_EQ(0, IsProtectedFolder((std::wstring(folder) + L"\\Acme").c_str()));
    }
  }
}

// The folder as the system names it: whatever the text, a protected folder of
// the real system stays protected; a folder below it does not.
TEST(IsProtectedFolderAsNamed, FullAndLongFormsOfTheRealSystem) {
  testing_support::ScopedSystemApiTable restore;
  SelectSystemApi();
  ForgetProtectedFolders();
  wchar_t windows[MAX_PATH], shortProgramFiles[MAX_PATH];
  GetWindowsDirectoryW(windows, MAX_PATH);
  std::wstring programFiles = WithoutTrailingBackslash(SystemReport(FOLDER_PROGRAM_FILES));
  ASSERT_NE(0u, GetShortPathNameW(programFiles.c_str(), shortProgramFiles, MAX_PATH));
  ASSERT_NE(programFiles, shortProgramFiles) << "the prefix gives no short names";
  std::wstring w = windows, forward = w, deep = w, upAgain;
  for (wchar_t& c : forward)
    if (c == L'\\') c = L'/';
  // Deeper than any protected folder as written, not once resolved.
  for (int i = 0; i < 30; ++i) {
    deep += L"\\d";
    upAgain += L"\\..";
  }
  wchar_t saved[MAX_PATH];
  GetCurrentDirectoryW(MAX_PATH, saved);
  SetCurrentDirectoryW((w + L"\\system32").c_str());
  struct {
    const char* name;
    std::wstring path;
    int result;
  } cases[] = {
      {"Plain", w, 1},
      {"TrailingDot", w + L"\\.", 1},
      {"DoubledBackslash", w + L"\\\\", 1},
      {"ForwardSlashes", forward, 1},
      {"UpAndBack", w + L"\\system32\\..", 1},
      {"ShortName", shortProgramFiles, 1},
      {"Relative", L"..", 1},  // the current folder is below the Windows folder
      {"BareDrive", L"C:", 1},
      {"BelowShortName", std::wstring(shortProgramFiles) + L"\\Acme", 0},
      {"Below", w + L"\\.\\Acme", 0},
      {"DeepBelow", deep, 0},
      {"DeepAndUpAgain", deep + upAgain, 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(c.result, IsProtectedFolderAsNamed(c.path.c_str())) << testing_support::Narrow(c.path);
  }
  SetCurrentDirectoryW(saved);
  ForgetProtectedFolders();
}

}  // namespace
