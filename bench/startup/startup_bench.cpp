// Start-up of the uninstaller: the time from CreateProcessW until its
// confirmation box exists (FindWindowW polled without pause), against the same
// for a bare program that only shows a message box (bench_startup_bare.exe,
// built beside this one). Each box is then answered with Cancel and the
// process waited for. One warm-up run of each, then 10 runs taking turns (bare,
// uninstaller, bare, ...); prints the medians and the ratio uninstaller/bare.
#include <stdio.h>
#include <wchar.h>
#include <windows.h>

#include <algorithm>
#include <string>
#include <vector>

#include "bench/bench_clock.h"
#include "builder/manifest/manifest.h"
#include "builder/manifest/payload_writer.h"
#include "builder/stub/stub.h"

namespace {

constexpr int kRuns = 10;
constexpr double kTimeout = 30;  // seconds for a box to come or a process to end
const wchar_t kBareCaption[] = L"Startup Bench Bare";
const wchar_t kUninstallerCaption[] = L"Startup Bench Uninstall";

// The documented example's payload, under a caption of the bench's own.
const char kManifest[] = R"({
  "messages": {
    "caption": "Startup Bench Uninstall",
    "confirm": "Remove Example Editor and all of its components?",
    "done": "Example Editor was removed from your computer.",
    "button-yes": "&Yes", "button-yes-all": "Yes to &All",
    "button-no": "&No", "button-no-all": "N&o to All",
    "error-memory": "Not enough memory to read %s.",
    "error-read": "The uninstall data in %s is damaged.",
    "read-only": "%s is read-only. Remove it anyway?",
    "shared": "%s may be used by other programs. Remove it anyway?",
    "progress-files": "Removing files\u2026",
    "progress-items": "Removing shortcuts\u2026",
    "progress-folders": "Removing folders\u2026",
    "progress-registry": "Removing registry entries\u2026",
    "in-use": "Example Editor is still running. Close it, then press Retry."
  },
  "files": [
    { "folder": ".", "name": "editor.exe", "flags": ["check-in-use"] },
    { "folder": ".\\plugins", "name": "spell.dll", "flags": ["com"] },
    { "folder": "C:\\Windows\\System32", "name": "exrt100.dll", "flags": ["shared"] },
    { "folder": "C:\\Windows\\Fonts", "name": "ExampleSans.ttf", "flags": ["shared", "font"] },
    { "folder": ".\\plugins", "name": "", "flags": [] }
  ],
  "folder-items": [
    { "depth": 1, "item": "Example Editor.lnk",
      "folder": "C:\\ProgramData\\Microsoft\\Windows\\Start Menu\\Programs\\Example\\Editor" },
    { "depth": 0, "folder": "C:\\Users\\Public\\Desktop", "item": "Example Editor.lnk" }
  ],
  "registry": [
    { "root": "HKLM", "path": "Software\\Example\\Editor" },
    { "root": "HKLM", "path": "Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\ExampleEditor" },
    { "root": "HKCU", "path": "Software\\Example\\Settings\\\\LastProject" }
  ],
  "folder-trees": ["cache\\*.*", "#AppData#\\Example\\Editor\\*.*"],
  "settings": {
    "wait-for-command": true, "themed-controls": true,
    "command": "\"#InstallDir#\\editor.exe\" /unregister",
    "page": "https://example.com/editor/goodbye"
  }
})";

std::string Utf8(const std::wstring& text) {
  int n = WideCharToMultiByte(CP_UTF8, 0, text.c_str(), -1, nullptr, 0, nullptr, nullptr);
  std::string out(n > 0 ? n - 1 : 0, '\0');
  if (n > 1) WideCharToMultiByte(CP_UTF8, 0, text.c_str(), -1, &out[0], n, nullptr, nullptr);
  return out;
}

std::wstring FullPath(const std::wstring& path) {
  wchar_t full[MAX_PATH];
  DWORD n = GetFullPathNameW(path.c_str(), MAX_PATH, full, nullptr);
  return n && n < MAX_PATH ? full : path;
}

// Seconds from CreateProcessW until a "#32770" window of the caption exists;
// then Cancel, and the process's end. Negative when the box or the end did not come.
double TimeToBox(const std::wstring& program, const wchar_t* caption) {
  std::wstring line = L"\"" + program + L"\"";
  STARTUPINFOW startup = {};
  startup.cb = sizeof startup;
  PROCESS_INFORMATION process;
  double start = Now();
  if (!CreateProcessW(nullptr, &line[0], nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup,
                      &process))
    return -1;
  HWND box;
  while (!(box = FindWindowW(L"#32770", caption)) && Now() - start < kTimeout) {
  }
  double seconds = box ? Now() - start : -1;
  CloseHandle(process.hThread);

  // Cancel, once the box is up with its buttons; pressed again should the
  // first press come before the box listens.
  for (double asked = Now(); box && Now() - asked < kTimeout;) {
    HWND cancel = GetDlgItem(box, IDCANCEL);
    if (cancel && IsWindowVisible(box)) SendMessageW(cancel, BM_CLICK, 0, 0);
    if (WaitForSingleObject(process.hProcess, 200) == WAIT_OBJECT_0) break;
  }
  if (WaitForSingleObject(process.hProcess, static_cast<DWORD>(kTimeout * 1000)) != WAIT_OBJECT_0) {
    TerminateProcess(process.hProcess, 1);
    WaitForSingleObject(process.hProcess, INFINITE);
    seconds = -1;
  }
  CloseHandle(process.hProcess);
  return seconds;
}

double Median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  size_t n = v.size();
  return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

}  // namespace

int wmain() {
  wchar_t self[MAX_PATH];
  DWORD n = GetModuleFileNameW(nullptr, self, MAX_PATH);
  if (!n || n >= MAX_PATH) return 1;
  std::wstring here(self);
  here.erase(here.rfind(L'\\'));
  const std::wstring bare = here + L"\\bench_startup_bare.exe";
  const std::wstring stub = FullPath(here + L"\\..\\..\\driver\\" UNINST_EXE_FILE);

  // The uninstaller with its payload, in a folder of its own.
  wchar_t temp[MAX_PATH];
  GetTempPathW(MAX_PATH, temp);
  const std::wstring folder =
      std::wstring(temp) + L"bench_startup_" + std::to_wstring(GetCurrentProcessId());
  const std::wstring uninstaller = folder + L"\\" UNINST_EXE_FILE;
  CreateDirectoryW(folder.c_str(), nullptr);
  size_t payloadBytes = 0;
  try {
    std::vector<uint8_t> payload = builder::WritePayload(builder::ParseManifest(kManifest));
    payloadBytes = payload.size();
    builder::WriteFileBytes(Utf8(uninstaller),
                            builder::BuildUninstaller(builder::ReadFileBytes(Utf8(stub)), payload,
                                                      Utf8(stub)));
  } catch (const std::exception& e) {
    fprintf(stderr, "bench_startup: %s\n", e.what());
    RemoveDirectoryW(folder.c_str());
    return 1;
  }

  int failures = 0;
  std::vector<double> times[2];
  for (int run = -1; run < kRuns; ++run) {  // run -1: warm-up, not counted
    double t[2] = {TimeToBox(bare, kBareCaption), TimeToBox(uninstaller, kUninstallerCaption)};
    for (int k = 0; k < 2; ++k) {
      if (t[k] < 0)
        ++failures;
      else if (run >= 0)
        times[k].push_back(t[k] * 1000);
    }
  }
  DeleteFileW(uninstaller.c_str());
  RemoveDirectoryW(folder.c_str());
  if (times[0].empty() || times[1].empty()) {
    fprintf(stderr, "bench_startup: no box came (%d failed runs)\n", failures);
    return 1;
  }

  const char* names[] = {"bare message box program", "uninstaller"};
  double median[2];
  printf("from CreateProcessW until the box exists, median of %d interleaved runs\n", kRuns);
  for (int k = 0; k < 2; ++k) {
    median[k] = Median(times[k]);
    auto range = std::minmax_element(times[k].begin(), times[k].end());
    printf("  %-26s %7.1f ms  (%.1f to %.1f)\n", names[k], median[k], *range.first, *range.second);
  }
  printf("  (uninstaller: %ls with a %zu-byte payload)\n", UNINST_EXE_FILE, payloadBytes);
  printf("ratio uninstaller/bare: %.2f (target: at most 1.5)\n", median[1] / median[0]);
  if (failures) printf("%d runs saw no box or did not end\n", failures);
  return failures ? 1 : 0;
}
