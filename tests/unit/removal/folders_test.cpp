// The folder phases against real folders under Wine: the tree walk with a
// protected subfolder, a read-only file, a file in use and a link; roots that
// are never walked; item folders climbing; pruning; the progress they report.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "base/process_state.h"
#include "paths/protected_folders.h"
#include "payload/tables.h"
#include "removal/files.h"
#include "removal/folders.h"
#include "removal/run_log.h"
#include "tests/unit/support/test_support.h"
#include "ui/progress.h"

namespace {

using namespace testing_support;

// Puts test-owned tables, InstallDir and WorkPath in place for a test and
// restores the process state after it; the current folder comes back too.
class FolderPhases : public ::testing::Test {
 protected:
  void SetUp() override {
    GetCurrentDirectoryW(MAX_PATH, savedFolder_);
    InstallDir = installDir_;
    WorkPath = workPath_;
    SetInstallDir(root_.path());
    ProgressTotal = 0;
    savedNt_ = NtPlatform;
    NtPlatform = true;  // folders held and removed through handles
  }
  void TearDown() override {
    SetCurrentDirectoryW(savedFolder_);
    InstallDir = WorkPath = nullptr;
    FolderTreeList = nullptr;
    FolderTreeLength = 0;
    FileEntries = nullptr;
    FileEntryCount = 0;
    FolderItemEntries = nullptr;
    FolderItemEntryCount = 0;
    RegistryEntryCount = 0;
    ProgressTotal = 0;
    ProgressBar = nullptr;
    ResetProgressPercent();
    ForgetProtectedFolders();
    NtPlatform = savedNt_;
  }

  void SetInstallDir(const std::wstring& folder) {
    lstrcpynW(installDir_, (folder + L"\\").c_str(), kPathCapacity);
  }
  void Trees(const std::vector<std::wstring>& entries) {
    trees_.clear();
    for (const std::wstring& e : entries) trees_.insert(trees_.end(), e.c_str(), e.c_str() + e.size() + 1);
    trees_.push_back(0);
    FolderTreeList = trees_.data();
    FolderTreeLength = static_cast<uint32_t>(trees_.size());
  }
  void Items(std::vector<FolderItemEntry> items) {
    items_ = std::move(items);
    itemPointers_.clear();
    for (FolderItemEntry& i : items_) itemPointers_.push_back(&i);
    FolderItemEntries = itemPointers_.data();
    FolderItemEntryCount = static_cast<uint32_t>(items_.size());
  }
  void Files(std::vector<FileEntry> files) {
    files_ = std::move(files);
    filePointers_.clear();
    for (FileEntry& f : files_) filePointers_.push_back(&f);
    FileEntries = filePointers_.data();
    FileEntryCount = static_cast<uint32_t>(files_.size());
  }
  // A writable copy of a text for an entry field (the phases may shorten it).
  WCHAR* Text(const std::wstring& text) {
    texts_.push_back(std::vector<WCHAR>(text.c_str(), text.c_str() + text.size() + 1));
    return texts_.back().data();
  }
  void Make(const std::wstring& folder) { ASSERT_TRUE(CreateDirectoryW(folder.c_str(), nullptr)); }

  TempFolder root_;
  bool savedNt_ = false;
  WCHAR installDir_[kPathCapacity], workPath_[kPathCapacity], savedFolder_[MAX_PATH];
  std::vector<WCHAR> trees_;
  std::vector<FolderItemEntry> items_;
  std::vector<FolderItemEntry*> itemPointers_;
  std::vector<FileEntry> files_;
  std::vector<FileEntry*> filePointers_;
  std::vector<std::vector<WCHAR>> texts_;
};

// The system's temporary folder is a protected one: scripting it makes a
// folder inside a test tree protected.
class ScriptedTempFolder {
 public:
  explicit ScriptedTempFolder(const std::wstring& folder) : temp_(Answer) {
    path_ = folder + L"\\";
    ForgetProtectedFolders();
  }
  ~ScriptedTempFolder() { ForgetProtectedFolders(); }

 private:
  static DWORD WINAPI Answer(DWORD capacity, LPWSTR buffer) {
    if (path_.size() + 1 > capacity) return static_cast<DWORD>(path_.size() + 1);
    lstrcpyW(buffer, path_.c_str());
    return static_cast<DWORD>(path_.size());
  }
  static inline std::wstring path_;
  ScopedApi<&SystemOperations::GetTempPath> temp_;
};

// A "*.*" tree: everything goes but a read-only file, a file held open and a
// link, whose target keeps every file; folders that still hold something stay.
// (A tree that holds a protected folder is not walked at all: see below.)
TEST_F(FolderPhases, TreeWalkLeavesReadOnlyInUseAndLinks) {
  // The link comes from the build: a Unix symbolic link that Wine lists as a
  // folder with FILE_ATTRIBUTE_REPARSE_POINT.
  const std::wstring fixture = BuildPath(L"tests\\unit\\removal\\link-fixture");
  const std::wstring tree = fixture + L"\\tree", target = fixture + L"\\target";
  ASSERT_EQ(static_cast<DWORD>(FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT),
            GetFileAttributesW((tree + L"\\link").c_str()) &
                (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT));
  CreateDirectoryW(target.c_str(), nullptr);
  CreateDirectoryW((target + L"\\deep").c_str(), nullptr);
  ASSERT_TRUE(WriteTextFile(target + L"\\keep.txt", "t"));
  ASSERT_TRUE(WriteTextFile(target + L"\\deep\\keep.txt", "t"));
  // The rest of the tree is made afresh in the test's own folder, beside a
  // link to the same target.
  SetInstallDir(fixture);
  for (const wchar_t* left : {L"\\ro.txt", L"\\busy.txt"}) {  // from a run that failed
    SetFileAttributesW((tree + left).c_str(), FILE_ATTRIBUTE_NORMAL);
    DeleteFileW((tree + left).c_str());
  }
  CreateDirectoryW((tree + L"\\sub").c_str(), nullptr);
  CreateDirectoryW((tree + L"\\sub\\deeper").c_str(), nullptr);
  ASSERT_TRUE(WriteTextFile(tree + L"\\a.txt", "x"));
  ASSERT_TRUE(WriteTextFile(tree + L"\\sub\\b.txt", "x"));
  ASSERT_TRUE(WriteTextFile(tree + L"\\sub\\deeper\\c.txt", "x"));
  ASSERT_TRUE(WriteTextFile(tree + L"\\ro.txt", "x"));
  ASSERT_TRUE(SetFileAttributesW((tree + L"\\ro.txt").c_str(), FILE_ATTRIBUTE_READONLY));
  ASSERT_TRUE(WriteTextFile(tree + L"\\busy.txt", "x"));
  HANDLE busy = CreateFileW((tree + L"\\busy.txt").c_str(), GENERIC_READ, 0, nullptr,
                            OPEN_EXISTING, 0, nullptr);
  ASSERT_NE(INVALID_HANDLE_VALUE, busy);
  Trees({L"tree\\*.*"});
  RemoveFolderTrees();
  CloseHandle(busy);

  EXPECT_FALSE(FileExists(tree + L"\\a.txt"));
  EXPECT_FALSE(FolderExists(tree + L"\\sub")) << "emptied subfolders go";
  EXPECT_TRUE(FileExists(tree + L"\\ro.txt"));
  EXPECT_TRUE(FileExists(tree + L"\\busy.txt"));
  EXPECT_TRUE(FolderExists(tree + L"\\link"));
  EXPECT_TRUE(FileExists(target + L"\\keep.txt")) << "the walk followed the link";
  EXPECT_TRUE(FileExists(target + L"\\deep\\keep.txt")) << "the walk followed the link";
  EXPECT_TRUE(FolderExists(tree));

  // Leave the fixture as the build made it: the link alone in the tree.
  SetFileAttributesW((tree + L"\\ro.txt").c_str(), FILE_ATTRIBUTE_NORMAL);
  DeleteFileW((tree + L"\\ro.txt").c_str());
  DeleteFileW((tree + L"\\busy.txt").c_str());
}

// A protected folder that the system names in its short form is known in its
// long form too: a tree that holds it, written either way, is not walked.
TEST_F(FolderPhases, ProtectedFolderGivenInShortFormStillGuardsItsTree) {
  const std::wstring tree = root_ / L"Application Data Tree";
  Make(tree);
  Make(tree + L"\\guarded");
  ASSERT_TRUE(WriteTextFile(tree + L"\\guarded\\g.txt", "x"));
  ASSERT_TRUE(WriteTextFile(tree + L"\\o.txt", "x"));
  wchar_t shortForm[MAX_PATH];
  ASSERT_NE(0u, GetShortPathNameW(tree.c_str(), shortForm, MAX_PATH));
  const std::wstring shortTree = shortForm;
  ASSERT_NE(tree, shortTree) << "the prefix gives no short names";
  ScriptedTempFolder guarded(shortTree + L"\\guarded");
  for (const std::wstring& written : {tree, shortTree}) {
    Trees({written.substr(written.rfind(L'\\') + 1) + L"\\*.*"});
    RemoveFolderTrees();
    EXPECT_TRUE(FileExists(tree + L"\\guarded\\g.txt"));
    EXPECT_TRUE(FileExists(tree + L"\\o.txt")) << "the tree was walked";
  }
}

// A bare pattern deletes its files in InstallDir and all subfolders; the
// subfolders it empties go.
TEST_F(FolderPhases, BarePatternCleansTheInstallationFolder) {
  const std::wstring app = root_.path();
  Make(app + L"\\logs");
  ASSERT_TRUE(WriteTextFile(app + L"\\x.log", "x"));
  ASSERT_TRUE(WriteTextFile(app + L"\\logs\\x.log", "x"));
  ASSERT_TRUE(WriteTextFile(app + L"\\keep.txt", "x"));
  Trees({L"x.log"});
  RemoveFolderTrees();
  EXPECT_FALSE(FileExists(app + L"\\x.log"));
  EXPECT_FALSE(FolderExists(app + L"\\logs"));
  EXPECT_TRUE(FileExists(app + L"\\keep.txt"));
}

// Roots that are never walked: not a single search is made in them.
TEST_F(FolderPhases, RootsThatAreNeverWalked) {
  const std::wstring app = root_.path();
  Make(app + L"\\data");
  Make(app + L"\\data\\guarded");
  ScriptedTempFolder guarded(app + L"\\data\\guarded");
  wchar_t windows[MAX_PATH];
  GetWindowsDirectoryW(windows, MAX_PATH);
  const std::wstring tooLong = std::wstring(kPathCapacity, L'a') + L"\\*.*";
  struct {
    const char* name;
    std::wstring entry;
  } cases[] = {
      {"AncestorOfAProtectedFolder", L"data\\*.*"},
      {"ProtectedFolderWrittenWithDots", L"data\\guarded\\.\\*.*"},
      {"WindowsFolderThroughAMacro", L"#Windows#\\*.zzz"},
      {"DriveRoot", L"..\\..\\..\\..\\..\\..\\..\\..\\..\\*.zzz"},
      {"UnknownMacroLeftRelative", L"#NoSuchFolder#\\*.zzz"},
      {"TooLongForThePathBuffer", tooLong},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Every listing fails and is counted: a walk that started would show.
    FailCall<&SystemOperations::NtQueryDirectoryFile> searches(
        1, static_cast<NTSTATUS>(0xC000000F), ERROR_FILE_NOT_FOUND, -1);
    Trees({c.entry});
    RemoveFolderTrees();
    EXPECT_EQ(0, searches.calls());
  }
}

// Depth 0 removes the folder and the second folder only; depth 2 tries two
// parents as well, even above a level that stayed. The current folder moves
// out of a folder it is in.
TEST_F(FolderPhases, ItemFoldersClimbTheirDepth) {
  const std::wstring r = root_.path();
  for (const wchar_t* f : {L"\\a", L"\\a\\b", L"\\a\\b\\c", L"\\s", L"\\s\\t", L"\\s\\t\\u",
                           L"\\p", L"\\p\\q", L"\\z", L"\\z\\y"})
    Make(r + f);
  ASSERT_TRUE(WriteTextFile(r + L"\\p\\q\\item.lnk", "x"));
  ASSERT_TRUE(WriteTextFile(r + L"\\a\\b\\other.txt", "stays"));
  ASSERT_TRUE(SetCurrentDirectoryW((r + L"\\z\\y").c_str()));
  Items({{2, Text(r + L"\\a\\b\\c"), Text(r + L"\\s\\t\\u"), Text(L"")},
         {0, Text(r + L"\\p\\q"), Text(L""), Text(L"item.lnk")},
         {0, Text(r + L"\\z\\y"), Text(L""), Text(L"")}});
  RemoveItemFiles();
  RemoveItemFolders();
  EXPECT_FALSE(FolderExists(r + L"\\a\\b\\c"));
  EXPECT_TRUE(FolderExists(r + L"\\a\\b")) << "not empty";
  EXPECT_TRUE(FolderExists(r + L"\\a")) << "tried above a level that stayed, not empty";
  EXPECT_FALSE(FolderExists(r + L"\\s")) << "second folder and its two parents";
  EXPECT_FALSE(FolderExists(r + L"\\p\\q")) << "its item went first";
  EXPECT_TRUE(FolderExists(r + L"\\p")) << "depth 0";
  EXPECT_FALSE(FolderExists(r + L"\\z\\y")) << "the current folder, left for its parent";
}

// Each of an item's two folders climbs on its own: a protected first folder
// stops only itself, and the second folder and its parent still go.
TEST_F(FolderPhases, ItemFoldersClimbEachOnTheirOwn) {
  const std::wstring r = root_.path();
  for (const wchar_t* f : {L"\\guarded", L"\\s", L"\\s\\t"}) Make(r + f);
  ScriptedTempFolder guarded(r + L"\\guarded");
  Items({{1, Text(r + L"\\guarded"), Text(r + L"\\s\\t"), Text(L"")}});
  RemoveItemFolders();
  EXPECT_TRUE(FolderExists(r + L"\\guarded"));
  EXPECT_FALSE(FolderExists(r + L"\\s")) << "the second folder and its parent";
}

// A folder item whose folder cannot be used, with or without an item file,
// is what the run left: an unknown macro, an expansion that does not fit.
TEST_F(FolderPhases, ItemsWithUnusableFoldersAreNoted) {
  const std::wstring tooLong = L"#Windows#\\" + std::wstring(kPathCapacity, L'x');
  for (const std::wstring& folder : {std::wstring(L"#NoSuchFolder#\\App"), tooLong}) {
    for (const wchar_t* item : {L"", L"App.lnk"}) {
      SCOPED_TRACE(Narrow(folder.substr(0, 20) + L" " + item));
      RunLeftSomething = false;
      Items({{0, Text(folder), Text(L""), Text(item)}});
      RemoveItemFiles();
      RemoveItemFolders();
      EXPECT_TRUE(RunLeftSomething);
    }
  }
}

// A tree whose folder is not there, or is a file, is nothing to do: no
// failure.
TEST_F(FolderPhases, TreeFolderAbsentOrAFileIsNothingToDo) {
  const std::wstring app = root_.path();
  ASSERT_TRUE(WriteTextFile(app + L"\\plain", "a file where a folder was listed"));
  for (const wchar_t* entry : {L"gone\\*.*", L"plain\\*.*", L"gone\\deeper\\*.*"}) {
    SCOPED_TRACE(Narrow(entry));
    RunLeftSomething = false;
    Trees({entry});
    RemoveFolderTrees();
    EXPECT_FALSE(RunLeftSomething);
  }
  EXPECT_TRUE(FileExists(app + L"\\plain"));
}

// Consecutive entries of a removed folder try it once; font entries are
// skipped; the climb goes on through emptied parents.
TEST_F(FolderPhases, PruningTriesARemovedFolderOnceAndSkipsFonts) {
  const std::wstring r = root_.path();
  Make(r + L"\\bin");
  Make(r + L"\\bin\\x86");
  Make(r + L"\\fonts");
  Files({{Text(L".\\bin\\x86"), Text(L"a.dll"), 0},
         {Text(L".\\bin\\x86"), Text(L"b.dll"), 0},
         {Text(L".\\fonts"), Text(L"f.ttf"), FILE_ENTRY_FONT}});
  // Counts the deletions asked through a handle.
  FailCall<&SystemOperations::SetFileInformationByHandle> removes(1000, FALSE, 0);
  PruneEmptyFolders();
  EXPECT_FALSE(FolderExists(r + L"\\bin"));
  EXPECT_TRUE(FolderExists(r + L"\\fonts"));
  // bin\x86, bin, then the installation folder, which still holds fonts and
  // stops the climb; the second entry tries nothing.
  EXPECT_EQ(3, removes.calls());
}

// Each folder is tried once however many entries name it, again only after
// one of its subfolders went; a folder that stays (it holds the user's file)
// is not tried again for every entry in it.
TEST_F(FolderPhases, PruningTriesAFolderThatStaysOnce) {
  const std::wstring r = root_.path();
  Make(r + L"\\bin");
  Make(r + L"\\bin\\x86");
  ASSERT_TRUE(WriteTextFile(r + L"\\bin\\user.txt", "mine"));
  Files({{Text(L".\\bin"), Text(L"a.dll"), 0},
         {Text(L".\\bin"), Text(L"b.dll"), 0},
         {Text(L".\\bin"), Text(L"c.dll"), 0},
         {Text(L".\\bin\\x86"), Text(L"d.dll"), 0},
         {Text(L".\\bin\\x86"), Text(L"e.dll"), 0},
         {Text(L"."), Text(L"f.exe"), 0},
         {Text(L"."), Text(L"g.exe"), 0}});
  FailCall<&SystemOperations::SetFileInformationByHandle> removes(1000, FALSE, 0);
  PruneEmptyFolders();
  EXPECT_TRUE(FolderExists(r + L"\\bin"));
  EXPECT_FALSE(FolderExists(r + L"\\bin\\x86"));
  // bin; bin\x86, and bin again after it; the installation folder once.
  EXPECT_EQ(4, removes.calls());
}

std::vector<WPARAM> reported;

LRESULT WINAPI RecordPosition(HWND window, UINT message, WPARAM w, LPARAM l) {
  if (message == PBM_SETPOS) reported.push_back(w);
  return SendMessageW(window, message, w, l);
}

// R = 0, F = 2, I = 1, ProgressTotal 5: the item phases report 40 each, the
// pruning 60 and 80, or 60 alone when the other file is a font.
TEST_F(FolderPhases, ProgressOfTheExample) {
  HWND bar = CreateWindowExW(0, L"STATIC", L"", 0, 0, 0, 10, 10, nullptr, nullptr, nullptr,
                             nullptr);
  ProgressBar = bar;
  ScopedApi<&SystemOperations::SendMessage> record(RecordPosition);
  const std::wstring r = root_.path();
  Items({{0, Text(r + L"\\none"), Text(L""), Text(L"")}});
  for (uint8_t secondFlags : {uint8_t(0), FILE_ENTRY_FONT}) {
    SCOPED_TRACE(secondFlags ? "second is a font" : "two files");
    Files({{Text(L".\\f1"), Text(L"a"), 0}, {Text(L".\\f2"), Text(L"b"), secondFlags}});
    ProgressTotal = 5;
    ResetProgressPercent();
    reported.clear();
    RemoveItemFiles();
    RemoveItemFolders();
    PruneEmptyFolders();
    std::vector<WPARAM> expected = {40, 60};
    if (!secondFlags) expected.push_back(80);
    EXPECT_EQ(expected, reported) << "a repeat of 40 is not shown again";
  }
  DestroyWindow(bar);
}

// The link fixture the build made: tree\link and swap\sub lead to target.
struct LinkFixture {
  std::wstring root = BuildPath(L"tests\\unit\\removal\\link-fixture");
  std::wstring tree = root + L"\\tree", link = tree + L"\\link", target = root + L"\\target";
  std::wstring swap = root + L"\\swap";
  LinkFixture() { CreateDirectoryW(target.c_str(), nullptr); }
  bool IsLink(const std::wstring& path) const {
    DWORD a = GetFileAttributesW(path.c_str());
    return a != INVALID_FILE_ATTRIBUTES && (a & FILE_ATTRIBUTE_REPARSE_POINT);
  }
};

// The systems that remove through handles (Vista on), NT before Vista
// (deletion by name, the folders held all the same), and the 9x family
// (no folder handles, no links): none of them removes through a link in the
// middle of a path, whether the path is a listed file's, a folder item's or a
// tree's. What the path names beside the link goes.
TEST_F(FolderPhases, LinkInTheMiddleOfAPathIsNeverPassed) {
  LinkFixture fx;
  ASSERT_TRUE(fx.IsLink(fx.link)) << "the build makes the link";
  SetInstallDir(fx.tree);
  struct {
    const char* name;
    bool nt;
    bool handles;
  } systems[] = {{"VistaOn", true, true}, {"NtBeforeVista", true, false}, {"NineX", false, false}};
  for (const auto& system : systems) {
    SCOPED_TRACE(system.name);
    NtPlatform = system.nt;
    FailCall<&SystemOperations::SetFileInformationByHandle> noDispose(
        system.handles ? 1000000 : 1, FALSE, ERROR_CALL_NOT_IMPLEMENTED, -1);
    for (const wchar_t* folder : {L"\\bin", L"\\Shortcuts", L"\\Shortcuts\\App", L"\\App"})
      CreateDirectoryW((fx.target + folder).c_str(), nullptr);
    for (const wchar_t* file : {L"\\bin\\core.dll", L"\\Shortcuts\\App\\App.lnk", L"\\App\\data.txt"})
      ASSERT_TRUE(WriteTextFile(fx.target + file, "behind the link"));
    CreateDirectoryW((fx.tree + L"\\own").c_str(), nullptr);
    ASSERT_TRUE(WriteTextFile(fx.tree + L"\\own\\own.dll", "listed"));

    Files({{Text(L".\\link\\bin"), Text(L"core.dll"), 0},
           {Text(fx.link + L"\\bin"), Text(L"core.dll"), 0},
           {Text(L".\\own"), Text(L"own.dll"), 0}});
    Items({{1, Text(fx.link + L"\\Shortcuts\\App"), Text(L""), Text(L"App.lnk")}});
    Trees({L"link\\App\\*.*"});
    RemoveListedFiles();
    RemoveFolderTrees();
    RemoveItemFiles();
    RemoveItemFolders();
    PruneEmptyFolders();

    EXPECT_TRUE(FileExists(fx.target + L"\\bin\\core.dll")) << "a listed file's folder";
    EXPECT_TRUE(FileExists(fx.target + L"\\Shortcuts\\App\\App.lnk")) << "a folder item";
    EXPECT_TRUE(FileExists(fx.target + L"\\App\\data.txt")) << "a tree";
    EXPECT_TRUE(FolderExists(fx.target + L"\\App"));
    EXPECT_TRUE(fx.IsLink(fx.link));
    EXPECT_FALSE(FolderExists(fx.tree + L"\\own")) << "the file beside the link went";
  }
}

// A subfolder swapped for a link after the listing named it (the listing
// shows swap\sub, the build's link, as the plain folder it was), and a folder
// renamed while the walk holds it: the walk never cleans what a link leads
// to, and goes on in its own folder.
TEST_F(FolderPhases, TreeWalkNeverEntersALinkSwappedIn) {
  enum When { kAfterListing, kWhileHeld };
  struct {
    const char* name;
    When when;
  } cases[] = {{"AfterListing", kAfterListing}, {"WhileHeld", kWhileHeld}};
  static LinkFixture fx;
  static std::wstring real, away;
  static When when;
  static int renamed;
  static decltype(SystemApiTable.NtQueryDirectoryFile) list;
  static decltype(SystemApiTable.NtCreateFile) open;
  real = fx.swap + L"\\real", away = fx.swap + L"\\away";
  ASSERT_TRUE(fx.IsLink(fx.swap + L"\\sub")) << "the build makes the link";
  SetInstallDir(fx.root);

  struct Race {
    // The listing from before the swap: sub was a plain folder.
    static NTSTATUS WINAPI Listed(HANDLE a, HANDLE b, PIO_APC_ROUTINE c, PVOID d, PIO_STATUS_BLOCK e,
                                  PVOID buffer, ULONG g, FILE_INFORMATION_CLASS h, BOOLEAN i,
                                  PUNICODE_STRING j, BOOLEAN k) {
      NTSTATUS status = list(a, b, c, d, e, buffer, g, h, i, j, k);
      if (status < 0 || when != kAfterListing) return status;
      for (BYTE* at = static_cast<BYTE*>(buffer);;) {
        auto* entry = reinterpret_cast<FILE_DIRECTORY_INFORMATION*>(at);
        if (entry->FileNameLength == 6 && !memcmp(entry->FileName, L"sub", 6))
          entry->FileAttributes &= ~static_cast<ULONG>(FILE_ATTRIBUTE_REPARSE_POINT);
        if (!entry->NextEntryOffset) break;
        at += entry->NextEntryOffset;
      }
      return status;
    }
    // Right after the walk opened "real", something tries to rename it.
    static NTSTATUS WINAPI Opened(PHANDLE a, ACCESS_MASK b, POBJECT_ATTRIBUTES c, PIO_STATUS_BLOCK d,
                                  PLARGE_INTEGER e, ULONG f, ULONG g, ULONG h, ULONG i, PVOID j, ULONG k) {
      NTSTATUS status = open(a, b, c, d, e, f, g, h, i, j, k);
      const UNICODE_STRING* name = c->ObjectName;
      if (status >= 0 && when == kWhileHeld && name->Length == 8 && !memcmp(name->Buffer, L"real", 8) &&
          MoveFileW(real.c_str(), away.c_str()))
        ++renamed;
      return status;
    }
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    when = c.when;
    renamed = 0;
    CreateDirectoryW(real.c_str(), nullptr);
    ASSERT_TRUE(WriteTextFile(real + L"\\own.txt", "in the tree"));
    ASSERT_TRUE(WriteTextFile(fx.swap + L"\\top.txt", "in the tree"));
    ASSERT_TRUE(WriteTextFile(fx.target + L"\\keep.txt", "behind the link"));
    {
      list = SystemApiTable.NtQueryDirectoryFile;
      open = SystemApiTable.NtCreateFile;
      ScopedApi<&SystemOperations::NtQueryDirectoryFile> listing(Race::Listed);
      ScopedApi<&SystemOperations::NtCreateFile> opening(Race::Opened);
      Trees({L"swap\\*.*"});
      RemoveFolderTrees();
    }
    EXPECT_TRUE(FileExists(fx.target + L"\\keep.txt")) << "the walk cleaned the link's target";
    EXPECT_FALSE(FileExists(fx.swap + L"\\top.txt")) << "the walk lost its own folder";
    EXPECT_TRUE(fx.IsLink(fx.swap + L"\\sub"));
    if (c.when == kWhileHeld) {
      EXPECT_EQ(0, renamed) << "the folder the walk held was renamed";
      EXPECT_FALSE(FolderExists(real)) << "the held folder is walked and goes";
    }

    for (const std::wstring& folder : {real, away}) {
      DeleteFileW((folder + L"\\own.txt").c_str());
      RemoveDirectoryW(folder.c_str());
    }
    DeleteFileW((fx.swap + L"\\top.txt").c_str());
  }
}

// A pattern matches the long name only: the system's search also finds
// "user report.html" and "notes.htm_backup" for "*.htm" through their short
// names.
TEST_F(FolderPhases, TreePatternMatchesTheLongNameOnly) {
  const std::wstring logs = root_ / L"logs";
  Make(logs);
  for (const wchar_t* file : {L"\\old.htm", L"\\user report.html", L"\\notes.htm_backup"})
    ASSERT_TRUE(WriteTextFile(logs + file, "x"));
  WIN32_FIND_DATAW found;
  HANDLE search = FindFirstFileW((logs + L"\\*.htm").c_str(), &found);
  int systemMatches = 0;
  if (search != INVALID_HANDLE_VALUE) {
    do ++systemMatches;
    while (FindNextFileW(search, &found));
    FindClose(search);
  }
  EXPECT_EQ(3, systemMatches) << "the system's search matched no short names";
  Trees({L"logs\\*.htm"});
  RemoveFolderTrees();
  EXPECT_FALSE(FileExists(logs + L"\\old.htm"));
  EXPECT_TRUE(FileExists(logs + L"\\user report.html"));
  EXPECT_TRUE(FileExists(logs + L"\\notes.htm_backup"));
}

}  // namespace
