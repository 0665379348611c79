#include "platform/system_libraries.h"

#include "platform/library_search.h"
#include "platform/system_api.h"

namespace {

enum Library { kShell, kOle, kCommonControls, kKernel, kAdvapi, kUser, kNtdll, kLibraryCount };

const WCHAR* const kLibraryNames[kLibraryCount] = {L"shell32.dll",  L"ole32.dll",
                                                   L"comctl32.dll", L"kernel32.dll",
                                                   L"advapi32.dll", L"user32.dll",
                                                   L"ntdll.dll"};

HMODULE Loaded[kLibraryCount];

// Only success is remembered: a null handle or address is looked up again on the next call. For
// example, kOle (1) is below kKernel (3) and goes to LoadSystemLibrary, while kUser (5) only gets
// the handle of the loaded module.
FARPROC Find(Library library, const char* name) {
  if (!Loaded[library])
    Loaded[library] = library >= kKernel          ? GetModuleHandleW(kLibraryNames[library])
                      : library == kCommonControls ? SystemApiTable.LoadLibrary(kLibraryNames[library])
                                                   : LoadSystemLibrary(kLibraryNames[library]);
  return Loaded[library] ? GetProcAddress(Loaded[library], name) : nullptr;
}

template <typename Fn>
Fn Bind(Fn& slot, Library library, const char* name) {
  // The cast checks nothing, so Fn must match the entry's real signature and calling convention.
  if (!slot) slot = reinterpret_cast<Fn>(reinterpret_cast<void (*)()>(Find(library, name)));
  return slot;
}

template <typename Ret>
Ret Missing(Ret failure) {
  SetLastError(ERROR_CALL_NOT_IMPLEMENTED);
  return failure;
}

}  // namespace

// Each function binds its entry once and forwards to it; without the entry it
// returns 0 (null), or E_FAIL for the COM-style results, and sets the last
// error to ERROR_CALL_NOT_IMPLEMENTED.
#define BOUND_OR(failure, library, Ret, name, params, args)    \
  Ret WINAPI System##name params {                             \
    using Fn = Ret(WINAPI*) params;                            \
    static Fn entry;                                           \
    if (!Bind(entry, library, #name)) return Missing(failure); \
    return entry args;                                         \
  }
// Ret() is 0, FALSE or null. It does not suit an HRESULT or GetSecurityInfo, where 0 means
// success; those name their failure through BOUND_OR.
#define BOUND(library, Ret, name, params, args) BOUND_OR(Ret(), library, Ret, name, params, args)

BOUND(kShell, HINSTANCE, ShellExecuteW,
      (HWND a, LPCWSTR b, LPCWSTR c, LPCWSTR d, LPCWSTR e, INT f), (a, b, c, d, e, f))
BOUND(kShell, HINSTANCE, ShellExecuteA, (HWND a, LPCSTR b, LPCSTR c, LPCSTR d, LPCSTR e, INT f),
      (a, b, c, d, e, f))
BOUND(kShell, BOOL, SHGetPathFromIDListA, (PCIDLIST_ABSOLUTE a, LPSTR b), (a, b))
BOUND_OR(E_FAIL, kShell, HRESULT, SHGetSpecialFolderLocation, (HWND a, int b, PIDLIST_ABSOLUTE* c), (a, b, c))
BOUND_OR(E_FAIL, kShell, HRESULT, SHGetMalloc, (IMalloc * *a), (a))

BOUND_OR(E_FAIL, kOle, HRESULT, OleInitialize, (LPVOID a), (a))

BOUND(kKernel, BOOL, IsWow64Process, (HANDLE a, PBOOL b), (a, b))
BOUND(kKernel, UINT, GetSystemWow64DirectoryW, (LPWSTR a, UINT b), (a, b))
BOUND(kKernel, DWORD, GetLongPathNameW, (LPCWSTR a, LPWSTR b, DWORD c), (a, b, c))
BOUND(kKernel, BOOL, GetFileInformationByHandleEx,
      (HANDLE a, FILE_INFO_BY_HANDLE_CLASS b, LPVOID c, DWORD d), (a, b, c, d))
BOUND_OR(ERROR_CALL_NOT_IMPLEMENTED, kAdvapi, DWORD, GetSecurityInfo,
         (HANDLE a, SE_OBJECT_TYPE b, SECURITY_INFORMATION c, PSID* d, PSID* e, PACL* f, PACL* g,
          PSECURITY_DESCRIPTOR* h),
         (a, b, c, d, e, f, g, h))
BOUND(kKernel, BOOL, SetFileInformationByHandle, (HANDLE a, FILE_INFO_BY_HANDLE_CLASS b, LPVOID c, DWORD d),
      (a, b, c, d))
BOUND(kKernel, HANDLE, ReOpenFile, (HANDLE a, DWORD b, DWORD c, DWORD d), (a, b, c, d))
BOUND(kUser, HWINSTA, GetProcessWindowStation, (), ())
BOUND(kUser, BOOL, GetUserObjectInformationW, (HANDLE a, int b, PVOID c, DWORD d, LPDWORD e),
      (a, b, c, d, e))
BOUND(kUser, HDESK, OpenInputDesktop, (DWORD a, BOOL b, ACCESS_MASK c), (a, b, c))
BOUND(kUser, HDESK, GetThreadDesktop, (DWORD a), (a))
BOUND(kUser, BOOL, CloseDesktop, (HDESK a), (a))

BOUND(kAdvapi, BOOL, CheckTokenMembership, (HANDLE a, PSID b, PBOOL c), (a, b, c))
BOUND_OR(static_cast<NTSTATUS>(0xC0000002), kNtdll, NTSTATUS, NtCreateFile,
         (PHANDLE a, ACCESS_MASK b, POBJECT_ATTRIBUTES c, PIO_STATUS_BLOCK d, PLARGE_INTEGER e,
          ULONG f, ULONG g, ULONG h, ULONG i, PVOID j, ULONG k),
         (a, b, c, d, e, f, g, h, i, j, k))
BOUND_OR(static_cast<NTSTATUS>(0xC0000002), kNtdll, NTSTATUS, NtQueryDirectoryFile,
         (HANDLE a, HANDLE b, PIO_APC_ROUTINE c, PVOID d, PIO_STATUS_BLOCK e, PVOID f, ULONG g,
          FILE_INFORMATION_CLASS h, BOOLEAN i, PUNICODE_STRING j, BOOLEAN k),
         (a, b, c, d, e, f, g, h, i, j, k))
BOUND_OR(ERROR_MR_MID_NOT_FOUND, kNtdll, ULONG, RtlNtStatusToDosError, (NTSTATUS a), (a))

#undef BOUND
#undef BOUND_OR

void WINAPI SystemOleUninitialize() {
  using Fn = void(WINAPI*)();
  static Fn entry;
  // Without the entry this does nothing and, unlike the wrappers above, leaves
  // ERROR_CALL_NOT_IMPLEMENTED unset.
  if (Bind(entry, kOle, "OleUninitialize")) entry();
}

void WINAPI SystemInitCommonControls() {
  using Fn = void(WINAPI*)();
  static Fn entry;
  if (Bind(entry, kCommonControls, "InitCommonControls")) entry();
}
