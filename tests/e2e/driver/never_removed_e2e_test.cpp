// What the real uninstaller refuses to act on, each shown with a quiet run of
// the real program on real links that the build makes (Unix symbolic links to
// folders, which Wine lists as reparse points): a link in the middle of a
// listed file's folder, of a folder item's folder, of a tree's folder; a tree
// pattern that matches only a short name; file and item folders that are
// neither relative to the installation folder nor absolute, with the program
// started from another current folder. Beside each, a listed file goes, so a
// run that removed nothing would show. And the clean-up mode's deletion
// through a link.
#include <gtest/gtest.h>
#include <windows.h>

#include <algorithm>
#include <string>
#include <vector>

#include "builder/manifest/manifest.h"
#include "builder/manifest/payload_writer.h"
#include "builder/stub/stub.h"
#include "tests/unit/support/test_support.h"

namespace {

using namespace testing_support;

// The fixture the build makes: root\app\bin, root\menu and
// root\appdata\Vendor are links to root\outside.
struct Fixture {
  std::wstring root = BuildPath(L"tests\\e2e\\driver\\never-removed");
  std::wstring app = root + L"\\app", outside = root + L"\\outside", elsewhere = root + L"\\elsewhere";
};

// A JSON string of a Windows path.
std::string Json(const std::wstring& text) {
  std::string out = "\"";
  for (char c : Narrow(text)) {
    if (c == '\\' || c == '"') out += '\\';
    out += c;
  }
  return out + "\"";
}

struct Scenario {
  const char* name;
  // The manifest's lists besides the control file .\own.dll.
  std::string files, items, trees;
  std::vector<std::wstring> make;  // files made before the run, below root
  std::vector<std::wstring> stay;  // of those, the ones that must stay
  bool fromElsewhere = false;      // started with root\elsewhere as the current folder
  long code = 1603;                // the exit code: a refused entry is one the run left
};

std::vector<Scenario> Scenarios(const Fixture& fx) {
  const std::wstring menu = fx.root + L"\\menu\\Programs\\Vendor";
  return {
      {"LinkInAListedFilesFolder",
       R"({ "folder": ".\\bin", "name": "core.dll" })", "", "",
       {L"outside\\core.dll"},
       {L"outside\\core.dll"}},
      {"LinkInAFolderItemsFolder", "",
       R"({ "depth": 1, "folder": )" + Json(menu) + R"(, "item": "App.lnk" })", "",
       {L"outside\\Programs\\Vendor\\App.lnk"},
       {L"outside\\Programs\\Vendor\\App.lnk"}},
      {"LinkInATreesFolder", "", "", R"("#InstallDir#\\..\\appdata\\Vendor\\App\\*.*")",
       {L"outside\\App\\data.txt", L"outside\\App\\cache\\c.bin"},
       {L"outside\\App\\data.txt", L"outside\\App\\cache\\c.bin"}},
      {"PatternMatchingAShortNameOnly", "", "", R"("logs\\*.htm")",
       {L"app\\logs\\old.htm", L"app\\logs\\user report.html", L"app\\logs\\notes.htm_backup"},
       {L"app\\logs\\user report.html", L"app\\logs\\notes.htm_backup"},
       false,
       0},  // files that do not match stay by design
      {"FoldersThatAreNotAnchored",
       R"({ "folder": "lib", "name": "helper.dll" }, { "folder": "", "name": "main.dll" })",
       R"({ "depth": 0, "folder": "Shortcuts", "item": "App.lnk" })", "",
       {L"elsewhere\\lib\\helper.dll", L"elsewhere\\main.dll", L"elsewhere\\Shortcuts\\App.lnk"},
       {L"elsewhere\\lib\\helper.dll", L"elsewhere\\main.dll", L"elsewhere\\Shortcuts\\App.lnk"},
       true},
  };
}

// Makes the folders of a path below root, then the file.
bool MakeFile(const std::wstring& root, const std::wstring& relative) {
  for (size_t at = relative.find(L'\\'); at != std::wstring::npos; at = relative.find(L'\\', at + 1))
    CreateDirectoryW((root + L"\\" + relative.substr(0, at)).c_str(), nullptr);
  return WriteTextFile(root + L"\\" + relative, "x");
}

class NeverRemoved : public ::testing::TestWithParam<int> {};

TEST_P(NeverRemoved, LeavesWhatIsNotMeant) {
  Fixture fx;
  const Scenario s = Scenarios(fx)[GetParam()];
  SCOPED_TRACE(s.name);
  for (const wchar_t* link : {L"\\app\\bin", L"\\menu", L"\\appdata\\Vendor"}) {
    DWORD a = GetFileAttributesW((fx.root + link).c_str());
    ASSERT_TRUE(a != INVALID_FILE_ATTRIBUTES && (a & FILE_ATTRIBUTE_REPARSE_POINT))
        << "the build makes the link " << Narrow(link);
  }
  for (const std::wstring& file : s.make) ASSERT_TRUE(MakeFile(fx.root, file)) << Narrow(file);
  ASSERT_TRUE(MakeFile(fx.root, L"app\\own.dll"));

  std::string files = R"({ "folder": ".", "name": "own.dll" })";
  if (!s.files.empty()) files += ", " + s.files;
  builder::Manifest manifest = builder::ParseManifest(
      R"({ "messages": { "caption": "Never Removed" }, "files": [ )" + files +
      R"( ], "folder-items": [ )" + s.items + R"( ], "folder-trees": [ )" + s.trees + " ] }");
  const std::wstring exe = fx.app + L"\\uninstall.exe";
  builder::WriteFileBytes(
      Narrow(exe), builder::BuildUninstaller(builder::ReadFileBytes(Narrow(UninstallerPath())),
                                             builder::WritePayload(manifest), "uninstall.exe"));

  WCHAR saved[MAX_PATH];
  GetCurrentDirectoryW(MAX_PATH, saved);
  CreateDirectoryW(fx.elsewhere.c_str(), nullptr);
  if (s.fromElsewhere) SetCurrentDirectoryW(fx.elsewhere.c_str());
  const long code = RunProgram(L"\"" + exe + L"\" /S");
  SetCurrentDirectoryW(saved);
  EXPECT_EQ(s.code, code);

  EXPECT_FALSE(FileExists(fx.app + L"\\own.dll")) << "the run removed nothing";
  for (const std::wstring& file : s.make) {
    const bool stays = std::find(s.stay.begin(), s.stay.end(), file) != s.stay.end();
    EXPECT_EQ(stays, FileExists(fx.root + L"\\" + file)) << Narrow(file);
  }
  for (const std::wstring& file : s.make) DeleteFileW((fx.root + L"\\" + file).c_str());
  DeleteFileW(exe.c_str());
}

INSTANTIATE_TEST_SUITE_P(Scenarios, NeverRemoved, ::testing::Range(0, 5),
                         [](const auto& info) {
                           return std::string(Scenarios(Fixture())[info.param].name);
                         });

// The clean-up mode (option D, which the temporary copy is started with)
// removes as every entry is removed: a file named through a link on the way
// stays, and so does the link's folder.
TEST(CleanUpMode, DeletesNothingThroughALink) {
  Fixture fx;
  ASSERT_TRUE(MakeFile(fx.root, L"outside\\uninstall.exe"));
  EXPECT_EQ(0, RunProgram(L"\"" + UninstallerPath() + L"\" /D\"" + fx.app +
                          L"\\bin\\uninstall.exe\""));
  EXPECT_TRUE(FileExists(fx.outside + L"\\uninstall.exe")) << "deleted through the link";
  EXPECT_NE(INVALID_FILE_ATTRIBUTES, GetFileAttributesW((fx.app + L"\\bin").c_str()));
  DeleteFileW((fx.outside + L"\\uninstall.exe").c_str());
}

}  // namespace
