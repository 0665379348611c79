// The uninstaller's entry point. The program starts here directly, without the
// C run-time's start-up code: it has no static constructors, no thread-local
// data and no use for the run-time's argument parsing (the command line is read
// with GetCommandLineW), and msvcrt.dll sets up its own heap when it loads.
#include "driver/startup.h"

extern "C" void WINAPI UninstallerEntry() {
  ExitProcess(static_cast<UINT>(UninstallMain(GetModuleHandleW(nullptr), GetCommandLineW())));
}
