// Removing an application of 10,000 files of 1 KiB in 100 folders: (a) as
// 10,000 listed file entries with their folders pruned, (b) as one folder tree
// "*.*"; each against a plain loop of DeleteFileW and RemoveDirectoryW over the
// same tree (the floor) and "cmd /c rd /s /q" (the common reference). Every
// run removes a fresh tree; the methods take turns, and each figure is the
// median of the runs. Prints seconds, files per second and the ratios.
// Then the time per file of (a) for three layouts that pruning meets: a flat
// tree, a tree 50 folders deep listed parents first (as scan writes it), and
// 2,000 files in the installation folder itself, which stays.
// "layouts" as the only argument runs the layouts alone.
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <wchar.h>

#include <algorithm>
#include <string>
#include <vector>

#include "base/process_state.h"
#include "bench/bench_clock.h"
#include "driver/startup.h"
#include "payload/tables.h"
#include "platform/system_api.h"
#include "removal/files.h"
#include "removal/folders.h"
#include "ui/progress.h"

namespace {

constexpr int kFolders = 100, kFilesPerFolder = 100, kRuns = 5;

std::wstring FolderName(int f) {
  wchar_t name[16];
  swprintf(name, 16, L"d%02d", f);
  return name;
}

std::wstring FileName(int i) {
  wchar_t name[16];
  swprintf(name, 16, L"f%03d.dat", i);
  return name;
}

void MakeTree(const std::wstring& root) {
  static char kilobyte[1024];
  CreateDirectoryW(root.c_str(), nullptr);
  for (int f = 0; f < kFolders; ++f) {
    std::wstring folder = root + L"\\" + FolderName(f);
    CreateDirectoryW(folder.c_str(), nullptr);
    for (int i = 0; i < kFilesPerFolder; ++i) {
      HANDLE h = CreateFileW((folder + L"\\" + FileName(i)).c_str(), GENERIC_WRITE, 0, nullptr,
                             CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
      DWORD written;
      WriteFile(h, kilobyte, sizeof kilobyte, &written, nullptr);
      CloseHandle(h);
    }
  }
}

bool Gone(const std::wstring& root) {
  return GetFileAttributesW(root.c_str()) == INVALID_FILE_ATTRIBUTES;
}

// The listed files of the payload, as an installer would list them.
struct ListedFiles {
  std::vector<std::wstring> folders, names;
  std::vector<FileEntry> entries;
  std::vector<FileEntry*> pointers;
  explicit ListedFiles(const std::wstring& root) {
    for (int f = 0; f < kFolders; ++f)
      for (int i = 0; i < kFilesPerFolder; ++i) {
        folders.push_back(root + L"\\" + FolderName(f));
        names.push_back(FileName(i));
      }
    for (size_t k = 0; k < folders.size(); ++k)
      entries.push_back({&folders[k][0], &names[k][0], 0});
    for (FileEntry& e : entries) pointers.push_back(&e);
  }
};

double RemoveListed(const std::wstring& root) {
  ListedFiles listed(root);
  FileEntries = listed.pointers.data();
  FileEntryCount = static_cast<uint32_t>(listed.pointers.size());
  ProgressTotal = 2 * FileEntryCount;  // as with the progress dialog
  ResetProgressPercent();
  double start = Now();
  RemoveListedFiles();
  PruneEmptyFolders();
  double seconds = Now() - start;
  FileEntries = nullptr;
  FileEntryCount = 0;
  ProgressTotal = 0;
  return seconds;
}

double RemoveTree(const std::wstring& name) {
  std::wstring entry = name + L"\\*.*";
  std::vector<WCHAR> list(entry.begin(), entry.end());
  list.push_back(0);
  list.push_back(0);
  FolderTreeList = list.data();
  FolderTreeLength = static_cast<uint32_t>(list.size());
  double start = Now();
  RemoveFolderTrees();
  double seconds = Now() - start;
  FolderTreeList = nullptr;
  FolderTreeLength = 0;
  return seconds;
}

double RemovePlainly(const std::wstring& root) {
  double start = Now();
  for (int f = 0; f < kFolders; ++f) {
    std::wstring folder = root + L"\\" + FolderName(f);
    for (int i = 0; i < kFilesPerFolder; ++i) DeleteFileW((folder + L"\\" + FileName(i)).c_str());
    RemoveDirectoryW(folder.c_str());
  }
  RemoveDirectoryW(root.c_str());
  return Now() - start;
}

double RemoveWithCmd(const std::wstring& root) {
  wchar_t system[MAX_PATH];
  GetSystemDirectoryW(system, MAX_PATH);
  std::wstring line = L"\"" + std::wstring(system) + L"\\cmd.exe\" /c rd /s /q \"" + root + L"\"";
  STARTUPINFOW startup = {};
  startup.cb = sizeof startup;
  PROCESS_INFORMATION process;
  double start = Now();
  if (!CreateProcessW(nullptr, &line[0], nullptr, nullptr, FALSE, CREATE_NO_WINDOW, nullptr,
                      nullptr, &startup, &process))
    return -1;
  WaitForSingleObject(process.hProcess, INFINITE);
  double seconds = Now() - start;
  CloseHandle(process.hThread);
  CloseHandle(process.hProcess);
  return seconds;
}

double Median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
}

// A layout: its listed files as full folder and name, parents before their
// subfolders; the folders they name are made for it.
struct Layout {
  const char* name;
  std::vector<std::wstring> folders, names;
};

Layout Flat(const std::wstring& root) {
  Layout l{"flat: 10 folders of 100", {}, {}};
  for (int f = 0; f < 10; ++f)
    for (int i = 0; i < 100; ++i) {
      l.folders.push_back(root + L"\\" + FolderName(f));
      l.names.push_back(FileName(i));
    }
  return l;
}

Layout Deep(const std::wstring& root) {
  Layout l{"50 deep: 20 per level", {}, {}};
  std::wstring folder = root;
  for (int level = 0; level < 50; ++level) {
    folder += L"\\d";  // short names: 50 levels stay well within a path's limit
    for (int i = 0; i < 20; ++i) {
      l.folders.push_back(folder);
      l.names.push_back(FileName(i));
    }
  }
  return l;
}

Layout InHome(const std::wstring& home) {
  Layout l{"2,000 in the installation folder", {}, {}};
  for (int i = 0; i < 2000; ++i) {
    l.folders.push_back(home);
    l.names.push_back(L"h" + FileName(i));
  }
  return l;
}

void MakeLayout(const std::wstring& root, const Layout& l) {
  CreateDirectoryW(root.c_str(), nullptr);
  for (size_t k = 0; k < l.folders.size(); ++k) {
    if (k == 0 || l.folders[k] != l.folders[k - 1]) CreateDirectoryW(l.folders[k].c_str(), nullptr);
    CloseHandle(CreateFileW((l.folders[k] + L"\\" + l.names[k]).c_str(), GENERIC_WRITE, 0, nullptr,
                            CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr));
  }
}

// Removes the layout's files as listed entries with pruning; seconds per file,
// and of them the pruning's in *pruning.
double RemoveLayout(Layout& l, double* pruning) {
  std::vector<FileEntry> entries;
  std::vector<FileEntry*> pointers;
  for (size_t k = 0; k < l.folders.size(); ++k)
    entries.push_back({&l.folders[k][0], &l.names[k][0], 0});
  for (FileEntry& e : entries) pointers.push_back(&e);
  FileEntries = pointers.data();
  FileEntryCount = static_cast<uint32_t>(pointers.size());
  ProgressTotal = 2 * FileEntryCount;
  ResetProgressPercent();
  double start = Now();
  RemoveListedFiles();
  double pruned = Now();
  PruneEmptyFolders();
  double seconds = Now() - start;
  FileEntries = nullptr;
  FileEntryCount = 0;
  ProgressTotal = 0;
  *pruning = (seconds - (pruned - start)) / entries.size();
  return seconds / entries.size();
}

// Each layout in turn, kRuns times; the median time per file of each and its
// ratio to the flat tree's. Returns the runs that left something.
int CompareLayouts(const std::wstring& home) {
  const int kLayouts = 3;
  std::vector<double> perFile[kLayouts], pruning[kLayouts];
  const char* names[kLayouts] = {};
  int failures = 0;
  for (int run = 0; run < kRuns; ++run)
    for (int k = 0; k < kLayouts; ++k) {
      std::wstring root = home + L"\\layout" + std::to_wstring(run) + L"_" + std::to_wstring(k);
      Layout l = k == 0 ? Flat(root) : k == 1 ? Deep(root) : InHome(home);
      names[k] = l.name;
      if (k < 2) CreateDirectoryW(root.c_str(), nullptr);
      MakeLayout(k < 2 ? root : home, l);
      double pruned;
      perFile[k].push_back(RemoveLayout(l, &pruned));
      pruning[k].push_back(pruned);
      if (k < 2 && !Gone(root)) ++failures;
      if (k == 2 && !Gone(l.folders[0] + L"\\" + l.names[0])) ++failures;
    }
  printf("listed files + pruning by layout, median of %d interleaved runs\n", kRuns);
  const double flat = Median(perFile[0]);
  for (int k = 0; k < kLayouts; ++k) {
    const double m = Median(perFile[k]);
    printf("  %-34s %8.1f us per file  %5.2fx flat  (pruning %6.1f us)\n", names[k], m * 1e6,
           m / flat, Median(pruning[k]) * 1e6);
  }
  return failures;
}

}  // namespace

int main(int argc, char** argv) {
  SelectSystemApi();
  ReadVersionFlags();  // the system family, as the program reads it: removal through handles on NT
  const bool layoutsOnly = argc == 2 && strcmp(argv[1], "layouts") == 0;
  wchar_t temp[MAX_PATH];
  GetTempPathW(MAX_PATH, temp);
  // The application's folder: InstallDir, the parent of each run's tree.
  std::wstring home = std::wstring(temp) + L"bench_removal_" + std::to_wstring(GetCurrentProcessId());
  CreateDirectoryW(home.c_str(), nullptr);
  // A file of the application's own keeps its folder from being pruned away.
  const std::wstring keep = home + L"\\settings.ini";
  CloseHandle(CreateFileW(keep.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr));
  static WCHAR installDir[kPathCapacity], workPath[kPathCapacity];
  lstrcpyW(installDir, (home + L"\\").c_str());
  InstallDir = installDir;
  WorkPath = workPath;
  ReadOnlyDecision = -1;

  if (layoutsOnly) {
    int failures = CompareLayouts(home);
    DeleteFileW(keep.c_str());
    RemoveDirectoryW(home.c_str());
    if (failures) printf("%d runs left something behind\n", failures);
    return failures ? 1 : 0;
  }

  const char* names[] = {"(a) listed files + pruning", "(b) folder tree *.*", "plain DeleteFileW loop",
                         "cmd /c rd /s /q"};
  std::vector<double> times[4];
  int failures = 0;
  for (int run = 0; run < kRuns; ++run) {
    for (int method = 0; method < 4; ++method) {
      std::wstring name = L"tree" + std::to_wstring(run) + L"_" + std::to_wstring(method);
      std::wstring root = home + L"\\" + name;
      MakeTree(root);
      if (Gone(root)) ++failures;
      double seconds = method == 0   ? RemoveListed(root)
                       : method == 1 ? RemoveTree(name)
                       : method == 2 ? RemovePlainly(root)
                                     : RemoveWithCmd(root);
      if (!Gone(root)) ++failures;
      times[method].push_back(seconds);
    }
  }
  failures += CompareLayouts(home);
  DeleteFileW(keep.c_str());
  RemoveDirectoryW(home.c_str());

  const double files = kFolders * kFilesPerFolder;
  double median[4];
  printf("%d files of 1 KiB in %d folders, median of %d interleaved runs\n", kFolders * kFilesPerFolder,
         kFolders, kRuns);
  for (int m = 0; m < 4; ++m) {
    median[m] = Median(times[m]);
    printf("  %-28s %8.3f s  %9.0f files/s\n", names[m], median[m], files / median[m]);
  }
  printf("ratios: (a)/rd %.2f  (b)/rd %.2f  (a)/plain %.2f  (b)/plain %.2f\n", median[0] / median[3],
         median[1] / median[3], median[0] / median[2], median[1] / median[2]);
  if (failures) printf("%d runs could not make their tree or left something behind\n", failures);
  return failures ? 1 : 0;
}
