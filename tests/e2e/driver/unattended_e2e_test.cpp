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

// Where a run is started that nobody sees: a window station of its own, which
// is not visible (a station that a process makes is never the interactive
// one), or a desktop of its own in this visible station, which is not the
// input desktop (a service's or a scheduled task's hidden desktop).
enum class Hidden { kStation, kDesktop };

// Runs the uninstaller there; its exit code, or kNoExit when it did not end by
// itself within ms.
DWORD RunHidden(Hidden where, const std::wstring& exe, const std::wstring& arguments,
                DWORD ms = kDeadlineMs) {
  const std::wstring name = L"UninstHidden" + std::to_wstring(GetCurrentProcessId());
  HWINSTA station = nullptr;
  HDESK desk = nullptr;
  std::wstring desktop = name;
  if (where == Hidden::kStation) {
    station = CreateWindowStationW(name.c_str(), 0, WINSTA_ALL_ACCESS, nullptr);
    EXPECT_NE(nullptr, station) << GetLastError();
    desktop = name + L"\\Default";
  } else {
    desk = CreateDesktopW(name.c_str(), nullptr, nullptr, 0, GENERIC_ALL, nullptr);
    EXPECT_NE(nullptr, desk) << GetLastError();
  }
  if (!station && !desk) return UninstallerProcess::kNoExit;
  std::wstring commandLine = L"\"" + exe + L"\" " + arguments;
  STARTUPINFOW startup = {};
  startup.cb = sizeof startup;
  startup.lpDesktop = &desktop[0];
  PROCESS_INFORMATION process = {};
  DWORD code = UninstallerProcess::kNoExit;
  if (CreateProcessW(nullptr, &commandLine[0], nullptr, nullptr, FALSE, 0, nullptr, nullptr,
                     &startup, &process)) {
    if (WaitForSingleObject(process.hProcess, ms) == WAIT_OBJECT_0)
      GetExitCodeProcess(process.hProcess, &code);
    else
      TerminateProcess(process.hProcess, 1);
    CloseHandle(process.hThread);
    CloseHandle(process.hProcess);
  } else {
    ADD_FAILURE() << "CreateProcess: error " << GetLastError();
  }
  if (station) CloseWindowStation(station);
  if (desk) CloseDesktop(desk);
  return code;
}

// The record tool as the pre-uninstall command, waited for, running on until
// Release: a command that never ends by itself.
InstallationOptions WithHeldCommand(unsigned timeout = 0) {
  InstallationOptions options = WithMarkedCommandAndPage();
  options.command = L"\"record tool.exe\" hold";
  options.commandTimeout = timeout;
  return options;
}

// Lets the held command end, and waits until it has.
void Release(const SampleInstallation& app) {
  const std::wstring release = app.folder() + L"\\release.txt";
  testing_support::WriteTextFile(release, "");
  EXPECT_TRUE(WaitForFile(release, false, kDeadlineMs)) << "the command did not end";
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
TEST(HiddenRun, OnlyAQuietRunGoesAhead) {
  for (Hidden where : {Hidden::kStation, Hidden::kDesktop}) {
    SCOPED_TRACE(where == Hidden::kStation ? "station" : "desktop");
    {
      SampleInstallation app;
      const std::wstring log = app.root() + L"\\uninstall.log";
      EXPECT_EQ(1602u, RunHidden(where, app.uninstaller(), L"/L\"" + log + L"\""));
      app.ExpectUntouched();
      const std::vector<LogLine> lines = ReadRunLog(log);
      ASSERT_EQ(1u, lines.size()) << Describe(lines);
      EXPECT_EQ("not confirmed", lines[0].what);
    }
    SampleInstallation app;
    ExpectUnattendedRun(app, RunHidden(where, app.uninstaller(), L"/Q"));
  }
}

// A command that never ends holds a run nobody watches no longer than the
// manifest's limit: the run removes nothing, keeps the uninstaller and ends
// 1603; the command runs on.
TEST(HiddenRun, CommandThatNeverEndsStopsTheRunAtTheLimit) {
  SampleInstallation app(WithHeldCommand(2));
  const std::wstring log = app.root() + L"\\uninstall.log";
  const DWORD begun = GetTickCount();
  const DWORD code = RunHidden(Hidden::kStation, app.uninstaller(), L"/U /L\"" + log + L"\"");
  const DWORD took = GetTickCount() - begun;
  EXPECT_NE("(not run)", RecordedCommandLine(app));
  Release(app);
  ASSERT_EQ(1603u, code);
  EXPECT_GE(took, 2000u);
  app.ExpectUntouched();
  EXPECT_TRUE(FileExists(app.uninstaller()));
  const std::vector<LogLine> lines = ReadRunLog(log);
  ASSERT_FALSE(lines.empty());
  EXPECT_EQ("command did not end", lines.back().what) << Describe(lines);
  EXPECT_EQ("exit code 1603", lines.back().result);
  EXPECT_TRUE(Failures(lines).empty()) << Describe(lines);
}

// A run that a person watches waits for the command as long as it takes.
TEST(Unattended, WatchedRunWaitsBeyondTheLimit) {
  InstallationOptions options = WithHeldCommand(1);
  options.askReadOnly = options.askShared = false;  // a quiet run that asks nothing
  SampleInstallation app(options);
  UninstallerProcess run(app.uninstaller(), L"/S");
  ASSERT_TRUE(run.started());
  ASSERT_TRUE(WaitForFile(app.folder() + L"\\record.txt", true, kDeadlineMs));
  EXPECT_EQ(UninstallerProcess::kNoExit, run.Wait(3000)) << "the run stopped waiting";
  Release(app);
  EXPECT_EQ(0u, run.Wait());
}

// One run at a time: while a run is in its command, a second run of the same
// uninstaller ends at once with 1618 and changes nothing (with the system's
// message when a person started it); the first then lowers each shared count
// once.
TEST(Unattended, SecondRunEndsWith1618) {
  SampleInstallation app(WithHeldCommand());
  UninstallerProcess first(app.uninstaller(), L"/U");
  ASSERT_TRUE(first.started());
  ASSERT_TRUE(WaitForFile(app.folder() + L"\\record.txt", true, kDeadlineMs));
  struct Second {
    const char* name;
    const wchar_t* options;
    size_t boxes;
  };
  for (const Second& c : {Second{"unattended", L"/U", 0}, Second{"by a person", L"/Q", 1}}) {
    SCOPED_TRACE(c.name);
    const std::wstring log = app.root() + L"\\second.log";
    UninstallerProcess second(app.uninstaller(),
                              std::wstring(c.options) + L" /L\"" + log + L"\"");
    std::vector<SeenDialog> seen;
    EXPECT_EQ(1618u, DriveToEnd(second, &seen, [](HWND dialog, DialogKind kind) {
                return kind == DialogKind::kMessageBox && Answer(dialog, IDOK);
              }));
    ASSERT_EQ(c.boxes, seen.size()) << Describe(seen);
    if (c.boxes) EXPECT_FALSE(seen[0].text.empty());
    const std::vector<LogLine> lines = ReadRunLog(log);
    ASSERT_EQ(1u, lines.size()) << Describe(lines);
    EXPECT_EQ("another run in progress", lines[0].what);
    EXPECT_EQ("exit code 1618", lines[0].result);
  }
  app.ExpectUntouched();
  Release(app);
  ExpectUnattendedRun(app, first.Wait());
}

}  // namespace
