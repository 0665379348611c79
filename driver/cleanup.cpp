#include "driver/cleanup.h"

#include "base/process_state.h"
#include "paths/path_text.h"
#include "paths/protected_folders.h"
#include "platform/system_api.h"
#include "removal/checked_removal.h"
#include "removal/file_result.h"

namespace {
constexpr int kDeleteTries = 12;
constexpr DWORD kRetryPause = 1000;
}  // namespace

int RunCleanUp() {
  // A value too long for the buffer names nothing; a relative one ("/dry-run"
  // is D with "ry-run") or one that names no file is no copy's path.
  if (!IsAbsolutePath(WorkPath)) return 0;
  DWORD attributes = SystemApiTable.GetFileAttributes(WorkPath);
  if (attributes == INVALID_FILE_ATTRIBUTES || (attributes & FILE_ATTRIBUTE_DIRECTORY)) return 0;
  // Removed as every entry is: through no link that a user could have put on
  // the way, the object checked being the object deleted.
  for (int attempt = 1; attempt <= kDeleteTries; ++attempt) {
    if (RemoveChecked(WorkPath, 0, 0) == FILE_OP_OK) break;
    if (attempt < kDeleteTries) Sleep(kRetryPause);
  }
  // Never a bare drive ("C:" is that drive's current folder), a root or a
  // protected folder, however the value writes it.
  if (CutAtLastBackslash(WorkPath) && !IsProtectedFolderAsNamed(WorkPath))
    RemoveChecked(WorkPath, REMOVE_FOLDER, 0);
  ReleaseWay();
  return 0;
}
