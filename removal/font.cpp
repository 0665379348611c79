#include "removal/font.h"

#include "base/process_state.h"
#include "paths/path_text.h"
#include "platform/system_api.h"

namespace {

const WCHAR kSuffix[] = L" (TrueType)";
// A hung top-level window holds the broadcast up for this long at most.
constexpr UINT kBroadcastTimeoutMilliseconds = 1000;

// Whether the registration value holds this font file: its bare name (as the
// values of fonts in the fonts folder do) or its full path, without regard to
// ASCII case. Another application's copy of the font under another file name
// keeps its registration. A value that is not a string, does not fit a path's
// buffer or cannot be read names nothing.
bool ValueNamesFile(HKEY key, const WCHAR* valueName, const WCHAR* path) {
  WCHAR data[MAX_PATH + 1];
  DWORD type = 0, size = MAX_PATH * sizeof(WCHAR);
  if (SystemApiTable.RegQueryValueEx(key, valueName, nullptr, &type,
                                     reinterpret_cast<BYTE*>(data), &size) != ERROR_SUCCESS ||
      type != REG_SZ)
    return false;
  data[size / sizeof(WCHAR)] = 0;  // stored strings need not end in a terminator
  return EqualFoldAscii(data, path) || EqualFoldAscii(data, path + LastBackslash(path) + 1);
}

}  // namespace

void UnregisterFont(const WCHAR* path) {
  WCHAR name[kFontNameCapacity];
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
