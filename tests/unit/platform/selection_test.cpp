// Selection of the system operation table: wide mode keeps every entry but the
// two shell entries; narrow mode puts narrow functions and replacements in.
#include <gtest/gtest.h>

#include <stdint.h>
#include <string.h>

#include "platform/narrow.h"
#include "platform/system_api.h"
#include "platform/system_libraries.h"
#include "tests/unit/support/test_support.h"

namespace {

using testing_support::ScopedSystemApiTable;

constexpr size_t kEntries = sizeof(SystemOperations) / sizeof(void*);

const void* Entry(const SystemOperations& table, size_t i) {
  const void* p;
  memcpy(&p, reinterpret_cast<const char*>(&table) + i * sizeof(void*), sizeof p);
  return p;
}

// Where a function pointer leads. A table filled at build time may hold the
// program's import stub for a system function, a jump through its import slot
// (FF 25: on x86 the slot's address, on x64 its distance from the next
// instruction); the stub is followed to the function itself.
const void* Target(const void* p) {
  const unsigned char* code = static_cast<const unsigned char*>(p);
  if (!code || code[0] != 0xFF || code[1] != 0x25) return p;
  int32_t field;
  memcpy(&field, code + 2, sizeof field);
#ifdef _WIN64
  const void* const* slot = reinterpret_cast<const void* const*>(code + 6 + field);
#else
  const void* const* slot =
      reinterpret_cast<const void* const*>(static_cast<uintptr_t>(static_cast<uint32_t>(field)));
#endif
  return *slot;
}

template <typename F>
const void* Address(F f) {
  return Target(reinterpret_cast<const void*>(f));
}

// The entries that something calls: 44 that choose a form, and ten that are
// the same in both modes.
TEST(SelectSystemApi, TableHasFiftySevenEntries) { EXPECT_EQ(57u, kEntries); }

TEST(SelectSystemApi, WideModeChangesOnlyTheShellEntries) {
  ScopedSystemApiTable restore;
  SystemApiTable = InitialSystemApi;
  SelectSystemApiFor(1);
  ASSERT_NE(nullptr, SystemApiShellLibrary);

  const size_t shellPath = offsetof(SystemOperations, SHGetPathFromIDList) / sizeof(void*);
  for (size_t i = 0; i < kEntries; ++i) {
    if (i == shellPath) continue;
    EXPECT_EQ(Entry(InitialSystemApi, i), Entry(SystemApiTable, i)) << "entry " << i;
  }
  EXPECT_EQ(Address(GetProcAddress(SystemApiShellLibrary, "SHGetPathFromIDListW")),
            Address(SystemApiTable.SHGetPathFromIDList));

  // The shell library came from the system folder.
  wchar_t loaded[MAX_PATH], system[MAX_PATH];
  GetModuleFileNameW(SystemApiShellLibrary, loaded, MAX_PATH);
  UINT n = GetSystemDirectoryW(system, MAX_PATH);
  EXPECT_EQ(0, _wcsnicmp(system, loaded, n)) << testing_support::Narrow(loaded);
}

TEST(SelectSystemApi, InitialShellEntryIsANarrowReplacement) {
  EXPECT_EQ(Address(NarrowSHGetPathFromIDList), Address(InitialSystemApi.SHGetPathFromIDList));
}

TEST(SelectSystemApi, NarrowModeSwitchesEveryTextEntry) {
  ScopedSystemApiTable restore;
  SystemApiTable = InitialSystemApi;
  SelectSystemApiFor(0);
  const SystemOperations& t = SystemApiTable;
  EXPECT_EQ(nullptr, SystemApiShellLibrary);

  // First group: the narrow system function of the same name.
  const void* group1[][2] = {
      {Address(t.DefWindowProc), Address(DefWindowProcA)},
      {Address(t.CreateDialogParam), Address(CreateDialogParamA)},
      {Address(t.DialogBoxParam), Address(DialogBoxParamA)},
      {Address(t.IsDialogMessage), Address(IsDialogMessageA)},
      {Address(t.LoadIcon), Address(LoadIconA)},
      {Address(t.LoadCursor), Address(LoadCursorA)},
      {Address(t.SetWindowLong), Address(SetWindowLongPtrA)},
      {Address(t.SendMessage), Address(SendMessageA)},
      {Address(t.PeekMessage), Address(PeekMessageA)},
      {Address(t.GetMessage), Address(GetMessageA)},
      {Address(t.DispatchMessage), Address(DispatchMessageA)},
  };
  for (size_t i = 0; i < sizeof group1 / sizeof group1[0]; ++i)
    EXPECT_EQ(group1[i][1], group1[i][0]) << "first group, entry " << i;

  // The same in both modes; the shell entry keeps its narrow replacement.
  EXPECT_EQ(Address(InitialSystemApi.MessageBoxW), Address(t.MessageBoxW));
  EXPECT_EQ(Address(InitialSystemApi.GetSystemMetrics), Address(t.GetSystemMetrics));
  EXPECT_EQ(Address(RegQueryInfoKeyA), Address(t.RegQueryInfoKey));
  EXPECT_EQ(Address(NarrowSHGetPathFromIDList), Address(t.SHGetPathFromIDList));

  // Third group: every entry changed from its wide initial value to a replacement.
  const size_t first = offsetof(SystemOperations, RegisterClass) / sizeof(void*);
  const size_t last = offsetof(SystemOperations, WritePrivateProfileString) / sizeof(void*);
  EXPECT_EQ(32u, last - first + 1);
  for (size_t i = first; i <= last; ++i)
    EXPECT_NE(Entry(InitialSystemApi, i), Entry(SystemApiTable, i)) << "third group, entry " << i;
  EXPECT_EQ(Address(NarrowDeleteFile), Address(t.DeleteFile));
  EXPECT_EQ(Address(NarrowRegQueryValueEx), Address(t.RegQueryValueEx));
  EXPECT_EQ(Address(NarrowWritePrivateProfileString), Address(t.WritePrivateProfileString));

  // The run-time bound kernel32 entries stay as they are.
  EXPECT_EQ(Address(SystemIsWow64Process), Address(t.IsWow64Process));
  EXPECT_EQ(Address(SystemGetSystemWow64DirectoryW), Address(t.GetSystemWow64Directory));
  EXPECT_EQ(Address(SystemGetLongPathNameW), Address(t.GetLongPathName));
  EXPECT_EQ(Address(SystemGetSecurityInfo), Address(t.GetSecurityInfo));
  EXPECT_EQ(Address(SystemSetFileInformationByHandle), Address(t.SetFileInformationByHandle));
  EXPECT_EQ(Address(SystemReOpenFile), Address(t.ReOpenFile));
  EXPECT_EQ(Address(SystemGetUserObjectInformationW), Address(t.GetUserObjectInformation));
}

TEST(SelectSystemApi, ProbeUnderWineIsWide) {
  ScopedSystemApiTable restore;
  SystemApiTable = InitialSystemApi;
  SelectSystemApi();
  EXPECT_NE(nullptr, SystemApiShellLibrary);
  EXPECT_EQ(Address(InitialSystemApi.DeleteFile), Address(SystemApiTable.DeleteFile));
}

// A window's data holds a whole pointer in both modes: on x64 the entries
// must be the pointer-sized functions, or the upper half is lost.
TEST(WindowLongEntries, WindowDataHoldsAWholePointerInBothModes) {
  const LONG_PTR value = sizeof(LONG_PTR) == 8 ? static_cast<LONG_PTR>(0x7123456789ABCDEFull)
                                               : static_cast<LONG_PTR>(0x789ABCDE);
  for (int wide : {1, 0}) {
    SCOPED_TRACE(wide ? "wide" : "narrow");
    ScopedSystemApiTable restore;
    SystemApiTable = InitialSystemApi;
    SelectSystemApiFor(wide);
    HWND window = CreateWindowExW(0, L"STATIC", L"", 0, 0, 0, 10, 10, nullptr, nullptr, nullptr,
                                  nullptr);
    ASSERT_NE(nullptr, window);
    SystemApiTable.SetWindowLong(window, GWLP_USERDATA, value);
    EXPECT_EQ(value, GetWindowLongPtrW(window, GWLP_USERDATA));
    DestroyWindow(window);
  }
}

}  // namespace
