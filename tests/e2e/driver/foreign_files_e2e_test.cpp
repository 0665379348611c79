// An application installed into a folder that already held the user's files
// (D:\Games, say). With a manifest that `scan` made of the staged application,
// a quiet run removes the application and leaves every file of the user's and
// the folder. With a "*.*" tree at the installation folder, which `check`
// warns about, the same run takes the user's files too: the test pins down
// exactly which.
#include <gtest/gtest.h>
#include <windows.h>

#include <algorithm>
#include <string>
#include <vector>

#include "builder/lint/lint.h"
#include "builder/manifest/manifest.h"
#include "builder/manifest/payload_writer.h"
#include "builder/scan.h"
#include "builder/stub/stub.h"
#include "tests/unit/support/test_support.h"

namespace {

using namespace testing_support;

// Every file and folder below folder, as paths relative to it, sorted.
void ListTree(const std::wstring& folder, const std::wstring& prefix,
              std::vector<std::wstring>* into) {
  WIN32_FIND_DATAW data;
  HANDLE find = FindFirstFileW((folder + L"\\*").c_str(), &data);
  if (find == INVALID_HANDLE_VALUE) return;
  do {
    std::wstring name = data.cFileName;
    if (name == L"." || name == L"..") continue;
    into->push_back(prefix + name);
    if (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)
      ListTree(folder + L"\\" + name, prefix + name + L"\\", into);
  } while (FindNextFileW(find, &data));
  FindClose(find);
}

std::vector<std::wstring> Tree(const std::wstring& folder) {
  std::vector<std::wstring> paths;
  ListTree(folder, L"", &paths);
  std::sort(paths.begin(), paths.end());
  return paths;
}

std::string Describe(const std::vector<std::wstring>& paths) {
  std::string text;
  for (const auto& path : paths) text += "\n  " + Narrow(path);
  return text.empty() ? " (nothing)" : text;
}

// What an installer does: copies the staged tree into the chosen folder.
bool CopyTree(const std::wstring& from, const std::wstring& to) {
  CreateDirectoryW(to.c_str(), nullptr);
  bool ok = true;
  for (const std::wstring& path : Tree(from)) {
    std::wstring source = from + L"\\" + path, target = to + L"\\" + path;
    if (FolderExists(source))
      ok = (CreateDirectoryW(target.c_str(), nullptr) || FolderExists(target)) && ok;
    else
      ok = CopyFileW(source.c_str(), target.c_str(), TRUE) && ok;
  }
  return ok;
}

class ForeignFiles : public ::testing::Test {
 protected:
  void SetUp() override {
    // The user's folder, with files, a game in a subfolder with its saves, a
    // read-only file and an empty folder.
    for (const WCHAR* folder : {L"", L"\\My Game", L"\\My Game\\saves", L"\\Empty"})
      ASSERT_TRUE(CreateDirectoryW((games_ + folder).c_str(), nullptr));
    for (const WCHAR* file : {L"\\notes.txt", L"\\budget.xls", L"\\My Game\\game.exe",
                              L"\\My Game\\saves\\slot1.sav", L"\\My Game\\manual.txt"})
      ASSERT_TRUE(WriteTextFile(games_ + file, "the user's"));
    ASSERT_TRUE(SetFileAttributesW((games_ + L"\\My Game\\manual.txt").c_str(),
                                   FILE_ATTRIBUTE_READONLY));
    users_ = Tree(games_);

    // The application as staged, with an empty folder for the logs it writes.
    std::wstring stage = root_ / L"stage";
    for (const WCHAR* folder : {L"", L"\\plugins", L"\\plugins\\lang", L"\\logs"})
      ASSERT_TRUE(CreateDirectoryW((stage + folder).c_str(), nullptr));
    for (const WCHAR* file : {L"\\editor.exe", L"\\readme.txt", L"\\plugins\\spell.dll",
                              L"\\plugins\\lang\\en.dat"})
      ASSERT_TRUE(WriteTextFile(stage + file, "the application's"));
    ASSERT_TRUE(CopyTree(stage, games_));
    // Run once: it writes a log.
    ASSERT_TRUE(WriteTextFile(games_ + L"\\logs\\today.log", "started"));

    manifest_ = builder::ParseManifest(R"({ "application": "Editor",
                                            "folder-trees": [ "logs\\*.*" ] })");
    builder::MergeFiles(manifest_, builder::ScanFolder(Narrow(stage), {}));
  }

  // Builds the uninstaller into the user's folder and runs it as a quiet
  // uninstall that leaves the uninstaller (no windows, no self-removal).
  // What check finds, but the warning that the scanned manifest lists no
  // uninstall key (it has no registry entries at all).
  std::vector<builder::Finding> Findings() const {
    std::vector<builder::Finding> findings = builder::CheckManifest(manifest_);
    findings.erase(std::remove_if(findings.begin(), findings.end(),
                                  [](const builder::Finding& f) { return f.location == "registry"; }),
                   findings.end());
    return findings;
  }

  long Uninstall() const {
    std::vector<uint8_t> stub = builder::ReadFileBytes(Narrow(UninstallerPath()));
    builder::WriteFileBytes(Narrow(games_ + L"\\uninstall.exe"),
                            builder::BuildUninstaller(stub, builder::WritePayload(manifest_),
                                                      "uninstall.exe"));
    return RunProgram(L"\"" + games_ + L"\\uninstall.exe\" /S");
  }

  TempFolder root_;
  std::wstring games_ = root_ / L"Games";
  std::vector<std::wstring> users_;  // the user's files and folders, before
  builder::Manifest manifest_;
};

TEST_F(ForeignFiles, AScannedManifestRemovesTheApplicationAndNothingOfTheUsers) {
  std::vector<builder::Finding> findings = Findings();
  EXPECT_TRUE(findings.empty()) << findings.size() << " findings, the first: "
                                << (findings.empty() ? "" : findings[0].text);

  ASSERT_EQ(0, Uninstall());
  std::vector<std::wstring> left = users_;
  left.push_back(L"uninstall.exe");  // /S keeps it
  std::sort(left.begin(), left.end());
  EXPECT_EQ(left, Tree(games_)) << "left:" << Describe(Tree(games_));
}

TEST_F(ForeignFiles, ATreeAtTheInstallationFolderTakesTheUsersFilesToo) {
  manifest_.folderTrees = {u"*.*"};
  std::vector<builder::Finding> findings = Findings();
  ASSERT_EQ(1u, findings.size());
  EXPECT_EQ(builder::Finding::kWarning, findings[0].severity);
  EXPECT_EQ("folder-trees[0]", findings[0].location);
  EXPECT_NE(std::string::npos,
            findings[0].text.find("deletes every file matching \"*.*\" in the installation folder"))
      << findings[0].text;

  // The tree could not take the read-only file and the running uninstaller:
  // the run says that it left something.
  ASSERT_EQ(1603, Uninstall());
  // Lost: every file of the user's but the read-only one, the folders left
  // empty, the empty folder. What stays: the folder, the read-only file and
  // the folder that holds it, and the running uninstaller, which cannot be
  // deleted.
  std::vector<std::wstring> left = {L"My Game", L"My Game\\manual.txt", L"uninstall.exe"};
  EXPECT_EQ(left, Tree(games_)) << "left:" << Describe(Tree(games_));
}

}  // namespace
