// The owner window: its class, where it is made, its caption, and the quit
// message its destruction posts and takes back.
#include <gtest/gtest.h>

#include <string>

#include "base/process_state.h"
#include "payload/tables.h"
#include "tests/unit/support/test_support.h"
#include "ui/owner_window.h"

namespace {

using testing_support::ScopedApi;

struct Made {
  int x, y, width, height;
  DWORD style, exStyle;
  std::wstring className, caption;
  HWND parent;
};
Made made;

HWND WINAPI RecordCreateWindowEx(DWORD exStyle, LPCWSTR cls, LPCWSTR caption, DWORD style, int x,
                                 int y, int width, int height, HWND parent, HMENU menu,
                                 HINSTANCE instance, LPVOID param) {
  made = {x, y, width, height, style, exStyle, cls, caption, parent};
  return CreateWindowExW(exStyle, cls, caption, style, x, y, width, height, parent, menu, instance,
                         param);
}

TEST(OwnerWindow, RegisteredMadeCentredHiddenAndDestroyed) {
  InstanceHandle = GetModuleHandleW(nullptr);
  WCHAR caption[] = L"Example Editor Uninstall";
  WCHAR* table[] = {caption, nullptr};
  MessageTable = table;

  ASSERT_NE(0, RegisterOwnerClass());
  WNDCLASSW type;
  ASSERT_TRUE(GetClassInfoW(InstanceHandle, L"QueltClass", &type));
  EXPECT_EQ(static_cast<UINT>(CS_HREDRAW | CS_VREDRAW), type.style);
  EXPECT_EQ(static_cast<HBRUSH>(GetStockObject(NULL_BRUSH)), type.hbrBackground);
  EXPECT_EQ(LoadCursorW(nullptr, MAKEINTRESOURCEW(32512)), type.hCursor);

  ScopedApi<&SystemOperations::CreateWindowEx> record(RecordCreateWindowEx);
  ASSERT_EQ(1, CreateOwnerWindow());
  ASSERT_NE(nullptr, OwnerWindow);
  EXPECT_EQ((GetSystemMetrics(SM_CXSCREEN) - 320) / 2, made.x);
  EXPECT_EQ((GetSystemMetrics(SM_CYSCREEN) - 200) / 2, made.y);
  EXPECT_EQ(320, made.width);
  EXPECT_EQ(200, made.height);
  EXPECT_EQ(0x02CF0000u, made.style);
  EXPECT_EQ(0u, made.exStyle);
  EXPECT_EQ(L"Example Editor Uninstall", made.caption);
  EXPECT_EQ(nullptr, made.parent);
  EXPECT_FALSE(IsWindowVisible(OwnerWindow));

  // What is waiting is dispatched on the way out, up to the quit message.
  HWND window = OwnerWindow;
  PostMessageW(window, WM_NULL, 0, 0);
  DestroyOwnerWindow();
  EXPECT_EQ(nullptr, OwnerWindow);
  EXPECT_FALSE(IsWindow(window));
  MSG left;
  EXPECT_FALSE(PeekMessageW(&left, nullptr, 0, 0, PM_NOREMOVE)) << "the quit message was left";

  UnregisterClassW(L"QueltClass", InstanceHandle);
  MessageTable = nullptr;
}

// The owner window is centred on the screen, and put at the edge of one that
// is smaller than the window.
int ScreenWidth, ScreenHeight;
int WINAPI ScriptedMetrics(int index) {
  return index == SM_CXSCREEN ? ScreenWidth : index == SM_CYSCREEN ? ScreenHeight : 0;
}

TEST(OwnerWindow, PlacedForTheScreenItIsOn) {
  InstanceHandle = GetModuleHandleW(nullptr);
  ASSERT_NE(0, RegisterOwnerClass());
  const struct {
    const char* name;
    int width, height, x, y;
  } screens[] = {
      {"odd width rounds down", 1025, 769, 352, 284},
      {"exactly the window", 320, 200, 0, 0},
      {"narrower than the window", 300, 150, 0, 0},
      {"one pixel wider", 321, 201, 0, 0},
  };
  ScopedApi<&SystemOperations::GetSystemMetrics> metrics(ScriptedMetrics);
  ScopedApi<&SystemOperations::CreateWindowEx> record(RecordCreateWindowEx);
  for (const auto& screen : screens) {
    SCOPED_TRACE(screen.name);
    ScreenWidth = screen.width;
    ScreenHeight = screen.height;
    ASSERT_EQ(1, CreateOwnerWindow());
    EXPECT_EQ(screen.x, made.x);
    EXPECT_EQ(screen.y, made.y);
    DestroyOwnerWindow();
  }
  UnregisterClassW(L"QueltClass", InstanceHandle);
}

// Another program's WM_CLOSE leaves the window; a window gone all the same
// (destroyed, its quit message taken by a pump) is not waited for. A watchdog
// posts the quit message that a wait would need, and says so.
TEST(OwnerWindow, OutlivesAnOutsideCloseAndIsNeverWaitedForOnceGone) {
  InstanceHandle = GetModuleHandleW(nullptr);
  ASSERT_NE(0, RegisterOwnerClass());
  ASSERT_EQ(1, CreateOwnerWindow());
  SendMessageW(OwnerWindow, WM_CLOSE, 0, 0);
  PostMessageW(OwnerWindow, WM_CLOSE, 0, 0);
  MSG message;
  while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) DispatchMessageW(&message);
  EXPECT_TRUE(IsWindow(OwnerWindow)) << "closed from outside";

  DestroyWindow(OwnerWindow);
  while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
  }  // the quit message too, as the run's pump drops it
  static volatile LONG rescued;
  rescued = 0;
  static DWORD thread;
  thread = GetCurrentThreadId();
  struct Watchdog {
    static DWORD WINAPI Run(LPVOID event) {
      if (WaitForSingleObject(event, 5000) == WAIT_TIMEOUT) {
        InterlockedExchange(&rescued, 1);
        PostThreadMessageW(thread, WM_QUIT, 0, 0);
      }
      return 0;
    }
  };
  HANDLE done = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  HANDLE watchdog = CreateThread(nullptr, 0, Watchdog::Run, done, 0, nullptr);
  DestroyOwnerWindow();
  SetEvent(done);
  WaitForSingleObject(watchdog, INFINITE);
  CloseHandle(watchdog);
  CloseHandle(done);
  EXPECT_EQ(0, rescued) << "DestroyOwnerWindow waited for a window that was gone";
  EXPECT_EQ(nullptr, OwnerWindow);
  UnregisterClassW(L"QueltClass", InstanceHandle);
}

// Without the theme library's entry nothing happens; with it, frames only.
TEST(OwnerWindow, ClassicControlsAskForThemedFramesOnly) {
  static DWORD asked;
  asked = 0xFFFF;
  ThemeAppPropertiesEntry = nullptr;
  UseClassicControls();
  EXPECT_EQ(0xFFFFu, asked);
  ThemeAppPropertiesEntry = [](DWORD flags) WINAPI { asked = flags; };
  UseClassicControls();
  EXPECT_EQ(1u, asked);
  ThemeAppPropertiesEntry = nullptr;
}

}  // namespace
