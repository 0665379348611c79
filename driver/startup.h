// Preparing and releasing the process around a run.
#pragma once

#include "platform/wide.h"

// Reads the version flags NtPlatform and NtMajorAbove5 (a failing query leaves
// both false).
void ReadVersionFlags();
// OLE, the visual-style library, common controls, the three path buffers and
// InstallDir. Returns false when a path buffer cannot be had; what was obtained
// is then released by TearDown as usual.
bool StartUp(HINSTANCE instance);
void TearDown();
// The whole program: start-up, command line, the chosen mode, teardown. Returns
// the exit code.
int UninstallMain(HINSTANCE instance, const WCHAR* commandLine);
