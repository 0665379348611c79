// Folder resolution by number: every pseudo number and every fallback, with
// the shell, the folder calls and the registry scripted through the system
// operation table.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "paths/special_folders.h"
#include "tests/unit/paths/scripted_system.h"

namespace {

using paths_test::LongPath;
using paths_test::ScriptedSystem;
using paths_test::ShellAnswer;

// Two levels up from here is C:\Documents and Settings, where the NT fallbacks expect All Users to
// sit beside User1. One level up is the profile itself, and Local Settings is looked for below
// that.
const wchar_t kUserAppData[] = L"C:\\Documents and Settings\\User1\\Application Data";
// Already inside All Users, so the common Quick Launch row needs no fallback to reach its expected
// path.
const wchar_t kAllUsersAppData[] = L"C:\\Documents and Settings\\All Users\\Application Data";

// One row of the table: the scripted system on one side, the expected outcome of a single
// ResolveFolder call on the other.
struct FolderCase {
  // Shown by SCOPED_TRACE when a check fails, since all rows share the same assertion lines.
  const char* what;
  FolderId folder;
  // Goes into NtPlatform and so picks the fallback branch. With nothing named, CSIDL_APPDATA ends
  // below C:\WINDOWS\Profiles\Administrator when this is true and directly below C:\WINDOWS when
  // it is false.
  bool nt;
  // An empty list sends the row straight to the fallbacks. Rows that list the wanted folder
  // together with CSIDL_APPDATA show that a direct answer wins over a path derived from
  // application data.
  std::vector<ShellAnswer> shell;
  const wchar_t* programFiles;  // registry values; null: missing
  const wchar_t* commonFiles;
  // Compared with the return value as it is: 1 for a resolved folder, 0 for none.
  int result;
  const wchar_t* path;  // expected when result is 1
};

// Rows do not depend on each other, because each gets a new script. Several differ from a
// neighbour in one input only, which pins down the branch taken: with application data named, All
// Users is C:\Documents and Settings\All Users on NT but C:\WINDOWS\All Users elsewhere. The last
// two rows supply a Program Files value and still expect 0, so numbers just outside the pseudo
// range must not be taken for a registry folder.
const FolderCase kCases[] = {
    // Folders from system calls, as the system gives them.
    {"windows", FOLDER_WINDOWS, true, {}, nullptr, nullptr, 1, L"C:\\WINDOWS"},
    {"system", FOLDER_SYSTEM, true, {}, nullptr, nullptr, 1, L"C:\\WINDOWS\\system32"},
    {"temp keeps its backslash", FOLDER_TEMP, true, {}, nullptr, nullptr, 1, L"C:\\TEMP\\"},

    // Quick Launch: below an application data folder, no fallback of its own.
    {"quick launch", FOLDER_QUICK_LAUNCH, true, {{CSIDL_APPDATA, kUserAppData}}, nullptr, nullptr,
     1, L"C:\\Documents and Settings\\User1\\Application Data\\Microsoft\\Internet Explorer\\Quick Launch"},
    {"common quick launch", FOLDER_COMMON_QUICK_LAUNCH, false,
     {{CSIDL_COMMON_APPDATA, kAllUsersAppData}}, nullptr, nullptr, 1,
     L"C:\\Documents and Settings\\All Users\\Application Data\\Microsoft\\Internet Explorer\\Quick Launch"},
    {"quick launch without application data", FOLDER_QUICK_LAUNCH, true, {}, nullptr, nullptr, 0,
     nullptr},
    {"common quick launch without common application data", FOLDER_COMMON_QUICK_LAUNCH, true,
     {{CSIDL_APPDATA, kUserAppData}}, nullptr, nullptr, 0, nullptr},

    // Program Files and Common Files from the registry.
    {"program files", FOLDER_PROGRAM_FILES, true, {}, L"C:\\Program Files", L"D:\\Common", 1,
     L"C:\\Program Files"},
    {"program files missing", FOLDER_PROGRAM_FILES, true, {}, nullptr, L"D:\\Common", 0, nullptr},
    {"common files", FOLDER_COMMON_FILES, true, {}, L"C:\\Program Files", L"D:\\Common", 1,
     L"D:\\Common"},
    {"common files below program files", FOLDER_COMMON_FILES, true, {}, L"C:\\Program Files",
     nullptr, 1, L"C:\\Program Files\\Common Files"},
    {"common files, both values missing", FOLDER_COMMON_FILES, true, {}, nullptr, nullptr, 0,
     nullptr},

    // All Users: the parent of the common documents folder, then fallbacks.
    {"all users from common documents", FOLDER_ALL_USERS, true,
     {{CSIDL_COMMON_DOCUMENTS, L"C:\\Documents and Settings\\All Users\\Documents"}}, nullptr,
     nullptr, 1, L"C:\\Documents and Settings\\All Users"},
    {"all users on a drive root", FOLDER_ALL_USERS, true, {{CSIDL_COMMON_DOCUMENTS, L"D:\\Shared"}},
     nullptr, nullptr, 1, L"D:\\"},
    {"all users without a backslash", FOLDER_ALL_USERS, false, {{CSIDL_COMMON_DOCUMENTS, L"Shared"}},
     nullptr, nullptr, 1, L"c:\\"},
    {"all users beside the user's profile", FOLDER_ALL_USERS, true, {{CSIDL_APPDATA, kUserAppData}},
     nullptr, nullptr, 1, L"C:\\Documents and Settings\\All Users"},
    {"all users, NT, nothing named", FOLDER_ALL_USERS, true, {}, nullptr, nullptr, 1,
     L"C:\\WINDOWS\\Profiles\\All Users"},
    {"all users, NT, profile with no parent", FOLDER_ALL_USERS, true,
     {{CSIDL_APPDATA, L"C:\\AppData"}}, nullptr, nullptr, 1, L"C:\\WINDOWS\\Profiles\\All Users"},
    {"all users, other systems", FOLDER_ALL_USERS, false, {{CSIDL_APPDATA, kUserAppData}}, nullptr,
     nullptr, 1, L"C:\\WINDOWS\\All Users"},

    // The six shell folders with fallbacks.
    {"common desktop from the shell", CSIDL_COMMON_DESKTOPDIRECTORY, true,
     {{CSIDL_COMMON_DESKTOPDIRECTORY, L"X:\\Public\\Desktop"}, {CSIDL_APPDATA, kUserAppData}},
     nullptr, nullptr, 1, L"X:\\Public\\Desktop"},
    {"common desktop beside the profile", CSIDL_COMMON_DESKTOPDIRECTORY, true,
     {{CSIDL_APPDATA, kUserAppData}}, nullptr, nullptr, 1,
     L"C:\\Documents and Settings\\All Users\\Desktop"},
    {"common desktop, NT, nothing named", CSIDL_COMMON_DESKTOPDIRECTORY, true, {}, nullptr, nullptr,
     1, L"C:\\WINDOWS\\Profiles\\All Users\\Desktop"},
    {"common desktop, other systems", CSIDL_COMMON_DESKTOPDIRECTORY, false,
     {{CSIDL_APPDATA, kUserAppData}}, nullptr, nullptr, 1, L"C:\\WINDOWS\\All Users\\Desktop"},
    {"common application data beside the profile", CSIDL_COMMON_APPDATA, true,
     {{CSIDL_APPDATA, kUserAppData}}, nullptr, nullptr, 1,
     L"C:\\Documents and Settings\\All Users\\Application Data"},
    {"common application data, other systems", CSIDL_COMMON_APPDATA, false, {}, nullptr, nullptr,
     1, L"C:\\WINDOWS\\All Users\\Application Data"},
    {"common documents beside the profile", CSIDL_COMMON_DOCUMENTS, true,
     {{CSIDL_APPDATA, kUserAppData}}, nullptr, nullptr, 1,
     L"C:\\Documents and Settings\\All Users\\Documents"},
    {"common documents, NT, nothing named", CSIDL_COMMON_DOCUMENTS, true, {}, nullptr, nullptr, 1,
     L"C:\\WINDOWS\\Profiles\\All Users\\Documents"},
    {"application data, NT", CSIDL_APPDATA, true, {}, nullptr, nullptr, 1,
     L"C:\\WINDOWS\\Profiles\\Administrator\\Application Data"},
    {"application data, other systems", CSIDL_APPDATA, false, {}, nullptr, nullptr, 1,
     L"C:\\WINDOWS\\Application Data"},
    {"local application data from the shell", CSIDL_LOCAL_APPDATA, true,
     {{CSIDL_LOCAL_APPDATA, L"C:\\Users\\u\\AppData\\Local"}, {CSIDL_APPDATA, kUserAppData}},
     nullptr, nullptr, 1, L"C:\\Users\\u\\AppData\\Local"},
    {"local application data beside application data", CSIDL_LOCAL_APPDATA, true,
     {{CSIDL_APPDATA, kUserAppData}}, nullptr, nullptr, 1,
     L"C:\\Documents and Settings\\User1\\Local Settings\\Application Data"},
    {"local application data, NT, nothing named", CSIDL_LOCAL_APPDATA, true, {}, nullptr, nullptr,
     1, L"C:\\WINDOWS\\Profiles\\Administrator\\Local Settings\\Application Data"},
    {"local application data, NT, application data without backslash", CSIDL_LOCAL_APPDATA, true,
     {{CSIDL_APPDATA, L"AppData"}}, nullptr, nullptr, 1,
     L"C:\\WINDOWS\\Profiles\\Administrator\\Local Settings\\Application Data"},
    {"local application data, other systems: as application data", CSIDL_LOCAL_APPDATA, false,
     {{CSIDL_APPDATA, kUserAppData}}, nullptr, nullptr, 1, L"C:\\WINDOWS\\Application Data"},
    {"profile from the shell", CSIDL_PROFILE, true,
     {{CSIDL_PROFILE, L"C:\\Users\\u"}, {CSIDL_APPDATA, kUserAppData}}, nullptr, nullptr, 1,
     L"C:\\Users\\u"},
    {"profile above application data", CSIDL_PROFILE, true, {{CSIDL_APPDATA, kUserAppData}},
     nullptr, nullptr, 1, L"C:\\Documents and Settings\\User1"},
    {"profile, application data without backslash", CSIDL_PROFILE, true,
     {{CSIDL_APPDATA, L"AppData"}}, nullptr, nullptr, 1, L"c:\\"},
    {"profile, NT, nothing named", CSIDL_PROFILE, true, {}, nullptr, nullptr, 1, L"c:\\"},
    {"profile, other systems: the Windows folder", CSIDL_PROFILE, false,
     {{CSIDL_APPDATA, kUserAppData}}, nullptr, nullptr, 1, L"C:\\WINDOWS"},

    // Shell folders without a fallback, and numbers beside the pseudo range.
    {"documents from the shell", CSIDL_PERSONAL, true, {{CSIDL_PERSONAL, L"C:\\Users\\u\\Docs"}},
     nullptr, nullptr, 1, L"C:\\Users\\u\\Docs"},
    {"documents not named", CSIDL_PERSONAL, true, {{CSIDL_PERSONAL, nullptr}}, nullptr, nullptr, 0,
     nullptr},
    {"below the pseudo range", 0x80000000, true, {}, L"C:\\Program Files", nullptr, 0, nullptr},
    {"above the pseudo range", 0x80000009, true, {}, L"C:\\Program Files", nullptr, 0, nullptr},
};

TEST(ResolveFolder, EveryNumberAndFallback) {
  for (const FolderCase& c : kCases) {
    SCOPED_TRACE(c.what);
    // Built inside the loop so that its destructor restores NtPlatform and drops the resolved
    // protected folders before the next row starts.
    ScriptedSystem system(c.nt);
    system.Shell(c.shell);
    // A null from the row passes straight through, as Value stores nothing for it.
    system.Value(L"ProgramFilesDir", c.programFiles);
    system.Value(L"CommonFilesDir", c.commonFiles);
    // Old text in the buffer exposes a call that reports success without writing a path.
    WCHAR buffer[260] = L"stale";
    // A wrong result ends the whole test here, so later rows are not tried; a wrong path below is
    // only recorded and the loop goes on.
    ASSERT_EQ(c.result, ResolveFolder(buffer, c.folder));
    // Rows that expect 0 carry a null path, and what the buffer then holds is left open.
    if (c.result) {
      EXPECT_STREQ(c.path, buffer);
    }
  }
}

TEST(ResolveFolder, ProgramFilesNeverReadsCommonFiles) {
  // No value is scripted, so the lookup fails at the point where a fallback to another value would
  // show itself.
  ScriptedSystem system(true);
  WCHAR buffer[260];
  EXPECT_EQ(0, ResolveFolder(buffer, FOLDER_PROGRAM_FILES));
  // The log also holds names that were not found, so this demands exactly one query: a second read
  // of any value, even the same one, would fail the comparison.
  EXPECT_EQ(std::vector<std::wstring>{L"ProgramFilesDir"}, system.valuesRead());
}

TEST(ResolveFolder, RegistryKeyThatCannotBeOpened) {
  ScriptedSystem system(true);
  // Both values are present, so the zeros below must come from the key that cannot be opened and
  // not from missing data.
  system.Value(L"ProgramFilesDir", L"C:\\Program Files");
  system.Value(L"CommonFilesDir", L"C:\\Program Files\\Common Files");
  // The script replaces the query but not the opening of the key, so the failure is added
  // separately. It has to last for both ResolveFolder calls below.
  testing_support::FailCall<&SystemOperations::RegOpenKeyEx> fail(1, ERROR_ACCESS_DENIED,
                                                                  ERROR_ACCESS_DENIED, -1);
  WCHAR buffer[260];
  EXPECT_EQ(0, ResolveFolder(buffer, FOLDER_PROGRAM_FILES));
  EXPECT_EQ(0, ResolveFolder(buffer, FOLDER_COMMON_FILES));
  // An empty log shows that no value was queried once opening the key had failed.
  EXPECT_TRUE(system.valuesRead().empty());
}

// A path that does not fit 260 characters is never cut: the folder counts as
// not resolved (and no fallback names a different folder in its stead). A
// failed folder call or a registry value without a terminator likewise.
TEST(ResolveFolder, NoCutPathsAndNoUnterminatedText) {
  // These strings must outlive the table below, which keeps only their c_str pointers. Each fits
  // 260 characters by itself, so only the path derived from it is too long: here
  // \Microsoft\Internet Explorer\Quick Launch adds 41 to 230.
  const std::wstring longAppData = LongPath(230);                              // + Quick Launch: 271
  // \Common Files adds 13 characters to 250. The row leaves CommonFilesDir missing, which forces
  // this derivation.
  const std::wstring longProgramFiles = LongPath(250);                         // + Common Files: 263
  // The path has 257 characters. Removing \U\Application Data leaves 238, and \All
  // Users\Application Data adds 27.
  const std::wstring deepProfile = LongPath(238) + L"\\U\\Application Data";  // beside: 265
  struct {
    const char* what;
    FolderId folder;
    // Scripted as the answer for CSIDL_APPDATA; null leaves the shell without any answer.
    const wchar_t* appData;
    const wchar_t* programFiles;
    bool unterminated;
    bool windowsFails;
  } cases[] = {
      {"quick launch", FOLDER_QUICK_LAUNCH, longAppData.c_str(), nullptr, false, false},
      {"common files", FOLDER_COMMON_FILES, nullptr, longProgramFiles.c_str(), false, false},
      {"common application data", CSIDL_COMMON_APPDATA, deepProfile.c_str(), nullptr, false, false},
      {"program files unterminated", FOLDER_PROGRAM_FILES, nullptr, nullptr, true, false},
      {"windows", FOLDER_WINDOWS, nullptr, nullptr, false, true},
      {"application data below windows", CSIDL_APPDATA, nullptr, nullptr, false, true},
      {"all users below windows", FOLDER_ALL_USERS, nullptr, nullptr, false, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // NT is needed for the deep profile row: on other systems the common folders are placed below
    // the Windows folder and application data is not used.
    ScriptedSystem system(true);
    if (c.appData) system.Shell(CSIDL_APPDATA, c.appData);
    system.Value(L"ProgramFilesDir", c.programFiles);
    // 520 bytes are 260 wide characters, which fill a buffer of that size completely and leave no
    // place for a terminator.
    if (c.unterminated) system.UnterminatedValue(L"ProgramFilesDir", 520);
    // The last two rows name no shell folder, so their fallback needs the Windows folder and has
    // to fail along with it.
    if (c.windowsFails) system.Windows(nullptr);
    WCHAR buffer[260];
    EXPECT_EQ(0, ResolveFolder(buffer, c.folder));
  }

  // Just fitting is fine: 259 characters with the terminator in the last place.
  ScriptedSystem system(true);
  // With its terminator this value also takes 520 bytes, as many as the unterminated one above.
  // The two differ in their last character and not in size, so a check of the size alone could not
  // tell them apart.
  const std::wstring fits = LongPath(259);
  system.Value(L"ProgramFilesDir", fits.c_str());
  WCHAR buffer[260];
  ASSERT_EQ(1, ResolveFolder(buffer, FOLDER_PROGRAM_FILES));
  EXPECT_EQ(fits, buffer);
}

// Against the real shell and registry of the prefix.
TEST(ResolveFolder, RealSystem) {
  // Declared before SelectSystemApi so that its destructor runs however the test ends, including
  // an early return from an ASSERT.
  testing_support::ScopedSystemApiTable restore;
  SelectSystemApi();
  WCHAR buffer[260], expected[MAX_PATH];
  ASSERT_EQ(1, ResolveFolder(buffer, FOLDER_TEMP));
  GetTempPathW(MAX_PATH, expected);
  EXPECT_STREQ(expected, buffer);
  // Checked apart from the comparison because the backslash is part of the result for this folder;
  // the system folder below comes without one.
  EXPECT_EQ(L'\\', buffer[wcslen(buffer) - 1]);

  ASSERT_EQ(1, ResolveFolder(buffer, FOLDER_SYSTEM));
  GetSystemDirectoryW(expected, MAX_PATH);
  EXPECT_STREQ(expected, buffer);

  // An ordinary shell number with no row in the scripted table, answered here by the real shell.
  ASSERT_EQ(1, ResolveFolder(buffer, CSIDL_FONTS));
  ASSERT_EQ(S_OK, SHGetFolderPathW(nullptr, CSIDL_FONTS, nullptr, SHGFP_TYPE_CURRENT, expected));
  EXPECT_STREQ(expected, buffer);

  // Numbers beside the pseudo range go to the shell as they are.
  for (FolderId number : {0x80000000u, 0x80000009u}) {
    SCOPED_TRACE(number);
    LPITEMIDLIST list = nullptr;
    // Repeats the two shell steps to learn whether this system names the number. The && chain
    // yields 0 or 1, which can be compared with ResolveFolder directly, and expected is filled
    // only if the list was obtained.
    int named = SUCCEEDED(SHGetSpecialFolderLocation(nullptr, static_cast<int>(number), &list)) &&
                list && SHGetPathFromIDListW(list, expected);
    // list starts as null and CoTaskMemFree accepts null, so no check is needed when the shell
    // gave nothing.
    CoTaskMemFree(list);
    // Either outcome is accepted as long as both agree, unlike the scripted rows for these
    // numbers, where the shell names nothing and the result must be 0.
    ASSERT_EQ(named, ResolveFolder(buffer, number));
    if (named) {
      EXPECT_STREQ(expected, buffer);
    }
  }
}

}  // namespace
