// The uninstaller removes itself: a confirmed or quiet run from a folder with
// a space in its name leaves neither the uninstaller nor its folder, through a copy of
// the stub in the temporary folder that is scheduled for deletion at restart.
// With /S or /X it stays.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "builder/manifest/manifest.h"
#include "builder/manifest/payload_writer.h"
#include "builder/scan.h"
#include "builder/stub/stub.h"
#include "tests/unit/support/test_support.h"

namespace {

using namespace testing_support;

// Each test builds an uninstaller from the stub and a small manifest in a temporary folder, runs
// it, then checks the disk and the registry's restart list. SetUp takes that list twice before the
// run, split into names for comparing and raw for restoring, and NewCopies reports what has been
// added since. TearDown deletes the scheduled copies before it writes the raw list back, because
// it finds them through the list. Self-removal may finish after the uninstaller has exited, so the
// tests poll for it.
const WCHAR kSessionManager[] = L"System\\CurrentControlSet\\Control\\Session Manager";
const WCHAR kPending[] = L"PendingFileRenameOperations";

// The system's restart list: source and target names, each ended by a zero.
std::vector<std::wstring> PendingRenames() {
  std::vector<std::wstring> names;
  HKEY key;
  if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, kSessionManager, 0, KEY_QUERY_VALUE, &key)) return names;
  DWORD size = 0;
  if (RegQueryValueExW(key, kPending, nullptr, nullptr, nullptr, &size) == ERROR_SUCCESS) {
    // The size is in bytes, so size / 2 counts characters; the extra zero ends the last name even
    // if the stored data does not. Eight bytes holding "x" and three zeros give "x" and two empty
    // names.
    std::wstring data(size / 2 + 1, L'\0');
    RegQueryValueExW(key, kPending, nullptr, nullptr, reinterpret_cast<BYTE*>(&data[0]), &size);
    for (size_t at = 0; at < size / 2;) {
      size_t end = data.find(L'\0', at);
      names.push_back(data.substr(at, end - at));
      at = end + 1;
    }
  }
  RegCloseKey(key);
  return names;
}

// An unreadable file comes back as an empty vector, which SetUp asserts against and which never
// equals the stub.
std::vector<uint8_t> ReadBytes(const std::wstring& path) {
  try {
    return builder::ReadFileBytes(Narrow(path));
  } catch (const std::exception&) {
    return {};
  }
}

// Checks every 50 ms and once more at the end, so 20000 means up to 401 checks; time spent inside
// done is not counted. done is a plain function pointer, so a lambda given here cannot capture and
// gets the path as its argument.
bool WaitUntil(bool (*done)(const std::wstring&), const std::wstring& path, DWORD ms) {
  for (DWORD waited = 0; waited < ms; waited += 50) {
    if (done(path)) return true;
    Sleep(50);
  }
  return done(path);
}

class SelfRemovalRun : public ::testing::Test {
 protected:
  void SetUp() override {
    app_ = root_ / L"My App Folder";
    ASSERT_TRUE(CreateDirectoryW(app_.c_str(), nullptr));
    ASSERT_TRUE(WriteTextFile(app_ + L"\\app.txt", "listed"));
    builder::Manifest manifest = builder::ParseManifest(R"({
      "messages": { "caption": "Self-removal test" },
      "files": [ { "folder": ".", "name": "app.txt" } ]
    })");
    stub_ = ReadBytes(UninstallerPath());
    ASSERT_FALSE(stub_.empty());
    // The manifest lists only app.txt, so the file list does not account for uninstall.exe
    // disappearing.
    builder::WriteFileBytes(Narrow(app_ + L"\\uninstall.exe"),
                            builder::BuildUninstaller(stub_, builder::WritePayload(manifest),
                                                      "uninstall.exe"));
    before_ = PendingRenames();
    saved_ = RawPending();
  }
  void TearDown() override {
    // The copies this run scheduled: removed once their process has let go.
    for (const std::wstring& copy : NewCopies())
      WaitUntil([](const std::wstring& p) { return DeleteFileW(p.c_str()) || !FileExists(p); },
                copy, 20000);
    HKEY key;
    if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, kSessionManager, 0, KEY_SET_VALUE, &key) == 0) {
      // RawPending gives an empty vector when the value did not exist, so restoring then means
      // deleting the value.
      if (saved_.empty())
        RegDeleteValueW(key, kPending);
      else
        RegSetValueExW(key, kPending, 0, REG_MULTI_SZ, saved_.data(),
                       static_cast<DWORD>(saved_.size()));
      RegCloseKey(key);
    }
  }
  // Keeps the value byte for byte, with its embedded and closing zeros, so that TearDown can write
  // back exactly what was there.
  std::vector<BYTE> RawPending() const {
    std::vector<BYTE> raw;
    HKEY key;
    if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, kSessionManager, 0, KEY_QUERY_VALUE, &key)) return raw;
    DWORD size = 0;
    if (RegQueryValueExW(key, kPending, nullptr, nullptr, nullptr, &size) == ERROR_SUCCESS) {
      raw.resize(size);
      RegQueryValueExW(key, kPending, nullptr, nullptr, raw.data(), &size);
    }
    RegCloseKey(key);
    return raw;
  }
  // Copies scheduled for deletion since the test began (Wine writes "\??\"
  // before the names). A name listed before counts once less: its file may
  // have gone meanwhile, and a new copy may take that name again.
  std::vector<std::wstring> NewCopies() const {
    // listed is used up as names match: with A listed once before and twice now, the first A is
    // erased from it and the second is reported.
    std::vector<std::wstring> copies, listed = before_;
    for (std::wstring name : PendingRenames()) {
      // Also drops the empty target names that stand for deletions.
      if (name.find(L"_uins") == std::wstring::npos) continue;
      auto earlier = std::find(listed.begin(), listed.end(), name);
      if (earlier != listed.end()) {
        listed.erase(earlier);
        continue;
      }
      // Stripped only after the comparison, since the names in before_ still carry the prefix.
      if (name.compare(0, 4, L"\\??\\") == 0) name = name.substr(4);
      copies.push_back(name);
    }
    return copies;
  }
  // Quoted because of the spaces: the path is passed as part of a command line, which would
  // otherwise be split at "My".
  std::wstring Uninstaller() const { return L"\"" + app_ + L"\\uninstall.exe\""; }

  TempFolder root_;
  std::wstring app_;
  std::vector<uint8_t> stub_;
  std::vector<std::wstring> before_;
  std::vector<BYTE> saved_;
};

// Starts the uninstaller without options and confirms with OK.
DWORD RunConfirmed(const std::wstring& commandLine) {
  // CreateProcessW may write into its command line, so it gets a copy of its own.
  std::wstring line = commandLine;
  STARTUPINFOW startup = {};
  startup.cb = sizeof startup;
  PROCESS_INFORMATION info;
  if (!CreateProcessW(nullptr, &line[0], nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup,
                      &info))
    return 0xDEAD;
  CloseHandle(info.hThread);
  HWND box = nullptr;
  // Waits up to 30 seconds (1500 times 20 ms) for a dialog whose title is the caption in SetUp's
  // manifest; the two must stay the same.
  for (int i = 0; i < 1500 && !box; ++i) {
    box = FindWindowW(L"#32770", L"Self-removal test");
    if (!box) Sleep(20);
  }
  if (box) PostMessageW(GetDlgItem(box, IDOK), BM_CLICK, 0, 0);
  // Stays 0xDEAD if the process has to be terminated after 30 seconds; without a box the result is
  // 0xB0C whatever the exit code. Neither can pass for success.
  DWORD code = 0xDEAD;
  if (WaitForSingleObject(info.hProcess, 30000) == WAIT_OBJECT_0)
    GetExitCodeProcess(info.hProcess, &code);
  else
    TerminateProcess(info.hProcess, 1);
  CloseHandle(info.hProcess);
  return box ? code : 0xB0C;
}

TEST_F(SelfRemovalRun, LeavesNeitherTheUninstallerNorItsFolder) {
  EXPECT_EQ(0u, RunConfirmed(Uninstaller()));
  EXPECT_FALSE(FileExists(app_ + L"\\app.txt"));
  // Exit code 0 does not yet mean that the folder is gone, hence the wait.
  EXPECT_TRUE(WaitUntil([](const std::wstring& p) { return !FolderExists(p); }, app_, 20000))
      << "the uninstaller or its folder stayed";
  std::vector<std::wstring> copies = NewCopies();
  ASSERT_EQ(1u, copies.size()) << "one copy scheduled for deletion at restart";
  std::wstring temp = TempPath();
  // Compares only the leading part, without regard to case, as Windows paths do.
  EXPECT_EQ(0, _wcsnicmp(temp.c_str(), copies[0].c_str(), temp.size())) << Narrow(copies[0]);
  EXPECT_TRUE(stub_ == ReadBytes(copies[0])) << "the copy is the stub, without payload";
}

TEST_F(SelfRemovalRun, AQuietRunRemovesItToo) {
  EXPECT_EQ(0, RunProgram(Uninstaller() + L" /Q"));
  EXPECT_TRUE(WaitUntil([](const std::wstring& p) { return !FolderExists(p); }, app_, 20000));
  EXPECT_EQ(1u, NewCopies().size());
}

// What scan lists, the uninstaller removes: the whole folder, and nothing
// beside it.
TEST_F(SelfRemovalRun, AScannedFolderGoesWhole) {
  std::wstring scanned = root_ / L"Scanned App";
  // CreateDirectoryW makes one level at a time, so parents come before their children; the empty
  // string makes the scanned folder itself.
  for (const WCHAR* folder : {L"", L"\\sub", L"\\sub\\deeper", L"\\empty", L"\\empty\\inner"})
    ASSERT_TRUE(CreateDirectoryW((scanned + folder).c_str(), nullptr));
  for (const WCHAR* file : {L"\\app.exe", L"\\sub\\lib.dll", L"\\sub\\deeper\\notes.txt"})
    ASSERT_TRUE(WriteTextFile(scanned + file, "x"));
  ASSERT_TRUE(WriteTextFile(root_ / L"beside.txt", "stays"));
  builder::Manifest manifest = builder::ParseManifest(R"({ "messages": { "caption": "Scanned" } })");
  // Scanned before uninstall.exe is written there, so the uninstaller is not among the entries.
  builder::MergeFiles(manifest, builder::ScanFolder(Narrow(scanned), {}));
  EXPECT_EQ(5u, manifest.files.size());
  builder::WriteFileBytes(Narrow(scanned + L"\\uninstall.exe"),
                          builder::BuildUninstaller(stub_, builder::WritePayload(manifest),
                                                    "uninstall.exe"));
  EXPECT_EQ(0, RunProgram(L"\"" + scanned + L"\\uninstall.exe\" /Q"));
  EXPECT_TRUE(WaitUntil([](const std::wstring& p) { return !FolderExists(p); }, scanned, 20000))
      << "something of the scanned folder stayed";
  EXPECT_TRUE(FileExists(root_ / L"beside.txt"));
  EXPECT_TRUE(FolderExists(app_));
}

TEST_F(SelfRemovalRun, OptionsSAndXKeepIt) {
  // The rounds share one uninstaller, so each relies on the one before having left it in place.
  for (const WCHAR* option : {L" /S", L" /X", L" /S /X"}) {
    SCOPED_TRACE(Narrow(option));
    EXPECT_EQ(0, RunProgram(Uninstaller() + option));
    Sleep(1500);  // time enough for a copy to have deleted it
    EXPECT_TRUE(FileExists(app_ + L"\\uninstall.exe"));
    EXPECT_TRUE(NewCopies().empty());
  }
}

}  // namespace
