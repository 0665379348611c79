// Unregistration of a self-registering COM server before its file goes.
#pragma once

#include "platform/wide.h"

// Unregisters the server at path (its full path). On NT-family systems of
// major version 6 and later the system's registration tool does it, started
// by its full path in the system folder without inherited handles, and waited
// for until its process ends, at most RegistrationToolBound ms, while messages
// are answered; a tool still running then is ended. Elsewhere, or when the
// tool cannot be started, the library is loaded here and its
// DllUnregisterServer called under a guard that swallows any structured fault
// the server does not handle itself. 0 when the tool had to be ended (its
// registrations may stay, so the file must too); 1 otherwise, whatever the
// server reported. The error mode and the current folder are restored.
int UnregisterComServer(const WCHAR* path);

// ms the registration tool is waited for (30 s); tests shorten it.
extern DWORD RegistrationToolBound;
