/* Loads libraries by bare name with the default search: what the uninstaller
   must not do. Used to show that the planting test can fail. */
#include <windows.h>

int main(void) {
  LoadLibraryW(L"uxtheme.dll");
  LoadLibraryW(L"shell32.dll");
  LoadLibraryW(L"version.dll");
  return 0;
}
