// The lint: each finding names its field; errors only for entries that can
// never be acted on.
#include <gtest/gtest.h>

#include <algorithm>

#include <nlohmann/json.hpp>

#include "builder/lint/lint.h"
#include "builder_support.h"

using namespace builder;

namespace {

// One row pairs a whole manifest with one finding it has to produce. The location must match
// exactly, while the text need only occur somewhere in the finding, so a row quotes just the part
// it is about. The pointers are borrowed: they refer to literals or to the c_str() of the constant
// strings below, which live as long as the program, so a row must not be given the c_str() of a
// temporary.
struct Case {
  const char* json;
  Finding::Severity severity;
  const char* location;
  const char* text;  // part of the finding's text
};

// GoogleTest finds this overload through the argument's namespace and uses it to print the
// parameter of a failing row. Without it the struct would be shown as raw bytes, so it has to stay
// in the same namespace as the type.
void PrintTo(const Case& c, std::ostream* os) { *os << c.json; }

// Puts each finding on its own line, such as "error files[0].folder: ...", for use as a failure
// message. Suggestions are left out, and an empty list gives an empty string.
std::string Describe(const std::vector<Finding>& findings) {
  std::string text;
  for (const Finding& f : findings)
    text += (f.severity == Finding::kError ? "error " : "warning ") + f.location + ": " + f.text + "\n";
  return text;
}

// Returns a std::string so that the raw literals on both sides can be joined with +, which two
// plain literals cannot.
std::string Repeat(char c, size_t n) { return std::string(n, c); }

// Paths right at and just past the 259 characters a 260-character buffer holds.
const std::string kAbsoluteFile = R"({"files": [{"folder": "C:\\)" + Repeat('a', 254) + R"(", "name": "b"}]})";
// The file's path is folder, backslash and name: "C:\" is 3 characters, so 3 + 255 + 1 + 1 = 260,
// one too many. The string above has 254 letters and comes to 259, and it is among the manifests
// that must give no finding, so the pair pins the limit from both sides.
const std::string kAbsoluteFileOver = R"({"files": [{"folder": "C:\\)" + Repeat('a', 255) + R"(", "name": "b"}]})";
// As written the path has 2 + 255 + 1 + 1 = 259 characters and would fit. It is over only because
// ".\" stands for the installation folder: with the shortest one, "C:\", in its place the sum is 3
// + 255 + 1 + 1 = 260.
const std::string kRelativeFileOver = R"({"files": [{"folder": ".\\)" + Repeat('a', 255) + R"(", "name": "b"}]})";
// The same sum as for a file, 3 + 255 + 1 + 1 = 260, for a folder item. The table expects the
// finding at the item, not at the folder, because the folder alone still fits.
const std::string kItemOver = R"({"folder-items": [{"folder": "C:\\)" + Repeat('a', 255) + R"(", "item": "b"}]})";
// A tree path without a macro is joined to the installation folder, so even the shortest one,
// "C:\", gives 3 + 257 = 260.
const std::string kTreeOver = R"({"folder-trees": [")" + Repeat('a', 257) + R"("]})";
// The macro does not count with its own nine letters, or the shorter string below would be over
// the limit too. The sums work out with three characters for it, the length of "C:\": 3 for the
// macro, 3 for "\X\" and 254 letters make 260.
const std::string kMacroTreeOver = R"({"folder-trees": ["#AppData#\\X\\)" + Repeat('a', 254) + R"("]})";
// One letter fewer than above: 3 + 3 + 253 = 259, which still fits. It is used as a manifest
// without findings, so changing either count means changing both.
const std::string kMacroTree = R"({"folder-trees": ["#AppData#\\X\\)" + Repeat('a', 253) + R"("]})";
// Both relative and far longer than a path buffer. The anchor test takes it to show that an entry
// the uninstaller skips is reported once, for its folder, with no second finding about the length.
const std::string kLongRelativeFile = R"({"files": [{"folder": "a\\)" + Repeat('b', 300) + R"(", "name": "c"}]})";
// Nothing is joined to the page in this sum: its own 260 characters already leave no room for a
// terminator in a 260-character buffer.
const std::string kPageOver = R"({"settings": {"page": ")" + Repeat('a', 260) + R"("}})";
// A relative command joined to the shortest installation folder, C:\, just past 259 characters.
const std::string kCommandOver = R"({"settings": {"command": ")" + Repeat('a', 257) + R"("}})";
// The quotes count as part of the command: 3 for "C:\", 2 quotes and 255 letters make 260. The
// manifests without findings hold the longest that fits, 254 letters in quotes, which makes 259.
const std::string kQuotedCommandOver =
    R"({"settings": {"command": "\")" + Repeat('a', 255) + R"(\""}})";

// An empty fixture: it only ties the parameter type to the test, and each row starts from a
// freshly parsed manifest, so rows share no state.
class CheckFindings : public testing::TestWithParam<Case> {};

// Asks only that the expected finding is among those reported. Most rows are fragments without
// messages or an uninstall key and so draw other findings as well, which are ignored here. That a
// manifest draws nothing more than it should is checked by CleanManifestsHaveNoFindings below.
TEST_P(CheckFindings, ReportTheFieldAndTheProblem) {
  const Case& c = GetParam();
  // ParseManifest throws on a manifest it cannot read, which would fail the row before the lint
  // runs. Rows here must therefore be readable; problems of reading are tested through
  // CheckManifestText further down.
  std::vector<Finding> findings = CheckManifest(ParseManifest(c.json));
  bool found = false;
  // Severity, location and text must all match in the same finding. Checking them separately would
  // let a row pass on parts of different findings.
  for (const Finding& f : findings)
    found = found || (f.severity == c.severity && f.location == c.location &&
                      f.text.find(c.text) != std::string::npos);
  EXPECT_TRUE(found) << "expected " << c.location << ": " << c.text << "\ngot:\n"
                     << Describe(findings);
}

constexpr auto W = Finding::kWarning;
constexpr auto E = Finding::kError;

// Inside the raw strings a backslash is doubled once, for JSON only. No name generator is given,
// so GoogleTest numbers the rows and a row inserted in the middle renumbers those after it. Two
// worked rows: depth 2 from "C:\A\B" goes up to "C:\A" and then to "C:\", hence the drive root
// warning; ".\sub\..\..\x" enters sub, returns to the installation folder with the first ".." and
// leaves it with the second.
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
        Case{R"({"files": [{"folder": "#Windows#\\Fonts"}]})", W, "files[0].folder",
             "is a protected folder: the entry removes nothing"},
        Case{R"({"files": [{"folder": "C:\\Windows\\System32\\"}]})", W, "files[0].folder",
             "is a protected folder"},
        Case{R"({"folder-trees": ["#AllUsersStartMenu#\\Programs\\Startup\\*.lnk"]})", W,
             "folder-trees[0]", "is a protected folder"},
        Case{R"({"folder-items": [{"folder": "C:\\"}]})", W, "folder-items[0].folder", "protected"},
        Case{R"({"folder-items": [{"depth": 2, "folder": "C:\\A\\B"}]})", W, "folder-items[0].depth",
             "climbs to the drive root"},
        Case{R"({"registry": [{"root": "HKCU", "path": "SOFTWARE"}]})", W, "registry[0].path",
             "never removed"},
        // A list of programs of one user, from an uninstaller that elevates.
        Case{R"({"registry": [{"root": "HKCU",
                "path": "Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\Notes"}]})",
             W, "registry[0].root", "does not say its scope, so its uninstaller asks for "
             "administrator rights"},
        // Macros.
        Case{R"({"folder-trees": ["#AppDta#\\X\\*.*"]})", W, "folder-trees[0]", "unknown macro #AppDta#"},
        Case{R"({"settings": {"command": "#Foo#\\setup.exe /u"}})", W, "settings.command",
             "unknown macro #Foo#"},
        Case{R"({"files": [{"folder": "C:\\#AppData#\\X", "name": "a"}]})", W, "files[0].folder",
             "not expanded in file entries"},
        Case{R"({"folder-items": [{"folder": "C:\\A", "item": "#Desktop#.lnk"}]})", W,
             "folder-items[0].item", "not expanded"},
        // A folder that begins with '.' is "." or ".\...": "..\x" is skipped; ".\..\x"
        // leaves the installation folder.
        Case{R"({"files": [{"folder": "..\\Victim", "name": "w.txt"}]})", E, "files[0].folder",
             "neither \".\" nor"},
        Case{R"({"files": [{"folder": ".x", "name": "w.txt"}]})", E, "files[0].folder",
             "neither \".\" nor"},
        Case{R"({"files": [{"folder": ".\\sub\\..\\..\\x", "name": "w.txt"}]})", W, "files[0].folder",
             "leaves the installation folder"},
        // A folder led by a macro is expanded: an unknown one leaves no absolute path.
        Case{R"({"files": [{"folder": "#AppDta#\\X", "name": "a"}]})", E, "files[0].folder",
             "a folder that begins with an unknown macro (#AppDta#) leaves no absolute path: the "
             "uninstaller skips this entry"},
        Case{R"({"folder-items": [{"folder": "C:\\A", "second-folder": "#Desktp#"}]})", E,
             "folder-items[0].second-folder", "begins with an unknown macro"},
        Case{R"({"files": [{"folder": "#Programs#\\#Foo#", "name": "a"}]})", W, "files[0].folder",
             "unknown macro #Foo#"},
        // The pre-uninstall command as the uninstaller reads it.
        Case{R"({"settings": {"command": "C:\\Tools\\x.exe"}})", E, "settings.command",
             "an absolute path without a macro is joined to the installation folder"},
        Case{R"({"settings": {"command": "\"  \\\\server\\share\\x.exe\" /q"}})", E,
             "settings.command", "absolute path without a macro"},
        Case{R"({"settings": {"command": "\"foo #InstallDir#\\x\""}})", W, "settings.command",
             "#InstallDir# is not expanded: macros are expanded only in a command that begins"},
        Case{R"({"settings": {"command": "run #System#\\x.exe"}})", W, "settings.command",
             "#System# is not expanded"},
        Case{R"({"settings": {"command": "tool.exe /quiet"}})", W, "settings.command",
             R"(not quoted, so the whole line is taken as the program's path, "/quiet" included)"},
        Case{R"({"settings": {"command": "#InstallDir#\\Setup.EXE  x"}})", W, "settings.command",
             R"("x" included)"},
        Case{R"({"settings": {"command": "Tools\\setup -u"}})", W, "settings.command",
             R"("-u" included)"},
        Case{R"({"settings": {"command": "\"tool.exe /quiet"}})", W, "settings.command",
             "the opening quote is not closed"},
        Case{kCommandOver.c_str(), E, "settings.command",
             "joined to the installation folder, the command is at least 260 characters"},
        Case{kQuotedCommandOver.c_str(), E, "settings.command", "at least 260 characters"},
        // "%s" only where a message takes an argument.
        Case{R"({"messages": {"confirm": "Remove %s?"}})", W, "messages.confirm", "takes no argument"},
        Case{R"({"messages": {"read-only": "%s or %s?"}})", W, "messages.read-only", "only the first"},
        Case{R"({"messages": {"error-read": "%s is %d%% damaged"}})", W, "messages.error-read",
             "shown as written"},
        Case{R"({"messages": {"shared": "100%% shared"}})", W, "messages.shared",
             "two percent signs"},
        Case{R"({"messages": {"16": "spare"}})", W, "messages.16", "not used"},
        // Questions that do not name their file; boxes that come up empty,
        // also when a message is given as "" beside the stock texts.
        Case{R"({"messages": {"read-only": "Remove it?"}})", E, "messages.read-only",
             "does not name the file"},
        Case{R"({"application": "A", "messages": {"shared": "100%% shared"}})", E,
             "messages.shared", "does not name the file"},
        Case{"{}", W, "messages.caption", "empty caption"},
        Case{R"({"messages": {"caption": "A"}})", W, "messages.confirm", "empty box"},
        Case{R"({"messages": ["A", "B"]})", W, "messages.error-memory", "is empty"},
        Case{R"({"application": "A", "messages": {"error-read": ""}})", W, "messages.error-read",
             "is empty"},
        Case{R"({"language": "xx"})", E, "language", "unknown language \"xx\""},
        Case{R"({"language": "de"})", W, "language", "no effect without \"application\""},
        // Others.
        Case{R"({"registry": [{"root": 5, "path": "Software\\X"}]})", W, "registry[0].root",
             "not a predefined registry root"},
        Case{R"({"folder-trees": ["C:\\Temp\\*.*"]})", W, "folder-trees[0]",
             "relative to the installation folder"},
        Case{R"({"folder-trees": ["C:\\ProgramData\\Ex\\Logs\\*.log"]})", W, "folder-trees[0]",
             R"(names a folder inside it; write "#AllUsersAppData#\Ex\Logs\*.log")"},
        Case{R"({"settings": {"wait-for-command": true}})", W, "settings.wait-for-command",
             "no effect"},
        Case{R"({"settings": {"command-timeout": 3601}})", W, "settings.command-timeout",
             "more than an hour"},
        Case{"{}", W, "registry",
             "`uninstall-builder register MANIFEST --install-dir DIR --key NAME "
             "--add-to-manifest` writes the entry and adds this key"},
        // Folders of this machine that a macro names on every machine.
        Case{R"({"files": [{"folder": "C:\\Windows\\System32", "name": "a.dll"}]})", W,
             "files[0].folder", R"(write "#System#")"},
        Case{R"({"files": [{"folder": "d:\\WINDOWS\\syswow64\\", "name": "a.dll"}]})", W,
             "files[0].folder", R"(write "#System#")"},
        Case{R"({"files": [{"folder": "C:\\Windows\\Fonts", "name": "a.ttf"}]})", W,
             "files[0].folder", R"(write "#Windows#\Fonts")"},
        Case{R"({"files": [{"folder": "C:\\Program Files (x86)\\Common Files\\Ex"}]})", W,
             "files[0].folder", R"(write "#CommonFiles#\Ex")"},
        Case{R"({"files": [{"folder": "C:\\Program Files\\Ex", "name": "a.exe"}]})", W,
             "files[0].folder", R"(write "#Program Files#\Ex")"},
        Case{R"({"folder-items": [{"folder": "C:\\ProgramData\\Microsoft\\Windows\\Start Menu\\Programs\\Ex"}]})",
             W, "folder-items[0].folder", R"(write "#AllUsersPrograms#\Ex")"},
        Case{R"({"folder-items": [{"folder": "C:\\A", "second-folder": "C:\\Users\\Public\\Desktop"}]})",
             W, "folder-items[0].second-folder", R"(write "#AllUsersDesktop#")"},
        Case{R"({"files": [{"folder": "C:\\Users\\ann\\AppData\\Local\\Ex", "name": "a"}]})",
             W, "files[0].folder", R"(write "#LocalAppData#\Ex")"},
        Case{R"({"folder-items": [{"folder": "C:\\Users\\ann\\AppData\\Roaming\\Microsoft\\Windows\\Start Menu\\Programs\\Ex"}]})",
             W, "folder-items[0].folder", R"(write "#Programs#\Ex")"},
        Case{R"({"files": [{"folder": "C:\\ProgramData\\Ex", "name": "a"}]})", W,
             "files[0].folder", R"("C:\ProgramData\Ex" is where that folder is on one machine; write "#AllUsersAppData#\Ex")"},
        // A tree's up-to that names no folder above the tree's.
        Case{R"({"folder-trees": [{"path": "#AppData#\\A\\B\\*.*", "up-to": "#LocalAppData#"}]})",
             E, "folder-trees[0].up-to",
             R"("#LocalAppData#" does not hold the tree's folder "#AppData#\A\B")"},
        Case{R"({"folder-trees": [{"path": "#AppData#\\A\\..\\B\\*.*", "up-to": 1}]})", E,
             "folder-trees[0].up-to", "does not climb with"}));

// Folder trees with wildcards where files of others may live: the folder the
// user installed into, a subfolder of it that no file entry shows the
// installer creates, a folder outside it.
struct TreeCase {
  // Becomes the test's name through the generator at the table's end, so it must be unique in the
  // table and made of letters and digits.
  const char* name;
  // Spliced between the brackets of the "files" list, so it is either empty or complete JSON
  // objects. An empty one means that no entry shows a subfolder the installer creates.
  const char* files;  // the manifest's file entries, as JSON
  const char* tree;   // as JSON
  const char* text;   // part of the warning, or null: no such warning
};

void PrintTo(const TreeCase& c, std::ostream* os) { *os << c.tree; }

class TreeFindings : public testing::TestWithParam<TreeCase> {};

// Builds a manifest of one tree and the row's file entries, then looks for one particular warning
// by a phrase of its text. Other findings are ignored, such as those about absent messages. A row
// without expected text demands that this warning is absent.
TEST_P(TreeFindings, WarnWhereOthersFilesCanGo) {
  const TreeCase& c = GetParam();
  // The tree goes between quotes without any escaping, which is why rows write each backslash
  // twice. An empty files field and the tree *.* give {"files": [], "folder-trees": ["*.*"]}.
  std::string json = std::string(R"({"files": [)") + c.files + R"(], "folder-trees": [")" + c.tree +
                     R"("]})";
  std::vector<Finding> findings = CheckManifest(ParseManifest(json));
  const Finding* warning = nullptr;
  for (const Finding& f : findings)
    if (f.text.find("deletes every file matching") != std::string::npos) warning = &f;
  // Rows that expect silence end here, since the checks below read through the warning pointer,
  // which is null for them.
  if (!c.text) {
    EXPECT_EQ(nullptr, warning) << Describe(findings);
    return;
  }
  // ASSERT leaves the test on failure, where EXPECT would go on and read through a null pointer.
  ASSERT_NE(nullptr, warning) << Describe(findings);
  EXPECT_EQ(W, warning->severity);
  EXPECT_EQ("folder-trees[0]", warning->location);
  EXPECT_NE(std::string::npos, warning->text.find(c.text)) << warning->text;
  // Whatever the tree, the warning must also name the command that helps to replace the wildcard,
  // so this is checked for every row that expects a warning.
  EXPECT_NE(std::string::npos, warning->text.find("uninstall-builder scan")) << warning->text;
}

// One entry two folders deep. It vouches for .\logs\old and also for .\logs above it, since
// creating the first needs the second; rows use it for both.
constexpr const char* kLogs = R"({"folder": ".\\logs\\old", "name": "a.log"})";
// The wording for a tree that reaches the installation folder itself. It includes the subfolders,
// so a row that uses it also pins that the warning says how far the deletion goes.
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
        TreeCase{"AListedFolderOfALongerName", R"({"folder": ".\\logs2"})", R"(logs\\*.*)",
                 R"(in ".\logs")"},
        TreeCase{"AboveAListedFolder", R"({"folder": ".\\Logs\\old"})", R"(logs\\*.*)", nullptr},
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
// so check reports them as errors and nothing else about the entry's path. A
// folder led by a known macro is anchored; by an unknown one, it is skipped.
struct AnchorCase {
  // More than a label: the test compares it with "DotDot" and "DotAnything" to choose the text it
  // expects, so renaming either row changes what is checked.
  const char* name;
  const char* json;
  const char* location;  // where the finding is, or null: the folders are anchored
  // Each row below leaves this at its default, because a skipped entry is an error. Rows with a
  // null location return before it is read.
  Finding::Severity severity = Finding::kError;
};

void PrintTo(const AnchorCase& c, std::ostream* os) { *os << c.json; }

class FolderAnchors : public testing::TestWithParam<AnchorCase> {};

// Stricter than the first table: each finding must be expected, not only the one looked for. The
// row passes when the single finding about a skipped entry is at the right place, or absent, and
// nothing else is said about the folders.
TEST_P(FolderAnchors, UnanchoredFoldersAreErrors) {
  const AnchorCase& c = GetParam();
  std::vector<Finding> findings = CheckManifest(ParseManifest(c.json));
  const Finding* skipped = nullptr;
  // Sorts the findings into three groups: those the bare manifest draws anyway, the one that says
  // the entry is skipped, and the rest, of which just one kind is allowed. The rfind call with
  // position 0 is a prefix test, so it covers all message fields.
  for (const Finding& f : findings) {
    // The manifest lists no uninstall key and no messages.
    if (f.location == "registry" || f.location.rfind("messages.", 0) == 0) continue;
    // The word "skips" is what marks the finding in question, so rewording the lint's text without
    // it would send that finding into the other branch and fail the row.
    if (f.text.find("skips") != std::string::npos) {
      // The pointer is still null when the first such finding arrives; a second one fails here.
      // This is what proves that one bad folder gives one report.
      EXPECT_EQ(nullptr, skipped) << Describe(findings);
      skipped = &f;
    } else {
      // Only the warning that says why a macro anchors nothing here.
      EXPECT_NE(std::string::npos, f.text.find("is not expanded")) << Describe(findings);
    }
  }
  if (!c.location) {
    EXPECT_EQ(nullptr, skipped) << Describe(findings);
    return;
  }
  ASSERT_NE(nullptr, skipped) << Describe(findings);
  EXPECT_EQ(c.severity, skipped->severity);
  EXPECT_EQ(c.location, skipped->location);
  // The order of the choices matters. A value that starts with '#' is recognised by the quote
  // before it, and only unknown macros get this far, as rows with known ones have returned above.
  // Then come the two dot rows by name, and last the wording by list, since only file entries may
  // be relative. "bin" in a file entry thus expects the text with both forms, "Shortcuts" in a
  // folder item the one with absolute forms only. The location is known not to be null here.
  const char* expected = std::string(c.json).find("\"#") != std::string::npos
                             ? "a folder that begins with an unknown macro"
                         : std::string(c.name) == "DotDot" || std::string(c.name) == "DotAnything"
                             ? "begins with '.' but is neither"
                         : std::string(c.location).rfind("files", 0) == 0
                             ? R"(neither relative to the installation folder (.\...) nor )"
                               R"(absolute (X:\... or \\server\share))"
                             : R"(not absolute (X:\... or \\server\share))";
  // Position 0 means the text has to begin with the expected words, not merely contain them.
  EXPECT_EQ(0u, skipped->text.find(expected)) << skipped->text;
}

// Windows resolves several of these forms against the process's current folder or drive:
// "\Windows" against the current drive, "C:bin" and a bare "C:" against the current folder of
// drive C. They look absolute but are not, so they must be reported like "bin". In the EmptyFolder
// row the first entry is good and the second is not, which shows that the index in the location
// follows the entry.
INSTANTIATE_TEST_SUITE_P(
    Table, FolderAnchors,
    testing::Values(
        // A file entry's folder that begins with a dot is the installation folder or below it.
        AnchorCase{"Dot", R"({"files": [{"folder": ".", "name": "a"}]})", nullptr},
        AnchorCase{"DotSubfolder", R"({"files": [{"folder": ".\\sub\\dir", "name": "a"}]})", nullptr},
        // Any other name that begins with a dot is no folder of the installation.
        AnchorCase{"DotDot", R"({"files": [{"folder": "..", "name": "a"}]})", "files[0].folder"},
        AnchorCase{"DotAnything", R"({"files": [{"folder": ".anything"}]})", "files[0].folder"},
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
                   nullptr},
        AnchorCase{"StartMenuMacro", R"({"files": [{"folder": "#AllUsersPrograms#\\App", "name": "a"}]})",
                   nullptr},
        AnchorCase{"UnknownMacro", R"({"files": [{"folder": "#Foo", "name": "a"}]})",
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
        AnchorCase{"MacroItemFolder", R"({"folder-items": [{"folder": "#Programs#\\App",
                                                             "second-folder": "#Desktop#",
                                                             "item": "App.lnk"}]})",
                   nullptr},
        AnchorCase{"UnknownMacroItemFolder", R"({"folder-items": [{"folder": "#Desk#"}]})",
                   "folder-items[0].folder"},
        AnchorCase{"RelativeSecondFolder",
                   R"({"folder-items": [{"folder": "C:\\Menu\\App", "second-folder": "Links"}]})",
                   "folder-items[0].second-folder"}),
    [](const testing::TestParamInfo<AnchorCase>& info) { return std::string(info.param.name); });

// Each manifest without registry entries gets the example's uninstall key, and
// each without an application its name, for the stock texts.
TEST(Check, CleanManifestsHaveNoFindings) {
  // Takes a command as a user would type it and lets the JSON library quote and escape it, so the
  // list below needs no second layer of backslashes. The text "Tools\setup.exe" /quiet, quotes
  // included, becomes "\"Tools\\setup.exe\" /quiet".
  auto command = [](const std::string& text) {
    return R"({"settings": {"command": )" + nlohmann::json(text).dump() + "}}";
  };
  // The loop deduces one element type for the whole braced list, so raw literals are wrapped in
  // std::string to match the others. The two longest commands sit exactly at the limit: 3 for
  // "C:\" plus 256 letters is 259, and so is 3 plus 2 quotes plus 254 letters. In the registry
  // list a doubled backslash, written as four in JSON, separates a value's name from its key,
  // which is why Run may be named there.
  for (const std::string& json :
       {builder_test::ReadText(BUILDER_EXAMPLE_MANIFEST), kAbsoluteFile, kMacroTree,
        std::string(R"({"messages": {"confirm": "100% sure?", "error-memory": "%s: 100%% full"},
                        "files": [{"folder": ".\\logs"}],
                        "folder-trees": ["#AppData#\\Example\\*.*", "#installdir#\\logs\\*.log"],
                        "folder-items": [{"depth": 1, "folder": "C:\\A\\B"}]})"),
        // Commands run as written: quoted programs with arguments, spaces in
        // folder names, a '#' that is no macro, the longest that fit.
        command(R"("Tools\setup.exe" /quiet)"), command(R"("  #System#\cmd.exe" /c exit)"),
        command(R"(My Tools\setup.exe)"), command(R"(Tools - Old\setup.exe)"),
        command(R"(C#\tool.exe)"), command(Repeat('a', 256)),
        command('"' + Repeat('a', 254) + '"'),
        // Registry keys of the application's own, and values in shared keys.
        std::string(R"({"registry": [
          {"root": "HKCU", "path": "Software\\Example\\Editor", "up-to": "Software"},
          {"root": "HKLM", "path": "Software\\WOW6432Node\\Example\\Editor", "up-to": 1},
          {"root": "HKCR", "path": ".txt\\\\"},
          {"root": "HKCR", "path": "CLSID\\{00000000-0000-0000-0000-000000000001}"},
          {"root": "HKLM", "path": "Software\\Classes\\CLSID\\{00000000-0000-0000-0000-000000000001}"},
          {"root": "HKCU", "path": "Software\\Microsoft\\Windows\\CurrentVersion\\Run\\\\Example"},
          {"root": "HKU", "path": "Software\\Example"},
          {"root": "HKLM", "path": "\\SOFTWARE\\microsoft\\windows\\currentversion\\uninstall\\Example\\"}
        ]})")}) {
    Manifest manifest = ParseManifest(json);
    // Every finding fails this test, so the one about a missing uninstall key must not arise. A
    // manifest with its own registry list is left as it is and has to bring such a key itself; the
    // long list above does so with its last entry, written in mixed case with backslashes at both
    // ends.
    if (manifest.registry.empty())
      manifest.registry.push_back(
          {0x80000002u, u"Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\ExampleEditor"});
    // Without an application name there are no stock texts, and the messages a row leaves out
    // would be reported as empty boxes. The additions are made to the parsed manifest, so the JSON
    // shown on failure does not contain them.
    if (manifest.application.empty()) manifest.application = u"Example Editor";
    std::vector<Finding> findings = CheckManifest(manifest);
    EXPECT_TRUE(findings.empty()) << json << "\n" << Describe(findings);
  }
}

// Problems of reading are errors, all of them; the lint leaves out what a value
// that could not be read may change: its entry, the settings, a whole list. An
// unknown field leaves every value read. All come in the order of the text.
TEST(Check, ReadingProblemsAreErrorsAndTheRestIsChecked) {
  // CheckManifestText turns problems of reading into findings instead of throwing at the first.
  // Two things are left unsaid on purpose: no missing uninstall key, because the one registry
  // entry could not be read and might have been it, and no useless wait-for-command, because the
  // command beside it was not readable. The application name keeps findings about messages away.
  CheckedManifest checked = CheckManifestText(R"({
    "application": "Example",
    "files": [{"folder": 5, "name": "a"}, {"folder": "bin", "name": "b", "flag": []}],
    "registry": [{"root": "HKLM", "path": 7}],
    "folder-trees": ["*.*"],
    "settings": {"wait-for-command": true, "command": 5}
  })");
  // Keeps severity and place only, which is enough to compare the whole list and its order without
  // tying the test to each wording.
  std::vector<std::string> got;
  for (const Finding& f : checked.findings)
    got.push_back((f.severity == E ? "error " : "warning ") + f.location);
  // The second file entry appears twice: once for its unknown field "flag", and once for the
  // relative folder "bin". The lint can still judge the folder because an unknown field spoils no
  // value. The first entry appears once, since its folder was not read and so is not judged
  // further.
  const std::vector<std::string> expected = {
      "error files[0].folder",  "error files[1]",          "error files[1].folder",
      "error registry[0].path", "warning folder-trees[0]", "error settings.command"};
  EXPECT_EQ(expected, got) << Describe(checked.findings);
  EXPECT_EQ("expected a text", checked.findings[0].text);
  // The entry with the unreadable folder stays in the manifest, so indices in later locations
  // still match the text.
  EXPECT_EQ(2u, checked.manifest.files.size());
  // Text that is not JSON at all yields no manifest to go on with, so here the exception remains.
  EXPECT_THROW(CheckManifestText(R"({"files": [,]})"), BuilderError);
}

// Registry keys that other software keeps its settings in, and the uninstall
// key that lists the program in the system's list of programs.
struct RegistryCase {
  // Used as the test's name, so it must be unique among the rows and contain letters and digits
  // only.
  const char* name;
  const char* root;
  const char* path;    // as JSON
  // Written as the warning shows it: root, backslash and the path as the manifest spells it, with
  // single backslashes, unlike the JSON path above.
  const char* shared;  // the key the warning names, or null: no such warning
  // False means that the warning about the system's list of programs is expected, as the row's
  // single entry leaves the uninstall key in place.
  bool uninstallKey;   // the entry removes the program's uninstall key
};

void PrintTo(const RegistryCase& c, std::ostream* os) { *os << c.root << " " << c.path; }

class RegistryFindings : public testing::TestWithParam<RegistryCase> {};

// Each row answers two independent questions about one entry: whether it would remove a key that
// others use, and whether it removes the program's own uninstall key. Both are checked every time,
// so a row about one also guards the other.
TEST_P(RegistryFindings, SharedKeysAndTheUninstallKey) {
  const RegistryCase& c = GetParam();
  // Root and path are pasted between quotes as they are, so the rows' paths carry JSON's doubled
  // backslashes.
  std::string json = std::string(R"({"registry": [{"root": ")") + c.root + R"(", "path": ")" +
                     c.path + R"("}]})";
  std::vector<Finding> findings = CheckManifest(ParseManifest(json));
  const Finding *shared = nullptr, *noUninstallKey = nullptr;
  // The two findings are told apart by phrases of their text, since the second one is about the
  // whole list and not about the entry.
  for (const Finding& f : findings) {
    if (f.text.find("other software keeps its settings") != std::string::npos) shared = &f;
    if (f.text.find("would stay in the system's list of programs") != std::string::npos)
      noUninstallKey = &f;
  }
  if (c.shared) {
    ASSERT_NE(nullptr, shared) << Describe(findings);
    EXPECT_EQ(W, shared->severity);
    EXPECT_EQ("registry[0].path", shared->location);
    // The text has to begin with the key, cleaned of outer backslashes but in the manifest's own
    // case: "\CLSID\" is shown as HKCR\CLSID, and "software\classes\.ext" keeps its small letters.
    EXPECT_EQ(0u, shared->text.find(std::string("removes ") + c.shared + " with all below it"))
        << shared->text;
  } else {
    EXPECT_EQ(nullptr, shared) << Describe(findings);
  }
  // Compares two booleans: the warning must be absent exactly when the entry removes the uninstall
  // key. A row fails both when the warning is missing and when it is superfluous.
  EXPECT_EQ(c.uninstallKey, noUninstallKey == nullptr) << Describe(findings);
  if (noUninstallKey) {
    EXPECT_EQ(W, noUninstallKey->severity);
    EXPECT_EQ("registry", noUninstallKey->location);
  }
}

// Exactly one key below Uninstall counts as the program's. Uninstall itself is a shared key,
// "Uninstall\Example\Sub" leaves its parent behind, and "Uninstall\Example\\DisplayName" removes
// only a value, so each of these still draws the warning. The same path under HKCR does too,
// because only HKLM and HKCU are accepted. A value in Run is not shared in this sense, since the
// key stays.
INSTANTIATE_TEST_SUITE_P(
    Table, RegistryFindings,
    testing::Values(
        // Shared keys, in any case, with leading and trailing backslashes.
        RegistryCase{"FileType", "HKCR", R"(.txt)", R"(HKCR\.txt)", false},
        RegistryCase{"ClsidItself", "HKCR", R"(\\CLSID\\)", R"(HKCR\CLSID)", false},
        RegistryCase{"Classes", "HKLM", R"(Software\\Classes)", R"(HKLM\Software\Classes)", false},
        RegistryCase{"ClassesFileType", "HKCU", R"(software\\classes\\.ext)",
                     R"(HKCU\software\classes\.ext)", false},
        RegistryCase{"Wow6432Node", "HKLM", R"(Software\\Wow6432Node)",
                     R"(HKLM\Software\Wow6432Node)", false},
        RegistryCase{"Microsoft", "HKLM", R"(Software\\Microsoft)", R"(HKLM\Software\Microsoft)", false},
        RegistryCase{"Windows", "HKCU", R"(Software\\Microsoft\\Windows)",
                     R"(HKCU\Software\Microsoft\Windows)", false},
        RegistryCase{"CurrentVersion", "HKLM", R"(Software\\Microsoft\\Windows\\CurrentVersion\\)",
                     R"(HKLM\Software\Microsoft\Windows\CurrentVersion)", false},
        RegistryCase{"UninstallItself", "HKLM", R"(Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall)",
                     R"(HKLM\Software\Microsoft\Windows\CurrentVersion\Uninstall)", false},
        RegistryCase{"Run", "HKCU", R"(Software\\Microsoft\\Windows\\CurrentVersion\\Run)",
                     R"(HKCU\Software\Microsoft\Windows\CurrentVersion\Run)", false},
        RegistryCase{"RunOnce", "HKLM", R"(Software\\Wow6432Node\\Microsoft\\Windows\\CurrentVersion\\RunOnce)",
                     R"(HKLM\Software\Wow6432Node\Microsoft\Windows\CurrentVersion\RunOnce)", false},
        RegistryCase{"Policies", "HKLM", R"(Software\\Policies)", R"(HKLM\Software\Policies)", false},
        // Not shared: an application's own key, below a shared key, values,
        // other roots and keys.
        RegistryCase{"OwnKeyBelowSoftware", "HKCU", R"(Software\\Example)", nullptr, false},
        RegistryCase{"OwnKeyIn32BitView", "HKLM", R"(Software\\Wow6432Node\\Example)", nullptr, false},
        RegistryCase{"ApplicationKey", "HKLM", R"(Software\\Example\\Editor)", nullptr, false},
        RegistryCase{"BelowMicrosoft", "HKLM", R"(Software\\Microsoft\\Example)", nullptr, false},
        RegistryCase{"ValueInRun", "HKLM", R"(Software\\Microsoft\\Windows\\CurrentVersion\\Run\\\\Example)",
                     nullptr, false},
        RegistryCase{"DefaultValueOfAFileType", "HKCR", R"(.txt\\\\)", nullptr, false},
        RegistryCase{"OtherRoot", "HKU", R"(Software\\Example)", nullptr, false},
        RegistryCase{"System", "HKLM", R"(System\\CurrentControlSet\\Services\\Example)", nullptr, false},
        // The uninstall key: HKLM or HKCU, either view, in any case.
        RegistryCase{"UninstallKey", "HKLM", R"(Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\Example)",
                     nullptr, true},
        RegistryCase{"UninstallKeyPerUser", "HKCU",
                     R"(\\software\\microsoft\\windows\\currentversion\\UNINSTALL\\Example\\)", nullptr, true},
        RegistryCase{"UninstallKeyIn32BitView", "HKLM",
                     R"(Software\\WOW6432Node\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\Example)",
                     nullptr, true},
        RegistryCase{"ValueOfTheUninstallKey", "HKLM",
                     R"(Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\Example\\\\DisplayName)",
                     nullptr, false},
        RegistryCase{"BelowTheUninstallKey", "HKLM",
                     R"(Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\Example\\Sub)", nullptr,
                     false},
        RegistryCase{"UninstallPathUnderAnotherRoot", "HKCR",
                     R"(Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\Example)", nullptr, false}),
    [](const testing::TestParamInfo<RegistryCase>& info) { return std::string(info.param.name); });

// A wrong language tag is one mistake: one error that lists the tags, and
// the messages checked as the stock texts fill them, not as empty boxes.
TEST(Check, UnknownLanguageIsOneError) {
  // The manifest has an application name and an uninstall key, so the language is the one thing
  // left to report. Dropping either would add findings and break the count below.
  std::vector<Finding> findings = CheckManifest(ParseManifest(R"({
    "application": "Northwind", "language": "jp",
    "registry": [{"root": "HKLM", "path": "Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\N"}]
  })"));
  // ASSERT, because the lines below index the first finding, which an empty list does not have.
  ASSERT_EQ(1u, findings.size()) << Describe(findings);
  EXPECT_EQ(E, findings[0].severity);
  EXPECT_EQ("language", findings[0].location);
  // Two neighbouring tags from the list stand for all of it. Adding a language between them, or
  // changing their order, means changing this text.
  EXPECT_NE(std::string::npos, findings[0].text.find("ja, zh-CN")) << findings[0].text;
}

// A tree written as an object: its path and up-to, nothing else.
TEST(Check, TreeObjectsThatCannotBeRead) {
  // Each row is one object in the tree list and the problem it must raise. A wrong value is
  // located at its field, an unknown or missing field at the entry, since there is no value to
  // point to.
  const struct {
    const char* tree;
    const char* location;
    const char* text;
  } rows[] = {
      {R"({"path": "#AppData#\\A\\*.*", "up-to": 0})", "folder-trees[0].up-to",
       "a number of levels from 1 to 255"},
      {R"({"path": "#AppData#\\A\\*.*", "up-to": ""})", "folder-trees[0].up-to",
       "expected the folder the parents go up to"},
      {R"({"path": "#AppData#\\A\\*.*", "up": 1})", "folder-trees[0]", R"(unknown field "up")"},
      {R"({"path": "#AppData#\\A\\*.*"})", "folder-trees[0]", R"(missing field "up-to")"},
      {R"({"path": "", "up-to": 1})", "folder-trees[0].path", "would end the list"},
  };
  for (const auto& row : rows) {
    // Goes through the text and not through ParseManifest, which would throw instead of returning
    // the findings.
    CheckedManifest checked =
        CheckManifestText(std::string(R"({"folder-trees": [)") + row.tree + "]}");
    bool found = false;
    // Other findings may stand beside the expected one: the row with "up" in place of "up-to" also
    // lacks a required field.
    for (const Finding& f : checked.findings)
      found = found || (f.severity == E && f.location == row.location &&
                        f.text.find(row.text) != std::string::npos);
    EXPECT_TRUE(found) << row.tree << "\n" << Describe(checked.findings);
  }
}

}  // namespace

namespace {

// A manifest with one value put in at '@', and what check says of it. Each
// finding with a suggestion is followed: the suggestion put in its place
// leaves no finding at that field.
struct Advice {
  // Written with hyphens for reading; the generator below turns them into underscores for the
  // test's name.
  const char* row;
  const char* manifest;  // '@' stands for the value, a JSON string
  // The plain value with no JSON escaping, which WithValue adds. A backslash is therefore doubled
  // here for C++ alone.
  const char* value;
  Finding::Severity severity;
  const char* location;
  const char* text;        // part of the finding's text
  const char* suggestion;  // empty: none
};

void PrintTo(const Advice& c, std::ostream* os) { *os << c.row; }

// Replaces the first '@' with the value as a quoted JSON string, so the template itself has no
// quotes around it. A template must contain an '@': without one, find returns npos and replace
// throws std::out_of_range.
std::string WithValue(const char* manifest, const std::string& value) {
  std::string text = manifest;
  return text.replace(text.find('@'), 1, nlohmann::json(value).dump());
}

// Returns the first finding at exactly this location, or null. The pointer leads into the caller's
// vector, so the vector has to be a named variable that outlives it.
const Finding* At(const std::vector<Finding>& findings, const std::string& location) {
  for (const Finding& f : findings)
    if (f.location == location) return &f;
  return nullptr;
}

// These templates hold everything but the value under test to something the lint accepts at that
// field, so a finding there comes from the value. Findings at other places, such as absent
// messages, are not looked at.
constexpr const char* kFile = R"({"files": [{"folder": @, "name": "a.dll"}]})";
// With an empty name the entry stands for the folder itself and no file in it.
constexpr const char* kFolder = R"({"files": [{"folder": @, "name": ""}]})";
constexpr const char* kName = R"({"files": [{"folder": ".", "name": @}]})";
constexpr const char* kItem = R"({"folder-items": [{"folder": "#Programs#\\Example", "item": @}]})";
// Same entry as kFile, but installed for one user, for whom machine folders are out of reach. The
// scope changes both the severity and the folder that is suggested.
constexpr const char* kUserFile = R"({"scope": "user", "files": [{"folder": @, "name": "a.exe"}]})";
constexpr const char* kLanguage = R"({"application": "Example", "language": @})";
constexpr Finding::Severity Er = Finding::kError;

// Climbing relative folders are resolved for a typical installation folder. For a machine that
// lies directly in #Program Files#, so ".\..\.." goes up to there and then to "C:\". For a user it
// lies in #LocalAppData#\Programs: one step up gives Programs, two #LocalAppData#, and three the
// folder above it, where "Roaming\X" is #AppData#\X. Likewise "#System#\..\..\victim" starts from
// C:\Windows\System32 and ends at "C:\victim". An empty suggestion means that there is no single
// value to offer.
const Advice kAdvice[] = {
    {"name-climbs", kName, "..\\..\\..\\victim", Er, "files[0].name", "is one name", ""},
    {"name-backslash", kName, "bin\\a.dll", Er, "files[0].name", "is one name", ""},
    {"name-dots", kName, "..", Er, "files[0].name", "is one name", ""},
    {"item-climbs", kItem, "..\\..\\Startup", Er, "folder-items[0].item", "is one name", ""},
    {"name-bidi", kName, "evil\u202Etxt.exe", W, "files[0].name", "evil\\u202Etxt.exe", ""},
    {"name-escape", kName, "log\x1b[2J.txt", W, "files[0].name", "log\\x1B[2J.txt", ""},
    {"macro-climbs", kFolder, "#System#\\..\\..\\victim", W, "files[0].folder",
     "names \"C:\\victim\" where #System# is C:\\Windows\\System32", "C:\\victim"},
    {"macro-climbs-within", kFile, "#System#\\drivers\\..\\x", W, "files[0].folder",
     "names \"#System#\\x\"", "#System#\\x"},
    {"absolute-climbs", kFile, "D:\\App\\..\\Shared", W, "files[0].folder",
     "names \"D:\\Shared\"", "D:\\Shared"},
    {"absolute-climbs-to-macro", kFile, "C:\\Windows\\Temp\\..\\System32", W, "files[0].folder",
     "names \"#System#\"", "#System#"},
    {"relative-climbs", kFile, ".\\..\\Shared", W, "files[0].folder",
     "known only on the user's machine; write that folder", "#Program Files#\\Shared"},
    // Past the folder where installations go: resolved on a typical machine.
    {"relative-climbs-past", kFile, ".\\..\\..", W, "files[0].folder",
     "such as \"C:\\\" for an installation folder in #Program Files#", "C:\\"},
    {"relative-climbs-beside", kFile, ".\\..", W, "files[0].folder", "such as \"#Program Files#\"",
     "#Program Files#"},
    {"dot-dot-relative", kFile, "..\\Shared", Er, "files[0].folder",
     "written absolute or with a macro", "#Program Files#\\Shared"},
    {"long-path", kFile, "\\\\?\\C:\\Windows\\System32\\x", W, "files[0].folder",
     "write the path or a macro", "#System#\\x"},
    {"device-path", kFile, "\\\\.\\C:\\Tools", W, "files[0].folder", "a device path", "C:\\Tools"},
    {"admin-share", kFile, "\\\\host\\C$\\Tools", W, "files[0].folder", "administrative share",
     "C:\\Tools"},
    {"volume", kFile, "\\\\?\\Volume{2eca078d-5cbc-43d3-aff8-7e8511f60d0e}\\Tools", W,
     "files[0].folder", "a volume name", ""},
    {"machine-path", kFile, "C:\\Program Files\\Quick Paint", W, "files[0].folder",
     "write \"#Program Files#\\Quick Paint\"", "#Program Files#\\Quick Paint"},
    {"user-scope-machine-path", kUserFile, "C:\\Program Files\\Quick Paint", Er, "files[0].folder",
     "write \"#LocalAppData#\\Programs\\Quick Paint\"", "#LocalAppData#\\Programs\\Quick Paint"},
    {"user-scope-relative-climbs", kUserFile, ".\\..\\Shared", W, "files[0].folder",
     "for an installation folder in #LocalAppData#\\Programs", "#LocalAppData#\\Programs\\Shared"},
    {"user-scope-relative-climbs-past", kUserFile, ".\\..\\..", W, "files[0].folder",
     "such as \"#LocalAppData#\"", "#LocalAppData#"},
    {"user-scope-climbs-past-the-profile", kUserFile, ".\\..\\..\\..\\Roaming\\X", W,
     "files[0].folder", "such as \"#AppData#\\X\"", "#AppData#\\X"},
    {"language-country", kLanguage, "jp", Er, "language", "nearest known tag is \"ja\"", "ja"},
    {"language-name", kLanguage, "german", Er, "language", "\"de\" (German)", "de"},
    {"language-region", kLanguage, "pt_br", Er, "language", "\"pt-BR\"", "pt-BR"},
    {"language-primary", kLanguage, "zh", Er, "language", "\"zh-CN\"", "zh-CN"},
    {"language-typo", kLanguage, "franch", Er, "language", "\"fr\"", "fr"},
    {"language-bidi", kLanguage, "fr\u202Ede", Er, "language", "\"fr\\u202Ede\"", ""},
};

class AdviceFindings : public testing::TestWithParam<Advice> {};

}  // namespace

// Checks the advice by taking it: the finding must have the right severity, text and suggestion,
// and a manifest with the suggestion in place of the value must have no finding at that field.
TEST_P(AdviceFindings, NameTheProblemAndAFixThatPasses) {
  const Advice& c = GetParam();
  // Some of these values are already refused while reading. CheckManifestText reports that as a
  // finding, so both kinds of problem can stand in one table.
  std::vector<Finding> findings = CheckManifestText(WithValue(c.manifest, c.value)).findings;
  const Finding* found = At(findings, c.location);
  ASSERT_NE(nullptr, found) << Describe(findings);
  EXPECT_EQ(c.severity, found->severity) << Describe(findings);
  EXPECT_NE(std::string::npos, found->text.find(c.text)) << found->text;
  EXPECT_EQ(std::string::npos, found->text.find_first_of("\x1b")) << "shown raw";
  EXPECT_EQ(std::string::npos, found->text.find("\u202E")) << "shown raw";
  // Compared whole, also when empty: a row without a suggestion fails if the lint offers one.
  EXPECT_EQ(c.suggestion, found->suggestion);
  if (*c.suggestion) {
    // Same template, new value. "C:\Program Files\Quick Paint" is followed by "#Program
    // Files#\Quick Paint", which must then pass at files[0].folder. A suggestion that led to a
    // further finding there would send the user round in circles.
    std::vector<Finding> followed = CheckManifestText(WithValue(c.manifest, c.suggestion)).findings;
    EXPECT_EQ(nullptr, At(followed, c.location)) << Describe(followed);
  }
}

INSTANTIATE_TEST_SUITE_P(Check, AdviceFindings, testing::ValuesIn(kAdvice),
                         [](const testing::TestParamInfo<Advice>& info) {
                           std::string name = info.param.row;
                           // GoogleTest accepts only letters, digits and underscores in these
                           // names, so two rows must not differ merely in a hyphen against an
                           // underscore.
                           std::replace(name.begin(), name.end(), '-', '_');
                           return name;
                         });

// A name with folders in it is an error that says which folder and name to
// write; written so, the entry has no finding left in its scope. The folder
// is resolved as the uninstaller would, for an installation folder where
// installations go in that scope when the name climbs out of it.
TEST(Check, ANameWithFoldersSaysTheFolderAndNameThatPass) {
  // The folder and name to write come from joining the two and resolving the dots. ".\bin" with
  // "..\lib\a.dll" stays inside the installation folder, so it remains relative: ".\lib" and
  // "a.dll". "#Programs#\Example" with "..\..\Startup\x.lnk" goes up past Programs to the start
  // menu and gives "#StartMenu#\Startup". The slash in "bin/a.dll" separates folders too. ".." and
  // "a\.." name no file, so there is nothing to write.
  const struct {
    const char* scope;
    const char* list;  // "files" or "folder-items"
    const char* folder;
    const char* name;
    const char* meantFolder;  // empty: none to write
    const char* meantName;
  } cases[] = {
      {"machine", "files", ".", "..\\..\\evil.txt", "C:\\", "evil.txt"},
      {"user", "files", ".", "..\\..\\evil.txt", "#LocalAppData#", "evil.txt"},
      {"machine", "files", ".", "..\\Shared\\a.dll", "#Program Files#\\Shared", "a.dll"},
      {"machine", "files", ".\\bin", "..\\lib\\a.dll", ".\\lib", "a.dll"},
      {"machine", "files", ".", "bin/a.dll", ".\\bin", "a.dll"},
      {"machine", "files", "#System#", "..\\..\\victim", "C:\\", "victim"},
      {"user", "folder-items", "#Programs#\\Example", "..\\..\\Startup\\x.lnk",
       "#StartMenu#\\Startup", "x.lnk"},
      {"machine", "files", ".", "..", "", ""},
      {"machine", "files", ".", "a\\..", "", ""},
  };
  for (const auto& c : cases) {
    const bool files = std::string(c.list) == "files";
    // The two lists call the entry's own name differently, and the location of the finding ends in
    // that word.
    const std::string field = files ? "name" : "item";
    // Used twice for each row, first with the faulty pair and then with the recommended one, so
    // that nothing but folder and name differs between the runs.
    auto manifest = [&](const std::string& folder, const std::string& name) {
      // The JSON library reads a list of pairs with text keys as an object and any other list as
      // an array. The extra braces around the two fields therefore make an array of one object;
      // without them the list would be a bare object.
      return nlohmann::json{{"scope", c.scope},
                            {c.list, {{{"folder", folder}, {field, name}}}}}.dump();
    };
    const std::string entry = std::string(c.list) + "[0]";
    std::vector<Finding> findings = CheckManifestText(manifest(c.folder, c.name)).findings;
    const Finding* found = At(findings, entry + "." + field);
    ASSERT_NE(nullptr, found) << c.name << "\n" << Describe(findings);
    EXPECT_EQ(Er, found->severity);
    // For a name that means no file the text must not propose a folder at all, and there is no
    // corrected manifest to try.
    if (!*c.meantFolder) {
      EXPECT_EQ(std::string::npos, found->text.find("folder \"")) << found->text;
      continue;
    }
    // The phrase is matched with its quotes, so a folder that is longer or shorter than the one
    // expected does not pass.
    const std::string meant = std::string("folder \"") + c.meantFolder + "\" and name \"" +
                              c.meantName + "\"";
    EXPECT_NE(std::string::npos, found->text.find(meant)) << found->text;
    // The prefix test covers the whole entry, so a new finding at the folder counts as well as one
    // at the name. The loop binds to a member of the temporary result, which keeps that result
    // alive until the loop ends.
    for (const Finding& left : CheckManifestText(manifest(c.meantFolder, c.meantName)).findings)
      EXPECT_NE(0u, left.location.rfind(entry, 0))
          << c.scope << " " << c.name << ": " << left.location << ": " << left.text;
  }
}

// check's output: its findings and their count on standard output, in the
// order of the manifest, as text or as JSON and SARIF documents that tools read.
TEST(CheckOutput, FindingsInManifestOrderAsTextJsonAndSarif) {
  builder_test::ScratchFolder scratch;
  std::string manifest = scratch.Path("manifest.json");
  builder_test::WriteText(manifest, R"({
  "scope": "user",
  "application": "Quick Paint",
  "files": [
    {"folder": "C:\\Program Files\\Quick Paint", "name": "paint.exe"},
    {"folder": ".", "name": "..\\victim"}
  ]
})");
  // Findings are the command's result and not a failure to run, so they go to standard output and
  // standard error stays empty. The errors show in the exit code 1. There are two: a machine
  // folder in a manifest for one user, and a name that climbs out of its folder.
  auto text = builder_test::RunBuilder({"check", manifest});
  EXPECT_EQ(1, text.exitCode);
  EXPECT_EQ("", text.err);
  size_t first = text.out.find("files[0].folder"), second = text.out.find("files[1].name");
  EXPECT_LT(first, second) << text.out;
  EXPECT_NE(std::string::npos, text.out.find("2 error(s)")) << text.out;

  auto json = builder_test::RunBuilder({"check", "--format", "json", manifest});
  EXPECT_EQ(1, json.exitCode);
  nlohmann::json document = nlohmann::json::parse(json.out);
  EXPECT_EQ(manifest, document["file"]);
  // At least two, because warnings about the rest of the manifest may follow. ASSERT stops here if
  // there are fewer, before the elements are indexed.
  ASSERT_LE(2u, document["findings"].size()) << document;
  EXPECT_EQ("files[0].folder", document["findings"][0]["field"]);
  EXPECT_EQ(5, document["findings"][0]["line"]);
  EXPECT_EQ("error", document["findings"][0]["severity"]);
  // In JSON the suggestion is a field of its own that holds the bare value, so a tool can put it
  // in without taking the message apart.
  EXPECT_EQ("#LocalAppData#\\Programs\\Quick Paint", document["findings"][0]["suggestion"]);
  EXPECT_EQ(6, document["findings"][1]["line"]);

  // The manifest already has errors, so --strict does not change the exit code here; the run shows
  // that both options are accepted together.
  auto sarif = builder_test::RunBuilder({"check", "--format", "sarif", "--strict", manifest});
  EXPECT_EQ(1, sarif.exitCode);
  nlohmann::json log = nlohmann::json::parse(sarif.out);
  EXPECT_EQ("2.1.0", log["version"]);
  // One run with its results in manifest order, so the first result is the same finding as in the
  // JSON document above and must carry the same line.
  const nlohmann::json& result = log["runs"][0]["results"][0];
  EXPECT_EQ("error", result["level"]);
  EXPECT_EQ(manifest, result["locations"][0]["physicalLocation"]["artifactLocation"]["uri"]);
  EXPECT_EQ(5, result["locations"][0]["physicalLocation"]["region"]["startLine"]);
  // A format the command does not know gives 2, distinct from the 1 for a manifest with errors, so
  // a script can tell a wrong call from a bad manifest.
  EXPECT_EQ(2, builder_test::RunBuilder({"check", "--format", "xml", manifest}).exitCode);
}
