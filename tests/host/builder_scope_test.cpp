// The manifest's scope: the execution level written into the program's own
// manifest resource, read back by dump, and what check and register make of it.
// The programs here are small PE files made by the test, each with one
// resource (the Windows tests take the real stub).
#include <gtest/gtest.h>

#include <filesystem>

#include <nlohmann/json.hpp>

#include "builder/dump.h"
#include "builder/lint/lint.h"
#include "builder/manifest/manifest.h"
#include "builder/manifest/payload_writer.h"
#include "builder/stub/program_manifest.h"
#include "builder/stub/stub.h"
#include "builder_support.h"
#include "payload/locator.h"

using namespace builder;
using builder_test::Contains;
using builder_test::ReadText;
using builder_test::RunBuilder;
using builder_test::ScratchFolder;
using builder_test::WriteText;

namespace {

const std::string kManifest =
    R"(<?xml version="1.0" encoding="UTF-8" standalone="yes"?><assembly xmlns="urn:schemas-microsoft-com:asm.v1" manifestVersion="1.0">)"
    R"(<trustInfo xmlns="urn:schemas-microsoft-com:asm.v3"><security><requestedPrivileges>)"
    R"(<requestedExecutionLevel level="requireAdministrator" uiAccess="false"/>)"
    R"(</requestedPrivileges></security></trustInfo></assembly>)";

struct PeOptions {
  bool wide = false;          // PE32+
  uint32_t checksum = 1;      // non-zero: computed after stamping
  uint32_t resourceType = 24; // RT_MANIFEST
  std::string manifest = kManifest;
};

void Put16(std::vector<uint8_t>& file, size_t at, uint32_t value) {
  file[at] = static_cast<uint8_t>(value);
  file[at + 1] = static_cast<uint8_t>(value >> 8);
}
void Put32(std::vector<uint8_t>& file, size_t at, uint32_t value) {
  Put16(file, at, value & 0xFFFF);
  Put16(file, at + 2, value >> 16);
}

// A stamped stub: headers, one .rsrc section with a three-level resource tree
// (type, id 1, language 0x409) leading to the manifest, then the locator.
std::vector<uint8_t> MakePeStub(const PeOptions& options) {
  const size_t optionalSize = options.wide ? 240 : 224, raw = 0x200;
  const uint32_t address = 0x1000;
  const size_t manifestAt = 0x58;  // in the section, behind the directories
  const size_t sectionSize = (manifestAt + options.manifest.size() + 0x1FF) & ~size_t{0x1FF};
  std::vector<uint8_t> file(raw + sectionSize + 64, 0);
  file[0] = 'M';
  file[1] = 'Z';
  Put32(file, 0x3C, 0x40);
  std::copy_n("PE\0\0", 4, file.begin() + 0x40);
  Put16(file, 0x44, options.wide ? 0x8664 : 0x14C);
  Put16(file, 0x46, 1);  // sections
  Put16(file, 0x54, static_cast<uint32_t>(optionalSize));
  const size_t optional = 0x58;
  Put16(file, optional, options.wide ? 0x20B : 0x10B);
  Put32(file, optional + 64, options.checksum);
  const size_t directories = optional + (options.wide ? 112 : 96);
  Put32(file, directories - 4, 16);
  Put32(file, directories + 16, address);
  Put32(file, directories + 20, static_cast<uint32_t>(manifestAt + options.manifest.size()));
  const size_t section = optional + optionalSize;
  std::copy_n(".rsrc", 5, file.begin() + section);
  Put32(file, section + 8, static_cast<uint32_t>(sectionSize));
  Put32(file, section + 12, address);
  Put32(file, section + 16, static_cast<uint32_t>(sectionSize));
  Put32(file, section + 20, raw);
  // Each directory: 16 bytes of header (one id entry), then its entry.
  auto directory = [&](size_t at, uint32_t id, uint32_t target) {
    Put16(file, raw + at + 14, 1);
    Put32(file, raw + at + 16, id);
    Put32(file, raw + at + 20, target);
  };
  directory(0x00, options.resourceType, 0x80000000u | 0x18);
  directory(0x18, 1, 0x80000000u | 0x30);
  directory(0x30, 0x409, 0x48);
  Put32(file, raw + 0x48, static_cast<uint32_t>(address + manifestAt));
  Put32(file, raw + 0x4C, static_cast<uint32_t>(options.manifest.size()));
  std::copy(options.manifest.begin(), options.manifest.end(), file.begin() + raw + manifestAt);
  std::copy_n(PayloadMarkerBytes, PAYLOAD_MARKER_SIZE, file.end() - 32);
  StampStub(file, "stub");
  return file;
}

// The manifest's text in a built program.
std::string ManifestText(const std::vector<uint8_t>& image) {
  std::vector<ResourceBytes> found = FindProgramManifests(image);
  if (found.size() != 1) return "(" + std::to_string(found.size()) + " manifests)";
  return std::string(image.begin() + found[0].offset,
                     image.begin() + found[0].offset + found[0].size);
}

uint32_t StoredChecksum(const std::vector<uint8_t>& image) {
  return image[0x98] | image[0x99] << 8 | image[0x9A] << 16 | image[0x9B] << 24;
}

// User scope rewrites the level in place, in both PE formats: the same size,
// every other byte kept, the checksum right (or still zero). A machine-scope
// build of the result is the stub again, byte for byte.
TEST(ProgramScope, UserScopeRewritesTheLevelInPlaceAndMachineScopeRestoresIt) {
  const std::vector<uint8_t> payload = {1, 2, 3};
  for (const PeOptions& options : {PeOptions{false, 1}, PeOptions{true, 1}, PeOptions{false, 0}}) {
    SCOPED_TRACE(std::string(options.wide ? "PE32+" : "PE32") + " checksum " +
                 std::to_string(options.checksum));
    const std::vector<uint8_t> stub = MakePeStub(options);
    ASSERT_EQ(Scope::kMachine, ScopeOfProgram(stub));
    EXPECT_EQ(options.checksum ? ComputePeChecksum(stub) : 0u, StoredChecksum(stub));

    std::vector<uint8_t> user = BuildUninstaller(stub, payload, "stub", Scope::kUser);
    ASSERT_EQ(stub.size() + payload.size(), user.size());
    std::string expected = kManifest;
    expected.replace(expected.find("requireAdministrator\""), 21,
                     "asInvoker\"" + std::string(11, ' '));
    EXPECT_EQ(expected, ManifestText(user));
    EXPECT_EQ("asInvoker", ExecutionLevel(user).value_or("(none)"));
    const std::vector<uint8_t> image(user.begin(), user.begin() + stub.size());
    EXPECT_EQ(options.checksum ? ComputePeChecksum(image) : 0u, StoredChecksum(image));
    size_t differing = 0;
    for (size_t i = 0; i < stub.size(); ++i) differing += stub[i] != user[i];
    EXPECT_LE(differing, 20u + 4u) << "only the level and the checksum change";

    std::vector<uint8_t> machine = BuildUninstaller(stub, payload, "stub", Scope::kMachine);
    EXPECT_TRUE(std::equal(stub.begin(), stub.end(), machine.begin())) << "the stub as it is";
    std::vector<uint8_t> back = BuildUninstaller(user, payload, "built", Scope::kMachine);
    EXPECT_EQ(machine, back) << "the user build as stub, built for the machine";
  }
}

// The level is found as an XML reader finds it: any quotes, a namespace
// prefix, any attribute order, never inside a comment.
TEST(ProgramScope, TheLevelIsReadAsXmlAndEveryOtherManifestIsRefused) {
  struct Case {
    const char* name;
    std::string manifest;
    const char* level;    // after a user-scope build, or null
    const char* refusal;  // part of the error, or null
  } cases[] = {
      {"single quotes, prefix, level last",
       "<a><v3:requestedExecutionLevel uiAccess='false' level='requireAdministrator'/></a>",
       "<a><v3:requestedExecutionLevel uiAccess='false' level='asInvoker'           /></a>",
       nullptr},
      {"a comment first",
       "<a><!-- <requestedExecutionLevel level=\"highestAvailable\"/> -->"
       "<requestedExecutionLevel level=\"highestAvailable\" /></a>",
       "<a><!-- <requestedExecutionLevel level=\"highestAvailable\"/> -->"
       "<requestedExecutionLevel level=\"asInvoker\"        /></a>",
       nullptr},
      {"no level", "<a><requestedExecutionLevel uiAccess=\"false\"/></a>", nullptr,
       "has no requestedExecutionLevel with a level"},
      {"only in a comment", "<a><!--<requestedExecutionLevel level=\"asInvoker\"/>--></a>", nullptr,
       "has no requestedExecutionLevel"},
      {"a level element's name inside another's",
       "<a><myrequestedExecutionLevel level=\"requireAdministrator\"/></a>", nullptr,
       "has no requestedExecutionLevel"},
      {"asked twice",
       "<a><requestedExecutionLevel level=\"asInvoker\"/><requestedExecutionLevel "
       "level=\"asInvoker\"/></a>",
       nullptr, "more than once"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    PeOptions options;
    options.manifest = c.manifest;
    std::vector<uint8_t> stub = MakePeStub(options);
    try {
      std::vector<uint8_t> built = BuildUninstaller(stub, {}, "stub.exe", Scope::kUser);
      EXPECT_EQ(nullptr, c.refusal) << "built";
      if (c.level) EXPECT_EQ(c.level, ManifestText(built));
    } catch (const BuilderError& error) {
      ASSERT_NE(nullptr, c.refusal) << error.what();
      EXPECT_TRUE(Contains(error.what(), c.refusal)) << error.what();
      EXPECT_TRUE(Contains(error.what(), "stub.exe: ")) << error.what();
    }
  }
  // No manifest resource (a version resource in its place), no PE file: the
  // user scope cannot be set; the machine scope copies such a stub as before.
  PeOptions version;
  version.resourceType = 16;
  std::vector<uint8_t> stamped = builder_test::MakeStub();
  StampStub(stamped, "stub");
  for (const std::vector<uint8_t>& stub : {MakePeStub(version), stamped}) {
    EXPECT_TRUE(FindProgramManifests(stub).empty());
    try {
      BuildUninstaller(stub, {}, "stub.exe", Scope::kUser);
      ADD_FAILURE() << "built";
    } catch (const BuilderError& error) {
      EXPECT_TRUE(Contains(error.what(), "has no application manifest")) << error.what();
    }
    std::vector<uint8_t> machine = BuildUninstaller(stub, {7}, "stub.exe", Scope::kMachine);
    EXPECT_TRUE(std::equal(stub.begin(), stub.end(), machine.begin()));
  }
  // A program that asks for asInvoker with no spaces to spare cannot take the
  // longer level.
  PeOptions tight;
  tight.manifest = "<a><requestedExecutionLevel level=\"asInvoker\" uiAccess=\"false\"/></a>";
  try {
    BuildUninstaller(MakePeStub(tight), {}, "stub.exe", Scope::kMachine);
    ADD_FAILURE() << "built";
  } catch (const BuilderError& error) {
    EXPECT_TRUE(Contains(error.what(), "no room for level=\"requireAdministrator\""))
        << error.what();
  }
}

// build, dump, build: the dump says the user scope (the machine's is the
// default, left unsaid), and gives the same file again.
TEST(ProgramScope, DumpGivesTheScopeBackAndBuildsTheSameBytes) {
  ScratchFolder scratch;
  WriteFileBytes(scratch.Path("stub.exe"), MakePeStub({}));
  WriteText(scratch.Path("user.json"), R"({"scope": "user", "application": "Notes",
    "files": [{"folder": "#LocalAppData#\\Programs\\Notes", "name": "notes.exe"}],
    "registry": [{"root": "HKCU", "path": "Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\Notes"}]})");
  for (const char* scope : {"user", "machine"}) {
    SCOPED_TRACE(scope);
    std::string manifest = scratch.Path("user.json");
    if (std::string(scope) == "machine") {
      WriteText(scratch.Path("machine.json"), R"({"scope": "machine", "application": "Notes"})");
      manifest = scratch.Path("machine.json");
    }
    std::string one = scratch.Path(std::string(scope) + "-1.exe");
    auto built = RunBuilder({"build", scratch.Path("stub.exe"), manifest, "-o", one});
    ASSERT_EQ(0, built.exitCode) << built.err;
    auto dumped = RunBuilder({"dump", one});
    ASSERT_EQ(0, dumped.exitCode) << dumped.err;
    EXPECT_EQ(std::string(scope) == "user" ? "user" : "(none)",
              nlohmann::json::parse(dumped.out).value("scope", "(none)"));
    WriteText(scratch.Path("dumped.json"), dumped.out);
    std::string two = scratch.Path(std::string(scope) + "-2.exe");
    ASSERT_EQ(0, RunBuilder({"build", scratch.Path("stub.exe"), scratch.Path("dumped.json"), "-o",
                             two}).exitCode);
    EXPECT_EQ(ReadText(one), ReadText(two));
  }
  // A stub without a manifest says no scope, and a user-scope build of it is refused.
  std::vector<uint8_t> plain = builder_test::MakeStub();
  StampStub(plain, "plain.exe");
  WriteFileBytes(scratch.Path("plain.exe"), plain);
  ASSERT_EQ(0, RunBuilder({"build", scratch.Path("plain.exe"), scratch.Path("machine.json"), "-o",
                           scratch.Path("plain-built.exe")}).exitCode);
  EXPECT_FALSE(nlohmann::json::parse(RunBuilder({"dump", scratch.Path("plain-built.exe")}).out)
                   .contains("scope"));
  auto refused = RunBuilder({"build", scratch.Path("plain.exe"), scratch.Path("user.json"), "-o",
                             scratch.Path("refused.exe")});
  EXPECT_EQ(1, refused.exitCode);
  EXPECT_TRUE(Contains(refused.err, "plain.exe: the program has no application manifest"))
      << refused.err;
  EXPECT_FALSE(std::filesystem::exists(scratch.Path("refused.exe")));
}

TEST(ProgramScope, TheFieldTakesMachineOrUser) {
  EXPECT_EQ(Scope::kUser, ParseManifest(R"({"scope": "user"})").scope);
  EXPECT_EQ(Scope::kMachine, ParseManifest(R"({"scope": "machine"})").scope);
  EXPECT_FALSE(ParseManifest("{}").scope.has_value());
  EXPECT_TRUE(Contains(ManifestToJson(ParseManifest(R"({"scope": "user"})")), "\"scope\": \"user\""));
  EXPECT_FALSE(Contains(ManifestToJson(ParseManifest("{}")), "scope"));
  for (const char* bad : {R"({"scope": "User"})", R"({"scope": true})", R"({"scope": ""})"}) {
    try {
      ParseManifest(bad);
      ADD_FAILURE() << bad;
    } catch (const BuilderError& error) {
      EXPECT_EQ(0u, std::string(error.what()).find("scope: ")) << error.what();
    }
  }
}

std::string Describe(const std::vector<Finding>& findings) {
  std::string text;
  for (const Finding& f : findings)
    text += (f.severity == Finding::kError ? "error " : "warning ") + f.location + ": " + f.text + "\n";
  return text;
}

// The findings of the scope rules alone: those at an entry's root, flags or
// folder, a folder tree, or the scope.
std::vector<std::string> ScopeFindings(const std::string& json) {
  std::vector<std::string> found;
  for (const Finding& f : CheckManifest(ParseManifest(json))) {
    bool scoped = Contains(f.text, "standard user") || f.location == "scope";
    if (scoped)
      found.push_back((f.severity == Finding::kError ? "error " : "warning ") + f.location);
  }
  return found;
}

// What a standard user cannot change is an error in user scope, each at its
// field; a machine-scope manifest names its entries in the profile of whoever
// runs it; a manifest that does not say its scope is checked as before.
TEST(CheckScope, UserScopeRefusesTheMachinesPartsAndMachineScopeNamesTheProfiles) {
  const std::string entries = R"(
    "files": [{"folder": "#LocalAppData#\\Programs\\Notes", "name": "notes.exe"},
              {"folder": "#System#", "name": "notes.dll"},
              {"folder": "C:\\Program Files (x86)\\Notes", "name": "a.dll"},
              {"folder": ".", "name": "lib.dll", "flags": ["shared"]},
              {"folder": "#LocalAppData#\\Programs\\Notes", "name": "n.ttf", "flags": ["font"]},
              {"folder": "c:\\programdata", "name": "x"},
              {"folder": "D:\\Windowsill", "name": "y"},
              {"folder": ".", "name": "s.dll", "flags": ["com"]}],
    "folder-items": [{"folder": "#Programs#\\Notes", "item": "Notes.lnk"},
                     {"folder": "#allusersprograms#\\Notes", "second-folder": "#CommonFiles#\\N"}],
    "folder-trees": ["#AppData#\\Notes\\*.*", "#Windows#\\Notes\\*.log", "logs\\*.*"],
    "registry": [{"root": "HKCU", "path": "Software\\Notes"},
                 {"root": "HKLM", "path": "Software\\Notes"},
                 {"root": "HKU", "path": "S-1-5-18\\Software\\Notes"},
                 {"root": "HKCC", "path": "Software\\Notes"},
                 {"root": "HKCR", "path": "Notes.Document"}])";
  const std::vector<std::string> user = {
      "error files[1].folder",        "error files[2].folder",
      "error files[3].flags",         "error files[4].flags",
      "error files[5].folder",        "warning files[7].flags",
      "error folder-items[1].folder",
      "error folder-items[1].second-folder", "error folder-trees[1]",
      "error registry[1].root",       "error registry[2].root",
      "error registry[3].root",       "warning registry[4].root"};
  EXPECT_EQ(user, ScopeFindings(R"({"scope": "user",)" + entries + "}"));
  EXPECT_EQ(std::vector<std::string>{"warning scope"},
            ScopeFindings(R"({"scope": "machine",)" + entries + "}"));
  EXPECT_EQ(std::vector<std::string>{}, ScopeFindings("{" + entries + "}"));

  std::vector<Finding> machine = CheckManifest(ParseManifest(R"({"scope": "machine",)" + entries + "}"));
  auto warning = std::find_if(machine.begin(), machine.end(),
                              [](const Finding& f) { return f.location == "scope"; });
  ASSERT_NE(machine.end(), warning);
  EXPECT_EQ(0u, warning->text.find("files[0] (#LocalAppData#), files[4] (#LocalAppData#), "
                                   "folder-items[0] (#Programs#), folder-trees[0] (#AppData#) and "
                                   "registry[0] (HKCU) are in the profile of the user"))
      << warning->text;

  // A per-user application as it should be written: not one finding.
  const std::string clean = R"({"scope": "user", "application": "Notes",
    "files": [{"folder": "#LocalAppData#\\Programs\\Notes", "name": "notes.exe", "flags": ["check-in-use"]},
              {"folder": ".", "name": "readme.txt"}],
    "folder-items": [{"folder": "#Programs#\\Notes", "item": "Notes.lnk"},
                     {"folder": "#Desktop#", "item": "Notes.lnk"}],
    "folder-trees": ["#AppData#\\Notes\\*.*"],
    "registry": [{"root": "HKCU", "path": "Software\\Notes"},
                 {"root": "HKCU", "path": "Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\Notes"}]})";
  std::vector<Finding> findings = CheckManifest(ParseManifest(clean));
  EXPECT_TRUE(findings.empty()) << Describe(findings);
}

// scan --scope writes the field; register follows it: user scope writes the
// HKCU entry without --per-user, and --per-user contradicts an explicit
// machine scope; on a manifest that does not say its scope it is warned of.
TEST(ScopeCli, ScanWritesTheScopeAndRegisterFollowsIt) {
  ScratchFolder scratch;
  std::filesystem::create_directories(scratch.Path("stage"));
  WriteText(scratch.Path("stage/notes.exe"), "x");
  auto scan = RunBuilder({"scan", scratch.Path("stage"), "--scope", "user", "--application",
                          "Notes", "-o", scratch.Path("user.json")});
  ASSERT_EQ(0, scan.exitCode) << scan.err;
  EXPECT_EQ(Scope::kUser, ParseManifest(ReadText(scratch.Path("user.json"))).scope);
  EXPECT_EQ(2, RunBuilder({"scan", scratch.Path("stage"), "--scope", "everyone"}).exitCode);

  WriteText(scratch.Path("machine.json"), R"({"scope": "machine", "application": "Notes"})");
  WriteText(scratch.Path("unsaid.json"), R"({"application": "Notes"})");
  auto reg = [&](const char* manifest, bool perUser) {
    std::vector<std::string> args = {"register", scratch.Path(manifest), "--install-dir",
                                     "C:\\Users\\u\\AppData\\Local\\Programs\\Notes", "--key",
                                     "Notes", "--add-to-manifest", "-o", scratch.Path("n.reg")};
    if (perUser) args.push_back("--per-user");
    std::filesystem::remove(scratch.Path("n.reg"));
    return RunBuilder(args);
  };
  auto root = [&]() {
    std::vector<uint8_t> bytes = ReadFileBytes(scratch.Path("n.reg"));
    std::string text;
    for (size_t i = 2; i + 1 < bytes.size(); i += 2) text += static_cast<char>(bytes[i]);
    return Contains(text, "[HKEY_CURRENT_USER\\Software") ? "HKCU" : "HKLM";
  };
  struct Case {
    const char* manifest;
    bool perUser;
    const char* root;  // of the entry written, or null: refused
  } cases[] = {{"user.json", false, "HKCU"},    {"user.json", true, "HKCU"},
               {"machine.json", false, "HKLM"}, {"machine.json", true, nullptr},
               {"unsaid.json", false, "HKLM"},  {"unsaid.json", true, "HKCU"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.manifest) + (c.perUser ? " --per-user" : ""));
    auto run = reg(c.manifest, c.perUser);
    if (!c.root) {
      EXPECT_EQ(1, run.exitCode);
      EXPECT_TRUE(Contains(run.err, "--per-user contradicts the manifest's \"scope\": \"machine\""))
          << run.err;
      EXPECT_FALSE(std::filesystem::exists(scratch.Path("n.reg")));
      continue;
    }
    ASSERT_EQ(0, run.exitCode) << run.err;
    EXPECT_EQ(std::string(c.root), root());
    EXPECT_EQ(c.perUser && std::string(c.manifest) == "unsaid.json",
              Contains(run.err, "warning: --per-user writes the entry under HKCU, but the manifest "
                                "does not say its scope"))
        << run.err;
  }
  // The key added to the user-scope manifest is the HKCU one, and check is content.
  Manifest user = ParseManifest(ReadText(scratch.Path("user.json")));
  ASSERT_EQ(1u, user.registry.size());
  EXPECT_EQ(0x80000001u, user.registry[0].root);
  EXPECT_EQ(Scope::kUser, user.scope);
  auto check = RunBuilder({"check", "--strict", scratch.Path("user.json")});
  EXPECT_EQ(0, check.exitCode) << check.err;
}

}  // namespace
