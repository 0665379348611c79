/* Another program that, run as the pre-uninstall command, does what tools
   that "close the application's windows" do to the uninstaller's hidden
   window (its parent's window of the uninstaller's class): it posts WM_CLOSE,
   WM_QUIT and WM_ENDSESSION to it. It then waits a little, so that they are
   taken while the uninstaller waits for it, and writes the number of messages
   it could post into posted.txt beside itself. */
#include <windows.h>
/* after windows.h, whose types it uses */
#include <tlhelp32.h>

static DWORD ParentProcess(void) {
  DWORD self = GetCurrentProcessId(), parent = 0;
  HANDLE snapshot = CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0);
  PROCESSENTRY32W entry;
  entry.dwSize = sizeof entry;
  if (snapshot == INVALID_HANDLE_VALUE) return 0;
  for (BOOL more = Process32FirstW(snapshot, &entry); more; more = Process32NextW(snapshot, &entry))
    if (entry.th32ProcessID == self) parent = entry.th32ParentProcessID;
  CloseHandle(snapshot);
  return parent;
}

struct Search {
  DWORD process;
  HWND found;
};

static BOOL CALLBACK Match(HWND window, LPARAM parameter) {
  struct Search* search = (struct Search*)parameter;
  DWORD owner = 0;
  WCHAR name[32];
  GetWindowThreadProcessId(window, &owner);
  if (owner == search->process && GetClassNameW(window, name, 32) &&
      lstrcmpW(name, L"QueltClass") == 0)
    search->found = window;
  return TRUE;
}

int WINAPI wWinMain(HINSTANCE instance, HINSTANCE previous, PWSTR arguments, int show) {
  (void)instance, (void)previous, (void)arguments, (void)show;
  struct Search search = {ParentProcess(), NULL};
  int posted = 0;
  if (search.process) EnumWindows(Match, (LPARAM)&search);
  if (search.found) {
    posted += PostMessageW(search.found, WM_CLOSE, 0, 0) != 0;
    posted += PostMessageW(search.found, WM_QUIT, 0, 0) != 0;
    posted += PostMessageW(search.found, WM_ENDSESSION, TRUE, 0) != 0;
  }
  Sleep(500);
  WCHAR path[MAX_PATH + 16];
  DWORD n = GetModuleFileNameW(NULL, path, MAX_PATH);
  while (n && path[n - 1] != L'\\') --n;
  lstrcpyW(path + n, L"posted.txt");
  HANDLE file = CreateFileW(path, GENERIC_WRITE, 0, NULL, CREATE_ALWAYS, 0, NULL);
  if (file != INVALID_HANDLE_VALUE) {
    char digit = (char)('0' + posted);
    DWORD written;
    WriteFile(file, &digit, 1, &written, NULL);
    CloseHandle(file);
  }
  return 0;
}
