// The lint: each finding names its field; errors only for entries that can
// never be acted on.
#include <gtest/gtest.h>

#include "builder/lint.h"
#include "builder_support.h"

using namespace builder;

namespace {

struct Case {
  const char* json;
  Finding::Severity severity;
  const char* location;
  const char* text;  // part of the finding's text
};

void PrintTo(const Case& c, std::ostream* os) { *os << c.json; }

std::string Describe(const std::vector<Finding>& findings) {
  std::string text;
  for (const Finding& f : findings)
    text += (f.severity == Finding::kError ? "error " : "warning ") + f.location + ": " + f.text + "\n";
  return text;
}

std::string Repeat(char c, size_t n) { return std::string(n, c); }

// Paths right at and just past the 259 characters a 260-character buffer holds.
const std::string kAbsoluteFile = R"({"files": [{"folder": "C:\\)" + Repeat('a', 254) + R"(", "name": "b"}]})";
const std::string kAbsoluteFileOver = R"({"files": [{"folder": "C:\\)" + Repeat('a', 255) + R"(", "name": "b"}]})";
const std::string kRelativeFileOver = R"({"files": [{"folder": ".\\)" + Repeat('a', 255) + R"(", "name": "b"}]})";
const std::string kItemOver = R"({"folder-items": [{"folder": "C:\\)" + Repeat('a', 255) + R"(", "item": "b"}]})";
const std::string kTreeOver = R"({"folder-trees": [")" + Repeat('a', 257) + R"("]})";
const std::string kMacroTreeOver = R"({"folder-trees": ["#AppData#\\X\\)" + Repeat('a', 254) + R"("]})";
const std::string kMacroTree = R"({"folder-trees": ["#AppData#\\X\\)" + Repeat('a', 253) + R"("]})";
const std::string kPageOver = R"({"settings": {"page": ")" + Repeat('a', 260) + R"("}})";

class CheckFindings : public testing::TestWithParam<Case> {};

TEST_P(CheckFindings, ReportTheFieldAndTheProblem) {
  const Case& c = GetParam();
  std::vector<Finding> findings = CheckManifest(ParseManifest(c.json));
  bool found = false;
  for (const Finding& f : findings)
    found = found || (f.severity == c.severity && f.location == c.location &&
                      f.text.find(c.text) != std::string::npos);
  EXPECT_TRUE(found) << "expected " << c.location << ": " << c.text << "\ngot:\n"
                     << Describe(findings);
}

constexpr auto W = Finding::kWarning;
constexpr auto E = Finding::kError;

INSTANTIATE_TEST_SUITE_P(
    Table, CheckFindings,
    testing::Values(
        // Paths that cannot fit the 260-character buffers.
        Case{kAbsoluteFileOver.c_str(), E, "files[0]", "at least 260 characters"},
        Case{kRelativeFileOver.c_str(), E, "files[0]", "at least 260 characters"},
        Case{kItemOver.c_str(), E, "folder-items[0].item", "cannot fit"},
        Case{kTreeOver.c_str(), E, "folder-trees[0]", "at least 260 characters"},
        Case{kMacroTreeOver.c_str(), E, "folder-trees[0]", "at least 260 characters"},
        Case{kPageOver.c_str(), E, "settings.page", "cannot fit"},
        // Protected folders listed for removal.
        Case{R"({"folder-trees": ["#Windows#\\*.*"]})", W, "folder-trees[0]", "protected folder"},
        Case{R"({"folder-trees": ["#program files#\\\\*.dll"]})", W, "folder-trees[0]", "protected"},
        Case{R"({"files": [{"folder": "D:\\"}]})", W, "files[0].folder", "protected"},
        Case{R"({"folder-items": [{"folder": "C:\\"}]})", W, "folder-items[0].folder", "protected"},
        Case{R"({"folder-items": [{"depth": 2, "folder": "C:\\A\\B"}]})", W, "folder-items[0].depth",
             "climbs to the drive root"},
        Case{R"({"registry": [{"root": "HKCU", "path": "SOFTWARE"}]})", W, "registry[0].path",
             "never removed"},
        // Macros.
        Case{R"({"folder-trees": ["#AppDta#\\X\\*.*"]})", W, "folder-trees[0]", "unknown macro #AppDta#"},
        Case{R"({"settings": {"command": "#Foo#\\setup.exe /u"}})", W, "settings.command",
             "unknown macro #Foo#"},
        Case{R"({"files": [{"folder": "#AppData#\\X", "name": "a"}]})", W, "files[0].folder",
             "not expanded in file entries"},
        Case{R"({"folder-items": [{"folder": "#Desktop#"}]})", W, "folder-items[0].folder",
             "not expanded"},
        // "%s" only where a message takes an argument.
        Case{R"({"messages": {"confirm": "Remove %s?"}})", W, "messages.confirm", "takes no argument"},
        Case{R"({"messages": {"read-only": "%s or %s?"}})", W, "messages.read-only", "only the first"},
        Case{R"({"messages": {"error-read": "%s is %d%% damaged"}})", W, "messages.error-read",
             "shown as written"},
        Case{R"({"messages": {"shared": "100%% shared"}})", W, "messages.shared",
             "two percent signs"},
        Case{R"({"messages": {"16": "spare"}})", W, "messages.16", "not used"},
        // Others.
        Case{R"({"registry": [{"root": 5, "path": "Software\\X"}]})", W, "registry[0].root",
             "not a predefined registry root"},
        Case{R"({"folder-trees": ["C:\\Temp\\*.*"]})", W, "folder-trees[0]",
             "relative to the installation folder"},
        Case{R"({"settings": {"wait-for-command": true}})", W, "settings.wait-for-command",
             "no effect"}));

TEST(Check, CleanManifestsHaveNoFindings) {
  for (const std::string& json :
       {builder_test::ReadText(BUILDER_EXAMPLE_MANIFEST), kAbsoluteFile, kMacroTree,
        std::string(R"({"messages": {"confirm": "100% sure?", "error-memory": "%s: 100%% full"},
                        "folder-trees": ["#AppData#\\Example\\*.*", "#installdir#\\logs\\*.log"],
                        "folder-items": [{"depth": 1, "folder": "C:\\A\\B"}]})")}) {
    std::vector<Finding> findings = CheckManifest(ParseManifest(json));
    EXPECT_TRUE(findings.empty()) << Describe(findings);
  }
}

}  // namespace
