// A hidden top-level window of the test's thread that counts WM_FONTCHANGE,
// which every font unregistration broadcasts.
#pragma once

#include <windows.h>

namespace removal_test {

class FontChangeListener {
 public:
  FontChangeListener() {
    WNDCLASSW wc = {};
    wc.lpfnWndProc = Procedure;
    wc.hInstance = GetModuleHandleW(nullptr);
    wc.lpszClassName = L"FontChangeListener";
    RegisterClassW(&wc);
    window_ = CreateWindowExW(0, wc.lpszClassName, L"", WS_OVERLAPPED, 0, 0, 10, 10, nullptr,
                              nullptr, wc.hInstance, nullptr);
    count_ = 0;
  }
  ~FontChangeListener() { DestroyWindow(window_); }
  int count() const { return count_; }

 private:
  static LRESULT CALLBACK Procedure(HWND w, UINT m, WPARAM wp, LPARAM lp) {
    if (m == WM_FONTCHANGE && wp == 0 && lp == 0) ++count_;
    return DefWindowProcW(w, m, wp, lp);
  }
  HWND window_;
  static inline int count_;
};

}  // namespace removal_test
