// scan: a staged folder becomes the file entries of a manifest.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>

#include <sys/wait.h>
#include <unistd.h>

#include <nlohmann/json.hpp>

#include "builder/scan.h"
#include "builder_support.h"

using builder_test::RunBuilder;
using builder_test::ScratchFolder;
using builder_test::WriteText;

namespace {

namespace fs = std::filesystem;

std::string Utf8(const std::u16string& text) { return builder::ToUtf8(text, "test"); }

// A staged application: program files, a plug-in, a font, a shared library,
// user data, an empty log folder with an empty subfolder.
class Scan : public testing::Test {
 protected:
  // Runs before each test of the fixture, so a test may add links, bad names or locked folders
  // without disturbing the others.
  void SetUp() override {
    app = scratch.Path("Example Editor");
    for (const char* folder : {"plugins", "fonts", "shared", "data/projects", "logs/old"})
      fs::create_directories(app + "/" + folder);
    // The content is a single letter because the tests look at names and places, not at what is in
    // the files.
    for (const char* file : {"editor.exe", "readme.txt", "plugins/spell.dll", "fonts/Sans.ttf",
                             "shared/rt100.dll", "data/projects/mine.doc"})
      WriteText(app + "/" + file, "x");
  }
  ScratchFolder scratch;
  std::string app;
};

TEST(ScanPatterns, MatchNamesOrWholePaths) {
  const struct {
    const char* pattern;
    const char* path;
    bool matches;
  } rows[] = {
      {"*.dll", "plugins/spell.dll", true},   {"*.DLL", "plugins/spell.dll", true},
      {"spell.dll", "plugins/spell.dll", true}, {"*.dll", "plugins/spell.dll.bak", false},
      {"plugins/*.dll", "plugins/spell.dll", true}, {"plugins\\*.dll", "plugins/spell.dll", true},
      {"plugins/*.dll", "other/plugins/spell.dll", false}, {"*/spell.dll", "plugins/spell.dll", true},
      {"s?ell.*", "plugins/spell.dll", true}, {"data", "data", true}, {"data", "my data", false},
      {"*", "anything/at/all", true},
  };
  for (const auto& row : rows)
    EXPECT_EQ(row.matches, builder::MatchesPattern(row.pattern, row.path))
        << row.pattern << " ~ " << row.path;
}

TEST_F(Scan, ListsEveryFileRelativeToTheFolderWithItsFlags) {
  builder::ScanOptions options;
  options.shared = {"shared/*.dll"};
  options.fonts = {"*.ttf"};
  options.com = {"plugins/*.dll"};
  // Naming a folder leaves out all that is below it: neither mine.doc nor data and data/projects,
  // as folders without files, may turn up in the list.
  options.exclude = {"data"};
  std::vector<builder::FileItem> items = builder::ScanFolder(app, options);
  std::vector<std::string> got;
  for (const auto& item : items)
    got.push_back(Utf8(item.folder) + " | " + Utf8(item.name) + " | " + std::to_string(item.flags));
  // Files come in the order of their paths, with folders and files mixed: "fonts/..." and
  // "plugins/..." sort between editor.exe and readme.txt.
  std::vector<std::string> expected = {
      ". | editor.exe | 0",        ".\\fonts | Sans.ttf | 2",  ".\\plugins | spell.dll | 4",
      ". | readme.txt | 0",        ".\\shared | rt100.dll | 1",
      // Folders without any file go by entries of their own, parents first.
      ".\\logs |  | 0",            ".\\logs\\old |  | 0",
  };
  EXPECT_EQ(expected, got);
}

TEST_F(Scan, MergedEntriesAlreadyListedWin) {
  builder::Manifest manifest = builder::ParseManifest(R"({
    "messages": { "caption": "Example" },
    "files": [ { "folder": ".\\PLUGINS", "name": "Spell.dll", "flags": ["check-in-use"] } ]
  })");
  // The listed entry differs from the scanned one in the case of both folder and name, yet has to
  // count as the same file.
  builder::MergeFiles(manifest, builder::ScanFolder(app, {}));
  ASSERT_FALSE(manifest.files.empty());
  EXPECT_EQ(0x08, manifest.files[0].flags) << "the author's entry stays first and as written";
  size_t spells = 0;
  // Both spellings are counted, so a second entry added beside the first would give 2.
  for (const auto& f : manifest.files) spells += Utf8(f.name) == "spell.dll" || Utf8(f.name) == "Spell.dll";
  EXPECT_EQ(1u, spells);
  EXPECT_EQ(u"Example", manifest.messages[0]);
}

// Merged: the manifest's entries first, as written; then the scanned ones it
// lacks, in scan order, two that differ only in case both.
TEST(ScanMerge, ListedEntriesFirstThenTheOthersInScanOrder) {
  builder::Manifest manifest;
  manifest.files = {{u".\\Bin", u"APP.EXE", 0x08}, {u".", u"notes.txt", 0}};
  // Only app.exe is dropped, as .\Bin\APP.EXE is listed already. The scanned entries are not
  // compared with each other, so both spellings of the readme stay: 2 listed and 4 of 5 scanned
  // make 6.
  builder::MergeFiles(manifest, {{u".", u"readme.txt", 0}, {u".\\bin", u"app.exe", 0},
                                 {u".\\bin", u"app.exe.bak", 0}, {u".\\bin", u"Readme.txt", 0},
                                 {u".\\bin", u"README.txt", 0}});
  std::vector<std::string> got;
  for (const auto& f : manifest.files)
    got.push_back(Utf8(f.folder) + " | " + Utf8(f.name) + " | " + std::to_string(f.flags));
  const std::vector<std::string> expected = {
      ".\\Bin | APP.EXE | 8",     ". | notes.txt | 0",         ". | readme.txt | 0",
      ".\\bin | app.exe.bak | 0", ".\\bin | Readme.txt | 0", ".\\bin | README.txt | 0"};
  EXPECT_EQ(expected, got);
}

// Links are listed under their own names and never followed: one to a file,
// one to a folder, one to nothing.
TEST_F(Scan, LinksAreFilesOfTheirOwnName) {
  // A relative target is resolved from the folder that holds the link, hence the "../" here and in
  // the next one.
  fs::create_symlink("../editor.exe", app + "/plugins/editor-link.exe");
  fs::create_directory_symlink("../shared", app + "/fonts/shared-link");
  fs::create_symlink(scratch.Path("nowhere"), app + "/dangling");
  std::vector<std::string> got;
  for (const auto& item : builder::ScanFolder(app, {}))
    got.push_back(Utf8(item.folder) + " | " + Utf8(item.name));
  // shared-link is listed as a name in fonts, with no rt100.dll below it; following the link would
  // list that library twice.
  const std::vector<std::string> expected = {
      ". | dangling",           ".\\data\\projects | mine.doc",
      ". | editor.exe",         ".\\fonts | Sans.ttf",
      ".\\fonts | shared-link", ".\\plugins | editor-link.exe",
      ".\\plugins | spell.dll", ". | readme.txt",
      ".\\shared | rt100.dll",  ".\\logs | ",
      ".\\logs\\old | "};
  EXPECT_EQ(expected, got);
}

TEST_F(Scan, CommandPrintsAManifestThatBuildsOrSaysWhatIsWrong) {
  std::string existing = scratch.Path("existing.json");
  WriteText(existing, R"({ "messages": { "caption": "Example" } })");
  auto run = RunBuilder({"scan", app, "--exclude", "data", "--com", "plugins/*.dll", "--font",
                         "*.ttf", "--merge", existing});
  ASSERT_EQ(0, run.exitCode) << run.err;
  nlohmann::json manifest = nlohmann::json::parse(run.out);
  EXPECT_EQ("Example", manifest["messages"]["caption"]);
  // Five files remain without data, plus one entry each for logs and logs/old, which hold no
  // files.
  EXPECT_EQ(7u, manifest["files"].size());
  std::string out = scratch.Path("scanned.json");
  ASSERT_EQ(0, RunBuilder({"scan", app, "-o", out}).exitCode);
  EXPECT_EQ(0, RunBuilder({"check", out}).exitCode);

  // Exit code 1 stands for a scan that failed, 2 for a command line that is incomplete.
  auto missing = RunBuilder({"scan", scratch.Path("nowhere")});
  EXPECT_EQ(1, missing.exitCode);
  EXPECT_NE(std::string::npos, missing.err.find("nowhere: not a folder")) << missing.err;
  EXPECT_EQ(2, RunBuilder({"scan"}).exitCode);
}

// A staged macro root: files below the macro, the folders the installer
// makes there as folder entries, deepest first, never the root itself;
// patterns by name everywhere, or by the root and the path below it.
TEST_F(Scan, RootListsItsFilesAndFoldersBelowTheMacro) {
  std::string menu = scratch.Path("startmenu");
  fs::create_directories(menu + "/Example/Tools/Empty");
  fs::create_directories(menu + "/Example/cache");
  for (const char* file : {"Example/Editor.lnk", "Example/Tools/Spell.lnk", "Example/cache/x.tmp",
                           "top.dll"})
    WriteText(menu + "/" + file, "x");
  builder::ScanOptions options;
  // The first pattern matches Editor.lnk by macro and path, with backslashes where the exclude
  // pattern has slashes. The second has no macro in front and matches nothing here, not even
  // top.dll.
  options.shared = {"#AllUsersPrograms#\\Example\\E*.lnk", "plugins/*.dll"};
  options.checkInUse = {"*.dll"};
  options.exclude = {"#AllUsersPrograms#/Example/cache"};
  std::vector<std::string> got;
  for (const auto& item : builder::ScanRoot("#AllUsersPrograms#", menu, options))
    got.push_back(Utf8(item.folder) + " | " + Utf8(item.name) + " | " + std::to_string(item.flags));
  // Unlike in ScanFolder, a folder gets its own entry even when it holds files, as Example and
  // Tools do, and children come before their parents. The excluded cache leaves neither its file
  // nor a folder entry.
  const std::vector<std::string> expected = {
      "#AllUsersPrograms#\\Example | Editor.lnk | 1",
      "#AllUsersPrograms#\\Example\\Tools | Spell.lnk | 0",
      "#AllUsersPrograms# | top.dll | 8",
      "#AllUsersPrograms#\\Example\\Tools\\Empty |  | 0",
      "#AllUsersPrograms#\\Example\\Tools |  | 0",
      "#AllUsersPrograms#\\Example |  | 0"};
  EXPECT_EQ(expected, got);
}

// From staged folders to a clean strict check and a registered uninstaller
// with no folder written by hand: the application, its system library and
// its Start-menu folder.
TEST_F(Scan, StagedRootsGiveAManifestThatChecksClean) {
  std::string system = scratch.Path("system32"), menu = scratch.Path("startmenu");
  fs::create_directories(menu + "/Example Editor");
  fs::create_directories(system);
  WriteText(system + "/exrt100.dll", "x");
  WriteText(menu + "/Example Editor/Example Editor.lnk", "x");
  std::string manifest = scratch.Path("manifest.json");
  // The macro is given as "#system#" but the pattern says "#System#", so case must not matter; the
  // manifest is expected to hold the second spelling.
  std::vector<std::string> scan = {"scan", app, "--exclude", "data", "--root",
                                   "#system#=" + system, "--root",
                                   "#AllUsersPrograms#=" + menu, "--shared", "#System#/*.dll",
                                   "--application", "Example Editor", "-o", manifest};
  auto scanned = RunBuilder(scan);
  ASSERT_EQ(0, scanned.exitCode) << scanned.err;
  auto registered = RunBuilder({"register", manifest, "--install-dir", "C:\\Program Files\\Example",
                                "--key", "Example", "--add-to-manifest", "-o",
                                scratch.Path("e.reg")});
  ASSERT_EQ(0, registered.exitCode) << registered.err;
  // Checked after register, because --add-to-manifest has changed the manifest by then and the
  // strict check has to accept the result.
  auto checked = RunBuilder({"check", "--strict", manifest});
  EXPECT_EQ(0, checked.exitCode) << checked.err;
  EXPECT_NE(std::string::npos, checked.out.find("0 error(s), 0 warning(s)")) << checked.out;

  nlohmann::json files = nlohmann::json::parse(builder_test::ReadText(manifest))["files"];
  // True for exactly one equal entry, so a duplicate fails as a missing one does.
  auto has = [&files](const char* folder, const char* name, nlohmann::json flags) {
    return std::count(files.begin(), files.end(),
                      nlohmann::json{{"folder", folder}, {"name", name}, {"flags", flags}}) == 1;
  };
  EXPECT_TRUE(has("#System#", "exrt100.dll", {"shared"})) << files;
  // The empty array is spelled out because {} would make a JSON null, which does not equal [].
  EXPECT_TRUE(has("#AllUsersPrograms#\\Example Editor", "", nlohmann::json::array())) << files;
  EXPECT_FALSE(has("#AllUsersPrograms#", "", nlohmann::json::array())) << files;

  // Scanning again over the result adds nothing.
  scan.insert(scan.end() - 2, {"--merge", manifest});
  // The new arguments go in before the final -o and its path. The run therefore merges from the
  // same file that it writes.
  auto again = RunBuilder(scan);
  ASSERT_EQ(0, again.exitCode) << again.err;
  // JSON arrays compare in order, so the second scan must keep the sequence of the entries too.
  EXPECT_EQ(files, nlohmann::json::parse(builder_test::ReadText(manifest))["files"]);
}

TEST_F(Scan, RootThatNamesNoFolderMacroIsAUsageError) {
  // In turn: a macro that is not accepted as a root, a misspelt one, one without its # signs, no
  // "=", no folder, text joined to the macro without a backslash, a second macro, and path parts
  // that are "..", "." or empty.
  for (const char* root : {"#InstallDir#=x", "#Sytem#=x", "System=x", "#System#", "#System#=",
                           "#Windows#Fonts=x", "#Windows#\\#System#=x", "#System#\\..\\x=x",
                           "#System#\\.\\x=x", "#Windows#\\\\Fonts=x"}) {
    auto run = RunBuilder({"scan", app, "--root", root});
    EXPECT_EQ(2, run.exitCode) << root;
    EXPECT_NE(std::string::npos, run.err.find("expected MACRO=FOLDER")) << root << run.err;
  }
}

}  // namespace

// A staged name that a Windows installation cannot hold as one name is
// refused, never written as an entry that climbs ("..\..\victim") or names
// another file; every such name is listed, and --exclude leaves it out.
TEST(ScanNames, NamesWindowsCannotHoldAreRefused) {
  const struct {
    const char* row;
    const char* name;
    const char* says;
  } rows[] = {
      {"backslash-climb", "..\\..\\..\\victim", "backslash"},
      {"colon-stream", "notes.txt:hidden", "':'"},
      {"escape", "log\x1b[2Jx", "control character"},
      {"trailing-dot", "readme.", "dot or a space"},
      {"trailing-space", "readme ", "dot or a space"},
      {"device", "CON", "device name"},
      {"device-extension", "com1.txt", "device name"},
      {"not-utf8", "caf\xe9", "not UTF-8"},
  };
  // A fresh folder for each row, so that a refused name cannot make the next row fail as well.
  for (const auto& row : rows) {
    ScratchFolder scratch;
    std::string app = scratch.Path("app");
    fs::create_directories(app + "/sub");
    WriteText(app + "/ok.exe", "x");
    // On the host a backslash is an ordinary character, so "..\..\..\victim" is created as one
    // file inside sub and climbs nowhere.
    WriteText(app + "/sub/" + row.name, "x");
    try {
      builder::ScanFolder(app, {});
      ADD_FAILURE() << row.row << ": scanned";
    } catch (const builder::BuilderError& error) {
      std::string text = error.what();
      EXPECT_TRUE(builder_test::Contains(text, row.says)) << row.row << ": " << text;
      EXPECT_TRUE(builder_test::Contains(text, "--exclude")) << row.row << ": " << text;
      // The name has to be quoted in a form that cannot send an escape sequence to the terminal.
      EXPECT_FALSE(builder_test::Contains(text, "\x1b")) << row.row << ": shown raw";
    }
    builder::ScanOptions options;
    options.exclude = {std::string("sub/") + row.name};
    // Excluding the bad name has to work before names are judged. It also leaves sub without
    // files, so sub gets an entry of its own beside ok.exe.
    EXPECT_EQ(2u, builder::ScanFolder(app, options).size()) << row.row << ": ok.exe and sub";
  }
}

TEST_F(Scan, EveryRefusedNameIsNamedAndTheExitIsAnError) {
  WriteText(app + "/plugins/..\\..\\..\\victim", "x");
  WriteText(app + "/aux.dll", "x");
  // The folder with the bad name is scanned twice, within app and as a root, and aux.dll lies
  // outside that root; the report must still name both files.
  auto run = RunBuilder({"scan", app, "--root", "#System#=" + app + "/plugins"});
  EXPECT_EQ(1, run.exitCode);
  EXPECT_TRUE(builder_test::Contains(run.err, "\"aux.dll\"")) << run.err;
  EXPECT_TRUE(builder_test::Contains(run.err, "\"plugins/..\\..\\..\\victim\"")) << run.err;
  // Nothing may reach standard output, or a redirected scan would leave a partial manifest behind.
  EXPECT_TRUE(run.out.empty()) << run.out;
}

// A folder that cannot be read stops the scan with the system's reason,
// never a shorter list that leaves its files behind. Run as a user other than
// root, who reads every folder.
TEST_F(Scan, UnreadableFolderIsAnError) {
  fs::create_directories(app + "/locked/inner");
  WriteText(app + "/locked/inner/a.dat", "x");
  fs::permissions(app + "/locked", fs::perms::none);
  // The child may run as another user, who must still be able to pass through the scratch folder
  // to reach app; otherwise the scan would fail before it came to locked.
  fs::permissions(scratch.Path(""), fs::perms::all, fs::perm_options::add);
  std::string err;
  // The change of user cannot be undone within a process, so a child makes it and the parent keeps
  // the rights it needs to clean up.
  pid_t child = fork();
  if (child == 0) {
    // The group is changed first, since a process that has given up root may no longer change it.
    if (geteuid() == 0 && (setgid(65534) != 0 || setuid(65534) != 0)) _exit(3);
    try {
      builder::ScanFolder(app, {});
      // _exit skips destructors and exit handlers, so the child cannot remove the scratch folder
      // that the parent still uses.
      _exit(0);
    } catch (const builder::BuilderError& error) {
      std::string text = error.what();
      _exit(builder_test::Contains(text, "\"locked\": cannot be read: Permission denied") ? 1 : 2);
    }
  }
  int status = 0;
  waitpid(child, &status, 0);
  // Restored after the child has ended and before the assertions, so that the folder can be
  // removed even when one of them fails.
  fs::permissions(app + "/locked", fs::perms::owner_all);
  // A child killed by a signal has no exit status to read.
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(1, WEXITSTATUS(status)) << "0: scanned, 2: another message, 3: cannot change user";
}
