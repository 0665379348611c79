// The real uninstall.exe on the representative installation: killed at 20
// points spread over a quiet run and run again to the end; and, in the 32-bit
// build, quiet runs with Wine reporting Windows 98, XP, 7 and 10 to it, so that
// the other system family's branches run for real.
#include <windows.h>
// After windows.h, which it needs.
#include <tlhelp32.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "tests/e2e/sweep/sweep_installation.h"
#include "tests/unit/support/test_support.h"

namespace {

using sweep::RunResult;
using sweep::Snapshot;
using sweep::SweepInstallation;
using testing_support::Narrow;
using testing_support::RunProgram;

constexpr UINT kKilled = 99;

// Without the entries listed through the link: whole runs end 0 and the
// uninstaller removes itself.
SweepInstallation& Installation() {
  static SweepInstallation app(false, false);
  return app;
}

std::wstring QuietRun() { return L"\"" + Installation().uninstaller() + L"\" /Q"; }

void ExpectNoUnlisted(const RunResult& r) {
  for (const std::wstring& change : r.unlisted) ADD_FAILURE() << Narrow(change);
}

// Where the state after a killed run and its rerun may differ from the state
// after one whole run: a shared library counted down by both runs (its count
// is the only record, so the second run counts it down again, and the file
// goes with its emptied folder), and the COM server's own log of its calls.
bool ToleratedDifference(const std::wstring& entry) {
  for (const wchar_t* tail : {L"\\common\\kept.dll", L"\\common", L"\\com\\server.dll.log"})
    if (entry.size() >= wcslen(tail) && entry.compare(entry.size() - wcslen(tail), std::wstring::npos, tail) == 0)
      return true;
  return false;
}

// Starts the quiet run; false, with the system's error said, when it cannot be
// started. A start that fails is tried again twice, half a second apart: Wine
// has been seen to refuse one right after another test program ended.
bool StartQuietRun(PROCESS_INFORMATION* process) {
  for (int attempt = 1;; ++attempt) {
    std::wstring commandLine = QuietRun();
    STARTUPINFOW startup = {};
    startup.cb = sizeof startup;
    if (CreateProcessW(nullptr, &commandLine[0], nullptr, nullptr, FALSE, 0, nullptr, nullptr,
                       &startup, process))
      return true;
    DWORD error = GetLastError();
    printf("the quiet run did not start (attempt %d): error %lu\n", attempt, error);
    fflush(stdout);
    if (attempt == 3) return false;
    Sleep(500);
  }
}

// Waits for the process to end; returns its exit code and, in lifetime, the
// milliseconds from its creation to its end.
DWORD EndOf(PROCESS_INFORMATION* process, DWORD* lifetime = nullptr) {
  WaitForSingleObject(process->hProcess, INFINITE);
  DWORD code = 0;
  GetExitCodeProcess(process->hProcess, &code);
  FILETIME created, ended, kernel, user;
  if (lifetime && GetProcessTimes(process->hProcess, &created, &ended, &kernel, &user)) {
    auto ms = [](const FILETIME& t) {
      return ((static_cast<uint64_t>(t.dwHighDateTime) << 32) | t.dwLowDateTime) / 10000;
    };
    *lifetime = static_cast<DWORD>(ms(ended) - ms(created));
  }
  CloseHandle(process->hProcess);
  CloseHandle(process->hThread);
  return code;
}

// Waits up to 20 s for the temporary copies a killed run started to end, and
// ends those still waiting then: under Wine, a program killed while it starts
// another leaves the new process waiting for it forever. Returns how many it
// ended.
int EndOrphanedCopies(const std::wstring& folder) {
  int ended = 0;
  for (int round = 0; round < 2; ++round) {
    HANDLE snapshot = CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0);
    if (snapshot == INVALID_HANDLE_VALUE) return ended;
    PROCESSENTRY32W entry;
    entry.dwSize = sizeof entry;
    for (BOOL more = Process32FirstW(snapshot, &entry); more; more = Process32NextW(snapshot, &entry)) {
      if (wcsncmp(entry.szExeFile, L"_uins", 5) != 0) continue;
      HANDLE process = OpenProcess(SYNCHRONIZE | PROCESS_TERMINATE | PROCESS_QUERY_LIMITED_INFORMATION,
                                   FALSE, entry.th32ProcessID);
      if (!process) continue;
      wchar_t image[MAX_PATH];
      DWORD size = MAX_PATH;
      bool ours = QueryFullProcessImageNameW(process, 0, image, &size) &&
                  std::wstring(image).compare(0, folder.size(), folder) == 0;
      if (ours && WaitForSingleObject(process, round == 0 ? 20000 : 0) == WAIT_TIMEOUT) {
        TerminateProcess(process, kKilled);
        WaitForSingleObject(process, INFINITE);
        ++ended;
      }
      CloseHandle(process);
    }
    CloseHandle(snapshot);
  }
  return ended;
}

TEST(KillAndRerun, EverythingListedGoesAndNothingElse) {
  SweepInstallation& app = Installation();
  // The points are spread over the shortest of three whole runs, whose last
  // state is the reference: a run's length varies with the machine's load.
  PROCESS_INFORMATION process;
  DWORD whole = 0xFFFFFFFF;
  RunResult clean;
  for (int i = 0; i < 3; ++i) {
    ASSERT_TRUE(app.Prepare());
    ASSERT_TRUE(StartQuietRun(&process));
    DWORD lifetime = 0;
    EXPECT_EQ(static_cast<DWORD>(app.wholeRunCode()), EndOf(&process, &lifetime));
    whole = std::min(whole, lifetime);
    ASSERT_TRUE(app.WaitUntilRemoved());
    app.Finish(&clean, true);
    ExpectNoUnlisted(clean);
    EXPECT_FALSE(clean.entryKept) << "a whole run removes the uninstall entry";
  }
  const Snapshot& reference = clean.after;

  int killed = 0, orphans = 0;
  for (int point = 1; point <= 20; ++point) {
    DWORD at = whole * point / 21;
    SCOPED_TRACE("killed " + std::to_string(at) + " ms into a run of " + std::to_string(whole));
    ASSERT_TRUE(app.Prepare());
    ASSERT_TRUE(StartQuietRun(&process));
    Sleep(at);
    TerminateProcess(process.hProcess, kKilled);
    if (EndOf(&process) == kKilled) ++killed;
    orphans += EndOrphanedCopies(app.temporaryFolder());

    // Run again to the end, unless the killed run got as far as its copy,
    // which removes the uninstaller.
    if (GetFileAttributesW(app.uninstaller().c_str()) != INVALID_FILE_ATTRIBUTES) {
      long again = RunProgram(QuietRun());
      bool removedMeanwhile =
          again == -2 && GetFileAttributesW(app.uninstaller().c_str()) == INVALID_FILE_ATTRIBUTES;
      EXPECT_TRUE(removedMeanwhile || again == app.wholeRunCode())
          << "the rerun ended with " << again;
    }
    EXPECT_TRUE(app.WaitUntilRemoved());
    RunResult r;
    app.Finish(&r, true);
    ExpectNoUnlisted(r);
    for (const auto& [entry, state] : reference) {
      auto found = r.after.find(entry);
      if ((found == r.after.end() || found->second != state) && !ToleratedDifference(entry))
        ADD_FAILURE() << "differs from a whole run: " << Narrow(entry);
    }
    for (const auto& [entry, state] : r.after)
      if (!reference.count(entry) && !ToleratedDifference(entry))
        ADD_FAILURE() << "left where a whole run removes it: " << Narrow(entry);
  }
  EXPECT_GE(killed, 10) << "most points must fall inside the run";
  printf("kill-and-rerun: %d of 20 runs killed (%d of them while starting the copy, which Wine "
         "then left waiting), a whole run takes %lu ms\n",
         killed, orphans, whole);
}

#if !defined(_WIN64)
// The system version Wine reports to programs named uninstall.exe, for the
// scope (Wine reads it when a program starts).
class ScopedAppVersion {
 public:
  explicit ScopedAppVersion(const wchar_t* version) {
    HKEY key;
    if (RegCreateKeyExW(HKEY_CURRENT_USER, kKey, 0, nullptr, 0, KEY_SET_VALUE, nullptr, &key,
                        nullptr) != ERROR_SUCCESS) {
      ADD_FAILURE() << "cannot write " << Narrow(kKey);
      return;
    }
    RegSetValueExW(key, L"Version", 0, REG_SZ, reinterpret_cast<const BYTE*>(version),
                   static_cast<DWORD>((wcslen(version) + 1) * sizeof(wchar_t)));
    RegCloseKey(key);
  }
  ~ScopedAppVersion() { RegDeleteKeyW(HKEY_CURRENT_USER, kKey); }

 private:
  static constexpr const wchar_t* kKey = L"Software\\Wine\\AppDefaults\\uninstall.exe";
};

struct SystemRow {
  const char* name;
  const wchar_t* version;
  bool nt;  // the NT family: the restart list, else WININIT.INI
};

class OlderSystems : public ::testing::TestWithParam<SystemRow> {};

// What the quiet run removes and keeps on every system; on Windows 98 the
// temporary copy's deletion goes into WININIT.INI as a NUL line naming the
// copy's short path, and the COM server is unregistered in the uninstaller's
// own process. On the NT family the elevated run does not load the server:
// under Wine every file reads as its user's, so users could have changed it
// (which host program unregisters it there is a unit test's).
TEST_P(OlderSystems, QuietRunRemovesWhatIsListed) {
  SweepInstallation& app = Installation();
  wchar_t windows[MAX_PATH];
  GetWindowsDirectoryW(windows, MAX_PATH);
  const std::wstring wininit = std::wstring(windows) + L"\\WININIT.INI";
  const std::string savedWininit = testing_support::ReadTextFile(wininit);
  ScopedAppVersion version(GetParam().version);
  ASSERT_TRUE(app.Prepare());
  EXPECT_EQ(app.wholeRunCode(), RunProgram(QuietRun()));
  EXPECT_TRUE(app.WaitUntilRemoved());
  const std::wstring folder = app.uninstaller().substr(0, app.uninstaller().rfind(L'\\'));
  for (const wchar_t* gone : {L"app.exe", L"bin", L"data", L"plugins", L"com\\server.dll",
                              L"fonts\\SweepMono.ttf", L"cache\\index.tmp", L"cache\\thumbs"})
    EXPECT_EQ(INVALID_FILE_ATTRIBUTES, GetFileAttributesW((folder + L"\\" + gone).c_str()))
        << Narrow(gone);
  for (const wchar_t* kept : {L"user notes.txt", L"cache\\link", L"work\\a.tmp"})
    EXPECT_NE(INVALID_FILE_ATTRIBUTES, GetFileAttributesW((folder + L"\\" + kept).c_str()))
        << Narrow(kept);
  // The server's log: "unregister|<host program>|...".
  std::string log = testing_support::ReadTextFile(folder + L"\\com\\server.dll.log");
  if (GetParam().nt) {
    EXPECT_EQ(std::string::npos, log.find("unregister|")) << "an elevated run loaded it: " << log;
  } else {
    EXPECT_EQ(0u, log.find("unregister|")) << log;
    EXPECT_NE(std::string::npos, log.find("\\uninstall.exe|")) << "unregistered by another program: " << log;
  }

  const std::string text = testing_support::ReadTextFile(wininit);
  if (GetParam().nt) {
    EXPECT_EQ(text, savedWininit) << "WININIT.INI is not for the NT family";
  } else {
    size_t at = text.find("NUL=");
    ASSERT_NE(std::string::npos, at) << "no deletion in WININIT.INI";
    std::string value = text.substr(at + 4, text.find_first_of("\r\n", at) - at - 4);
    char longForm[MAX_PATH];
    ASSERT_GT(GetLongPathNameA(value.c_str(), longForm, MAX_PATH), 0u) << value;
    EXPECT_NE(std::string::npos, std::string(longForm).find("\\work\\tmp\\_uins")) << longForm;
  }
  // WININIT.INI as it was.
  if (savedWininit.empty()) {
    DeleteFileW(wininit.c_str());
  } else {
    HANDLE file = CreateFileW(wininit.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
    DWORD written;
    WriteFile(file, savedWininit.data(), static_cast<DWORD>(savedWininit.size()), &written, nullptr);
    CloseHandle(file);
  }
  RunResult r;
  app.Finish(&r, true);
  ExpectNoUnlisted(r);
}

INSTANTIATE_TEST_SUITE_P(Versions, OlderSystems,
                         ::testing::Values(SystemRow{"Windows98", L"win98", false},
                                           SystemRow{"WindowsXP", L"winxp", true},
                                           SystemRow{"Windows7", L"win7", true},
                                           SystemRow{"Windows10", L"win10", true}),
                         [](const ::testing::TestParamInfo<SystemRow>& info) {
                           return std::string(info.param.name);
                         });
#endif

}  // namespace
