#include "tests/e2e/driver/sample_installation.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "builder/manifest/manifest.h"
#include "builder/manifest/payload_writer.h"
#include "builder/stub/stub.h"

namespace e2e {

using testing_support::BuildPath;
using testing_support::FileExists;
using testing_support::FolderExists;
using testing_support::Narrow;
using testing_support::UninstallerPath;
using testing_support::WriteTextFile;

namespace {

const wchar_t kSharedDlls[] = L"Software\\Microsoft\\Windows\\CurrentVersion\\SharedDLLs";
// Ends in a backslash because the entry's own name is appended directly.
const wchar_t kUninstallKeys[] = L"Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\";

// The process id separates test processes running at once, the counter separates calls within one
// process, and the tick count helps when a process id is used again.
std::wstring UniqueTag() {
  static unsigned counter = 0;
  wchar_t tag[48];
  swprintf(tag, 48, L"%lu-%u-%lu", GetCurrentProcessId(), ++counter, GetTickCount());
  return tag;
}

// Creates one level only, so callers make parents first. ADD_FAILURE is used because GoogleTest's
// fatal assertions do not compile in a constructor or in a function that returns a value, and it
// lets the caller carry on.
void MakeFolder(const std::wstring& path) {
  if (!CreateDirectoryW(path.c_str(), nullptr))
    ADD_FAILURE() << "cannot create " << Narrow(path) << ": error " << GetLastError();
}

void MakeFile(const std::wstring& path) {
  if (!WriteTextFile(path, "content of " + Narrow(path)))
    ADD_FAILURE() << "cannot create " << Narrow(path) << ": error " << GetLastError();
}

// The attribute comes after the content, since a file that is already read-only cannot be opened
// for writing.
void MakeReadOnlyFile(const std::wstring& path) {
  MakeFile(path);
  SetFileAttributesW(path.c_str(), FILE_ATTRIBUTE_READONLY);
}

bool IsReadOnly(const std::wstring& path) {
  DWORD a = GetFileAttributesW(path.c_str());
  // INVALID_FILE_ATTRIBUTES has every bit set, so without the first test a missing file would
  // count as read-only. A true result therefore also proves that the path exists.
  return a != INVALID_FILE_ATTRIBUTES && (a & FILE_ATTRIBUTE_READONLY);
}

// RegCreateKeyExW creates missing keys along the path too, so callers need not make the parents.
// The size written is in bytes and includes the terminating null: "1.0" takes (3 + 1) * 2 = 8.
void SetValue(const std::wstring& key, const std::wstring& name, const std::wstring& data) {
  HKEY handle;
  LONG r = RegCreateKeyExW(HKEY_CURRENT_USER, key.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr,
                           &handle, nullptr);
  if (r == ERROR_SUCCESS) {
    r = RegSetValueExW(handle, name.c_str(), 0, REG_SZ, reinterpret_cast<const BYTE*>(data.c_str()),
                       static_cast<DWORD>((data.size() + 1) * sizeof(wchar_t)));
    RegCloseKey(handle);
  }
  if (r != ERROR_SUCCESS) ADD_FAILURE() << "cannot write " << Narrow(key) << ": error " << r;
}

bool KeyExists(const std::wstring& key) {
  HKEY handle;
  if (RegOpenKeyExW(HKEY_CURRENT_USER, key.c_str(), 0, KEY_READ, &handle) != ERROR_SUCCESS)
    return false;
  RegCloseKey(handle);
  return true;
}

bool ValueExists(const std::wstring& key, const std::wstring& name) {
  HKEY handle;
  if (RegOpenKeyExW(HKEY_CURRENT_USER, key.c_str(), 0, KEY_READ, &handle) != ERROR_SUCCESS)
    return false;
  // With null for type, data and size the query only reports whether the value is there.
  LONG r = RegQueryValueExW(handle, name.c_str(), nullptr, nullptr, nullptr, nullptr);
  RegCloseKey(handle);
  return r == ERROR_SUCCESS;
}

// Gives 0xFFFFFFFF when the key cannot be opened, so a result of 0 means that the key still exists
// and holds no values.
DWORD ValueCount(const std::wstring& key) {
  HKEY handle;
  DWORD count = 0xFFFFFFFF;
  if (RegOpenKeyExW(HKEY_CURRENT_USER, key.c_str(), 0, KEY_READ, &handle) != ERROR_SUCCESS)
    return count;
  RegQueryInfoKeyW(handle, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, &count, nullptr,
                   nullptr, nullptr, nullptr);
  RegCloseKey(handle);
  return count;
}

// Silent when the key or value is missing, since a completed run has already removed the count it
// lowered to 0.
void DeleteSharedCount(const std::wstring& path) {
  HKEY handle;
  if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, kSharedDlls, 0, KEY_ALL_ACCESS, &handle) != ERROR_SUCCESS)
    return;
  RegDeleteValueW(handle, path.c_str());
  RegCloseKey(handle);
}

std::string U8(const std::wstring& text) { return Narrow(text); }

// Paths and names inside the installation.
const wchar_t kStartMenu[] = L"Start Menu\\Programs";
const wchar_t kQuickLaunch[] = L"Quick Launch";
const wchar_t kBulkItems[] = L"Bulk Items";

}  // namespace

// Exceptions from the builder become a test failure here. FAIL ends this function only, not the
// test that called it, so a test that must stop has to check for the fatal failure itself.
void OwnPayload::Build(const std::string& manifestText) {
  try {
    builder::Manifest manifest = builder::ParseManifest(manifestText);
    builder::WriteFileBytes(Narrow(uninstaller()),
                            builder::BuildUninstaller(SampleInstallation::Stub(),
                                                      builder::WritePayload(manifest),
                                                      "uninstall.exe"));
  } catch (const std::exception& e) {
    FAIL() << e.what();
  }
}

// Works on its own copy of the options, so settings the caller made are kept and extended. The
// tool is copied but not listed, which means ExpectUninstalled requires it to be still there after
// the run.
InstallationOptions WithMarkedCommandAndPage(InstallationOptions options) {
  options.copies.push_back({L"tests\\unit\\driver\\record_tool.exe", L"record tool.exe", false, {}});
  options.command = L"\"record tool.exe\"";
  options.closingPage = true;
  return options;
}

// Any failure to open the record counts as "(not run)", so call this once the command has had time
// to write it.
std::string RecordedCommandLine(const SampleInstallation& app) {
  const std::wstring record = app.folder() + L"\\record.txt";
  HANDLE file = CreateFileW(record.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                            0, nullptr);
  if (file == INVALID_HANDLE_VALUE) return "(not run)";
  // The record is read as two-byte characters, at most 2048 of them. The byte count is halved to
  // get the length, and without a line feed find gives npos, so substr keeps the whole text.
  std::wstring text(2048, L'\0');
  DWORD got = 0;
  ReadFile(file, &text[0], static_cast<DWORD>(text.size() * 2), &got, nullptr);
  CloseHandle(file);
  text.resize(got / 2);
  return Narrow(text.substr(0, text.find(L'\n')));
}

bool SetSharedCount(const std::wstring& path, DWORD count, REGSAM view) {
  HKEY handle;
  if (RegCreateKeyExW(HKEY_LOCAL_MACHINE, kSharedDlls, 0, nullptr, 0, KEY_ALL_ACCESS | view, nullptr,
                      &handle, nullptr) != ERROR_SUCCESS)
    return false;
  LONG r = RegSetValueExW(handle, path.c_str(), 0, REG_DWORD, reinterpret_cast<const BYTE*>(&count),
                          sizeof count);
  RegCloseKey(handle);
  return r == ERROR_SUCCESS;
}

long SharedCount(const std::wstring& path, REGSAM view) {
  HKEY handle;
  if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, kSharedDlls, 0, KEY_READ | view, &handle) != ERROR_SUCCESS)
    return -1;
  DWORD count = 0, size = sizeof count, type = 0;
  LONG r = RegQueryValueExW(handle, path.c_str(), nullptr, &type, reinterpret_cast<BYTE*>(&count),
                            &size);
  RegCloseKey(handle);
  return r == ERROR_SUCCESS ? static_cast<long>(count) : -1;
}

// root_ and key_ are members, so both exist before this body derives paths from them. Make has to
// come before Build, which writes the uninstaller into the folder Make creates, and the messages
// have to be final before Build puts them into the manifest.
SampleInstallation::SampleInstallation(const InstallationOptions& options)
    : options_(options), tag_(UniqueTag()) {
  app_ = root_ / L"My App";
  common_ = root_ / L"Common Files";
  uninstaller_ = app_ + L"\\uninstall.exe";
  uninstallEntry_ = std::wstring(kUninstallKeys) + L"E2E App " + tag_;
  // The position in this array is the message number that message(), Formatted() and the tests
  // use, so entries must not be reordered. A switched-off question stays in place as an empty
  // string to keep the later numbers.
  const wchar_t* texts[16] = {
      L"E2E Uninstall ",  // the tag follows: every run's windows are its own
      L"Remove My App and all of its components?",
      L"My App was removed from your computer.",
      L"&Yes",
      L"Yes to &All",
      L"&No",
      L"N&o to All",
      L"Not enough memory to read %s.",
      L"The uninstall data in %s is damaged.",
      options.askReadOnly ? L"%s is read-only. Remove it anyway?" : L"",
      options.askShared ? L"%s may be used by other programs. Remove it anyway?" : L"",
      L"Removing files...",
      L"Removing shortcuts...",
      L"Removing folders...",
      L"Removing registry entries...",
      L"My App is still running. Close it, then press Retry.",
  };
  for (int i = 0; i < 16; ++i) messages_[i] = texts[i];
  messages_[0] += tag_ + options.captionSuffix;
  if (options.emptyCompletion) messages_[2].clear();
  Make();
  Build();
}

// Takes back what lies outside root_ and key_: the two machine-wide counts and the uninstall
// entry. A cancelled or incomplete run leaves the entry in place, and after a complete one these
// calls find nothing to delete.
SampleInstallation::~SampleInstallation() {
  DeleteSharedCount(common_ + L"\\shared.dll");
  DeleteSharedCount(common_ + L"\\kept.dll");
  RegDeleteTreeW(HKEY_CURRENT_USER, uninstallEntry_.c_str());
  RegDeleteKeyW(HKEY_CURRENT_USER, uninstallEntry_.c_str());
}

std::wstring SampleInstallation::Formatted(int index, const std::wstring& argument) const {
  std::wstring text = messages_[index];
  size_t at = text.find(L"%s");
  if (at != std::wstring::npos) text.replace(at, 2, argument);
  return text;
}

std::wstring SampleInstallation::readOnlyFile(int k) const {
  return app_ + L"\\data\\ro" + std::to_wstring(k) + L".dat";
}

// Each folder is made before anything inside it, because neither MakeFolder nor MakeFile creates
// parents.
void SampleInstallation::Make() {
  MakeFolder(app_);
  for (const auto& copy : options_.copies)
    if (!CopyFileW(BuildPath(copy.source).c_str(), (app_ + L"\\" + copy.name).c_str(), FALSE))
      ADD_FAILURE() << "cannot copy " << Narrow(copy.source) << ": error " << GetLastError();
  // The mark's path is quoted inside the command so that a temporary folder with spaces in its
  // name still works.
  if (options_.closingPage &&
      !WriteTextFile(ClosingPage(), "@echo opened> \"" + Narrow(pageMark()) + "\"\r\n"))
    ADD_FAILURE() << "cannot write the closing page";
  MakeFile(app_ + L"\\app.exe");
  MakeFile(app_ + L"\\readme.txt");
  MakeFile(app_ + L"\\user notes.txt");  // the user's own: stays
  MakeFolder(app_ + L"\\bin");
  MakeFile(app_ + L"\\bin\\core.dll");
  MakeFolder(app_ + L"\\data");
  for (int k = 0; k < options_.readOnlyFiles; ++k) MakeReadOnlyFile(readOnlyFile(k));
  MakeFolder(app_ + L"\\plugins");  // listed as a folder, empty
  MakeFolder(app_ + L"\\cache");    // the folder tree
  MakeFile(app_ + L"\\cache\\index.tmp");
  MakeFolder(app_ + L"\\cache\\thumbs");
  MakeFile(app_ + L"\\cache\\thumbs\\1.tmp");
  if (options_.bulkFiles) MakeFolder(app_ + L"\\bulk");
  for (int k = 0; k < options_.bulkFiles; ++k)
    MakeFile(app_ + L"\\bulk\\f" + std::to_wstring(k) + L".dat");

  MakeFolder(common_);
  MakeFile(common_ + L"\\shared.dll");
  MakeFile(common_ + L"\\kept.dll");
  // The two counts show both outcomes in one run: 1 goes down to 0 and the file is removed, 2 goes
  // down to 1 and the file stays.
  if (!SetSharedCount(common_ + L"\\shared.dll", 1) || !SetSharedCount(common_ + L"\\kept.dll", 2))
    ADD_FAILURE() << "cannot write the SharedDLLs counts";

  // A shortcut two levels below a folder that holds another one, and a second
  // folder beside a user's shortcut.
  std::wstring menu = root_ / kStartMenu;
  MakeFolder(root_ / L"Start Menu");
  MakeFolder(menu);
  // This file keeps the Programs folder from becoming empty when the shortcut folders below it are
  // removed.
  MakeFile(menu + L"\\other.lnk");
  MakeFolder(menu + L"\\My App");
  MakeFolder(menu + L"\\My App\\Tools");
  MakeFile(menu + L"\\My App\\Tools\\My App.lnk");
  MakeFolder(root_ / kQuickLaunch);
  // Likewise keeps the Quick Launch folder in use once the My App folder beside it is gone.
  MakeFile(root_ / kQuickLaunch + L"\\user.lnk");
  MakeFolder(root_ / kQuickLaunch + L"\\My App");
  if (options_.bulkItems) MakeFolder(root_ / kBulkItems);
  for (int k = 0; k < options_.bulkItems; ++k)
    MakeFile(root_ / kBulkItems + L"\\i" + std::to_wstring(k) + L".lnk");

  const std::wstring key = key_.path();
  SetValue(key + L"\\App", L"Version", L"1.0");
  // Also creates Sub on the way, so removing the App key has to reach several levels down.
  SetValue(key + L"\\App\\Sub\\Deeper", L"Level", L"3");
  SetValue(key + L"\\Settings", L"LastProject", L"C:\\work");
  SetValue(key + L"\\Settings", L"Theme", L"dark");  // not listed: stays
  for (int k = 0; k < options_.bulkValues; ++k)
    SetValue(key + L"\\Bulk", L"v" + std::to_wstring(k), L"x");
  SetValue(uninstallEntry_, L"DisplayName", L"My App");
  SetValue(uninstallEntry_, L"UninstallString", L"\"" + uninstaller_ + L"\"");
}

std::string SampleInstallation::Manifest() const {
  using nlohmann::json;
  json messages = json::array();
  for (const auto& text : messages_) messages.push_back(U8(text));

  auto file = [](const std::wstring& folder, const std::wstring& name, json flags) {
    return json{{"folder", U8(folder)}, {"name", U8(name)}, {"flags", flags}};
  };
  json files = json::array();
  files.push_back(file(L".", L"app.exe", json::array({"check-in-use"})));
  files.push_back(file(L".", L"readme.txt", json::array()));
  files.push_back(file(L".\\bin", L"core.dll", json::array()));
  for (int k = 0; k < options_.readOnlyFiles; ++k)
    files.push_back(file(L".\\data", L"ro" + std::to_wstring(k) + L".dat", json::array()));
  files.push_back(file(common_, L"shared.dll", json::array({"shared"})));
  files.push_back(file(common_, L"kept.dll", json::array({"shared"})));
  for (int k = 0; k < options_.bulkFiles; ++k)
    files.push_back(file(L".\\bulk", L"f" + std::to_wstring(k) + L".dat", json::array()));
  files.push_back(file(L".\\plugins", L"", json::array()));
  for (const auto& copy : options_.copies)
    if (copy.listed) files.push_back(file(L".", copy.name, json(copy.flags)));

  json items = json::array();
  items.push_back({{"depth", 1},
                   {"folder", U8(root_ / kStartMenu + L"\\My App\\Tools")},
                   {"second-folder", U8(root_ / kQuickLaunch + L"\\My App")},
                   {"item", "My App.lnk"}});
  for (int k = 0; k < options_.bulkItems; ++k)
    items.push_back({{"depth", 0},
                     {"folder", U8(root_ / kBulkItems)},
                     {"item", U8(L"i" + std::to_wstring(k) + L".lnk")}});

  const std::wstring key = key_.path();
  json registry = json::array();
  registry.push_back({{"root", "HKCU"}, {"path", U8(key + L"\\App")}});
  registry.push_back({{"root", "HKCU"}, {"path", U8(key + L"\\Settings\\\\LastProject")}});
  registry.push_back({{"root", "HKCU"}, {"path", U8(uninstallEntry_)}});
  for (int k = 0; k < options_.bulkValues; ++k)
    registry.push_back({{"root", "HKCU"}, {"path", U8(key + L"\\Bulk\\\\v" + std::to_wstring(k))}});

  json settings = {{"wait-for-command", options_.waitForCommand},
                   {"themed-controls", options_.themedControls},
                   {"command", U8(options_.command)},
                   {"page", U8(options_.closingPage ? ClosingPage() : L"")}};
  if (options_.commandTimeout) settings["command-timeout"] = options_.commandTimeout;
  json manifest = {{"messages", messages},
                   {"files", files},
                   {"folder-items", items},
                   {"registry", registry},
                   {"folder-trees", json::array({"cache\\*.*"})},
                   {"settings", settings}};
  return manifest.dump(2);
}

// The file is read on the first call and kept for the life of the process, so many tests share one
// read. Callers get a copy that they can alter without affecting the others.
std::vector<uint8_t> SampleInstallation::Stub() {
  static std::vector<uint8_t> stub;
  if (stub.empty()) stub = builder::ReadFileBytes(Narrow(UninstallerPath()));
  return stub;
}

void SampleInstallation::Build() {
  try {
    std::vector<uint8_t> stub = Stub();
    builder::Manifest manifest = builder::ParseManifest(Manifest());
    built_ = builder::BuildUninstaller(stub, builder::WritePayload(manifest), "uninstall.exe");
    // Computed from the plain stub rather than from built_, and kept so that tests can find where
    // the payload begins in the built bytes.
    stubLength_ = builder::LocatorOffset(stub, builder::FindLocator(stub, "uninstall.exe"));
  } catch (const std::exception& e) {
    ADD_FAILURE() << "cannot build the uninstaller: " << e.what();
    return;
  }
  if (!WriteUninstaller(built_)) ADD_FAILURE() << "cannot write " << Narrow(uninstaller_);
}

// Leaves built_ as it is, so a test can write altered bytes and still get at the original ones
// through built().
bool SampleInstallation::WriteUninstaller(const std::vector<uint8_t>& bytes) const {
  try {
    builder::WriteFileBytes(Narrow(uninstaller_), bytes);
  } catch (const std::exception& e) {
    ADD_FAILURE() << e.what();
    return false;
  }
  return true;
}

void SampleInstallation::ExpectUntouched() const {
  for (const wchar_t* name : {L"app.exe", L"readme.txt", L"user notes.txt", L"bin\\core.dll",
                              L"cache\\index.tmp", L"cache\\thumbs\\1.tmp"})
    EXPECT_TRUE(FileExists(app_ + L"\\" + name)) << Narrow(name);
  for (const auto& copy : options_.copies)
    EXPECT_TRUE(FileExists(app_ + L"\\" + copy.name)) << Narrow(copy.name);
  EXPECT_TRUE(FolderExists(app_ + L"\\plugins"));
  // IsReadOnly covers both existence and attribute, so a file that stayed but lost its read-only
  // flag fails here.
  for (int k = 0; k < options_.readOnlyFiles; ++k)
    EXPECT_TRUE(IsReadOnly(readOnlyFile(k))) << Narrow(readOnlyFile(k));
  for (int k = 0; k < options_.bulkFiles; ++k)
    EXPECT_TRUE(FileExists(app_ + L"\\bulk\\f" + std::to_wstring(k) + L".dat")) << k;
  EXPECT_TRUE(FileExists(common_ + L"\\shared.dll"));
  EXPECT_TRUE(FileExists(common_ + L"\\kept.dll"));
  EXPECT_EQ(1, SharedCount(common_ + L"\\shared.dll"));
  EXPECT_EQ(2, SharedCount(common_ + L"\\kept.dll"));
  EXPECT_TRUE(FileExists(root_ / kStartMenu + L"\\My App\\Tools\\My App.lnk"));
  EXPECT_TRUE(FolderExists(root_ / kQuickLaunch + L"\\My App"));
  for (int k = 0; k < options_.bulkItems; ++k)
    EXPECT_TRUE(FileExists(root_ / kBulkItems + L"\\i" + std::to_wstring(k) + L".lnk")) << k;
  const std::wstring key = key_.path();
  EXPECT_TRUE(ValueExists(key + L"\\App\\Sub\\Deeper", L"Level"));
  EXPECT_TRUE(ValueExists(key + L"\\Settings", L"LastProject"));
  EXPECT_TRUE(ValueExists(key + L"\\Settings", L"Theme"));
  // Make creates the Bulk key only when there are bulk values. Without this condition ValueCount
  // would return 0xFFFFFFFF for the missing key and the comparison would fail.
  if (options_.bulkValues) {
    EXPECT_EQ(static_cast<DWORD>(options_.bulkValues), ValueCount(key + L"\\Bulk"));
  }
  EXPECT_TRUE(KeyExists(uninstallEntry_));
}

// Leaves the read-only files and their data folder to ExpectReadOnly, because their fate depends
// on how the questions were answered.
void SampleInstallation::ExpectUninstalled(bool runIncomplete) const {
  // Listed files and the folders they leave empty.
  for (const wchar_t* name : {L"app.exe", L"readme.txt", L"bin\\core.dll"})
    EXPECT_FALSE(FileExists(app_ + L"\\" + name)) << Narrow(name);
  // Listed and present must differ: a listed copy has to be gone, an unlisted one has to be there.
  for (const auto& copy : options_.copies)
    EXPECT_NE(copy.listed, FileExists(app_ + L"\\" + copy.name)) << Narrow(copy.name);
  EXPECT_FALSE(FolderExists(app_ + L"\\bin")) << "pruned when empty";
  EXPECT_FALSE(FolderExists(app_ + L"\\plugins")) << "a listed folder";
  // Holds for a sample without bulk files too, since the folder was then not created.
  EXPECT_FALSE(FolderExists(app_ + L"\\bulk"));
  for (int k = 0; k < options_.bulkFiles; ++k)
    EXPECT_FALSE(FileExists(app_ + L"\\bulk\\f" + std::to_wstring(k) + L".dat")) << k;
  // The shared DLLs: the one counted down to 0 goes with its count; the other
  // counts down and stays, its count given back by a run that ended 1603.
  EXPECT_FALSE(FileExists(common_ + L"\\shared.dll"));
  // -1 means that the value is gone; a count left behind at 0 would fail.
  EXPECT_EQ(-1, SharedCount(common_ + L"\\shared.dll"));
  EXPECT_TRUE(FileExists(common_ + L"\\kept.dll"));
  EXPECT_EQ(runIncomplete ? 2 : 1, SharedCount(common_ + L"\\kept.dll"));
  // The folder tree, whole.
  EXPECT_FALSE(FolderExists(app_ + L"\\cache"));
  // Folder items: the item, its folder and one parent; the second folder;
  // folders that still hold a user's files stay.
  EXPECT_FALSE(FolderExists(root_ / kStartMenu + L"\\My App"));
  EXPECT_TRUE(FileExists(root_ / kStartMenu + L"\\other.lnk"));
  EXPECT_FALSE(FolderExists(root_ / kQuickLaunch + L"\\My App"));
  EXPECT_TRUE(FileExists(root_ / kQuickLaunch + L"\\user.lnk"));
  EXPECT_FALSE(FolderExists(root_ / kBulkItems));
  // Registry: a whole key, one value beside an unlisted one, the uninstall entry.
  const std::wstring key = key_.path();
  EXPECT_FALSE(KeyExists(key + L"\\App"));
  EXPECT_FALSE(ValueExists(key + L"\\Settings", L"LastProject"));
  EXPECT_TRUE(ValueExists(key + L"\\Settings", L"Theme"));
  if (options_.bulkValues) {
    // Equal to 0 only if the emptied key still exists, so this also checks that the key itself was
    // not removed.
    EXPECT_EQ(0u, ValueCount(key + L"\\Bulk"));
  }
  EXPECT_TRUE(KeyExists(key)) << "the key above the listed ones stays";
  // The entry must exist exactly when the run was incomplete, so that the program can still be
  // uninstalled later.
  EXPECT_EQ(runIncomplete, KeyExists(uninstallEntry_));
  // The user's own file keeps the installation folder.
  EXPECT_TRUE(FileExists(app_ + L"\\user notes.txt"));
  EXPECT_TRUE(FolderExists(app_));
}

// Pass one element for each read-only file, as files beyond the vector's end are not checked. With
// {true, false}, ro0.dat must be gone, ro1.dat must still be read-only, and the data folder must
// stay because of it.
void SampleInstallation::ExpectReadOnly(const std::vector<bool>& removed) const {
  bool all = true;
  for (size_t k = 0; k < removed.size(); ++k) {
    std::wstring path = readOnlyFile(static_cast<int>(k));
    if (removed[k]) {
      EXPECT_FALSE(FileExists(path)) << Narrow(path) << " should be gone";
    } else {
      all = false;
      EXPECT_TRUE(IsReadOnly(path)) << Narrow(path) << " should stay, read-only";
    }
  }
  EXPECT_EQ(!all, FolderExists(app_ + L"\\data")) << "pruned only when emptied";
}

}  // namespace e2e
