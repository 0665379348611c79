/* The floor for bench_startup: a program that does nothing but show a message
   box with the same buttons and icon as the uninstaller's confirmation. */
#include <windows.h>

int WINAPI WinMain(HINSTANCE instance, HINSTANCE previous, LPSTR line, int show) {
  (void)instance;
  (void)previous;
  (void)line;
  (void)show;
  MessageBoxW(NULL, L"Remove Example Editor and all of its components?", L"Startup Bench Bare",
              MB_OKCANCEL | MB_ICONINFORMATION);
  return 0;
}
