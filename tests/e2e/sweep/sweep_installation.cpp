#include "tests/e2e/sweep/sweep_installation.h"

#include <memory>

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "base/allocation.h"
#include "base/process_state.h"
#include "builder/manifest/manifest.h"
#include "builder/manifest/payload_writer.h"
#include "builder/stub/stub.h"
#include "driver/command_line.h"
#include "driver/run_uninstall.h"
#include "driver/startup.h"
#include "platform/library_search.h"
#include "removal/run_log.h"
#include "tests/e2e/driver/in_process_run.h"
#include "tests/unit/support/test_support.h"

namespace sweep {

using testing_support::BuildPath;
using testing_support::Narrow;

namespace {

const wchar_t kSharedDlls[] = L"Software\\Microsoft\\Windows\\CurrentVersion\\SharedDLLs";
const wchar_t kFonts[] = L"Software\\Microsoft\\Windows NT\\CurrentVersion\\Fonts";
const wchar_t kFontName[] = L"Sweepy Sans (TrueType)";
const wchar_t kSessionManager[] = L"System\\CurrentControlSet\\Control\\Session Manager";
const wchar_t kRestartList[] = L"PendingFileRenameOperations";

std::string U8(const std::wstring& text) { return Narrow(text); }

bool IsLink(DWORD attributes) { return (attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0; }

// Calls visit(name, data) for each entry of folder but "." and "..".
template <typename Visit>
void ForEachEntry(const std::wstring& folder, Visit visit) {
  WIN32_FIND_DATAW data;
  HANDLE find = FindFirstFileW((folder + L"\\*").c_str(), &data);
  if (find == INVALID_HANDLE_VALUE) return;
  do {
    std::wstring name = data.cFileName;
    // The visitor gets the full path, not the bare name. Skipping "." and ".." keeps the recursive
    // visitors from walking in circles or climbing out of the folder.
    if (name != L"." && name != L"..") visit(folder + L"\\" + name, data);
  } while (FindNextFileW(find, &data));
  FindClose(find);
}

// Empties folder, passing by links (never entered, never removed).
void EmptyFolder(const std::wstring& folder) {
  ForEachEntry(folder, [](const std::wstring& path, const WIN32_FIND_DATAW& data) {
    if (IsLink(data.dwFileAttributes)) return;
    // DeleteFileW refuses a read-only file, and the template holds two of them, so the attributes
    // are cleared first.
    SetFileAttributesW(path.c_str(), FILE_ATTRIBUTE_NORMAL);
    if (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) {
      EmptyFolder(path);
      // Fails, harmlessly, for a folder that still holds a link. So app\cache\link outlives the
      // emptying together with cache and app above it, and CopyFolder later copies around it.
      RemoveDirectoryW(path.c_str());
    } else {
      DeleteFileW(path.c_str());
    }
  });
}

// Copies the folder from into to, read-only attributes included.
bool CopyFolder(const std::wstring& from, const std::wstring& to) {
  bool ok = true;
  // The result is not looked at because the folder may exist already: the parents of the link stay
  // when the run folder is emptied.
  CreateDirectoryW(to.c_str(), nullptr);
  ForEachEntry(from, [&](const std::wstring& path, const WIN32_FIND_DATAW& data) {
    std::wstring target = to + L"\\" + data.cFileName;
    // The recursive call stands before "&& ok", so the copying goes on after an earlier failure
    // and the failure is still reported at the end.
    if (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)
      ok = CopyFolder(path, target) && ok;
    else if (!CopyFileW(path.c_str(), target.c_str(), FALSE))
      ok = false;
  });
  return ok;
}

// Without a content of its own a file gets its path as content, so two such files differ in their
// digests and a swapped or overwritten one shows in a snapshot.
bool MakeFile(const std::wstring& path, const std::string& content = "") {
  return testing_support::WriteTextFile(path, content.empty() ? "content of " + U8(path) : content);
}

// DejaVuSans.ttf renamed Sweepy Sans in its Macintosh and Windows records (a
// name of the same length keeps the tables' layout): a font the system does
// not know already.
bool MakeFont(const std::wstring& path) {
  std::vector<uint8_t> bytes;
  try {
    // Z: is the drive on which Wine shows the host's root folder. A font that is not there raises
    // an exception, which becomes a plain false.
    bytes = builder::ReadFileBytes("Z:\\usr\\share\\fonts\\truetype\\dejavu\\DejaVuSans.ttf");
  } catch (const std::exception&) {
    return false;
  }
  std::string text(bytes.begin(), bytes.end());
  auto replace = [&](const std::string& from, const std::string& to) {
    // The search goes on behind the inserted text. Both names have 11 characters, so no byte after
    // a replacement moves and the offsets stored in the font stay right.
    for (size_t p = 0; (p = text.find(from, p)) != std::string::npos; p += to.size())
      text.replace(p, from.size(), to);
  };
  auto utf16 = [](const std::string& ascii) {
    std::string out;
    // The Windows name records hold big-endian UTF-16, so a zero byte goes before each ASCII
    // character: "De" becomes 00 44 00 65.
    for (char c : ascii) out += std::string(1, '\0') + c;
    return out;
  };
  replace("DejaVu Sans", "Sweepy Sans");
  replace(utf16("DejaVu Sans"), utf16("Sweepy Sans"));
  return testing_support::WriteTextFile(path, text);
}

// Creates the key, with missing parents, when it is not there, and overwrites a value of the same
// name.
bool SetValue(HKEY root, const std::wstring& key, const std::wstring& name, DWORD type,
              const void* data, DWORD size) {
  HKEY handle;
  if (RegCreateKeyExW(root, key.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &handle,
                      nullptr) != ERROR_SUCCESS)
    return false;
  LONG r = RegSetValueExW(handle, name.c_str(), 0, type, static_cast<const BYTE*>(data), size);
  RegCloseKey(handle);
  return r == ERROR_SUCCESS;
}

bool SetText(HKEY root, const std::wstring& key, const std::wstring& name,
             const std::wstring& text) {
  // A REG_SZ value is stored with its terminating zero: "1.0" takes (3 + 1) * 2 = 8 bytes.
  return SetValue(root, key, name, REG_SZ, text.c_str(),
                  static_cast<DWORD>((text.size() + 1) * sizeof(wchar_t)));
}

// The shared library list names each value by the library's full path; the data is the number of
// programs that use it.
bool SetCount(const std::wstring& path, DWORD count) {
  return SetValue(HKEY_LOCAL_MACHINE, kSharedDlls, path, REG_DWORD, &count, sizeof count);
}

// The value's type and bytes; false when it is not there.
bool ReadValue(HKEY root, const std::wstring& key, const std::wstring& name, DWORD* type,
               std::vector<uint8_t>* bytes) {
  HKEY handle;
  if (RegOpenKeyExW(root, key.c_str(), 0, KEY_QUERY_VALUE, &handle) != ERROR_SUCCESS) return false;
  // Asks for the size first, then for the data. The second call writes back how many bytes came,
  // and the buffer is cut to that. A value with no data succeeds with an empty vector.
  DWORD size = 0;
  LONG r = RegQueryValueExW(handle, name.c_str(), nullptr, type, nullptr, &size);
  if (r == ERROR_SUCCESS) {
    bytes->assign(size, 0);
    r = RegQueryValueExW(handle, name.c_str(), nullptr, type, bytes->data(), &size);
    bytes->resize(size);
  }
  RegCloseKey(handle);
  return r == ERROR_SUCCESS;
}

// A key or value that is not there is passed over in silence, so this can run before anything was
// installed and after the uninstaller took the value away.
void DeleteValue(HKEY root, const std::wstring& key, const std::wstring& name) {
  HKEY handle;
  if (RegOpenKeyExW(root, key.c_str(), 0, KEY_SET_VALUE, &handle) != ERROR_SUCCESS) return;
  RegDeleteValueW(handle, name.c_str());
  RegCloseKey(handle);
}

std::wstring Hex(const uint8_t* bytes, size_t n) {
  static const wchar_t digits[] = L"0123456789abcdef";
  std::wstring out;
  for (size_t i = 0; i < n; ++i) {
    // High half first, so the byte 0x3f gives "3f".
    out += digits[bytes[i] >> 4];
    out += digits[bytes[i] & 15];
  }
  return out;
}

// Type and data together, so a value rewritten with another type counts as changed too. A
// REG_DWORD (type 4) of 2 reads "4:02000000", the low byte first.
std::wstring ValueText(DWORD type, const std::vector<uint8_t>& bytes) {
  return std::to_wstring(type) + L":" + Hex(bytes.data(), bytes.size());
}

// A 64-bit FNV-1a digest of a file's bytes, with its size.
std::wstring FileDigest(const std::wstring& path) {
  // Sharing for reading and writing lets a file be digested while another program has it open for
  // writing. One that cannot be opened still gets a state, "unreadable", so its entry is not taken
  // for a removed one.
  HANDLE file = CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                            OPEN_EXISTING, 0, nullptr);
  if (file == INVALID_HANDLE_VALUE) return L"unreadable";
  uint64_t hash = 14695981039346656037ull, size = 0;
  uint8_t buffer[65536];
  DWORD got;
  while (ReadFile(file, buffer, sizeof buffer, &got, nullptr) && got) {
    for (DWORD i = 0; i < got; ++i) hash = (hash ^ buffer[i]) * 1099511628211ull;
    size += got;
  }
  CloseHandle(file);
  return std::to_wstring(size) + L"/" + Hex(reinterpret_cast<uint8_t*>(&hash), sizeof hash);
}

// The same name test as in the kill-and-rerun test; the comparison minds upper and lower case.
bool IsTemporaryCopy(const WIN32_FIND_DATAW& data) {
  return wcsncmp(data.cFileName, L"_uins", 5) == 0;
}

// Everything below folder but the temporary copies of self-removal in the
// temporary folder: each run removes the ones it made, but one that a killed
// run left may stay held for a while.
void TakeFolder(const std::wstring& folder, const std::wstring& temporary, Snapshot* into) {
  ForEachEntry(folder, [&](const std::wstring& path, const WIN32_FIND_DATAW& data) {
    // The copies are left out only directly in the temporary folder; a file of such a name
    // anywhere else is recorded and would be reported.
    if (folder == temporary && IsTemporaryCopy(data)) return;
    std::wstring attributes = std::to_wstring(data.dwFileAttributes);
    // Asked before the folder question, since a link to a folder carries both attributes. The link
    // is recorded but not entered, because what lies outside the run folder is recorded by its own
    // call in Take.
    if (IsLink(data.dwFileAttributes)) {
      (*into)[L"L " + path] = attributes;
    } else if (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) {
      (*into)[L"D " + path] = attributes;
      TakeFolder(path, temporary, into);
    } else {
      (*into)[L"F " + path] = attributes + L" " + FileDigest(path);
    }
  });
}

// Records the key, its values and, by recursion, its subkeys. A key that does not exist adds
// nothing, which is how its removal shows. Two backslashes part a value's name from its key, and
// Allowed spells its value entries the same way.
void TakeKey(HKEY root, const std::wstring& prefix, const std::wstring& key, Snapshot* into) {
  HKEY handle;
  if (RegOpenKeyExW(root, key.c_str(), 0, KEY_READ, &handle) != ERROR_SUCCESS) return;
  (*into)[L"K " + prefix + key] = L"";
  wchar_t name[16384];
  std::vector<uint8_t> data(65536);
  for (DWORD i = 0;; ++i) {
    // Both sizes go in as the room in the buffers and come back as the lengths used, so they must
    // be set again for each value.
    DWORD nameSize = 16384, size = static_cast<DWORD>(data.size()), type;
    if (RegEnumValueW(handle, i, name, &nameSize, nullptr, &type, data.data(), &size) !=
        ERROR_SUCCESS)
      break;
    (*into)[L"V " + prefix + key + L"\\\\" + name] =
        ValueText(type, std::vector<uint8_t>(data.begin(), data.begin() + size));
  }
  // The names are collected and the handle closed before the recursion, so one key is open at a
  // time however deep the tree is.
  std::vector<std::wstring> subkeys;
  for (DWORD i = 0;; ++i) {
    DWORD nameSize = 16384;
    if (RegEnumKeyExW(handle, i, name, &nameSize, nullptr, nullptr, nullptr, nullptr) !=
        ERROR_SUCCESS)
      break;
    subkeys.push_back(name);
  }
  RegCloseKey(handle);
  for (const std::wstring& sub : subkeys) TakeKey(root, prefix, key + L"\\" + sub, into);
}

// For values in keys the whole system shares: taking those keys whole would report changes that
// other programs make. A missing value adds no entry.
void TakeValue(HKEY root, const std::wstring& prefix, const std::wstring& key,
               const std::wstring& name, Snapshot* into) {
  DWORD type;
  std::vector<uint8_t> bytes;
  if (ReadValue(root, key, name, &type, &bytes))
    (*into)[L"V " + prefix + key + L"\\\\" + name] = ValueText(type, bytes);
}

// The crash guard: a fault inside this program's own image (the uninstaller's
// code is linked into it) ends the run at the guard instead of the process.
void* Resume[5];
// True only while RunGuarded has a run under way. At other times Resume leads to no live frame, so
// OnFault must pass every fault on.
bool Guarding = false;

LONG CALLBACK OnFault(EXCEPTION_POINTERS* info) {
  if (!Guarding) return EXCEPTION_CONTINUE_SEARCH;
  DWORD code = info->ExceptionRecord->ExceptionCode;
  if (code != EXCEPTION_ACCESS_VIOLATION && code != EXCEPTION_ILLEGAL_INSTRUCTION &&
      code != EXCEPTION_INT_DIVIDE_BY_ZERO && code != EXCEPTION_STACK_OVERFLOW &&
      code != EXCEPTION_ARRAY_BOUNDS_EXCEEDED)
    return EXCEPTION_CONTINUE_SEARCH;
  // The range the loaded program takes up, read from its own headers. With a base of 0x400000 and
  // an image size of 0x50000, a fault at 0x44FFFF is caught and one at 0x450000 is left to other
  // handlers.
  auto base = reinterpret_cast<uintptr_t>(GetModuleHandleW(nullptr));
  auto nt = reinterpret_cast<const IMAGE_NT_HEADERS*>(
      base + reinterpret_cast<const IMAGE_DOS_HEADER*>(base)->e_lfanew);
  auto at = reinterpret_cast<uintptr_t>(info->ExceptionRecord->ExceptionAddress);
  if (at < base || at >= base + nt->OptionalHeader.SizeOfImage) return EXCEPTION_CONTINUE_SEARCH;
  // Cleared before the jump, so that a second fault, during the cleanup after this one, is not
  // sent back to the same place.
  Guarding = false;
  // The frames jumped over do not run their destructors. What they held stays held, which is why
  // Run counts no blocks after a crash.
  __builtin_longjmp(Resume, 1);
}

// Runs the uninstaller's code in this process; false means a fault ended it. Its frame must still
// be live when OnFault jumps, so everything guarded is called from here.
__attribute__((noinline)) bool RunGuarded(const std::wstring& commandLine, int* code) {
  // Being static, the handler is registered at the first run and serves all later ones. The 0 puts
  // it behind the vectored handlers already there.
  static PVOID handler = AddVectoredExceptionHandler(0, OnFault);
  (void)handler;
  // Gives 0 on the direct way through and 1 when OnFault jumps back here.
  if (__builtin_setjmp(Resume) != 0) return false;
  Guarding = true;
  // As the program's entry: the library search limited first, where the
  // system can (which decides where the temporary copy is made).
  RestrictLibrarySearch();
  ReadVersionFlags();
  *code = -1;
  // The code tells how far the run got: -1 when StartUp says no, -3 when ParseCommandLine returns
  // non-zero, else what RunUninstall returns. After a fault it keeps the last value set, or the
  // caller's -2 if none was.
  if (StartUp(GetModuleHandleW(nullptr))) {
    *code = ParseCommandLine(commandLine.c_str()) ? -3 : RunUninstall();
    CloseRunLog(*code);
  }
  Guarding = false;
  return true;
}

// What the run asked of the table's recording entries.
std::vector<std::wstring> Boxes;

// Stands in for a message box and answers at once. The mask drops the icon and button flags: a
// question box, 0x24, leaves 4, MB_YESNO, and gets Yes. A null text is replaced, because a string
// cannot be made from null.
int WINAPI RecordBox(HWND, LPCWSTR text, LPCWSTR, UINT type) {
  Boxes.push_back(text ? text : L"(null)");
  return (type & MB_TYPEMASK) == MB_YESNO ? IDYES : IDOK;
}

// Answers Yes to every read-only question (a dialog of this process with a
// Yes to All button) while it lives.
class QuestionAnswerer {
 public:
  // The thread is started in the body, when stop_ is already 0; it reads that member from its
  // first step on.
  QuestionAnswerer() { thread_ = CreateThread(nullptr, 0, Loop, this, 0, nullptr); }
  ~QuestionAnswerer() {
    InterlockedExchange(&stop_, 1);
    // The thread uses this object, so the object must not go before the thread has ended. The loop
    // looks at stop_ again after its 20 ms sleep.
    WaitForSingleObject(thread_, INFINITE);
    CloseHandle(thread_);
  }

 private:
  static DWORD WINAPI Loop(void* self) {
    while (!static_cast<QuestionAnswerer*>(self)->stop_) {
      EnumWindows(AnswerOne, 0);
      Sleep(20);
    }
    return 0;
  }
  static BOOL CALLBACK AnswerOne(HWND window, LPARAM) {
    DWORD process = 0;
    wchar_t name[16];
    GetWindowThreadProcessId(window, &process);
    // The process test keeps the answers away from other programs' windows. #32770 is the system's
    // class for dialogs, and control 1001 tells the question apart from other dialogs of this
    // process.
    if (process == GetCurrentProcessId() && GetClassNameW(window, name, 16) &&
        wcscmp(name, L"#32770") == 0 && GetDlgItem(window, 1001))
      PostMessageW(window, WM_COMMAND, IDYES, 0);
    return TRUE;
  }
  HANDLE thread_;
  volatile LONG stop_ = 0;
};

// Has the form of ShellExecuteW but starts nothing. That function reports success by a value above
// 32, so 33 is the smallest that counts.
HINSTANCE WINAPI RecordStart(HWND, LPCWSTR, LPCWSTR, LPCWSTR, LPCWSTR, INT) {
  return reinterpret_cast<HINSTANCE>(static_cast<INT_PTR>(33));
}

}  // namespace

// RecordBox is what fills Boxes, which Run empties before a run and copies out after it. Without
// these hooks the messages of a result stay empty.
RunHooks::RunHooks()
    : name_(e2e::BuiltUninstallerName), boxes_(RecordBox), starts_(RecordStart) {}

SweepInstallation::SweepInstallation(bool page, bool throughLink) : throughLink_(throughLink) {
  root_ = BuildPath(L"tests\\e2e\\sweep\\root");
  template_ = root_ + L"\\template";
  run_ = root_ + L"\\run";
  app_ = run_ + L"\\app";
  outside_ = root_ + L"\\outside";
  tmp_ = app_ + L"\\work\\tmp";
  uninstaller_ = app_ + L"\\uninstall.exe";
  asking_ = app_ + L"\\uninstall-asking.exe";
  // The process id in the key names keeps the registry entries of two test programs apart. The
  // folders carry no such mark.
  key_ = L"Software\\UninstallerTests\\Sweep-" + std::to_wstring(GetCurrentProcessId());
  uninstallEntry_ = L"Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\Sweep App " +
                    std::to_wstring(GetCurrentProcessId());
  fontValue_ = app_ + L"\\fonts\\SweepMono.ttf";

  // The link comes from the build and is not made here. Without it the constructor gives up before
  // ready_ is set, and Prepare then refuses.
  DWORD linkAttributes = GetFileAttributesW((app_ + L"\\cache\\link").c_str());
  if (linkAttributes == INVALID_FILE_ATTRIBUTES || !IsLink(linkAttributes)) {
    ADD_FAILURE() << "the build did not make the link " << U8(app_) << "\\cache\\link";
    return;
  }
  DWORD type;
  // Kept as it was before any run, so that Finish can put it back; runs may add deletions to this
  // system-wide list.
  restartListPresent_ = ReadValue(HKEY_LOCAL_MACHINE, kSessionManager, kRestartList, &type,
                                  &restartList_);
  std::vector<uint8_t> font;
  // DeleteRegistry removes the value of this name, so one that was there before would be lost and
  // could not be told from the installation's own.
  if (ReadValue(HKEY_LOCAL_MACHINE, kFonts, kFontName, &type, &font)) {
    ADD_FAILURE() << "the prefix already registers " << U8(kFontName);
    return;
  }
  // The temporary folder lies inside a listed tree: the tree must not be
  // walked, and the temporary copy lands there.
  wchar_t saved[MAX_PATH];
  // An unset variable is remembered as an empty text, and the destructor turns that back into no
  // variable at all.
  savedTmp_ = GetEnvironmentVariableW(L"TMP", saved, MAX_PATH) ? saved : L"";
  savedTemp_ = GetEnvironmentVariableW(L"TEMP", saved, MAX_PATH) ? saved : L"";
  // Set for this process, so both the runs inside it and the programs it starts take the folder
  // over.
  SetEnvironmentVariableW(L"TMP", tmp_.c_str());
  SetEnvironmentVariableW(L"TEMP", tmp_.c_str());

  // The order matters: messages are chosen by their index. 9 and 10 are the questions on read-only
  // and shared files, which MakeTemplate blanks for the quiet uninstaller, and %s marks where
  // Formatted puts its argument.
  const wchar_t* texts[16] = {
      L"Sweep Uninstall", L"Remove My App?", L"My App was removed.", L"&Yes", L"Yes to &All",
      L"&No", L"N&o to All", L"Not enough memory to read %s.",
      L"The uninstall data in %s is damaged.", L"%s is read-only. Remove it anyway?",
      L"%s may be used by other programs. Remove it anyway?",
      L"Removing files...", L"Removing shortcuts...", L"Removing folders...",
      L"Removing registry entries...", L"My App is still running."};
  for (int i = 0; i < 16; ++i) messages_[i] = texts[i];
  MakeTemplate(page, throughLink);
}

SweepInstallation::~SweepInstallation() {
  if (!ready_) return;
  // The run folder keeps the link and the folders above it, which the next test program needs. The
  // template holds no link and goes completely.
  EmptyFolder(run_);
  EmptyFolder(template_);
  RemoveDirectoryW(template_.c_str());
  DeleteRegistry();
  SetEnvironmentVariableW(L"TMP", savedTmp_.empty() ? nullptr : savedTmp_.c_str());
  SetEnvironmentVariableW(L"TEMP", savedTemp_.empty() ? nullptr : savedTemp_.c_str());
}

// Gives the text a run should show, for example index 9 with "a.dat": "a.dat is read-only. Remove
// it anyway?". Only the first %s is replaced, and a text without one comes back unchanged.
std::wstring SweepInstallation::Formatted(int index, const std::wstring& argument) const {
  std::wstring text = messages_[index];
  size_t at = text.find(L"%s");
  if (at != std::wstring::npos) text.replace(at, 2, argument);
  return text;
}

void SweepInstallation::MakeTemplate(bool page, bool throughLink) {
  EmptyFolder(template_);
  const std::wstring t = template_ + L"\\app";
  // An existing template folder is fine, as EmptyFolder leaves the folder itself in place.
  bool ok = CreateDirectoryW(template_.c_str(), nullptr) || GetLastError() == ERROR_ALREADY_EXISTS;
  // Parents stand before their children, because CreateDirectoryW makes one level at a time. The
  // empty name is the app folder itself.
  for (const wchar_t* folder :
       {L"", L"\\bin", L"\\data", L"\\plugins", L"\\fonts", L"\\com", L"\\cache", L"\\cache\\thumbs",
        L"\\work", L"\\work\\tmp"})
    ok = CreateDirectoryW((t + folder).c_str(), nullptr) && ok;
  // "user notes.txt" appears nowhere in the manifest and so has to survive. Likewise a.tmp and
  // keep.txt lie in the work tree, which holds the temporary folder and must not be walked.
  for (const wchar_t* file : {L"\\app.exe", L"\\readme.txt", L"\\user notes.txt", L"\\bin\\core.dll",
                              L"\\data\\ro0.dat", L"\\data\\ro1.dat", L"\\cache\\index.tmp",
                              L"\\cache\\thumbs\\1.tmp", L"\\work\\a.tmp", L"\\work\\tmp\\keep.txt"})
    ok = MakeFile(t + file) && ok;
  // Done after the writing; CopyFileW then carries the attribute into the run folder.
  for (const wchar_t* file : {L"\\data\\ro0.dat", L"\\data\\ro1.dat"})
    ok = SetFileAttributesW((t + file).c_str(), FILE_ATTRIBUTE_READONLY) && ok;
  ok = MakeFont(t + L"\\fonts\\SweepMono.ttf") && ok;
  ok = CopyFileW(BuildPath(L"tests\\unit\\removal\\test_server.dll").c_str(),
                 (t + L"\\com\\server.dll").c_str(), FALSE) && ok;
  const std::wstring c = template_ + L"\\common", m = template_ + L"\\menu", q = template_ + L"\\quick";
  for (const std::wstring& folder : {c, m, m + L"\\Programs", m + L"\\Programs\\My App",
                                     m + L"\\Programs\\My App\\Tools", q, q + L"\\My App"})
    ok = CreateDirectoryW(folder.c_str(), nullptr) && ok;
  // other.lnk and user.lnk are not listed either. They keep Programs and quick from becoming
  // empty, so the removal of emptied folders has to stop below them.
  for (const std::wstring& file : {c + L"\\shared.dll", c + L"\\kept.dll", m + L"\\Programs\\other.lnk",
                                   m + L"\\Programs\\My App\\Tools\\My App.lnk", q + L"\\user.lnk"})
    ok = MakeFile(file) && ok;
  // The outside folder is not emptied between test programs, so these two may exist already and
  // their results are not looked at.
  CreateDirectoryW(outside_.c_str(), nullptr);
  CreateDirectoryW((outside_ + L"\\deep").c_str(), nullptr);
  ok = MakeFile(outside_ + L"\\keep.txt") && MakeFile(outside_ + L"\\deep\\keep.txt") && ok;
  if (!ok) {
    ADD_FAILURE() << "cannot make the template in " << U8(template_) << ": error " << GetLastError();
    return;
  }

  // The manifest names the run folder's paths: the uninstaller runs there.
  using nlohmann::json;
  json messages = json::array();
  for (const auto& text : messages_) messages.push_back(U8(text));
  // Copied before the two questions are blanked, so the second uninstaller still asks them.
  json asking = messages;
  messages[9] = messages[10] = "";  // no questions: a quiet run shows no window
  auto file = [](const std::wstring& folder, const wchar_t* name, json flags) {
    return json{{"folder", U8(folder)}, {"name", U8(name)}, {"flags", flags}};
  };
  const std::wstring common = run_ + L"\\common";
  // Both libraries are flagged shared, but MakeRegistry gives shared.dll a count of 1 and kept.dll
  // a count of 2: one run brings them to 0 and 1. The plugins entry has an empty name because it
  // lists a folder and no file.
  json files = json::array(
      {file(L".", L"app.exe", {"check-in-use"}), file(L".", L"readme.txt", json::array()),
       file(L".\\bin", L"core.dll", json::array()), file(L".\\data", L"ro0.dat", json::array()),
       file(L".\\data", L"ro1.dat", json::array()), file(L".\\fonts", L"SweepMono.ttf", {"font"}),
       file(L".\\com", L"server.dll", {"com"}), file(common, L"shared.dll", {"shared"}),
       file(common, L"kept.dll", {"shared"}), file(L".\\plugins", L"", json::array())});
  // Tools lies one level below My App, and Allowed lets both folders go, but not Programs above
  // them.
  json items = json::array({{{"depth", 1},
                             {"folder", U8(run_ + L"\\menu\\Programs\\My App\\Tools")},
                             {"second-folder", U8(run_ + L"\\quick\\My App")},
                             {"item", "My App.lnk"}}});
  if (throughLink) {
    // Reached through the tree's link: they stay, like everything outside.
    files.push_back(file(L".\\cache\\link", L"keep.txt", json::array()));
    items.push_back({{"depth", 0},
                     {"folder", U8(app_ + L"\\cache\\link\\deep")},
                     {"second-folder", ""},
                     {"item", "keep.txt"}});
  }
  // A path with a doubled backslash names a single value, one without names a whole key. So
  // LastProject goes while Theme, beside it in Settings, has to stay.
  json registry = json::array({{{"root", "HKCU"}, {"path", U8(key_ + L"\\App")}},
                               {{"root", "HKCU"}, {"path", U8(key_ + L"\\Settings\\\\LastProject")}},
                               {{"root", "HKCU"}, {"path", U8(uninstallEntry_)}}});
  json manifest = {{"messages", messages},
                   {"files", files},
                   {"folder-items", items},
                   {"registry", registry},
                   {"folder-trees", json::array({"cache\\*.*", "work\\*.*"})},
                   {"settings", json::object()}};
  if (page) manifest["settings"]["page"] = "https://example.invalid/goodbye";
  try {
    std::vector<uint8_t> stub =
        builder::ReadFileBytes(Narrow(testing_support::UninstallerPath()));
    // The place of the locator in the stub, which Run later hands to the scoped run state.
    stubLength_ = static_cast<uint32_t>(
        builder::LocatorOffset(stub, builder::FindLocator(stub, "uninstall.exe")));
    // Reads the manifest at the time of the call, by reference. Changing the messages between the
    // two calls is what makes the two programs differ.
    auto build = [&](const std::wstring& path) {
      builder::WriteFileBytes(
          Narrow(path), builder::BuildUninstaller(
                            stub, builder::WritePayload(builder::ParseManifest(manifest.dump())),
                            "uninstall.exe"));
    };
    build(t + L"\\uninstall.exe");
    manifest["messages"] = asking;
    build(t + L"\\uninstall-asking.exe");
  } catch (const std::exception& e) {
    ADD_FAILURE() << "cannot build the uninstaller: " << e.what();
    return;
  }
  // Set last, so any failure before it leaves the installation unusable and Prepare returns false.
  ready_ = true;
}

// Stops at the first entry that cannot be written and reports a test failure, but does not make
// Prepare return false.
void SweepInstallation::MakeRegistry() const {
  bool ok = SetText(HKEY_CURRENT_USER, key_ + L"\\App", L"Version", L"1.0") &&
            SetText(HKEY_CURRENT_USER, key_ + L"\\App\\Sub\\Deeper", L"Level", L"3") &&
            SetText(HKEY_CURRENT_USER, key_ + L"\\Settings", L"LastProject", L"C:\\work") &&
            SetText(HKEY_CURRENT_USER, key_ + L"\\Settings", L"Theme", L"dark") &&
            SetText(HKEY_CURRENT_USER, uninstallEntry_, L"DisplayName", L"My App") &&
            SetText(HKEY_CURRENT_USER, uninstallEntry_, L"UninstallString", uninstaller_) &&
            SetCount(run_ + L"\\common\\shared.dll", 1) && SetCount(run_ + L"\\common\\kept.dll", 2) &&
            SetText(HKEY_LOCAL_MACHINE, kFonts, kFontName, fontValue_);
  if (!ok) ADD_FAILURE() << "cannot write the installation's registry entries";
}

// Used before an installation as well as after one, so entries may be missing and the results are
// not looked at.
void SweepInstallation::DeleteRegistry() const {
  RegDeleteTreeW(HKEY_CURRENT_USER, key_.c_str());
  RegDeleteKeyW(HKEY_CURRENT_USER, key_.c_str());
  RegDeleteTreeW(HKEY_CURRENT_USER, uninstallEntry_.c_str());
  RegDeleteKeyW(HKEY_CURRENT_USER, uninstallEntry_.c_str());
  DeleteValue(HKEY_LOCAL_MACHINE, kSharedDlls, run_ + L"\\common\\shared.dll");
  DeleteValue(HKEY_LOCAL_MACHINE, kSharedDlls, run_ + L"\\common\\kept.dll");
  DeleteValue(HKEY_LOCAL_MACHINE, kFonts, kFontName);
}

// Must come before each run, since Finish compares against the snapshot taken here. The old state
// goes first, files and registry both, or leftovers of the last run would count as part of the new
// installation.
bool SweepInstallation::Prepare() {
  if (!ready_) return false;
  EmptyFolder(run_);
  DeleteRegistry();
  bool ok = CopyFolder(template_, run_);
  MakeRegistry();
  before_ = Take();
  // The link is not copied from the template; it has to have survived in the run folder. If a run
  // removed it, no further run can be prepared.
  if (!ok || !before_.count(L"L " + app_ + L"\\cache\\link")) {
    ADD_FAILURE() << "cannot make the installation afresh in " << U8(run_);
    return false;
  }
  return true;
}

// Holds just what a run could touch or must leave alone, the folder outside included. The restart
// list is not part of it, so its changes are not reported.
Snapshot SweepInstallation::Take() const {
  Snapshot s;
  TakeFolder(run_, tmp_, &s);
  TakeFolder(outside_, tmp_, &s);
  TakeKey(HKEY_CURRENT_USER, L"HKCU\\", key_, &s);
  TakeKey(HKEY_CURRENT_USER, L"HKCU\\", uninstallEntry_, &s);
  TakeValue(HKEY_LOCAL_MACHINE, L"HKLM\\", kSharedDlls, run_ + L"\\common\\shared.dll", &s);
  TakeValue(HKEY_LOCAL_MACHINE, L"HKLM\\", kSharedDlls, run_ + L"\\common\\kept.dll", &s);
  TakeValue(HKEY_LOCAL_MACHINE, L"HKLM\\", kFonts, kFontName, &s);
  return s;
}

bool SweepInstallation::WaitUntilRemoved() const {
  // Waits at most 300 * 100 ms = 30 s, as the temporary copy removes the uninstaller after the
  // first process has ended.
  for (int i = 0; i < 300; ++i) {
    if (GetFileAttributesW(uninstaller_.c_str()) == INVALID_FILE_ATTRIBUTES) return true;
    Sleep(100);
  }
  return false;
}

// Says what may change, not what must: an allowed entry that is still there is no error here. The
// same list serves removed, changed and added entries.
bool SweepInstallation::Allowed(const std::wstring& entry) const {
  // What the payload lists, and what goes with it: the listed files and
  // folders, the folders they leave empty, the trees' contents (but the link,
  // and the tree that holds the temporary folder), the item folders, the
  // listed keys and values, and the COM server's own log.
  const std::wstring a = app_ + L"\\", r = run_ + L"\\";
  const std::wstring exact[] = {
      L"F " + a + L"app.exe", L"F " + a + L"readme.txt", L"F " + a + L"bin\\core.dll",
      L"D " + a + L"bin", L"F " + a + L"data\\ro0.dat", L"F " + a + L"data\\ro1.dat",
      L"D " + a + L"data", L"D " + a + L"plugins", L"F " + a + L"fonts\\SweepMono.ttf",
      L"D " + a + L"fonts", L"F " + a + L"com\\server.dll", L"F " + a + L"com\\server.dll.log",
      L"D " + a + L"com", L"F " + r + L"common\\shared.dll", L"F " + r + L"common\\kept.dll",
      L"D " + r + L"common", L"F " + a + L"cache\\index.tmp", L"F " + a + L"cache\\thumbs\\1.tmp",
      L"D " + a + L"cache\\thumbs", L"F " + r + L"menu\\Programs\\My App\\Tools\\My App.lnk",
      L"D " + r + L"menu\\Programs\\My App\\Tools", L"D " + r + L"menu\\Programs\\My App",
      L"D " + r + L"quick\\My App", L"V HKCU\\" + key_ + L"\\Settings\\\\LastProject",
      L"V HKLM\\" + std::wstring(kSharedDlls) + L"\\\\" + r + L"common\\shared.dll",
      L"V HKLM\\" + std::wstring(kSharedDlls) + L"\\\\" + r + L"common\\kept.dll",
      L"V HKLM\\" + std::wstring(kFonts) + L"\\\\" + kFontName};
  for (const std::wstring& e : exact)
    if (entry == e) return true;
  // For these two keys everything below is allowed. The first two characters, "K " or "V ", are
  // cut off, and the backslash in the comparison keeps a neighbour such as App2 from passing as
  // App.
  for (const std::wstring& key : {L"HKCU\\" + key_ + L"\\App", L"HKCU\\" + uninstallEntry_}) {
    std::wstring tail = entry.substr(2);
    if (tail == key || tail.compare(0, key.size() + 1, key + L"\\") == 0) return true;
  }
  return false;
}

void SweepInstallation::Run(const wchar_t* options, RunResult* result, bool asked) {
  // The choice between the two builds is the choice between a run that asks about files and one
  // that does not.
  e2e::BuiltUninstaller = asked ? asking_ : uninstaller_;
  e2e::ScopedRunState state(stubLength_);
  std::unique_ptr<QuestionAnswerer> answerer;
  if (asked) answerer = std::make_unique<QuestionAnswerer>();
  Boxes.clear();
  // Counted after the answering thread is set up and the old messages are cleared, so that the
  // difference after TearDown belongs to the run.
  long held = BlocksHeld();
  int code = -2;
  result->crashed = !RunGuarded(L"\"" + e2e::BuiltUninstaller + L"\" " + options, &code);
  if (result->crashed) {
    Guarding = false;
    CloseRunLog(code);  // a log the run opened ends there
    TearDown();         // what a crash left held is not counted as left
  } else {
    // What the program holds until its end is released first; blocks still held after that were
    // left by the run. After a crash blocksLeft is not set.
    TearDown();
    result->blocksLeft = BlocksHeld() - held;
  }
  result->code = code;
  result->messages = Boxes;
}

// Call it once the run and its self-removal are over. removedItself says whether the uninstaller's
// own file may be missing.
void SweepInstallation::Finish(RunResult* result, bool removedItself) {
  // The temporary copies the run made for its self-removal (a started copy
  // may take a moment to end), and the restart list as it was before.
  ForEachEntry(tmp_, [](const std::wstring& path, const WIN32_FIND_DATAW& data) {
    if (!IsTemporaryCopy(data)) return;
    // A program's file cannot be deleted while it runs, so this tries for up to 150 * 100 ms = 15
    // s for each copy.
    for (int i = 0; i < 150 && !DeleteFileW(path.c_str()); ++i) Sleep(100);
  });
  // A list that was not there before is deleted, not written empty, so the system is back to
  // having none.
  if (restartListPresent_)
    SetValue(HKEY_LOCAL_MACHINE, kSessionManager, kRestartList, REG_MULTI_SZ, restartList_.data(),
             static_cast<DWORD>(restartList_.size()));
  else
    DeleteValue(HKEY_LOCAL_MACHINE, kSessionManager, kRestartList);

  result->after = Take();
  const Snapshot& after = result->after;
  result->untouched = after == before_;
  // The uninstall entry's key and values are named "K HKCU\..." and "V HKCU\...".
  const std::wstring listEntry = L"HKCU\\" + uninstallEntry_;
  result->entryKept = true;
  for (const auto& [name, state] : before_) {
    // Compares from the third character on, behind "K " or "V ", so the key and its values are
    // both found. One missing or changed entry is enough to clear entryKept.
    if (name.compare(2, listEntry.size(), listEntry) != 0) continue;
    auto found = after.find(name);
    if (found == after.end() || found->second != state) result->entryKept = false;
  }
  result->unlisted.clear();
  const std::wstring self = L"F " + uninstaller_;
  for (const auto& [entry, state] : before_) {
    auto found = after.find(entry);
    if (found == after.end()) {
      // The exception for the uninstaller covers its removal alone; if the file is there but
      // changed, that is reported below.
      if (!Allowed(entry) && !(removedItself && entry == self))
        result->unlisted.push_back(L"removed " + entry);
    } else if (found->second != state && !Allowed(entry)) {
      result->unlisted.push_back(L"changed " + entry);
    }
  }
  // The first loop goes through the old entries and cannot see new ones, so these need a pass of
  // their own.
  for (const auto& [entry, state] : after)
    if (!before_.count(entry) && !Allowed(entry)) result->unlisted.push_back(L"added " + entry);
}

}  // namespace sweep
