// Selection of the system operation table: wide mode keeps every entry but the
// two shell entries; narrow mode puts narrow functions and replacements in.
#include <gtest/gtest.h>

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

template <typename F>
const void* Address(F f) {
  return reinterpret_cast<const void*>(f);
}

// The 70 entries that choose a form, and three bound at run time in both modes.
TEST(SelectSystemApi, TableHasSeventyThreeEntries) { EXPECT_EQ(73u, kEntries); }

TEST(SelectSystemApi, WideModeChangesOnlyTheShellEntries) {
  ScopedSystemApiTable restore;
  SystemApiTable = InitialSystemApi;
  SelectSystemApiFor(1);
  ASSERT_NE(nullptr, SystemApiShellLibrary);

  const size_t shellPath = offsetof(SystemOperations, SHGetPathFromIDList) / sizeof(void*);
  const size_t shellBrowse = offsetof(SystemOperations, SHBrowseForFolder) / sizeof(void*);
  for (size_t i = 0; i < kEntries; ++i) {
    if (i == shellPath || i == shellBrowse) continue;
    EXPECT_EQ(Entry(InitialSystemApi, i), Entry(SystemApiTable, i)) << "entry " << i;
  }
  EXPECT_EQ(Address(GetProcAddress(SystemApiShellLibrary, "SHGetPathFromIDListW")),
            Address(SystemApiTable.SHGetPathFromIDList));
  EXPECT_EQ(Address(GetProcAddress(SystemApiShellLibrary, "SHBrowseForFolderW")),
            Address(SystemApiTable.SHBrowseForFolder));

  // The shell library came from the system folder.
  wchar_t loaded[MAX_PATH], system[MAX_PATH];
  GetModuleFileNameW(SystemApiShellLibrary, loaded, MAX_PATH);
  UINT n = GetSystemDirectoryW(system, MAX_PATH);
  EXPECT_EQ(0, _wcsnicmp(system, loaded, n)) << testing_support::Narrow(loaded);
}

TEST(SelectSystemApi, InitialShellEntriesAreNarrowReplacements) {
  EXPECT_EQ(Address(NarrowSHGetPathFromIDList), Address(InitialSystemApi.SHGetPathFromIDList));
  EXPECT_EQ(Address(NarrowSHBrowseForFolder), Address(InitialSystemApi.SHBrowseForFolder));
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
      {Address(t.CallWindowProc), Address(CallWindowProcA)},
      {Address(t.CreateDialogParam), Address(CreateDialogParamA)},
      {Address(t.DialogBoxParam), Address(DialogBoxParamA)},
      {Address(t.IsDialogMessage), Address(IsDialogMessageA)},
      {Address(t.LoadIcon), Address(LoadIconA)},
      {Address(t.LoadCursor), Address(LoadCursorA)},
      {Address(t.ImageList_LoadImage), Address(SystemImageList_LoadImageA)},
      {Address(t.SetWindowLong), Address(SetWindowLongPtrA)},
      {Address(t.GetWindowLong), Address(GetWindowLongPtrA)},
      {Address(t.PostMessage), Address(PostMessageA)},
      {Address(t.SendMessage), Address(SendMessageA)},
      {Address(t.SendDlgItemMessage), Address(SendDlgItemMessageA)},
      {Address(t.PeekMessage), Address(PeekMessageA)},
      {Address(t.GetMessage), Address(GetMessageA)},
      {Address(t.DispatchMessage), Address(DispatchMessageA)},
  };
  for (size_t i = 0; i < sizeof group1 / sizeof group1[0]; ++i)
    EXPECT_EQ(group1[i][1], group1[i][0]) << "first group, entry " << i;

  // Wide in both modes; the shell entries keep their narrow replacements.
  EXPECT_EQ(Address(InitialSystemApi.MessageBoxW), Address(t.MessageBoxW));
  EXPECT_EQ(Address(NarrowSHGetPathFromIDList), Address(t.SHGetPathFromIDList));
  EXPECT_EQ(Address(NarrowSHBrowseForFolder), Address(t.SHBrowseForFolder));

  // Third group: every entry changed from its wide initial value to a replacement.
  const size_t first = offsetof(SystemOperations, RegisterClass) / sizeof(void*);
  const size_t last = offsetof(SystemOperations, CharToOem) / sizeof(void*);
  EXPECT_EQ(51u, last - first + 1);
  for (size_t i = first; i <= last; ++i)
    EXPECT_NE(Entry(InitialSystemApi, i), Entry(SystemApiTable, i)) << "third group, entry " << i;
  EXPECT_EQ(Address(NarrowDeleteFile), Address(t.DeleteFile));
  EXPECT_EQ(Address(NarrowRegQueryValueEx), Address(t.RegQueryValueEx));
  EXPECT_EQ(Address(NarrowCharToOem), Address(t.CharToOem));

  // The run-time bound kernel32 entries stay as they are.
  EXPECT_EQ(Address(SystemIsWow64Process), Address(t.IsWow64Process));
  EXPECT_EQ(Address(SystemGetSystemWow64DirectoryW), Address(t.GetSystemWow64Directory));
  EXPECT_EQ(Address(SystemGetLongPathNameW), Address(t.GetLongPathName));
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
    EXPECT_EQ(value, SystemApiTable.GetWindowLong(window, GWLP_USERDATA));
    EXPECT_EQ(value, GetWindowLongPtrW(window, GWLP_USERDATA));
    DestroyWindow(window);
  }
}

}  // namespace
