// Registry removal against Wine's real registry: keys with their trees, default
// and named values, partial trees, the keys never removed, and the progress the
// phase reports.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "base/allocation.h"
#include "base/process_state.h"
#include "payload/tables.h"
#include "platform/system_api.h"
#include "platform/system_libraries.h"
#include "removal/registry.h"
#include "removal/run_log.h"
#include "tests/unit/support/test_support.h"
#include "ui/progress.h"

namespace {

using testing_support::FailCall;
using testing_support::TempRegistryKey;

constexpr uint32_t kClassesRoot = 0x80000000u;
constexpr uint32_t kCurrentUser = 0x80000001u;
constexpr uint32_t kLocalMachine = 0x80000002u;
constexpr uint32_t kUsers = 0x80000003u;

// A root stored as 32 bits reaches the system as the predefined key, in both
// flavours: the x64 handle is the sign-extended value.
TEST(RegistryRootKey, StoredRootsAreThePredefinedKeys) {
  EXPECT_EQ(HKEY_CLASSES_ROOT, RegistryRootKey(kClassesRoot));
  EXPECT_EQ(HKEY_CURRENT_USER, RegistryRootKey(kCurrentUser));
  EXPECT_EQ(HKEY_LOCAL_MACHINE, RegistryRootKey(kLocalMachine));
  EXPECT_EQ(HKEY_USERS, RegistryRootKey(kUsers));
  HKEY key = nullptr;
  EXPECT_EQ(ERROR_SUCCESS,
            SystemApiTable.RegOpenKeyEx(RegistryRootKey(kLocalMachine),
                                        L"Software\\Microsoft\\Windows\\CurrentVersion", 0,
                                        KEY_READ, &key));
  if (key) RegCloseKey(key);
}

struct Listed {
  uint32_t root;
  std::wstring path;
  uint8_t flags = 0;  // REGISTRY_ENTRY_*
};

// Fills the payload tables as the loader lays them out (an array of pointers;
// each entry one block, its fields then its strings): `files` file entries and
// `items` folder items with empty texts, and the registry entries. Runs the
// phase on NT or not, checks that every entry's text is as listed afterwards,
// and releases the tables.
void RunPhase(const std::vector<Listed>& registry, bool nt = true, uint32_t files = 0,
              uint32_t items = 0) {
  ASSERT_EQ(0u, FileEntryCount + FolderItemEntryCount + RegistryEntryCount);
  ASSERT_TRUE(AllocateZeroed(files * sizeof(FileEntry*) + 1, &FileEntries));
  for (; FileEntryCount < files; ++FileEntryCount) {
    FileEntry*& e = FileEntries[FileEntryCount];
    ASSERT_TRUE(AllocateZeroed(sizeof(FileEntry) + 2 * sizeof(WCHAR), &e));
    e->folder = reinterpret_cast<WCHAR*>(e + 1);
    e->name = e->folder + 1;
  }
  ASSERT_TRUE(AllocateZeroed(items * sizeof(FolderItemEntry*) + 1, &FolderItemEntries));
  for (; FolderItemEntryCount < items; ++FolderItemEntryCount) {
    FolderItemEntry*& e = FolderItemEntries[FolderItemEntryCount];
    ASSERT_TRUE(AllocateZeroed(sizeof(FolderItemEntry) + 3 * sizeof(WCHAR), &e));
    e->folder = reinterpret_cast<WCHAR*>(e + 1);
    e->secondFolder = e->folder + 1;
    e->item = e->folder + 2;
  }
  ASSERT_TRUE(AllocateZeroed(registry.size() * sizeof(RegistryEntry*) + 1, &RegistryEntries));
  for (const Listed& listed : registry) {
    RegistryEntry*& e = RegistryEntries[RegistryEntryCount++];
    ASSERT_TRUE(AllocateZeroed(sizeof(RegistryEntry) + (listed.path.size() + 1) * sizeof(WCHAR), &e));
    e->root = listed.root;
    e->flags = listed.flags;
    e->path = reinterpret_cast<WCHAR*>(e + 1);
    std::copy(listed.path.begin(), listed.path.end(), e->path);
  }

  bool savedNt = NtPlatform;
  NtPlatform = nt;
  RemoveRegistryEntries();
  NtPlatform = savedNt;

  for (uint32_t i = 0; i < RegistryEntryCount; ++i)
    EXPECT_EQ(registry[i].path, std::wstring(RegistryEntries[i]->path)) << "entry " << i;
  ReleasePayloadTables();
}

// Space-separated names, sorted, so that two descriptions compare as sets.
std::wstring Sorted(std::vector<std::wstring> names) {
  std::sort(names.begin(), names.end());
  std::wstring out;
  for (const std::wstring& n : names) out += (out.empty() ? L"" : L" ") + n;
  return out;
}

std::wstring Sorted(const std::wstring& description) {
  std::vector<std::wstring> names;
  size_t at = 0;
  while (at < description.size()) {
    size_t space = std::min(description.find(L' ', at), description.size());
    if (space > at) names.push_back(description.substr(at, space - at));
    at = space + 1;
  }
  return Sorted(names);
}

// A fresh key under HKEY_CURRENT_USER holding a small tree.
class TestTree {
 public:
  // Each word of the description is a key ("App\Sub") or a value of a key
  // ("App:Level"; "App:" is the default value); a key's parents are made too.
  explicit TestTree(const std::wstring& description) {
    size_t at = 0;
    std::wstring d = description + L" ";
    for (size_t space; (space = d.find(L' ', at)) != std::wstring::npos; at = space + 1) {
      std::wstring word = d.substr(at, space - at);
      if (word.empty()) continue;
      size_t colon = word.find(L':');
      HKEY key;
      LONG made = RegCreateKeyExW(temp_.handle(), word.substr(0, colon).c_str(), 0, nullptr, 0,
                                  KEY_ALL_ACCESS, nullptr, &key, nullptr);
      EXPECT_EQ(ERROR_SUCCESS, made);
      if (made != ERROR_SUCCESS) continue;
      if (colon != std::wstring::npos)
        RegSetValueExW(key, word.substr(colon + 1).c_str(), 0, REG_SZ,
                       reinterpret_cast<const BYTE*>(L"x"), 2 * sizeof(WCHAR));
      RegCloseKey(key);
    }
  }
  // A path below the tree's key, as a registry entry lists it.
  std::wstring Path(const std::wstring& relative) const { return temp_.path() + L"\\" + relative; }
  // What the tree holds now, in the form the constructor takes, sorted.
  std::wstring Now() const {
    std::vector<std::wstring> names;
    Walk(temp_.handle(), L"", names);
    return Sorted(names);
  }

 private:
  static void Walk(HKEY key, const std::wstring& prefix, std::vector<std::wstring>& names) {
    wchar_t name[256];
    DWORD n;
    for (DWORD i = 0; n = 256, RegEnumValueW(key, i, name, &n, nullptr, nullptr, nullptr,
                                              nullptr) == ERROR_SUCCESS;
         ++i)
      names.push_back(prefix + L":" + name);
    for (DWORD i = 0;
         n = 256, RegEnumKeyExW(key, i, name, &n, nullptr, nullptr, nullptr, nullptr) == ERROR_SUCCESS;
         ++i) {
      std::wstring path = prefix.empty() ? name : prefix + L"\\" + name;
      names.push_back(path);
      HKEY sub;
      if (RegOpenKeyExW(key, name, 0, KEY_READ, &sub) == ERROR_SUCCESS) {
        Walk(sub, path, names);
        RegCloseKey(sub);
      }
    }
  }
  TempRegistryKey temp_;
};

// One entry under HKEY_CURRENT_USER against a tree with a default value, named
// values, subkeys and a sibling key; the same whether the system reports the
// NT family or the 9x one (as NT does to a program in a compatibility mode).
TEST(RemoveRegistryEntries, KeysGoWithTheirTreesValuesAlone) {
  const std::wstring kTree =
      L"App App: App:Level App:Other App\\Sub App\\Sub:x App\\Sub\\Deep Keep Keep:Level";
  struct {
    const char* name;
    const wchar_t* entry;  // below the tree's key
    const wchar_t* left;
  } rows[] = {
      {"a key goes with its subkeys and values", L"App", L"Keep Keep:Level"},
      {"a leaf key", L"App\\Sub\\Deep",
       L"App App: App:Level App:Other App\\Sub App\\Sub:x Keep Keep:Level"},
      {"two trailing backslashes name the default value", L"App\\\\",
       L"App App:Level App:Other App\\Sub App\\Sub:x App\\Sub\\Deep Keep Keep:Level"},
      {"a named value", L"App\\\\Level",
       L"App App: App:Other App\\Sub App\\Sub:x App\\Sub\\Deep Keep Keep:Level"},
      {"a value of a subkey", L"App\\Sub\\\\x",
       L"App App: App:Level App:Other App\\Sub App\\Sub\\Deep Keep Keep:Level"},
      {"a missing value", L"App\\\\None", kTree.c_str()},
      {"a value of a missing key", L"None\\\\Level", kTree.c_str()},
      {"a missing key", L"None", kTree.c_str()},
  };
  for (bool nt : {true, false})
    for (const auto& row : rows) {
      SCOPED_TRACE(std::string(row.name) + (nt ? ", NT" : ", 9x reported"));
      TestTree tree(kTree);
      RunPhase({{kCurrentUser, tree.Path(row.entry)}}, nt);
      EXPECT_EQ(Sorted(row.left), tree.Now());
    }
}

// A key listed to go only when empty (the parents the builder writes for a
// key's up-to) goes when it holds no subkey and no value, after the keys
// listed before it, and stays when it holds either: noted as not empty, which
// is no failure. On NT or not: elsewhere a deleted key takes its tree along.
TEST(RemoveRegistryEntries, AKeyListedIfEmptyGoesOnlyWhenItHoldsNothing) {
  struct {
    const char* name;
    const wchar_t* tree;
    std::vector<const wchar_t*> plain;  // listed first, removed whole
    const wchar_t* left;
  } rows[] = {
      {"an empty key goes", L"Vendor Keep", {}, L"Keep"},
      {"emptied by the key listed before it", L"Vendor\\App Vendor\\App:x Keep", {L"Vendor\\App"},
       L"Keep"},
      {"a subkey of another product keeps it", L"Vendor\\App Vendor\\Other Keep", {L"Vendor\\App"},
       L"Vendor Vendor\\Other Keep"},
      {"a named value keeps it", L"Vendor Vendor:Level Keep", {}, L"Vendor Vendor:Level Keep"},
      {"so does the default value", L"Vendor Vendor: Keep", {}, L"Vendor Vendor: Keep"},
      {"a missing key", L"Keep", {}, L"Keep"},
  };
  for (bool nt : {true, false})
    for (const auto& row : rows) {
      SCOPED_TRACE(std::string(row.name) + (nt ? ", NT" : ", not NT"));
      TestTree tree(row.tree);
      std::vector<Listed> entries;
      for (const wchar_t* plain : row.plain) entries.push_back({kCurrentUser, tree.Path(plain)});
      entries.push_back({kCurrentUser, tree.Path(L"Vendor"), REGISTRY_ENTRY_IF_EMPTY});
      RunLeftSomething = false;
      RunPhase(entries, nt);
      EXPECT_EQ(Sorted(row.left), tree.Now());
      EXPECT_FALSE(RunLeftSomething) << "a key kept as not empty is no failure";
    }
}

// On NT the first subkey that cannot be deleted, or whose name cannot be read
// whole, ends the tree: what went before it is gone, it and its parents up to
// the entry's key stay, and so do the subkeys after it. The error comes back.
TEST(DeleteKeyTree, TheFirstErrorEndsTheTree) {
  // The deletions come in this order: A, B1, B2, B, C, App.
  const std::wstring kTree = L"App App:Level App\\A:v App\\B\\B1 App\\B\\B2 App\\C";
  struct {
    const char* name;
    int failedDelete;      // which RegDeleteKey call fails (from 1; 0 none)
    int failedEnumeration; // which RegEnumKeyEx call fails, as with a name too long
    LONG result;
    const wchar_t* left;
  } rows[] = {
      {"no fault", 0, 0, ERROR_SUCCESS, L""},
      {"a subkey deep in the tree", 3, 0, ERROR_ACCESS_DENIED,
       L"App App:Level App\\B App\\B\\B2 App\\C"},
      {"the entry's own key", 6, 0, ERROR_ACCESS_DENIED, L"App App:Level"},
      // Enumerations: App (A), A, App (B), B: the fourth is B's first.
      {"a subkey name that does not fit", 0, 4, ERROR_MORE_DATA,
       L"App App:Level App\\B App\\B\\B1 App\\B\\B2 App\\C"},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    TestTree tree(kTree);
    FailCall<&SystemOperations::RegDeleteKey> deletes(row.failedDelete, ERROR_ACCESS_DENIED,
                                                      ERROR_ACCESS_DENIED);
    FailCall<&SystemOperations::RegEnumKeyEx> enumerations(row.failedEnumeration, ERROR_MORE_DATA,
                                                           ERROR_MORE_DATA);
    EXPECT_EQ(row.result, DeleteKeyTree(HKEY_CURRENT_USER, tree.Path(L"App").c_str()));
    EXPECT_EQ(Sorted(row.left), tree.Now());
  }
}

// Nothing is ever removed from a root itself, nor Software or System below any
// root, on NT or not: not through ASCII case, leading or trailing backslashes,
// a path of backslashes only, or a value without a key text (which would be the
// root's own, the default one for "\\"). Every deletion is refused and counted,
// so that a fault shows without emptying the shared test prefix's registry.
TEST(RemoveRegistryEntries, NeverTouchesARootSoftwareOrSystem) {
  const wchar_t* paths[] = {L"",         L"software",   L"SYSTEM", L"Software\\", L"\\SyStEm",
                            L"\\",       L"\\\\",       L"\\\\\\", L"\\\\Level",  L"\\\\\\Level",
                            L"\\\\\\\\"};
  std::vector<Listed> entries;
  for (uint32_t root : {kClassesRoot, kCurrentUser, kLocalMachine, kUsers})
    for (const wchar_t* path : paths) entries.push_back({root, path});
  for (bool nt : {true, false}) {
    SCOPED_TRACE(nt ? "NT" : "not NT");
    FailCall<&SystemOperations::RegDeleteKey> keys(1, ERROR_ACCESS_DENIED, ERROR_ACCESS_DENIED, -1);
    FailCall<&SystemOperations::RegDeleteValue> values(1, ERROR_ACCESS_DENIED, ERROR_ACCESS_DENIED,
                                                       -1);
    RunPhase(entries, nt);
    EXPECT_EQ(0, keys.calls());
    EXPECT_EQ(0, values.calls());
    for (const Listed& e : entries) {
      if (!e.path.empty() && e.path.find_first_not_of(L'\\') != std::wstring::npos) continue;
      SCOPED_TRACE(testing_support::Narrow(e.path));
      EXPECT_EQ(ERROR_BADKEY, DeleteKeyTree(RegistryRootKey(e.root), e.path.c_str()));
    }
    EXPECT_EQ(ERROR_BADKEY, DeleteKeyTree(HKEY_CURRENT_USER, nullptr));
    EXPECT_EQ(0, keys.calls());
  }
}

// An entry of the list of programs is a key below ...\CurrentVersion\Uninstall
// in either view, or a value of one, however it is written: once the run has
// left something it is not touched at all. The list itself, its values and
// look-alikes are entries like any other, whichever way the run went. Every
// open is refused as absent, so that nothing of the shared prefix goes.
TEST(RemoveRegistryEntries, KeepsOnlyTheListOfProgramsEntriesOfARunThatLeftSomething) {
  const std::wstring list = L"Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall";
  struct {
    std::wstring path;
    bool entry;
  } rows[] = {
      {list + L"\\App", true},
      {L"\\sOFTWARE\\microsoft\\WINDOWS\\currentversion\\UNINSTALL\\App\\", true},
      {L"Software\\Wow6432Node\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\App", true},
      {list + L"\\App\\Sub", true},
      {list + L"\\App\\\\DisplayName", true},
      {list + L"\\App\\\\", true},
      {list, false},
      {list + L"\\", false},
      {list + L"\\\\App", false},
      {list + L"Old\\App", false},
      {L"Software\\Vendor\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\App", false},
      {L"Software\\Wow6432Node\\Wow6432Node\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\App",
       false},
  };
  for (bool leftSomething : {false, true}) {
    for (const auto& row : rows) {
      SCOPED_TRACE(testing_support::Narrow(row.path) + (leftSomething ? ", left something" : ""));
      FailCall<&SystemOperations::RegOpenKeyEx> opens(1, ERROR_FILE_NOT_FOUND, ERROR_FILE_NOT_FOUND,
                                                      -1);
      RunLeftSomething = leftSomething;
      RunPhase({{kLocalMachine, row.path}, {kCurrentUser, row.path}});
      EXPECT_EQ(leftSomething && row.entry ? 0 : 2, opens.calls());
      EXPECT_EQ(leftSomething, RunLeftSomething) << "a kept entry is no failure";
    }
  }
  RunLeftSomething = false;
}

// The entries of the list of programs wait for the rest of the phase: a key
// listed after them that cannot be deleted keeps them too, as does a failure
// of an earlier phase; a run that leaves nothing removes them. A key of the
// application's own goes either way.
TEST(RemoveRegistryEntries, TheListOfProgramsEntryWaitsForTheRestOfThePhase) {
  const std::wstring pid = std::to_wstring(GetCurrentProcessId());
  const std::wstring entry = L"Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\UninstTest " + pid;
  struct {
    const char* name;
    bool leftBefore;  // an earlier phase left something
    bool stuck;       // the key listed last cannot be deleted
  } rows[] = {{"nothing left", false, false},
              {"an earlier phase left something", true, false},
              {"a key listed after it stays", false, true}};
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    TestTree app(L"App Stuck");
    HKEY made;
    ASSERT_EQ(ERROR_SUCCESS, RegCreateKeyExW(HKEY_CURRENT_USER, (entry + L"\\Sub").c_str(), 0,
                                             nullptr, 0, KEY_ALL_ACCESS, nullptr, &made, nullptr));
    RegCloseKey(made);
    ASSERT_EQ(ERROR_SUCCESS, RegSetKeyValueW(HKEY_CURRENT_USER, entry.c_str(), L"DisplayName",
                                             REG_SZ, L"x", 2 * sizeof(WCHAR)));
    RunLeftSomething = row.leftBefore;
    {
      // The stuck key's deletion is the phase's second.
      FailCall<&SystemOperations::RegDeleteKey> stuck(row.stuck ? 2 : 0, ERROR_ACCESS_DENIED,
                                                      ERROR_ACCESS_DENIED);
      RunPhase({{kCurrentUser, entry + L"\\\\DisplayName"},
                {kCurrentUser, entry},
                {kCurrentUser, app.Path(L"App")},
                {kCurrentUser, app.Path(L"Stuck")}});
    }
    const bool kept = row.leftBefore || row.stuck;
    EXPECT_EQ(kept, RunLeftSomething);
    EXPECT_EQ(row.stuck ? L"Stuck" : L"", app.Now());
    HKEY open;
    const bool stays =
        RegOpenKeyExW(HKEY_CURRENT_USER, entry.c_str(), 0, KEY_READ, &open) == ERROR_SUCCESS;
    EXPECT_EQ(kept, stays);
    if (stays) {
      EXPECT_EQ(ERROR_SUCCESS, RegQueryValueExW(open, L"DisplayName", nullptr, nullptr, nullptr,
                                                nullptr))
          << "its value went";
      RegCloseKey(open);
    }
    RegDeleteTreeW(HKEY_CURRENT_USER, entry.c_str());
    RegDeleteKeyW(HKEY_CURRENT_USER, entry.c_str());
  }
  RunLeftSomething = false;
}

// The progress a real bar is sent: after every entry, passed over or not,
// 100 * (F + I + i) / ProgressTotal; nothing at all without a total.
std::vector<WPARAM> SentPositions;
WNDPROC BarProcedure;

LRESULT CALLBACK RecordPosition(HWND window, UINT message, WPARAM w, LPARAM l) {
  if (message == PBM_SETPOS) SentPositions.push_back(w);
  return CallWindowProcW(BarProcedure, window, message, w, l);
}

TEST(RemoveRegistryEntries, ReportsProgressAfterEveryEntry) {
  SystemInitCommonControls();
  HWND bar = CreateWindowExW(0, L"msctls_progress32", L"", 0, 0, 0, 100, 10, nullptr, nullptr,
                             nullptr, nullptr);
  ASSERT_NE(nullptr, bar);
  BarProcedure = reinterpret_cast<WNDPROC>(
      SetWindowLongPtrW(bar, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(RecordPosition)));
  struct {
    uint32_t total;
    std::vector<WPARAM> sent;
  } rows[] = {{8, {37, 50, 62}}, {0, {}}};
  for (const auto& row : rows) {
    SCOPED_TRACE(row.total);
    TestTree tree(L"App\\Sub Other:Level");
    SendMessageW(bar, PBM_SETPOS, 0, 0);
    SentPositions.clear();
    ProgressBar = bar;
    ProgressTotal = row.total;
    ResetProgressPercent();
    // F = 2, I = 1, R = 3: a key passed over, a tree and a value.
    RunPhase({{kLocalMachine, L"SYSTEM"},
              {kCurrentUser, tree.Path(L"App")},
              {kCurrentUser, tree.Path(L"Other\\\\Level")}},
             true, 2, 1);
    EXPECT_EQ(row.sent, SentPositions);
    EXPECT_EQ(row.sent.empty() ? 0 : row.sent.back(),
              static_cast<WPARAM>(SendMessageW(bar, PBM_GETPOS, 0, 0)));
    EXPECT_EQ(L"Other", tree.Now());
  }
  ProgressBar = nullptr;
  ProgressTotal = 0;
  ResetProgressPercent();
  DestroyWindow(bar);
}

}  // namespace
