// A folder tree's "up-to": the parents it empties, written as folder entries
// that the uninstaller's pruning already takes; and the lint of trees whose
// emptied parents nothing removes.
#include <gtest/gtest.h>

#include "builder/dump.h"
#include "builder/lint/lint.h"
#include "builder/manifest/payload_writer.h"
#include "builder/manifest/tree_parents.h"

using namespace builder;

namespace {

// The tables hold UTF-16 text; comparing in UTF-8 lets the expected values be narrow literals and
// makes a failure print as readable text.
std::string Utf8(const std::u16string& text) { return ToUtf8(text, "test"); }

// Each row runs one tree through TreeParentFolders. For a tree in
// #AllUsersAppData#\Northwind\Notes\Logs with the macro as anchor, the result is Notes and then
// Northwind: neither the tree's own folder nor the anchor is listed.
TEST(TreeParents, TakesTheParentsBelowTheAnchorDeepestFirst) {
  const struct {
    const char16_t* tree;
    // Either an anchor folder or, with the text empty, a number of levels: {u"", 1} takes only
    // Notes from the Logs tree. An anchor matches whatever its case and with or without a trailing
    // backslash, while the folders returned keep the tree's spelling.
    TreeParents upTo;
    // The order is part of the contract, since a folder can only be empty once the one inside it
    // is gone.
    std::vector<std::string> parents;  // empty with a problem: none
    const char* problem;               // part of it, or null
  } rows[] = {
      {u"#AllUsersAppData#\\Northwind\\Notes\\Logs\\*.*", {u"#AllUsersAppData#"},
       {"#AllUsersAppData#\\Northwind\\Notes", "#AllUsersAppData#\\Northwind"}, nullptr},
      {u"#AllUsersAppData#\\Northwind\\Notes\\Logs\\*.*", {u"#allusersappdata#\\NORTHWIND\\"},
       {"#AllUsersAppData#\\Northwind\\Notes"}, nullptr},
      {u"#AllUsersAppData#\\Northwind\\Notes\\Logs\\*.*", {u"", 1},
       {"#AllUsersAppData#\\Northwind\\Notes"}, nullptr},
      // Never the macro's folder, however many levels.
      {u"#AllUsersAppData#\\Northwind\\Notes\\Logs\\*.*", {u"", 9},
       {"#AllUsersAppData#\\Northwind\\Notes", "#AllUsersAppData#\\Northwind"}, nullptr},
      // Never the installation folder.
      {u"logs\\2026\\*.log", {u"#InstallDir#"}, {".\\logs"}, nullptr},
      {u".\\logs\\2026\\*.log", {u"", 5}, {".\\logs"}, nullptr},
      {u"#InstallDir#\\logs\\2026\\*.log", {u"."}, {".\\logs"}, nullptr},
      {u"#AppData#\\A\\*.*", {u"#AppData#"}, {}, nullptr},
      {u"*.*", {u"", 3}, {}, nullptr},
      // Never a protected folder, nor anything above it: the climb stops there.
      {u"#AllUsersAppData#\\Microsoft\\Windows\\Start Menu\\Programs\\NW\\X\\*.*",
       {u"#AllUsersAppData#"}, {"#AllUsersAppData#\\Microsoft\\Windows\\Start Menu\\Programs\\NW"},
       nullptr},
      {u"#UserDir#\\AppData\\Local\\Temp\\App\\Logs\\*.*", {u"#UserDir#"},
       {"#UserDir#\\AppData\\Local\\Temp\\App"}, nullptr},
      {u"#Windows#\\Fonts\\App\\Sub\\*.*", {u"", 9}, {"#Windows#\\Fonts\\App"}, nullptr},
      {u"#Programs#\\Startup\\App\\*.*", {u"#Programs#"}, {}, nullptr},
      {u"#AppData#\\A\\B\\*.*", {u"#AppData#\\A\\B"}, {}, "does not hold the tree's folder"},
      {u"#AppData#\\A\\B\\*.*", {u"#LocalAppData#"}, {}, "does not hold the tree's folder"},
      {u"#AppData#\\A\\B\\*.*", {u"C:\\Users"}, {}, "does not hold the tree's folder"},
      {u"#AppData#\\A\\..\\B\\*.*", {u"#AppData#"}, {}, "does not climb with"},
      {u"#AppDta#\\A\\B\\*.*", {u"", 1}, {}, "led by a known macro"},
      {u"C:\\Temp\\A\\*.*", {u"", 1}, {}, "led by a known macro"},
  };
  for (const auto& row : rows) {
    TakenParents taken = TreeParentFolders(row.tree, row.upTo);
    std::vector<std::string> got;
    for (const auto& folder : taken.folders) got.push_back(Utf8(folder));
    // Whole lists are compared, so a wrong order fails just as a missing or extra folder does.
    EXPECT_EQ(row.parents, got) << Utf8(row.tree);
    // An empty list alone does not tell "no parents to take" from "refused". The tree
    // #AppData#\A\*.* has none and must report no problem, whereas an anchor outside the tree's
    // path must say why.
    if (row.problem)
      EXPECT_NE(std::string::npos, taken.problem.find(row.problem)) << taken.problem;
    else
      EXPECT_EQ("", taken.problem) << Utf8(row.tree);
  }
}

// The folders the uninstaller never removes, as a folder's text tells them
// on the default layout, from whichever macro holds them.
TEST(TreeParents, ProtectedFoldersByTheirText) {
  // Only the exact folder counts: #Windows#\Fonts is protected, but #Windows#\Fonts\App below it
  // is not, and neither is #UserDir#\AppData above several protected ones. Case makes no
  // difference.
  const struct {
    const char16_t* folder;
    bool protectedFolder;
  } rows[] = {
      {u"#System#", true},
      {u"#windows#\\FONTS", true},
      {u"#Windows#\\System32", true},
      {u"#Windows#\\Temp", true},
      {u"#AllUsersAppData#\\Microsoft\\Windows\\Start Menu", true},
      {u"#AllUsersAppData#\\Microsoft\\Windows\\Start Menu\\Programs\\Startup", true},
      {u"#UserDir#\\AppData\\Roaming\\Microsoft\\Windows\\Start Menu\\Programs", true},
      {u"#UserDir#\\AppData\\Local\\Temp", true},
      {u"#UserDir#\\Desktop", true},
      {u"#AppData#\\Microsoft\\Internet Explorer\\Quick Launch", true},
      {u"#Program Files#\\Common Files", true},
      {u".", false},
      {u".\\Fonts", false},
      {u"#Windows#\\Fonts\\App", false},
      {u"#UserDir#\\AppData", false},  // holds protected folders, but is none
      {u"#AllUsersAppData#\\Microsoft\\Windows", false},
      {u"#AppData#\\Northwind", false},
  };
  for (const auto& row : rows) {
    AnchoredFolder folder;
    // IsProtectedFolder works on the parsed form, so a text that does not parse ends the test here
    // instead of judging an unfilled folder.
    ASSERT_TRUE(EntryFolder(row.folder, folder)) << Utf8(row.folder);
    EXPECT_EQ(row.protectedFolder, IsProtectedFolder(folder)) << Utf8(row.folder);
  }
}

// The parents go after the manifest's own entries, each once, even when the
// manifest or another tree names it already.
TEST(TreeParents, PayloadCarriesThemAfterTheFilesOnce) {
  // The first tree yields Notes and Northwind, but Northwind is dropped because the files already
  // name it as NORTHWIND. The second tree climbs two levels to the same pair and adds nothing. The
  // third is a plain string without "up-to" and asks for no parents.
  Manifest manifest = ParseManifest(R"({
    "files": [{"folder": ".", "name": "notes.exe"},
              {"folder": "#AllUsersAppData#\\NORTHWIND", "name": ""}],
    "folder-trees": [{"path": "#AllUsersAppData#\\Northwind\\Notes\\Logs\\*.*",
                      "up-to": "#AllUsersAppData#"},
                     {"path": "#AllUsersAppData#\\Northwind\\Notes\\Cache\\*.*", "up-to": 2},
                     "logs\\*.*"]
  })");
  std::vector<std::string> got;
  for (const FileItem& file : PayloadFiles(manifest))
    got.push_back(Utf8(file.folder) + " | " + Utf8(file.name));
  // The manifest's own NORTHWIND entry keeps its place and spelling; the one parent added has an
  // empty name, which makes it a folder entry.
  const std::vector<std::string> expected = {". | notes.exe", "#AllUsersAppData#\\NORTHWIND | ",
                                             "#AllUsersAppData#\\Northwind\\Notes | "};
  EXPECT_EQ(expected, got);
}

// A tree below a macro whose parents below it would stay, empty: a warning
// that says what to write, unless something removes the parent.
TEST(TreeParents, CheckWarnsOfParentsLeftBehind) {
  // The JSON quotes are part of the text, so it can stand alone as a tree or be spliced in as the
  // value of "path".
  const std::string tree = R"("#AllUsersAppData#\\Northwind\\Notes\\Logs\\*.*")";
  // What counts is whether something else prunes the parent Notes. A file inside the tree or a
  // font does not, a plain file in Notes does. A folder item with depth 1 climbs from Notes\Links
  // to Notes, but from Notes\Links\Old only to Links.
  const struct {
    const char* name;
    // This and the next field hold the inside of a JSON array without its brackets, so an empty
    // string gives an empty array.
    std::string files;
    std::string trees;
    bool warns;
    // Defaulted so that rows without folder items can leave it out.
    std::string items = "";
  } rows[] = {
      {"NothingRemovesTheParents", "", tree, true},
      {"AFileInTheTreeDoesNot", R"({"folder": "#AllUsersAppData#\\Northwind\\Notes\\Logs", "name": "a.log"})",
       tree, true},
      {"AFontIsNotPruned", R"({"folder": "#AllUsersAppData#\\Northwind\\Notes", "name": "a.ttf", "flags": ["font"]})",
       tree, true},
      {"UpTo", "", R"({"path": )" + tree + R"(, "up-to": "#AllUsersAppData#"})", false},
      {"AFileBesideTheTree", R"({"folder": "#allusersappdata#\\Northwind\\Notes", "name": "n.txt"})",
       tree, false},
      {"AFolderEntryForTheParent", R"({"folder": "#AllUsersAppData#\\Northwind\\Notes"})", tree, false},
      {"AFolderItemClimbingToIt", "", tree, false,
       R"({"folder": "#AllUsersAppData#\\Northwind\\Notes\\Links", "depth": 1})"},
      {"AFolderItemThatDoesNot", "", tree, true,
       R"({"folder": "#AllUsersAppData#\\Northwind\\Notes\\Links\\Old", "depth": 1})"},
      {"OneLevelBelowTheMacro", "", R"("#AppData#\\Northwind\\*.*")", false},
      {"OneLevelBelowAProtectedFolder", "", R"("#Windows#\\Fonts\\Northwind\\*.*")", false},
      {"AProtectedTreeFolder", "",
       R"("#AllUsersAppData#\\Microsoft\\Windows\\Start Menu\\*.lnk")", false},
      {"InstallationFolder", "", R"("logs\\old\\*.*")", false},
  };
  for (const auto& row : rows) {
    std::string json = R"({"files": [)" + row.files + R"(], "folder-items": [)" + row.items +
                       R"(], "folder-trees": [)" + row.trees + "]}";
    // Points into findings, which therefore has to outlive the checks below and must not be
    // changed after the search.
    const Finding* warning = nullptr;
    std::vector<Finding> findings = CheckManifest(ParseManifest(json));
    for (const Finding& f : findings)
      if (f.text.find("nothing removes") != std::string::npos) warning = &f;
    EXPECT_EQ(row.warns, warning != nullptr) << row.name;
    // Also keeps a row whose expected warning is missing, already reported above, from
    // dereferencing null.
    if (!warning) continue;
    EXPECT_EQ(Finding::kWarning, warning->severity);
    EXPECT_EQ("folder-trees[0]", warning->location);
    // The folders appear here as plain text with single backslashes, while the advice checked next
    // is JSON to paste into a manifest and has them doubled. Both texts are fixed, so a new row
    // that warns must use the shared tree.
    EXPECT_NE(std::string::npos,
              warning->text.find(R"(nothing removes "#AllUsersAppData#\Northwind\Notes" up to )"
                                 R"("#AllUsersAppData#\Northwind")"))
        << warning->text;
    EXPECT_NE(std::string::npos,
              warning->text.find(R"(write {"path": "#AllUsersAppData#\\Northwind\\Notes\\Logs\\*.*", )"
                                 R"("up-to": "#AllUsersAppData#"})"))
        << warning->text;
  }
}

}  // namespace
