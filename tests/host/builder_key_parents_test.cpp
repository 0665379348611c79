// A registry key's "up-to": the parents it empties, written as keys the
// uninstaller removes only when they hold nothing, behind the mark that an
// uninstaller without it refuses; and the lint of keys whose parents nothing
// removes.
#include <gtest/gtest.h>

#include "builder/dump.h"
#include "builder/lint/lint.h"
#include "builder/manifest/key_parents.h"
#include "builder/manifest/payload_writer.h"
#include "builder/stub/stub.h"
#include "builder_support.h"
#include "payload/records.h"
#include "payload/tables.h"

using namespace builder;

namespace {

std::string Utf8(const std::u16string& text) { return ToUtf8(text, "test"); }

TEST(KeyParents, TakesTheParentsBelowTheBoundDeepestFirst) {
  const struct {
    const char16_t* path;
    TreeParents upTo;
    std::vector<std::string> parents;
    const char* problem;  // part of it, or null
  } rows[] = {
      {u"Software\\Tidewater\\Mail\\Accounts", {u"Software"},
       {"Software\\Tidewater\\Mail", "Software\\Tidewater"}, nullptr},
      {u"\\Software\\Tidewater\\Mail\\Accounts\\", {u"software\\TIDEWATER\\"},
       {"Software\\Tidewater\\Mail"}, nullptr},
      {u"Software\\Tidewater\\Mail\\Accounts", {u"", 1}, {"Software\\Tidewater\\Mail"}, nullptr},
      // Never a hive's first level, however many levels.
      {u"Software\\Tidewater\\Mail", {u"", 9}, {"Software\\Tidewater"}, nullptr},
      {u"Software\\Tidewater", {u"Software"}, {}, nullptr},
      // Never Software\Classes, the 32-bit view's Software, or the keys other
      // software keeps its own in.
      {u"Software\\Classes\\Tidewater.Mail\\shell\\open", {u"", 9},
       {"Software\\Classes\\Tidewater.Mail\\shell"}, nullptr},
      {u"Software\\Classes\\CLSID\\{1}", {u"", 9}, {}, nullptr},
      {u"Software\\Wow6432Node\\Tidewater\\Mail", {u"Software"},
       {"Software\\Wow6432Node\\Tidewater"}, nullptr},
      {u"Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\Mail\\Sub", {u"Software"},
       {"Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\Mail"}, nullptr},
      {u"Software\\Microsoft\\Windows\\CurrentVersion\\Run\\X", {u"", 3}, {}, nullptr},
      {u"CLSID\\{1}\\InprocServer32", {u"", 5}, {"CLSID\\{1}"}, nullptr},
      {u"Software\\Tidewater\\Mail", {u"Software\\Tidewater\\Mail"}, {}, "does not hold the key"},
      {u"Software\\Tidewater\\Mail", {u"Software\\Other"}, {}, "such as \"Software\""},
      {u"Software\\Tidewater\\\\Version", {u"", 1}, {}, "up-to needs a key"},
      {u"Tidewater", {u"", 1}, {}, "no parent below its root"},
  };
  for (const auto& row : rows) {
    TakenKeys taken = KeyParentKeys({0x80000002u, row.path, false, row.upTo});
    std::vector<std::string> got;
    for (const auto& key : taken.keys) got.push_back(Utf8(key));
    EXPECT_EQ(row.parents, got) << Utf8(row.path);
    if (row.problem)
      EXPECT_NE(std::string::npos, taken.problem.find(row.problem)) << taken.problem;
    else
      EXPECT_EQ("", taken.problem) << Utf8(row.path);
  }
}

// The keys removed whole come first, in manifest order; then, behind the
// mark, the if-empty ones deepest first, each once: a parent two entries take,
// or that an entry names, is written once. The dump gives them back as
// if-empty entries, and building the dump gives the same bytes.
TEST(KeyParents, PayloadMarksThemAfterTheWholeKeysAndDumpsThemBack) {
  Manifest manifest = ParseManifest(R"({"registry": [
    {"root": "HKLM", "path": "Software\\Tidewater\\Mail", "up-to": "Software"},
    {"root": "HKLM", "path": "Software\\Tidewater\\Tools\\Viewer\\Cache", "up-to": 9},
    {"root": "HKCU", "path": "Software\\Tidewater\\Mail\\\\Last"},
    {"root": "HKLM", "path": "SOFTWARE\\TIDEWATER\\Tools", "if-empty": true}
  ]})");
  std::vector<std::string> got;
  for (const RegistryItem& item : PayloadRegistry(manifest))
    got.push_back((item.ifEmpty ? "if empty " : "") + Utf8(item.path));
  const std::vector<std::string> expected = {
      "Software\\Tidewater\\Mail", "Software\\Tidewater\\Tools\\Viewer\\Cache",
      "Software\\Tidewater\\Mail\\\\Last", "if empty Software\\Tidewater\\Tools\\Viewer",
      "if empty SOFTWARE\\TIDEWATER\\Tools", "if empty Software\\Tidewater"};
  EXPECT_EQ(expected, got);

  // Two registry records, the second behind the mark.
  const std::vector<uint8_t> payload = WritePayload(manifest);
  std::vector<uint32_t> counts;
  for (size_t at = 0; at + 12 <= payload.size();) {
    uint16_t type = static_cast<uint16_t>(payload[at] | payload[at + 1] << 8);
    uint32_t length = payload[at + 4] | payload[at + 5] << 8 | payload[at + 6] << 16 |
                      static_cast<uint32_t>(payload[at + 7]) << 24;
    if (type == RECORD_REGISTRY)
      counts.push_back(payload[at + 12] | payload[at + 13] << 8 | payload[at + 14] << 16 |
                       static_cast<uint32_t>(payload[at + 15]) << 24);
    at += 12 + length;
  }
  EXPECT_EQ((std::vector<uint32_t>{3u, REGISTRY_IF_EMPTY_MARK}), counts);

  builder_test::ScratchFolder scratch;
  std::vector<uint8_t> stub = builder_test::MakeStub();
  StampStub(stub, "stub");
  const std::string path = scratch.Path("uninstall.exe");
  WriteFileBytes(path, BuildUninstaller(stub, payload, "stub"));
  Manifest dumped = DumpManifest(path);
  ASSERT_EQ(6u, dumped.registry.size());
  for (size_t i = 0; i < 6; ++i) EXPECT_EQ(i >= 3, dumped.registry[i].ifEmpty) << i;
  EXPECT_EQ(payload, WritePayload(dumped));
  EXPECT_EQ(payload, WritePayload(ParseManifest(ManifestToJson(dumped))));
}

// A key below Software whose parent would stay empty: a warning that says what
// to write, and what it says to write passes check; none where something
// removes the parent or it is a key others share.
TEST(KeyParents, CheckWarnsOfParentsLeftBehindAndItsAdviceCanBeFollowed) {
  const std::string uninstall =
      R"({"root": "HKLM", "path": "Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\Mail"})";
  const struct {
    const char* name;
    std::string entries;
    bool warns;
  } rows[] = {
      {"NothingRemovesTheParent", R"({"root": "HKLM", "path": "Software\\Tidewater\\Mail"})", true},
      {"InTheThirtyTwoBitView",
       R"({"root": "HKLM", "path": "Software\\Wow6432Node\\Tidewater\\Mail"})", true},
      {"UpTo", R"({"root": "HKLM", "path": "Software\\Tidewater\\Mail", "up-to": 1})", false},
      {"TheParentListed", R"({"root": "HKLM", "path": "Software\\Tidewater\\Mail"},
                             {"root": "HKLM", "path": "Software\\Tidewater", "if-empty": true})",
       false},
      {"AnotherEntryTakesIt", R"({"root": "HKLM", "path": "Software\\Tidewater\\Mail"},
          {"root": "HKLM", "path": "Software\\Tidewater\\Tools", "up-to": "Software"})",
       false},
      {"AnotherRootDoesNot", R"({"root": "HKLM", "path": "Software\\Tidewater\\Mail"},
          {"root": "HKCU", "path": "Software\\Tidewater", "if-empty": true})",
       true},
      {"DirectlyBelowSoftware", R"({"root": "HKLM", "path": "Software\\Tidewater"})", false},
      {"AValue", R"({"root": "HKLM", "path": "Software\\Tidewater\\Mail\\\\Last"})", false},
      {"BelowASharedKey", R"({"root": "HKLM", "path": "Software\\Microsoft\\Tidewater"})", false},
  };
  auto warning = [](const std::vector<Finding>& findings) -> const Finding* {
    for (const Finding& f : findings)
      if (f.text.find("nothing removes its parent") != std::string::npos) return &f;
    return nullptr;
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    Manifest manifest =
        ParseManifest(R"({"registry": [)" + row.entries + ", " + uninstall + "]}");
    const std::vector<Finding> findings = CheckManifest(manifest);
    const Finding* found = warning(findings);
    EXPECT_EQ(row.warns, found != nullptr);
    if (!found) continue;
    EXPECT_EQ(Finding::kWarning, found->severity);
    EXPECT_EQ("registry[0].path", found->location);
    // Following the advice: the entry the warning writes, in place of the first.
    size_t at = found->text.find("write {");
    ASSERT_NE(std::string::npos, at) << found->text;
    size_t end = found->text.find('}', at);
    manifest.registry[0] = ParseManifest(R"({"registry": [)" +
                                         found->text.substr(at + 6, end - at - 5) + "]}")
                               .registry[0];
    for (const Finding& f : CheckManifest(manifest))
      EXPECT_NE(0u, f.location.rfind("registry", 0)) << f.location << ": " << f.text;
  }
}

TEST(KeyParents, CheckRefusesAnUpToItCannotFollow) {
  const struct {
    std::string entry;
    const char* location;
  } rows[] = {
      {R"({"root": "HKLM", "path": "Software\\Tidewater\\Mail", "up-to": "Software\\Other"})",
       "registry[0].up-to"},
      {R"({"root": "HKLM", "path": "Software\\Tidewater\\\\Last", "up-to": 1})",
       "registry[0].up-to"},
      {R"({"root": "HKLM", "path": "Software\\Tidewater\\\\Last", "if-empty": true})",
       "registry[0].if-empty"},
  };
  for (const auto& row : rows) {
    bool found = false;
    for (const Finding& f : CheckManifest(ParseManifest(R"({"registry": [)" + row.entry + "]}")))
      found = found || (f.severity == Finding::kError && f.location == row.location);
    EXPECT_TRUE(found) << row.entry;
  }
}

}  // namespace
