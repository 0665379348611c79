// A per-user installation from start to end, as an installer author makes it
// with the Windows builder: the application in the user's local application
// data (Programs\<name>), its Start-menu folder among the user's programs, a
// key under HKCU\Software, and the HKCU uninstall entry that register writes
// for a user-scope manifest. The system's list of programs (Wine's
// `uninstaller --list`) shows it; the uninstaller, whose manifest asks for the
// invoker's rights, removes it all with /Q, itself included.
#include <gtest/gtest.h>
#include <windows.h>
// After windows.h, which they build on.
#include <imagehlp.h>
#include <shlobj.h>

#include <algorithm>
#include <string>
#include <vector>

#include "builder/manifest/manifest.h"
#include "builder/stub/program_manifest.h"
#include "builder/stub/stub.h"
#include "tests/unit/support/test_support.h"

namespace {

using namespace testing_support;

const WCHAR kSessionManager[] = L"System\\CurrentControlSet\\Control\\Session Manager";
const WCHAR kPending[] = L"PendingFileRenameOperations";
const WCHAR kUninstallKeys[] = L"Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\";

std::wstring ShellFolder(int csidl) {
  WCHAR path[MAX_PATH] = {};
  return SUCCEEDED(SHGetFolderPathW(nullptr, csidl | CSIDL_FLAG_CREATE, nullptr, 0, path)) ? path
                                                                                          : L"";
}

// Runs a command line with its standard output and error going to `output`;
// the exit code, or -2 when it did not start, -3 when it did not end in time.
long RunCapturing(const std::wstring& commandLine, const std::wstring& output) {
  SECURITY_ATTRIBUTES inherit = {sizeof inherit, nullptr, TRUE};
  HANDLE file = CreateFileW(output.c_str(), GENERIC_WRITE, FILE_SHARE_READ, &inherit,
                            CREATE_ALWAYS, 0, nullptr);
  if (file == INVALID_HANDLE_VALUE) return -2;
  STARTUPINFOW startup = {};
  startup.cb = sizeof startup;
  startup.dwFlags = STARTF_USESTDHANDLES;
  startup.hStdInput = GetStdHandle(STD_INPUT_HANDLE);
  startup.hStdOutput = file;
  startup.hStdError = file;
  PROCESS_INFORMATION info;
  std::wstring line = commandLine;
  BOOL started = CreateProcessW(nullptr, &line[0], nullptr, nullptr, TRUE, 0, nullptr, nullptr,
                                &startup, &info);
  CloseHandle(file);
  if (!started) return -2;
  CloseHandle(info.hThread);
  long code = -3;
  if (WaitForSingleObject(info.hProcess, 120000) == WAIT_OBJECT_0) {
    DWORD exit = 0;
    GetExitCodeProcess(info.hProcess, &exit);
    code = static_cast<long>(exit);
  } else {
    TerminateProcess(info.hProcess, 1);
  }
  CloseHandle(info.hProcess);
  return code;
}

std::wstring Quoted(const std::wstring& text) { return L"\"" + text + L"\""; }

bool KeyExists(const std::wstring& path) {
  HKEY key;
  if (RegOpenKeyExW(HKEY_CURRENT_USER, path.c_str(), 0, KEY_READ, &key) != ERROR_SUCCESS)
    return false;
  RegCloseKey(key);
  return true;
}

// The raw restart list, which the uninstaller's self-removal adds to.
std::vector<BYTE> RawPending() {
  std::vector<BYTE> raw;
  HKEY key;
  if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, kSessionManager, 0, KEY_QUERY_VALUE, &key)) return raw;
  DWORD size = 0;
  if (RegQueryValueExW(key, kPending, nullptr, nullptr, nullptr, &size) == ERROR_SUCCESS) {
    raw.resize(size);
    RegQueryValueExW(key, kPending, nullptr, nullptr, raw.data(), &size);
  }
  RegCloseKey(key);
  return raw;
}

// How the system reads a program's manifest: its requested run level and
// its DPI awareness setting.
struct ManifestReading {
  bool read = false;
  ACTCTX_REQUESTED_RUN_LEVEL level = ACTCTX_RUN_LEVEL_UNSPECIFIED;
  std::wstring dpiAware;
};

ManifestReading ReadManifest(const std::wstring& program) {
  ManifestReading reading;
  ACTCTXW context = {};
  context.cbSize = sizeof context;
  context.dwFlags = ACTCTX_FLAG_RESOURCE_NAME_VALID;
  context.lpSource = program.c_str();
  context.lpResourceName = MAKEINTRESOURCEW(1);
  HANDLE handle = CreateActCtxW(&context);
  if (handle == INVALID_HANDLE_VALUE) return reading;
  ACTIVATION_CONTEXT_RUN_LEVEL_INFORMATION level = {};
  SIZE_T size = 0;
  reading.read = QueryActCtxW(0, handle, nullptr, RunlevelInformationInActivationContext, &level,
                              sizeof level, &size);
  reading.level = level.RunLevel;
  WCHAR value[32] = L"";
  if (QueryActCtxSettingsW(0, handle, L"http://schemas.microsoft.com/SMI/2005/WindowsSettings",
                           L"dpiAware", value, 32, &size))
    reading.dpiAware = value;
  ReleaseActCtx(handle);
  return reading;
}

// Checks the image's checksum as the system's imaging library computes it.
bool ChecksumIsRight(const std::wstring& image) {
  DWORD stored = 0, computed = 0;
  return MapFileAndCheckSumW(image.c_str(), &stored, &computed) == CHECKSUM_SUCCESS &&
         stored != 0 && stored == computed;
}

class PerUser : public ::testing::Test {
 protected:
  void SetUp() override {
    name_ = L"PerUserNotes" + std::to_wstring(GetCurrentProcessId());
    const std::wstring local = ShellFolder(CSIDL_LOCAL_APPDATA), programs = ShellFolder(CSIDL_PROGRAMS);
    ASSERT_FALSE(local.empty() || programs.empty());
    CreateDirectoryW((local + L"\\Programs").c_str(), nullptr);
    app_ = local + L"\\Programs\\" + name_;
    menu_ = programs + L"\\" + name_;
    key_ = L"Software\\" + name_;
    entry_ = kUninstallKeys + name_;
    pending_ = RawPending();
  }
  void TearDown() override {
    // What a failed run left, and the copy the self-removal scheduled.
    for (const std::wstring& file : {app_ + L"\\notes.exe", app_ + L"\\data\\notes.dat",
                                     app_ + L"\\uninstall.exe", menu_ + L"\\Notes.lnk"})
      DeleteFileW(file.c_str());
    for (const std::wstring& folder : {app_ + L"\\data", app_, menu_})
      RemoveDirectoryW(folder.c_str());
    RegDeleteTreeW(HKEY_CURRENT_USER, key_.c_str());
    RegDeleteTreeW(HKEY_CURRENT_USER, entry_.c_str());
    std::vector<BYTE> now = RawPending();
    if (now != pending_) {
      // Only the copies this test's runs scheduled: those listed before it
      // began are earlier tests', and stay with their names on the list.
      std::wstring names(reinterpret_cast<const WCHAR*>(now.data()), now.size() / 2);
      const std::wstring before(reinterpret_cast<const WCHAR*>(pending_.data()),
                                pending_.size() / 2);
      for (size_t at = 0; at < names.size();) {
        size_t end = names.find(L'\0', at);
        if (end == std::wstring::npos) end = names.size();
        std::wstring copy = names.substr(at, end - at);
        const bool listedBefore =
            !copy.empty() && before.find(copy + L'\0') != std::wstring::npos;
        if (copy.compare(0, 4, L"\\??\\") == 0) copy = copy.substr(4);
        if (!listedBefore && copy.find(L"_uins") != std::wstring::npos)
          for (int i = 0; i < 100 && !DeleteFileW(copy.c_str()) && FileExists(copy); ++i) Sleep(100);
        at = end + 1;
      }
      HKEY key;
      if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, kSessionManager, 0, KEY_SET_VALUE, &key) == 0) {
        if (pending_.empty())
          RegDeleteValueW(key, kPending);
        else
          RegSetValueExW(key, kPending, 0, REG_MULTI_SZ, pending_.data(),
                         static_cast<DWORD>(pending_.size()));
        RegCloseKey(key);
      }
    }
  }

  // Runs a command of the Windows builder; its output goes to work\<command>.txt.
  long Builder(const std::wstring& command, const std::wstring& arguments) {
    return RunCapturing(Quoted(BuildPath(L"builder\\uninstall-builder.exe")) + L" " + command +
                            L" " + arguments,
                        work_ / (command + L".txt"));
  }
  std::string Output(const std::wstring& step) const {
    return ReadTextFile(work_ / (step + L".txt"), "(no output)");
  }
  // The system's list of programs, one "key|||DisplayName" line each.
  std::string ListedPrograms() {
    RunCapturing(L"uninstaller.exe --list", work_ / L"list.txt");
    std::string text = ReadTextFile(work_ / L"list.txt");
    text.erase(std::remove(text.begin(), text.end(), '\r'), text.end());
    return text;
  }

  TempFolder work_;
  std::wstring name_, app_, menu_, key_, entry_;
  std::vector<BYTE> pending_;
};

TEST_F(PerUser, RegisteredListedAndRemovedWithTheUsersRights) {
  // The installation.
  ASSERT_TRUE(CreateDirectoryW(app_.c_str(), nullptr));
  ASSERT_TRUE(CreateDirectoryW((app_ + L"\\data").c_str(), nullptr));
  ASSERT_TRUE(WriteTextFile(app_ + L"\\notes.exe", std::string(3000, 'n')));
  ASSERT_TRUE(WriteTextFile(app_ + L"\\data\\notes.dat", "data"));
  ASSERT_TRUE(CreateDirectoryW(menu_.c_str(), nullptr));
  ASSERT_TRUE(WriteTextFile(menu_ + L"\\Notes.lnk", "link"));
  HKEY key;
  ASSERT_EQ(ERROR_SUCCESS, RegCreateKeyExW(HKEY_CURRENT_USER, key_.c_str(), 0, nullptr, 0,
                                           KEY_WRITE, nullptr, &key, nullptr));
  RegSetValueExW(key, L"LastFile", 0, REG_SZ, reinterpret_cast<const BYTE*>(L"a.txt"), 12);
  RegCloseKey(key);

  // The manifest, as the authoring guide makes it: the rest by hand, the
  // files scanned, the uninstall entry registered, then checked and built.
  const std::string n = Narrow(name_);
  ASSERT_TRUE(WriteTextFile(work_ / L"rest.json", R"({
    "folder-items": [{"folder": "#Programs#\\)" + n + R"(", "item": "Notes.lnk"}],
    "registry": [{"root": "HKCU", "path": "Software\\)" + n + R"("}]})"));
  const std::wstring manifest = Quoted(work_ / L"manifest.json");
  ASSERT_EQ(0, Builder(L"scan", Quoted(app_) + L" --scope user --application " + name_ +
                                    L" --merge " + Quoted(work_ / L"rest.json") + L" -o " + manifest))
      << Output(L"scan");
  ASSERT_EQ(0, Builder(L"register", manifest + L" --install-dir " + Quoted(app_) + L" --key " +
                                        name_ + L" --staged " + Quoted(app_) +
                                        L" --add-to-manifest -o " + Quoted(work_ / L"entry.reg")))
      << Output(L"register");
  EXPECT_EQ(0, Builder(L"check", L"--strict " + manifest)) << Output(L"check");
  const std::wstring uninstaller = app_ + L"\\uninstall.exe";
  ASSERT_EQ(0, Builder(L"build", Quoted(UninstallerPath()) + L" " + manifest +
                                     L" -o " + Quoted(uninstaller)))
      << Output(L"build");
  builder::Manifest written = builder::ParseManifest(ReadTextFile(work_ / L"manifest.json"));
  EXPECT_EQ(builder::Scope::kUser, written.scope);

  // The built program asks for the invoker's rights, as the system reads its
  // manifest, and stays aware of the screen's DPI; its checksum is right.
  ManifestReading reading = ReadManifest(uninstaller);
  ASSERT_TRUE(reading.read) << "error " << GetLastError();
  EXPECT_EQ(ACTCTX_RUN_LEVEL_AS_INVOKER, reading.level);
  EXPECT_EQ(L"true", reading.dpiAware);
  std::vector<uint8_t> stub = builder::ReadFileBytes(Narrow(UninstallerPath()));
  std::vector<uint8_t> built = builder::ReadFileBytes(Narrow(uninstaller));
  ASSERT_GT(built.size(), stub.size());
  builder::WriteFileBytes(Narrow(work_ / L"image.exe"),
                          std::vector<uint8_t>(built.begin(), built.begin() + stub.size()));
  EXPECT_TRUE(ChecksumIsRight(work_ / L"image.exe"));
  EXPECT_TRUE(ChecksumIsRight(UninstallerPath())) << "the stub as stamped";
  // dump says the scope, and its manifest builds the same file.
  ASSERT_EQ(0, Builder(L"dump", Quoted(uninstaller) + L" -o " + Quoted(work_ / L"dumped.json")))
      << Output(L"dump");
  EXPECT_EQ(builder::Scope::kUser,
            builder::ParseManifest(ReadTextFile(work_ / L"dumped.json")).scope);
  ASSERT_EQ(0, Builder(L"build", Quoted(UninstallerPath()) + L" " + Quoted(work_ / L"dumped.json") +
                                     L" -o " + Quoted(work_ / L"again.exe")))
      << Output(L"build");
  EXPECT_TRUE(built == builder::ReadFileBytes(Narrow(work_ / L"again.exe")));

  // The entry goes under HKCU, where the list of programs finds it.
  ASSERT_EQ(0, RunCapturing(L"reg.exe import " + Quoted(work_ / L"entry.reg"), work_ / L"import.txt"))
      << ReadTextFile(work_ / L"import.txt");
  ASSERT_TRUE(KeyExists(entry_));
  const std::string listed = n + "|||" + n + "\n";
  EXPECT_NE(std::string::npos, ListedPrograms().find(listed)) << ListedPrograms();

  EXPECT_EQ(0, RunProgram(Quoted(uninstaller) + L" /Q"));
  for (int i = 0; i < 200 && FolderExists(app_); ++i) Sleep(100);
  EXPECT_FALSE(FolderExists(app_)) << "the application's folder, with the uninstaller";
  EXPECT_FALSE(FolderExists(menu_));
  EXPECT_FALSE(KeyExists(key_));
  EXPECT_FALSE(KeyExists(entry_));
  EXPECT_EQ(std::string::npos, ListedPrograms().find(listed));
  EXPECT_TRUE(FolderExists(ShellFolder(CSIDL_PROGRAMS)));
}

// A machine-scope build of the same stub keeps the stub's bytes, its manifest
// (requireAdministrator, see the resources test) among them, byte for byte.
TEST_F(PerUser, AMachineScopeBuildKeepsTheStubsManifest) {
  std::vector<uint8_t> stub = builder::ReadFileBytes(Narrow(UninstallerPath()));
  ASSERT_EQ(1u, builder::FindProgramManifests(stub).size());
  std::vector<uint8_t> machine = builder::BuildUninstaller(stub, {0}, "stub",
                                                           builder::Scope::kMachine);
  ASSERT_EQ(stub.size() + 1, machine.size());
  EXPECT_TRUE(std::equal(stub.begin(), stub.end(), machine.begin()));

  // The user-scope build differs from it in the level's bytes and the checksum alone.
  std::vector<uint8_t> user = builder::BuildUninstaller(stub, {0}, "stub", builder::Scope::kUser);
  ASSERT_EQ(machine.size(), user.size());
  size_t differing = 0;
  for (size_t i = 0; i < user.size(); ++i) differing += user[i] != machine[i];
  EXPECT_GT(differing, 0u);
  EXPECT_LE(differing, 20u + 4u);
}

}  // namespace
