// What each way of starting the real uninstaller does, seen from outside: the
// confirmation, the pre-uninstall command (a program that records its start),
// the progress dialog, the completion box, the closing page (a .cmd file that
// leaves a mark when opened) and the removal of the uninstaller itself; then
// payloads at the edges of the sequence.
#include <gtest/gtest.h>
#include <windows.h>

#include <string>
#include <vector>

#include "tests/e2e/driver/sample_installation.h"
#include "tests/e2e/driver/window_driver.h"
#include "tests/unit/support/test_support.h"

namespace {

using namespace e2e;
using testing_support::Narrow;

// How long a page or a self-removal that must not come is given to show.
constexpr DWORD kAbsenceMs = 2000;

// ---------------------------------------------------------------------------
// The run modes

struct RunModeRow {
  const char* name;
  const wchar_t* arguments;
  int confirmation;  // the answer to the confirmation box; 0: no box comes
  bool command, progress, completion, page, selfRemoval;
  DWORD code;  // the exit code
};

class RunModes : public ::testing::TestWithParam<RunModeRow> {};

// The read-only question of the files phase tells whether the progress dialog
// is up; the shared-file question is answered Yes too.
TEST_P(RunModes, EachStepRunsOnlyWhereTheModeSaysSo) {
  const RunModeRow& row = GetParam();
  const bool removes = row.confirmation != IDCANCEL;
  SampleInstallation app(WithMarkedCommandAndPage());
  UninstallerProcess run(app.uninstaller(), row.arguments);
  ASSERT_TRUE(run.started()) << "error " << run.start_error();
  const std::wstring sharedText = app.Formatted(10, app.sharedFile());
  bool confirmed = false, completed = false, progress = false;
  int questions = 0;
  std::vector<SeenDialog> seen;
  DWORD code = DriveToEnd(run, &seen, [&](HWND dialog, DialogKind kind) {
    if (kind == DialogKind::kProgress) return true;
    if (kind == DialogKind::kQuestion) {
      ++questions;
      progress = run.WaitFor(DialogKind::kProgress, 0) != nullptr;
      return Click(dialog, IDYES);
    }
    if (kind != DialogKind::kMessageBox) return false;
    const std::wstring text = MessageBoxText(dialog);
    if (text == app.message(1) && row.confirmation && !confirmed) {
      confirmed = true;
      return Click(dialog, row.confirmation);
    }
    if (text == sharedText) return Click(dialog, IDYES);
    if (text == app.message(2) && !completed) {
      completed = true;
      return Click(dialog, IDOK);
    }
    return false;
  });
  EXPECT_EQ(row.code, code) << "dialogs: " << Describe(seen);
  EXPECT_EQ(row.confirmation != 0, confirmed);
  EXPECT_EQ(removes ? 1 : 0, questions) << "the read-only question";
  EXPECT_EQ(row.progress, progress);
  EXPECT_EQ(row.completion, completed);
  // Quoted, without arguments: the quoted full path alone, no space after it.
  EXPECT_EQ(row.command ? "\"" + Narrow(app.folder()) + "\\record tool.exe\"" : "(not run)",
            RecordedCommandLine(app));
  if (!row.page || !row.selfRemoval) Sleep(kAbsenceMs);  // time for what must not come
  EXPECT_EQ(row.page, WaitForFile(app.pageMark(), true, row.page ? kDeadlineMs : 0))
      << "the page opened";
  EXPECT_EQ(row.selfRemoval,
            WaitForFile(app.uninstaller(), false, row.selfRemoval ? kDeadlineMs : 0))
      << "the uninstaller removed itself";
  if (removes) {
    app.ExpectUninstalled();
    app.ExpectAllReadOnlyRemoved();
  } else {
    app.ExpectUntouched();
  }
}

INSTANTIATE_TEST_SUITE_P(
    Modes, RunModes,
    ::testing::Values(
        // name, arguments, the confirmation's answer; then whether the command
        // runs, the progress dialog shows, the completion box shows, the page
        // opens and the uninstaller removes itself; the exit code
        RunModeRow{"NoOptionOk", L"", IDOK, true, true, true, true, true, 0},
        RunModeRow{"NoOptionCancel", L"", IDCANCEL, false, false, false, false, false, 1602},
        RunModeRow{"Q", L"/Q", 0, true, false, false, true, true, 0},
        RunModeRow{"S", L"/S", 0, true, false, false, false, false, 0},
        RunModeRow{"X", L"/X", 0, false, false, false, false, false, 0},
        RunModeRow{"SAndX", L"/S /X", 0, true, false, false, false, false, 0}),
    [](const ::testing::TestParamInfo<RunModeRow>& info) { return std::string(info.param.name); });

// ---------------------------------------------------------------------------
// Payloads at the edges

// An empty message 2: no completion box, and the rest of the run as usual.
TEST(EdgePayloads, EmptyCompletionMessageShowsNoBox) {
  InstallationOptions options = WithMarkedCommandAndPage();
  options.askReadOnly = false;
  options.askShared = false;
  options.emptyCompletion = true;
  SampleInstallation app(options);
  UninstallerProcess run(app.uninstaller(), L"");
  ASSERT_TRUE(run.started()) << "error " << run.start_error();
  std::vector<SeenDialog> seen;
  DWORD code = DriveToEnd(run, &seen, [&](HWND dialog, DialogKind kind) {
    if (kind == DialogKind::kProgress) return true;
    return kind == DialogKind::kMessageBox && MessageBoxText(dialog) == app.message(1) &&
           seen.size() == 1 && Click(dialog, IDOK);
  });
  EXPECT_EQ(0u, code) << "dialogs: " << Describe(seen);
  EXPECT_TRUE(WaitForFile(app.pageMark(), true, kDeadlineMs)) << "the page still opens";
  app.ExpectUninstalled();
  app.ExpectAllReadOnlyRemoved();
}

// No files, folder items or registry entries: nothing to count progress
// against, and the run still goes through to its completion box. The tree is
// no table entry and still goes.
TEST_F(OwnPayload, EmptyTablesStillComplete) {
  ASSERT_TRUE(CreateDirectoryW((folder_ / L"cache").c_str(), nullptr));
  ASSERT_TRUE(testing_support::WriteTextFile(folder_ / L"cache\\index.tmp", "x"));
  Build(
      R"({"messages": {"caption": "Empty tables", "confirm": "Remove?", "done": "Removed."},
            "folder-trees": ["cache\\*.*"]})");
  UninstallerProcess run(uninstaller(), L"");
  ASSERT_TRUE(run.started()) << "error " << run.start_error();
  std::vector<SeenDialog> seen;
  DWORD code = DriveToEnd(run, &seen, [&](HWND dialog, DialogKind kind) {
    if (kind == DialogKind::kProgress) return true;
    if (kind != DialogKind::kMessageBox) return false;
    std::wstring text = MessageBoxText(dialog);
    return (text == L"Remove?" || text == L"Removed.") && Click(dialog, IDOK);
  });
  EXPECT_EQ(0u, code) << "dialogs: " << Describe(seen);
  ASSERT_FALSE(seen.empty());
  EXPECT_EQ("Removed.", Narrow(seen.back().text)) << Describe(seen);
  EXPECT_FALSE(testing_support::FolderExists(folder_ / L"cache"));
}

}  // namespace
