// Removing the uninstaller itself: a copy without payload in the temporary
// folder deletes the uninstaller's file once this process has ended, and is
// itself deleted at the next restart.
#pragma once

#include "platform/wide.h"

// Creates the first free "_uins<n>.exe" (n = 1 to 998) in the temporary folder
// (or in a new folder "_uins<n>" there) as a new file (never through an
// existing name or link), open for writing and sharing reads only; its name
// is left in name (260 characters). A name that exists, as a file or a
// folder, is taken. On the NT family both are made through handles, and the
// temporary folder stays held (ReleaseWay lets it go); *folder is the new
// folder's handle, held too (INVALID_HANDLE_VALUE when there is none).
// INVALID_HANDLE_VALUE when no name was free, or the temporary folder's name
// does not fit.
HANDLE CreateTempCopyFile(WCHAR* name, HANDLE* folder);

// Asks the system to delete path at its next start: MoveFileExW on NT, the
// [Rename] section of WININIT.INI elsewhere (a NUL line whose value is the
// path's short form; only a line whose value is exactly that path is turned
// into the deletion). 1 when asked, 0 when not.
int ScheduleDeleteAtRestart(const WCHAR* path);

// Writes the uninstaller without its payload to a temporary copy, schedules
// the copy's deletion at restart and starts it with /D"<own path>". The copy is
// held so that no other process can change it until it has been started, and
// is started only when it is whole. 1 when it was started, else 0.
int RemoveSelf();
