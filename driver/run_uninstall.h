// The normal run: load the payload, ask, remove, report. Returns the exit code.
#pragma once

// 0 when the run went its way (the user's cancel included); -1 when there was
// no payload, the payload could not be read, or the owner window could not be
// made.
int RunUninstall();
