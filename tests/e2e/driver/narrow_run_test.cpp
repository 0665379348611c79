// The normal run in this process, quiet, with the system operation table
// selected wide and narrow: both remove the same things from a sample
// installation. The real program cannot be made to take the narrow form, so
// the driver's pieces run here against a built uninstaller's file: the table's
// GetModuleFileName names that file, and the locator holds its payload offset.
#include <gtest/gtest.h>

#include <string>

#include "base/process_state.h"
#include "driver/run_uninstall.h"
#include "driver/startup.h"
#include "platform/system_api.h"
#include "tests/e2e/driver/in_process_run.h"
#include "tests/e2e/driver/sample_installation.h"
#include "tests/unit/support/test_support.h"
#include "ui/owner_window.h"

namespace {

using namespace e2e;
using testing_support::ScopedSystemApiTable;

struct ModeRow {
  const char* name;
  int wideWorks;                 // the probe's answer for the selection
  const wchar_t* captionSuffix;  // message 0 ends with it
  const wchar_t* shownSuffix;    // the owner window's caption ends with it
};

// The owner window's caption as the system holds it.
decltype(SystemOperations::CreateWindowEx) SelectedCreateWindowEx;
WCHAR OwnerCaption[128];

HWND WINAPI RecordingCreateWindowEx(DWORD exStyle, LPCWSTR className, LPCWSTR windowName,
                                    DWORD style, int x, int y, int width, int height, HWND parent,
                                    HMENU menu, HINSTANCE instance, LPVOID param) {
  HWND window = SelectedCreateWindowEx(exStyle, className, windowName, style, x, y, width, height,
                                       parent, menu, instance, param);
  if (window) GetWindowTextW(window, OwnerCaption, 128);
  return window;
}

class QuietRunInProcess : public ::testing::TestWithParam<ModeRow> {};

TEST_P(QuietRunInProcess, RemovesEverythingListedAndNothingElse) {
  const ModeRow& row = GetParam();
  if (row.captionSuffix[0] && GetACP() != 1252) GTEST_SKIP() << "the caption is made for 1252";
  InstallationOptions options;  // no questions: a quiet run shows no window
  options.askReadOnly = false;
  options.askShared = false;
  options.readOnlyFiles = 2;
  options.captionSuffix = row.captionSuffix;
  SampleInstallation app(options);
  ASSERT_GT(app.stubLength(), 0u);
  BuiltUninstaller = app.uninstaller();

  ScopedSystemApiTable restoreTable;
  SystemApiTable = InitialSystemApi;
  SelectSystemApiFor(GetParam().wideWorks);
  if (GetParam().wideWorks)
    ASSERT_EQ(InitialSystemApi.DeleteFile, SystemApiTable.DeleteFile);
  else
    ASSERT_NE(InitialSystemApi.DeleteFile, SystemApiTable.DeleteFile) << "not in narrow mode";
  SystemApiTable.GetModuleFileName = BuiltUninstallerName;
  SelectedCreateWindowEx = SystemApiTable.CreateWindowEx;
  SystemApiTable.CreateWindowEx = RecordingCreateWindowEx;
  OwnerCaption[0] = 0;
  ScopedRunState state(static_cast<uint32_t>(app.stubLength()));

  ReadVersionFlags();
  bool started = StartUp(GetModuleHandleW(nullptr));
  EXPECT_TRUE(started);
  int code = -2;
  if (started) {
    // Quiet, as option S sets it: no confirmation, no progress, no self-removal.
    QuietMode = true;
    OptionS = true;
    code = RunUninstall();
  }
  TearDown();
  EXPECT_EQ(0, code);
  EXPECT_EQ(nullptr, OwnerWindow);
  std::wstring caption = app.message(0);
  EXPECT_EQ(testing_support::Narrow(caption.substr(0, caption.size() - wcslen(row.captionSuffix)) +
                                    row.shownSuffix),
            testing_support::Narrow(OwnerCaption));
  app.ExpectUninstalled();
  app.ExpectAllReadOnlyRemoved();
}

// A run that cannot make its owner window has done nothing, and says so with
// -1, whichever of the two steps failed.
TEST(OwnerWindowInProcess, NotMadeEndsWithMinusOneAndRemovesNothing) {
  using testing_support::FailCall;
  for (int step = 0; step < 2; ++step) {
    SCOPED_TRACE(step == 0 ? "class not registered" : "window not created");
    SampleInstallation app;
    BuiltUninstaller = app.uninstaller();
    ScopedSystemApiTable restoreTable;
    SystemApiTable.GetModuleFileName = BuiltUninstallerName;
    ScopedRunState state(static_cast<uint32_t>(app.stubLength()));
    FailCall<&SystemOperations::RegisterClass> noClass(step == 0 ? 1 : 1000, 0,
                                                       ERROR_NOT_ENOUGH_MEMORY);
    FailCall<&SystemOperations::CreateWindowEx> noWindow(step == 1 ? 1 : 1000, nullptr,
                                                         ERROR_NOT_ENOUGH_MEMORY);
    ReadVersionFlags();
    int code = -2;
    if (StartUp(GetModuleHandleW(nullptr))) {
      QuietMode = true;
      OptionS = true;
      code = RunUninstall();
    }
    TearDown();
    EXPECT_EQ(-1, code);
    app.ExpectUntouched();
  }
}

// The themed-controls flag leaves the visual-style call out; without it the
// controls inside the frames are asked to go without their visual style.
TEST(ThemedControlsInProcess, FlagLeavesTheVisualStyleCallOut) {
  static int calls;
  static DWORD asked;
  for (bool themed : {false, true}) {
    SCOPED_TRACE(themed ? "flag set" : "flag clear");
    InstallationOptions options;
    options.askReadOnly = false;
    options.askShared = false;
    options.themedControls = themed;
    SampleInstallation app(options);
    BuiltUninstaller = app.uninstaller();
    ScopedSystemApiTable restoreTable;
    SystemApiTable.GetModuleFileName = BuiltUninstallerName;
    ScopedRunState state(static_cast<uint32_t>(app.stubLength()));
    ReadVersionFlags();
    calls = 0;
    asked = 0;
    int code = -2;
    if (StartUp(GetModuleHandleW(nullptr))) {
      ThemeAppPropertiesEntry = [](DWORD flags) WINAPI {
        ++calls;
        asked = flags;
      };
      QuietMode = true;
      OptionS = true;
      code = RunUninstall();
    }
    TearDown();
    EXPECT_EQ(0, code);
    EXPECT_EQ(themed ? 0 : 1, calls);
    EXPECT_EQ(themed ? 0u : 1u, asked) << "STAP_ALLOW_NONCLIENT: frames only";
    app.ExpectUninstalled();
  }
}

INSTANTIATE_TEST_SUITE_P(Modes, QuietRunInProcess,
                         ::testing::Values(ModeRow{"Wide", 1, L"", L""},
                                           ModeRow{"Narrow", 0, L"", L""},
                                           // A caption is only shown: the default character.
                                           ModeRow{"NarrowCaptionOutsideTheCodePage", 0,
                                                   L" \u4E00", L" ?"}),
                         [](const ::testing::TestParamInfo<ModeRow>& info) {
                           return std::string(info.param.name);
                         });

}  // namespace
