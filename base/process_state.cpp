/*
 * Defines the process-wide variables with neutral starting values: null handles and paths, and
 * flags that are all false.
 */
#include "base/process_state.h"

HINSTANCE InstanceHandle = nullptr;
bool NtPlatform = false;
bool NtMajorAbove5 = false;
WCHAR* InstallDir = nullptr;
WCHAR* WorkPath = nullptr;
WCHAR* ModulePath = nullptr;
bool QuietMode = false;
bool OptionS = false;
bool OptionX = false;
bool Unattended = false;
HMODULE ThemeLibrary = nullptr;
SetThemeAppPropertiesFn ThemeAppPropertiesEntry = nullptr;
HFONT DialogFont = nullptr;
