// A call run on a thread of its own, for the tests that show an operation
// ends rather than waits forever.
#pragma once

#include <functional>
#include <utility>

#include "platform/win.h"

namespace testing_support {

class BoundedCall {
 public:
  explicit BoundedCall(std::function<void()> call) : call_(std::move(call)) {
    thread_ = CreateThread(nullptr, 0, Run, this, 0, nullptr);
  }
  // A call that never ended is stopped: it must not outlive what it uses.
  ~BoundedCall() {
    if (WaitForSingleObject(thread_, 0) != WAIT_OBJECT_0) TerminateThread(thread_, 1);
    CloseHandle(thread_);
  }
  BoundedCall(const BoundedCall&) = delete;
  BoundedCall& operator=(const BoundedCall&) = delete;

  // Whether the call has returned within milliseconds. Meanwhile the messages
  // sent to this thread's windows are answered, so that a broadcast from the
  // call does not wait on them.
  bool EndsWithin(DWORD milliseconds) {
    const DWORD start = GetTickCount();
    for (;;) {
      DWORD spent = GetTickCount() - start;
      DWORD left = spent < milliseconds ? milliseconds - spent : 0;
      DWORD woke = MsgWaitForMultipleObjects(1, &thread_, FALSE, left, QS_SENDMESSAGE);
      if (woke == WAIT_OBJECT_0) return true;
      if (woke != WAIT_OBJECT_0 + 1) return false;
      MSG message;
      PeekMessageW(&message, nullptr, 0, 0, PM_NOREMOVE);  // answers the sent messages
    }
  }

 private:
  static DWORD WINAPI Run(void* self) {
    static_cast<BoundedCall*>(self)->call_();
    return 0;
  }
  std::function<void()> call_;
  HANDLE thread_;
};

}  // namespace testing_support
