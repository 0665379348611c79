// The payload reader on the host build: record stream, bodies, tables, the
// bounded reads, refused allocations. Payloads are written to real files.
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "base/allocation.h"
#include "payload/tables.h"
#include "tests/host/payload_host_file.h"

using namespace payload_test;

namespace {

// Turns null into a visible marker, so an absent string differs from an empty one and no string is
// built from a null pointer.
std::u16string Text(const WCHAR* s) { return s ? std::u16string(s) : u"<null>"; }

// The table ends at a null slot. An empty message is a slot that is not null, so it is listed and
// does not stop the walk; a null table gives an empty list.
std::vector<std::u16string> Messages() {
  std::vector<std::u16string> out;
  for (WCHAR** slot = MessageTable; slot && *slot; ++slot) out.push_back(*slot);
  return out;
}

// Keeps table order, which lets a test see from which record, and in what order, entries arrived.
std::vector<std::u16string> FileNames() {
  std::vector<std::u16string> out;
  for (uint32_t i = 0; i < FileEntryCount; ++i) out.push_back(FileEntries[i]->name);
  return out;
}

// The folder-tree list as one string, NULs shown as '|'.
std::u16string Trees() {
  // FolderTreeLength counts characters, NULs included: the trees x, y and z show as "x|y|z||",
  // seven characters, where the last bar is the list's closing empty string.
  std::u16string out;
  for (uint32_t i = 0; i < FolderTreeLength; ++i)
    out += FolderTreeList[i] ? FolderTreeList[i] : u'|';
  return out;
}

// Holds both after a release and after a load that met nothing to store: pointers are null and
// counts are 0, with no empty table left allocated.
void ExpectNoTables() {
  EXPECT_EQ(nullptr, MessageTable);
  EXPECT_EQ(nullptr, FileEntries);
  EXPECT_EQ(0u, FileEntryCount);
  EXPECT_EQ(nullptr, FolderItemEntries);
  EXPECT_EQ(0u, FolderItemEntryCount);
  EXPECT_EQ(nullptr, RegistryEntries);
  EXPECT_EQ(0u, RegistryEntryCount);
  EXPECT_EQ(nullptr, FolderTreeList);
  EXPECT_EQ(0u, FolderTreeLength);
  EXPECT_EQ(nullptr, SettingsBlock);
}

// The tables are globals that outlive a load, so every test starts and ends with them released.
class PayloadLoad : public ::testing::Test {
 protected:
  void SetUp() override { ReleasePayloadTables(); }
  void TearDown() override {
    // A test that leaves early through an ASSERT could still have a refusal pending, which would
    // then strike a load in the next test.
    AllocationRefusalCountdown = 0;
    ReleasePayloadTables();
  }
};

// Loads one stream with several records and checks both the values and the way entries lie in
// memory.
TEST_F(PayloadLoad, EveryRecordTypeRoundTrips) {
  // Strings beyond the usual entry limits are held whole.
  std::u16string longFolder(600, u'f'), longPath(700, u'r');
  Bytes stream = Stream({
      Record(0x1234, MessagesBody({u"Caption", u"", u"Done"})),
      Record(0x1235, FilesBody({{u".\\bin", u"app.exe", 0x0F}, {longFolder, u"", 0}})),
      Record(0x1236, FolderItemsBody({{255, u"C:\\Menu\\App", u"", u"App.lnk"}})),
      Record(0x1237, RegistryBody({{0x80000002u, u"Software\\App\\\\Version"},
                                   {0x80000001u, longPath}})),
      Record(0x1237, IfEmptyRegistryBody({{0x80000002u, u"Software\\Vendor"}})),
      Record(0x1237, RegistryBody({{0x80000001u, u"Software\\Other"}})),
      Record(0x1239, TreesBody({u"C:\\App\\data\\*.*"})),
      Record(0x123A, SettingsBody(3, u"cleanup.exe /x", u"http://example.test/bye")),
      End(),
  });
  // The checks below index the tables, so a failed load has to stop the test here.
  ASSERT_EQ(LOAD_OK, LoadBytes(stream));

  EXPECT_EQ((std::vector<std::u16string>{u"Caption", u"", u"Done"}), Messages());
  ASSERT_EQ(2u, FileEntryCount);
  EXPECT_EQ(u".\\bin", Text(FileEntries[0]->folder));
  EXPECT_EQ(u"app.exe", Text(FileEntries[0]->name));
  EXPECT_EQ(0x0F, FileEntries[0]->flags);
  EXPECT_EQ(longFolder, Text(FileEntries[1]->folder));
  EXPECT_EQ(u"", Text(FileEntries[1]->name));
  // One block per record: the entries side by side, then their strings in body
  // order, each whole with its terminator.
  EXPECT_EQ(FileEntries[0] + 1, FileEntries[1]);
  // Strings begin right behind the last entry of the record. The steps that follow are lengths
  // plus one for the NUL: ".\bin" takes 6, "app.exe" 8 and the folder of 600 characters 601.
  EXPECT_EQ(reinterpret_cast<WCHAR*>(FileEntries[1] + 1), FileEntries[0]->folder);
  EXPECT_EQ(FileEntries[0]->folder + 6, FileEntries[0]->name);
  EXPECT_EQ(FileEntries[0]->name + 8, FileEntries[1]->folder);
  EXPECT_EQ(FileEntries[1]->folder + 601, FileEntries[1]->name);

  ASSERT_EQ(1u, FolderItemEntryCount);
  EXPECT_EQ(255u, FolderItemEntries[0]->depth);
  EXPECT_EQ(u"C:\\Menu\\App", Text(FolderItemEntries[0]->folder));
  EXPECT_EQ(u"", Text(FolderItemEntries[0]->secondFolder));
  EXPECT_EQ(u"App.lnk", Text(FolderItemEntries[0]->item));

  // A marked record's keys go only when empty; the records around it are plain.
  ASSERT_EQ(4u, RegistryEntryCount);
  EXPECT_EQ(0x80000002u, RegistryEntries[0]->root);
  EXPECT_EQ(u"Software\\App\\\\Version", Text(RegistryEntries[0]->path));
  EXPECT_EQ(longPath, Text(RegistryEntries[1]->path));
  EXPECT_EQ(u"Software\\Vendor", Text(RegistryEntries[2]->path));
  EXPECT_EQ(0x80000001u, RegistryEntries[3]->root);
  // The first registry record fills entries 0 and 1, the marked one entry 2 and the last one entry
  // 3, so this also shows that the mark does not carry over to the next record.
  for (uint32_t i = 0; i < 4; ++i)
    EXPECT_EQ(i == 2 ? REGISTRY_ENTRY_IF_EMPTY : 0, RegistryEntries[i]->flags) << "entry " << i;

  // One bar is the path's own NUL, the other closes the list.
  EXPECT_EQ(u"C:\\App\\data\\*.*||", Trees());
  EXPECT_EQ(3u, SettingsFlags());
  EXPECT_EQ(u"cleanup.exe /x", Text(SettingsCommand()));
  EXPECT_EQ(u"http://example.test/bye", Text(SettingsPage()));

  // TearDown releases again, so releasing tables that are already empty has to be harmless.
  ReleasePayloadTables();
  ExpectNoTables();
}

// The walk of the stream and how records combine.
struct StreamCase {
  const char* name;
  Bytes stream;
  int expected;
  // Looks at the global tables after the load and before the next release. It runs after failed
  // loads too, because what was stored before the failure is part of the expected outcome.
  std::function<void()> check;
};

TEST_F(PayloadLoad, StreamCases) {
  // The names 1 to 5 are unique across both bodies, so a list of names shows which records were
  // read and in which order.
  const Bytes files3 = FilesBody({{u"a", u"1", 0}, {u"a", u"2", 0}, {u"a", u"3", 0}});
  const Bytes files2 = FilesBody({{u"b", u"4", 0}, {u"b", u"5", 0}});
  Bytes filesWithExtra = files2;
  // Seven bytes that belong to the body but to no entry. The next record is found only if the
  // reader moves on by the declared length and not from where the last entry ended.
  Append(filesWithExtra, Bytes(7, 0xEE));
  const StreamCase cases[] = {
      {"no end record: every record loads, then the read fails",
       Stream({Record(0x1234, MessagesBody({u"m"})), Record(0x1235, files2)}), LOAD_ERROR_READ,
       [] {
         // The failed read does not undo the records before it: both tables stay filled until they
         // are released.
         EXPECT_EQ(1u, Messages().size());
         EXPECT_EQ(2u, FileEntryCount);
       }},
      {"end record with a body: skipped, nothing behind it is read",
       Stream({Record(0x7F7F, Bytes(9, 1)), Record(0x1235, files2)}), LOAD_OK,
       [] { EXPECT_EQ(0u, FileEntryCount); }},
      {"zero-length records of handled types change nothing",
       Stream({Record(0x1235, {}), Record(0x1234, {}), Record(0x123A, {}, 1), End()}), LOAD_OK,
       [] { ExpectNoTables(); }},
      {"unknown types, 0x1238 included, are skipped by their length",
       Stream({Record(0x1238, files3), Record(0x4242, Bytes(5, 0)), Record(0x1235, files2),
               End()}),
       LOAD_OK, [] { EXPECT_EQ((std::vector<std::u16string>{u"4", u"5"}), FileNames()); }},
      {"extra bytes after the last entry are skipped",
       Stream({Record(0x1235, filesWithExtra), Record(0x1235, files3), End()}), LOAD_OK,
       [] { EXPECT_EQ(5u, FileEntryCount); }},
      {"two file records append in stream order",
       Stream({Record(0x1235, files3), Record(0x1235, files2), End()}), LOAD_OK,
       [] {
         EXPECT_EQ((std::vector<std::u16string>{u"1", u"2", u"3", u"4", u"5"}), FileNames());
       }},
      {"flag bit 0 refuses a settings body",
       Stream({Record(0x123A, SettingsBody(1, u"", u""), 1), End()}), LOAD_ERROR_READ,
       [] { EXPECT_EQ(nullptr, SettingsBlock); }},
      {"flag bit 0 refuses a folder-tree body",
       Stream({Record(0x1239, TreesBody({u"x"}), 1), End()}), LOAD_ERROR_READ,
       [] { EXPECT_EQ(nullptr, FolderTreeList); }},
      {"flag bit 0 means nothing on a parsed record",
       Stream({Record(0x1235, files2, 0xFF), End()}), LOAD_OK,
       [] { EXPECT_EQ(2u, FileEntryCount); }},
      {"only the first message table is read",
       Stream({Record(0x1234, MessagesBody({u"a", u"b"}, 2)), End()}), LOAD_OK,
       [] { EXPECT_EQ((std::vector<std::u16string>{u"a", u"b"}), Messages()); }},
      {"a second message record replaces the table",
       Stream({Record(0x1234, MessagesBody({u"a", u"b"})), Record(0x1234, MessagesBody({u"c"})),
               End()}),
       LOAD_OK, [] { EXPECT_EQ((std::vector<std::u16string>{u"c"}), Messages()); }},
      {"a message record without strings keeps the table held",
       Stream({Record(0x1234, MessagesBody({u"a"})), Record(0x1234, MessagesBody({})),
               Record(0x1234, MessagesBody({u"z"}, 0)), End()}),
       LOAD_OK, [] { EXPECT_EQ((std::vector<std::u16string>{u"a"}), Messages()); }},
      {"folder-tree records join with one closing empty string",
       Stream({Record(0x1239, TreesBody({u"x", u"y"})), Record(0x1239, TreesBody({u"z"})),
               End()}),
       LOAD_OK, [] { EXPECT_EQ(u"x|y|z||", Trees()); }},
      {"a held folder-tree list without its closing NUL drops the next list",
       Stream({Record(0x1239, Bytes{'x', 0}), Record(0x1239, TreesBody({u"z"})), End()}),
       LOAD_OK, [] { EXPECT_EQ(u"x", Trees()); }},
      {"the last settings record wins",
       Stream({Record(0x123A, SettingsBody(1, u"first", u"p1")),
               Record(0x123A, SettingsBody(2, u"second", u"")), End()}),
       LOAD_OK,
       [] {
         EXPECT_EQ(2u, SettingsFlags());
         EXPECT_EQ(u"second", Text(SettingsCommand()));
         // The empty page reads back as null, and "p1" from the first record does not show
         // through.
         EXPECT_EQ(nullptr, SettingsPage());
       }},
      {"a registry mark without the count after it fails the load",
       Stream({Record(0x1237, Bytes{0xFF, 0xFF, 0xFF, 0xFF}), End()}), LOAD_ERROR_READ,
       [] { EXPECT_EQ(0u, RegistryEntryCount); }},
      {"registry record with count 0 leaves the table untouched",
       Stream({Record(0x1237, RegistryBody({})), End()}), LOAD_OK,
       [] { EXPECT_EQ(nullptr, RegistryEntries); }},
      {"no payload appended: the header read fails before any table", Bytes{}, LOAD_ERROR_READ,
       [] { ExpectNoTables(); }},
      {"a stream cut inside a header", Bytes{0x34, 0x12, 0, 0, 4}, LOAD_ERROR_READ, [] {}},
  };
  // A failure inside a check carries the case's name through the trace.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // File records append to the table held, so without this a count could include entries from
    // the case before.
    ReleasePayloadTables();
    // EXPECT and not ASSERT, so a wrong result still lets the check show what the tables hold and
    // the remaining cases run.
    EXPECT_EQ(c.expected, LoadBytes(c.stream));
    c.check();
  }
}

// Damaged bodies fail with LOAD_ERROR_READ and never become entries.
TEST_F(PayloadLoad, FieldsNeverRunPastTheirRecord) {
  // A valid body, used below with a declared length that is too short or with its own last three
  // bytes cut off.
  const Bytes files2 = FilesBody({{u"b", u"4", 0}, {u"b", u"5", 0}});
  // Four bytes of count and 16 of zeros make the 20-byte body. The count has to be refused against
  // the bytes present, whichever of the three record types carries it.
  Bytes hugeCount;
  PutU32(hugeCount, 1000000000u);
  Append(hugeCount, Bytes(16, 0));
  // One entry whose first string claims 40000 characters with only three behind it. The end record
  // follows in the file, so the limit that matters is the body's, not the file's.
  Bytes stringPastBody;
  PutU32(stringPastBody, 1);
  PutU16(stringPastBody, 40000);
  PutText(stringPastBody, u"abc");
  // Claims 60000 messages in a body that ends right after that number.
  Bytes messagesPastBody;
  PutU16(messagesPastBody, 1);
  PutU16(messagesPastBody, 60000);
  const struct {
    const char* name;
    // The wrapping length is 2^64 - 51, so adding it to the position in 64 bits would step back 51
    // bytes. In the last case the low half alone is 12, so a reader that dropped the high half
    // would see a short body instead of one past the file.
    Bytes stream;
  } cases[] = {
      // The declared length covers only the count: the entries would come
      // from the next record's bytes.
      {"length shorter than the fields",
       Stream({RecordWithLength(0x1235, 4, files2), Record(0x1235, files2), End()})},
      {"a count of a billion in a 20-byte body", Stream({Record(0x1235, hugeCount), End()})},
      {"a count no folder-item body can hold", Stream({Record(0x1236, hugeCount), End()})},
      {"a count no registry body can hold", Stream({Record(0x1237, hugeCount), End()})},
      {"a string longer than its body", Stream({Record(0x1235, stringPastBody), End()})},
      {"more messages than the body holds", Stream({Record(0x1234, messagesPastBody), End()})},
      {"an entry cut by the end of the file",
       Stream({RecordWithLength(0x1235, 1000, Bytes(files2.begin(), files2.end() - 3))})},
      {"a whole body that runs past the end of the file",
       Stream({RecordWithLength(0x123A, 5000, SettingsBody(0, u"x", u""))})},
      {"a 64-bit length that wraps the position",
       Stream({RecordWithLength(0x4242, ~0ull - 50, {}), End()})},
      {"a whole body whose high length half points past the file",
       Stream({RecordWithLength(0x123A, (1ull << 32) | 12, SettingsBody(1, u"", u"")), End()})},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ReleasePayloadTables();
    EXPECT_EQ(LOAD_ERROR_READ, LoadBytes(c.stream));
    // The counts must stay 0 as well: a record that fails partway may not leave entries that other
    // code would walk.
    EXPECT_EQ(0u, FileEntryCount);
    EXPECT_EQ(0u, FolderItemEntryCount);
    EXPECT_EQ(0u, RegistryEntryCount);
  }
}

TEST_F(PayloadLoad, OffsetAtOrPastTheEnd) {
  Bytes stream = Stream({Record(0x1234, MessagesBody({u"m"})), End()});
  // The stub's 100 bytes plus the stream are the whole file, so the first header read starts
  // exactly at the end and gets nothing.
  EXPECT_EQ(LOAD_ERROR_READ, LoadBytes(stream, kStubSize + stream.size()));
  // The parameter is a signed 64-bit value, so this stays a large positive offset and is not taken
  // for the default of -1.
  EXPECT_EQ(LOAD_ERROR_READ, LoadBytes(stream, 0xFFFFFFFFu));
  ExpectNoTables();
}

// Every allocation of a load, refused in turn: the load reports
// LOAD_ERROR_MEMORY, and what it made is released by ReleasePayloadTables
// (the leak checker watches).
TEST_F(PayloadLoad, EveryRefusedAllocationFailsTheLoadCleanly) {
  // Two file records and two tree records are there so that the allocations made when a table
  // already holds something are refused too.
  Bytes stream = Stream({
      Record(0x1234, MessagesBody({u"Caption", u"Confirm", u""})),
      Record(0x1235, FilesBody({{u"a", u"1", 0}, {u"a", u"2", 8}})),
      Record(0x1235, FilesBody({{u"b", u"3", 0}})),
      Record(0x1236, FolderItemsBody({{1, u"C:\\M", u"C:\\N", u"x.lnk"}})),
      Record(0x1237, RegistryBody({{0x80000002u, u"Software\\X"}})),
      Record(0x1239, TreesBody({u"x"})),
      Record(0x1239, TreesBody({u"y"})),
      Record(0x123A, SettingsBody(1, u"c", u"p")),
      End(),
  });
  // Refuses the first allocation, then the second, and so on until a load finishes without
  // reaching the refusal. The bound of 100 ends the loop if that never happens.
  int k = 1;
  for (; k < 100; ++k) {
    // Released before the countdown is set, so the load starts from empty tables.
    ReleasePayloadTables();
    AllocationRefusalCountdown = k;
    int result = LoadBytes(stream);
    // The countdown reaches 0 only when the chosen allocation was asked for; anything left means
    // the load made fewer than k. It has to be read before the reset below.
    bool refused = AllocationRefusalCountdown == 0;
    AllocationRefusalCountdown = 0;
    // Leaving here keeps the tables of this complete load for the check after the loop, and leaves
    // k one above the number of allocations made.
    if (!refused) {
      EXPECT_EQ(LOAD_OK, result);
      break;
    }
    EXPECT_EQ(LOAD_ERROR_MEMORY, result) << "allocation " << k;
    // A refused record never counts its entries.
    EXPECT_LE(FileEntryCount, 3u);
    // After a failure the count may cover only slots that are filled, since a release or a reader
    // goes by it.
    for (uint32_t i = 0; i < FileEntryCount; ++i) ASSERT_NE(nullptr, FileEntries[i]);
  }
  // As k ends one above the number of allocations, this asks for at least 12 of them and guards
  // against a loop that stopped early.
  EXPECT_GT(k, 12);  // the stream asks for at least one block per table and entry
  // Two entries from the first file record and one from the second, held by the load that was not
  // refused.
  EXPECT_EQ(3u, FileEntryCount);
}

// Bad offsets do not fail the load; each accessor checks its own offset and gives null, so one bad
// string leaves the other readable.
TEST_F(PayloadLoad, SettingsBlockIsReadOnlyInsideItself) {
  // Builds the body by hand so that offsets can be wrong. They count from the start of the block,
  // and the three fields take 12 bytes, so 12 is the first byte of rest.
  auto settings = [](uint32_t flags, uint32_t command, uint32_t page, const Bytes& rest) {
    Bytes b;
    PutU32(b, flags);
    PutU32(b, command);
    PutU32(b, page);
    Append(b, rest);
    return b;
  };
  // Three characters and the NUL take 8 bytes, which makes the block 20 bytes long: offset 20 is
  // the first one outside it.
  Bytes cmd;
  PutText(cmd, u"run");
  PutU16(cmd, 0);
  // With no NUL in the block, a reader looking for the string's end would run past the allocation.
  Bytes unterminated;
  PutText(unterminated, u"run");
  // In the odd-offset case the bytes from 13 would spell a terminated "r", so only the alignment
  // rules it out. The page at 12 reads the bytes 0 and 'r' as the single character 0x7200. A block
  // of 8 bytes still gives its flags, one of 3 bytes gives 0.
  const struct {
    const char* name;
    Bytes body;
    uint32_t flags;
    const char16_t* command;  // null: absent
    const char16_t* page;
  } cases[] = {
      {"both strings", settings(2, 12, 12, cmd), 2, u"run", u"run"},
      {"offsets of 0", settings(1, 0, 0, cmd), 1, nullptr, nullptr},
      {"an offset past the block", settings(1, 200, 12, cmd), 1, nullptr, u"run"},
      {"an offset at the block's end", settings(1, 20, 12, cmd), 1, nullptr, u"run"},
      {"a string without its NUL", settings(1, 12, 0, unterminated), 1, nullptr, nullptr},
      // Found by fuzzing: a string at an odd byte would be read misaligned.
      {"an odd offset", settings(1, 13, 12, Bytes{0, 'r', 0, 0, 0}), 1, nullptr, u"\x7200"},
      {"a block shorter than its three fields", Bytes{3, 0, 0, 0, 12, 0, 0, 0}, 3, nullptr,
       nullptr},
      {"a block shorter than the flag word", Bytes{3, 0, 0}, 0, nullptr, nullptr},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ReleasePayloadTables();
    ASSERT_EQ(LOAD_OK, LoadBytes(Stream({Record(0x123A, c.body), End()})));
    EXPECT_EQ(c.flags, SettingsFlags());
    // Text shows null as the same marker, so an absent string and an empty one do not compare
    // equal.
    EXPECT_EQ(c.command ? c.command : u"<null>", Text(SettingsCommand()));
    EXPECT_EQ(c.page ? c.page : u"<null>", Text(SettingsPage()));
  }
  ReleasePayloadTables();
  EXPECT_EQ(0u, SettingsFlags());  // no settings record: flag word 0, nothing else
  EXPECT_EQ(nullptr, SettingsCommand());
}

// Fields that straddle the reader's blocks, and strings read straight into
// their entries, come out whole.
TEST_F(PayloadLoad, LargePayloadAcrossBlocks) {
  std::vector<File> files;
  // Folder and name lengths cycle by 7 and 13, so entries differ in size and their fields fall at
  // shifting positions. Entry 8 has one x after "sub", nine digits 8 after "file", and flags 8.
  for (int i = 0; i < 20000; ++i)
    files.push_back({u".\\data\\sub" + std::u16string(i % 7, u'x'),
                     u"file" + std::u16string(1 + i % 13, u'0' + i % 10), uint8_t(i & 0x0F)});
  // 65535 is the largest length a 16-bit field can hold.
  std::u16string bigMessage(65535, u'm');
  ASSERT_EQ(LOAD_OK,
            LoadBytes(Stream({Record(0x1234, MessagesBody({u"c", bigMessage})),
                              Record(0x1235, FilesBody(files)), End()})));
  ASSERT_EQ(files.size(), FileEntryCount);
  // ASSERT stops at the first wrong entry; once one field is misread, thousands after it would
  // fail too.
  for (size_t i = 0; i < files.size(); ++i) {
    ASSERT_EQ(files[i].folder, Text(FileEntries[i]->folder)) << i;
    ASSERT_EQ(files[i].name, Text(FileEntries[i]->name)) << i;
    ASSERT_EQ(files[i].flags, FileEntries[i]->flags) << i;
  }
  // Placed second, after a short message, so the long string does not start at the front of the
  // text.
  EXPECT_EQ(bigMessage, Messages()[1]);
}

}  // namespace
