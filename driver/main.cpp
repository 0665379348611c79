// The uninstaller's entry point.
#include "driver/startup.h"

int WINAPI WinMain(HINSTANCE instance, HINSTANCE, LPSTR, int) {
  return UninstallMain(instance, GetCommandLineW());
}
