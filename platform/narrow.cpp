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

// Converts n characters exactly into at most capacity bytes (not 0: that asks
// for the size). Returns the bytes produced, or -1 with the last error set to
// ERROR_NO_UNICODE_TRANSLATION: a character without its own form in the code
// page, or a text that does not fit. UTF-7 and UTF-8 have a form for every
// character and take neither the flag nor the used-default question.
int ConvertExact(const WCHAR* text, int n, char* out, int capacity, UINT codePage) {
  if (!n) return 0;
  UINT page = codePage == CP_ACP ? GetACP() : codePage;
  BOOL lossy = FALSE;
  BOOL* used = page == CP_UTF7 || page == CP_UTF8 ? nullptr : &lossy;
  int produced = WideCharToMultiByte(codePage, used ? WC_NO_BEST_FIT_CHARS : 0, text, n, out,
                                     capacity, nullptr, used);
  if (produced && !lossy) return produced;
  SetLastError(ERROR_NO_UNICODE_TRANSLATION);
  return -1;
}

// The narrow copy of n characters (zeros among them included), ended by a zero.
char* CountedCopy(const WCHAR* text, int n, UINT codePage) {
  char* copy = static_cast<char*>(NarrowAllocate(2 * static_cast<size_t>(n) + 2));
  if (!copy) return nullptr;
  if (ConvertExact(text, n, copy, 2 * n + 1, codePage) >= 0) return copy;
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
  int produced = n < capacity ? ConvertExact(text, n, buffer, capacity - 1, CP_ACP) : -1;
  buffer[produced < 0 ? 0 : produced] = 0;
  return produced >= 0;
}

namespace {

// The narrow copy of one text argument (count < 0: up to its zero), freed at
// the end of the call. A null text stays null. A copy that could not be made
// keeps its error (never 0), which also stays the last error: the copies and
// allocations that succeed after it leave the last error alone. A replacement
// with a failed copy returns its failure value (registry ones: the error)
// without calling the system.
class Narrow {
 public:
  explicit Narrow(const WCHAR* text) : Narrow(text, -1) {}
  Narrow(const WCHAR* text, int count)
      : copy_(text ? CountedCopy(text, count < 0 ? lstrlenW(text) : count, CP_ACP) : nullptr),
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

// The characters of a list of texts each ended by a zero, the list ended by an
// empty text (file dialog filters), up to the last text's zero: its narrow copy
// gets the list's closing zero.
int ListLength(const WCHAR* list) {
  int n = 0;
  while (list && (list[n] || list[n + 1])) ++n;
  return n + 1;
}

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
  Narrow name(windowName);
  if (cls.failed() || name.failed()) return nullptr;
  return CreateWindowExA(exStyle, cls, name, style, x, y, width, height, parent, menu, instance,
                         param);
}

HWND WINAPI NarrowFindWindow(LPCWSTR className, LPCWSTR windowName) {
  NarrowName cls(className);
  Narrow name(windowName);
  return cls.failed() || name.failed() ? nullptr : FindWindowA(cls, name);
}

HFONT WINAPI NarrowCreateFontIndirect(const LOGFONTW* font) {
  if (!font) return CreateFontIndirectA(nullptr);
  LOGFONTA a;
  ZeroMemory(&a, sizeof a);
  CopyLogFontFields(a, *font);
  // The face name up to its zero, into at most 31 bytes and the zero.
  int n = 0;
  while (n < LF_FACESIZE - 1 && font->lfFaceName[n]) ++n;
  if (ConvertExact(font->lfFaceName, n, a.lfFaceName, LF_FACESIZE - 1, CP_ACP) < 0) return nullptr;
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

int WINAPI NarrowDrawText(HDC dc, LPCWSTR text, int count, LPRECT rect, UINT format) {
  Narrow copy(text, count);  // a counted text up to its count
  if (copy.failed()) return 0;
  return DrawTextA(dc, copy, -1, rect, format & ~DT_MODIFYSTRING);
}

BOOL WINAPI NarrowSetWindowText(HWND window, LPCWSTR text) {
  Narrow copy(text);
  if (copy.failed()) return FALSE;
  return SetWindowTextA(window, copy);
}

BOOL WINAPI NarrowSetDlgItemText(HWND dialog, int id, LPCWSTR text) {
  Narrow copy(text);
  if (copy.failed()) return FALSE;
  return SetDlgItemTextA(dialog, id, copy);
}

UINT WINAPI NarrowGetDlgItemText(HWND dialog, int id, LPWSTR buffer, int capacity) {
  NarrowBuffer local(capacity > 0 ? capacity : 1);
  UINT result = GetDlgItemTextA(dialog, id, local, capacity);
  WidenBounded(buffer, local, capacity);
  return result;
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

BOOL WINAPI NarrowMoveFile(LPCWSTR from, LPCWSTR to) {
  Narrow a(from), b(to);
  return a.failed() || b.failed() ? FALSE : MoveFileA(a, b);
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

LONG WINAPI NarrowRegCreateKeyEx(HKEY key, LPCWSTR subKey, DWORD reserved, LPWSTR keyClass,
                                 DWORD options, REGSAM access, LPSECURITY_ATTRIBUTES security,
                                 PHKEY result, LPDWORD disposition) {
  Narrow name(subKey), cls(keyClass);
  if (LONG error = name.failed() ? name.error() : cls.error()) return error;
  return RegCreateKeyExA(key, name, reserved, cls, options, access, security, result, disposition);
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

BOOL WINAPI NarrowCreateDirectory(LPCWSTR path, LPSECURITY_ATTRIBUTES security) {
  Narrow name(path);
  return name.failed() ? FALSE : CreateDirectoryA(name, security);
}

BOOL WINAPI NarrowRemoveDirectory(LPCWSTR path) {
  Narrow name(path);
  return name.failed() ? FALSE : RemoveDirectoryA(name);
}

UINT WINAPI NarrowGetDriveType(LPCWSTR root) {
  Narrow name(root);
  return name.failed() ? DRIVE_NO_ROOT_DIR : GetDriveTypeA(name);
}

HMODULE WINAPI NarrowLoadLibrary(LPCWSTR path) {
  Narrow name(path);
  return name.failed() ? nullptr : LoadLibraryA(name);
}

UINT WINAPI NarrowDragQueryFile(HDROP drop, UINT index, LPWSTR buffer, UINT capacity) {
  if (!buffer || index == 0xFFFFFFFF) return SystemDragQueryFileA(drop, index, nullptr, capacity);
  NarrowBuffer local(capacity);
  UINT result = SystemDragQueryFileA(drop, index, local, capacity);
  if (result) WidenBounded(buffer, local, static_cast<int>(capacity));
  return result;
}

BOOL WINAPI NarrowCopyFile(LPCWSTR from, LPCWSTR to, BOOL failIfExists) {
  Narrow a(from), b(to);
  return a.failed() || b.failed() ? FALSE : CopyFileA(a, b, failIfExists);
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

BOOL WINAPI NarrowGetOpenFileName(LPOPENFILENAMEW w) {
  OPENFILENAMEA a;
  ZeroMemory(&a, sizeof a);
  a.lStructSize = sizeof a;
  a.hwndOwner = w->hwndOwner;
  a.hInstance = w->hInstance;
  Narrow filter(w->lpstrFilter, ListLength(w->lpstrFilter));
  Narrow initialDir(w->lpstrInitialDir), dialogTitle(w->lpstrTitle), defaultExt(w->lpstrDefExt);
  NarrowBuffer file(w->nMaxFile), title(w->nMaxFileTitle);
  // The file name the dialog starts with is a text argument too.
  if (filter.failed() || initialDir.failed() || dialogTitle.failed() || defaultExt.failed() ||
      !NarrowInto(file, w->lpstrFile, static_cast<int>(w->nMaxFile)))
    return FALSE;
  a.lpstrFilter = filter;
  a.nFilterIndex = w->nFilterIndex;
  a.lpstrFile = w->lpstrFile ? static_cast<char*>(file) : nullptr;
  a.nMaxFile = w->nMaxFile;
  a.lpstrFileTitle = w->lpstrFileTitle ? static_cast<char*>(title) : nullptr;
  a.nMaxFileTitle = w->nMaxFileTitle;
  a.lpstrInitialDir = initialDir;
  a.lpstrTitle = dialogTitle;
  a.lpstrDefExt = defaultExt;
  a.Flags = w->Flags & ~(OFN_ENABLEHOOK | OFN_ENABLETEMPLATE | OFN_ALLOWMULTISELECT);
  BOOL result = SystemGetOpenFileNameA(&a);
  if (result) {
    WidenBounded(w->lpstrFile, file, static_cast<int>(w->nMaxFile));
    WidenBounded(w->lpstrFileTitle, title, static_cast<int>(w->nMaxFileTitle));
    w->nFilterIndex = a.nFilterIndex;
    w->nFileOffset = 0;
    w->nFileExtension = 0;
    for (WORD i = 0; w->lpstrFile && w->lpstrFile[i]; ++i) {
      if (w->lpstrFile[i] == L'\\') w->nFileOffset = static_cast<WORD>(i + 1), w->nFileExtension = 0;
      if (w->lpstrFile[i] == L'.') w->nFileExtension = static_cast<WORD>(i + 1);
    }
  }
  return result;
}

DWORD WINAPI NarrowGetPrivateProfileString(LPCWSTR section, LPCWSTR key, LPCWSTR fallback,
                                           LPWSTR buffer, DWORD capacity, LPCWSTR file) {
  Narrow s(section), k(key), d(fallback), f(file);
  NarrowBuffer local(capacity + 1);
  // A refused call leaves an empty text, as a failed one does.
  DWORD result = s.failed() || k.failed() || d.failed() || f.failed()
                     ? 0
                     : GetPrivateProfileStringA(s, k, d, local, capacity, f);
  // Enumerations return several texts each ended by a zero: convert them all.
  if (buffer && capacity) {
    int produced =
        result ? MultiByteToWideChar(CP_ACP, 0, local, static_cast<int>(result), buffer,
                                     static_cast<int>(capacity) - 1)
               : 0;
    buffer[produced] = 0;
  }
  return result;
}

BOOL WINAPI NarrowWritePrivateProfileString(LPCWSTR section, LPCWSTR key, LPCWSTR value,
                                            LPCWSTR file) {
  Narrow s(section), k(key), v(value), f(file);
  if (s.failed() || k.failed() || v.failed() || f.failed()) return FALSE;
  return WritePrivateProfileStringA(s, k, v, f);
}

DWORD WINAPI NarrowFormatMessage(DWORD flags, LPCVOID source, DWORD id, DWORD language,
                                 LPWSTR buffer, DWORD capacity, va_list* arguments) {
  // Inserts are passed through as they come; callers format wide texts themselves.
  Narrow text((flags & FORMAT_MESSAGE_FROM_STRING) ? static_cast<const WCHAR*>(source) : nullptr);
  if (text.failed()) return 0;
  LPCVOID narrowSource = (flags & FORMAT_MESSAGE_FROM_STRING) ? text.get() : source;
  char* formatted = nullptr;
  DWORD result = FormatMessageA(flags | FORMAT_MESSAGE_ALLOCATE_BUFFER, narrowSource, id, language,
                                reinterpret_cast<LPSTR>(&formatted), 0, arguments);
  if (!result || !formatted) return 0;
  DWORD produced = 0;
  if (flags & FORMAT_MESSAGE_ALLOCATE_BUFFER) {
    int n = lstrlenA(formatted);
    WCHAR* out = static_cast<WCHAR*>(LocalAlloc(LMEM_FIXED, (static_cast<size_t>(n) + 1) * sizeof(WCHAR)));
    if (out) {
      produced = static_cast<DWORD>(WidenInto(out, formatted));
      *reinterpret_cast<WCHAR**>(buffer) = out;
    }
  } else {
    produced = static_cast<DWORD>(WidenBounded(buffer, formatted, static_cast<int>(capacity)));
  }
  LocalFree(formatted);
  return produced;
}

BOOL WINAPI NarrowCharToOem(LPCWSTR source, LPSTR destination) {
  Narrow text(source);
  return text.failed() ? FALSE : CharToOemA(text, destination);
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

PIDLIST_ABSOLUTE WINAPI NarrowSHBrowseForFolder(LPBROWSEINFOW w) {
  BROWSEINFOA a;
  ZeroMemory(&a, sizeof a);
  char display[MAX_PATH + 1] = {0};
  Narrow title(w->lpszTitle);
  if (title.failed()) return nullptr;
  a.hwndOwner = w->hwndOwner;
  a.pidlRoot = w->pidlRoot;
  a.pszDisplayName = w->pszDisplayName ? display : nullptr;
  a.lpszTitle = title;
  a.ulFlags = w->ulFlags;
  a.lpfn = w->lpfn;
  a.lParam = w->lParam;
  a.iImage = w->iImage;
  PIDLIST_ABSOLUTE result = SystemSHBrowseForFolderA(&a);
  if (w->pszDisplayName) WidenBounded(w->pszDisplayName, display, MAX_PATH);
  w->iImage = a.iImage;
  return result;
}

DWORD WINAPI NarrowVerFindFile(DWORD flags, LPCWSTR file, LPCWSTR windowsDir, LPCWSTR appDir,
                               LPWSTR currentDir, PUINT currentLength, LPWSTR destDir,
                               PUINT destLength) {
  Narrow f(file), w(windowsDir), a(appDir);
  // The one result that tells the caller its folders were not given.
  if (f.failed() || w.failed() || a.failed()) return VFF_BUFFTOOSMALL;
  UINT currentCapacity = currentLength ? *currentLength : 0;
  UINT destCapacity = destLength ? *destLength : 0;
  NarrowBuffer current(currentCapacity), dest(destCapacity);
  DWORD result = SystemVerFindFileA(flags, f, w, a, current, currentLength, dest, destLength);
  WidenBounded(currentDir, current, static_cast<int>(currentCapacity));
  WidenBounded(destDir, dest, static_cast<int>(destCapacity));
  return result;
}

DWORD WINAPI NarrowGetFileVersionInfoSize(LPCWSTR file, LPDWORD handle) {
  Narrow name(file);
  return name.failed() ? 0 : SystemGetFileVersionInfoSizeA(name, handle);
}

BOOL WINAPI NarrowGetFileVersionInfo(LPCWSTR file, DWORD handle, DWORD length, LPVOID data) {
  Narrow name(file);
  return name.failed() ? FALSE : SystemGetFileVersionInfoA(name, handle, length, data);
}

BOOL WINAPI NarrowVerQueryValue(LPCVOID block, LPCWSTR subBlock, LPVOID* value, PUINT length) {
  Narrow name(subBlock);
  return name.failed() ? FALSE : SystemVerQueryValueA(block, name, value, length);
}
