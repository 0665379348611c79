// The payload loader under Wine: real files read through the Windows file
// operations, and LoadPayload on a copy of this very program with a payload
// appended and its locator patched.
#include <algorithm>
#include <string>

#include "base/process_state.h"
#include "base/allocation.h"
#include "payload/loader.h"
#include "payload/locator.h"
#include "payload/messages.h"
#include "payload/tables.h"
#include "platform/file_access.h"
#include "tests/host/payload_writer.h"
#include "tests/unit/support/test_support.h"

using namespace payload_test;
using namespace testing_support;

namespace {

// Keeps a null pointer distinct from an empty string in the digests: an empty file name shows as
// nothing, an absent settings command as <null>.
std::wstring Wide(const WCHAR* s) { return s ? std::wstring(s) : L"<null>"; }
// Copies unit by unit, which is exact because wchar_t is also 16 bits wide on Windows; surrogate
// pairs stay pairs.
std::wstring Wide(const std::u16string& s) { return std::wstring(s.begin(), s.end()); }

bool WriteBytes(const std::wstring& path, const Bytes& bytes) {
  // Built from the range and not from a pointer, so zero bytes inside the data do not end the
  // string.
  return WriteTextFile(path, std::string(bytes.begin(), bytes.end()));
}

// A file that cannot be opened gives an empty vector, the same as an empty file, so callers that
// need content must check for it.
Bytes ReadBytes(const std::wstring& path) {
  Bytes bytes;
  HANDLE file = CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0,
                            nullptr);
  if (file == INVALID_HANDLE_VALUE) return bytes;
  bytes.resize(GetFileSize(file, nullptr));
  DWORD got = 0;
  if (!bytes.empty()) ReadFile(file, bytes.data(), static_cast<DWORD>(bytes.size()), &got, nullptr);
  // Cuts the vector to what was really read; a failed read leaves got at 0 and the result empty.
  bytes.resize(got);
  CloseHandle(file);
  return bytes;
}

// Every table rendered as one line, so that a case states all it expects.
std::wstring Digest() {
  std::wstring d = L"M[";
  // The table ends with a null pointer, and the first test covers a table that does not exist,
  // which renders as M[].
  for (WCHAR** slot = MessageTable; slot && *slot; ++slot)
    d += (slot == MessageTable ? L"" : L",") + Wide(*slot);
  d += L"] F[";
  for (uint32_t i = 0; i < FileEntryCount; ++i)
    d += (i ? L"," : L"") + Wide(FileEntries[i]->folder) + L"/" + Wide(FileEntries[i]->name) +
         L":" + std::to_wstring(FileEntries[i]->flags);
  d += L"] I[";
  for (uint32_t i = 0; i < FolderItemEntryCount; ++i)
    d += (i ? L"," : L"") + std::to_wstring(FolderItemEntries[i]->depth) + L":" +
         Wide(FolderItemEntries[i]->folder) + L"|" + Wide(FolderItemEntries[i]->secondFolder) +
         L"|" + Wide(FolderItemEntries[i]->item);
  d += L"] R[";
  for (uint32_t i = 0; i < RegistryEntryCount; ++i) {
    wchar_t root[16];
    // The cast to a 32-bit unsigned long gives eight digits for any root, such as 80000002, which
    // fit the 16-character buffer with the terminator.
    swprintf(root, 16, L"%08lX", static_cast<unsigned long>(RegistryEntries[i]->root));
    d += (i ? L"," : L"") + std::wstring(root) + L":" + Wide(RegistryEntries[i]->path);
  }
  d += L"] T[";
  // The list is one block of strings with a zero after each and one more at the end. Zeros print
  // as bars, so x, y and z become x|y|z|| and the closing zero is checked too.
  for (uint32_t i = 0; i < FolderTreeLength; ++i) d += FolderTreeList[i] ? FolderTreeList[i] : L'|';
  d += L"] S[" + std::to_wstring(SettingsFlags()) + L"," + Wide(SettingsCommand()) + L"," +
       Wide(SettingsPage()) + L"]";
  return d;
}

// The digest of empty tables, expected wherever a stream is refused before its first entry or
// holds nothing to load.
const wchar_t kNothing[] = L"M[] F[] I[] R[] T[] S[0,<null>,<null>]";

class PayloadLoadWine : public ::testing::Test {
 protected:
  void SetUp() override {
    // Clears what an earlier test may have left, as the tables are global to the process.
    ReleasePayloadTables();
    // Allocated once and then kept for the following tests, since TearDown does not free it. A
    // failed ASSERT here keeps the test body from running.
    if (!ModulePath) {
      ASSERT_TRUE(AllocateZeroed(kPathCapacity * sizeof(WCHAR), &ModulePath));
    }
  }
  void TearDown() override { ReleasePayloadTables(); }

  // A stand-in executable of 512 bytes followed by the stream, loaded from
  // offset 512 through the Windows file operations.
  int LoadFile(const Bytes& stream) {
    std::wstring path = folder_ / L"payload.bin";
    // The filler makes a wrong start visible: a loader that ignored the offset would read the
    // letter M as its first record.
    Bytes file(512, 'M');
    Append(file, stream);
    EXPECT_TRUE(WriteBytes(path, file));
    HANDLE handle = OpenExistingFile(path.c_str(), GENERIC_READ);
    // EXPECT and not ASSERT, because ASSERT returns without a value and this function has to
    // return an int.
    EXPECT_NE(INVALID_HANDLE_VALUE, handle);
    int result = LoadPayloadFrom(handle, 512);
    // Closed before returning, as the next call writes the same path again.
    CloseFile(handle);
    return result;
  }

  TempFolder folder_;
};

TEST_F(PayloadLoadWine, StreamAndBodyCases) {
  // Three entries with different kinds of folder and an empty name; together with files2 they show
  // that several file records add up in stream order.
  const Bytes files3 = FilesBody({{u"a", u"1", 0}, {u".\\b", u"2", 1}, {u"C:\\c", u"", 8}});
  const Bytes files2 = FilesBody({{u"d", u"4", 2}, {u"d", u"5", 4}});
  // Five surplus bytes follow the last entry. The end record behind them is found only if the walk
  // goes by the record's length and not by where the entries stop.
  Bytes filesWithExtra = files2;
  Append(filesWithExtra, Bytes(5, 0xEE));
  Bytes hugeCount;
  // Claims a billion entries in a body of 16 further bytes, so the count has to be refused with no
  // entries loaded.
  PutU32(hugeCount, 1000000000u);
  Append(hugeCount, Bytes(16, 0));
  // Each row gives a stream, the result and the digest afterwards. The digest matters for failures
  // as well: without an end record the load reports a read error, yet the two file entries before
  // it stay in the table.
  const struct {
    const char* name;
    Bytes stream;
    int expected;
    const wchar_t* digest;
  } cases[] = {
      {"every table",
       Stream({Record(0x1234, MessagesBody({u"Caption", u"", u"Done"})),
               Record(0x1235, files3),
               Record(0x1236, FolderItemsBody({{255, u"C:\\Menu\\App", u"C:\\Desk", u"a.lnk"}})),
               Record(0x1237, RegistryBody({{0x80000002u, u"Software\\App\\\\Version"}})),
               Record(0x1239, TreesBody({u"C:\\App\\data\\*.*"})),
               Record(0x123A, SettingsBody(3, u"pre.exe", u"http://x.test/")), End()}),
       LOAD_OK,
       L"M[Caption,,Done] F[a/1:0,.\\b/2:1,C:\\c/:8] I[255:C:\\Menu\\App|C:\\Desk|a.lnk] "
       L"R[80000002:Software\\App\\\\Version] T[C:\\App\\data\\*.*||] S[3,pre.exe,http://x.test/]"},
      {"no end record: the records load, then the read fails",
       Stream({Record(0x1235, files2)}), LOAD_ERROR_READ,
       L"M[] F[d/4:2,d/5:4] I[] R[] T[] S[0,<null>,<null>]"},
      {"an end record with a body ends the walk",
       Stream({Record(0x7F7F, Bytes(6, 1)), Record(0x1235, files2)}), LOAD_OK, kNothing},
      {"zero-length records change nothing",
       Stream({Record(0x1235, {}), Record(0x123A, {}, 1), Record(0x1234, {}), End()}), LOAD_OK,
       kNothing},
      {"unknown types are skipped",
       Stream({Record(0x1238, files3), Record(0x0001, Bytes(3, 0)), End()}), LOAD_OK, kNothing},
      {"extra bytes after the last entry; records append in order",
       Stream({Record(0x1235, files3), Record(0x1235, filesWithExtra), End()}), LOAD_OK,
       L"M[] F[a/1:0,.\\b/2:1,C:\\c/:8,d/4:2,d/5:4] I[] R[] T[] S[0,<null>,<null>]"},
      {"flag bit 0 refuses a settings body",
       Stream({Record(0x123A, SettingsBody(1, u"x", u""), 1), End()}), LOAD_ERROR_READ,
       kNothing},
      {"flag bit 0 on a file record has no effect", Stream({Record(0x1235, files2, 1), End()}),
       LOAD_OK, L"M[] F[d/4:2,d/5:4] I[] R[] T[] S[0,<null>,<null>]"},
      {"message tables: first of two, replaced, kept when empty",
       Stream({Record(0x1234, MessagesBody({u"a", u"b"}, 2)), Record(0x1234, MessagesBody({u"c"})),
               Record(0x1234, MessagesBody({})), End()}),
       LOAD_OK, L"M[c] F[] I[] R[] T[] S[0,<null>,<null>]"},
      {"folder trees join; the last settings win",
       Stream({Record(0x1239, TreesBody({u"x", u"y"})), Record(0x1239, TreesBody({u"z"})),
               Record(0x123A, SettingsBody(1, u"one", u"p")),
               Record(0x123A, SettingsBody(2, u"two", u"")), End()}),
       LOAD_OK, L"M[] F[] I[] R[] T[x|y|z||] S[2,two,<null>]"},
      {"a length shorter than the fields: no entries from the next record",
       Stream({RecordWithLength(0x1235, 4, files2), Record(0x1235, files2), End()}),
       LOAD_ERROR_READ, kNothing},
      {"a count the body cannot hold", Stream({Record(0x1235, hugeCount), End()}),
       LOAD_ERROR_READ, kNothing},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // File records append to what is there, so without this the entries of one case would show up
    // in the digest of the next.
    ReleasePayloadTables();
    EXPECT_EQ(c.expected, LoadFile(c.stream));
    EXPECT_EQ(std::wstring(c.digest), Digest());
  }
}

TEST_F(PayloadLoadWine, NoPayloadCases) {
  // This program's own locator was never stamped.
  ASSERT_EQ(0u, PayloadOffset());
  EXPECT_EQ(LOAD_NO_PAYLOAD, LoadPayload());

  // A non-zero offset takes LoadPayload past the check for a missing payload, so that the two
  // failures below are reached.
  PayloadLocator[6] = 0x10;  // an offset, but the module cannot be named or opened
  {
    // Each failure lives in its own block, so the file name call works again when opening the file
    // is made to fail.
    FailCall<&SystemOperations::GetModuleFileName> fail(1, 0, ERROR_INSUFFICIENT_BUFFER);
    EXPECT_EQ(LOAD_NO_PAYLOAD, LoadPayload());
  }
  {
    FailCall<&SystemOperations::CreateFile> fail(1, INVALID_HANDLE_VALUE, ERROR_SHARING_VIOLATION);
    EXPECT_EQ(LOAD_NO_PAYLOAD, LoadPayload());
  }
  // The locator belongs to the whole process; zero brings back the state that the first assertion
  // of this test relies on.
  PayloadLocator[6] = 0;
  EXPECT_EQ(kNothing, Digest());
}

// Run in a copy of this program: loads the copy's own payload and exits with
// 100 + the result when the copy's messages arrived, 50 + the result otherwise.
// Registered only in such a copy (UNINST_PAYLOAD_CHILD set), so that a normal
// run neither runs nor skips it.
class PayloadSelfChild : public ::testing::Test {
 public:
  void TestBody() override {
    // This class does not derive from the fixture, so the buffer that SetUp would provide has to
    // be allocated here.
    AllocateZeroed(kPathCapacity * sizeof(WCHAR), &ModulePath);
    int result = LoadPayload();
    // Both tables must have arrived: the caption and exactly one file entry. The parent tests
    // build their payloads to match.
    bool loaded = MessageText(0, 0) == std::wstring(L"Self") && FileEntryCount == 1;
    // Leaves at once, so the parent sees this number and not the exit code the test framework
    // would give. The two bases keep a good load apart from the same result with missing tables.
    ExitProcess(static_cast<UINT>((loaded ? 100 : 50) + result));
  }
};

// The initialiser runs before main, so the test is registered by the time the framework selects
// what to run.
const bool kChildRegistered = [] {
  wchar_t mode[8];
  // Returns 0 when the variable is not set, which is the case in a normal run.
  if (!GetEnvironmentVariableW(L"UNINST_PAYLOAD_CHILD", mode, 8)) return false;
  ::testing::RegisterTest("PayloadSelf", "Child", nullptr, nullptr, __FILE__, __LINE__,
                          []() -> ::testing::Test* { return new PayloadSelfChild; });
  return true;
}();

TEST_F(PayloadLoadWine, LoadsItsOwnFile) {
  Bytes self = ReadBytes(BuildPath(L"tests\\unit\\payload\\unit_payload.exe"));
  ASSERT_FALSE(self.empty());
  // The locator's marker is in the file once, so a builder finds one place.
  Bytes marker(PayloadMarkerBytes, PayloadMarkerBytes + PAYLOAD_MARKER_SIZE);
  auto at = std::search(self.begin(), self.end(), marker.begin(), marker.end());
  ASSERT_NE(self.end(), at);
  // The second search starts one byte after the first hit, so even an overlapping copy of the
  // marker would be found.
  EXPECT_EQ(self.end(), std::search(at + 1, self.end(), marker.begin(), marker.end()));
  // The four bytes of the offset come directly after the marker.
  size_t offsetAt = (at - self.begin()) + PAYLOAD_MARKER_SIZE;

  auto stamped = [&](uint32_t offset, const Bytes& stream) {
    Bytes copy = self;
    // Stored with the low byte first: 0x00012345 becomes 45 23 01 00.
    for (int i = 0; i < 4; ++i) copy[offsetAt + i] = static_cast<uint8_t>(offset >> (8 * i));
    Append(copy, stream);
    return copy;
  };
  // Appended data starts where the program ends, so the program's length is also the payload's
  // offset. With nothing appended, the same offset points at the end of the file and the first
  // read fails.
  const uint32_t length = static_cast<uint32_t>(self.size());
  const struct {
    const char* name;
    Bytes file;
    long exitCode;
  } cases[] = {
      {"a payload behind the program",
       stamped(length, Stream({Record(0x1234, MessagesBody({u"Self"})),
                               Record(0x1235, FilesBody({{u".", u"x", 0}})), End()})),
       100 + LOAD_OK},
      {"an offset equal to the file's length: nothing appended", stamped(length, {}),
       50 + LOAD_ERROR_READ},
  };
  // Inherited by the copies started below. This process does not gain the child test, as its own
  // registration was decided at startup.
  SetEnvironmentVariableW(L"UNINST_PAYLOAD_CHILD", L"1");
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::wstring path = folder_ / L"self copy.exe";
    ASSERT_TRUE(WriteBytes(path, c.file));
    // The path contains a space and needs the quotes; the filter limits the copy to the child
    // test.
    EXPECT_EQ(c.exitCode, RunProgram(L"\"" + path + L"\" --gtest_filter=PayloadSelf.Child"));
  }
  SetEnvironmentVariableW(L"UNINST_PAYLOAD_CHILD", nullptr);
}

// Fields that straddle the reader's 64 KiB blocks, and strings read straight
// into their entries, come out whole through the Windows file operations.
TEST_F(PayloadLoadWine, LargePayloadAcrossBlocks) {
  // The lengths repeat every 7 and 13 entries, so fields meet the block boundaries at shifting
  // positions. Entry 25 has four x in its folder, thirteen digits 5 in its name and flags 9. The
  // strings hold about 480,000 characters in all.
  std::vector<File> files;
  for (int i = 0; i < 20000; ++i)
    files.push_back({u".\\data\\sub" + std::u16string(i % 7, u'x'),
                     u"file" + std::u16string(1 + i % 13, static_cast<char16_t>(u'0' + i % 10)),
                     static_cast<uint8_t>(i & 0x0F)});
  // As UTF-16 this takes 131,070 bytes, so the one string is longer than a block wherever it
  // starts.
  std::u16string bigMessage(65535, u'm');
  ASSERT_EQ(LOAD_OK, LoadFile(Stream({Record(0x1234, MessagesBody({u"c", bigMessage})),
                                      Record(0x1235, FilesBody(files)), End()})));
  // The count must match before the loop may index FileEntries.
  ASSERT_EQ(files.size(), FileEntryCount);
  for (size_t i = 0; i < files.size(); ++i) {
    ASSERT_EQ(Wide(files[i].folder), std::wstring(FileEntries[i]->folder)) << i;
    ASSERT_EQ(Wide(files[i].name), std::wstring(FileEntries[i]->name)) << i;
    ASSERT_EQ(files[i].flags, FileEntries[i]->flags) << i;
  }
  // Index 1, as the short string c comes first in the message table.
  EXPECT_EQ(Wide(bigMessage), std::wstring(MessageText(0, 1)));
}

// The same, with the uninstaller made as an author makes it: the builder stamps
// a copy of this program and appends the payload of a manifest.
TEST_F(PayloadLoadWine, LoadsWhatTheBuilderMade) {
  const std::wstring builder = L"\"" + BuildPath(L"builder\\uninstall-builder.exe") + L"\" ";
  // stamp is given only the stub's path and no output, so it works on a copy and the built test
  // program stays as it is.
  const std::wstring stub = folder_ / L"stub.exe", manifest = folder_ / L"manifest.json",
                     made = folder_ / L"made.exe";
  ASSERT_TRUE(WriteBytes(stub, ReadBytes(BuildPath(L"tests\\unit\\payload\\unit_payload.exe"))));
  // Chosen to satisfy the child: the caption is its message 0, and there is one file.
  ASSERT_TRUE(WriteTextFile(manifest, R"({"messages": {"caption": "Self"},
      "files": [{"folder": ".", "name": "x.exe", "flags": ["check-in-use"]}]})"));
  // Stamping comes first, as build takes the stamped stub as its input.
  ASSERT_EQ(0, RunProgram(builder + L"stamp \"" + stub + L"\""));
  ASSERT_EQ(0, RunProgram(builder + L"build \"" + stub + L"\" \"" + manifest + L"\" -o \"" +
                          made + L"\""));
  SetEnvironmentVariableW(L"UNINST_PAYLOAD_CHILD", L"1");
  EXPECT_EQ(100 + LOAD_OK, RunProgram(L"\"" + made + L"\" --gtest_filter=PayloadSelf.Child"));
  // Removed again so that programs started later from this process do not register the child test.
  SetEnvironmentVariableW(L"UNINST_PAYLOAD_CHILD", nullptr);
}

}  // namespace
