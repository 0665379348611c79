// Running the uninstaller's driver inside a test process against a built
// uninstaller's file: GetModuleFileName names that file, the locator holds its
// payload offset, and the run's process-wide state is put back afterwards.
#pragma once

#include <windows.h>

#include <cstdint>
#include <string>

#include "payload/locator.h"

namespace e2e {

// The file the table's GetModuleFileName names while BuiltUninstallerName is
// in the table.
extern std::wstring BuiltUninstaller;
// GetModuleFileName as the built uninstaller would see it for itself.
DWORD WINAPI BuiltUninstallerName(HMODULE, LPWSTR buffer, DWORD capacity);

// The locator's offset and the run flags for the scope, restored afterwards,
// with the owner window's class that the run registered.
class ScopedRunState {
 public:
  explicit ScopedRunState(uint32_t offset);
  ~ScopedRunState();
  ScopedRunState(const ScopedRunState&) = delete;
  ScopedRunState& operator=(const ScopedRunState&) = delete;

 private:
  uint8_t saved_[PAYLOAD_LOCATOR_SIZE];
};

}  // namespace e2e
