#include "ui/owner_window.h"

#include "base/process_state.h"
#include "payload/messages.h"
#include "platform/system_api.h"

HWND OwnerWindow = nullptr;

namespace {
const WCHAR kOwnerClass[] = L"QueltClass";
constexpr int kOwnerWidth = 320, kOwnerHeight = 200;
constexpr WORD kIcon = 800;
constexpr DWORD kAllowNonClient = 1;  // STAP_ALLOW_NONCLIENT: themed frames only
}  // namespace

void UseClassicControls() {
  if (ThemeAppPropertiesEntry) ThemeAppPropertiesEntry(kAllowNonClient);
}

ATOM RegisterOwnerClass() {
  WNDCLASSW type;
  ZeroMemory(&type, sizeof type);
  type.style = CS_HREDRAW | CS_VREDRAW;
  type.lpfnWndProc = OwnerWindowProc;
  type.hInstance = InstanceHandle;
  type.hIcon = SystemApiTable.LoadIcon(InstanceHandle, MAKEINTRESOURCEW(kIcon));
  type.hCursor = SystemApiTable.LoadCursor(nullptr, MAKEINTRESOURCEW(32512));  // IDC_ARROW
  type.hbrBackground = static_cast<HBRUSH>(GetStockObject(NULL_BRUSH));
  type.lpszClassName = kOwnerClass;
  return SystemApiTable.RegisterClass(&type);
}

LRESULT CALLBACK OwnerWindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  // Only the run closes it: a WM_CLOSE from another program (one that closes
  // "the application's windows", say) would leave every later box and dialog
  // without its owner.
  if (message == WM_CLOSE) return 0;
  if (message == WM_DESTROY) PostQuitMessage(0);
  return SystemApiTable.DefWindowProc(window, message, wParam, lParam);
}

int CreateOwnerWindow() {
  // Divided with truncation toward zero; a screen smaller than the window
  // puts it at the edge.
  int x = (SystemApiTable.GetSystemMetrics(SM_CXSCREEN) - kOwnerWidth) / 2;
  int y = (SystemApiTable.GetSystemMetrics(SM_CYSCREEN) - kOwnerHeight) / 2;
  if (x < 0) x = 0;
  if (y < 0) y = 0;
  OwnerWindow = SystemApiTable.CreateWindowEx(
      0, kOwnerClass, MessageText(0, MESSAGE_CAPTION), WS_OVERLAPPEDWINDOW | WS_CLIPCHILDREN, x,
      y, kOwnerWidth, kOwnerHeight, nullptr, nullptr, InstanceHandle, nullptr);
  return OwnerWindow ? 1 : 0;
}

void DestroyOwnerWindow() {
  // A window that is gone already posts no quit message to wait for.
  const bool destroyed = DestroyWindow(OwnerWindow) != 0;
  OwnerWindow = nullptr;
  MSG message;
  while (destroyed && SystemApiTable.GetMessage(&message, nullptr, 0, 0) > 0)
    SystemApiTable.DispatchMessage(&message);
}
