// COM server unregistration against real servers built by these tests: the
// system's registration tool under Wine, the in-process call, and a server
// that faults inside DllUnregisterServer.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "base/process_state.h"
#include "removal/com_server.h"
#include "tests/unit/removal/bounded_call.h"
#include "tests/unit/support/test_support.h"

namespace {

using testing_support::BoundedCall;
using testing_support::FailCall;
using testing_support::ScopedApi;
using testing_support::TempFolder;

struct Call {
  std::string entry, host, folder, errorMode;
};

// The calls the server at `server` recorded in "<server>.log".
std::vector<Call> RecordedCalls(const std::wstring& server) {
  std::vector<Call> calls;
  HANDLE h = CreateFileW((server + L".log").c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr,
                         OPEN_EXISTING, 0, nullptr);
  if (h == INVALID_HANDLE_VALUE) return calls;
  char text[8192];
  DWORD got = 0;
  ReadFile(h, text, sizeof text, &got, nullptr);
  CloseHandle(h);
  std::string all(text, got);
  size_t start = 0;
  for (size_t end; (end = all.find("\r\n", start)) != std::string::npos; start = end + 2) {
    std::string line = all.substr(start, end - start);
    std::vector<std::string> f;
    for (size_t a = 0, b;; a = b + 1) {
      b = line.find('|', a);
      f.push_back(line.substr(a, b == std::string::npos ? b : b - a));
      if (b == std::string::npos) break;
    }
    if (f.size() == 4) calls.push_back({f[0], f[1], f[2], f[3]});
  }
  return calls;
}

std::string Lower(std::string s) {
  for (char& c : s)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return s;
}

std::wstring CurrentFolder() {
  wchar_t buffer[MAX_PATH];
  DWORD n = GetCurrentDirectoryW(MAX_PATH, buffer);
  return std::wstring(buffer, n);
}

std::string ThisProgram() {
  char buffer[MAX_PATH];
  GetModuleFileNameA(nullptr, buffer, MAX_PATH);
  return buffer;
}

// The registration tool as its own process names itself: started from the
// system folder, which for an x86 program on 64-bit Windows is redirected to
// the 32-bit one (SysWOW64), where the tool of the server's own bitness is.
std::string SystemTool() {
  char buffer[MAX_PATH];
  BOOL wow64 = FALSE;
  IsWow64Process(GetCurrentProcess(), &wow64);
  if (!wow64 || !GetSystemWow64DirectoryA(buffer, MAX_PATH)) GetSystemDirectoryA(buffer, MAX_PATH);
  return std::string(buffer) + "\\regsvr32.exe";
}

// Each test gets a copy of a test server in a folder whose name holds a space,
// and runs with a known error mode and NtMajorAbove5 as it chooses.
class UnregisterComServerTest : public testing::Test {
 protected:
  void SetUp() override {
    savedFlag_ = NtMajorAbove5;
    savedMode_ = SetErrorMode(kOutsideMode);
    folder_ = folder / L"com server";
    ASSERT_TRUE(CreateDirectoryW(folder_.c_str(), nullptr));
  }
  void TearDown() override {
    NtMajorAbove5 = savedFlag_;
    SetErrorMode(savedMode_);
  }
  // Copies the built server into the test folder; returns its new path.
  std::wstring Install(const wchar_t* built) {
    std::wstring path = folder_ + L"\\" + built;
    EXPECT_TRUE(CopyFileW(testing_support::BuildPath(std::wstring(L"tests\\unit\\removal\\") + built)
                              .c_str(),
                          path.c_str(), FALSE));
    return path;
  }
  // Unregisters and checks what must hold after every path: the error mode
  // and the current folder are back, the library is released.
  void Unregister(const std::wstring& server) {
    std::wstring before = CurrentFolder();
    UnregisterComServer(server.c_str());
    EXPECT_EQ(GetErrorMode(), kOutsideMode);
    EXPECT_EQ(CurrentFolder(), before);
    EXPECT_EQ(GetModuleHandleW(server.c_str()), nullptr) << "the library is still loaded";
  }
  // The in-process call ran in the server's folder with the quiet error mode.
  void ExpectInProcessCall(const Call& call) {
    EXPECT_EQ(call.entry, "unregister");
    EXPECT_EQ(Lower(call.host), Lower(ThisProgram()));
    EXPECT_EQ(call.folder, testing_support::Narrow(folder_));
    EXPECT_EQ(call.errorMode, "8001");
  }

  static constexpr UINT kOutsideMode = SEM_NOGPFAULTERRORBOX;
  TempFolder folder;
  std::wstring folder_;
  bool savedFlag_ = false;
  UINT savedMode_ = 0;
};

std::wstring commandLine;  // the last command line RecordingCreateProcess saw

BOOL WINAPI RecordingCreateProcess(LPCWSTR app, LPWSTR line, LPSECURITY_ATTRIBUTES pa,
                                   LPSECURITY_ATTRIBUTES ta, BOOL inherit, DWORD flags, LPVOID env,
                                   LPCWSTR dir, LPSTARTUPINFOW si, LPPROCESS_INFORMATION pi) {
  commandLine = line;
  return CreateProcessW(app, line, pa, ta, inherit, flags, env, dir, si, pi);
}

// On NT 6 and later the tool does it, started by its full path with both
// paths quoted, and nothing runs in-process, whether the server then reports
// success or failure.
TEST_F(UnregisterComServerTest, ToolUnregistersOnNt6) {
  NtMajorAbove5 = true;
  ScopedApi<&SystemOperations::CreateProcess> record(RecordingCreateProcess);
  for (bool serverFails : {false, true}) {
    SCOPED_TRACE(serverFails ? "server reports failure" : "server succeeds");
    SetEnvironmentVariableW(L"UNINST_TEST_SERVER_FAILS", serverFails ? L"1" : nullptr);
    std::wstring server = Install(L"test_server.dll");
    DeleteFileW((server + L".log").c_str());

    Unregister(server);

    wchar_t tool[MAX_PATH];
    GetSystemDirectoryW(tool, MAX_PATH);
    EXPECT_EQ(commandLine, L"\"" + std::wstring(tool) + L"\\regsvr32.exe\" /u /s \"" + server + L"\"");
    std::vector<Call> calls = RecordedCalls(server);
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0].entry, "unregister");
    EXPECT_EQ(Lower(calls[0].host), Lower(SystemTool()));
  }
  SetEnvironmentVariableW(L"UNINST_TEST_SERVER_FAILS", nullptr);
}

// A server that broadcasts from its unregistration waits for every top-level
// window to answer, a hidden window of the unregistering thread included (as
// the owner window is the run's): the wait for the tool answers meanwhile. In
// process, the broadcast reaches that window on its own thread directly.
TEST_F(UnregisterComServerTest, ServerThatBroadcastsEnds) {
  for (bool tool : {true, false}) {
    SCOPED_TRACE(tool ? "by the registration tool" : "in process");
    NtMajorAbove5 = tool;
    std::wstring server = Install(L"test_broadcasting_server.dll");
    DeleteFileW((server + L".log").c_str());
    BoundedCall call([&] {
      HWND window = CreateWindowExW(0, L"STATIC", L"owner", WS_OVERLAPPEDWINDOW, 0, 0, 10, 10,
                                    nullptr, nullptr, nullptr, nullptr);
      UnregisterComServer(server.c_str());
      DestroyWindow(window);
    });
    ASSERT_TRUE(call.EndsWithin(30000)) << "the unregistration never ended";
    std::vector<Call> calls = RecordedCalls(server);
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(Lower(calls[0].host), Lower(tool ? SystemTool() : ThisProgram()));
  }
}

BOOL toolInherits;     // the handle inheritance StartExitWith259 was asked for
HANDLE startedProcess;  // StartExitWith259's own handle on the process it started

// Starts, in the tool's stead, a program that ends with exit code 259: the
// value of STILL_ACTIVE.
BOOL WINAPI StartExitWith259(LPCWSTR, LPWSTR, LPSECURITY_ATTRIBUTES pa, LPSECURITY_ATTRIBUTES ta,
                             BOOL inherit, DWORD flags, LPVOID env, LPCWSTR dir,
                             LPSTARTUPINFOW si, LPPROCESS_INFORMATION pi) {
  toolInherits = inherit;
  wchar_t system[MAX_PATH];
  GetSystemDirectoryW(system, MAX_PATH);
  std::wstring line = L"\"" + std::wstring(system) + L"\\cmd.exe\" /c exit 259";
  if (!CreateProcessW(nullptr, &line[0], pa, ta, inherit, flags, env, dir, si, pi)) return FALSE;
  DuplicateHandle(GetCurrentProcess(), pi->hProcess, GetCurrentProcess(), &startedProcess, 0,
                  FALSE, DUPLICATE_SAME_ACCESS);
  return TRUE;
}

// A tool that ends with exit code 259 has ended all the same: the wait is
// over when its process is, whatever code it left. The tool inherits none of
// the uninstaller's handles.
TEST_F(UnregisterComServerTest, ToolEndingWithStillActiveCode) {
  NtMajorAbove5 = true;
  ScopedApi<&SystemOperations::CreateProcess> start(StartExitWith259);
  toolInherits = TRUE;
  startedProcess = nullptr;
  std::wstring server = Install(L"test_server.dll");
  {
    BoundedCall call([&] { UnregisterComServer(server.c_str()); });
    EXPECT_TRUE(call.EndsWithin(20000)) << "the wait took exit code 259 for a running tool";
  }
  ASSERT_NE(startedProcess, nullptr) << "the stand-in did not start";
  EXPECT_EQ(WaitForSingleObject(startedProcess, 0), static_cast<DWORD>(WAIT_OBJECT_0));
  DWORD code = 0;
  EXPECT_TRUE(GetExitCodeProcess(startedProcess, &code));
  EXPECT_EQ(code, static_cast<DWORD>(STILL_ACTIVE)) << "the stand-in left another exit code";
  CloseHandle(startedProcess);
  EXPECT_FALSE(toolInherits);
  EXPECT_TRUE(RecordedCalls(server).empty()) << "the server was called in-process as well";
}

// Before NT 6 the server is called in-process, and the tool is not started.
TEST_F(UnregisterComServerTest, InProcessBeforeNt6) {
  NtMajorAbove5 = false;
  FailCall<&SystemOperations::CreateProcess> watch(1, FALSE, ERROR_ACCESS_DENIED, 0);
  std::wstring server = Install(L"test_server.dll");

  Unregister(server);

  EXPECT_EQ(watch.calls(), 0);
  std::vector<Call> calls = RecordedCalls(server);
  ASSERT_EQ(calls.size(), 1u);
  ExpectInProcessCall(calls[0]);
}

// A tool that cannot be started hands the server to the in-process call.
TEST_F(UnregisterComServerTest, InProcessWhenToolCannotStart) {
  NtMajorAbove5 = true;
  FailCall<&SystemOperations::CreateProcess> fail(1, FALSE, ERROR_FILE_NOT_FOUND);
  std::wstring server = Install(L"test_server.dll");

  Unregister(server);

  EXPECT_EQ(fail.calls(), 1);
  std::vector<Call> calls = RecordedCalls(server);
  ASSERT_EQ(calls.size(), 1u);
  ExpectInProcessCall(calls[0]);
}

// A fault inside DllUnregisterServer ends neither the call nor the process;
// the guard holds for every later call too.
TEST_F(UnregisterComServerTest, FaultInsideServerIsSwallowed) {
  NtMajorAbove5 = false;
  std::wstring faulting = Install(L"test_faulting_server.dll");
  std::wstring server = Install(L"test_server.dll");

  Unregister(faulting);
  Unregister(faulting);
  Unregister(server);

  std::vector<Call> faults = RecordedCalls(faulting);
  ASSERT_EQ(faults.size(), 2u);
  ExpectInProcessCall(faults[0]);
  ASSERT_EQ(RecordedCalls(server).size(), 1u);
  EXPECT_TRUE(DeleteFileW(faulting.c_str())) << "the faulting library is still in use";
}

// A library that cannot be loaded, or has no DllUnregisterServer, is passed by
// without a word; the state is restored all the same.
TEST_F(UnregisterComServerTest, UnloadableOrEntrylessLibrary) {
  NtMajorAbove5 = false;
  std::wstring notLibrary = folder_ + L"\\not-a-library.dll";
  ASSERT_TRUE(testing_support::WriteTextFile(notLibrary, "plain text"));
  Unregister(notLibrary);
  Unregister(folder_ + L"\\absent.dll");
  wchar_t system[MAX_PATH];
  GetSystemDirectoryW(system, MAX_PATH);
  std::wstring entryless = std::wstring(system) + L"\\version.dll";
  bool wasLoaded = GetModuleHandleW(entryless.c_str()) != nullptr;
  UnregisterComServer(entryless.c_str());
  EXPECT_EQ(GetModuleHandleW(entryless.c_str()) != nullptr, wasLoaded);
  EXPECT_EQ(GetErrorMode(), kOutsideMode);
}

}  // namespace

namespace {

// With the library search limited to the system folder (as the uninstaller
// runs), a server still finds the libraries it keeps beside itself.
TEST_F(UnregisterComServerTest, InProcessServerFindsItsOwnLibraries) {
  RestrictLibrarySearch();
  NtMajorAbove5 = false;
  std::wstring server = Install(L"test_dependent_server.dll");
  EXPECT_TRUE(CopyFileW(
      testing_support::BuildPath(L"tests\\unit\\removal\\helper\\test_server_helper.dll").c_str(),
      (folder_ + L"\\test_server_helper.dll").c_str(), FALSE));

  Unregister(server);

  std::vector<Call> calls = RecordedCalls(server);
  ASSERT_EQ(calls.size(), 1u);
  ExpectInProcessCall(calls[0]);
}

}  // namespace
