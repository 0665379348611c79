// The locator: stamping a stub and building on it.
#include <gtest/gtest.h>

#include "builder/dump.h"
#include "builder/manifest/manifest.h"
#include "builder/manifest/payload_writer.h"
#include "builder/stub/stub.h"
#include "builder_support.h"
#include "payload/locator.h"

using namespace builder;
using builder_test::MakeStub;

namespace {

// One file that StampStub must refuse. The name goes into the failure messages, and expected is a
// part of the error text, so the wording around it may change without breaking the row.
struct Refusal {
  const char* name;
  std::vector<uint8_t> file;
  const char* expected;
};

std::vector<uint8_t> WithSecondMarker() {
  std::vector<uint8_t> stub = MakeStub();
  std::copy(PayloadMarkerBytes, PayloadMarkerBytes + PAYLOAD_MARKER_SIZE, stub.begin() + 3000);
  return stub;
}

std::vector<uint8_t> MarkerAtTheEnd() {
  // The marker fills bytes 90 to 95 and the offset 96 to 99. MakeStub writes the whole locator, so
  // the stub is made at 100 bytes and cut afterwards: 98 bytes keep the marker and two of the
  // offset's four bytes.
  std::vector<uint8_t> stub = MakeStub(100, 90);
  stub.resize(98);
  return stub;
}

TEST(Stamp, RefusesFilesWithoutExactlyOneUsableMarker) {
  const Refusal refusals[] = {
      {"no marker", std::vector<uint8_t>(4096, 0), "not an uninstaller"},
      {"empty file", {}, "not an uninstaller"},
      {"two markers", WithSecondMarker(), "appears more than once (at bytes 1000 and 3000)"},
      {"marker ends the file", MarkerAtTheEnd(), "no room for the offset"},
  };
  for (const Refusal& r : refusals) {
    std::vector<uint8_t> file = r.file;
    try {
      StampStub(file, "stub");
      ADD_FAILURE() << r.name << ": stamped";
    } catch (const BuilderError& error) {
      EXPECT_NE(std::string(error.what()).find(r.expected), std::string::npos)
          << r.name << ": " << error.what();
      EXPECT_EQ(r.file, file) << r.name << ": the file was changed";
    }
  }
}

TEST(Stamp, WritesTheFileLengthBehindTheMarkerAndNothingElse) {
  // 0x12345 gives the offset's bytes different values, so a wrong byte order shows: it is stored
  // as 45 23 01 00. The odd position 0x2001 requires that the marker is found without alignment.
  std::vector<uint8_t> stub = MakeStub(0x12345, 0x2001);
  std::vector<uint8_t> before = stub;
  StampStub(stub, "stub");
  EXPECT_EQ(0x12345u, LocatorOffset(stub, 0x2001));
  EXPECT_EQ(0x45, stub[0x2001 + 6]);
  EXPECT_EQ(0x23, stub[0x2001 + 7]);
  EXPECT_EQ(0x01, stub[0x2001 + 8]);
  EXPECT_EQ(0x00, stub[0x2001 + 9]);
  for (size_t i = 0; i < stub.size(); ++i)
    if (i < 0x2001 + 6 || i >= 0x2001 + 10) ASSERT_EQ(before[i], stub[i]) << "byte " << i;
  std::vector<uint8_t> again = stub;
  StampStub(again, "stub");
  EXPECT_EQ(stub, again);
}

TEST(Build, TakesTheStubUpToItsLengthSoAPayloadIsReplaced) {
  std::vector<uint8_t> stub = MakeStub();
  StampStub(stub, "stub");
  std::vector<uint8_t> first = BuildUninstaller(stub, {1, 2, 3, 4, 5}, "stub");
  ASSERT_EQ(stub.size() + 5, first.size());
  EXPECT_TRUE(std::equal(stub.begin(), stub.end(), first.begin()));
  // The locator in first still says 4096, so the five old bytes are dropped and the new one
  // follows the stub: 4097 bytes, not 4102.
  std::vector<uint8_t> second = BuildUninstaller(first, {9}, "old");
  ASSERT_EQ(stub.size() + 1, second.size());
  EXPECT_EQ(9, second.back());
}

// A text whose UTF-16 bytes equal the marker puts a second marker in the
// payload; the locator is still the stub's own.
TEST(Build, MarkerBytesInThePayloadAreNoSecondLocator) {
  std::vector<uint8_t> stub = MakeStub();
  StampStub(stub, "stub");
  Manifest manifest;
  manifest.messages = {u"\u7777\u5467\u4829"};
  std::vector<uint8_t> built = BuildUninstaller(stub, WritePayload(manifest), "stub");
  // The search starts behind the stub, past its own marker at 1000. It proves that the payload
  // really carries the marker bytes; without that the checks below would show nothing.
  ASSERT_NE(built.end(), std::search(built.begin() + stub.size(), built.end(), PayloadMarkerBytes,
                                     PayloadMarkerBytes + PAYLOAD_MARKER_SIZE));
  builder_test::ScratchFolder scratch;
  WriteFileBytes(scratch.Path("built.exe"), built);
  EXPECT_EQ(manifest.messages, DumpManifest(scratch.Path("built.exe")).messages);
  EXPECT_EQ(stub.size() + 1, BuildUninstaller(built, {7}, "built").size());
  // Stamping looks at the whole file and meets both markers, while building goes by the length
  // recorded in the stub.
  EXPECT_THROW(StampStub(built, "built"), BuilderError);
}

TEST(Build, RefusesAStubWithoutAUsableLength) {
  std::vector<uint8_t> unstamped = MakeStub();
  EXPECT_THROW(BuildUninstaller(unstamped, {1}, "stub"), BuilderError);
  std::vector<uint8_t> cut = MakeStub();
  StampStub(cut, "stub");
  cut.resize(cut.size() - 1);  // the length now runs past the file
  EXPECT_THROW(BuildUninstaller(cut, {1}, "stub"), BuilderError);
  try {
    BuildUninstaller(unstamped, {1}, "stub.exe");
  } catch (const BuilderError& error) {
    EXPECT_NE(std::string(error.what()).find("run `stamp` on it first"), std::string::npos);
  }
}

}  // namespace

namespace {

// A stamped stub with a PE header (PE32 or PE32+) whose security directory
// names a certificate table of `size` bytes, and `directories` data directories.
std::vector<uint8_t> PeStub(uint16_t magic, uint32_t size, uint32_t directories = 16) {
  std::vector<uint8_t> stub = MakeStub();
  // The header fields written below end at byte 304 at the latest, so the locator at 1000 stays
  // intact.
  StampStub(stub, "stub");
  auto put16 = [&stub](size_t at, uint32_t v) {
    stub[at] = static_cast<uint8_t>(v);
    stub[at + 1] = static_cast<uint8_t>(v >> 8);
  };
  auto put32 = [&](size_t at, uint32_t v) { put16(at, v & 0xFFFF), put16(at + 2, v >> 16); };
  stub[0] = 'M', stub[1] = 'Z';
  put32(0x3C, 0x80);
  stub[0x80] = 'P', stub[0x81] = 'E', stub[0x82] = 0, stub[0x83] = 0;
  // The optional header follows the 4-byte signature and the 20-byte file header, at 152. The data
  // directories start 96 bytes into it for PE32 and 112 for PE32+, at 248 or 264, and their count
  // is the field just before them.
  const size_t optional = 0x80 + 24, dirs = optional + (magic == 0x20b ? 112 : 96);
  put16(optional, magic);
  put32(dirs - 4, directories);
  // The security directory is entry 4 of 8-byte entries, hence 32. Its first field is a file
  // offset, here the stub's end; no table is appended, so the size comes from the header alone.
  put32(dirs + 32, size ? 4096 : 0);
  put32(dirs + 36, size);
  return stub;
}

}  // namespace

TEST(Build, RefusesASignedStubAndTakesAnUnsignedOne) {
  EXPECT_EQ(0u, SignatureSize(MakeStub())) << "not a PE file";
  EXPECT_EQ(0u, SignatureSize(PeStub(0x10b, 0)));
  EXPECT_EQ(1672u, SignatureSize(PeStub(0x10b, 1672)));
  EXPECT_EQ(1672u, SignatureSize(PeStub(0x20b, 1672)));
  // With 4 directories the valid entries are 0 to 3, so entry 4 must not count although its bytes
  // hold 1672.
  EXPECT_EQ(0u, SignatureSize(PeStub(0x10b, 1672, 4))) << "no security directory";
  std::vector<uint8_t> truncated = PeStub(0x10b, 1672);
  // 0x90 lies behind the PE signature but before the optional header at 0x98, so the fields are
  // cut off and the answer must be 0.
  truncated.resize(0x90);
  EXPECT_EQ(0u, SignatureSize(truncated));

  EXPECT_NO_THROW(BuildUninstaller(PeStub(0x10b, 0), {1, 2}, "stub"));
  try {
    BuildUninstaller(PeStub(0x20b, 1672), {1, 2}, "app-uninstall.exe");
    ADD_FAILURE() << "a signed stub was taken";
  } catch (const BuilderError& error) {
    EXPECT_NE(std::string::npos, std::string(error.what()).find("app-uninstall.exe: the stub is signed"))
        << error.what();
  }
}
