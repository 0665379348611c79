// The protected-folder test with its folders kept for the run, against a plain
// case-insensitive comparison of two paths and against resolving the folders
// again on every call. Prints the cost per call and the ratios.
#include <stdio.h>
#include <wchar.h>

#include <string>
#include <vector>

#include "bench/bench_clock.h"
#include "base/process_state.h"
#include "driver/startup.h"
#include "paths/protected_folders.h"
#include "platform/system_api.h"

namespace {

constexpr int kCalls = 100000;
constexpr int kResolvingCalls = 50;  // each one asks the shell and the registry again

std::wstring SystemFolderOf(FolderId id) {
  WCHAR path[260];
  // A folder that cannot be resolved gets a made-up path, so the path list keeps its length and
  // the run goes on.
  if (!ResolveFolder(path, id)) return L"C:\\Missing";
  std::wstring s = path;
  if (s.size() > 3 && s.back() == L'\\') s.pop_back();
  return s;
}

std::wstring SwapCase(std::wstring s) {
  // The two cases of an ASCII letter differ only in bit 0x20: 'a' (0x61) becomes 'A' (0x41) and
  // the reverse. Digits, backslashes and other characters stay unchanged.
  for (wchar_t& c : s)
    if ((c >= L'a' && c <= L'z') || (c >= L'A' && c <= L'Z')) c ^= 0x20;
  return s;
}

// Equality of two paths folding the ASCII letters only, as the uninstaller
// compares paths.
__attribute__((noinline)) int EqualFoldingAscii(const wchar_t* a, const wchar_t* b) {
  // Both strings advance in step. A shorter one meets its terminator against a real character and
  // counts as different; reaching a zero in both at once means equal.
  for (;; ++a, ++b) {
    wchar_t x = (*a >= L'a' && *a <= L'z') ? *a - 32 : *a;
    wchar_t y = (*b >= L'a' && *b <= L'z') ? *b - 32 : *b;
    if (x != y) return 0;
    if (!x) return 1;
  }
}

}  // namespace

int main() {
  SelectSystemApi();
  ReadVersionFlags();

  // What the removal phases ask about: an application's folders below the
  // system's folders, and now and then a system folder itself.
  const std::wstring programFiles = SystemFolderOf(FOLDER_PROGRAM_FILES);
  const std::wstring appData = SystemFolderOf(CSIDL_APPDATA);
  const std::wstring programs = SystemFolderOf(CSIDL_PROGRAMS);
  const std::wstring commonFiles = SystemFolderOf(FOLDER_COMMON_FILES);
  const std::vector<std::wstring> paths = {
      programFiles + L"\\Acme\\Widget Studio",
      programFiles + L"\\Acme\\Widget Studio\\bin",
      programFiles + L"\\Acme\\Widget Studio\\plugins\\",
      programFiles + L"\\Acme",
      appData + L"\\Acme\\Widget Studio",
      appData + L"\\Acme\\",
      programs + L"\\Acme Widget Studio",
      commonFiles + L"\\Acme Shared\\",
      SystemFolderOf(CSIDL_LOCAL_APPDATA) + L"\\Acme\\Cache",
      SystemFolderOf(CSIDL_PERSONAL) + L"\\Widget Projects",
      SwapCase(programFiles),
      programFiles + L"\\",
      SystemFolderOf(FOLDER_WINDOWS),
      SystemFolderOf(CSIDL_STARTMENU) + L"\\",
      SystemFolderOf(CSIDL_COMMON_PROGRAMS) + L"\\Acme",
      SystemFolderOf(FOLDER_TEMP) + L"\\~widget.tmp",
  };
  std::vector<std::wstring> others;
  // Each partner differs from its path in letter case alone, so a case-insensitive comparison
  // cannot stop early at a differing character and has to read to the end.
  for (const std::wstring& p : paths) others.push_back(SwapCase(p));
  const size_t n = paths.size();

  // The answers with the folders kept equal the answers of resolving afresh.
  std::vector<int> kept, fresh;
  for (const std::wstring& p : paths) kept.push_back(IsProtectedFolder(p.c_str()));
  for (const std::wstring& p : paths) {
    // Dropping the kept folders before each question makes the next call resolve them again, which
    // gives the answers to check against.
    ForgetProtectedFolders();
    fresh.push_back(IsProtectedFolder(p.c_str()));
  }
  int protectedCount = 0;
  // The sum is the number of protected paths as long as each answer is 0 or 1.
  for (int k : kept) protectedCount += k;

  // Being volatile, it makes the results count as used, so the compiler cannot drop the timed
  // calls.
  volatile int sink = 0;
  // The check above may have left the folders resolved. Forgetting them makes the next call pay
  // the full cost, and that call in turn prepares the folders for the loop after it.
  ForgetProtectedFolders();
  double t0 = Now();
  sink += IsProtectedFolder(paths[0].c_str());
  double firstCall = Now() - t0;

  t0 = Now();
  // With 16 paths, 100000 calls make 6250 full rounds, so each path weighs the same in the
  // average.
  for (int i = 0; i < kCalls; ++i) sink += IsProtectedFolder(paths[i % n].c_str());
  double keptTime = (Now() - t0) / kCalls;

  t0 = Now();
  // Indexing as in the loop above keeps the loop's own overhead alike in both figures.
  for (int i = 0; i < kCalls; ++i) sink += _wcsicmp(paths[i % n].c_str(), others[i % n].c_str());
  double compareTime = (Now() - t0) / kCalls;

  t0 = Now();
  for (int i = 0; i < kCalls; ++i) sink += EqualFoldingAscii(paths[i % n].c_str(), others[i % n].c_str());
  double asciiCompareTime = (Now() - t0) / kCalls;

  t0 = Now();
  for (int i = 0; i < kCalls; ++i) sink += lstrcmpiW(paths[i % n].c_str(), others[i % n].c_str());
  double systemCompareTime = (Now() - t0) / kCalls;

  t0 = Now();
  // 50 calls make three rounds of the 16 paths and two more, so the first two paths are asked
  // about a fourth time. The cost of forgetting is part of the measured time.
  for (int i = 0; i < kResolvingCalls; ++i) {
    ForgetProtectedFolders();
    sink += IsProtectedFolder(paths[i % n].c_str());
  }
  double resolvingTime = (Now() - t0) / kResolvingCalls;

  printf("IsProtectedFolder over %u realistic paths (%d of them protected), NT platform: %s\n",
         static_cast<unsigned>(n), protectedCount, NtPlatform ? "yes" : "no");
  printf("answers with the folders kept equal resolving afresh: %s\n", kept == fresh ? "yes" : "NO");
  printf("%-52s %12.1f us\n", "first call (resolves the 24 folders)", firstCall * 1e6);
  printf("%-52s %12.1f ns per call\n", "IsProtectedFolder, folders kept", keptTime * 1e9);
  printf("%-52s %12.1f ns per call\n", "ASCII-folding equality of two paths", asciiCompareTime * 1e9);
  printf("%-52s %12.1f ns per call\n", "_wcsicmp of two paths", compareTime * 1e9);
  printf("%-52s %12.1f ns per call\n", "lstrcmpiW of two paths", systemCompareTime * 1e9);
  printf("%-52s %12.1f ns per call\n", "IsProtectedFolder, resolving on every call",
         resolvingTime * 1e9);
  printf("(%d calls each; %d when resolving on every call)\n", kCalls, kResolvingCalls);
  printf("%-52s %12.2f\n", "ratio kept / ASCII-folding equality", keptTime / asciiCompareTime);
  printf("%-52s %12.2f\n", "ratio kept / _wcsicmp", keptTime / compareTime);
  printf("%-52s %12.2f\n", "ratio kept / lstrcmpiW", keptTime / systemCompareTime);
  // Both times are already per call, so the different numbers of calls do not distort this ratio.
  printf("%-52s %12.0f\n", "ratio resolving on every call / kept", resolvingTime / keptTime);
  ReleaseSystemApi();
  // A mismatch between kept and fresh answers makes the exit code 1; the timings play no part in
  // it.
  return kept == fresh && sink != 0x7fffffff ? 0 : 1;
}
