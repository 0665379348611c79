/*
 * Brackets a run with process set-up and release. UninstallMain picks the system API table first,
 * because StartUp calls through it, then lets the command line choose between clean-up and a
 * normal uninstall. TearDown follows even when StartUp gave up halfway, and the exit code then
 * stays -1.
 */
#include "driver/startup.h"

#include "driver/cleanup.h"
#include "driver/command_line.h"
#include "base/process_state.h"
#include "driver/run_uninstall.h"
#include "base/backslash.h"
#include "base/allocation.h"
#include "paths/protected_folders.h"
#include "platform/system_api.h"
#include "platform/system_libraries.h"
#include "removal/run_log.h"

void ReadVersionFlags() {
  OSVERSIONINFOA info;
  ZeroMemory(&info, sizeof info);
  info.dwOSVersionInfoSize = sizeof info;  // 148 bytes
  NtPlatform = false;
  NtMajorAbove5 = false;
  if (!GetVersionExA(&info)) return;
  NtPlatform = info.dwPlatformId == VER_PLATFORM_WIN32_NT;
  // Major version 6 sets this; 5.1 leaves it false.
  NtMajorAbove5 = NtPlatform && info.dwMajorVersion > 5;
}

bool StartUp(HINSTANCE instance) {
  InstanceHandle = instance;
  SystemOleInitialize(nullptr);

  ThemeLibrary = LoadSystemLibrary(L"uxtheme.dll");
  if (ThemeLibrary)
    ThemeAppPropertiesEntry = reinterpret_cast<SetThemeAppPropertiesFn>(
        reinterpret_cast<void (*)()>(GetProcAddress(ThemeLibrary, "SetThemeAppProperties")));
  SystemInitCommonControls();

  const size_t bytes = kPathCapacity * sizeof(WCHAR);
  if (!AllocateZeroed(bytes, &ModulePath) || !AllocateZeroed(bytes, &WorkPath) ||
      !AllocateZeroed(bytes, &InstallDir))
    return false;

  // A program that cannot name itself whole has no folder to work from: an
  // empty or cut name would put #InstallDir# somewhere else.
  DWORD n = SystemApiTable.GetModuleFileName(instance, InstallDir, kPathCapacity);
  // A name that does not fit makes the call return the full buffer size, so n equal to the
  // capacity means a cut name.
  if (n == 0 || n >= static_cast<DWORD>(kPathCapacity)) return false;
  InstallDir[n] = 0;
  int cut = -1;
  for (DWORD i = 0; i < n; ++i)
    if (InstallDir[i] == L'\\') cut = static_cast<int>(i);
  if (cut >= 0) InstallDir[cut] = 0;
  AddTrailingBackslash(InstallDir);
  return true;
}

void TearDown() {
  SystemOleUninitialize();
  ForgetProtectedFolders();
  ReleaseBlock(&ModulePath);
  ReleaseBlock(&InstallDir);
  ReleaseBlock(&WorkPath);
  if (DialogFont) {
    DeleteObject(DialogFont);
    DialogFont = nullptr;
  }
  if (ThemeLibrary) {
    FreeLibrary(ThemeLibrary);
    ThemeLibrary = nullptr;
    // The entry points into the library just freed, so it must not outlive it.
    ThemeAppPropertiesEntry = nullptr;
  }
}

int UninstallMain(HINSTANCE instance, const WCHAR* commandLine) {
  RestrictLibrarySearch();
  SelectSystemApi();
  ReadVersionFlags();
  int code = -1;
  if (StartUp(instance)) {
    code = ParseCommandLine(commandLine) ? RunCleanUp() : RunUninstall();
    CloseRunLog(code);
  }
  TearDown();
  ReleaseSystemApi();
  return code;
}
