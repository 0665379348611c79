// Narrow mode under Wine: the table switched to the narrow replacements, which
// call the real narrow system functions.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/narrow.h"
#include "platform/system_api.h"
#include "tests/unit/support/test_support.h"

namespace {

using namespace testing_support;

// Fixture that runs a test with the narrow replacements in the table. restore_ is a member, so it
// is constructed before SetUp changes the table and destroyed after TearDown.
class NarrowMode : public ::testing::Test {
 protected:
  void SetUp() override {
    // Selection starts from the initial entries, so a test does not depend on what an earlier one
    // left in the table.
    SystemApiTable = InitialSystemApi;
    SelectSystemApiFor(0);
  }
  ScopedSystemApiTable restore_;
};

TEST(NarrowConversion, NullStaysNullEmptyStaysEmpty) {
  EXPECT_EQ(nullptr, NarrowCopy(nullptr, CP_ACP));
  char* empty = NarrowCopy(L"", CP_ACP);
  ASSERT_NE(nullptr, empty);
  EXPECT_STREQ("", empty);
  ReleaseNarrow(empty);

  // The 'x' is a marker: it has to survive a null text and be overwritten by the terminator of an
  // empty one.
  WCHAR wide[4] = {L'x', 0};
  EXPECT_EQ(0, WidenInto(wide, nullptr));
  EXPECT_EQ(L'x', wide[0]) << "a null text leaves the buffer untouched";
  EXPECT_EQ(0, WidenInto(wide, ""));
  EXPECT_EQ(0, wide[0]);
}

// Checks the length of a copy whose characters take two bytes each. The five characters need 4 * 2
// + 1 = 9 bytes, 10 with the terminator, within the bound of 2 * 5 + 2 = 12.
TEST(NarrowConversion, DoubleByteCodePageFitsTwoBytesPerCharacter) {
  if (!IsValidCodePage(932)) GTEST_SKIP() << "code page 932 not installed";
  // Japanese text: every character takes two bytes in code page 932.
  const WCHAR text[] = {0x65E5, 0x672C, 0x8A9E, L'a', 0x30AB, 0};
  char* copy = NarrowCopy(text, 932);
  ASSERT_NE(nullptr, copy);
  EXPECT_EQ(9, lstrlenA(copy));  // 4 double-byte characters and one single byte
  EXPECT_LE(lstrlenA(copy) + 1, 2 * 5 + 2);
  WCHAR back[16];
  // A source length of -1 converts the terminator too, so five characters give 6.
  int produced = MultiByteToWideChar(932, 0, copy, -1, back, 16);
  EXPECT_EQ(6, produced);
  EXPECT_STREQ(text, back);
  ReleaseNarrow(copy);
}

TEST(NarrowConversion, NarrowIntoAlwaysTerminates) {
  // The buffer starts without a terminator, so strnlen stays below 4 only if NarrowInto writes
  // one. What is left of the overlong text is not checked, only that it ends inside the buffer.
  char buffer[4] = {'x', 'x', 'x', 'x'};
  NarrowInto(buffer, L"abcdef", 4);
  EXPECT_LT(strnlen(buffer, 4), 4u);
  NarrowInto(buffer, L"ab", 4);
  EXPECT_STREQ("ab", buffer);
}

TEST_F(NarrowMode, DeleteFileReachesTheNarrowFunction) {
  TempFolder folder;
  std::wstring path = folder / L"to delete.txt";
  ASSERT_TRUE(WriteTextFile(path, "x"));
  EXPECT_TRUE(SystemApiTable.DeleteFile(path.c_str()));
  EXPECT_FALSE(FileExists(path));
  // Cleared so that the code read below has to come from the second delete, which no longer finds
  // the file.
  SetLastError(0);
  EXPECT_FALSE(SystemApiTable.DeleteFile(path.c_str()));
  EXPECT_EQ(static_cast<DWORD>(ERROR_FILE_NOT_FOUND), GetLastError());
}

TEST_F(NarrowMode, FileAndFolderOperations) {
  TempFolder folder;
  std::wstring sub = folder / L"sub folder";
  ASSERT_TRUE(CreateDirectoryW(sub.c_str(), nullptr));
  std::wstring file = sub + L"\\a.txt";
  HANDLE h = SystemApiTable.CreateFile(file.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                                       FILE_ATTRIBUTE_NORMAL, nullptr);
  ASSERT_NE(INVALID_HANDLE_VALUE, h);
  CloseHandle(h);
  EXPECT_TRUE(SystemApiTable.SetFileAttributes(file.c_str(), FILE_ATTRIBUTE_READONLY));
  EXPECT_EQ(static_cast<DWORD>(FILE_ATTRIBUTE_READONLY),
            SystemApiTable.GetFileAttributes(file.c_str()) & FILE_ATTRIBUTE_READONLY);
  EXPECT_TRUE(SystemApiTable.SetFileAttributes(file.c_str(), FILE_ATTRIBUTE_NORMAL));

  // The current directory belongs to the whole process, so it is saved here and set back after the
  // checks. It also has to leave the sub folder before that folder can be removed, as Windows
  // keeps a directory that is in use as the current one.
  WCHAR before[MAX_PATH], now[MAX_PATH];
  GetCurrentDirectoryW(MAX_PATH, before);
  ASSERT_EQ(1, SetCurrentDir(sub.c_str()));
  DWORD n = GetCurrentDir(now);
  // Counted in wide characters without the terminator, which is what a caller of the wide function
  // expects.
  EXPECT_EQ(static_cast<DWORD>(lstrlenW(now)), n) << "the wide length of the converted text";
  EXPECT_EQ(0, lstrcmpiW(sub.c_str(), now));
  SetCurrentDirectoryW(before);

  // The first attempt has to fail while a.txt is inside and the second to succeed once it is gone,
  // so both results of RemoveDir are seen.
  EXPECT_EQ(0, RemoveDir(sub.c_str())) << "not empty";
  EXPECT_TRUE(SystemApiTable.DeleteFile(file.c_str()));
  EXPECT_EQ(1, RemoveDir(sub.c_str()));
}

TEST_F(NarrowMode, FindDataIsConverted) {
  TempFolder folder;
  ASSERT_TRUE(WriteTextFile(folder / L"first file.txt", "12345"));
  ASSERT_TRUE(WriteTextFile(folder / L"second.dat", ""));

  // The same search runs through the replacement and through the wide function, and the two
  // records are compared field by field. The size is checked against the five bytes written above.
  WIN32_FIND_DATAW narrow, wide;
  std::wstring pattern = folder / L"first*";
  HANDLE a = SystemApiTable.FindFirstFile(pattern.c_str(), &narrow);
  HANDLE b = FindFirstFileW(pattern.c_str(), &wide);
  ASSERT_NE(INVALID_HANDLE_VALUE, a);
  ASSERT_NE(INVALID_HANDLE_VALUE, b);
  EXPECT_STREQ(wide.cFileName, narrow.cFileName);
  EXPECT_STREQ(wide.cAlternateFileName, narrow.cAlternateFileName);
  EXPECT_EQ(wide.dwFileAttributes, narrow.dwFileAttributes);
  EXPECT_EQ(5u, narrow.nFileSizeLow);
  EXPECT_EQ(0, CompareFileTime(&wide.ftLastWriteTime, &narrow.ftLastWriteTime));
  FindClose(a);
  FindClose(b);

  // Enumerating the folder finds both names; a failed call leaves the record alone.
  std::wstring all = folder / L"*";
  HANDLE find = SystemApiTable.FindFirstFile(all.c_str(), &narrow);
  ASSERT_NE(INVALID_HANDLE_VALUE, find);
  // The search also returns entries such as "." and "..", so only the two known names are counted,
  // in whatever order they come.
  int seen = 0;
  do {
    std::wstring name = narrow.cFileName;
    if (name == L"first file.txt" || name == L"second.dat") ++seen;
  } while (SystemApiTable.FindNextFile(find, &narrow));
  // The loop ended with a failed call, so the record still holds the last entry found. One more
  // failing call must leave that name in place.
  std::wstring last = narrow.cFileName;
  EXPECT_FALSE(SystemApiTable.FindNextFile(find, &narrow));
  EXPECT_EQ(last, narrow.cFileName);
  FindClose(find);
  EXPECT_EQ(2, seen);

  // Fills the record with a known pattern. Four bytes of 0x5A read as the DWORD 0x5A5A5A5A, so an
  // unchanged attribute field shows that the failed search wrote nothing there.
  memset(&narrow, 0x5A, sizeof narrow);
  std::wstring none = folder / L"nothing*";
  EXPECT_EQ(INVALID_HANDLE_VALUE, SystemApiTable.FindFirstFile(none.c_str(), &narrow));
  EXPECT_EQ(0x5A5A5A5Au, narrow.dwFileAttributes);
}

// Each query runs through the table and then through the wide function, and the texts must be
// equal. GetTempPath takes the size before the buffer, unlike the other queries here.
TEST_F(NarrowMode, PathQueriesMatchTheWideFunctions) {
  WCHAR narrow[MAX_PATH], wide[MAX_PATH];
  EXPECT_NE(0u, SystemApiTable.GetModuleFileName(nullptr, narrow, MAX_PATH));
  GetModuleFileNameW(nullptr, wide, MAX_PATH);
  EXPECT_STREQ(wide, narrow);
  EXPECT_NE(0u, SystemApiTable.GetWindowsDirectory(narrow, MAX_PATH));
  GetWindowsDirectoryW(wide, MAX_PATH);
  EXPECT_STREQ(wide, narrow);
  EXPECT_NE(0u, SystemApiTable.GetSystemDirectory(narrow, MAX_PATH));
  GetSystemDirectoryW(wide, MAX_PATH);
  EXPECT_STREQ(wide, narrow);
  EXPECT_NE(0u, SystemApiTable.GetTempPath(MAX_PATH, narrow));
  GetTempPathW(MAX_PATH, wide);
  EXPECT_STREQ(wide, narrow);

  // A failing query leaves an empty text.
  narrow[0] = L'x';
  // The path does not exist, so the system has no short form for it. The 'x' put in front shows
  // that the replacement itself empties the buffer.
  EXPECT_EQ(0u, SystemApiTable.GetShortPathName(L"C:\\no such folder\\file", narrow, MAX_PATH));
  EXPECT_EQ(0, narrow[0]);
}

// Adds a registry key of the test's own to narrow mode, so values and subkeys can be written and
// deleted without touching other keys.
class NarrowRegistry : public NarrowMode {
 protected:
  TempRegistryKey key_;
};

// A number is not text, so its four bytes must come back bit for bit with type and size unchanged.
// Converting them between code pages would alter bytes such as 0xDE or 0xAD.
TEST_F(NarrowRegistry, DwordValuePassesUntouched) {
  DWORD value = 0xDEADBEEF;
  ASSERT_EQ(ERROR_SUCCESS, SystemApiTable.RegSetValueEx(key_.handle(), L"Count", 0, REG_DWORD,
                                                        reinterpret_cast<BYTE*>(&value), 4));
  DWORD type = 0, data = 0, size = 4;
  EXPECT_EQ(ERROR_SUCCESS, SystemApiTable.RegQueryValueEx(key_.handle(), L"Count", nullptr, &type,
                                                          reinterpret_cast<BYTE*>(&data), &size));
  EXPECT_EQ(static_cast<DWORD>(REG_DWORD), type);
  EXPECT_EQ(0xDEADBEEFu, data);
  EXPECT_EQ(4u, size);
}

// Follows the size through three reads of one text. Stored narrow it takes 300 bytes, but the
// caller receives wide characters and needs 600, so a buffer can be large enough for the stored
// form and still too small for the result.
TEST_F(NarrowRegistry, TextValueSizesFollowTheNarrowLength) {
  // 299 characters and the terminator: 300 narrow bytes.
  std::string text(299, 'q');
  ASSERT_EQ(ERROR_SUCCESS, RegSetValueExA(key_.handle(), "Path", 0, REG_SZ,
                                          reinterpret_cast<const BYTE*>(text.c_str()), 300));
  BYTE buffer[600];
  memset(buffer, 0xAB, sizeof buffer);
  // 520 lies between the two sizes: the 300 stored bytes would fit, the 600 converted ones do not.
  // The call has to report the larger need and leave the 0xAB filling alone.
  DWORD type = 0, size = 520;
  EXPECT_EQ(ERROR_MORE_DATA,
            SystemApiTable.RegQueryValueEx(key_.handle(), L"Path", nullptr, &type, buffer, &size));
  EXPECT_EQ(600u, size);
  EXPECT_EQ(0xAB, buffer[0]) << "the buffer is untouched";
  EXPECT_EQ(0xAB, buffer[519]);

  // Exactly the size reported by the failed call, which must be enough: 299 characters of two
  // bytes and a two-byte terminator.
  size = 600;
  EXPECT_EQ(ERROR_SUCCESS,
            SystemApiTable.RegQueryValueEx(key_.handle(), L"Path", nullptr, &type, buffer, &size));
  EXPECT_EQ(static_cast<DWORD>(REG_SZ), type);
  EXPECT_EQ(std::wstring(299, L'q'), reinterpret_cast<WCHAR*>(buffer));
  EXPECT_EQ(2u * 299 + 2, size);

  // A size-only query reports the narrow size.
  size = 0;
  EXPECT_EQ(ERROR_SUCCESS,
            SystemApiTable.RegQueryValueEx(key_.handle(), L"Path", nullptr, &type, nullptr, &size));
  EXPECT_EQ(300u, size);
}

// For a text the replacement goes by the terminator, not by the size passed in. The 3 given here
// would cut the text after its first character, yet all 20 characters and the terminator, 21
// bytes, have to be stored.
TEST_F(NarrowRegistry, TextValueIsWrittenNarrowWhateverSizeTheCallerGives) {
  const WCHAR text[] = L"C:\\Program Files\\App";
  ASSERT_EQ(ERROR_SUCCESS,
            SystemApiTable.RegSetValueEx(key_.handle(), L"Dir", 0, REG_SZ,
                                         reinterpret_cast<const BYTE*>(text), 3));
  char stored[64];
  DWORD type = 0, size = sizeof stored;
  // Read with the narrow system function directly, so the check does not depend on the replacement
  // for reading.
  ASSERT_EQ(ERROR_SUCCESS, RegQueryValueExA(key_.handle(), "Dir", nullptr, &type,
                                            reinterpret_cast<BYTE*>(stored), &size));
  EXPECT_STREQ("C:\\Program Files\\App", stored);
  EXPECT_EQ(static_cast<DWORD>(lstrlenA(stored) + 1), size);
}

TEST_F(NarrowRegistry, KeysAreOpenedEnumeratedAndDeleted) {
  HKEY sub = nullptr;
  std::wstring path = key_.path() + L"\\Child key";
  ASSERT_EQ(ERROR_SUCCESS, RegCreateKeyExW(HKEY_CURRENT_USER, path.c_str(), 0, nullptr, 0,
                                           KEY_ALL_ACCESS, nullptr, &sub, nullptr));
  // Closed at once, because the test needs only the key's existence and opens it again through the
  // table.
  RegCloseKey(sub);
  HKEY opened = nullptr;
  ASSERT_EQ(ERROR_SUCCESS, SystemApiTable.RegOpenKeyEx(HKEY_CURRENT_USER, path.c_str(), 0,
                                                       KEY_READ, &opened));
  RegCloseKey(opened);

  WCHAR name[64];
  // Goes in as the capacity of the buffer in characters and comes back as the length of the name
  // without its terminator: 9 for "Child key".
  DWORD count = 64;
  ASSERT_EQ(ERROR_SUCCESS, SystemApiTable.RegEnumKeyEx(key_.handle(), 0, name, &count, nullptr,
                                                       nullptr, nullptr, nullptr));
  EXPECT_STREQ(L"Child key", name);
  EXPECT_EQ(9u, count) << "the narrow length";
  EXPECT_EQ(ERROR_SUCCESS, SystemApiTable.RegDeleteKey(key_.handle(), L"Child key"));
  // Opening the same path again shows that the deletion reached the real registry and that the
  // system's error code comes back to the caller.
  EXPECT_EQ(ERROR_FILE_NOT_FOUND, SystemApiTable.RegOpenKeyEx(HKEY_CURRENT_USER, path.c_str(), 0,
                                                              KEY_READ, &opened));
}

// A font is recognised by the size of the request. LOGFONTW takes 92 bytes: 28 of numbers and
// flags, then 32 wide characters for the face. The narrow form has 32 single bytes instead, which
// gives 60.
TEST_F(NarrowMode, FontObjectOfNinetyTwoBytesComesBackConverted) {
  LOGFONTW font;
  ZeroMemory(&font, sizeof font);
  font.lfHeight = -13;
  font.lfWeight = FW_BOLD;
  font.lfItalic = 1;
  font.lfCharSet = DEFAULT_CHARSET;
  lstrcpyW(font.lfFaceName, L"Tahoma");
  HFONT handle = SystemApiTable.CreateFontIndirect(&font);
  ASSERT_NE(nullptr, handle);
  LOGFONTW back;
  // Filled with a nonzero pattern so that a field the conversion forgets does not look right by
  // chance.
  memset(&back, 0x11, sizeof back);
  // The return value is the narrow structure's size, although the caller's wide structure has been
  // filled.
  EXPECT_EQ(60, SystemApiTable.GetObject(handle, sizeof back, &back));
  EXPECT_STREQ(L"Tahoma", back.lfFaceName);
  EXPECT_EQ(-13, back.lfHeight);
  EXPECT_EQ(FW_BOLD, back.lfWeight);
  EXPECT_EQ(1, back.lfItalic);
  // Any other size passes straight through.
  BITMAP bitmap;
  HBITMAP image = CreateBitmap(3, 2, 1, 1, nullptr);
  // The size of a BITMAP is not 92, so the request must reach the system unchanged and return the
  // system's own count.
  EXPECT_EQ(static_cast<int>(sizeof bitmap), SystemApiTable.GetObject(image, sizeof bitmap, &bitmap));
  EXPECT_EQ(3, bitmap.bmWidth);
  DeleteObject(image);
  DeleteObject(handle);
}

TEST_F(NarrowMode, ProfileWritesAndTheNullFlushReachTheSystem) {
  TempFolder folder;
  std::wstring ini = folder / L"wininit.ini";
  ASSERT_TRUE(SystemApiTable.WritePrivateProfileString(L"Rename", L"NUL", L"C:\\x.exe",
                                                        ini.c_str()));
  // Null section, key and value: passed as nulls, as the wide call would.
  SetLastError(0);
  // The result of a flush is compared with that of the wide call rather than with a fixed value,
  // so the test holds whichever one the system returns.
  BOOL narrowFlush = SystemApiTable.WritePrivateProfileString(nullptr, nullptr, nullptr, ini.c_str());
  BOOL wideFlush = WritePrivateProfileStringW(nullptr, nullptr, nullptr, ini.c_str());
  EXPECT_EQ(wideFlush, narrowFlush);
  WCHAR value[64];
  // The value must still be there after both flushes, and reading it with the wide function shows
  // that the text reached the file intact.
  GetPrivateProfileStringW(L"Rename", L"NUL", L"", value, 64, ini.c_str());
  EXPECT_STREQ(L"C:\\x.exe", value);
}

// The class is registered through the narrow table, so its messages carry narrow texts, and the
// default handling has to be the narrow one as well.
LRESULT CALLBACK PlainWindowProc(HWND w, UINT m, WPARAM a, LPARAM b) {
  return DefWindowProcA(w, m, a, b);
}

TEST_F(NarrowMode, WindowClassAndTextsRoundTrip) {
  WNDCLASSW wc;
  ZeroMemory(&wc, sizeof wc);
  wc.lpfnWndProc = PlainWindowProc;
  wc.hInstance = GetModuleHandleW(nullptr);
  wc.lpszClassName = L"NarrowTestClass";
  ATOM atom = SystemApiTable.RegisterClass(&wc);
  ASSERT_NE(0, atom);
  // A null window name is refused by the replacement, so callers must pass at least an empty text.
  EXPECT_EQ(nullptr, SystemApiTable.CreateWindowEx(0, L"NarrowTestClass", nullptr, 0, 0, 0, 10, 10,
                                                   nullptr, nullptr, wc.hInstance, nullptr))
      << "no window without a name";
  HWND window = SystemApiTable.CreateWindowEx(0, L"NarrowTestClass", L"Caption one", WS_POPUP, 0, 0,
                                              10, 10, nullptr, nullptr, wc.hInstance, nullptr);
  ASSERT_NE(nullptr, window);
  EXPECT_TRUE(SystemApiTable.SetWindowText(window, L"Caption two"));
  WCHAR text[32];
  GetWindowTextW(window, text, 32);
  EXPECT_STREQ(L"Caption two", text);
  // Finding the window by class and caption confirms that both narrow texts were understood by the
  // system as the wide ones given.
  EXPECT_EQ(window, FindWindowW(L"NarrowTestClass", L"Caption two"));
  // The window goes first, because a class cannot be unregistered while a window of it exists.
  DestroyWindow(window);
  UnregisterClassW(L"NarrowTestClass", wc.hInstance);
}

// The entry must be the very function the initial table holds: message boxes have no narrow
// replacement.
TEST_F(NarrowMode, MessageBoxStaysWide) {
  EXPECT_EQ(InitialSystemApi.MessageBoxW, SystemApiTable.MessageBoxW);
}

// Texts that are only shown take the default character where the code page has
// no form, and are shown: a caption, a dialog text, a font's face.
TEST_F(NarrowMode, ShownTextsTakeTheDefaultCharacter) {
  if (GetACP() != 1252) GTEST_SKIP() << "the texts are made for code page 1252";
  HWND window = SystemApiTable.CreateWindowEx(0, L"STATIC", L"One\u4E00", WS_POPUP, 0, 0, 10, 10,
                                              nullptr, nullptr, GetModuleHandleW(nullptr), nullptr);
  ASSERT_NE(nullptr, window) << "error " << GetLastError();
  WCHAR text[32] = {0};
  GetWindowTextW(window, text, 32);
  EXPECT_STREQ(L"One?", text);
  // U+4E00 has no form in code page 1252 and becomes '?', while U+FF3C has a near one and becomes
  // '\'. NarrowCopy refuses both, since there the result may name something.
  EXPECT_TRUE(SystemApiTable.SetWindowText(window, L"Two\u4E00\uFF3C"));
  GetWindowTextW(window, text, 32);
  EXPECT_STREQ(L"Two?\\", text) << "best fit is allowed in a caption";

  HWND dialog = CreateWindowExW(0, L"STATIC", L"", WS_POPUP, 0, 0, 10, 10, nullptr, nullptr,
                                GetModuleHandleW(nullptr), nullptr);
  ASSERT_NE(nullptr, dialog);
  // For a child window the menu argument carries the control's number, and 1000 is how
  // SetDlgItemText finds it below.
  HWND item = CreateWindowExW(0, L"STATIC", L"", WS_CHILD, 0, 0, 10, 10, dialog,
                              reinterpret_cast<HMENU>(1000), GetModuleHandleW(nullptr), nullptr);
  ASSERT_NE(nullptr, item);
  EXPECT_TRUE(SystemApiTable.SetDlgItemText(dialog, 1000, L"Three\u4E00"));
  GetWindowTextW(item, text, 32);
  EXPECT_STREQ(L"Three?", text);

  LOGFONTW font;
  ZeroMemory(&font, sizeof font);
  lstrcpyW(font.lfFaceName, L"Tahoma\u4E00");
  HFONT handle = SystemApiTable.CreateFontIndirect(&font);
  ASSERT_NE(nullptr, handle) << "error " << GetLastError();
  LOGFONTW back;
  // Read back with the wide system function, so the face seen is the one the font was really
  // created with.
  ASSERT_NE(0, GetObjectW(handle, sizeof back, &back));
  EXPECT_STREQ(L"Tahoma?", back.lfFaceName);
  DeleteObject(handle);
  DestroyWindow(dialog);
  DestroyWindow(window);
}

// Narrow copies are exact or do not exist. U+4E00 has no form in code page
// 1252 (it would become the default character '?'); U+FF3C, the full-width
// backslash, has a best fit there: '\'.
TEST(NarrowConversion, CopiesExactlyOrNotAtAll) {
  // One text, the code page to copy it in and the exact bytes expected.
  struct Sample {
    const char* name;
    UINT codePage;
    const WCHAR* text;
    const char* copy;  // null: no copy, ERROR_NO_UNICODE_TRANSLATION
  };
  // The pairs show that the result depends on the code page and not on the character: U+FF3C is
  // refused in 1252 but is the two bytes 81 5F in 932. There the final b is written as \x62,
  // because a plain b after \x5F would be read as another hex digit. In UTF-7 a plus sign is
  // written as "+-".
  const Sample samples[] = {
      {"ideograph outside 1252", 1252, L"a\u4E00", nullptr},
      {"full-width backslash gets no best fit", 1252, L"a\uFF3Cb", nullptr},
      {"a question mark of the text is no loss", 1252, L"a?", "a?"},
      {"full-width backslash is a character of 932", 932, L"a\uFF3Cb", "a\x81\x5F\x62"},
      {"UTF-8 holds every character", CP_UTF8, L"\u00E9\u4E00", "\xC3\xA9\xE4\xB8\x80"},
      {"UTF-7 holds every character", CP_UTF7, L"a+", "a+-"},
  };
  for (const Sample& sample : samples) {
    SCOPED_TRACE(sample.name);
    // A code page that is not installed skips only its own row.
    if (!IsValidCodePage(sample.codePage)) continue;
    SetLastError(0);
    char* copy = NarrowCopy(sample.text, sample.codePage);
    if (sample.copy) {
      ASSERT_NE(nullptr, copy) << "error " << GetLastError();
      EXPECT_STREQ(sample.copy, copy);
    } else {
      EXPECT_EQ(nullptr, copy) << copy;
      EXPECT_EQ(static_cast<DWORD>(ERROR_NO_UNICODE_TRANSLATION), GetLastError());
    }
    // Runs for the refused rows too, so ReleaseNarrow has to accept null.
    ReleaseNarrow(copy);
  }

  // Into a caller's buffer the same way, in the ANSI code page.
  if (GetACP() == 1252) {
    // Starts as "x" so that the empty text afterwards must come from the failing call, which
    // leaves neither old content nor part of a copy.
    char buffer[8] = "x";
    EXPECT_FALSE(NarrowInto(buffer, L"a\uFF3Cb", 8));
    EXPECT_STREQ("", buffer);
  }
}

// What a replacement could reach if it called the system after a failed copy:
// a file and a folder behind a full-width backslash, a file that a '?'
// wildcard matches, a registry key with its default value, a value and a
// subkey whose names end in '?', a window titled with a '?' and a profile.
struct World {
  std::wstring folder;
  HKEY key;
  HWND window;
  std::wstring ini;
  std::wstring at(const WCHAR* relative) const { return folder + L"\\" + relative; }
};

// A failed call reports its last error; a call that went through reports 0.
DWORD LastError(bool failed) { return failed ? GetLastError() : ERROR_SUCCESS; }

// Only casts. The byte count is given by hand at each use and includes the terminator: "new" is 4
// characters and 8 bytes, "default" 8 characters and 16 bytes.
const BYTE* Bytes(const WCHAR* text) { return reinterpret_cast<const BYTE*>(text); }

// Each row calls one replacement with one faulty text argument; allocation
// counts the call's allocations up to the one that copies that argument.
struct Row {
  const char* name;
  int allocation;  // 0: the replacement allocates nothing
  DWORD (*call)(const World&);
  bool shown = false;  // a text that is only shown: converted with '?' when outside the code page
};

// To add a row, count the text copies the replacement makes before the faulty one, and put an
// object into World that a wrong call would change. ExpectUntouched has to check that object as
// well.
const Row kRows[] = {
    // Registry: a null value name is the default value, a null subkey the key
    // itself, and a '?' names another value or key.
    {"RegDeleteValue", 1,
     [](const World& w) -> DWORD { return SystemApiTable.RegDeleteValue(w.key, L"Value\u4E00"); }},
    {"RegSetValueExName", 1,
     [](const World& w) -> DWORD {
       return SystemApiTable.RegSetValueEx(w.key, L"Value\u4E00", 0, REG_SZ, Bytes(L"new"), 8);
     }},
    {"RegSetValueExData", 2,
     [](const World& w) -> DWORD {
       // The name is valid and copied first, so the data is the second allocation. If the data's
       // loss went unnoticed, Value? would no longer read "data".
       return SystemApiTable.RegSetValueEx(w.key, L"Value?", 0, REG_SZ, Bytes(L"new\u4E00"), 10);
     }},
    {"RegQueryValueEx", 1,
     [](const World& w) -> DWORD {
       WCHAR data[32];
       DWORD size = sizeof data;
       return SystemApiTable.RegQueryValueEx(w.key, L"Value\u4E00", nullptr, nullptr,
                                             reinterpret_cast<BYTE*>(data), &size);
     }},
    {"RegOpenKeyEx", 1,
     [](const World& w) -> DWORD {
       HKEY opened = nullptr;
       // Child? exists, so a name converted with the default character would open it and return
       // success instead of an error.
       LONG r = SystemApiTable.RegOpenKeyEx(w.key, L"Child\u4E00", 0, KEY_READ, &opened);
       if (r == ERROR_SUCCESS) RegCloseKey(opened);
       return r;
     }},
    {"RegDeleteKey", 1,
     [](const World& w) -> DWORD { return SystemApiTable.RegDeleteKey(w.key, L"Child\u4E00"); }},
    // Files: the best fit turns the full-width backslash into a separator, and
    // a '?' is a wildcard for a search.
    {"DeleteFile", 1,
     [](const World& w) {
       return LastError(!SystemApiTable.DeleteFile(w.at(L"sub\uFF3Cvictim.txt").c_str()));
     }},
    {"CreateFile", 1,
     [](const World& w) {
       // CREATE_ALWAYS would empty victim.txt if the path reached it, which the later check of its
       // content would show.
       HANDLE h = SystemApiTable.CreateFile(w.at(L"sub\uFF3Cvictim.txt").c_str(), GENERIC_WRITE, 0,
                                            nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
       // Taken before the handle is closed, since CloseHandle may set an error of its own.
       DWORD error = LastError(h == INVALID_HANDLE_VALUE);
       if (h != INVALID_HANDLE_VALUE) CloseHandle(h);
       return error;
     }},
    {"SetFileAttributes", 1,
     [](const World& w) {
       return LastError(!SystemApiTable.SetFileAttributes(w.at(L"sub\uFF3Cvictim.txt").c_str(),
                                                          FILE_ATTRIBUTE_READONLY));
     }},
    {"RemoveDirectory", 1,
     [](const World& w) {
       return LastError(!SystemApiTable.RemoveDirectory(w.at(L"sub\uFF3Cinner").c_str()));
     }},
    // Processes: the folder a program starts in.
    {"CreateProcessFolder", 3,
     [](const World& w) {
       // The program and the command line are valid and copied before the folder, which makes the
       // folder the third allocation. Without a folder the process would start in the current one
       // and the call would succeed.
       WCHAR program[MAX_PATH];
       GetSystemDirectoryW(program, MAX_PATH);
       lstrcatW(program, L"\\cmd.exe");
       // An array and not a literal, because the wide CreateProcess may write into its command
       // line.
       WCHAR command[] = L"cmd.exe /c exit 0";
       STARTUPINFOW startup;
       ZeroMemory(&startup, sizeof startup);
       startup.cb = sizeof startup;
       PROCESS_INFORMATION info;
       BOOL started =
           SystemApiTable.CreateProcess(program, command, nullptr, nullptr, FALSE, 0, nullptr,
                                        w.at(L"sub\uFF3Cinner").c_str(), &startup, &info);
       DWORD error = LastError(!started);
       if (started) {
         WaitForSingleObject(info.hProcess, 10000);
         CloseHandle(info.hProcess);
         CloseHandle(info.hThread);
       }
       return error;
     }},
    {"FindFirstFile", 1,
     [](const World& w) {
       WIN32_FIND_DATAW data;
       // With '?' in place of the ideograph the pattern would match aXb.txt, and the search would
       // succeed with the wrong file.
       HANDLE find = SystemApiTable.FindFirstFile(w.at(L"a\u4E00b.txt").c_str(), &data);
       DWORD error = LastError(find == INVALID_HANDLE_VALUE);
       if (find != INVALID_HANDLE_VALUE) FindClose(find);
       return error;
     }},
    // Windows: a caption is only shown, so only a refused copy stops the call.
    {"SetWindowText", 1,
     [](const World& w) {
       // Marked as shown, so this row runs only with a refused allocation.
       // ShownTextsTakeTheDefaultCharacter covers what happens to the ideograph.
       return LastError(!SystemApiTable.SetWindowText(w.window, L"Other\u4E00"));
     },
     true},
    // Profiles: a null key deletes the whole section.
    {"WritePrivateProfileStringKey", 2,
     [](const World& w) {
       // The section name is copied first and the key second. A failed key copy passed on as null
       // would remove the Rename section with its NUL entry.
       return LastError(
           !SystemApiTable.WritePrivateProfileString(L"Rename", L"Key\u4E00", L"x", w.ini.c_str()));
     }},
};

// The two ways a copy can fail: no memory, or a character the code page cannot hold. Each has its
// own error code in the test below.
enum Fault { kRefusedAllocation, kOutsideCodePage };

struct Case {
  Row row;
  Fault fault;
};

// Crosses rows and faults. A row that allocates nothing cannot have an allocation refused, and a
// shown text is converted despite a foreign character. The 14 rows give 14 refusals and 13 code
// page cases, 27 in all.
std::vector<Case> Cases() {
  std::vector<Case> cases;
  for (const Row& row : kRows) {
    if (row.allocation) cases.push_back({row, kRefusedAllocation});
    if (!row.shown) cases.push_back({row, kOutsideCodePage});
  }
  return cases;
}

std::wstring ReadTextValue(HKEY key, const WCHAR* name) {
  WCHAR data[64] = {0};
  // Keeps the last character out of the system's reach. The array is zeroed, so the text ends even
  // if the value was stored without a terminator.
  DWORD size = sizeof data - sizeof(WCHAR);
  if (RegQueryValueExW(key, name, nullptr, nullptr, reinterpret_cast<BYTE*>(data), &size) !=
      ERROR_SUCCESS)
    return L"(missing)";
  return data;
}

// Builds one of each object in World, lets a single faulty call run and checks that all of them
// are as before. Setup and checks use the wide functions directly, so they neither depend on the
// replacements nor use up a planned refusal.
class NarrowRefusal : public NarrowMode, public ::testing::WithParamInterface<Case> {
 protected:
  void SetUp() override {
    // The base has to run first, as it is what puts the narrow replacements into the table.
    NarrowMode::SetUp();
    if (GetACP() != 1252) GTEST_SKIP() << "the names are made for code page 1252";
    world_.folder = folder_.path();
    ASSERT_TRUE(CreateDirectoryW(world_.at(L"sub").c_str(), nullptr));
    ASSERT_TRUE(CreateDirectoryW(world_.at(L"sub\\inner").c_str(), nullptr));
    ASSERT_TRUE(WriteTextFile(world_.at(L"sub\\victim.txt"), "data"));
    // The only file that the pattern a?b.txt can match, for the search row.
    ASSERT_TRUE(WriteTextFile(world_.at(L"aXb.txt"), "other"));

    world_.key = key_.handle();
    // A null name addresses the key's default value, which a call with a lost name would change or
    // delete.
    ASSERT_EQ(ERROR_SUCCESS,
              RegSetValueExW(key_.handle(), nullptr, 0, REG_SZ, Bytes(L"default"), 16));
    // The question mark is part of the name: it is what "Value" followed by U+4E00 would become
    // with the default character. Child? and Caption? follow the same idea.
    ASSERT_EQ(ERROR_SUCCESS,
              RegSetValueExW(key_.handle(), L"Value?", 0, REG_SZ, Bytes(L"data"), 10));
    HKEY child = nullptr;
    ASSERT_EQ(ERROR_SUCCESS, RegCreateKeyExW(key_.handle(), L"Child?", 0, nullptr, 0,
                                             KEY_ALL_ACCESS, nullptr, &child, nullptr));
    RegCloseKey(child);

    world_.window = CreateWindowExW(0, L"STATIC", L"Caption?", WS_POPUP, 0, 0, 10, 10, nullptr,
                                    nullptr, GetModuleHandleW(nullptr), nullptr);
    ASSERT_NE(nullptr, world_.window);

    world_.ini = world_.at(L"profile.ini");
    ASSERT_TRUE(WritePrivateProfileStringW(L"Rename", L"NUL", L"C:\\x.exe", world_.ini.c_str()));
  }

  void TearDown() override {
    // The counter is global, so a refusal left over from a failed test would hit the first copy of
    // a later one.
    NarrowAllocationRefusals = 0;
    if (world_.window) DestroyWindow(world_.window);
    // If the attribute call did go through, the file is read-only and Windows would refuse to
    // delete it with the folder.
    SetFileAttributesW(world_.at(L"sub\\victim.txt").c_str(), FILE_ATTRIBUTE_NORMAL);
  }

  void ExpectUntouched() {
    EXPECT_EQ("data", ReadTextFile(world_.at(L"sub\\victim.txt"), "(missing)"));
    EXPECT_EQ(0u,
              GetFileAttributesW(world_.at(L"sub\\victim.txt").c_str()) & FILE_ATTRIBUTE_READONLY);
    EXPECT_TRUE(FolderExists(world_.at(L"sub\\inner")));
    EXPECT_EQ("other", ReadTextFile(world_.at(L"aXb.txt"), "(missing)"));

    EXPECT_EQ(L"default", ReadTextValue(key_.handle(), nullptr));
    EXPECT_EQ(L"data", ReadTextValue(key_.handle(), L"Value?"));
    // The counts catch what the reads by name cannot: a value or subkey added under some other
    // name.
    DWORD subkeys = 0, values = 0;
    RegQueryInfoKeyW(key_.handle(), nullptr, nullptr, nullptr, &subkeys, nullptr, nullptr, &values,
                     nullptr, nullptr, nullptr, nullptr);
    EXPECT_EQ(1u, subkeys) << "Child? and nothing else";
    EXPECT_EQ(2u, values) << "the default value and Value?";
    HKEY child = nullptr;
    EXPECT_EQ(ERROR_SUCCESS, RegOpenKeyExW(key_.handle(), L"Child?", 0, KEY_READ, &child));
    if (child) RegCloseKey(child);

    WCHAR text[32] = {0};
    GetWindowTextW(world_.window, text, 32);
    EXPECT_STREQ(L"Caption?", text);

    WCHAR keys[64];
    // A null key asks for the names of all keys, each with its terminator, and the count leaves
    // out the final extra zero. One key gives "NUL" and a zero, 4 characters, hence the explicit
    // length.
    DWORD n = GetPrivateProfileStringW(L"Rename", nullptr, L"", keys, 64, world_.ini.c_str());
    EXPECT_EQ(std::wstring(L"NUL", 4), std::wstring(keys, n)) << "the section with its one key";
  }

  TempFolder folder_;
  TempRegistryKey key_;
  // Zeroed from the start, because TearDown also runs after a skipped or broken off SetUp and must
  // then find a null window.
  World world_{};
};

TEST_P(NarrowRefusal, FailsWithoutTouchingAnything) {
  const Case& c = GetParam();
  // The counter falls with each allocation, and the one that brings it to 0 is refused: with 3,
  // two copies succeed and the third fails. A value of 0 refuses none.
  NarrowAllocationRefusals = c.fault == kRefusedAllocation ? c.row.allocation : 0;
  SetLastError(0);
  DWORD error = c.row.call(world_);
  // A number above 0 means the call ended before the intended copy, so the row would have tested
  // another argument or none.
  EXPECT_EQ(0, NarrowAllocationRefusals) << "the refused allocation was reached";
  // Switched off before the checks, so that no later allocation can be refused.
  NarrowAllocationRefusals = 0;
  EXPECT_EQ(static_cast<DWORD>(c.fault == kRefusedAllocation ? ERROR_NOT_ENOUGH_MEMORY
                                                             : ERROR_NO_UNICODE_TRANSLATION),
            error);
  ExpectUntouched();
}

// The suffix keeps the two cases of a row apart, as test names must be unique. Row names may hold
// only letters, digits and underscores, since they become part of the name.
INSTANTIATE_TEST_SUITE_P(Rows, NarrowRefusal, ::testing::ValuesIn(Cases()),
                         [](const ::testing::TestParamInfo<Case>& info) {
                           return std::string(info.param.row.name) +
                                  (info.param.fault == kRefusedAllocation ? "_RefusedAllocation"
                                                                          : "_OutsideCodePage");
                         });

// A refusal stops the call whose copy failed, and only that: a null name that
// the caller chose still means the default value.
TEST_F(NarrowRegistry, OnlyAFailedCopyStopsTheCall) {
  ASSERT_EQ(ERROR_SUCCESS,
            RegSetValueExW(key_.handle(), nullptr, 0, REG_SZ, Bytes(L"default"), 16));
  // The copy of "Other" is refused. Handing the resulting null to the system would delete the
  // default value, so the read below has to find it still there.
  NarrowAllocationRefusals = 1;
  EXPECT_EQ(ERROR_NOT_ENOUGH_MEMORY, SystemApiTable.RegDeleteValue(key_.handle(), L"Other"));
  EXPECT_EQ(0, NarrowAllocationRefusals);

  WCHAR data[16] = {0};
  DWORD size = sizeof data;
  // The same null, this time given by the caller, must go through: first to read the default
  // value, then to delete it.
  EXPECT_EQ(ERROR_SUCCESS, SystemApiTable.RegQueryValueEx(key_.handle(), nullptr, nullptr, nullptr,
                                                          reinterpret_cast<BYTE*>(data), &size));
  EXPECT_STREQ(L"default", data);
  EXPECT_EQ(ERROR_SUCCESS, SystemApiTable.RegDeleteValue(key_.handle(), nullptr));
  EXPECT_EQ(L"(missing)", ReadTextValue(key_.handle(), nullptr));
}

}  // namespace
