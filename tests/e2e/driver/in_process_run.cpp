/*
 * Run results are reset on entry to the scope and option flags cleared on exit, so consecutive
 * runs in one process start alike.
 */
#include "tests/e2e/driver/in_process_run.h"

#include "base/process_state.h"
#include "removal/files.h"
#include "removal/run_log.h"
#include "ui/progress.h"

namespace e2e {

std::wstring BuiltUninstaller;

DWORD WINAPI BuiltUninstallerName(HMODULE, LPWSTR buffer, DWORD capacity) {
  DWORD n = static_cast<DWORD>(BuiltUninstaller.size());
  if (capacity == 0) return 0;
  // Equality is too small as well, since the terminator needs a place: 10 characters in a buffer
  // of 10 are cut to 9.
  if (n >= capacity) {
    lstrcpynW(buffer, BuiltUninstaller.c_str(), static_cast<int>(capacity));
    SetLastError(ERROR_INSUFFICIENT_BUFFER);
    return capacity;
  }
  lstrcpyW(buffer, BuiltUninstaller.c_str());
  return n;
}

ScopedRunState::ScopedRunState(uint32_t offset) {
  for (unsigned i = 0; i < PAYLOAD_LOCATOR_SIZE; ++i) saved_[i] = PayloadLocator[i];
  // Lowest byte first, after the marker: 0x1234 is stored as 34 12 00 00.
  for (unsigned i = 0; i < 4; ++i)
    PayloadLocator[PAYLOAD_MARKER_SIZE + i] = static_cast<uint8_t>(offset >> (8 * i));
  ReadOnlyDecision = -1;
  RunLeftSomething = false;
  EndReason = nullptr;
  ResetProgressPercent();
}

ScopedRunState::~ScopedRunState() {
  for (unsigned i = 0; i < PAYLOAD_LOCATOR_SIZE; ++i) PayloadLocator[i] = saved_[i];
  QuietMode = OptionS = OptionX = Unattended = false;
  ReadOnlyDecision = -1;
  // A class still registered would make the next run's registration of that name fail.
  UnregisterClassW(L"QueltClass", GetModuleHandleW(nullptr));
}

}  // namespace e2e
