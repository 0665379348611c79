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
const std::string kLongRelativeFile = R"({"files": [{"folder": "a\\)" + Repeat('b', 300) + R"(", "name": "c"}]})";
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

// Folder trees with wildcards where files of others may live: the folder the
// user installed into, a subfolder of it that no file entry shows the
// installer creates, a folder outside it.
struct TreeCase {
  const char* name;
  const char* files;  // the manifest's file entries, as JSON
  const char* tree;   // as JSON
  const char* text;   // part of the warning, or null: no such warning
};

void PrintTo(const TreeCase& c, std::ostream* os) { *os << c.tree; }

class TreeFindings : public testing::TestWithParam<TreeCase> {};

TEST_P(TreeFindings, WarnWhereOthersFilesCanGo) {
  const TreeCase& c = GetParam();
  std::string json = std::string(R"({"files": [)") + c.files + R"(], "folder-trees": [")" + c.tree +
                     R"("]})";
  std::vector<Finding> findings = CheckManifest(ParseManifest(json));
  const Finding* warning = nullptr;
  for (const Finding& f : findings)
    if (f.text.find("deletes every file matching") != std::string::npos) warning = &f;
  if (!c.text) {
    EXPECT_EQ(nullptr, warning) << Describe(findings);
    return;
  }
  ASSERT_NE(nullptr, warning) << Describe(findings);
  EXPECT_EQ(W, warning->severity);
  EXPECT_EQ("folder-trees[0]", warning->location);
  EXPECT_NE(std::string::npos, warning->text.find(c.text)) << warning->text;
  EXPECT_NE(std::string::npos, warning->text.find("uninstall-builder scan")) << warning->text;
}

constexpr const char* kLogs = R"({"folder": ".\\logs\\old", "name": "a.log"})";
constexpr const char* kInstallDir = "in the installation folder and all its subfolders";

INSTANTIATE_TEST_SUITE_P(
    Table, TreeFindings,
    testing::Values(
        // The installation folder itself, however written.
        TreeCase{"BarePattern", "", "*.*", kInstallDir},
        TreeCase{"InstallDirMacro", "", R"(#InstallDir#\\*.*)", kInstallDir},
        TreeCase{"MacroCaseAndBackslashes", "", R"(#installDIR#\\\\\\*.log)",
                 R"(matching "*.log" in the installation folder)"},
        TreeCase{"Dot", "", R"(.\\*.*)", kInstallDir},
        TreeCase{"ListedSubfolderAndBack", kLogs, R"(logs\\old\\..\\..\\*.*)", kInstallDir},
        TreeCase{"SlashInPattern", kLogs, "logs/*.*", kInstallDir},
        TreeCase{"QuestionMark", "", "app?.*", kInstallDir},
        // Subfolders: those the file entries show the installer creates, and others.
        TreeCase{"UnlistedSubfolder", "", R"(cache\\*.*)", R"(in ".\cache")"},
        TreeCase{"ListedFolder", R"({"folder": ".\\cache"})", R"(cache\\*.*)", nullptr},
        TreeCase{"FolderOfAListedFile", kLogs, R"(#InstallDir#\\Logs.\\*.*)", nullptr},
        TreeCase{"FolderInAFileName", R"({"folder": ".", "name": "data\\a.dat"})",
                 R"(data\\*.*)", nullptr},
        TreeCase{"BelowAListedFolder", R"({"folder": ".\\logs"})", R"(logs\\old\\*.*)",
                 R"(add a files entry for ".\logs\old")"},
        TreeCase{"AbsoluteFileEntry", R"({"folder": "C:\\App\\cache", "name": "a"})",
                 R"(cache\\*.*)", R"(".\cache")"},
        // Outside the installation folder.
        TreeCase{"Parent", "", R"(..\\Shared\\*.*)", R"(in "..\Shared")"},
        TreeCase{"MacroWithoutBackslash", "", "#InstallDir#*.*", R"(in "#InstallDir#\..")"},
        TreeCase{"BesideInstallDir", "", R"(#InstallDir#2\\*.*)", "outside the installation"},
        TreeCase{"AboveASpecialFolder", "", R"(#AppData#\\..\\*.*)", "outside the installation"},
        TreeCase{"AbsoluteWithAMacroToken", "", R"(D:\\Games\\#1#\\*.*)", R"(in "D:\Games\#1#")"},
        // Not warned: a folder named below a folder macro, a protected folder,
        // an exact name, a path never walked.
        TreeCase{"NamedBelowAFolderMacro", "", R"(#AppData#\\Example\\Editor\\*.*)", nullptr},
        TreeCase{"FolderMacroItself", "", R"(#Desktop#\\*.*)", nullptr},
        TreeCase{"ExactName", "", "readme.txt", nullptr},
        TreeCase{"UnknownMacro", "", R"(#Foo#\\*.*)", nullptr},
        TreeCase{"TwoFolderMacros", "", R"(#InstallDir#\\#TempDir#\\*.*)", nullptr},
        TreeCase{"DriveInsideTheInstallationFolder", "", R"(C:\\Temp\\*.*)", nullptr}),
    [](const testing::TestParamInfo<TreeCase>& info) { return std::string(info.param.name); });

// Folders the current folder would move: the uninstaller skips their entries,
// so check reports them as errors and nothing else about the entry's path.
struct AnchorCase {
  const char* name;
  const char* json;
  const char* location;  // where the error is, or null: the folders are anchored
};

void PrintTo(const AnchorCase& c, std::ostream* os) { *os << c.json; }

class FolderAnchors : public testing::TestWithParam<AnchorCase> {};

TEST_P(FolderAnchors, UnanchoredFoldersAreErrors) {
  const AnchorCase& c = GetParam();
  std::vector<Finding> findings = CheckManifest(ParseManifest(c.json));
  const Finding* error = nullptr;
  for (const Finding& f : findings) {
    if (f.text.find("the uninstaller skips this entry") != std::string::npos) {
      EXPECT_EQ(nullptr, error) << Describe(findings);
      error = &f;
    } else {
      // Only the warning that says why a macro anchors nothing here.
      EXPECT_NE(std::string::npos, f.text.find("is not expanded")) << Describe(findings);
    }
  }
  if (!c.location) {
    EXPECT_EQ(nullptr, error) << Describe(findings);
    return;
  }
  ASSERT_NE(nullptr, error) << Describe(findings);
  EXPECT_EQ(E, error->severity);
  EXPECT_EQ(c.location, error->location);
  const char* expected = std::string(c.location).rfind("files", 0) == 0
                             ? R"(neither relative to the installation folder (.\...) nor )"
                               R"(absolute (X:\... or \\server\share))"
                             : R"(not absolute (X:\... or \\server\share))";
  EXPECT_EQ(0u, error->text.find(expected)) << error->text;
}

INSTANTIATE_TEST_SUITE_P(
    Table, FolderAnchors,
    testing::Values(
        // A file entry's folder that begins with a dot is the installation folder or below it.
        AnchorCase{"Dot", R"({"files": [{"folder": ".", "name": "a"}]})", nullptr},
        AnchorCase{"DotSubfolder", R"({"files": [{"folder": ".\\sub\\dir", "name": "a"}]})", nullptr},
        AnchorCase{"DotDot", R"({"files": [{"folder": "..", "name": "a"}]})", nullptr},
        AnchorCase{"DotAnything", R"({"files": [{"folder": ".anything"}]})", nullptr},
        AnchorCase{"Drive", R"({"files": [{"folder": "C:\\App", "name": "a"}]})", nullptr},
        AnchorCase{"LowerCaseDriveRoot", R"({"files": [{"folder": "d:\\", "name": "a"}]})", nullptr},
        AnchorCase{"NetworkPath", R"({"files": [{"folder": "\\\\server\\share\\App", "name": "a"}]})",
                   nullptr},
        // Any other file folder moves with the current folder.
        AnchorCase{"BareName", R"({"files": [{"folder": "bin", "name": "a"}]})", "files[0].folder"},
        AnchorCase{"RootOfTheCurrentDrive", R"({"files": [{"folder": "\\Windows", "name": "a"}]})",
                   "files[0].folder"},
        AnchorCase{"DriveRelative", R"({"files": [{"folder": "C:bin", "name": "a"}]})",
                   "files[0].folder"},
        AnchorCase{"DriveAlone", R"({"files": [{"folder": "C:"}]})", "files[0].folder"},
        AnchorCase{"EmptyFolder", R"({"files": [{"folder": ".", "name": "a"}, {"folder": ""}]})",
                   "files[1].folder"},
        AnchorCase{"FolderMacro", R"({"files": [{"folder": "#AppData#\\X", "name": "a"}]})",
                   "files[0].folder"},
        AnchorCase{"LongRelativeFolder", kLongRelativeFile.c_str(), "files[0].folder"},
        // Folder items have absolute folders only; an empty second folder is none.
        AnchorCase{"AbsoluteItemFolders",
                   R"({"folder-items": [{"depth": 1, "folder": "C:\\Menu\\App",
                                         "second-folder": "\\\\server\\share\\Links\\App",
                                         "item": "App.lnk"}]})",
                   nullptr},
        AnchorCase{"RelativeItemFolder", R"({"folder-items": [{"folder": "Shortcuts", "item": "A.lnk"}]})",
                   "folder-items[0].folder"},
        AnchorCase{"DotItemFolder", R"({"folder-items": [{"folder": ".\\Shortcuts"}]})",
                   "folder-items[0].folder"},
        AnchorCase{"EmptyItemFolder", R"({"folder-items": [{"folder": "", "item": "A.lnk"}]})",
                   "folder-items[0].folder"},
        AnchorCase{"DriveAloneItemFolder", R"({"folder-items": [{"depth": 1, "folder": "C:"}]})",
                   "folder-items[0].folder"},
        AnchorCase{"MacroItemFolder", R"({"folder-items": [{"folder": "#Desktop#"}]})",
                   "folder-items[0].folder"},
        AnchorCase{"RelativeSecondFolder",
                   R"({"folder-items": [{"folder": "C:\\Menu\\App", "second-folder": "Links"}]})",
                   "folder-items[0].second-folder"}),
    [](const testing::TestParamInfo<AnchorCase>& info) { return std::string(info.param.name); });

TEST(Check, CleanManifestsHaveNoFindings) {
  for (const std::string& json :
       {builder_test::ReadText(BUILDER_EXAMPLE_MANIFEST), kAbsoluteFile, kMacroTree,
        std::string(R"({"messages": {"confirm": "100% sure?", "error-memory": "%s: 100%% full"},
                        "files": [{"folder": ".\\logs"}],
                        "folder-trees": ["#AppData#\\Example\\*.*", "#installdir#\\logs\\*.log"],
                        "folder-items": [{"depth": 1, "folder": "C:\\A\\B"}]})")}) {
    std::vector<Finding> findings = CheckManifest(ParseManifest(json));
    EXPECT_TRUE(findings.empty()) << Describe(findings);
  }
}

}  // namespace
