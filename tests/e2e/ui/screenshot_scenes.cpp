// Drives a sample uninstaller through its dialogs and captures each one from
// the screen as a 24-bit BMP: the confirmation, the in-use question, the
// read-only question, the progress dialog behind it, the completion message,
// the whole screen with the confirmation and with the progress dialog, and the
// confirmation of uninstallers built from the stock texts of three languages.
// scripts/screenshots runs it under Wine and turns the pictures into PNGs.
//
//   screenshot_scenes.exe STUB OUTDIR [SUFFIX]
//
// With SUFFIX (such as "-144dpi", for a run at another screen resolution) only
// the dialogs are captured, each as NAME + SUFFIX: no whole screen, no other
// language.
// STUB is uninstall.exe (or uninstall64.exe) of a build; OUTDIR receives the
// BMP files and scenes.txt, which says where each dialog sat against the
// hidden owner window and ends with "scenes: ok" or the count of failures (a
// dialog that did not come or sat elsewhere, something left behind). The exit
// code says the same, but a program started inside a Wine desktop window
// (wine explorer /desktop=...) does not pass it on.
#include <windows.h>
#include <stdarg.h>
#include <stdio.h>

#include <string>
#include <vector>

#include "builder/manifest/manifest.h"
#include "builder/manifest/payload_writer.h"
#include "builder/stub/stub.h"
#include "builder/manifest/texts.h"

namespace {

const wchar_t kCaption[] = L"Example Editor Uninstall";
const wchar_t kConfirm[] = L"Remove Example Editor and all of its components?";
const wchar_t kInUse[] = L"Example Editor is still running. Close it, then try again.";
const wchar_t kDone[] = L"Example Editor was removed from your computer.";
const wchar_t kApp[] = L"C:\\Program Files\\Example Editor";
const wchar_t kMenu[] = L"C:\\ProgramData\\Microsoft\\Windows\\Start Menu\\Programs\\Example Editor";
const wchar_t kKey[] = L"Software\\Example\\Editor";
constexpr DWORD kWaitMs = 20000;
// The languages whose stock confirmation is captured, as confirm-TAG.bmp.
const char* const kLanguages[] = {"de", "ru", "ja"};

// The installation's files, listed in this order; they go last first, so the
// read-only readme (listed second) comes up when most of the others are gone
// and the progress bar stands well into its run.
const char* const kFiles[] = {
    "editor.exe",       "readme.txt",       "editor.exe.manifest", "license.txt",
    "plugins\\spell.dll", "plugins\\diff.dll", "plugins\\git.dll",     "plugins\\lint.dll",
    "plugins\\ftp.dll",   "plugins\\zip.dll",  "lang\\de.dll",         "lang\\fr.dll",
    "lang\\es.dll",       "lang\\it.dll",      "lang\\ja.dll",         "lang\\ru.dll",
};

int failures = 0;
std::wstring suffix;  // appended to every picture's name
FILE* report = nullptr;  // OUTDIR\scenes.txt: what stdout shows, and the verdict

// A line for stdout and the report.
void Say(const wchar_t* format, ...) {
  va_list args;
  va_start(args, format);
  vfwprintf(stdout, format, args);
  va_end(args);
  if (report) {
    va_start(args, format);
    vfwprintf(report, format, args);
    va_end(args);
  }
  fflush(stdout);
}

// A failed step: to stderr and the report, and counted.
void Fail(const wchar_t* format, ...) {
  ++failures;
  va_list args;
  for (FILE* out : {stderr, report}) {
    if (!out) continue;
    fwprintf(out, L"screenshot_scenes: ");
    va_start(args, format);
    vfwprintf(out, format, args);
    va_end(args);
    fwprintf(out, L"\n");
  }
}

std::string Json(const char* text) {
  std::string out;
  for (const char* p = text; *p; ++p) {
    if (*p == '\\' || *p == '"') out += '\\';
    out += *p;
  }
  return out;
}

std::string Utf8(const std::wstring& text) {
  int n = WideCharToMultiByte(CP_UTF8, 0, text.c_str(), -1, nullptr, 0, nullptr, nullptr);
  std::string out(n > 0 ? n - 1 : 0, '\0');
  if (n > 1) WideCharToMultiByte(CP_UTF8, 0, text.c_str(), -1, &out[0], n, nullptr, nullptr);
  return out;
}

// The sample application's manifest, with the documented example's English texts.
std::string Manifest() {
  std::string files;
  for (const char* file : kFiles) {
    std::string path = file;
    size_t slash = path.rfind('\\');
    std::string folder = slash == std::string::npos ? "." : ".\\" + path.substr(0, slash);
    std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
    std::string flags = path == "editor.exe" ? "\"check-in-use\"" : "";
    files += std::string(files.empty() ? "" : ",\n") + "    {\"folder\": \"" + Json(folder.c_str()) +
             "\", \"name\": \"" + Json(name.c_str()) + "\", \"flags\": [" + flags + "]}";
  }
  files += ",\n    {\"folder\": \".\\\\plugins\", \"name\": \"\"}";
  files += ",\n    {\"folder\": \".\\\\lang\", \"name\": \"\"}";
  files += ",\n    {\"folder\": \".\", \"name\": \"\"}";
  return std::string(
             "{\n"
             "  \"messages\": {\n"
             "    \"caption\": \"Example Editor Uninstall\",\n"
             "    \"confirm\": \"Remove Example Editor and all of its components?\",\n"
             "    \"done\": \"Example Editor was removed from your computer.\",\n"
             "    \"button-yes\": \"&Yes\",\n"
             "    \"button-yes-all\": \"Yes to &All\",\n"
             "    \"button-no\": \"&No\",\n"
             "    \"button-no-all\": \"N&o to All\",\n"
             "    \"error-memory\": \"Not enough memory to read %s.\",\n"
             "    \"error-read\": \"The uninstall data in %s is damaged.\",\n"
             "    \"read-only\": \"%s is read-only. Remove it anyway?\",\n"
             "    \"shared\": \"%s may be used by other programs. Remove it anyway?\",\n"
             "    \"progress-files\": \"Removing files\\u2026\",\n"
             "    \"progress-items\": \"Removing shortcuts\\u2026\",\n"
             "    \"progress-folders\": \"Removing folders\\u2026\",\n"
             "    \"progress-registry\": \"Removing registry entries\\u2026\",\n"
             "    \"in-use\": \"Example Editor is still running. Close it, then try again.\"\n"
             "  },\n"
             "  \"files\": [\n") +
         files +
         "\n  ],\n"
         "  \"folder-items\": [\n"
         "    {\"depth\": 0, \"folder\": \"" + Json(Utf8(kMenu).c_str()) +
         "\", \"item\": \"Example Editor.lnk\"}\n"
         "  ],\n"
         "  \"registry\": [\n"
         "    {\"root\": \"HKCU\", \"path\": \"Software\\\\Example\\\\Editor\"}\n"
         "  ],\n"
         "  \"settings\": {\"themed-controls\": true}\n"
         "}\n";
}

std::wstring Wide(const char* text) {
  std::wstring out;
  for (const char* p = text; *p; ++p) out += static_cast<wchar_t>(*p);
  return out;
}

bool WriteFileText(const std::wstring& path, const char* text) {
  HANDLE h = CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
  if (h == INVALID_HANDLE_VALUE) return false;
  DWORD written;
  bool ok = WriteFile(h, text, static_cast<DWORD>(strlen(text)), &written, nullptr);
  CloseHandle(h);
  return ok;
}

// Removes what a failed earlier run may have left, then lays out the sample
// installation and writes its uninstaller beside it.
bool Install(const std::wstring& stubPath, std::wstring* uninstaller) {
  std::wstring app = kApp;
  for (const char* file : kFiles) {
    std::wstring path = app + L"\\" + Wide(file);
    SetFileAttributesW(path.c_str(), FILE_ATTRIBUTE_NORMAL);
    DeleteFileW(path.c_str());
  }
  CreateDirectoryW(app.c_str(), nullptr);
  CreateDirectoryW((app + L"\\plugins").c_str(), nullptr);
  CreateDirectoryW((app + L"\\lang").c_str(), nullptr);
  for (const char* file : kFiles)
    if (!WriteFileText(app + L"\\" + Wide(file), "sample file of Example Editor\r\n")) return false;
  if (!SetFileAttributesW((app + L"\\readme.txt").c_str(), FILE_ATTRIBUTE_READONLY)) return false;
  CreateDirectoryW(kMenu, nullptr);
  if (!WriteFileText(std::wstring(kMenu) + L"\\Example Editor.lnk", "shortcut")) return false;
  HKEY key;
  if (RegCreateKeyExW(HKEY_CURRENT_USER, kKey, 0, nullptr, 0, KEY_WRITE, nullptr, &key, nullptr))
    return false;
  RegSetValueExW(key, L"Version", 0, REG_SZ, reinterpret_cast<const BYTE*>(L"2.4"), 8);
  RegCloseKey(key);

  *uninstaller = app + L"\\uninstall.exe";
  try {
    builder::Manifest manifest = builder::ParseManifest(Manifest());
    std::vector<uint8_t> stub = builder::ReadFileBytes(Utf8(stubPath));
    builder::WriteFileBytes(Utf8(*uninstaller),
                            builder::BuildUninstaller(stub, builder::WritePayload(manifest), "stub"));
  } catch (const std::exception& e) {
    Fail(L"building the uninstaller failed: %hs", e.what());
    return false;
  }
  return true;
}

// The caption and confirmation the dialogs are looked for by.
std::wstring caption = kCaption, confirmation = kConfirm;

// The uninstaller's top-level dialog windows of the caption that satisfy `match`.
struct Search {
  DWORD process;
  bool (*match)(HWND);
  HWND found;
};

BOOL CALLBACK VisitWindow(HWND window, LPARAM data) {
  Search* search = reinterpret_cast<Search*>(data);
  DWORD process = 0;
  GetWindowThreadProcessId(window, &process);
  wchar_t className[32], text[128];
  if (process != search->process || !IsWindowVisible(window)) return TRUE;
  if (!GetClassNameW(window, className, 32) || lstrcmpW(className, L"#32770")) return TRUE;
  if (!GetWindowTextW(window, text, 128) || caption != text) return TRUE;
  if (!search->match(window)) return TRUE;
  search->found = window;
  return FALSE;
}

HWND WaitForDialog(DWORD process, bool (*match)(HWND)) {
  for (DWORD waited = 0; waited < kWaitMs; waited += 50) {
    Search search = {process, match, nullptr};
    EnumWindows(VisitWindow, reinterpret_cast<LPARAM>(&search));
    if (search.found) {
      Sleep(700);  // let it paint
      return search.found;
    }
    Sleep(50);
  }
  return nullptr;
}

std::wstring ItemText(HWND dialog, int id) {
  wchar_t text[512] = L"";
  GetDlgItemTextW(dialog, id, text, 512);
  return text;
}

bool IsConfirmation(HWND w) { return ItemText(w, 0xFFFF) == confirmation; }
bool IsInUseQuestion(HWND w) { return ItemText(w, 0xFFFF) == kInUse; }
bool IsDone(HWND w) { return ItemText(w, 0xFFFF) == kDone; }
bool IsReadOnlyQuestion(HWND w) { return GetDlgItem(w, 1001) && GetDlgItem(w, 1002); }
bool IsProgress(HWND w) { return GetDlgItem(w, 1009) != nullptr; }

// Copies a screen rectangle into a 24-bit bottom-up BMP file.
bool CaptureRect(const RECT& r, const std::wstring& path) {
  int width = r.right - r.left, height = r.bottom - r.top;
  if (width <= 0 || height <= 0) return false;
  BITMAPINFOHEADER info = {};
  info.biSize = sizeof info;
  info.biWidth = width;
  info.biHeight = height;
  info.biPlanes = 1;
  info.biBitCount = 24;
  info.biCompression = BI_RGB;
  HDC screen = GetDC(nullptr);
  HDC memory = CreateCompatibleDC(screen);
  void* bits = nullptr;
  HBITMAP bitmap = CreateDIBSection(screen, reinterpret_cast<BITMAPINFO*>(&info), DIB_RGB_COLORS,
                                    &bits, nullptr, 0);
  bool ok = false;
  if (bitmap) {
    HGDIOBJ old = SelectObject(memory, bitmap);
    ok = BitBlt(memory, 0, 0, width, height, screen, r.left, r.top, SRCCOPY);
    GdiFlush();
    SelectObject(memory, old);
  }
  DWORD stride = (static_cast<DWORD>(width) * 3 + 3) & ~3u;
  DWORD size = stride * static_cast<DWORD>(height);
  info.biSizeImage = size;
  BITMAPFILEHEADER file = {};
  file.bfType = 0x4D42;  // "BM"
  file.bfOffBits = sizeof file + sizeof info;
  file.bfSize = file.bfOffBits + size;
  if (ok) {
    HANDLE h = CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
    DWORD written;
    ok = h != INVALID_HANDLE_VALUE && WriteFile(h, &file, sizeof file, &written, nullptr) &&
         WriteFile(h, &info, sizeof info, &written, nullptr) &&
         WriteFile(h, bits, size, &written, nullptr);
    if (h != INVALID_HANDLE_VALUE) CloseHandle(h);
  }
  if (bitmap) DeleteObject(bitmap);
  DeleteDC(memory);
  ReleaseDC(nullptr, screen);
  return ok;
}

void Capture(HWND window, const std::wstring& folder, const wchar_t* scene) {
  const std::wstring name = scene + suffix;
  RECT r;
  if (!window || !GetWindowRect(window, &r) || !CaptureRect(r, folder + L"\\" + name + L".bmp")) {
    Fail(L"could not capture %ls", name.c_str());
    return;
  }
  Say(L"%ls.bmp: %ldx%ld at (%ld, %ld)\n", name.c_str(), r.right - r.left, r.bottom - r.top,
      r.left, r.top);
}

void CaptureScreen(const std::wstring& folder, const wchar_t* name) {
  if (!suffix.empty()) return;
  RECT r = {0, 0, GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN)};
  if (!CaptureRect(r, folder + L"\\" + name + L".bmp")) {
    Fail(L"could not capture the screen as %ls", name);
    return;
  }
  Say(L"%ls.bmp: the whole screen, %ldx%ld\n", name, r.right, r.bottom);
}

// The hidden owner window of the uninstaller's process.
struct OwnerSearch {
  DWORD process;
  HWND found;
};

BOOL CALLBACK VisitOwner(HWND window, LPARAM data) {
  OwnerSearch* search = reinterpret_cast<OwnerSearch*>(data);
  DWORD process = 0;
  wchar_t className[32];
  GetWindowThreadProcessId(window, &process);
  if (process == search->process && GetClassNameW(window, className, 32) &&
      !lstrcmpW(className, L"QueltClass")) {
    search->found = window;
    return FALSE;
  }
  return TRUE;
}

// Prints where the dialog sits against the owner window's client area; the
// templates ask for no centring, so a template dialog sits at its top-left.
void CheckPlacement(DWORD process, HWND dialog, const wchar_t* name, bool atClientOrigin) {
  OwnerSearch search = {process, nullptr};
  EnumWindows(VisitOwner, reinterpret_cast<LPARAM>(&search));
  RECT owner, box;
  POINT client = {0, 0}, inside = {0, 0};
  if (!search.found || !dialog || !GetWindowRect(search.found, &owner) ||
      !ClientToScreen(search.found, &client) || !GetWindowRect(dialog, &box) ||
      !ClientToScreen(dialog, &inside)) {
    Fail(L"%ls: the owner window or the dialog is missing", name);
    return;
  }
  Say(L"  owner window (%ls) (%ld, %ld)-(%ld, %ld), client area from (%ld, %ld); %ls "
      L"(%ld, %ld)-(%ld, %ld), client area from (%ld, %ld)\n",
      IsWindowVisible(search.found) ? L"shown" : L"hidden", owner.left, owner.top, owner.right,
      owner.bottom, client.x, client.y, name, box.left, box.top, box.right, box.bottom, inside.x,
      inside.y);
  if (IsWindowVisible(search.found)) Fail(L"the owner window is shown");
  if (atClientOrigin && (inside.x != client.x || inside.y != client.y))
    Fail(L"%ls: its client area does not start at the owner's client origin", name);
}

void Press(HWND dialog, int id) {
  HWND button = GetDlgItem(dialog, id);
  if (button)
    SendMessageW(button, BM_CLICK, 0, 0);
  else
    Fail(L"no button %d to press", id);
}

// The scenes, in the order the uninstaller shows them. Returns false, having
// said which, when a dialog does not come.
bool Scenes(DWORD process, HANDLE* held, const std::wstring& folder) {
  HWND box = WaitForDialog(process, IsConfirmation);
  if (!box) return Fail(L"the confirmation box did not come"), false;
  Capture(box, folder, L"confirm");
  CheckPlacement(process, box, L"confirmation box", false);
  CaptureScreen(folder, L"screen-confirm");
  Press(box, IDOK);

  box = WaitForDialog(process, IsInUseQuestion);
  if (!box) return Fail(L"the in-use question did not come"), false;
  Capture(box, folder, L"in-use");
  CloseHandle(*held);  // the editor was closed; Retry goes on
  *held = nullptr;
  Press(box, IDRETRY);

  // The read-only question, with the progress dialog open behind it at the
  // same place. The question steps aside for a moment to show the progress.
  HWND question = WaitForDialog(process, IsReadOnlyQuestion);
  if (!question) return Fail(L"the read-only question did not come"), false;
  HWND progress = WaitForDialog(process, IsProgress);
  if (!progress) return Fail(L"no progress dialog behind the read-only question"), false;
  ShowWindow(question, SW_HIDE);
  Sleep(700);
  Capture(progress, folder, L"progress");
  CheckPlacement(process, progress, L"progress dialog", true);
  CaptureScreen(folder, L"screen-progress");
  ShowWindow(question, SW_SHOW);
  Sleep(700);
  Capture(question, folder, L"read-only");
  CheckPlacement(process, question, L"read-only question", true);
  Press(question, 6);  // Yes

  box = WaitForDialog(process, IsDone);
  if (!box) return Fail(L"the completion message did not come"), false;
  Capture(box, folder, L"done");
  Press(box, IDOK);
  return true;
}

std::wstring Wide(const std::u16string& text) { return std::wstring(text.begin(), text.end()); }

// An uninstaller built from a manifest that gives only the application's name
// and a language: its confirmation, captured as confirm-TAG, then cancelled.
void StockConfirmation(const std::wstring& stubPath, const std::wstring& folder, const char* tag) {
  const builder::StockLanguage* language = builder::FindStockLanguage(tag);
  std::wstring uninstaller = std::wstring(kApp) + L"\\uninstall.exe";
  CreateDirectoryW(kApp, nullptr);
  try {
    builder::Manifest manifest = builder::ParseManifest(
        std::string(R"({"application": "Example Editor", "language": ")") + tag + "\"}");
    std::vector<uint8_t> stub = builder::ReadFileBytes(Utf8(stubPath));
    builder::WriteFileBytes(Utf8(uninstaller),
                            builder::BuildUninstaller(stub, builder::WritePayload(manifest), "stub"));
    caption = Wide(builder::StockMessage(*language, 0, u"Example Editor"));
    confirmation = Wide(builder::StockMessage(*language, 1, u"Example Editor"));
  } catch (const std::exception& e) {
    Fail(L"building the %hs uninstaller failed: %hs", tag, e.what());
    return;
  }
  std::wstring line = L"\"" + uninstaller + L"\"";
  STARTUPINFOW startup = {};
  startup.cb = sizeof startup;
  PROCESS_INFORMATION info;
  if (!CreateProcessW(nullptr, &line[0], nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup,
                      &info)) {
    Fail(L"could not start the %hs uninstaller (error %lu)", tag, GetLastError());
    return;
  }
  CloseHandle(info.hThread);
  std::wstring name = L"confirm-" + Wide(std::u16string(tag, tag + strlen(tag)));
  HWND box = WaitForDialog(info.dwProcessId, IsConfirmation);
  if (box) {
    Capture(box, folder, name.c_str());
    Press(box, IDCANCEL);
  } else {
    Fail(L"the %hs confirmation did not come", tag);
  }
  DWORD code = 0xDEAD;
  if (WaitForSingleObject(info.hProcess, box ? kWaitMs : 0) == WAIT_OBJECT_0) {
    GetExitCodeProcess(info.hProcess, &code);
    if (code != 1602)
      Fail(L"the %hs uninstaller ended with %ld, not 1602", tag, static_cast<long>(code));
  } else {
    TerminateProcess(info.hProcess, 1);
    WaitForSingleObject(info.hProcess, kWaitMs);
    Fail(L"the %hs uninstaller was still running and was stopped", tag);
  }
  CloseHandle(info.hProcess);
  DeleteFileW(uninstaller.c_str());
  RemoveDirectoryW(kApp);
}

// Lays out the sample installation, runs its uninstaller through the scenes
// and checks what it left.
int Run(const std::wstring& stub, const std::wstring& folder) {
  std::wstring uninstaller;
  if (!Install(stub, &uninstaller)) return Fail(L"could not lay out the sample installation"), 1;
  Say(L"screen %dx%d\n", GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN));
  if (!suffix.empty()) {
    HDC screen = GetDC(nullptr);
    Say(L"%d dots per inch\n", GetDeviceCaps(screen, LOGPIXELSY));
    ReleaseDC(nullptr, screen);
  }

  // The running editor, held open without sharing, makes the in-use question come.
  std::wstring editor = std::wstring(kApp) + L"\\editor.exe";
  HANDLE held = CreateFileW(editor.c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr);
  if (held == INVALID_HANDLE_VALUE) return Fail(L"cannot hold %ls open", editor.c_str()), 1;

  std::wstring line = L"\"" + uninstaller + L"\"";
  STARTUPINFOW startup = {};
  startup.cb = sizeof startup;
  PROCESS_INFORMATION info;
  if (!CreateProcessW(nullptr, &line[0], nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup,
                      &info))
    return Fail(L"could not start %ls (error %lu)", uninstaller.c_str(), GetLastError()), 1;
  CloseHandle(info.hThread);

  bool complete = Scenes(info.dwProcessId, &held, folder);
  DWORD code = 0xDEAD;
  if (WaitForSingleObject(info.hProcess, complete ? kWaitMs : 0) == WAIT_OBJECT_0) {
    GetExitCodeProcess(info.hProcess, &code);
    Say(L"the uninstaller ended with %ld\n", static_cast<long>(code));
    if (code != 0) Fail(L"the uninstaller ended with %ld, not 0", static_cast<long>(code));
  } else {
    TerminateProcess(info.hProcess, 1);
    WaitForSingleObject(info.hProcess, kWaitMs);
    Fail(L"the uninstaller was still running and was stopped");
  }
  CloseHandle(info.hProcess);
  if (held) CloseHandle(held);

  // Everything listed went; the uninstaller itself stays (no self-removal yet).
  if (complete) {
    for (const char* file : kFiles)
      if (GetFileAttributesW((std::wstring(kApp) + L"\\" + Wide(file)).c_str()) !=
          INVALID_FILE_ATTRIBUTES)
        Fail(L"%hs was not removed", file);
    if (GetFileAttributesW(kMenu) != INVALID_FILE_ATTRIBUTES) Fail(L"the shortcut folder stays");
    HKEY key;
    if (!RegOpenKeyExW(HKEY_CURRENT_USER, kKey, 0, KEY_READ, &key)) {
      RegCloseKey(key);
      Fail(L"the registry key stays");
    }
  }
  DeleteFileW(uninstaller.c_str());
  RemoveDirectoryW(kApp);
  if (suffix.empty())
    for (const char* tag : kLanguages) StockConfirmation(stub, folder, tag);
  return failures ? 1 : 0;
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
  if (argc != 3 && argc != 4) {
    fwprintf(stderr, L"usage: screenshot_scenes STUB OUTDIR [SUFFIX]\n");
    return 2;
  }
  if (argc == 4) suffix = argv[3];
  // The screen as it is: a program that is not DPI-aware is shown window
  // rectangles scaled to 96 dots per inch, which would cut the pictures short.
  SetProcessDPIAware();
  std::wstring folder = argv[2];
  CreateDirectoryW(folder.c_str(), nullptr);
  report = _wfopen((folder + L"\\scenes.txt").c_str(), L"w");
  if (!report) {
    fwprintf(stderr, L"screenshot_scenes: cannot write in %ls\n", folder.c_str());
    return 1;
  }
  int code = Run(argv[1], folder);
  Say(failures ? L"scenes: %d failures\n" : L"scenes: ok\n", failures);
  fclose(report);
  return code;
}
