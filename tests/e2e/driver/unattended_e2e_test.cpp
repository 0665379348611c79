// Runs that nobody watches: option U, and any run in a window station that
// nobody sees (the system account's, where deployment services start the
// uninstall entry's quiet command). Nothing is shown, and every run ends by
// itself with the exit code its caller decides by.
#include <gtest/gtest.h>
#include <windows.h>

#include <string>
#include <vector>

#include "tests/e2e/driver/run_log_reader.h"
#include "tests/e2e/driver/sample_installation.h"
#include "tests/e2e/driver/window_driver.h"
#include "tests/unit/support/test_support.h"

namespace {

using namespace e2e;
using testing_support::FileExists;

// Runs the uninstaller in a window station of its own, which is not visible
// (a station that a process makes is never the interactive one); its exit code,
// or kNoExit when it did not end by itself within the deadline.
DWORD RunInHiddenStation(const std::wstring& exe, const std::wstring& arguments) {
  const std::wstring name = L"UninstHidden" + std::to_wstring(GetCurrentProcessId());
  HWINSTA station = CreateWindowStationW(name.c_str(), 0, WINSTA_ALL_ACCESS, nullptr);
  EXPECT_NE(nullptr, station) << GetLastError();
  if (!station) return UninstallerProcess::kNoExit;
  std::wstring desktop = name + L"\\Default";
  std::wstring commandLine = L"\"" + exe + L"\" " + arguments;
  STARTUPINFOW startup = {};
  startup.cb = sizeof startup;
  startup.lpDesktop = &desktop[0];
  PROCESS_INFORMATION process = {};
  DWORD code = UninstallerProcess::kNoExit;
  if (CreateProcessW(nullptr, &commandLine[0], nullptr, nullptr, FALSE, 0, nullptr, nullptr,
                     &startup, &process)) {
    if (WaitForSingleObject(process.hProcess, kDeadlineMs) == WAIT_OBJECT_0)
      GetExitCodeProcess(process.hProcess, &code);
    else
      TerminateProcess(process.hProcess, 1);
    CloseHandle(process.hThread);
    CloseHandle(process.hProcess);
  } else {
    ADD_FAILURE() << "CreateProcess: error " << GetLastError();
  }
  CloseWindowStation(station);
  return code;
}

// The payload asks about read-only files and about a shared file whose count
// reaches zero (the stock texts do). Unattended, nobody is asked: the
// read-only files go as after Yes to All, the shared file goes, and the
// uninstaller removes itself.
void ExpectUnattendedRun(const SampleInstallation& app, DWORD code) {
  EXPECT_EQ(0u, code);
  app.ExpectUninstalled();
  app.ExpectAllReadOnlyRemoved();
  EXPECT_FALSE(FileExists(app.sharedFile()));
  EXPECT_TRUE(WaitForFile(app.uninstaller(), false, kDeadlineMs)) << "no self-removal";
}

TEST(Unattended, OptionUAsksNobodyAndShowsNothing) {
  SampleInstallation app(WithMarkedCommandAndPage());
  UninstallerProcess run(app.uninstaller(), L"/U");
  ASSERT_TRUE(run.started());
  std::vector<SeenDialog> seen;
  const DWORD code = RunWithoutWindows(run, &seen);
  EXPECT_TRUE(seen.empty()) << Describe(seen);
  ExpectUnattendedRun(app, code);
  EXPECT_NE("(not run)", RecordedCommandLine(app)) << "U runs the pre-uninstall command";
  EXPECT_FALSE(FileExists(app.pageMark())) << "U opens no page";
}

// A payload that cannot be read (cut off before its end): -1, without the box
// that says so, and the log's last line says why.
TEST(Unattended, DamagedPayloadEndsWithoutABox) {
  SampleInstallation app;
  std::vector<uint8_t> file = app.built();
  file.resize(file.size() - 8);
  ASSERT_TRUE(app.WriteUninstaller(file));
  const std::wstring log = app.root() + L"\\uninstall.log";
  UninstallerProcess run(app.uninstaller(), L"/U /L\"" + log + L"\"");
  std::vector<SeenDialog> seen;
  EXPECT_EQ(static_cast<DWORD>(-1), RunWithoutWindows(run, &seen));
  EXPECT_TRUE(seen.empty()) << Describe(seen);
  app.ExpectUntouched();
  const std::vector<LogLine> lines = ReadRunLog(log);
  ASSERT_EQ(1u, lines.size()) << Describe(lines);
  EXPECT_EQ("damaged payload", lines[0].what);
  EXPECT_EQ("exit code -1", lines[0].result);
}

// Where nobody sees the windows, a run that would ask for confirmation ends at
// once with 1602 and changes nothing; a quiet one runs unattended.
TEST(HiddenStation, OnlyAQuietRunGoesAhead) {
  {
    SampleInstallation app;
    const std::wstring log = app.root() + L"\\uninstall.log";
    EXPECT_EQ(1602u, RunInHiddenStation(app.uninstaller(), L"/L\"" + log + L"\""));
    app.ExpectUntouched();
    const std::vector<LogLine> lines = ReadRunLog(log);
    ASSERT_EQ(1u, lines.size()) << Describe(lines);
    EXPECT_EQ("not confirmed", lines[0].what);
  }
  SampleInstallation app;
  ExpectUnattendedRun(app, RunInHiddenStation(app.uninstaller(), L"/Q"));
}

}  // namespace
