#include "platform/narrow.h"

#include <stdlib.h>
#include <string.h>

#include "platform/system_api.h"
#include "platform/system_libraries.h"

int NarrowAllocationRefusals;

namespace {

// Every allocation of the replacements: zeroed, or null with the last error set.
void* NarrowAllocate(size_t bytes) {
  void* p = nullptr;
  if (NarrowAllocationRefusals <= 0 || --NarrowAllocationRefusals) p = calloc(bytes ? bytes : 1, 1);
  if (!p) SetLastError(ERROR_NOT_ENOUGH_MEMORY);
  return p;
}

// Converts n characters into at most capacity bytes (not 0: that asks for the
// size). Exact, a text that selects an object: a character without its own
// form in the code page, or a text that does not fit, gives -1 with the last
// error set to ERROR_NO_UNICODE_TRANSLATION. A text that is only shown takes
// the system's default character instead and fails only when it does not fit.
// UTF-7 and UTF-8 have a form for every character and take neither the flag nor
// the used-default question.
int Convert(const WCHAR* text, int n, char* out, int capacity, UINT codePage, bool exact) {
  if (!n) return 0;
  UINT page = codePage == CP_ACP ? GetACP() : codePage;
  BOOL lossy = FALSE;
  BOOL* used = !exact || page == CP_UTF7 || page == CP_UTF8 ? nullptr : &lossy;
  int produced = WideCharToMultiByte(codePage, used ? WC_NO_BEST_FIT_CHARS : 0, text, n, out,
                                     capacity, nullptr, used);
  if (produced && !lossy) return produced;
  SetLastError(ERROR_NO_UNICODE_TRANSLATION);
  return -1;
}

// The narrow copy of n characters (zeros among them included), ended by a zero.
char* CountedCopy(const WCHAR* text, int n, UINT codePage, bool exact = true) {
  char* copy = static_cast<char*>(NarrowAllocate(2 * static_cast<size_t>(n) + 2));
  if (!copy) return nullptr;
  if (Convert(text, n, copy, 2 * n + 1, codePage, exact) >= 0) return copy;
  free(copy);  // keeps the last error, as every call that succeeds here does
  return nullptr;
}

}  // namespace

char* NarrowCopy(const WCHAR* text, UINT codePage) {
  return text ? CountedCopy(text, lstrlenW(text), codePage) : nullptr;
}

void ReleaseNarrow(char* copy) { free(copy); }

int WidenInto(WCHAR* buffer, const char* text) {
  if (!buffer || !text) return 0;
  int bytes = lstrlenA(text);
  int produced = bytes ? MultiByteToWideChar(CP_ACP, 0, text, bytes, buffer, bytes) : 0;
  buffer[produced] = 0;
  return produced;
}

bool NarrowInto(char* buffer, const WCHAR* text, int capacity) {
  if (!text) return true;
  if (!buffer || capacity <= 0) return false;
  // n characters take at least n bytes: more than capacity - 1 cannot fit.
  int n = lstrlenW(text);
  int produced = n < capacity ? Convert(text, n, buffer, capacity - 1, CP_ACP, true) : -1;
  buffer[produced < 0 ? 0 : produced] = 0;
  return produced >= 0;
}

namespace {

// The narrow copy of one text argument (count < 0: up to its zero), freed at
// the end of the call; exact unless it is a text that is only shown. A null text stays null. A copy that could not be made
// keeps its error (never 0), which also stays the last error: the copies and
// allocations that succeed after it leave the last error alone. A replacement
// with a failed copy returns its failure value (registry ones: the error)
// without calling the system.
class Narrow {
 public:
  explicit Narrow(const WCHAR* text) : Narrow(text, -1) {}
  Narrow(const WCHAR* text, int count, bool exact = true)
      : copy_(text ? CountedCopy(text, count < 0 ? lstrlenW(text) : count, CP_ACP, exact)
                   : nullptr),
        error_(text && !copy_ ? static_cast<LONG>(GetLastError()) : 0) {}
  ~Narrow() { ReleaseNarrow(copy_); }
  Narrow(const Narrow&) = delete;
  Narrow& operator=(const Narrow&) = delete;
  char* get() const { return copy_; }
  operator char*() const { return copy_; }
  LONG error() const { return error_; }
  bool failed() const { return error_ != 0; }

 private:
  char* copy_;
  LONG error_;
};

// A class or window-class name may be an atom rather than a text.
// A text that is only shown: a caption, a message, a label.
constexpr bool kShown = false;

class NarrowName {
 public:
  explicit NarrowName(const WCHAR* name)
      : atom_(IS_INTRESOURCE(name)), copy_(atom_ ? nullptr : name) {
    value_ = atom_ ? reinterpret_cast<const char*>(name) : copy_.get();
  }
  operator const char*() const { return value_; }
  bool failed() const { return copy_.failed(); }

 private:
  bool atom_;
  Narrow copy_;
  const char* value_;
};

// A scratch buffer for a narrow text result.
class NarrowBuffer {
 public:
  explicit NarrowBuffer(size_t bytes) : p_(static_cast<char*>(NarrowAllocate(bytes))) {}
  ~NarrowBuffer() { free(p_); }
  NarrowBuffer(const NarrowBuffer&) = delete;
  NarrowBuffer& operator=(const NarrowBuffer&) = delete;
  operator char*() const { return p_; }

 private:
  char* p_;
};

// Converts narrow text into a wide buffer of a given capacity in characters;
// a text that does not fit leaves the buffer empty.
int WidenBounded(WCHAR* buffer, const char* text, int capacity) {
  if (!buffer || !text || capacity <= 0) return 0;
  int bytes = lstrlenA(text);
  int produced = bytes ? MultiByteToWideChar(CP_ACP, 0, text, bytes, buffer, capacity - 1) : 0;
  buffer[produced] = 0;
  return produced;
}

// The path queries below write into a local buffer of 260 bytes.
constexpr int kLocalPath = MAX_PATH;

template <typename Query>
DWORD PathQuery(WCHAR* buffer, DWORD capacity, Query query) {
  char local[kLocalPath + 1];
  local[0] = 0;
  DWORD result = query(local);
  local[kLocalPath] = 0;
  if (!buffer) return result;
  int room = capacity < static_cast<DWORD>(kLocalPath) ? static_cast<int>(capacity) : kLocalPath;
  if (result == 0)
    buffer[0] = 0;
  else
    WidenBounded(buffer, local, room);
  return result;
}

// The thirteen fields that LOGFONTA and LOGFONTW share; the face name differs.
template <typename To, typename From>
void CopyLogFontFields(To& to, const From& from) {
  to.lfHeight = from.lfHeight;
  to.lfWidth = from.lfWidth;
  to.lfEscapement = from.lfEscapement;
  to.lfOrientation = from.lfOrientation;
  to.lfWeight = from.lfWeight;
  to.lfItalic = from.lfItalic;
  to.lfUnderline = from.lfUnderline;
  to.lfStrikeOut = from.lfStrikeOut;
  to.lfCharSet = from.lfCharSet;
  to.lfOutPrecision = from.lfOutPrecision;
  to.lfClipPrecision = from.lfClipPrecision;
  to.lfQuality = from.lfQuality;
  to.lfPitchAndFamily = from.lfPitchAndFamily;
}

// The face name comes back with a fixed count of 32 bytes into 32 characters.
void CopyLogFont(LOGFONTW& to, const LOGFONTA& from) {
  CopyLogFontFields(to, from);
  MultiByteToWideChar(CP_ACP, 0, from.lfFaceName, LF_FACESIZE, to.lfFaceName, LF_FACESIZE);
  to.lfFaceName[LF_FACESIZE - 1] = 0;
}

void CopyFindData(WIN32_FIND_DATAW* to, const WIN32_FIND_DATAA& from) {
  to->dwFileAttributes = from.dwFileAttributes;
  to->ftCreationTime = from.ftCreationTime;
  to->ftLastAccessTime = from.ftLastAccessTime;
  to->ftLastWriteTime = from.ftLastWriteTime;
  to->nFileSizeHigh = from.nFileSizeHigh;
  to->nFileSizeLow = from.nFileSizeLow;
  to->dwReserved0 = from.dwReserved0;
  to->dwReserved1 = from.dwReserved1;
  WidenBounded(to->cFileName, from.cFileName, MAX_PATH);
  WidenBounded(to->cAlternateFileName, from.cAlternateFileName, 14);
}

bool IsText(DWORD type) { return type == REG_SZ || type == REG_EXPAND_SZ; }

}  // namespace

ATOM WINAPI NarrowRegisterClass(const WNDCLASSW* wc) {
  Narrow name(wc->lpszClassName);
  if (name.failed()) return 0;
  WNDCLASSA a;
  memcpy(&a, wc, sizeof a);  // the two records differ only in the text types
  a.lpszMenuName = reinterpret_cast<const char*>(wc->lpszMenuName);
  a.lpszClassName = name;
  return RegisterClassA(&a);
}

int WINAPI NarrowGetClassName(HWND window, LPWSTR buffer, int capacity) {
  NarrowBuffer local(capacity > 0 ? capacity : 1);
  int result = GetClassNameA(window, local, capacity);
  if (result) WidenBounded(buffer, local, capacity);
  return result;
}

HWND WINAPI NarrowCreateWindowEx(DWORD exStyle, LPCWSTR className, LPCWSTR windowName, DWORD style,
                                 int x, int y, int width, int height, HWND parent, HMENU menu,
                                 HINSTANCE instance, LPVOID param) {
  if (!windowName) return nullptr;
  NarrowName cls(className);
  Narrow name(windowName, -1, kShown);
  if (cls.failed() || name.failed()) return nullptr;
  return CreateWindowExA(exStyle, cls, name, style, x, y, width, height, parent, menu, instance,
                         param);
}

HFONT WINAPI NarrowCreateFontIndirect(const LOGFONTW* font) {
  if (!font) return CreateFontIndirectA(nullptr);
  LOGFONTA a;
  ZeroMemory(&a, sizeof a);
  CopyLogFontFields(a, *font);
  // The face name up to its zero, into at most 31 bytes and the zero. A face
  // that no font has gives the system's fallback: it is only shown.
  int n = 0;
  while (n < LF_FACESIZE - 1 && font->lfFaceName[n]) ++n;
  if (Convert(font->lfFaceName, n, a.lfFaceName, LF_FACESIZE - 1, CP_ACP, kShown) < 0)
    return nullptr;
  return CreateFontIndirectA(&a);
}

int WINAPI NarrowGetObject(HANDLE object, int size, LPVOID buffer) {
  if (size != static_cast<int>(sizeof(LOGFONTW))) return GetObjectA(object, size, buffer);
  LOGFONTA a;
  ZeroMemory(&a, sizeof a);
  int result = GetObjectA(object, sizeof a, &a);
  if (result && buffer) CopyLogFont(*static_cast<LOGFONTW*>(buffer), a);
  return result;
}

BOOL WINAPI NarrowSetWindowText(HWND window, LPCWSTR text) {
  Narrow copy(text, -1, kShown);
  if (copy.failed()) return FALSE;
  return SetWindowTextA(window, copy);
}

BOOL WINAPI NarrowSetDlgItemText(HWND dialog, int id, LPCWSTR text) {
  Narrow copy(text, -1, kShown);
  if (copy.failed()) return FALSE;
  return SetDlgItemTextA(dialog, id, copy);
}

HANDLE WINAPI NarrowCreateFile(LPCWSTR path, DWORD access, DWORD share,
                               LPSECURITY_ATTRIBUTES security, DWORD disposition, DWORD flags,
                               HANDLE templateFile) {
  Narrow name(path);
  if (name.failed()) return INVALID_HANDLE_VALUE;
  return CreateFileA(name, access, share, security, disposition, flags, templateFile);
}

BOOL WINAPI NarrowDeleteFile(LPCWSTR path) {
  Narrow name(path);
  return name.failed() ? FALSE : DeleteFileA(name);
}

DWORD WINAPI NarrowGetFileAttributes(LPCWSTR path) {
  Narrow name(path);
  return name.failed() ? INVALID_FILE_ATTRIBUTES : GetFileAttributesA(name);
}

BOOL WINAPI NarrowSetFileAttributes(LPCWSTR path, DWORD attributes) {
  Narrow name(path);
  return name.failed() ? FALSE : SetFileAttributesA(name, attributes);
}

BOOL WINAPI NarrowCreateProcess(LPCWSTR application, LPWSTR commandLine,
                                LPSECURITY_ATTRIBUTES processSecurity,
                                LPSECURITY_ATTRIBUTES threadSecurity, BOOL inherit, DWORD flags,
                                LPVOID environment, LPCWSTR directory, LPSTARTUPINFOW startup,
                                LPPROCESS_INFORMATION info) {
  Narrow app(application), command(commandLine), folder(directory);
  if (app.failed() || command.failed() || folder.failed()) return FALSE;
  // The two start-up records differ only in their text fields, which callers leave null.
  return CreateProcessA(app, command, processSecurity, threadSecurity, inherit, flags, environment,
                        folder, reinterpret_cast<LPSTARTUPINFOA>(startup), info);
}

LONG WINAPI NarrowRegOpenKeyEx(HKEY key, LPCWSTR subKey, DWORD options, REGSAM access,
                               PHKEY result) {
  Narrow name(subKey);
  if (LONG error = name.error()) return error;
  return RegOpenKeyExA(key, name, options, access, result);
}

LONG WINAPI NarrowRegQueryValueEx(HKEY key, LPCWSTR valueName, LPDWORD reserved, LPDWORD type,
                                  LPBYTE data, LPDWORD size) {
  Narrow name(valueName);
  if (LONG error = name.error()) return error;
  if (!data || !size) return RegQueryValueExA(key, name, reserved, type, data, size);

  DWORD localType = 0, narrowSize = 0;
  LONG probe = RegQueryValueExA(key, name, reserved, &localType, nullptr, &narrowSize);
  if (probe != ERROR_SUCCESS || !IsText(localType))
    return RegQueryValueExA(key, name, reserved, type, data, size);

  DWORD wideSize = 2 * narrowSize;
  if (*size < wideSize) {
    *size = wideSize;
    return ERROR_MORE_DATA;
  }
  WCHAR* out = reinterpret_cast<WCHAR*>(data);
  out[0] = 0;
  NarrowBuffer local(narrowSize + 1);
  if (!static_cast<char*>(local)) return ERROR_NOT_ENOUGH_MEMORY;
  DWORD got = narrowSize;
  LONG result =
      RegQueryValueExA(key, name, reserved, nullptr, reinterpret_cast<LPBYTE>(static_cast<char*>(local)), &got);
  if (result == ERROR_SUCCESS) {
    WidenBounded(out, local, static_cast<int>(*size / 2));
    if (type) *type = localType;
  }
  *size = 2 * static_cast<DWORD>(lstrlenW(out)) + 2;
  return result;
}

LONG WINAPI NarrowRegSetValueEx(HKEY key, LPCWSTR valueName, DWORD reserved, DWORD type,
                                const BYTE* data, DWORD size) {
  bool isText = IsText(type) && data;
  Narrow name(valueName), text(isText ? reinterpret_cast<const WCHAR*>(data) : nullptr);
  if (LONG error = name.failed() ? name.error() : text.error()) return error;
  if (isText) {
    data = reinterpret_cast<const BYTE*>(text.get());
    size = static_cast<DWORD>(lstrlenA(text)) + 1;
  }
  return RegSetValueExA(key, name, reserved, type, data, size);
}

LONG WINAPI NarrowRegEnumKeyEx(HKEY key, DWORD index, LPWSTR name, LPDWORD count, LPDWORD reserved,
                               LPWSTR, LPDWORD, PFILETIME written) {
  DWORD capacity = count ? *count : 0;
  NarrowBuffer local(capacity);
  LONG result = RegEnumKeyExA(key, index, local, count, reserved, nullptr, nullptr, written);
  if (result == ERROR_SUCCESS) WidenBounded(name, local, static_cast<int>(capacity));
  return result;
}

LONG WINAPI NarrowRegDeleteKey(HKEY key, LPCWSTR subKey) {
  Narrow name(subKey);
  if (LONG error = name.error()) return error;
  return RegDeleteKeyA(key, name);
}

LONG WINAPI NarrowRegDeleteValue(HKEY key, LPCWSTR valueName) {
  Narrow name(valueName);
  if (LONG error = name.error()) return error;
  return RegDeleteValueA(key, name);
}

HINSTANCE WINAPI NarrowShellExecute(HWND window, LPCWSTR verb, LPCWSTR file, LPCWSTR parameters,
                                    LPCWSTR directory, INT show) {
  Narrow v(verb), f(file), p(parameters), d(directory);
  // 0 is a failure, as is every result up to 32.
  if (v.failed() || f.failed() || p.failed() || d.failed()) return nullptr;
  return SystemShellExecuteA(window, v, f, p, d, show);
}

int WINAPI NarrowAddFontResource(LPCWSTR path) {
  Narrow name(path);
  return name.failed() ? 0 : AddFontResourceA(name);
}

BOOL WINAPI NarrowRemoveFontResource(LPCWSTR path) {
  Narrow name(path);
  return name.failed() ? FALSE : RemoveFontResourceA(name);
}

DWORD WINAPI NarrowGetModuleFileName(HMODULE module, LPWSTR buffer, DWORD capacity) {
  return PathQuery(buffer, capacity,
                   [module](char* local) { return GetModuleFileNameA(module, local, kLocalPath); });
}

UINT WINAPI NarrowGetWindowsDirectory(LPWSTR buffer, UINT capacity) {
  return PathQuery(buffer, capacity, [](char* local) { return GetWindowsDirectoryA(local, kLocalPath); });
}

UINT WINAPI NarrowGetSystemDirectory(LPWSTR buffer, UINT capacity) {
  return PathQuery(buffer, capacity, [](char* local) { return GetSystemDirectoryA(local, kLocalPath); });
}

DWORD WINAPI NarrowGetTempPath(DWORD capacity, LPWSTR buffer) {
  return PathQuery(buffer, capacity, [](char* local) { return GetTempPathA(kLocalPath, local); });
}

DWORD WINAPI NarrowGetShortPathName(LPCWSTR longPath, LPWSTR buffer, DWORD capacity) {
  Narrow name(longPath);
  return PathQuery(buffer, capacity, [&name](char* local) -> DWORD {
    return name.failed() ? 0 : GetShortPathNameA(name, local, kLocalPath);
  });
}

DWORD WINAPI NarrowGetFullPathName(LPCWSTR path, DWORD capacity, LPWSTR buffer, LPWSTR* filePart) {
  Narrow name(path);
  if (name.failed()) return 0;
  NarrowBuffer local(capacity);
  DWORD result = GetFullPathNameA(name, capacity, local, nullptr);
  if (result && result < capacity && buffer) {
    WidenBounded(buffer, local, static_cast<int>(capacity));
    if (filePart) {
      *filePart = nullptr;
      for (WCHAR* c = buffer; *c; ++c)
        if (*c == L'\\' && c[1]) *filePart = c + 1;
    }
  }
  return result;
}

BOOL WINAPI NarrowSetCurrentDirectory(LPCWSTR path) {
  Narrow name(path);
  return name.failed() ? FALSE : SetCurrentDirectoryA(name);
}

DWORD WINAPI NarrowGetCurrentDirectory(DWORD capacity, LPWSTR buffer) {
  char local[kLocalPath + 1];
  DWORD result = GetCurrentDirectoryA(kLocalPath, local);
  if (result == 0 || result >= static_cast<DWORD>(kLocalPath)) {
    if (buffer && capacity) buffer[0] = 0;
    return 0;
  }
  int room = capacity < static_cast<DWORD>(kLocalPath) ? static_cast<int>(capacity) : kLocalPath;
  return static_cast<DWORD>(WidenBounded(buffer, local, room));
}

BOOL WINAPI NarrowRemoveDirectory(LPCWSTR path) {
  Narrow name(path);
  return name.failed() ? FALSE : RemoveDirectoryA(name);
}

HMODULE WINAPI NarrowLoadLibrary(LPCWSTR path) {
  Narrow name(path);
  return name.failed() ? nullptr : LoadLibraryA(name);
}

HANDLE WINAPI NarrowFindFirstFile(LPCWSTR pattern, LPWIN32_FIND_DATAW data) {
  Narrow name(pattern);
  if (name.failed()) return INVALID_HANDLE_VALUE;
  WIN32_FIND_DATAA local;
  HANDLE find = FindFirstFileA(name, &local);
  if (find != INVALID_HANDLE_VALUE) CopyFindData(data, local);
  return find;
}

BOOL WINAPI NarrowFindNextFile(HANDLE find, LPWIN32_FIND_DATAW data) {
  WIN32_FIND_DATAA local;
  BOOL result = FindNextFileA(find, &local);
  if (result) CopyFindData(data, local);
  return result;
}

BOOL WINAPI NarrowWritePrivateProfileString(LPCWSTR section, LPCWSTR key, LPCWSTR value,
                                            LPCWSTR file) {
  Narrow s(section), k(key), v(value), f(file);
  if (s.failed() || k.failed() || v.failed() || f.failed()) return FALSE;
  return WritePrivateProfileStringA(s, k, v, f);
}

BOOL WINAPI NarrowSHGetPathFromIDList(PCIDLIST_ABSOLUTE list, LPWSTR buffer) {
  char local[264];
  local[0] = 0;
  BOOL result = SystemSHGetPathFromIDListA(list, local);
  local[263] = 0;
  if (result)
    WidenBounded(buffer, local, MAX_PATH);
  else if (buffer)
    buffer[0] = 0;
  return result;
}

