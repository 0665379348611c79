// build then dump: the payload's bytes, read back by the uninstaller's own
// reader, give the manifest that was built.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "builder/dump.h"
#include "builder/manifest/manifest.h"
#include "builder/manifest/payload_writer.h"
#include "builder/stub/stub.h"
#include "payload/records.h"
#include "builder_support.h"

using namespace builder;
using builder_test::MakeStub;
using builder_test::ScratchFolder;

namespace {

// MakeStub leaves the locator offset at 0, which the Dump tests see refused with a message of its
// own. Stamping sets it, so bytes appended right behind the stub are found as the payload.
std::vector<uint8_t> StampedStub() {
  std::vector<uint8_t> stub = MakeStub();
  StampStub(stub, "stub");
  return stub;
}

// Builds the manifest into an uninstaller file and dumps it back.
Manifest BuildAndDump(const Manifest& manifest, const ScratchFolder& scratch) {
  std::string path = scratch.Path("uninstall.exe");
  WriteFileBytes(path, BuildUninstaller(StampedStub(), WritePayload(manifest), "stub"));
  return DumpManifest(path);
}

TEST(RoundTrip, DocumentedExample) {
  ScratchFolder scratch;
  std::string example = builder_test::ReadText(BUILDER_EXAMPLE_MANIFEST);
  Manifest dumped = BuildAndDump(ParseManifest(example), scratch);
  // Parsed JSON is compared, so spacing and key order do not count.
  EXPECT_EQ(nlohmann::json::parse(builder_test::DumpedExample()),
            nlohmann::json::parse(ManifestToJson(dumped)));
  // The payload bytes are the stricter check: the dumped manifest has to write the same records as
  // the one it came from.
  EXPECT_EQ(WritePayload(ParseManifest(example)), WritePayload(dumped));
}

// docs/manifest.md shows the same example that the tests build.
TEST(RoundTrip, DocumentationShowsTheTestedExample) {
  std::string doc = builder_test::ReadText(BUILDER_MANIFEST_DOC);
  size_t heading = doc.find("### Complete example");
  ASSERT_NE(std::string::npos, heading);
  size_t start = doc.find("```json\n", heading);
  // The opening fence with its newline is 8 characters, and searching from start + 8 keeps it from
  // being taken for the closing one. With start 100 and end 250 the example is the 142 characters
  // from 108 on.
  size_t end = doc.find("```", start + 8);
  ASSERT_NE(std::string::npos, end);
  EXPECT_EQ(nlohmann::json::parse(builder_test::ReadText(BUILDER_EXAMPLE_MANIFEST)),
            nlohmann::json::parse(doc.substr(start + 8, end - start - 8)));
}

TEST(RoundTrip, UnusualContentAndBuildIsReproducible) {
  Manifest manifest;
  // The emoji is two UTF-16 units, a surrogate pair that has to survive UTF-8 and back. Empty
  // texts hold their places, so the last text must return at index 18.
  manifest.messages = {u"\U0001F600 caption", u"", u"100%% done", u"", u"", u"", u"", u"", u"", u"",
                       u"", u"", u"", u"", u"", u"", u"", u"", u"unused index 18"};
  // Flags take one byte in the record, so 0xFF is the largest value they can have.
  manifest.files = {{u".", u"", 0}, {u".\\bin", u"a.dll", 0xFF}, {u"C:\\x", u"\u00E9.txt", 0x08}};
  manifest.folderItems = {{255, u"C:\\A\\B", u"D:\\C", u""}, {0, u"C:\\E", u"", u"i.lnk"}};
  // The second root is not a predefined key such as HKLM (0x80000002), yet its number must come
  // back unchanged, as must the doubled backslashes.
  manifest.registry = {{0x80000002u, u"Software\\X\\\\"}, {0x12345678u, u"Software\\Y\\\\V"}};
  manifest.folderTrees = {u"a\\*.*", u"#AppData#\\X\\*.tmp", u"b"};
  manifest.settings = Settings{false, true, u"", u"C:\\readme.txt", 65535};

  ScratchFolder scratch;
  Manifest dumped = BuildAndDump(manifest, scratch);
  EXPECT_EQ(ManifestToJson(manifest), ManifestToJson(dumped));

  std::vector<uint8_t> first = WritePayload(manifest);
  // Three routes have to give the same bytes: the manifest itself, its JSON parsed again, and the
  // dump of the built file.
  EXPECT_EQ(first, WritePayload(ParseManifest(ManifestToJson(manifest))));
  EXPECT_EQ(first, WritePayload(dumped));
}

TEST(RoundTrip, TextThatJsonCannotHoldIsAnError) {
  Manifest manifest;
  manifest.messages = {u"ok", std::u16string(1, char16_t(0xD800))};
  try {
    ManifestToJson(manifest);
    FAIL() << "a lone surrogate was written";
  } catch (const BuilderError& error) {
    // The lone surrogate is the message at index 1, and the error has to name it by its field,
    // confirm, since a bare conversion error would not say which text to mend.
    EXPECT_NE(std::string::npos, std::string(error.what()).find("messages.confirm: "));
  }
}

TEST(RoundTrip, EmptyManifestAndManyEntries) {
  ScratchFolder scratch;
  Manifest empty = BuildAndDump(Manifest{}, scratch);
  EXPECT_EQ(ManifestToJson(Manifest{}), ManifestToJson(empty));

  Manifest many;
  // Entry 19999 takes 55 bytes in the files record (26 for the folder, 28 for the name, 1 for the
  // flags), so the record grows to about a megabyte, far beyond a 16-bit length.
  for (int i = 0; i < 20000; ++i) {
    std::u16string n;
    for (char c : std::to_string(i)) n.push_back(c);
    many.files.push_back({u".\\data\\" + n, u"file" + n + u".dat", 0});
    many.folderTrees.push_back(u"t" + n + u"\\*.*");
  }
  many.messages.resize(65535);  // the largest table: indices up to 65534
  many.messages.back() = u"last";
  EXPECT_EQ(ManifestToJson(many), ManifestToJson(BuildAndDump(many, scratch)));
}

// The byte layout, written out by hand: little-endian integers, 12-byte
// headers, counted UTF-16 texts, NUL-ended folder trees, the settings block's
// offsets, and the end record.
TEST(PayloadBytes, EveryRecordLaidOutAsTheReaderExpects) {
  Manifest manifest = ParseManifest(R"({
    "messages": {"caption": "A", "confirm": ""},
    "files": [{"folder": ".", "name": "b", "flags": ["shared"]}],
    "folder-items": [{"depth": 2, "folder": "C", "item": "i"}],
    "registry": [{"root": "HKLM", "path": "K"}],
    "folder-trees": ["t"],
    "settings": {"wait-for-command": true, "command": "c", "page": "p", "command-timeout": 600}
  })");
  // The files body is 13 bytes: a 4-byte count, two texts of 2 + 2 bytes and one flag byte. The
  // settings offsets count from the start of the body: two switch bytes, the 2-byte timeout
  // (0x0258 is 600) and two 4-byte offsets make 12, where "c" begins; with its NUL it takes 4
  // bytes, so "p" begins at 16 and the body ends at 20.
  const std::vector<uint8_t> expected = {
      0x34, 0x12, 0, 0, 10, 0, 0, 0, 0, 0, 0, 0,  // messages
      1, 0, 2, 0, 1, 0, 'A', 0, 0, 0,
      0x35, 0x12, 0, 0, 13, 0, 0, 0, 0, 0, 0, 0,  // files
      1, 0, 0, 0, 1, 0, '.', 0, 1, 0, 'b', 0, 0x01,
      0x36, 0x12, 0, 0, 15, 0, 0, 0, 0, 0, 0, 0,  // folder items
      1, 0, 0, 0, 2, 1, 0, 'C', 0, 0, 0, 1, 0, 'i', 0,
      0x37, 0x12, 0, 0, 12, 0, 0, 0, 0, 0, 0, 0,  // registry
      1, 0, 0, 0, 0x02, 0, 0, 0x80, 1, 0, 'K', 0,
      0x39, 0x12, 0, 0, 6, 0, 0, 0, 0, 0, 0, 0,  // folder trees
      't', 0, 0, 0, 0, 0,
      0x3A, 0x12, 0, 0, 20, 0, 0, 0, 0, 0, 0, 0,  // settings
      1, 0, 0x58, 0x02, 12, 0, 0, 0, 16, 0, 0, 0, 'c', 0, 0, 0, 'p', 0, 0, 0,
      0x7F, 0x7F, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0};  // end
  EXPECT_EQ(expected, WritePayload(manifest));
}

TEST(Dump, RefusesWhatIsNoLoadablePayload) {
  ScratchFolder scratch;
  std::string path = scratch.Path("file.exe");
  auto expectError = [&](const std::vector<uint8_t>& bytes, const char* text) {
    WriteFileBytes(path, bytes);
    try {
      DumpManifest(path);
      ADD_FAILURE() << "accepted; expected: " << text;
    } catch (const BuilderError& error) {
      EXPECT_NE(std::string(error.what()).find(text), std::string::npos) << error.what();
    }
  };
  expectError(std::vector<uint8_t>(100, 'x'), "not an uninstaller");
  expectError(MakeStub(), "no payload (its locator offset is 0)");
  expectError(StampedStub(), "carries no payload (nothing follows");

  Manifest manifest = ParseManifest(builder_test::ReadText(BUILDER_EXAMPLE_MANIFEST));
  std::vector<uint8_t> built = BuildUninstaller(StampedStub(), WritePayload(manifest), "stub");
  // The end record is a bare 12-byte header, so the records before it stay whole and just the
  // missing end is wrong.
  built.resize(built.size() - 12);  // no end record
  expectError(built, "the payload is damaged");

  // A files record whose count claims more entries than its body holds.
  std::vector<uint8_t> damaged = StampedStub();
  std::vector<uint8_t> payload = WritePayload(ParseManifest(R"({"files": [{"folder": "a"}]})"));
  // Byte 12 is the first behind the record header, the low byte of the count: 1 entry becomes 255
  // in a body of 11 bytes.
  payload[12] = 0xFF;
  damaged.insert(damaged.end(), payload.begin(), payload.end());
  expectError(damaged, "the payload is damaged");
}

TEST(Dump, RecordListingShowsEveryRecordAndWhereTheWalkStopped) {
  ScratchFolder scratch;
  std::string path = scratch.Path("uninstall.exe");
  Manifest manifest = ParseManifest(R"({"files": [{"folder": "a"}], "settings": {}})");
  std::vector<uint8_t> built = BuildUninstaller(StampedStub(), WritePayload(manifest), "stub");
  WriteFileBytes(path, built);
  RecordListing listing = ListRecords(path);
  EXPECT_EQ(4096u, listing.payloadOffset);
  EXPECT_EQ("", listing.problem);
  ASSERT_EQ(3u, listing.records.size());
  EXPECT_EQ(RECORD_FILES, listing.records[0].type);
  EXPECT_EQ(4096u, listing.records[0].offset);
  // 4 bytes of count, 2 + 2 for the folder "a", 2 for the empty name and 1 for the flags.
  EXPECT_EQ(11u, listing.records[0].length);
  EXPECT_EQ(RECORD_SETTINGS, listing.records[1].type);
  EXPECT_EQ(4096u + 12 + 11, listing.records[1].offset);
  EXPECT_EQ(RECORD_END, listing.records[2].type);

  // The length starts at byte 4 of the header; its low byte goes from 11 to 240.
  built[4096 + 4] = 0xF0;  // the files record now runs past the end of the file
  WriteFileBytes(path, built);
  listing = ListRecords(path);
  // The walk cannot step over a record with a wrong length, so the settings and end records are no
  // longer reached.
  EXPECT_EQ(1u, listing.records.size());
  EXPECT_NE(std::string::npos, listing.problem.find("runs past the end of the file"));
}

}  // namespace
