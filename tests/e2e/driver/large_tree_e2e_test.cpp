// A folder tree of 50,000 files removed by the real uninstaller while another
// process (this test) keeps asking its progress dialog to answer: the walk
// reports no progress, and must still keep the dialog answering.
#include <gtest/gtest.h>
#include <windows.h>

#include <string>
#include <vector>

#include "tests/e2e/driver/sample_installation.h"
#include "tests/e2e/driver/window_driver.h"
#include "tests/unit/support/test_support.h"

namespace {

using namespace e2e;
using testing_support::FolderExists;

constexpr int kFolders = 50, kFilesPerFolder = 1000;
constexpr UINT kAnswerMs = 1000;  // what a watcher waits before it calls a window hung

void MakeTree(const std::wstring& root) {
  ASSERT_TRUE(CreateDirectoryW(root.c_str(), nullptr));
  for (int f = 0; f < kFolders; ++f) {
    const std::wstring folder = root + L"\\d" + std::to_wstring(f);
    ASSERT_TRUE(CreateDirectoryW(folder.c_str(), nullptr));
    for (int i = 0; i < kFilesPerFolder; ++i) {
      HANDLE file = CreateFileW((folder + L"\\f" + std::to_wstring(i) + L".dat").c_str(),
                                GENERIC_WRITE, 0, nullptr, CREATE_NEW, 0, nullptr);
      ASSERT_NE(INVALID_HANDLE_VALUE, file);
      CloseHandle(file);
    }
  }
}

TEST_F(OwnPayload, ProgressDialogAnswersThroughoutALargeTree) {
  const std::wstring tree = folder_ / L"cache";
  MakeTree(tree);
  if (HasFatalFailure()) return;
  Build(R"({"messages": {"caption": "Large tree", "confirm": "Remove?", "done": "Removed."},
            "folder-trees": ["cache\\*.*"]})");
  UninstallerProcess run(uninstaller(), L"");
  ASSERT_TRUE(run.started()) << "error " << run.start_error();

  // The confirmation, then the progress dialog, watched until it is gone.
  int pings = 0, unanswered = 0;
  std::vector<SeenDialog> seen;
  DWORD code = DriveToEnd(run, &seen, [&](HWND dialog, DialogKind kind) {
    if (kind == DialogKind::kProgress) {
      while (IsWindow(dialog)) {
        DWORD_PTR result;
        if (SendMessageTimeoutW(dialog, WM_NULL, 0, 0, SMTO_NORMAL, kAnswerMs, &result))
          ++pings;
        else if (IsWindow(dialog))
          ++unanswered;
        Sleep(20);
      }
      return true;
    }
    if (kind != DialogKind::kMessageBox) return false;
    std::wstring text = MessageBoxText(dialog);
    return (text == L"Remove?" || text == L"Removed.") && Click(dialog, IDOK);
  }, 10 * 60 * 1000);
  EXPECT_EQ(0u, code) << "dialogs: " << Describe(seen);
  EXPECT_FALSE(FolderExists(tree));
  EXPECT_EQ(0, unanswered) << "of " << pings + unanswered << " pings, each given " << kAnswerMs
                           << " ms";
  // The walk takes seconds: a watch of a few pings only would have missed it.
  EXPECT_GT(pings, 20);
}

}  // namespace
