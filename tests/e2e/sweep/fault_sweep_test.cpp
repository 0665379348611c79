// The whole uninstall, run in this process over and over against a
// representative installation made afresh each time: once with the k-th call
// of one system operation failing, for every operation of the table and every
// k up to its calls in a clean run; once with the k-th allocation refused, for
// every k. Each sweep runs quiet (/Q), as a user's run whose boxes the
// table answers (the progress dialog is real), and as the same run with the
// read-only and shared-file questions asked and answered Yes. After every
// run: no crash; the exit code the run deserves (-1 for one that could not
// start and changed nothing, 1602 for one that was not confirmed, 1603 for one
// that got through its phases, which left the entries listed through the link
// and so keeps the uninstall entry); no box but the run's own and the
// load-failure message; nothing outside the payload's lists changed; no block
// left held.
//
// By default each operation fails at its first and its last call (in the
// asked runs, which cost a second each, only the window and dialog
// operations), and the allocations at their first, last and every fifth;
// UNINST_SWEEP=full runs every k of every operation. Each sweep prints its
// line of the table:
//   sweep-table <sweep> runs=.. injected=.. crashes=.. wrong-exit=.. unlisted=.. blocks-left=..
//     seconds=..
#include <gtest/gtest.h>

#include <climits>
#include <cstdio>
#include <cstdlib>
#include <set>
#include <string>
#include <vector>

#include "base/allocation.h"
#include "tests/e2e/driver/run_log_reader.h"
#include "tests/e2e/sweep/sweep_installation.h"
#include "tests/unit/support/test_support.h"

namespace {

using sweep::RunHooks;
using sweep::RunResult;
using sweep::SweepInstallation;
using testing_support::ApiSlot;
using testing_support::FailCall;
using testing_support::Narrow;

bool FullSweep() {
  const char* mode = getenv("UNINST_SWEEP");
  return mode && std::string(mode) == "full";
}

SweepInstallation& Installation() {
  static SweepInstallation app(true, true);
  return app;
}

// The tally of one sweep, printed as its line of the table.
struct Tally {
  const char* sweep;
  int runs = 0, injected = 0, crashes = 0, wrongExit = 0, unlisted = 0, blocksLeft = 0;
  DWORD start = GetTickCount();

  void Print() const {
    printf("sweep-table %s runs=%d injected=%d crashes=%d wrong-exit=%d unlisted=%d "
           "blocks-left=%d seconds=%lu\n",
           sweep, runs, injected, crashes, wrongExit, unlisted, blocksLeft,
           (GetTickCount() - start) / 1000);
    fflush(stdout);
  }
};

// A way of running the uninstaller: its options, and the boxes it shows.
struct Mode {
  const char* name;
  const wchar_t* options;
  std::vector<int> boxes;  // the messages a clean run shows
  bool confirms;           // the first box is the confirmation
  bool asks;               // the payload asks about read-only and shared files
};

const Mode kModes[] = {
    {"Quiet", L"/Q", {}, false, false},
    // Confirmation, in use (a fault can make a file look held), completion.
    {"Answered", L"", {1, 15, 2}, true, false},
    // The same with the read-only questions (answered Yes by a thread) and the
    // shared-file questions (answered Yes by the table).
    {"Asked", L"", {1, 15, 2}, true, true},
};

std::set<std::wstring> Boxes(const Mode& mode, int loadFailure) {
  SweepInstallation& app = Installation();
  std::set<std::wstring> boxes;
  for (int index : mode.boxes) boxes.insert(app.Message(index));
  if (mode.asks) {
    boxes.insert(app.Formatted(10, app.sharedFile()));
    boxes.insert(app.Formatted(10, app.keptFile()));  // when its count cannot be read
  }
  if (loadFailure)
    boxes.insert(app.Formatted(loadFailure, mode.asks ? app.askingUninstaller() : app.uninstaller()));
  return boxes;
}

// Judges one run; boxes holds the texts a run may show, of which the load
// failure's end the run with -1.
void Judge(const std::string& what, const Mode& mode, const RunResult& r,
           const std::set<std::wstring>& boxes, Tally* tally) {
  ++tally->runs;
  if (r.crashed) {
    ++tally->crashes;
    ADD_FAILURE() << what << ": crashed";
    return;
  }
  // A run the user did not confirm (the box could not be shown) is cancelled
  // and changes nothing.
  bool declined =
      mode.confirms && (r.messages.empty() || r.messages[0] != Installation().Message(1));
  bool exitRight = r.code == -1       ? r.untouched
                   : declined         ? r.code == 1602 && r.untouched
                                      : r.code == Installation().wholeRunCode() &&
                                            r.entryKept == (r.code == 1603);
  std::set<std::wstring> own = Boxes(mode, 0);
  for (const std::wstring& text : r.messages) {
    if (!boxes.count(text)) exitRight = false;
    if (!own.count(text) && r.code != -1) exitRight = false;  // a load failure's message
  }
  if (!exitRight) {
    ++tally->wrongExit;
    std::string shown;
    for (const std::wstring& text : r.messages) shown += " \"" + Narrow(text) + "\"";
    ADD_FAILURE() << what << ": exit code " << r.code
                  << (r.untouched ? " after changing nothing" : " after changing things")
                  << (r.entryKept ? "" : ", the uninstall entry gone")
                  << (shown.empty() ? "" : "; boxes:" + shown);
  }
  if (!r.unlisted.empty()) {
    ++tally->unlisted;
    std::string list;
    for (size_t i = 0; i < r.unlisted.size() && i < 5; ++i) list += "\n  " + Narrow(r.unlisted[i]);
    ADD_FAILURE() << what << ": " << r.unlisted.size() << " changes outside the lists:" << list;
  }
  if (r.blocksLeft != 0) {
    ++tally->blocksLeft;
    ADD_FAILURE() << what << ": " << r.blocksLeft << " blocks left held";
  }
}

// The k values a sweep over n calls runs: all of them, or a slice.
std::vector<int> Points(int n, int every) {
  std::vector<int> ks;
  for (int k = 1; k <= n; ++k)
    if (FullSweep() || k == 1 || k == n || (every && k % every == 0)) ks.push_back(k);
  return ks;
}

// One operation of the table, failing at its k-th call with a plausible
// result and error; returns the calls the run made (INT_MAX never fails).
struct Operation {
  const char* name;
  int (*run)(const Mode& mode, int k, RunResult* result);
};

template <auto Field>
int RunFaulted(const Mode& mode, int k, typename ApiSlot<Field>::Result failure, DWORD error,
               RunResult* result) {
  SweepInstallation& app = Installation();
  if (!app.Prepare()) return 0;
  int calls;
  {
    RunHooks hooks;
    FailCall<Field> fail(k, failure, error);
    app.Run(mode.options, result, mode.asks);
    calls = fail.calls();
  }
  app.Finish(result);
  return calls;
}

#define OPERATION(entry, failure, error)                                                   \
  Operation {                                                                              \
    #entry, [](const Mode& mode, int k, RunResult* result) {                               \
      return RunFaulted<&SystemOperations::entry>(mode, k, failure, error, result);        \
    }                                                                                      \
  }

const Operation kOperations[] = {
    OPERATION(DefWindowProc, 0, ERROR_NOT_ENOUGH_MEMORY),
    OPERATION(CreateDialogParam, nullptr, ERROR_NOT_ENOUGH_MEMORY),
    OPERATION(DialogBoxParam, -1, ERROR_NOT_ENOUGH_MEMORY),
    OPERATION(IsDialogMessage, FALSE, 0),
    OPERATION(LoadIcon, nullptr, ERROR_RESOURCE_NAME_NOT_FOUND),
    OPERATION(LoadCursor, nullptr, ERROR_RESOURCE_NAME_NOT_FOUND),
    OPERATION(SetWindowLong, 0, ERROR_INVALID_WINDOW_HANDLE),
    OPERATION(SendMessage, 0, 0),
    OPERATION(PeekMessage, FALSE, 0),
    OPERATION(GetMessage, -1, ERROR_INVALID_WINDOW_HANDLE),
    OPERATION(DispatchMessage, 0, 0),
    OPERATION(MessageBoxW, 0, ERROR_NOT_ENOUGH_MEMORY),
    OPERATION(GetSystemMetrics, 0, 0),
    OPERATION(RegisterClass, 0, ERROR_NOT_ENOUGH_MEMORY),
    OPERATION(CreateWindowEx, nullptr, ERROR_NOT_ENOUGH_MEMORY),
    OPERATION(CreateFontIndirect, nullptr, ERROR_NOT_ENOUGH_MEMORY),
    OPERATION(GetObject, 0, ERROR_INVALID_HANDLE),
    OPERATION(SetWindowText, FALSE, ERROR_INVALID_WINDOW_HANDLE),
    OPERATION(SetDlgItemText, FALSE, ERROR_INVALID_WINDOW_HANDLE),
    OPERATION(CreateFile, INVALID_HANDLE_VALUE, ERROR_SHARING_VIOLATION),
    OPERATION(DeleteFile, FALSE, ERROR_ACCESS_DENIED),
    OPERATION(GetFileAttributes, INVALID_FILE_ATTRIBUTES, ERROR_ACCESS_DENIED),
    OPERATION(SetFileAttributes, FALSE, ERROR_ACCESS_DENIED),
    OPERATION(CreateProcess, FALSE, ERROR_FILE_NOT_FOUND),
    OPERATION(RegOpenKeyEx, ERROR_ACCESS_DENIED, ERROR_ACCESS_DENIED),
    OPERATION(RegQueryValueEx, ERROR_ACCESS_DENIED, ERROR_ACCESS_DENIED),
    OPERATION(RegSetValueEx, ERROR_ACCESS_DENIED, ERROR_ACCESS_DENIED),
    OPERATION(RegEnumKeyEx, ERROR_ACCESS_DENIED, ERROR_ACCESS_DENIED),
    OPERATION(RegDeleteKey, ERROR_ACCESS_DENIED, ERROR_ACCESS_DENIED),
    OPERATION(RegDeleteValue, ERROR_ACCESS_DENIED, ERROR_ACCESS_DENIED),
    OPERATION(ShellExecute, reinterpret_cast<HINSTANCE>(SE_ERR_FNF), ERROR_FILE_NOT_FOUND),
    OPERATION(RemoveFontResource, FALSE, ERROR_FILE_NOT_FOUND),
    OPERATION(GetModuleFileName, 0, ERROR_NOT_ENOUGH_MEMORY),
    OPERATION(GetWindowsDirectory, 0, ERROR_NOT_ENOUGH_MEMORY),
    OPERATION(GetSystemDirectory, 0, ERROR_NOT_ENOUGH_MEMORY),
    OPERATION(GetTempPath, 0, ERROR_NOT_ENOUGH_MEMORY),
    OPERATION(GetShortPathName, 0, ERROR_FILE_NOT_FOUND),
    OPERATION(GetFullPathName, 0, ERROR_NOT_ENOUGH_MEMORY),
    OPERATION(SetCurrentDirectory, FALSE, ERROR_ACCESS_DENIED),
    OPERATION(GetCurrentDirectory, 0, ERROR_NOT_ENOUGH_MEMORY),
    OPERATION(RemoveDirectory, FALSE, ERROR_SHARING_VIOLATION),
    OPERATION(LoadLibrary, nullptr, ERROR_MOD_NOT_FOUND),
    OPERATION(FindFirstFile, INVALID_HANDLE_VALUE, ERROR_ACCESS_DENIED),
    OPERATION(FindNextFile, FALSE, ERROR_NOT_ENOUGH_MEMORY),
    OPERATION(WritePrivateProfileString, FALSE, ERROR_ACCESS_DENIED),
    OPERATION(SHGetPathFromIDList, FALSE, 0),
    OPERATION(IsWow64Process, FALSE, ERROR_ACCESS_DENIED),
    OPERATION(GetSystemWow64Directory, 0, ERROR_CALL_NOT_IMPLEMENTED),
    OPERATION(GetLongPathName, 0, ERROR_FILE_NOT_FOUND),
    OPERATION(GetSecurityInfo, ERROR_ACCESS_DENIED, ERROR_ACCESS_DENIED),
    OPERATION(SetFileInformationByHandle, FALSE, ERROR_ACCESS_DENIED),
    OPERATION(ReOpenFile, INVALID_HANDLE_VALUE, ERROR_SHARING_VIOLATION),
    OPERATION(GetUserObjectInformation, FALSE, ERROR_ACCESS_DENIED),
};

// The operations the questions add to a run: the slice sweeps only these in
// the asked runs.
const std::set<std::string> kQuestionOperations = {
    "DialogBoxParam", "SetWindowLong", "SetWindowText", "SetDlgItemText", "CreateFontIndirect",
    "GetObject",      "MessageBoxW",   "DefWindowProc", "GetMessage",     "IsDialogMessage"};

// A clean run removes what the payload lists (the fixture is worth sweeping),
// passes by the link and the tree that holds the temporary folder, and
// changes nothing else. What it left is what its log names: the file and the
// folder item listed through the link, and the folders of theirs that are the
// link or lie beyond it, refused.
TEST(CleanRun, RemovesWhatIsListedAndNothingElse) {
  SweepInstallation& app = Installation();
  ASSERT_TRUE(app.Prepare());
  const std::wstring log = testing_support::BuildPath(L"tests\\e2e\\sweep\\clean-run.log");
  RunResult r;
  {
    RunHooks hooks;
    app.Run((L"/Q /L\"" + log + L"\"").c_str(), &r);
  }
  app.Finish(&r);
  std::vector<e2e::LogLine> failures = e2e::Failures(e2e::ReadRunLog(log));
  DeleteFileW(log.c_str());
  std::set<std::string> refused;
  for (const e2e::LogLine& line : failures) {
    EXPECT_EQ("refused: link", line.result) << line.what;
    const size_t at = line.what.find("\\cache\\link");
    EXPECT_NE(std::string::npos, at) << line.what;
    if (at != std::string::npos) refused.insert(line.phase + " " + line.what.substr(at));
  }
  EXPECT_TRUE(refused.count("files \\cache\\link\\keep.txt")) << e2e::Describe(failures);
  EXPECT_TRUE(refused.count("items \\cache\\link\\deep\\keep.txt")) << e2e::Describe(failures);
  EXPECT_FALSE(r.crashed);
  EXPECT_EQ(1603, r.code);
  EXPECT_TRUE(r.entryKept);
  EXPECT_TRUE(r.messages.empty());
  EXPECT_EQ(0, r.blocksLeft);
  for (const std::wstring& change : r.unlisted) ADD_FAILURE() << Narrow(change);
  std::wstring app_folder = app.uninstaller().substr(0, app.uninstaller().rfind(L'\\'));
  for (const wchar_t* gone : {L"app.exe", L"bin", L"data", L"plugins", L"fonts\\SweepMono.ttf",
                              L"com\\server.dll", L"cache\\index.tmp", L"cache\\thumbs"})
    EXPECT_EQ(INVALID_FILE_ATTRIBUTES, GetFileAttributesW((app_folder + L"\\" + gone).c_str()))
        << Narrow(gone);
  for (const wchar_t* kept : {L"user notes.txt", L"uninstall.exe", L"cache\\link", L"work\\a.tmp",
                              L"work\\tmp\\keep.txt"})
    EXPECT_NE(INVALID_FILE_ATTRIBUTES, GetFileAttributesW((app_folder + L"\\" + kept).c_str()))
        << Narrow(kept);
}

class Sweep : public ::testing::TestWithParam<Mode> {};

TEST_P(Sweep, EveryOperationFailingInTurn) {
  const Mode& mode = GetParam();
  SweepInstallation& app = Installation();
  ASSERT_TRUE(app.ready());
  // A failed open of the uninstaller's own file fails the load: message 8.
  const std::set<std::wstring> boxes = Boxes(mode, 8);
  std::string label = std::string("faults, ") + mode.name;
  Tally tally{label.c_str()};
  int used = 0;
  for (const Operation& op : kOperations) {
    if (mode.asks && !FullSweep() && !kQuestionOperations.count(op.name)) continue;
    DWORD start = GetTickCount();
    RunResult clean;
    int n = op.run(mode, INT_MAX, &clean);
    Judge(std::string(op.name) + " counted", mode, clean, Boxes(mode, 0), &tally);
    if (n == 0) continue;
    ++used;
    for (int k : Points(n, 0)) {
      RunResult r;
      int calls = op.run(mode, k, &r);
      if (calls >= k) ++tally.injected;
      Judge(std::string(op.name) + " failing at call " + std::to_string(k) + " of " +
                std::to_string(n),
            mode, r, boxes, &tally);
    }
    printf("sweep: %-26s %4d calls %6lu ms\n", op.name, n, GetTickCount() - start);
    fflush(stdout);
  }
  printf("sweep: %d of %zu operations failed in turn\n", used,
         sizeof kOperations / sizeof kOperations[0]);
  tally.Print();
}

TEST_P(Sweep, EveryAllocationRefusedInTurn) {
  const Mode& mode = GetParam();
  SweepInstallation& app = Installation();
  ASSERT_TRUE(app.ready());
  // A load that runs out of memory says so with message 7; the load reads the
  // messages first, so one refused before them shows an empty box.
  std::set<std::wstring> boxes = Boxes(mode, 7);
  boxes.insert(L"");
  std::string label = std::string("out-of-memory, ") + mode.name;
  Tally tally{label.c_str()};
  auto run = [&](int k, RunResult* r) {
    if (!app.Prepare()) return 0;
    {
      RunHooks hooks;
      AllocationRefusalCountdown = k;
      app.Run(mode.options, r, mode.asks);
    }
    int left = AllocationRefusalCountdown;
    AllocationRefusalCountdown = 0;
    app.Finish(r);
    return k - left;  // the requests the run made, up to k
  };
  RunResult clean;
  int n = run(INT_MAX, &clean);
  Judge("allocations counted", mode, clean, Boxes(mode, 0), &tally);
  ASSERT_GT(n, 3);
  for (int k : Points(n, 5)) {
    RunResult r;
    if (run(k, &r) >= k) ++tally.injected;
    std::string what = "allocation " + std::to_string(k) + " of " + std::to_string(n) + " refused";
    Judge(what, mode, r, boxes, &tally);
    // Only the three path buffers of the start-up come before the payload's
    // load; a run that ends for want of memory after them says so.
    if (k > 3 && r.code == -1 && r.messages.empty())
      ADD_FAILURE() << what << ": ended with -1 without message 7";
  }
  printf("sweep: %d allocations in a clean run\n", n);
  tally.Print();
}

INSTANTIATE_TEST_SUITE_P(Modes, Sweep, ::testing::ValuesIn(kModes),
                         [](const ::testing::TestParamInfo<Mode>& info) {
                           return std::string(info.param.name);
                         });

}  // namespace
