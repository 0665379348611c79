// Entries whose folders are written with macros, as an installer author
// writes them to build and sign the uninstaller ahead of time: shortcut
// folders under the user's and all users' Start-menu programs and a shared
// file under the common files folder, found on this machine at run time; and
// fonts, whose registration values name a file by where it is.
#include <gtest/gtest.h>
#include <shlobj.h>
#include <windows.h>

#include <string>

#include "tests/e2e/driver/sample_installation.h"
#include "tests/e2e/driver/window_driver.h"
#include "tests/unit/removal/font_cases.h"
#include "tests/unit/support/test_support.h"

namespace {

using namespace e2e;
using testing_support::FileExists;
using testing_support::FolderExists;

std::wstring ShellFolder(int csidl) {
  WCHAR path[MAX_PATH] = {};
  return SUCCEEDED(SHGetFolderPathW(nullptr, csidl | CSIDL_FLAG_CREATE, nullptr, 0, path)) ? path
                                                                                          : L"";
}

std::wstring CommonFiles() {
  WCHAR path[MAX_PATH] = {};
  DWORD size = sizeof path;
  return RegGetValueW(HKEY_LOCAL_MACHINE, L"Software\\Microsoft\\Windows\\CurrentVersion",
                      L"CommonFilesDir", RRF_RT_REG_SZ, nullptr, path, &size) == ERROR_SUCCESS
             ? path
             : L"";
}

TEST_F(OwnPayload, FoldersLedByMacrosFollowTheMachine) {
  const std::wstring name = L"Macro Test " + std::to_wstring(GetCurrentProcessId());
  const std::wstring programs = ShellFolder(CSIDL_PROGRAMS),
                     allPrograms = ShellFolder(CSIDL_COMMON_PROGRAMS), common = CommonFiles();
  ASSERT_FALSE(programs.empty() || allPrograms.empty() || common.empty());
  const std::wstring mine = programs + L"\\" + name, everyone = allPrograms + L"\\" + name,
                     shared = common + L"\\" + name;
  for (const std::wstring& folder : {mine, everyone, shared})
    ASSERT_TRUE(CreateDirectoryW(folder.c_str(), nullptr)) << testing_support::Narrow(folder);
  ASSERT_TRUE(testing_support::WriteTextFile(mine + L"\\Editor.lnk", "link"));
  ASSERT_TRUE(testing_support::WriteTextFile(everyone + L"\\Editor.lnk", "link"));
  ASSERT_TRUE(testing_support::WriteTextFile(shared + L"\\engine.dll", "dll"));
  ASSERT_TRUE(SetSharedCount(shared + L"\\engine.dll", 1));

  const std::string n = testing_support::Narrow(name);
  Build(R"({"messages": {"caption": "Macro folders"},
            "files": [{"folder": "#CommonFiles#\\)" + n + R"(", "name": "engine.dll",
                       "flags": ["shared"]}],
            "folder-items": [{"folder": "#Programs#\\)" + n + R"(", "item": "Editor.lnk"},
                             {"folder": "#AllUsersPrograms#\\)" + n + R"(", "item": "Editor.lnk"}]})");
  UninstallerProcess run(uninstaller(), L"/S");
  ASSERT_TRUE(run.started()) << "error " << run.start_error();
  std::vector<SeenDialog> seen;
  EXPECT_EQ(0u, RunWithoutWindows(run, &seen)) << Describe(seen);

  EXPECT_FALSE(FolderExists(mine));
  EXPECT_FALSE(FolderExists(everyone));
  EXPECT_FALSE(FileExists(shared + L"\\engine.dll"));
  EXPECT_FALSE(FolderExists(shared)) << "emptied by pruning";
  EXPECT_EQ(-1, SharedCount(shared + L"\\engine.dll"));
  // The machine's folders themselves stay.
  for (const std::wstring& folder : {programs, allPrograms, common})
    EXPECT_TRUE(FolderExists(folder)) << testing_support::Narrow(folder);
}

// The system's own links are followed: this Wine makes the user's Desktop a
// link to the Linux home folder, as a relocated profile folder is on Windows.
// A file and a folder item written under #Desktop# go, with the folder the
// item was in; the Desktop stays. An absolute entry through the same link is
// refused: the user owns it, and no macro vouches for it.
TEST_F(OwnPayload, TheSystemsOwnLinksAreFollowed) {
  const std::wstring desktop = ShellFolder(CSIDL_DESKTOPDIRECTORY);
  ASSERT_FALSE(desktop.empty());
  const DWORD attributes = GetFileAttributesW(desktop.c_str());
  ASSERT_TRUE(attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_REPARSE_POINT))
      << "this Wine's Desktop is no link: the case does not arise";
  const std::wstring name = L"Link Test " + std::to_wstring(GetCurrentProcessId());
  const std::wstring file = desktop + L"\\" + name + L".lnk", folder = desktop + L"\\" + name,
                     absolute = desktop + L"\\" + name + L" absolute.txt";
  ASSERT_TRUE(CreateDirectoryW(folder.c_str(), nullptr));
  ASSERT_TRUE(testing_support::WriteTextFile(file, "link"));
  ASSERT_TRUE(testing_support::WriteTextFile(folder + L"\\Editor.lnk", "link"));
  ASSERT_TRUE(testing_support::WriteTextFile(absolute, "stays"));

  const std::string n = testing_support::Narrow(name);
  std::string desktopJson;
  for (char c : testing_support::Narrow(desktop)) desktopJson += c == '\\' ? std::string("\\\\") : std::string(1, c);
  Build(R"({"messages": {"caption": "Linked desktop"},
            "files": [{"folder": "#Desktop#", "name": ")" + n + R"(.lnk"},
                      {"folder": ")" + desktopJson + R"(", "name": ")" + n + R"( absolute.txt"}],
            "folder-items": [{"folder": "#Desktop#\\)" + n + R"(", "item": "Editor.lnk"}]})");
  UninstallerProcess run(uninstaller(), L"/S");
  ASSERT_TRUE(run.started()) << "error " << run.start_error();
  std::vector<SeenDialog> seen;
  EXPECT_EQ(1603u, RunWithoutWindows(run, &seen)) << "the absolute entry is refused" << Describe(seen);

  EXPECT_FALSE(FileExists(file));
  EXPECT_FALSE(FolderExists(folder));
  EXPECT_TRUE(FileExists(absolute));
  EXPECT_TRUE(FolderExists(desktop));
  DeleteFileW(absolute.c_str());
}

// A font's registration value goes with the font only when it names that
// file. A bare file name names a file in the Fonts folder, so the copy there
// takes its value along; a private copy elsewhere that shares a system font's
// file name leaves the system font's value alone.
TEST_F(OwnPayload, FontValueNamesTheFileWhereItIs) {
  const std::wstring fonts = ShellFolder(CSIDL_FONTS);
  ASSERT_FALSE(fonts.empty());
  const std::wstring file = L"uninst-e2e-" + std::to_wstring(GetCurrentProcessId()) + L".ttf";
  const wchar_t kFontsKey[] = L"Software\\Microsoft\\Windows NT\\CurrentVersion\\Fonts";
  const wchar_t kValue[] = L"Uninst Test Sans (TrueType)";
  struct Case {
    const char* name;
    std::wstring folder;   // where the font file is
    std::string written;   // its folder as the manifest writes it
    bool valueGoes;
  };
  const Case cases[] = {
      {"FontsFolder", fonts, "#Windows#\\Fonts", true},
      {"PrivateCopy", folder_.path(), testing_support::Narrow(folder_.path()), false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::wstring path = c.folder + L"\\" + file;
    ASSERT_TRUE(testing_support::WriteTextFile(
        path, removal_test::FontBytes({{1, 4, "Uninst Test Sans"}})));
    ASSERT_EQ(ERROR_SUCCESS,
              RegSetKeyValueW(HKEY_LOCAL_MACHINE, kFontsKey, kValue, REG_SZ, file.c_str(),
                              static_cast<DWORD>((file.size() + 1) * sizeof(wchar_t))));
    std::string json = c.written;
    for (size_t at = 0; (at = json.find('\\', at)) != std::string::npos; at += 2)
      json.insert(at, 1, '\\');
    Build(R"({"messages": {"caption": "Fonts"},
              "files": [{"folder": ")" + json + R"(", "name": ")" +
          testing_support::Narrow(file) + R"(", "flags": ["font"]}]})");
    UninstallerProcess run(uninstaller(), L"/S");
    ASSERT_TRUE(run.started()) << "error " << run.start_error();
    std::vector<SeenDialog> seen;
    EXPECT_EQ(0u, RunWithoutWindows(run, &seen)) << Describe(seen);

    EXPECT_FALSE(FileExists(path));
    const bool stays = RegGetValueW(HKEY_LOCAL_MACHINE, kFontsKey, kValue, RRF_RT_REG_SZ,
                                    nullptr, nullptr, nullptr) == ERROR_SUCCESS;
    EXPECT_EQ(!c.valueGoes, stays);
    HKEY key;
    if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, kFontsKey, 0, KEY_SET_VALUE, &key) == ERROR_SUCCESS) {
      RegDeleteValueW(key, kValue);
      RegCloseKey(key);
    }
    DeleteFileW(path.c_str());
  }
}

}  // namespace
