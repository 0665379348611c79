// The pre-uninstall command and the closing page, in process, against a real
// program that records its command line and current folder.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "base/allocation.h"
#include "base/process_state.h"
#include "driver/pre_uninstall.h"
#include "payload/tables.h"
#include "tests/unit/support/test_support.h"

namespace {

using namespace testing_support;

std::wstring ReadRecord(const std::wstring& path) {
  HANDLE h = CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0,
                         nullptr);
  if (h == INVALID_HANDLE_VALUE) return L"(none)";
  WCHAR text[1024] = {0};
  DWORD got = 0;
  ReadFile(h, text, sizeof text - sizeof(WCHAR), &got, nullptr);
  CloseHandle(h);
  return text;
}

// An installation folder (with a space) holding copies of the recording
// program, and a settings block naming a command and a page.
class PreUninstall : public ::testing::Test {
 protected:
  void SetUp() override {
    install_ = folder_ / L"My App";
    ASSERT_TRUE(CreateDirectoryW(install_.c_str(), nullptr));
    ASSERT_TRUE(CreateDirectoryW((install_ + L"\\sub dir").c_str(), nullptr));
    ASSERT_TRUE(CreateDirectoryW((install_ + L"\\#Unknown#").c_str(), nullptr));
    std::wstring tool = BuildPath(L"tests\\unit\\driver\\record_tool.exe");
    for (const WCHAR* copy : {L"tool.exe", L"sub dir\\tool copy.exe", L"#Unknown#\\tool.exe"})
      ASSERT_TRUE(CopyFileW(tool.c_str(), (install_ + L"\\" + copy).c_str(), FALSE));
    lstrcpyW(installDir_, (install_ + L"\\").c_str());
    InstallDir = installDir_;
    WorkPath = workPath_;
    GetCurrentDirectoryW(MAX_PATH, before_);
  }
  void TearDown() override {
    WCHAR now[MAX_PATH];
    GetCurrentDirectoryW(MAX_PATH, now);
    EXPECT_STREQ(before_, now) << "the current folder was not restored";
    SettingsBlock = nullptr;
    SettingsBlockLength = 0;
    InstallDir = nullptr;
    WorkPath = nullptr;
  }

  // flags, command offset, page offset, then the texts.
  void Settings(uint32_t flags, const std::wstring& command, const std::wstring& page = L"") {
    block_.assign(12, 0);
    auto put = [this](size_t at, uint32_t v) { memcpy(&block_[at], &v, 4); };
    put(0, flags);
    auto text = [this](const std::wstring& t) {
      uint32_t offset = static_cast<uint32_t>(block_.size());
      const uint8_t* bytes = reinterpret_cast<const uint8_t*>(t.c_str());
      block_.insert(block_.end(), bytes, bytes + 2 * (t.size() + 1));
      return offset;
    };
    uint32_t c = command.empty() ? 0 : text(command);
    uint32_t p = page.empty() ? 0 : text(page);
    put(4, c);
    put(8, p);
    SettingsBlock = block_.data();
    SettingsBlockLength = static_cast<uint32_t>(block_.size());
  }
  std::wstring Record(const std::wstring& folder = L"") const {
    return ReadRecord(install_ + folder + L"\\record.txt");
  }

  TempFolder folder_;
  std::wstring install_;
  WCHAR installDir_[kPathCapacity];
  WCHAR workPath_[kPathCapacity];
  WCHAR before_[MAX_PATH];
  std::vector<uint8_t> block_;
};

TEST_F(PreUninstall, CommandsBecomeProgramAndArguments) {
  const struct {
    const char* name;
    const WCHAR* command;
    const WCHAR* folder;      // where the program ran, below the installation
    const WCHAR* arguments;   // the command line after the quoted program
  } rows[] = {
      {"macro", L"#InstallDir#\\tool.exe", L"", L""},
      {"macro, quoted with arguments", L"\"#installdir#\\tool.exe\"  /a \"b c\"", L"",
       L" /a \"b c\""},
      {"relative", L"tool.exe", L"", L""},
      {"relative after spaces", L"   tool.exe", L"", L""},
      {"quoted, spaces inside the quotes", L"\"  sub dir\\tool copy.exe  \" x", L"\\sub dir",
       L" x"},
      {"unquoted with a space", L"sub dir\\tool copy.exe", L"\\sub dir", L""},
      {"unknown macro stays as it is", L"#Unknown#\\tool.exe", L"\\#Unknown#", L""},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    std::wstring folder = install_ + row.folder;
    DeleteFileW((folder + L"\\record.txt").c_str());
    Settings(SETTINGS_WAIT_FOR_COMMAND, row.command);
    RunPreUninstallCommand();
    std::wstring record = Record(row.folder);
    size_t end = record.find(L'\n');
    ASSERT_NE(std::wstring::npos, end) << Narrow(record);
    std::wstring line = record.substr(0, end);
    ASSERT_EQ(L'"', line[0]) << Narrow(line);
    size_t close = line.find(L'"', 1);
    EXPECT_EQ(0, lstrcmpiW(folder.c_str(),
                           line.substr(1, line.rfind(L'\\', close) - 1).c_str()))
        << Narrow(line);
    EXPECT_EQ(row.arguments, line.substr(close + 1)) << Narrow(line);
    EXPECT_EQ(0, lstrcmpiW(folder.c_str(), record.substr(end + 1).c_str()))
        << "the program runs in its own folder: " << Narrow(record);
  }
}

TEST_F(PreUninstall, NothingRunsWithoutAProgramOrWhenTheCommandCannotBeBuiltWhole) {
  FailCall<&SystemOperations::CreateProcess> starts(1000, FALSE, 0);  // counts only
  Settings(0, L"missing.exe");
  RunPreUninstallCommand();
  EXPECT_EQ(1, starts.calls());
  EXPECT_EQ(0, RunProgram((install_ + L"\\missing.exe").c_str(), L"", true));

  // Too long for the path buffer, for the command line, or the expansion's
  // memory refused: not started at all (a cut path would name another file).
  Settings(0, L"sub dir\\" + std::wstring(260, L'x') + L".exe");
  RunPreUninstallCommand();
  EXPECT_EQ(0, RunProgram((install_ + L"\\tool.exe").c_str(), std::wstring(520, L'a').c_str(),
                          false));
  Settings(0, L"#InstallDir#\\tool.exe");
  AllocationRefusalCountdown = 1;
  RunPreUninstallCommand();
  AllocationRefusalCountdown = 0;
  EXPECT_EQ(2, starts.calls());
  EXPECT_EQ(L"(none)", Record());
}

// Started from a thread with a deadline, so that a wait that never ends fails
// the test instead of hanging it.
DWORD TimedRun(DWORD deadline) {
  HANDLE thread = CreateThread(
      nullptr, 0, [](void*) -> DWORD WINAPI {
        RunPreUninstallCommand();
        return 0;
      },
      nullptr, 0, nullptr);
  DWORD result = WaitForSingleObject(thread, deadline);
  if (result == WAIT_TIMEOUT) TerminateThread(thread, 1);
  CloseHandle(thread);
  return result;
}

TEST_F(PreUninstall, WaitsForTheEndWhenAskedAndPumpsMeanwhile) {
  // With the wait flag: back only after the program has written its record,
  // having pumped messages while it ran.
  FailCall<&SystemOperations::PeekMessage> pumps(1000, FALSE, 0);  // counts only
  Settings(SETTINGS_WAIT_FOR_COMMAND, L"\"tool.exe\" sleep");
  DWORD start = GetTickCount();
  ASSERT_EQ(static_cast<DWORD>(WAIT_OBJECT_0), TimedRun(30000));
  EXPECT_GE(GetTickCount() - start, 600u);
  EXPECT_NE(L"(none)", Record());
  EXPECT_GE(pumps.calls(), 2);

  // A program that exits with 259, the code that means "still running".
  DeleteFileW((install_ + L"\\record.txt").c_str());
  Settings(SETTINGS_WAIT_FOR_COMMAND, L"\"tool.exe\" exit=259");
  EXPECT_EQ(static_cast<DWORD>(WAIT_OBJECT_0), TimedRun(20000)) << "the wait never ended";
  EXPECT_NE(L"(none)", Record());

  // Without it: back while the program still sleeps.
  DeleteFileW((install_ + L"\\record.txt").c_str());
  Settings(0, L"\"tool.exe\" sleep");
  RunPreUninstallCommand();
  EXPECT_EQ(L"(none)", Record());
  for (int i = 0; i < 100 && Record() == L"(none)"; ++i) Sleep(100);
  EXPECT_NE(L"(none)", Record());
}

struct Opened {
  std::wstring verb, file, folder;
  bool hasFolder;
  INT show;
  int calls;
} opened;

HINSTANCE WINAPI RecordShellExecute(HWND, LPCWSTR verb, LPCWSTR file, LPCWSTR parameters,
                                    LPCWSTR folder, INT show) {
  opened = {verb, file, folder ? folder : L"", folder != nullptr, show, opened.calls + 1};
  EXPECT_EQ(nullptr, parameters);
  return reinterpret_cast<HINSTANCE>(33);
}

TEST(OpenPage, WebAddressesHaveNoFolderFilesTheirOwn) {
  ScopedApi<&SystemOperations::ShellExecute> record(RecordShellExecute);
  const struct {
    const WCHAR* page;
    const WCHAR* folder;  // null: no working folder
  } rows[] = {
      {L"https://example.com/editor\\goodbye", nullptr},
      {L"HTTP://EXAMPLE.COM/a\\b", nullptr},
      {L"hTtPs://example.com", nullptr},
      {L"C:\\Program Files\\Editor\\goodbye.html", L"C:\\Program Files\\Editor"},
      {L"httpx:\\docs\\page.html", L"httpx:\\docs"},
      {L"goodbye.html", nullptr},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(Narrow(row.page));
    opened = {};
    OpenPage(row.page);
    EXPECT_EQ(1, opened.calls);
    EXPECT_EQ(L"open", opened.verb);
    EXPECT_EQ(row.page, opened.file);
    EXPECT_EQ(row.folder != nullptr, opened.hasFolder);
    if (row.folder) {
      EXPECT_EQ(row.folder, opened.folder);
    }
    EXPECT_EQ(SW_SHOW, opened.show);
  }
  // A page too long for its buffer is not opened rather than cut.
  opened = {};
  OpenPage((L"C:\\" + std::wstring(257, L'p')).c_str());
  EXPECT_EQ(0, opened.calls);
}

}  // namespace
