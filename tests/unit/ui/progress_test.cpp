// Progress reports on a real progress bar: capped at 100, repeats and lower
// percentages leave the bar (it never goes back), a pump for every new
// percentage, and for a repeat only once 100 ms have passed since the last.
#include <gtest/gtest.h>

#include "platform/system_libraries.h"
#include "tests/unit/removal/bounded_call.h"
#include "tests/unit/support/test_support.h"
#include "ui/progress.h"

namespace {

using testing_support::BoundedCall;
using testing_support::FailCall;

TEST(SetProgressPercent, MovesTheBarAndPumpsOnlyOnChange) {
  SystemInitCommonControls();
  HWND bar = CreateWindowExW(0, L"msctls_progress32", L"", 0, 0, 0, 100, 10, nullptr, nullptr,
                             nullptr, nullptr);
  ASSERT_NE(nullptr, bar);
  ProgressBar = bar;
  ResetProgressPercent();
  struct {
    uint32_t percent;
    LRESULT position;
    int pumps;      // PeekMessage calls: one per pump when the queue is empty
    DWORD waitMs;   // time since the step before
  } steps[] = {
      {5, 5, 1, 0},     {5, 5, 0, 0},     {3, 5, 0, 0},  // lower: a repeat, never back
      {37, 37, 1, 0},   {250, 100, 1, 0}, {100, 100, 0, 0},
      {37, 100, 0, 0},  {0xFFFFFFFFu, 100, 0, 0},
      {100, 100, 1, 150},  // a repeat 100 ms after the last pump pumps
      {12, 100, 0, 0},
  };
  for (const auto& s : steps) {
    SCOPED_TRACE(s.percent);
    MSG waiting;
    while (PeekMessageW(&waiting, nullptr, 0, 0, PM_REMOVE)) DispatchMessageW(&waiting);
    Sleep(s.waitMs);
    FailCall<&SystemOperations::PeekMessage> peeks(1000, FALSE, 0);  // counts only
    SetProgressPercent(s.percent);
    EXPECT_EQ(s.position, SendMessageW(bar, PBM_GETPOS, 0, 0));
    EXPECT_EQ(s.pumps, peeks.calls());
  }
  ProgressBar = nullptr;
  ResetProgressPercent();
  DestroyWindow(bar);
}

// The pump dispatches what is waiting, drops a quit message, and returns when
// the queue is empty.
TEST(PumpMessages, DispatchesWaitingMessagesAndDropsQuit) {
  static int seen;
  seen = 0;
  WNDCLASSW type = {};
  type.lpfnWndProc = [](HWND window, UINT message, WPARAM w, LPARAM l) -> LRESULT WINAPI {
    if (message == WM_APP) ++seen;
    return DefWindowProcW(window, message, w, l);
  };
  type.lpszClassName = L"PumpTestWindow";
  RegisterClassW(&type);
  HWND window = CreateWindowExW(0, type.lpszClassName, L"", 0, 0, 0, 10, 10, nullptr, nullptr,
                                nullptr, nullptr);
  ASSERT_NE(nullptr, window);
  PostMessageW(window, WM_APP, 0, 0);
  PostQuitMessage(0);
  PostMessageW(window, WM_APP, 0, 0);
  PumpMessages();
  EXPECT_EQ(2, seen);
  MSG left;
  EXPECT_FALSE(PeekMessageW(&left, nullptr, 0, 0, PM_NOREMOVE));
  DestroyWindow(window);
  UnregisterClassW(type.lpszClassName, nullptr);
}

// A queue that cannot be read (GetMessage -1) ends the pump: the message it
// could not take would be seen waiting again and again.
TEST(PumpMessages, EndsWhenTheQueueCannotBeRead) {
  FailCall<&SystemOperations::GetMessage> unreadable(1, -1, ERROR_INVALID_HANDLE, -1);
  BoundedCall pump([] {
    MSG made;
    PeekMessageW(&made, nullptr, 0, 0, PM_NOREMOVE);  // the thread's queue
    PostThreadMessageW(GetCurrentThreadId(), WM_APP, 0, 0);
    PumpMessages();
  });
  EXPECT_TRUE(pump.EndsWithin(10000)) << "the pump went on reading";
  EXPECT_EQ(1, unreadable.calls());
}

}  // namespace
