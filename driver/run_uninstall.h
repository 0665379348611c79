// The normal run: load the payload, ask, remove, report. Returns the exit code.
#pragma once

// 0 when everything listed went, 1602 when the user cancelled, 1603 when
// something listed stayed (the uninstaller then stays, to be run again); -1
// when there was no payload, the payload could not be read, or the owner
// window could not be made.
int RunUninstall();
