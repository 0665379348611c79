// Unregistration of a self-registering COM server before its file goes.
#pragma once

#include "platform/wide.h"

// Unregisters the server at path (its full path). On NT-family systems of
// major version 6 and later the system's registration tool does it, started
// by its full path in the system folder without inherited handles, and waited
// for until its process ends; elsewhere, or when the tool cannot be started,
// the library is loaded here and its DllUnregisterServer called under a guard
// that swallows any structured fault the server does not handle itself. No
// result: the file goes afterwards whatever happened. The error mode and the
// current folder are restored.
void UnregisterComServer(const WCHAR* path);
