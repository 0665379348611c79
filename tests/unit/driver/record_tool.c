/* A program for the pre-uninstall command tests. It writes its command line
   and its current folder, one per line, into record.txt beside itself (after
   waiting, when its first argument is "sleep"), and exits with the number that
   follows "exit=" on its command line (0 without one). With the first argument
   "hold" it then runs on, as a command that never ends would, until a file
   release.txt appears beside it (two minutes at most), and deletes that file
   as it ends. */
#include <windows.h>
#include <wchar.h>
#include <stdlib.h>

int WINAPI wWinMain(HINSTANCE instance, HINSTANCE previous, PWSTR arguments, int show) {
  (void)instance, (void)previous, (void)show;
  if (wcsncmp(arguments, L"sleep", 5) == 0) Sleep(700);
  WCHAR path[MAX_PATH + 16], folder[MAX_PATH];
  DWORD n = GetModuleFileNameW(NULL, path, MAX_PATH);
  while (n && path[n - 1] != L'\\') --n;
  lstrcpyW(path + n, L"record.txt");
  GetCurrentDirectoryW(MAX_PATH, folder);
  HANDLE file = CreateFileW(path, GENERIC_WRITE, 0, NULL, CREATE_ALWAYS, 0, NULL);
  if (file != INVALID_HANDLE_VALUE) {
    DWORD written;
    const WCHAR* line = GetCommandLineW();
    WriteFile(file, line, lstrlenW(line) * 2, &written, NULL);
    WriteFile(file, L"\n", 2, &written, NULL);
    WriteFile(file, folder, lstrlenW(folder) * 2, &written, NULL);
    CloseHandle(file);
  }
  if (wcsncmp(arguments, L"hold", 4) == 0) {
    lstrcpyW(path + n, L"release.txt");
    for (int i = 0; i < 1200 && GetFileAttributesW(path) == INVALID_FILE_ATTRIBUTES; ++i)
      Sleep(100);
    DeleteFileW(path);
  }
  const WCHAR* code = wcsstr(arguments, L"exit=");
  return code ? _wtoi(code + 5) : 0;
}
