// Reading manifests: what is accepted, and the errors a user can act on.
#include <gtest/gtest.h>

#include "builder/manifest/manifest.h"

using builder::BuilderError;
using builder::ManifestProblem;
using builder::ParseManifest;

namespace {

// Checks how ParseManifest turns JSON text into a manifest and how it words its complaints. One
// overload throws a BuilderError at the first problem; the other gathers problems in a list and
// still returns what it could read. The table of bad manifests runs through both and requires them
// to agree on the first problem. The remaining tests cover the full list of problems from one
// reading, the values that omitted fields take, the writing of the application's name, and the
// limits on text.
struct BadManifest {
  // A bare pointer, so the text must outlive the table; literals and objects at namespace scope
  // do. The row about a NUL writes it as a JSON escape, since a real one would cut the string
  // short.
  const char* json;
  const char* expected;  // part of the error text: the location and the reason
};

// googletest finds this by its name and argument type and shows the JSON of a failing row;
// otherwise it would print the raw bytes of the struct.
void PrintTo(const BadManifest& m, std::ostream* os) { *os << m.json; }

class ManifestErrors : public testing::TestWithParam<BadManifest> {};

// The collecting reader reports the same problem first, or throws the same
// error for a text that is no JSON object.
TEST_P(ManifestErrors, NameTheFieldAndTheReason) {
  std::string thrown;
  try {
    ParseManifest(GetParam().json);
    // FAIL also returns from the test, so the comparison below runs only when `thrown` has been
    // filled.
    FAIL() << "accepted: " << GetParam().json;
  } catch (const BuilderError& error) {
    thrown = error.what();
    EXPECT_NE(thrown.find(GetParam().expected), std::string::npos) << "error was: " << thrown;
  }
  std::vector<ManifestProblem> problems;
  try {
    ParseManifest(GetParam().json, problems);
    ASSERT_FALSE(problems.empty());
    const ManifestProblem& first = problems.front();
    // An empty location means the manifest itself. {"file": []} gives an empty location and
    // `unknown field "file"`, which must join up to `manifest: unknown field "file"`, as the
    // throwing reader says it.
    EXPECT_EQ(thrown, (first.location.empty() ? "manifest" : first.location) + ": " + first.text);
  } catch (const BuilderError& error) {
    // Reached when the collecting reader throws as well, for instance on "[1, 2]" or a syntax
    // error, where there is no object to read on from.
    EXPECT_EQ(thrown, error.what());
  }
}

// One more than the 65535 UTF-16 units a text may have. It must stay above kTooLong, which is
// built from it: objects in one source file are initialized in order of definition.
const std::string kLongText(65536, 'a');
const std::string kTooLong = R"({"registry": [{"root": "HKLM", "path": ")" + kLongText + R"("}]})";

INSTANTIATE_TEST_SUITE_P(
    Table, ManifestErrors,
    testing::Values(
        BadManifest{"{\n  \"files\": [\n    {\"folder\": \"x\",}\n  ]\n}", "line 3, column 20"},
        BadManifest{"[1, 2]", "expected a JSON object"},
        BadManifest{R"({"registry": [{"root": 1e400}]})", "invalid JSON: number overflow"},
        BadManifest{R"({"file": []})", "manifest: unknown field \"file\""},
        BadManifest{R"({"application": ["Example"]})", "application: expected a text"},
        BadManifest{R"({"files": [{"folder": "a", "nmae": "b"}]})", "files[0]: unknown field \"nmae\""},
        BadManifest{R"({"files": [{"name": "b"}]})", "files[0]: missing field \"folder\""},
        BadManifest{R"({"files": [{"folder": 5}]})", "files[0].folder: expected a text"},
        BadManifest{R"({"files": [{"folder": "a", "flags": ["hidden"]}]})",
                    "files[0].flags[0]: unknown flag \"hidden\""},
        BadManifest{R"({"files": [{"folder": "a", "flags": [256]}]})",
                    "files[0].flags[0]: expected an integer from 0 to 255"},
        BadManifest{R"({"files": {"folder": "a"}})", "files: expected an array"},
        BadManifest{R"({"folder-items": [{"folder": "a", "depth": 256}]})",
                    "folder-items[0].depth: expected an integer from 0 to 255"},
        BadManifest{R"({"folder-items": [{"folder": "a", "depth": -1}]})",
                    "folder-items[0].depth: expected an integer"},
        BadManifest{R"({"registry": [{"root": "HKXX", "path": "a"}]})",
                    "registry[0].root: unknown root \"HKXX\""},
        BadManifest{R"({"registry": [{"root": 4294967296, "path": "a"}]})",
                    "registry[0].root: expected an integer from 0 to 4294967295"},
        BadManifest{R"({"messages": {"captoin": "x"}})", "unknown message \"captoin\""},
        BadManifest{R"({"messages": {"caption": "x", "0": "y"}})", "message 0 is given twice"},
        BadManifest{R"({"messages": {"007": "x"}})", "unknown message \"007\""},
        BadManifest{R"({"messages": {"caption": "x", "caption": "y"}})",
                    "field \"caption\" appears twice"},
        // At every level, where the key is read: before a later syntax error.
        BadManifest{R"({"files": [{"folder": "a"}, {"folder": "b", "name": "c", "folder": "d"}]})",
                    "manifest: field \"folder\" appears twice in one object"},
        BadManifest{R"({"settings": {"page": "a", "page": "b"},})",
                    "manifest: field \"page\" appears twice in one object"},
        BadManifest{R"({"folder-trees": ["a\\*.*", ""]})", "folder-trees[1]: an empty entry"},
        BadManifest{R"({"settings": {"command": "a\u0000b"}})", "settings.command: the text holds a NUL"},
        BadManifest{R"({"settings": {"wait-for-command": 1}})",
                    "settings.wait-for-command: expected true or false"},
        BadManifest{R"({"settings": {"command-timeout": 0}})",
                    "settings.command-timeout: expected a number of seconds from 1 to 65535"},
        BadManifest{R"({"settings": {"command-timeout": 65536}})",
                    "settings.command-timeout: expected a number of seconds from 1 to 65535"},
        BadManifest{R"({"settings": {"command-timeout": "600"}})",
                    "settings.command-timeout: expected a number of seconds from 1 to 65535"},
        BadManifest{"{\"messages\": {\"caption\": \"\xC3\x28\"}}", "ill-formed UTF-8"},
        BadManifest{"{\"messages\": {\"caption\": \"\xED\xA0\x80\"}}", "ill-formed UTF-8"},
        BadManifest{kTooLong.c_str(), "registry[0].path: text of 65536 UTF-16 characters is too long"}));

// A problem must not stop the reading or shift later entries, because the locations in the
// messages are indices into the same lists.
TEST(Manifest, EveryProblemInOneReadingAndTheRestRead) {
  std::vector<ManifestProblem> problems;
  auto manifest = ParseManifest(R"({
    "mesages": {},
    "messages": {"caption": 1, "done": "Done", "captoin": "x"},
    "files": [{"folder": 5, "name": "a", "nmae": "b", "flags": ["hidden", "font", 300]},
              "editor.exe",
              {"folder": ".", "name": "editor.exe"}],
    "folder-items": {},
    "registry": [{"root": "HKXX", "path": "Software\\Example"}],
    "folder-trees": ["", "logs\\*.*"],
    "settings": {"wait-for-command": "yes", "command": "setup.exe"}
  })", problems);
  std::vector<std::string> got;
  // Top-level problems have an empty location, so their line starts with the colon.
  for (const ManifestProblem& p : problems) got.push_back(p.location + ": " + p.text);
  const std::vector<std::string> expected = {
      R"(: unknown field "mesages")",
      "messages.caption: expected a text",
      R"(messages: unknown message "captoin" (a role name such as "caption", or an index from 0 to 65534))",
      R"(files[0]: unknown field "nmae")",
      "files[0].folder: expected a text",
      R"(files[0].flags[0]: unknown flag "hidden" (shared, font, com or check-in-use))",
      "files[0].flags[2]: expected an integer from 0 to 255",
      "files[1]: expected an object with folder, name and flags",
      "folder-items: expected an array",
      R"(registry[0].root: unknown root "HKXX" (HKCR, HKCU, HKLM, HKU, HKPD, HKCC, HKDD or a number))",
      "folder-trees[0]: an empty entry would end the list of folder trees early",
      "settings.wait-for-command: expected true or false",
  };
  // Compares texts, number and order. The order is not simply that of the JSON: in files[0] the
  // unknown "nmae" is reported before the bad folder that precedes it.
  EXPECT_EQ(expected, got);
  // What could be read is there, and every list keeps its indices.
  EXPECT_EQ(u"Done", manifest.messages.at(2));
  // The bare string "editor.exe" is no valid entry but still takes up index 1, so the last file
  // stays at index 2.
  ASSERT_EQ(3u, manifest.files.size());
  // Of "hidden", "font" and 300 just "font" is usable; the other two are reported and add no bits.
  EXPECT_EQ(0x02, manifest.files[0].flags);
  // The name survives although the folder beside it was a number; the same holds for the registry
  // path next to an unknown root.
  EXPECT_EQ(u"a", manifest.files[0].name);
  EXPECT_EQ(u"editor.exe", manifest.files[2].name);
  EXPECT_EQ(u"Software\\Example", manifest.registry.at(0).path);
  // The empty entry is reported, yet kept in place so that the second one is still
  // folder-trees[1].
  EXPECT_EQ((std::vector<std::u16string>{u"", u"logs\\*.*"}), manifest.folderTrees);
  EXPECT_EQ(u"setup.exe", manifest.settings->command);
}

TEST(Manifest, MessagesByRoleNameOrIndexFillTheGapsWithEmptyTexts) {
  auto manifest = ParseManifest(R"({"messages": {"done": "Done", "0": "Caption", "20": "extra"}})");
  // The highest index sets the size: index 20 needs 21 slots. ASSERT stops here on a shorter list,
  // as the lines below index it directly.
  ASSERT_EQ(21u, manifest.messages.size());
  EXPECT_EQ(u"Caption", manifest.messages[0]);
  EXPECT_EQ(u"", manifest.messages[1]);
  EXPECT_EQ(u"Done", manifest.messages[2]);
  EXPECT_EQ(u"extra", manifest.messages[20]);

  // In the array form the position is the index, and an empty text in the middle keeps its slot.
  auto list = ParseManifest(R"({"messages": ["a", "", "c"]})");
  EXPECT_EQ((std::vector<std::u16string>{u"a", u"", u"c"}), list.messages);
}

TEST(Manifest, FieldsOptionalNamesAndNumbers) {
  auto manifest = ParseManifest(R"({
    "application": "Example \"Editor\"",
    "files": [{"folder": ".", "flags": ["shared", "font", "com", "check-in-use", 64]}],
    "folder-items": [{"folder": "C:\\A"}],
    "registry": [{"root": "HKEY_CURRENT_USER", "path": "Software\\X\\\\V"},
                 {"root": 2147483650, "path": "Software\\Y"}],
    "settings": {}
  })");
  EXPECT_EQ(u"", manifest.files[0].name);
  // The number 64 is 0x40 and the four names together make 0x0F; names and numbers mix in one
  // array and combine to 0x4F.
  EXPECT_EQ(0x4F, manifest.files[0].flags);
  EXPECT_EQ(0, manifest.folderItems[0].depth);
  EXPECT_EQ(u"", manifest.folderItems[0].secondFolder);
  // The long Windows name of a root is accepted besides the short one. The second entry gives its
  // root as a number: 2147483650 is 0x80000002.
  EXPECT_EQ(0x80000001u, manifest.registry[0].root);
  // After JSON unescaping the text is Software\X\\V; the doubled backslash must come through as it
  // is, not be folded into one.
  EXPECT_EQ(u"Software\\X\\\\V", manifest.registry[0].path);
  EXPECT_EQ(0x80000002u, manifest.registry[1].root);
  // An empty settings object counts as present, with its fields at their defaults, while a
  // manifest without the key has no settings at all.
  ASSERT_TRUE(manifest.settings.has_value());
  EXPECT_FALSE(manifest.settings->themedControls);
  EXPECT_FALSE(ParseManifest("{}").settings.has_value());
  // The application's name is written first, and only when given.
  EXPECT_EQ(u"Example \"Editor\"", manifest.application);
  std::string json = builder::ManifestToJson(manifest);
  // Position 0 means the output begins with this text. The quotes inside the name must be escaped
  // again, or the next line could not read the JSON back.
  EXPECT_EQ(0u, json.find("{\n  \"application\": \"Example \\\"Editor\\\"\",\n")) << json;
  EXPECT_EQ(manifest.application, ParseManifest(json).application);
  EXPECT_EQ(std::string::npos, builder::ManifestToJson(ParseManifest("{}")).find("application"));
}

TEST(Manifest, TextIsUtf16WithSurrogatePairs) {
  auto manifest = ParseManifest("{\"messages\": {\"caption\": \"A\xC3\xA9\xF0\x9F\x98\x80\"}}");
  // The nine input characters and bytes become four UTF-16 units: one for A, one for the accented
  // letter and a surrogate pair for the emoji.
  EXPECT_EQ(u"A\u00E9\U0001F600", manifest.messages[0]);
  // 65535 characters fit the length field, counted in UTF-16 units.
  std::string limit(65533, 'a');
  // The emoji takes four bytes in UTF-8 but two units in UTF-16, so the text is 65533 + 2 = 65535
  // units long. Counted in bytes it would be 65537 and wrongly refused.
  limit += "\xF0\x9F\x98\x80";
  EXPECT_NO_THROW(ParseManifest("{\"messages\": [\"" + limit + "\"]}"));
  // One more letter makes 65536 units, the first length that must be refused.
  EXPECT_THROW(ParseManifest("{\"messages\": [\"a" + limit + "\"]}"), BuilderError);
}

}  // namespace
