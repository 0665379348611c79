// The system's views as the uninstaller sees them. An x86 program on 64-bit
// Windows (WOW64) finds #System# redirected to the 32-bit system folder
// (SysWOW64), #Program Files# and #CommonFiles# as the x86 folders and
// HKLM\Software as the 32-bit view, where a 32-bit installer wrote; an x86_64
// program sees the native ones. Whatever the other view holds under the same
// names stays. In a 32-bit prefix there is no other view, and the runs check
// the uninstaller's own view alone.
#include <gtest/gtest.h>
#include <shlobj.h>
#include <windows.h>

#include <cstdlib>
#include <string>

#include "tests/e2e/driver/sample_installation.h"
#include "tests/e2e/driver/window_driver.h"
#include "tests/unit/support/test_support.h"

namespace {

using namespace e2e;
using testing_support::FileExists;
using testing_support::FolderExists;
using testing_support::Narrow;

constexpr wchar_t kSharedDlls[] = L"Software\\Microsoft\\Windows\\CurrentVersion\\SharedDLLs";
constexpr wchar_t kCurrentVersion[] = L"Software\\Microsoft\\Windows\\CurrentVersion";
constexpr wchar_t kUninstall[] = L"Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\";

bool Wow64() {
  BOOL wow64 = FALSE;
  return IsWow64Process(GetCurrentProcess(), &wow64) && wow64;
}

// The view this program does not see by default, or 0 where there is none.
REGSAM OtherView() {
  if (sizeof(void*) == 8) return KEY_WOW64_32KEY;
  return Wow64() ? KEY_WOW64_64KEY : 0;
}

// A value under HKEY_LOCAL_MACHINE in the given view (0: the program's own),
// in value (at most size bytes); false when it cannot be read.
bool ReadMachineValue(const wchar_t* path, const wchar_t* name, REGSAM view, void* value, DWORD size) {
  HKEY key;
  if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, path, 0, KEY_QUERY_VALUE | view, &key) != ERROR_SUCCESS)
    return false;
  LONG r = RegQueryValueExW(key, name, nullptr, nullptr, static_cast<BYTE*>(value), &size);
  RegCloseKey(key);
  return r == ERROR_SUCCESS;
}

std::wstring MachineText(const wchar_t* key, const wchar_t* value, REGSAM view) {
  WCHAR text[MAX_PATH + 1] = {};
  return ReadMachineValue(key, value, view, text, MAX_PATH * sizeof(WCHAR)) ? text : L"";
}

void DeleteCount(const std::wstring& path, REGSAM view) {
  HKEY key;
  if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, kSharedDlls, 0, KEY_SET_VALUE | view, &key) != ERROR_SUCCESS)
    return;
  RegDeleteValueW(key, path.c_str());
  RegCloseKey(key);
}

bool MakeKey(const std::wstring& path, REGSAM view) {
  HKEY key;
  if (RegCreateKeyExW(HKEY_LOCAL_MACHINE, path.c_str(), 0, nullptr, 0, KEY_SET_VALUE | view, nullptr,
                      &key, nullptr) != ERROR_SUCCESS)
    return false;
  LONG r = RegSetValueExW(key, L"Path", 0, REG_SZ, reinterpret_cast<const BYTE*>(L"x"), 2 * sizeof(WCHAR));
  RegCloseKey(key);
  return r == ERROR_SUCCESS;
}

bool HasKey(const std::wstring& path, REGSAM view) {
  HKEY key;
  if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, path.c_str(), 0, KEY_READ | view, &key) != ERROR_SUCCESS)
    return false;
  RegCloseKey(key);
  return true;
}

void DeleteKey(const std::wstring& path, REGSAM view) { RegDeleteKeyExW(HKEY_LOCAL_MACHINE, path.c_str(), view, 0); }

// The system folder of the other view, as this program reaches it.
std::wstring OtherSystemFolder() {
  WCHAR path[MAX_PATH] = {};
  if (sizeof(void*) == 8) return GetSystemWow64DirectoryW(path, MAX_PATH) ? path : L"";
  GetWindowsDirectoryW(path, MAX_PATH);
  return Wow64() ? std::wstring(path) + L"\\Sysnative" : L"";
}

std::wstring SystemFolder() {
  WCHAR path[MAX_PATH] = {};
  GetSystemDirectoryW(path, MAX_PATH);
  return path;
}

std::string Json(const std::wstring& text) {
  std::string out;
  for (char c : Narrow(text)) out += c == '\\' ? std::string("\\\\") : std::string(1, c);
  return out;
}

DWORD RunQuietly(const std::wstring& uninstaller) {
  UninstallerProcess run(uninstaller, L"/S");
  if (!run.started()) {
    ADD_FAILURE() << "error " << run.start_error();
    return UninstallerProcess::kNoExit;
  }
  std::vector<SeenDialog> seen;
  DWORD code = RunWithoutWindows(run, &seen);
  EXPECT_TRUE(seen.empty()) << Describe(seen);
  return code;
}

// What the test made: a folder with app.exe or engine.dll in it; a key with
// its Settings subkey, and an uninstall entry.
void RemoveMade(const std::wstring& folder) {
  DeleteFileW((folder + L"\\app.exe").c_str());
  DeleteFileW((folder + L"\\engine.dll").c_str());
  RemoveDirectoryW(folder.c_str());
}
void RemoveMade(const std::wstring& key, const std::wstring& entry, REGSAM view) {
  DeleteKey(key + L"\\Settings", view);
  DeleteKey(key, view);
  DeleteKey(entry, view);
}

class Views : public OwnPayload {
 protected:
  void SetUp() override {
    // The wow64 flavour runs the x86 program on 64-bit Windows: it must be so.
    const char* flavour = std::getenv("UNINST_WINE_X86_FLAVOUR");
    if (sizeof(void*) == 4 && flavour && std::string(flavour) == "wow64") {
      ASSERT_TRUE(Wow64());
    }
    name_ = L"UninstTest Views " + std::to_wstring(GetCurrentProcessId());
  }
  std::wstring name_;
};

// A shared library under #System#: removed when its count reaches zero, kept
// with its count lowered when another program counts on it. Its count is in
// the view the installer of the same bitness wrote; a file of the same name
// in the other view's system folder, and its count there, stay.
TEST_F(Views, SharedLibraryInTheSystemFolder) {
  const std::wstring file = name_ + L".dll", own = SystemFolder() + L"\\" + file,
                     other = OtherSystemFolder().empty() ? L"" : OtherSystemFolder() + L"\\" + file;
  if (Wow64()) {
    WCHAR redirected[MAX_PATH] = {};
    ASSERT_TRUE(GetSystemWow64DirectoryW(redirected, MAX_PATH));
    ASSERT_TRUE(testing_support::WriteTextFile(own, "probe"));
    EXPECT_TRUE(FileExists(std::wstring(redirected) + L"\\" + file)) << "#System# lands in SysWOW64";
    EXPECT_FALSE(FileExists(other)) << "and not in the native system folder";
    DeleteFileW(own.c_str());
  }
  struct Row {
    const char* name;
    DWORD count;  // before the run
    bool goes;
  } rows[] = {{"LastCount", 1, true}, {"AnotherProgramCounts", 2, false}};
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    ASSERT_TRUE(testing_support::WriteTextFile(own, "shared library"));
    ASSERT_TRUE(SetSharedCount(own, row.count, 0));
    if (!other.empty()) {
      ASSERT_TRUE(testing_support::WriteTextFile(other, "the other view's"));
      ASSERT_TRUE(SetSharedCount(own, 7, OtherView()));
    }
    Build(R"({"messages": {"caption": "Views"},
              "files": [{"folder": "#System#", "name": ")" + Narrow(file) + R"(", "flags": ["shared"]}]})");
    EXPECT_EQ(0u, RunQuietly(uninstaller()));

    EXPECT_EQ(!row.goes, FileExists(own));
    EXPECT_EQ(row.goes ? -1 : static_cast<long>(row.count - 1), SharedCount(own, 0));
    if (!other.empty()) {
      EXPECT_TRUE(FileExists(other)) << Narrow(other);
      EXPECT_EQ(7, SharedCount(own, OtherView())) << "the other view's count";
      DeleteFileW(other.c_str());
      DeleteCount(own, OtherView());
    }
    DeleteFileW(own.c_str());
    DeleteCount(own, 0);
  }
}

// #Program Files# and #CommonFiles# are this program's (the x86 folders under
// WOW64), HKLM\Software and the uninstall entry its view's. The other view's
// folders and keys of the same names stay.
TEST_F(Views, FoldersAndKeysOfItsOwnView) {
  const bool x64 = sizeof(void*) == 8;
  const std::wstring files = MachineText(kCurrentVersion, L"ProgramFilesDir", 0),
                     common = MachineText(kCurrentVersion, L"CommonFilesDir", 0);
  ASSERT_FALSE(files.empty() || common.empty());
  WCHAR shell[MAX_PATH] = {};
  ASSERT_TRUE(SUCCEEDED(SHGetFolderPathW(nullptr, CSIDL_PROGRAM_FILES, nullptr, 0, shell)));
  EXPECT_EQ(files, shell);
  std::wstring otherFiles, otherCommon;
  if (OtherView()) {
    // Each view names its own folders, the x86 ones with " (x86)".
    otherFiles = MachineText(kCurrentVersion, L"ProgramFilesDir", OtherView());
    otherCommon = MachineText(kCurrentVersion, L"CommonFilesDir", OtherView());
    ASSERT_FALSE(otherFiles.empty() || otherCommon.empty());
    EXPECT_NE(files, otherFiles);
    EXPECT_EQ(!x64, files.find(L"(x86)") != std::wstring::npos) << Narrow(files);
  }
  const std::wstring app = files + L"\\" + name_, shared = common + L"\\" + name_;
  const std::wstring key = L"Software\\" + name_, entry = kUninstall + name_;
  for (const std::wstring& folder : {app, shared}) ASSERT_TRUE(CreateDirectoryW(folder.c_str(), nullptr));
  ASSERT_TRUE(testing_support::WriteTextFile(app + L"\\app.exe", "app"));
  ASSERT_TRUE(testing_support::WriteTextFile(shared + L"\\engine.dll", "engine"));
  ASSERT_TRUE(MakeKey(key + L"\\Settings", 0) && MakeKey(entry, 0));
  std::wstring otherApp, otherShared;
  if (OtherView()) {
    otherApp = otherFiles + L"\\" + name_;
    otherShared = otherCommon + L"\\" + name_;
    for (const std::wstring& folder : {otherApp, otherShared})
      ASSERT_TRUE(CreateDirectoryW(folder.c_str(), nullptr));
    ASSERT_TRUE(testing_support::WriteTextFile(otherApp + L"\\app.exe", "the other view's"));
    ASSERT_TRUE(testing_support::WriteTextFile(otherShared + L"\\engine.dll", "the other view's"));
    ASSERT_TRUE(MakeKey(key + L"\\Settings", OtherView()) && MakeKey(entry, OtherView()));
  }

  const std::string n = Narrow(name_);
  Build(R"({"messages": {"caption": "Views"},
            "files": [{"folder": "#Program Files#\\)" + n + R"(", "name": "app.exe"},
                      {"folder": "#CommonFiles#\\)" + n + R"(", "name": "engine.dll"}],
            "registry": [{"root": "HKLM", "path": ")" + Json(key) + R"("},
                         {"root": "HKLM", "path": ")" + Json(entry) + R"("}]})");
  EXPECT_EQ(0u, RunQuietly(uninstaller()));

  EXPECT_FALSE(FolderExists(app)) << "emptied and pruned";
  EXPECT_FALSE(FolderExists(shared)) << "emptied and pruned";
  EXPECT_FALSE(HasKey(key, 0));
  EXPECT_FALSE(HasKey(entry, 0));
  if (OtherView()) {
    EXPECT_TRUE(FileExists(otherApp + L"\\app.exe"));
    EXPECT_TRUE(FileExists(otherShared + L"\\engine.dll"));
    EXPECT_TRUE(HasKey(key + L"\\Settings", OtherView()));
    EXPECT_TRUE(HasKey(entry, OtherView()));
    for (const std::wstring& folder : {otherApp, otherShared}) RemoveMade(folder);
  }
  for (const std::wstring& folder : {app, shared}) RemoveMade(folder);
  for (REGSAM view : {REGSAM(0), OtherView()}) RemoveMade(key, entry, view);
}

}  // namespace
