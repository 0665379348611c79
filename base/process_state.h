// Process-wide state set once at start-up and read by every subsystem.
#pragma once

#include "platform/wide.h"

constexpr int kPathCapacity = 260;  // characters in each of the three path buffers

extern HINSTANCE InstanceHandle;
extern bool NtPlatform;     // the system reports the NT platform
extern bool NtMajorAbove5;  // NT with a major version above 5
extern WCHAR* InstallDir;   // the uninstaller's folder, ending in a backslash
extern WCHAR* WorkPath;     // the one working path every phase overwrites
extern WCHAR* ModulePath;   // the uninstaller's own file path
extern bool QuietMode;      // options Q, S and X
extern bool OptionS;
extern bool OptionX;
// Option U, or a run in a window station nobody sees: nothing is ever shown,
// and the questions take the answer an empty message gives.
extern bool Unattended;

using SetThemeAppPropertiesFn = void(WINAPI*)(DWORD);
extern HMODULE ThemeLibrary;                         // uxtheme.dll, or null
extern SetThemeAppPropertiesFn ThemeAppPropertiesEntry;  // null when missing
extern HFONT DialogFont;                             // made by the dialogs, deleted at teardown
