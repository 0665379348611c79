// The uninstaller's own resources, read from the built file.
#include <gtest/gtest.h>

#include <string>

#include "tests/unit/support/test_support.h"

namespace {

using testing_support::Narrow;
using testing_support::UninstallerPath;

// The manifest of the built uninstaller, activated as the system activates it
// for the running program, makes comctl32.dll resolve to version 6 of the
// common controls. A manifest naming another architecture than the program's
// silently leaves the old controls in place.
TEST(Manifest, ActivatesVersionSixOfTheCommonControls) {
  std::wstring exe = UninstallerPath();
  ACTCTXW context;
  ZeroMemory(&context, sizeof context);
  context.cbSize = sizeof context;
  context.dwFlags = ACTCTX_FLAG_RESOURCE_NAME_VALID;
  context.lpSource = exe.c_str();
  context.lpResourceName = MAKEINTRESOURCEW(1);
  HANDLE handle = CreateActCtxW(&context);
  ASSERT_NE(INVALID_HANDLE_VALUE, handle) << Narrow(exe) << " error " << GetLastError();
  ULONG_PTR cookie = 0;
  ASSERT_TRUE(ActivateActCtx(handle, &cookie));

  // Version 6 lives in the side-by-side store, in the assembly of the
  // program's architecture; the system folder holds version 5.
  HMODULE controls = LoadLibraryW(L"comctl32.dll");
  ASSERT_NE(nullptr, controls);
  wchar_t loaded[MAX_PATH];
  ASSERT_NE(0u, GetModuleFileNameW(controls, loaded, MAX_PATH));
  std::string path = Narrow(loaded);
  for (char& c : path) c = static_cast<char>(tolower(static_cast<unsigned char>(c)));
  const std::string assembly = std::string("\\winsxs\\") +
                               (sizeof(void*) == 8 ? "amd64_" : "x86_") +
                               "microsoft.windows.common-controls_6595b64144ccf1df_6.";
  EXPECT_NE(std::string::npos, path.find(assembly)) << path;
  FreeLibrary(controls);

  DeactivateActCtx(0, cookie);
  ReleaseActCtx(handle);
}

}  // namespace
