#include "driver/cleanup.h"

#include "base/process_state.h"
#include "platform/system_api.h"

namespace {
constexpr int kDeleteTries = 12;
constexpr DWORD kRetryPause = 1000;
}  // namespace

int RunCleanUp() {
  for (int attempt = 1; attempt <= kDeleteTries; ++attempt) {
    if (SystemApiTable.DeleteFile(WorkPath)) break;
    if (attempt < kDeleteTries) Sleep(kRetryPause);
  }
  WCHAR* cut = nullptr;
  for (WCHAR* c = WorkPath; *c; ++c)
    if (*c == L'\\') cut = c;
  if (cut) {
    *cut = 0;
    RemoveDir(WorkPath);
  }
  return 0;
}
