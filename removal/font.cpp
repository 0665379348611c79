#include "removal/font.h"

#include "base/backslash.h"
#include "base/process_state.h"
#include "paths/path_text.h"
#include "paths/special_folders.h"
#include "platform/system_api.h"

namespace {

const WCHAR kSuffix[] = L" (TrueType)";
// A hung top-level window holds the broadcast up for this long at most.
constexpr UINT kBroadcastTimeoutMilliseconds = 1000;

// Whether the registration value holds this font file, without regard to ASCII
// case: its full path, or its bare name when the file is in the system's Fonts
// folder (a bare name names a file there and nowhere else). A private copy
// elsewhere that shares a system font's file name, or another application's
// copy under another file name, keeps that registration. A value that is not a
// string, does not fit a path's buffer or cannot be read names nothing.
bool ValueNamesFile(HKEY key, const WCHAR* valueName, const WCHAR* path) {
  WCHAR data[MAX_PATH + 1];
  DWORD type = 0, size = MAX_PATH * sizeof(WCHAR);
  if (SystemApiTable.RegQueryValueEx(key, valueName, nullptr, &type,
                                     reinterpret_cast<BYTE*>(data), &size) != ERROR_SUCCESS ||
      type != REG_SZ)
    return false;
  data[size / sizeof(WCHAR)] = 0;  // stored strings need not end in a terminator
  if (EqualFoldAscii(data, path)) return true;
  // The Fonts folder's path, then the file's own folder (path is shorter than
  // a path's buffer, so its folder fits one).
  WCHAR fonts[2 * kPathCapacity];
  const int cut = LastBackslash(path);
  if (!ResolveFolder(fonts, CSIDL_FONTS)) return false;
  RemoveTrailingBackslash(fonts);
  CopyText(fonts + kPathCapacity, path, cut < 0 ? 0 : cut);
  return EqualFoldAscii(fonts + kPathCapacity, fonts) && EqualFoldAscii(data, path + cut + 1);
}

}  // namespace

void UnregisterFont(const WCHAR* path, HANDLE file) {
  WCHAR name[kFontNameCapacity];
  if (file && file != INVALID_HANDLE_VALUE)
    ReadFontNameFrom(file, name);
  else
    ReadFontName(path, name);
  SystemApiTable.RemoveFontResource(path);

  if (name[0]) {
    int length = 0;
    while (name[length]) ++length;
    for (int i = 0; kSuffix[i]; ++i) name[length++] = kSuffix[i];
    name[length] = 0;

    const WCHAR* keyPath = NtPlatform ? L"Software\\Microsoft\\Windows NT\\CurrentVersion\\Fonts"
                                      : L"Software\\Microsoft\\Windows\\CurrentVersion\\Fonts";
    HKEY key;
    if (SystemApiTable.RegOpenKeyEx(HKEY_LOCAL_MACHINE, keyPath, 0, KEY_QUERY_VALUE | KEY_SET_VALUE,
                                    &key) == ERROR_SUCCESS) {
      if (ValueNamesFile(key, name, path)) SystemApiTable.RegDeleteValue(key, name);
      RegCloseKey(key);
    }
  }

  // A window that does not answer within the time-out is passed by, so that
  // one hung application cannot hold the uninstaller.
  SendMessageTimeoutW(HWND_BROADCAST, WM_FONTCHANGE, 0, 0, SMTO_ABORTIFHUNG,
                      kBroadcastTimeoutMilliseconds, nullptr);
}
