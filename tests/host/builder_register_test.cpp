// `register`: the uninstall entry as a .reg file, its size from the staged
// files, the input it refuses, and the manifest entry that removes it.
#include <gtest/gtest.h>

#include <cctype>
#include <filesystem>
#include <map>
#include <regex>

#include <nlohmann/json.hpp>

#include <utf8cpp/utf8.h>

#include "builder/manifest/manifest.h"
#include "builder/register.h"
#include "builder/stub/stub.h"
#include "builder_support.h"

using builder::ParseManifest;
using builder::UninstallEntry;
using builder_test::Contains;
using builder_test::ReadText;
using builder_test::RunBuilder;
using builder_test::ScratchFolder;
using builder_test::WriteText;

namespace {

// A .reg file's text as UTF-8, after checking its byte-order mark and that it
// has an even length.
std::string RegText(const std::vector<uint8_t>& bytes) {
  EXPECT_GE(bytes.size(), 2u);
  EXPECT_EQ(0xFF, bytes[0]);
  EXPECT_EQ(0xFE, bytes[1]);
  // A code unit is two bytes, so an odd count would mean a cut or padded file; the loop below
  // would drop the last byte without a word.
  EXPECT_EQ(0u, bytes.size() % 2);
  std::u16string wide;
  // Starts after the two mark bytes and puts the low byte first: 3D D8 becomes 0xD83D. The bound i
  // + 1 keeps the second read inside the vector.
  for (size_t i = 2; i + 1 < bytes.size(); i += 2)
    wide += static_cast<char16_t>(bytes[i] | bytes[i + 1] << 8);
  // The conversion joins surrogate pairs into one code point and throws on a lone surrogate, so a
  // badly split character fails the test here.
  return utf8::utf16to8(wide);
}

// Compares the whole text, so the order of the values, the closing blank line and the absence of
// unset optional values (DisplayVersion, Publisher, EstimatedSize) are all fixed. Adding or moving
// a value in RegFileBytes needs a change here.
TEST(Register, RegFileIsUtf16WithEscapedStringsAndCrlf) {
  UninstallEntry entry;
  // Only three fields are set; the expected uninstall.exe, the icon index 0 and the
  // HKEY_LOCAL_MACHINE root come from the defaults of UninstallEntry.
  entry.key = "ExampleEditor";
  // The folder goes in with its last backslash and is expected in InstallLocation without it,
  // while the paths built from it have exactly one separator before uninstall.exe. The quotes
  // inside show that each one gets a backslash in the .reg text.
  entry.installDir = "C:\\Program Files\\Example \"Q\" Editor\\";  // a trailing backslash
  // Two lengths of non-ASCII text: C3 A9 is one UTF-16 unit, F0 9F 98 80 is U+1F600 and needs two.
  entry.displayName = "Example \"Editor\" \xC3\xA9\xF0\x9F\x98\x80";
  std::vector<uint8_t> bytes = builder::RegFileBytes(entry);
  EXPECT_EQ(
      "Windows Registry Editor Version 5.00\r\n"
      "\r\n"
      "[HKEY_LOCAL_MACHINE\\Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\ExampleEditor]\r\n"
      "\"DisplayName\"=\"Example \\\"Editor\\\" \xC3\xA9\xF0\x9F\x98\x80\"\r\n"
      "\"DisplayIcon\"=\"C:\\\\Program Files\\\\Example \\\"Q\\\" Editor\\\\uninstall.exe,0\"\r\n"
      "\"InstallLocation\"=\"C:\\\\Program Files\\\\Example \\\"Q\\\" Editor\"\r\n"
      "\"UninstallString\"=\"\\\"C:\\\\Program Files\\\\Example \\\"Q\\\" Editor\\\\uninstall.exe\\\"\"\r\n"
      "\"QuietUninstallString\"=\"\\\"C:\\\\Program Files\\\\Example \\\"Q\\\" Editor\\\\uninstall.exe\\\" /U\"\r\n"
      "\"NoModify\"=dword:00000001\r\n"
      "\"NoRepair\"=dword:00000001\r\n"
      "\r\n",
      RegText(bytes));
  // Little-endian UTF-16: the header's 'W', and the emoji as a surrogate pair.
  EXPECT_EQ('W', bytes[2]);
  // RegText would hide a mistake shared by writer and reader, so the raw bytes are looked at as
  // well: an ASCII letter has its zero byte second.
  EXPECT_EQ(0, bytes[3]);
  // U+1F600 is the pair D83D DE00; with the low byte of each unit first that is 3D D8 00 DE.
  std::vector<uint8_t> pair = {0x3D, 0xD8, 0x00, 0xDE};
  EXPECT_NE(bytes.end(), std::search(bytes.begin(), bytes.end(), pair.begin(), pair.end()));
}

// Each case changes one plain entry and looks for whole lines, including the \r\n, so that a value
// with extra text at its end does not pass.
TEST(Register, OptionalValuesPerUserAndIcons) {
  struct Case {
    // A plain function pointer is enough because the lambdas capture nothing; each gets the entry
    // after its common fields are set and may replace them.
    void (*change)(UninstallEntry&);
    std::vector<std::string> lines;  // each found in the text
  } cases[] = {
      {[](UninstallEntry& e) { e.perUser = true; },
       {"[HKEY_CURRENT_USER\\Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\App]\r\n"}},
      {[](UninstallEntry& e) {
         // The size has six hex digits on purpose: 0xABCDEF must come out as 00abcdef, padded to
         // eight and in lower case.
         e.displayVersion = "2.1";
         e.publisher = "Example Ltd";
         e.estimatedSizeKiB = 0xABCDEF;
       },
       {"\"DisplayVersion\"=\"2.1\"\r\n", "\"Publisher\"=\"Example Ltd\"\r\n",
        "\"EstimatedSize\"=dword:00abcdef\r\n"}},
      {[](UninstallEntry& e) { e.icon = "bin\\app.exe,2"; },
       {"\"DisplayIcon\"=\"\\\\\\\\server\\\\share\\\\App\\\\bin\\\\app.exe,2\"\r\n"}},
      {[](UninstallEntry& e) { e.icon = "D:\\Icons\\app.ico"; },
       {"\"DisplayIcon\"=\"D:\\\\Icons\\\\app.ico\"\r\n"}},
      {[](UninstallEntry& e) { e.uninstaller = "remove app.exe"; },
       {"\"UninstallString\"=\"\\\"\\\\\\\\server\\\\share\\\\App\\\\remove app.exe\\\"\"\r\n"}},
      {[](UninstallEntry& e) { e.installDir = "C:\\"; },
       {"\"UninstallString\"=\"\\\"C:\\\\uninstall.exe\\\"\"\r\n",
        "\"InstallLocation\"=\"C:\\\\\"\r\n"}},
  };
  for (const Case& c : cases) {
    // A new entry for each case keeps one case's change out of the next.
    UninstallEntry entry;
    entry.key = "App";
    entry.installDir = "\\\\server\\share\\App";
    entry.displayName = "App";
    c.change(entry);
    std::string text = RegText(builder::RegFileBytes(entry));
    for (const std::string& line : c.lines) EXPECT_TRUE(Contains(text, line)) << line << "\n" << text;
  }
}

// The size comes from the manifest's list, not from the folder's content: unlisted.txt would raise
// the total from 3100 to 8100 bytes, and counting lib.dll twice would make it 5200.
TEST(Register, StagedSizeCountsListedFilesOnceAndNotesTheOthers) {
  ScratchFolder scratch;
  std::string staged = scratch.Path("stage");
  std::filesystem::create_directories(staged + "/sub");
  WriteText(staged + "/app.exe", std::string(1000, 'a'));
  WriteText(staged + "/sub/lib.dll", std::string(2100, 'b'));
  WriteText(staged + "/unlisted.txt", std::string(5000, 'c'));
  // By index: 0 and 1 are counted, 2 is entry 1 again in other case, 3 is a folder entry without a
  // file, 4 and 5 lie outside the installation folder, 6 has no staged file. Entry 2 must neither
  // add bytes nor be noted as missing.
  auto manifest = ParseManifest(R"({"files": [
    {"folder": ".", "name": "app.exe"},
    {"folder": ".\\sub", "name": "lib.dll"},
    {"folder": ".\\SUB", "name": "LIB.DLL"},
    {"folder": ".\\sub", "name": ""},
    {"folder": "C:\\Windows\\Fonts", "name": "x.ttf", "flags": ["font"]},
    {"folder": "#AppData#\\App", "name": "y.ini"},
    {"folder": ".", "name": "missing.txt"}
  ]})");
  std::vector<std::string> notes;
  // 3100 / 1024 is a little over 3, so a result of 3 would mean that the size was cut instead of
  // rounded up.
  EXPECT_EQ(4u, builder::StagedSizeKiB(manifest, staged, &notes));  // 3100 bytes, rounded up
  // A missing file each, the files elsewhere in one note.
  ASSERT_EQ(2u, notes.size());
  // The number in brackets is the entry's zero-based place in "files", so moving entries in the
  // manifest above changes this text.
  EXPECT_TRUE(Contains(notes[0], "files[6]: .\\missing.txt is not in the staged folder"));
  EXPECT_TRUE(Contains(notes[1], "2 listed file(s) not below the installation folder, so not in "
                                 "the staged folder, are not counted: C:\\Windows\\Fonts\\x.ttf, "
                                 "#AppData#\\App\\y.ini"))
      << notes[1];
  // No listed files gives 0, and a caller that wants no notes may pass nullptr.
  EXPECT_EQ(0u, builder::StagedSizeKiB(ParseManifest("{}"), staged, nullptr));
  // A staged folder that does not exist is an error, not a size of 0 that would end up in the
  // entry unnoticed.
  EXPECT_THROW(builder::StagedSizeKiB(manifest, scratch.Path("none"), nullptr),
               builder::BuilderError);
}

// Base for the command-line tests. googletest builds a new object for every test, so each starts
// with its own scratch folder and manifest and may overwrite them freely.
class RegisterCli : public testing::Test {
 protected:
  void SetUp() override {
    manifest = scratch.Path("manifest.json");
    WriteText(manifest, R"({"application": "Example Editor",
                           "files": [{"folder": ".", "name": "editor.exe"}]})");
    std::filesystem::create_directories(scratch.Path("stage"));
    // 3000 bytes, just under 3 KiB, which the size test expects as 3 after rounding up.
    WriteText(scratch.Path("stage/editor.exe"), std::string(3000, 'e'));
  }
  // A complete, valid command line with the given options appended. It passes neither an output
  // nor a staged folder, so tests add those they need.
  std::vector<std::string> Args(std::vector<std::string> more) {
    std::vector<std::string> args = {"register",      manifest, "--install-dir",
                                     "C:\\Apps\\Ed", "--key",  "ExampleEditor"};
    args.insert(args.end(), more.begin(), more.end());
    return args;
  }
  ScratchFolder scratch;
  std::string manifest;
};

// The first run measures the size from --staged, with no --estimated-size given; the second run
// takes the size from the command line and needs no staged folder.
TEST_F(RegisterCli, WritesTheEntryWithItsMeasuredSize) {
  std::string reg = scratch.Path("out/entry.reg");
  std::filesystem::create_directories(scratch.Path("out"));
  auto run = RunBuilder(Args({"--staged", scratch.Path("stage"), "--publisher", "Ex", "-o", reg}));
  // Stops here on failure, because the lines below read a file that only a successful run has
  // written.
  ASSERT_EQ(0, run.exitCode) << run.err;
  std::vector<uint8_t> bytes = builder::ReadFileBytes(reg);
  std::string text = RegText(bytes);
  EXPECT_TRUE(Contains(text, "\"DisplayName\"=\"Example Editor\"\r\n")) << text;
  EXPECT_TRUE(Contains(text, "\"Publisher\"=\"Ex\"\r\n")) << text;
  // The staged editor.exe has 3000 bytes: 2.93 KiB, rounded up to 3.
  EXPECT_TRUE(Contains(text, "\"EstimatedSize\"=dword:00000003\r\n")) << text;

  // --display-name wins over the manifest's name; the default output is KEY.reg here.
  std::filesystem::path was = std::filesystem::current_path();
  // The current folder belongs to the whole process. It is set back before the next ASSERT, which
  // would otherwise leave the test early with later tests running in the wrong folder.
  std::filesystem::current_path(scratch.Path("out"));
  run = RunBuilder(Args({"--display-name", "Editor 2", "--estimated-size", "77"}));
  std::filesystem::current_path(was);
  ASSERT_EQ(0, run.exitCode) << run.err;
  text = RegText(builder::ReadFileBytes(scratch.Path("out/ExampleEditor.reg")));
  EXPECT_TRUE(Contains(text, "\"DisplayName\"=\"Editor 2\"\r\n")) << text;
  // The number is given in decimal and written in hex: 77 is 0x4d.
  EXPECT_TRUE(Contains(text, "\"EstimatedSize\"=dword:0000004d\r\n")) << text;
}

// Exit code 2 stands for arguments that are refused, 1 for a problem in what they point to: a
// manifest without a name, or a staged folder or manifest that does not exist.
TEST_F(RegisterCli, RefusesInputThatCannotMakeAnEntry) {
  WriteText(scratch.Path("nameless.json"), R"({"files": []})");
  std::string reg = scratch.Path("x.reg");
  // Several cases sit right at a limit: 256 characters is one over the longest key, 4294967296 is
  // one over the largest dword, and C3 28 is a two-byte UTF-8 start without its second byte. C:A
  // and \A depend on a current folder or drive, and \\server names no share. The key a/b cannot
  // serve as the default file name KEY.reg, hence the request for -o.
  struct Case {
    std::vector<std::string> args;
    int exitCode;
    std::string err;  // part of standard error
  } cases[] = {
      {{"register", manifest, "--key", "K", "-o", reg}, 2, "--install-dir is required"},
      {{"register", manifest, "--install-dir", "C:\\A", "-o", reg}, 2, "--key is required"},
      {{"register", manifest, "--install-dir", "Program Files\\A", "--key", "K"}, 2,
       "not an absolute Windows folder"},
      {{"register", manifest, "--install-dir", "\\A", "--key", "K"}, 2, "not an absolute"},
      {{"register", manifest, "--install-dir", "C:A", "--key", "K"}, 2, "not an absolute"},
      {{"register", manifest, "--install-dir", "\\\\server", "--key", "K"}, 2, "not an absolute"},
      {{"register", manifest, "--install-dir", "C:/Program Files", "--key", "K"}, 2, "use \\"},
      {{"register", manifest, "--install-dir", "C:\\\"A\"", "--key", "K"}, 2, "cannot hold"},
      {{"register", manifest, "--install-dir", "C:\\A\nB", "--key", "K"}, 2, "control character"},
      {{"register", manifest, "--install-dir", "C:\\A:B", "--key", "K"}, 2, "colon"},
      {{"register", manifest, "--install-dir", "C:\\A", "--key", ""}, 2, "empty"},
      {{"register", manifest, "--install-dir", "C:\\A", "--key", "Ex\\Ed"}, 2, "backslash"},
      {{"register", manifest, "--install-dir", "C:\\A", "--key", "K\t"}, 2, "control character"},
      {{"register", manifest, "--install-dir", "C:\\A", "--key", std::string(256, 'k')}, 2,
       "255 characters"},
      {{"register", manifest, "--install-dir", "C:\\A", "--key", "a/b"}, 2, "give -o FILE"},
      {Args({"--uninstaller", "bin\\u.exe"}), 2, "not a file name"},
      {Args({"--display-name", "Two\nLines"}), 2, "control character"},
      {Args({"--publisher", "\xC3\x28"}), 2, "not valid UTF-8"},
      {Args({"--icon", "\"a.exe\",0"}), 2, "quote"},
      {Args({"--estimated-size", "12k"}), 2, "auto or a number of KiB"},
      {Args({"--estimated-size", "4294967296"}), 2, "auto or a number of KiB"},
      {Args({"--estimated-size", "auto"}), 2, "needs --staged"},
      {Args({"--estimated-size", "5", "--staged", scratch.Path("stage")}), 2, "contradict"},
      {{"register", scratch.Path("nameless.json"), "--install-dir", "C:\\A", "--key", "K", "-o",
        reg},
       1, "no application name"},
      {Args({"--staged", scratch.Path("none"), "-o", reg}), 1, "not a folder"},
      {{"register", scratch.Path("none.json"), "--install-dir", "C:\\A", "--key", "K", "-o", reg},
       1, "none.json"},
  };
  for (const Case& c : cases) {
    std::string shown;
    // The brackets make an empty argument, a tab or a line break visible in a failure message.
    for (const std::string& arg : c.args) shown += " [" + arg + "]";
    auto run = RunBuilder(c.args);
    EXPECT_EQ(c.exitCode, run.exitCode) << shown << "\n" << run.err;
    EXPECT_TRUE(Contains(run.err, c.err)) << shown << "\n" << run.err;
    // Refused input must leave no output behind. All cases share this path, so a file written by
    // one case also fails those after it.
    EXPECT_FALSE(std::filesystem::exists(reg)) << shown;
  }
}

TEST_F(RegisterCli, AddToManifestListsTheKeyOnceAndSilencesCheck) {
  // The warning has to be there first; otherwise its absence at the end would prove nothing.
  auto check = RunBuilder({"check", manifest});
  EXPECT_TRUE(Contains(check.out, "no entry removes the application's uninstall key")) << check.out;

  std::string reg = scratch.Path("x.reg");
  ASSERT_EQ(0, RunBuilder(Args({"--add-to-manifest", "-o", reg})).exitCode);
  std::string once = ReadText(manifest);
  auto read = ParseManifest(once);
  ASSERT_EQ(1u, read.registry.size());
  // 0x80000002 is HKEY_LOCAL_MACHINE: the parsed entry holds the root as the Windows handle value,
  // not as text.
  EXPECT_EQ(0x80000002u, read.registry[0].root);
  EXPECT_EQ(u"Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\ExampleEditor",
            read.registry[0].path);
  EXPECT_EQ(u"Example Editor", read.application);
  // Parsing the file and writing it again gives the same bytes, so the command leaves the manifest
  // in the builder's own layout.
  EXPECT_EQ(builder::ManifestToJson(read), once);  // written as scan --merge writes
  check = RunBuilder({"check", manifest});
  EXPECT_EQ(0, check.exitCode);
  EXPECT_FALSE(Contains(check.out, "uninstall key")) << check.out;

  // Again: nothing changes. Per user: the HKCU key is another entry.
  ASSERT_EQ(0, RunBuilder(Args({"--add-to-manifest", "-o", reg})).exitCode);
  EXPECT_EQ(once, ReadText(manifest));
  ASSERT_EQ(0, RunBuilder(Args({"--add-to-manifest", "--per-user", "-o", reg})).exitCode);
  read = ParseManifest(ReadText(manifest));
  ASSERT_EQ(2u, read.registry.size());
  // 0x80000001 is HKEY_CURRENT_USER. The new entry comes after the old one, which stays in place.
  EXPECT_EQ(0x80000001u, read.registry[1].root);

  // An entry written another way (case, backslashes) is the same key; a value of it is not.
  WriteText(manifest, R"({"application": "A", "registry": [
    {"root": "HKLM", "path": "Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\ExampleEditor\\\\DisplayName"},
    {"root": "HKEY_LOCAL_MACHINE", "path": "\\software\\microsoft\\windows\\currentversion\\uninstall\\exampleeditor\\"}]})");
  // After JSON parsing the first path has two backslashes before DisplayName, which marks a value.
  // The second differs from the key only in case and in its outer backslashes, so it already
  // covers the key and the file must stay as it is, byte for byte.
  std::string written = ReadText(manifest);
  ASSERT_EQ(0, RunBuilder(Args({"--add-to-manifest", "-o", reg})).exitCode);
  EXPECT_EQ(written, ReadText(manifest));
}

// The command that check's warning gives, run as written (MANIFEST and NAME
// filled in), makes the entry and silences the warning, in either scope: in
// scope "user" with the installation folder found on the user's machine.
TEST_F(RegisterCli, TheCommandCheckSuggestsWorks) {
  for (const char* scope : {"machine", "user"}) {
    // The name holds a space, so a command that forgets to quote it breaks into the wrong words
    // below.
    WriteText(manifest, std::string(R"({"application": "Quick Paint", "scope": ")") + scope +
                            R"(", "files": [{"folder": ".", "name": "qp.exe"}]})");
    auto check = RunBuilder({"check", manifest});
    size_t open = check.out.find("`uninstall-builder register ");
    ASSERT_NE(std::string::npos, open) << check.out;
    size_t close = check.out.find('`', open + 1);
    ASSERT_NE(std::string::npos, close) << check.out;
    // The words of the command, as a shell splits them.
    std::vector<std::string> args;
    std::string word;
    // any records that the word had quotes, so that "" is still passed on as an empty argument
    // instead of vanishing.
    bool quoted = false, any = false;
    // 19 is the length of the backtick, "uninstall-builder" and the space after it, so the first
    // word is "register". The space added at the end closes the last word.
    for (char c : check.out.substr(open + 19, close - open - 19) + " ") {
      if (c == '"') {
        quoted = !quoted;
        any = true;
      } else if (c == ' ' && !quoted) {
        // Placeholders are replaced only as whole words, after splitting, so a space in the
        // manifest's path cannot split it.
        if (any || !word.empty()) args.push_back(word == "MANIFEST" ? manifest : word == "NAME" ? "QuickPaint" : word);
        word.clear();
        any = false;
      } else {
        word += c;
      }
    }
    // DIR as an author fills it in: a per-user installation's folder is found
    // on the user's machine.
    for (std::string& arg : args)
      if (arg == "DIR")
        arg = std::string(scope) == "user" ? "%LOCALAPPDATA%\\Programs\\Quick Paint"
                                           : "C:\\Program Files\\Quick Paint";
    std::filesystem::path was = std::filesystem::current_path();
    // Run from inside the scratch folder, so that an output named after the key does not land
    // where the tests were started.
    std::filesystem::current_path(scratch.Path("stage"));
    auto run = RunBuilder(args);
    std::filesystem::current_path(was);
    EXPECT_EQ(0, run.exitCode) << scope << ": " << check.out << "\n" << run.err;
    check = RunBuilder({"check", manifest});
    EXPECT_FALSE(Contains(check.out, "uninstall key")) << scope << ": " << check.out;
  }
}

}  // namespace

namespace {

// The .reg file's values: name and data as the registry gets them.
std::map<std::string, std::string> RegValues(const std::string& path) {
  std::string bytes = ReadText(path);
  std::u16string wide;
  // The bytes come as char, which may be signed; without the cast to uint8_t a byte such as 0xD8
  // would turn negative and spoil the upper half of the unit.
  for (size_t i = 2; i + 1 < bytes.size(); i += 2)
    wide += static_cast<char16_t>(static_cast<uint8_t>(bytes[i]) | static_cast<uint8_t>(bytes[i + 1]) << 8);
  std::string text = builder::ToUtf8(wide, "reg");
  std::map<std::string, std::string> values;
  // Groups: name, escaped text, dword digits. The text part steps over a backslash together with
  // the next character, so an escaped quote does not end it. The raw string needs its own
  // delimiter because the pattern contains )".
  std::regex line(R"re("([^"]+)"=(?:"((?:[^"\\]|\\.)*)"|dword:([0-9a-f]{8}))\r)re");
  for (std::sregex_iterator m(text.begin(), text.end(), line), end; m != end; ++m) {
    std::string data = (*m)[2].matched ? std::regex_replace((*m)[2].str(), std::regex(R"(\\(.))"), "$1")
                                       : std::to_string(std::stoul((*m)[3].str(), nullptr, 16));
    values[(*m)[1].str()] = data;
  }
  return values;
}

// The script's values as PowerShell would set them: each -Value expression of
// single-quoted texts (a quote doubled is one) and $InstallDir joined by +.
std::map<std::string, std::string> ScriptValues(const std::string& script, const std::string& dir) {
  std::map<std::string, std::string> values;
  // The dot does not match a line break, so each match stays on the line of one value.
  std::regex line(R"re(-Name '([^']+)' -PropertyType (?:String|DWord) -Value (.*) -Force)re");
  for (std::sregex_iterator m(script.begin(), script.end(), line), end; m != end; ++m) {
    std::string expression = (*m)[2].str(), value;
    for (size_t at = 0; at < expression.size();) {
      // 11 is the length of "$InstallDir". Only outside quotes does it stand for the folder;
      // inside them the loop below copies it as plain text.
      if (expression.compare(at, 11, "$InstallDir") == 0) {
        value += dir;
        at += 11;
      } else if (expression[at] == '\'') {
        // A quote followed by another is one quote of the text, a single one ends it: 'O''Neil'
        // gives O'Neil. The step after the loop passes the closing quote.
        for (++at; at < expression.size(); ++at) {
          if (expression[at] == '\'' && (at + 1 == expression.size() || expression[at + 1] != '\''))
            break;
          if (expression[at] == '\'') ++at;
          value += expression[at];
        }
        ++at;
      } else if (std::isdigit(static_cast<unsigned char>(expression[at]))) {
        // Digits outside quotes are a DWord's value, gathered in decimal as RegValues gives them.
        value += expression[at++];
      } else {
        ++at;  // ( ) + and spaces
      }
    }
    // PowerShell reads U+2018 to U+201B as quotes too: doubled, each is one.
    for (const char* quote : {"\u2018", "\u2019", "\u201A", "\u201B"})
      for (size_t at = value.find(std::string(quote) + quote); at != std::string::npos;
           at = value.find(std::string(quote) + quote, at + 3))
        value.erase(at, 3);
    values[(*m)[1].str()] = value;
  }
  return values;
}

}  // namespace

// An installer that runs a script or writes the entry itself gets the values
// of the .reg form (checked here against it: Debian packages no PowerShell),
// every text quoted for its language; a per-user folder under
// %LOCALAPPDATA% is found on the user's machine, and a .reg file refuses it.
TEST_F(RegisterCli, ScriptAndJsonHoldTheValuesOfTheRegFile) {
  // The name holds what each language could misread: a straight quote, curly quotes and $(calc),
  // which PowerShell would run inside double quotes. The delimiter x is needed because $(calc)"
  // would end a plain raw string.
  WriteText(manifest, R"x({"application": "Bob's \u2018Editor\u2019 $(calc)", "scope": "user",
                          "files": [{"folder": ".", "name": "editor.exe"}]})x");
  std::string reg = scratch.Path("e.reg"), ps1 = scratch.Path("e.ps1"), json = scratch.Path("e.json");
  ASSERT_EQ(0, RunBuilder(Args({"--publisher", "O'Neil", "-o", reg})).exitCode);
  ASSERT_EQ(0, RunBuilder(Args({"--publisher", "O'Neil", "--format", "ps1", "-o", ps1})).exitCode);
  ASSERT_EQ(0, RunBuilder(Args({"--publisher", "O'Neil", "--format", "json", "-o", json})).exitCode);
  std::map<std::string, std::string> expected = RegValues(reg);
  // The seven values of a plain entry and the publisher. The count keeps the comparisons below
  // from passing on maps that are empty or short.
  ASSERT_EQ(8u, expected.size());
  EXPECT_EQ("Bob's \u2018Editor\u2019 $(calc)", expected["DisplayName"]);
  std::string script = ReadText(ps1);
  // The folder must be the one Args passes, since the script's values are built from $InstallDir.
  EXPECT_EQ(expected, ScriptValues(script, "C:\\Apps\\Ed")) << script;
  EXPECT_TRUE(Contains(script, "'Bob''s \u2018\u2018Editor\u2019\u2019 $(calc)'")) << script;
  EXPECT_TRUE(Contains(script, "HKCU:\\Software\\Microsoft")) << script;
  nlohmann::json document = nlohmann::json::parse(ReadText(json));
  // Numbers are turned into decimal text so that all three forms compare as the same kind of map.
  std::map<std::string, std::string> fromJson;
  for (const auto& v : document["values"])
    fromJson[v["name"]] = v["data"].is_string() ? v["data"].get<std::string>()
                                                : std::to_string(v["data"].get<uint32_t>());
  EXPECT_EQ(expected, fromJson);
  EXPECT_EQ("HKEY_CURRENT_USER", document["root"]);

  // The folder on the user's machine.
  std::vector<std::string> local = {"register", manifest, "--install-dir",
                                    "%LOCALAPPDATA%\\Programs\\Ed", "--key", "ExampleEditor"};
  // Without --format the output is a .reg file, whose texts are fixed when it is written, so the
  // folder cannot be found later; the message points to the form that can.
  auto refused = RunBuilder(local);
  EXPECT_EQ(2, refused.exitCode);
  EXPECT_TRUE(Contains(refused.err, "--format ps1")) << refused.err;
  local.insert(local.end(), {"--format", "ps1", "-o", ps1});
  ASSERT_EQ(0, RunBuilder(local).exitCode);
  script = ReadText(ps1);
  // The folder is a parameter's default, worked out when the script runs, so a caller can also
  // pass another one.
  EXPECT_TRUE(Contains(script, "param([string]$InstallDir = (Join-Path $env:LOCALAPPDATA "
                               "'Programs\\Ed'))")) << script;
  std::map<std::string, std::string> found = ScriptValues(script, "D:\\Users\\b\\AppData\\Local\\Programs\\Ed");
  EXPECT_EQ("\"D:\\Users\\b\\AppData\\Local\\Programs\\Ed\\uninstall.exe\"", found["UninstallString"]);
  // The arguments end in --format, ps1, -o, FILE, so the format is third from the end and the file
  // last. Appending further options to local would break both replacements.
  local[local.size() - 3] = "json";
  local.back() = json;
  ASSERT_EQ(0, RunBuilder(local).exitCode);
  document = nlohmann::json::parse(ReadText(json));
  // The JSON form keeps the variable unexpanded and sets "expand", which tells its reader that the
  // folder still has to be resolved.
  EXPECT_EQ(true, document["expand"]);
  EXPECT_EQ("%LOCALAPPDATA%\\Programs\\Ed", document["install-dir"]);

  // Machine scope: one user's folder cannot hold an entry for every user.
  WriteText(manifest, R"({"application": "Ed", "scope": "machine"})");
  local[local.size() - 3] = "ps1";
  local.back() = ps1;
  // The same arguments as the ps1 run that passed above; the manifest's scope is what now rules
  // the folder out, and the exit code is 1, not 2.
  auto machine = RunBuilder(local);
  EXPECT_EQ(1, machine.exitCode);
  EXPECT_TRUE(Contains(machine.err, "folder of one user")) << machine.err;
}
