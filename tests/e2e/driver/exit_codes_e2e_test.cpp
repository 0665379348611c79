// What the real uninstaller tells its caller: the exit code of a run that did
// everything it set out to do (0), that left something (1603) or that was
// cancelled (1602, shown with the run modes), and the log that option L asks
// for; and options that cannot delete by accident.
#include <gtest/gtest.h>
#include <windows.h>

#include <algorithm>
#include <regex>
#include <set>
#include <string>
#include <vector>

#include "tests/e2e/driver/run_log_reader.h"
#include "tests/e2e/driver/sample_installation.h"
#include "tests/e2e/driver/window_driver.h"
#include "tests/unit/support/test_support.h"

namespace {

using namespace e2e;
using testing_support::FileExists;
using testing_support::Narrow;

constexpr DWORD kLeftSomething = 1603;

InstallationOptions NoQuestions() {
  InstallationOptions options;
  options.askReadOnly = false;
  options.askShared = false;
  return options;
}

std::string Lower(std::string text) {
  std::transform(text.begin(), text.end(), text.begin(),
                 [](unsigned char c) { return static_cast<char>(tolower(c)); });
  return text;
}

// The first line that names what (a path or a key, ASCII case aside); its
// result is "(none)" when no line names it.
LogLine FirstFor(const std::vector<LogLine>& lines, const std::wstring& what) {
  for (const LogLine& line : lines)
    if (Lower(line.what) == Lower(Narrow(what))) return line;
  return {"", "", "", "(none)"};
}

// The last line that names what.
LogLine LastFor(std::vector<LogLine> lines, const std::wstring& what) {
  std::reverse(lines.begin(), lines.end());
  return FirstFor(lines, what);
}

// A quiet run with the log at root\uninstall.log; returns the exit code.
DWORD QuietRunWithLog(const SampleInstallation& app, const std::wstring& log) {
  UninstallerProcess run(app.uninstaller(), L"/S /L\"" + log + L"\"");
  if (!run.started()) return UninstallerProcess::kNoExit;
  std::vector<SeenDialog> seen;
  DWORD code = RunWithoutWindows(run, &seen);
  EXPECT_TRUE(seen.empty()) << Describe(seen);
  return code;
}

TEST(ExitCodes, CleanRunEndsWithZeroAndLogsEveryAction) {
  SampleInstallation app(NoQuestions());
  const std::wstring log = app.root() + L"\\uninstall.log";
  EXPECT_EQ(0u, QuietRunWithLog(app, log));
  app.ExpectUninstalled();
  app.ExpectAllReadOnlyRemoved();

  const std::vector<LogLine> lines = ReadRunLog(log);
  ASSERT_FALSE(lines.empty()) << "no log";
  EXPECT_TRUE(Failures(lines).empty()) << Describe(Failures(lines));
  const std::regex time(R"(\d{4}-\d\d-\d\d \d\d:\d\d:\d\d)");
  for (const LogLine& line : lines) EXPECT_TRUE(std::regex_match(line.time, time)) << line.time;
  EXPECT_EQ("end", lines.back().phase);
  EXPECT_EQ("exit code 0", lines.back().result);

  const std::wstring& home = app.folder();
  struct Expected {
    std::wstring what;
    const char* phase;
    const char* result;
  } expected[] = {
      {home + L"\\app.exe", "files", "removed"},
      {home + L"\\bin\\core.dll", "files", "removed"},
      {app.readOnlyFile(0), "files", "removed"},
      {app.sharedFile(), "files", "removed"},
      {app.root() + L"\\Common Files\\kept.dll", "files", "kept: shared, count 1"},
      {home + L"\\plugins", "files", "removed"},
      {home + L"\\cache\\index.tmp", "trees", "removed"},
      {home + L"\\cache\\thumbs", "trees", "removed"},
      {home + L"\\cache", "trees", "removed"},
      {L"HKCU\\" + app.key() + L"\\App", "registry", "removed"},
      {L"HKCU\\" + app.key() + L"\\Settings\\\\LastProject", "registry", "removed"},
  };
  for (const Expected& e : expected) {
    SCOPED_TRACE(Narrow(e.what));
    const LogLine line = FirstFor(lines, e.what);
    EXPECT_EQ(e.result, line.result) << Describe(lines);
    EXPECT_EQ(e.phase, line.phase);
  }
  // One line per path, with its final outcome: the folders that pruning tries
  // for every entry in them (the installation folder and its parents) too.
  std::set<std::string> named;
  for (const LogLine& line : lines)
    EXPECT_TRUE(named.insert(Lower(line.what)).second) << "named twice: " << line.what;
}

// A listed file that another program holds open without sharing stays, and
// the run says so: 1603, and the log names the file and why.
TEST(ExitCodes, FileHeldByAnotherProgramEndsWith1603) {
  SampleInstallation app(NoQuestions());
  HANDLE held = CreateFileW(app.inUseFile().c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr,
                            OPEN_EXISTING, 0, nullptr);
  ASSERT_NE(INVALID_HANDLE_VALUE, held);
  const std::wstring log = app.root() + L"\\uninstall.log";
  EXPECT_EQ(kLeftSomething, QuietRunWithLog(app, log));
  CloseHandle(held);
  EXPECT_TRUE(FileExists(app.inUseFile()));
  EXPECT_FALSE(FileExists(app.folder() + L"\\readme.txt")) << "the rest goes";
  const std::vector<LogLine> lines = ReadRunLog(log);
  const std::vector<LogLine> failures = Failures(lines);
  ASSERT_EQ(1u, failures.size()) << Describe(lines);
  EXPECT_EQ(Lower(Narrow(app.inUseFile())), Lower(failures[0].what));
  EXPECT_EQ("kept: in use", failures[0].result);
  EXPECT_EQ("exit code 1603", lines.back().result);
}

// A run that left something can be finished later: with a listed file held
// open, a quiet run ends 1603 and keeps the uninstall entry and the
// uninstaller itself, so that the list of programs still offers the job; run
// again once the file is free, the same program ends 0 and removes both.
TEST(ExitCodes, RunThatLeftSomethingCanBeFinishedLater) {
  SampleInstallation app(NoQuestions());
  const std::wstring log = app.root() + L"\\uninstall.log";
  const std::wstring entry = app.uninstallEntry();
  auto quietRun = [&]() -> DWORD {
    UninstallerProcess run(app.uninstaller(), L"/Q /L\"" + log + L"\"");
    if (!run.started()) return UninstallerProcess::kNoExit;
    std::vector<SeenDialog> seen;
    return RunWithoutWindows(run, &seen);
  };
  auto entryExists = [&] {
    HKEY key;
    if (RegOpenKeyExW(HKEY_CURRENT_USER, entry.c_str(), 0, KEY_READ, &key) != ERROR_SUCCESS)
      return false;
    RegCloseKey(key);
    return true;
  };
  HANDLE held = CreateFileW(app.inUseFile().c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr,
                            OPEN_EXISTING, 0, nullptr);
  ASSERT_NE(INVALID_HANDLE_VALUE, held);
  EXPECT_EQ(kLeftSomething, quietRun());
  CloseHandle(held);
  EXPECT_TRUE(entryExists()) << "the list of programs lost the application";
  EXPECT_EQ("kept: run incomplete", FirstFor(ReadRunLog(log), L"HKCU\\" + entry).result);
  EXPECT_FALSE(WaitForFile(app.uninstaller(), false, 2000)) << "the uninstaller removed itself";
  EXPECT_TRUE(FileExists(app.inUseFile()));
  // The shared count lowered on a file that stays is given back: the run
  // that finishes the work lowers it once, never to the count another
  // program still needs.
  const std::wstring kept = app.root() + L"\\Common Files\\kept.dll";
  EXPECT_EQ(2, SharedCount(kept));
  const LogLine givenBack = LastFor(ReadRunLog(log), kept);
  EXPECT_EQ("kept: run incomplete, count 2", givenBack.result);
  EXPECT_EQ("registry", givenBack.phase);

  EXPECT_EQ(0u, quietRun()) << Describe(Failures(ReadRunLog(log)));
  EXPECT_EQ(1, SharedCount(kept));
  EXPECT_FALSE(FileExists(app.inUseFile()));
  EXPECT_EQ("removed", FirstFor(ReadRunLog(log), L"HKCU\\" + entry).result);
  EXPECT_FALSE(entryExists());
  EXPECT_TRUE(WaitForFile(app.uninstaller(), false, kDeadlineMs)) << "the uninstaller stayed";
}

// A payload of its own, run without windows, its log beside it.
class LoggedPayload : public OwnPayload {
 protected:
  DWORD Run(const std::wstring& arguments) {
    UninstallerProcess run(uninstaller(), arguments);
    if (!run.started()) return UninstallerProcess::kNoExit;
    std::vector<SeenDialog> seen;
    DWORD code = RunWithoutWindows(run, &seen);
    EXPECT_TRUE(seen.empty()) << Describe(seen);
    return code;
  }
  std::wstring log() const { return folder_ / L"uninstall.log"; }
};

// A listed file whose path does not fit is skipped, never cut, and counts as
// left; the file beside it goes.
TEST_F(LoggedPayload, PathThatDoesNotFitEndsWith1603) {
  ASSERT_TRUE(testing_support::WriteTextFile(folder_ / L"app.dll", "x"));
  const std::string deep = std::string(250, 'd');
  Build(R"({"messages": {"caption": "Deep"}, "files": [
             {"folder": ".", "name": "app.dll"},
             {"folder": ".\\)" + deep + R"(", "name": "core.dll"}]})");
  EXPECT_EQ(kLeftSomething, Run(L"/S /L\"" + log() + L"\""));
  EXPECT_FALSE(FileExists(folder_ / L"app.dll"));
  const std::vector<LogLine> failures = Failures(ReadRunLog(log()));
  ASSERT_EQ(1u, failures.size()) << Describe(failures);
  EXPECT_EQ("skipped: unusable path", failures[0].result);
  EXPECT_NE(std::string::npos, failures[0].what.find("core.dll")) << failures[0].what;
}

// The longest line the log writes: a tree's file whose folder is as long as a
// current folder may be and whose name takes the path past 260 characters is
// skipped, and its line names the folder and the whole name.
TEST_F(LoggedPayload, LongestLogLineIsWrittenWhole) {
  std::wstring deep = folder_ / L"tree";
  ASSERT_TRUE(CreateDirectoryW(deep.c_str(), nullptr));
  while (deep.size() < 230) {
    deep += L"\\" + std::wstring(std::min<size_t>(40, 235 - deep.size()), L'f');
    ASSERT_TRUE(CreateDirectoryW(deep.c_str(), nullptr)) << deep.size();
  }
  const std::wstring name = std::wstring(250, L'n') + L".tmp";
  const std::wstring file = L"\\\\?\\" + deep + L"\\" + name;  // past 260 characters
  ASSERT_TRUE(testing_support::WriteTextFile(file, "x"));
  Build(R"({"messages": {"caption": "Long"}, "folder-trees": ["tree\\*.*"]})");
  EXPECT_EQ(kLeftSomething, Run(L"/S /L\"" + log() + L"\""));
  const std::vector<LogLine> failures = Failures(ReadRunLog(log()));
  ASSERT_EQ(1u, failures.size()) << Describe(failures);
  EXPECT_EQ(Lower(Narrow(deep + L"\\" + name)), Lower(failures[0].what));
  EXPECT_EQ("skipped: unusable path", failures[0].result);
  EXPECT_TRUE(FileExists(file));
  DeleteFileW(file.c_str());  // the temporary folder's removal cannot reach it
}

// A registry path whose only backslash is its first character names a key,
// not a value of the root: the log shows the key, which the system refuses by
// that name, and the value of the same name at the root stays.
TEST_F(LoggedPayload, LeadingBackslashAloneNamesAKey) {
  const std::wstring name = L"E2E-Leading-" + std::to_wstring(GetCurrentProcessId()) + L"-" +
                            std::to_wstring(GetTickCount());
  const DWORD data = 1;
  ASSERT_EQ(ERROR_SUCCESS, RegSetValueExW(HKEY_CURRENT_USER, name.c_str(), 0, REG_DWORD,
                                          reinterpret_cast<const BYTE*>(&data), sizeof data));
  Build(R"({"messages": {"caption": "Leading backslash"},
            "registry": [{"root": "HKCU", "path": "\\)" + Narrow(name) + R"("}]})");
  const DWORD code = Run(L"/S /L\"" + log() + L"\"");
  const std::vector<LogLine> lines = ReadRunLog(log());
  const std::string result = FirstFor(lines, L"HKCU\\\\" + name).result;
  EXPECT_TRUE(result == "absent" || result.rfind("failed: error", 0) == 0) << Describe(lines);
  EXPECT_EQ(result == "absent" ? 0u : kLeftSomething, code);
  DWORD size = sizeof data;
  EXPECT_EQ(ERROR_SUCCESS,
            RegQueryValueExW(HKEY_CURRENT_USER, name.c_str(), nullptr, nullptr, nullptr, &size))
      << "the value at the root stays";
  RegDeleteValueW(HKEY_CURRENT_USER, name.c_str());
}

// A log that cannot be written where it is asked for does not stop the run: a
// folder that is not there, a folder reached through a link (the log is never
// written through one; the build makes never-removed\app\bin a link to
// never-removed\outside), a relative path.
TEST_F(LoggedPayload, LogThatCannotBeWrittenThereDoesNotStopTheRun) {
  const std::wstring linked =
      testing_support::BuildPath(L"tests\\e2e\\driver\\never-removed\\app\\bin\\trace.log");
  const std::wstring outside =
      testing_support::BuildPath(L"tests\\e2e\\driver\\never-removed\\outside\\trace.log");
  DeleteFileW(outside.c_str());
  for (const std::wstring& path :
       {folder_ / L"missing\\uninstall.log", linked, std::wstring(L"relative.log")}) {
    SCOPED_TRACE(Narrow(path));
    ASSERT_TRUE(testing_support::WriteTextFile(folder_ / L"app.dll", "x"));
    Build(R"({"messages": {"caption": "Log"}, "files": [{"folder": ".", "name": "app.dll"}]})");
    EXPECT_EQ(0u, Run(L"/S /L\"" + path + L"\""));
    EXPECT_FALSE(FileExists(folder_ / L"app.dll")) << "the run went on";
    EXPECT_FALSE(FileExists(path));
  }
  EXPECT_FALSE(FileExists(outside)) << "written through the link";
}

// The log is trusted before anything is written to it: a hard link at its path
// (whose other name may be anyone's file) is left as it was, and the run goes
// on without a log.
TEST_F(LoggedPayload, HardLinkAtTheLogsPathIsLeftAlone) {
  const std::wstring victim = folder_ / L"victim.txt";
  ASSERT_TRUE(testing_support::WriteTextFile(victim, "the user's own text"));
  ASSERT_TRUE(CreateHardLinkW(log().c_str(), victim.c_str(), nullptr)) << GetLastError();
  ASSERT_TRUE(testing_support::WriteTextFile(folder_ / L"app.dll", "x"));
  Build(R"({"messages": {"caption": "Link"}, "files": [{"folder": ".", "name": "app.dll"}]})");
  EXPECT_EQ(0u, Run(L"/S /L\"" + log() + L"\""));
  EXPECT_FALSE(FileExists(folder_ / L"app.dll")) << "the run went on";
  EXPECT_EQ("the user's own text", testing_support::ReadTextFile(victim));
}

// The log's path: environment variables are expanded (a process start does
// not expand them); a second run with the same path replaces the first run's
// log; a log inside a listed tree is the run's own file: it stays and is not
// counted as left; the pre-uninstall command is logged by its program, never
// its arguments.
TEST_F(LoggedPayload, OneLogPathServesEveryRun) {
  ASSERT_TRUE(SetEnvironmentVariableW(L"UNINST_E2E_LOGS", (folder_ / L"logs").c_str()));
  ASSERT_TRUE(CreateDirectoryW((folder_ / L"logs").c_str(), nullptr));
  const std::wstring log = folder_ / L"logs\\uninstall.log";
  for (int run = 1; run <= 2; ++run) {
    SCOPED_TRACE("run " + std::to_string(run));
    ASSERT_TRUE(testing_support::WriteTextFile(folder_ / L"logs\\old.txt", "x"));
    Build(R"({"messages": {"caption": "Logs"}, "folder-trees": ["logs\\*.*"],
              "settings": {"wait-for-command": true,
                           "command": "\"#System#\\cmd.exe\" /c rem secret-token"}})");
    EXPECT_EQ(0u, Run(L"/S /L\"%UNINST_E2E_LOGS%\\uninstall.log\""));
    const std::vector<LogLine> lines = ReadRunLog(log);
    ASSERT_FALSE(lines.empty()) << "no log";
    EXPECT_EQ("started", lines[0].result);
    EXPECT_EQ("command", lines[0].phase);
    EXPECT_NE(std::string::npos, Lower(lines[0].what).find("\\cmd.exe")) << lines[0].what;
    EXPECT_EQ(std::string::npos, testing_support::ReadTextFile(log).find("secret-token"));
    EXPECT_EQ("kept: run log", FirstFor(lines, log).result) << Describe(lines);
    EXPECT_EQ("removed", FirstFor(lines, folder_ / L"logs\\old.txt").result) << Describe(lines);
    EXPECT_EQ(1, std::count_if(lines.begin(), lines.end(),
                               [](const LogLine& line) { return line.phase == "end"; }))
        << "the first run's log was not replaced";
  }
  SetEnvironmentVariableW(L"UNINST_E2E_LOGS", nullptr);
}

// Option L takes no value that begins with '-' or '/': "/L /S" is a silent run
// without a log, not a log named "/S".
TEST_F(LoggedPayload, OptionAfterLIsAnOption) {
  ASSERT_TRUE(testing_support::WriteTextFile(folder_ / L"app.dll", "x"));
  Build(R"({"messages": {"caption": "Options"}, "files": [{"folder": ".", "name": "app.dll"}]})");
  EXPECT_EQ(0u, Run(L"/L /S"));  // a confirmation would be a window
  EXPECT_FALSE(FileExists(folder_ / L"app.dll"));
  EXPECT_TRUE(FileExists(uninstaller())) << "S keeps the uninstaller";
}

// Each option is one letter, the rest of the word its value: "/dry-run" is
// option D with the value "ry-run". A D value that is not an absolute path to
// a file deletes nothing; the run ends with 0 and the installation stays.
TEST_F(LoggedPayload, DryRunDeletesNothing) {
  ASSERT_TRUE(testing_support::WriteTextFile(folder_ / L"app.dll", "x"));
  ASSERT_TRUE(testing_support::WriteTextFile(folder_ / L"ry-run", "the user's"));
  Build(R"({"messages": {"caption": "Dry run"}, "files": [{"folder": ".", "name": "app.dll"}]})");
  wchar_t saved[MAX_PATH];
  GetCurrentDirectoryW(MAX_PATH, saved);
  ASSERT_TRUE(SetCurrentDirectoryW(folder_.path().c_str()));
  DWORD code = Run(L"/Dry-run");
  SetCurrentDirectoryW(saved);
  EXPECT_EQ(0u, code);
  EXPECT_TRUE(FileExists(folder_ / L"ry-run"));
  EXPECT_TRUE(FileExists(folder_ / L"app.dll"));
  EXPECT_TRUE(FileExists(uninstaller()));
}

// A folder tree keeps its read-only files in every mode, as it always has:
// each is noted "kept: read-only" and is no failure, so the run ends 0 and
// takes the uninstaller with it; the folder that holds the file stays.
TEST_F(OwnPayload, TreeKeepsItsReadOnlyFilesWithoutFailing) {
  for (const wchar_t* options : {L"/U", L"/Q"}) {
    SCOPED_TRACE(Narrow(options));
    const std::wstring logs = folder_ / L"logs", kept = logs + L"\\old.log";
    CreateDirectoryW(logs.c_str(), nullptr);
    ASSERT_TRUE(testing_support::WriteTextFile(logs + L"\\new.log", "x"));
    ASSERT_TRUE(testing_support::WriteTextFile(kept, "x"));
    ASSERT_TRUE(SetFileAttributesW(kept.c_str(), FILE_ATTRIBUTE_READONLY));
    Build(R"({"messages": {"caption": "Trees"}, "folder-trees": ["logs\\*.*"]})");
    const std::wstring log = folder_.path() + L"\\..\\tree-" + std::to_wstring(GetCurrentProcessId()) + L".log";
    UninstallerProcess run(uninstaller(), std::wstring(options) + L" /L\"" + log + L"\"");
    ASSERT_TRUE(run.started()) << "error " << run.start_error();
    std::vector<SeenDialog> seen;
    EXPECT_EQ(0u, RunWithoutWindows(run, &seen)) << Describe(seen);
    EXPECT_TRUE(FileExists(kept));
    EXPECT_FALSE(FileExists(logs + L"\\new.log"));
    EXPECT_TRUE(WaitForFile(uninstaller(), false, kDeadlineMs)) << "no self-removal";
    const std::vector<LogLine> lines = ReadRunLog(log);
    DeleteFileW(log.c_str());
    bool noted = false;
    for (const LogLine& line : lines) noted = noted || (line.what.find("old.log") != std::string::npos &&
                                                        line.result == "kept: read-only");
    EXPECT_TRUE(noted) << Describe(lines);
    SetFileAttributesW(kept.c_str(), FILE_ATTRIBUTE_NORMAL);
    DeleteFileW(kept.c_str());
  }
}

}  // namespace
