// The real uninstaller among programs that get in its way: a COM server whose
// unregistration broadcasts to every top-level window, another program that
// posts WM_CLOSE, WM_QUIT and WM_ENDSESSION to the uninstaller's hidden
// window, and a top-level window whose thread has stopped pumping. The run
// still ends within its bound with everything removed. An elevated run does
// not load a server that users could have changed, and Wine shows every file
// as its user's: the server is not unregistered here, so its broadcast never
// comes (a registration tool held up by it is ended: the unit tests show
// that through the system operation table).
#include <gtest/gtest.h>
#include <windows.h>

#include <string>
#include <vector>

#include "tests/e2e/driver/sample_installation.h"
#include "tests/e2e/driver/window_driver.h"
#include "tests/unit/support/test_support.h"

namespace {

using namespace e2e;

// The registration tool is given 30 s before it is ended; the rest of the run
// takes a few seconds.
constexpr DWORD kRunBoundMs = 75000;

// A top-level window of this process whose thread stops pumping once the
// window is made, as a hung program's does; released when the object goes.
class HungWindow {
 public:
  HungWindow()
      : made_(CreateEventW(nullptr, TRUE, FALSE, nullptr)),
        release_(CreateEventW(nullptr, TRUE, FALSE, nullptr)),
        thread_(CreateThread(nullptr, 0, Run, this, 0, nullptr)) {
    WaitForSingleObject(made_, kDeadlineMs);
  }
  ~HungWindow() {
    SetEvent(release_);
    WaitForSingleObject(thread_, kDeadlineMs);
    CloseHandle(thread_);
    CloseHandle(release_);
    CloseHandle(made_);
  }
  HungWindow(const HungWindow&) = delete;
  HungWindow& operator=(const HungWindow&) = delete;
  HWND window() const { return window_; }

 private:
  static DWORD WINAPI Run(void* self) {
    auto* hung = static_cast<HungWindow*>(self);
    hung->window_ = CreateWindowExW(0, L"STATIC", L"Hung neighbour", WS_OVERLAPPEDWINDOW, 0, 0, 100,
                                    100, nullptr, nullptr, nullptr, nullptr);
    SetEvent(hung->made_);
    WaitForSingleObject(hung->release_,
                        INFINITE);  // sent messages wait meanwhile
    MSG message;
    while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) DispatchMessageW(&message);
    DestroyWindow(hung->window_);
    return 0;
  }
  HANDLE made_, release_, thread_;
  HWND window_ = nullptr;
};

TEST(Neighbours, RunEndsInTimeWithEverythingRemoved) {
  HungWindow hung;
  ASSERT_NE(nullptr, hung.window());
  InstallationOptions options;
  options.askReadOnly = false;
  options.askShared = false;
  options.copies = {
      {L"tests\\e2e\\driver\\neighbour_tool.exe", L"neighbour.exe", false, {}},
      {L"tests\\unit\\removal\\test_broadcasting_server.dll", L"server.dll", true, {"com"}}};
  options.command = L"\"neighbour.exe\"";
  SampleInstallation app(options);
  UninstallerProcess run(app.uninstaller(), L"");
  ASSERT_TRUE(run.started()) << "error " << run.start_error();
  const DWORD start = GetTickCount();
  bool completed = false;
  std::vector<SeenDialog> seen;
  DWORD code = DriveToEnd(
      run, &seen,
      [&](HWND dialog, DialogKind kind) {
        if (kind == DialogKind::kProgress) return true;
        if (kind != DialogKind::kMessageBox) return false;
        const std::wstring text = MessageBoxText(dialog);
        if (text == app.message(2)) completed = true;
        return (text == app.message(1) || text == app.message(2)) && Click(dialog, IDOK);
      },
      kRunBoundMs);
  const DWORD spent = GetTickCount() - start;
  EXPECT_EQ(0u, code) << "after " << spent << " ms; dialogs: " << Describe(seen);
  EXPECT_TRUE(completed) << "the completion box came with its owner: " << Describe(seen);
  EXPECT_EQ("3", testing_support::ReadTextFile(app.folder() + L"\\posted.txt", "(missing)")) << "messages the neighbour posted";
  EXPECT_FALSE(testing_support::FileExists(app.folder() + L"\\server.dll"));
  app.ExpectUninstalled();
  app.ExpectAllReadOnlyRemoved();
  EXPECT_TRUE(WaitForFile(app.uninstaller(), false, kDeadlineMs)) << "no self-removal";
}

}  // namespace
