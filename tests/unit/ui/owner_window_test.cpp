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
