// A log tree below a macro's folder, #AllUsersAppData#\<app>\Notes\Logs\*.*,
// run by the real uninstaller. The tree takes its own folder; without up-to
// the parents it empties stay behind, and with up-to the folder entries that
// the builder writes for them take them too, up to the macro's folder, which
// stays.
#include <gtest/gtest.h>
#include <shlobj.h>
#include <windows.h>

#include <string>

#include "builder/manifest/manifest.h"
#include "builder/manifest/payload_writer.h"
#include "builder/stub/stub.h"
#include "tests/unit/support/test_support.h"

namespace {

using namespace testing_support;

class TreeParentsRun : public ::testing::Test {
 protected:
  void SetUp() override {
    WCHAR common[MAX_PATH];
    ASSERT_EQ(S_OK, SHGetFolderPathW(nullptr, CSIDL_COMMON_APPDATA, nullptr, 0, common));
    common_ = common;
    name_ = L"Northwind-e2e-" + std::to_wstring(GetCurrentProcessId());
    for (const std::wstring& folder : {top(), notes(), logs()})
      ASSERT_TRUE(CreateDirectoryW(folder.c_str(), nullptr)) << Narrow(folder);
    for (const WCHAR* file : {L"\\12-16.log", L"\\12-17.log"})
      ASSERT_TRUE(WriteTextFile(logs() + file, "a day's log"));
    ASSERT_TRUE(CreateDirectoryW((root_ / L"app").c_str(), nullptr));
  }

  void TearDown() override {
    for (const WCHAR* file : {L"\\12-16.log", L"\\12-17.log"}) DeleteFileW((logs() + file).c_str());
    for (const std::wstring& folder : {logs(), notes(), top()}) RemoveDirectoryW(folder.c_str());
  }

  std::wstring top() const { return common_ + L"\\" + name_; }
  std::wstring notes() const { return top() + L"\\Notes"; }
  std::wstring logs() const { return notes() + L"\\Logs"; }

  // Builds the uninstaller with the tree (JSON) into the installation folder
  // and runs it as a quiet uninstall that leaves the uninstaller.
  long Uninstall(const std::string& tree) const {
    builder::Manifest manifest = builder::ParseManifest(
        R"({"application": "Northwind Notes", "folder-trees": [)" + tree + "]}");
    std::vector<uint8_t> stub = builder::ReadFileBytes(Narrow(UninstallerPath()));
    std::wstring exe = root_ / L"app\\uninstall.exe";
    builder::WriteFileBytes(
        Narrow(exe), builder::BuildUninstaller(stub, builder::WritePayload(manifest), "uninstall.exe"));
    return RunProgram(L"\"" + exe + L"\" /S");
  }

  std::string Tree() const { return "\"#AllUsersAppData#\\\\" + Narrow(name_) + "\\\\Notes\\\\Logs\\\\*.*\""; }

  TempFolder root_;
  std::wstring common_, name_;
};

TEST_F(TreeParentsRun, WithoutUpToTheEmptiedParentsStay) {
  ASSERT_EQ(0, Uninstall(Tree()));
  EXPECT_FALSE(FolderExists(logs()));
  EXPECT_TRUE(FolderExists(notes()));
  EXPECT_TRUE(FolderExists(top()));
}

TEST_F(TreeParentsRun, UpToTakesThemAndStopsAtTheMacrosFolder) {
  ASSERT_EQ(0, Uninstall(R"({"path": )" + Tree() + R"(, "up-to": "#AllUsersAppData#"})"));
  EXPECT_FALSE(FolderExists(logs()));
  EXPECT_FALSE(FolderExists(notes()));
  EXPECT_FALSE(FolderExists(top()));
  EXPECT_TRUE(FolderExists(common_));
}

}  // namespace
