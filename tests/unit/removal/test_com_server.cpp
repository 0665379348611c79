// A small COM server for the unregistration tests. Each call of an entry point
// appends one line "<entry>|<host program>|<current folder>|<error mode>" to
// "<this library's path>.log", so a test sees who called it, from where, how.
// Built four times: as a well-behaved server; with FAULT_AFTER_RECORDING, as
// one that writes through a null pointer once it has recorded its call; with
// NEEDS_HELPER, as one that imports a library kept beside it; with
// BROADCASTS, as one that tells every top-level window that a setting changed,
// as many servers do, and waits until each has answered.
#include <windows.h>

#ifdef NEEDS_HELPER
// Imported from a library that lies beside the server, not beside the program.
extern "C" __declspec(dllimport) int WINAPI TestServerHelper();
#endif

namespace {

HMODULE Self;

void Record(const char* entry) {
  char self[MAX_PATH + 8], host[MAX_PATH], folder[MAX_PATH], line[4 * MAX_PATH];
  DWORD n = GetModuleFileNameA(Self, self, MAX_PATH);
  lstrcpyA(self + n, ".log");
  GetModuleFileNameA(nullptr, host, MAX_PATH);
  GetCurrentDirectoryA(MAX_PATH, folder);
  UINT mode = SetErrorMode(0);
  SetErrorMode(mode);
  int length = wsprintfA(line, "%s|%s|%s|%04x\r\n", entry, host, folder, mode);
  HANDLE log = CreateFileA(self, FILE_APPEND_DATA, FILE_SHARE_READ, nullptr, OPEN_ALWAYS,
                           FILE_ATTRIBUTE_NORMAL, nullptr);
  DWORD written;
  WriteFile(log, line, static_cast<DWORD>(length), &written, nullptr);
  CloseHandle(log);
}

}  // namespace

extern "C" BOOL WINAPI DllMain(HINSTANCE instance, DWORD reason, LPVOID) {
  if (reason == DLL_PROCESS_ATTACH) Self = instance;
  return TRUE;
}

extern "C" __declspec(dllexport) HRESULT WINAPI DllRegisterServer() {
  Record("register");
  return S_OK;
}

extern "C" __declspec(dllexport) HRESULT WINAPI DllUnregisterServer() {
  // A fault the server handles itself (the probe of an unmapped address) must
  // stay the server's business.
  IsBadReadPtr(reinterpret_cast<const void*>(16), 4);
  Record("unregister");
#ifdef NEEDS_HELPER
  if (TestServerHelper() != 7) return E_FAIL;
#endif
#ifdef FAULT_AFTER_RECORDING
  *static_cast<volatile int*>(nullptr) = 1;
#endif
#ifdef BROADCASTS
  SendMessageW(HWND_BROADCAST, WM_SETTINGCHANGE, 0, 0);
#endif
  // The failing variant of the tool's run: the server reports an error.
  if (GetEnvironmentVariableA("UNINST_TEST_SERVER_FAILS", nullptr, 0)) return E_FAIL;
  return S_OK;
}
