// The program as an author runs it: commands, exit codes, messages.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>

#include <nlohmann/json.hpp>

#include "builder/stub/stub.h"
#include "builder_support.h"

using builder_test::Contains;
using builder_test::ReadText;
using builder_test::RunBuilder;
using builder_test::ScratchFolder;
using builder_test::WriteText;

namespace {

// Runs the command-line program through RunBuilder and judges it by exit code, standard output,
// standard error and the files it leaves. The fixture gives a test a scratch folder with an
// unstamped stub in it. A test that wants a successful build must first run `stamp`, which changes
// the stub at that same path, so its state carries over from one run to the next within a test.
// Manifests are either the example or small texts written to the scratch folder, and some later
// steps need files that earlier steps made.
class Cli : public testing::Test {
 protected:
  // googletest makes a new fixture and calls this before each test, so stamping in one test does
  // not reach another. The stub is left unstamped because the table of exit codes expects build to
  // refuse it.
  void SetUp() override {
    stub = scratch.Path("uninstall.exe");
    builder::WriteFileBytes(stub, builder_test::MakeStub());
  }
  ScratchFolder scratch;
  std::string stub;
};

TEST_F(Cli, StampBuildDumpRoundTripsTheDocumentedExampleReproducibly) {
  ASSERT_EQ(0, RunBuilder({"stamp", stub}).exitCode);
  std::string one = scratch.Path("one.exe"), two = scratch.Path("two.exe");
  ASSERT_EQ(0, RunBuilder({"build", stub, BUILDER_EXAMPLE_MANIFEST, "-o", one}).exitCode);
  ASSERT_EQ(0, RunBuilder({"build", stub, BUILDER_EXAMPLE_MANIFEST, "--output", two}).exitCode);
  // The two runs differ in the spelling of the option and in the output path, so equal bytes show
  // that neither gets into the built file.
  EXPECT_EQ(ReadText(one), ReadText(two));

  auto dumped = RunBuilder({"dump", one});
  ASSERT_EQ(0, dumped.exitCode) << dumped.err;
  // Both sides are parsed, so indentation and the order of keys may differ; values and the order
  // inside arrays may not.
  EXPECT_EQ(nlohmann::json::parse(builder_test::DumpedExample()), nlohmann::json::parse(dumped.out));

  // The dump, built again, gives the same file.
  WriteText(scratch.Path("dumped.json"), dumped.out);
  std::string three = scratch.Path("three.exe");
  ASSERT_EQ(0, RunBuilder({"build", stub, scratch.Path("dumped.json"), "-o", three}).exitCode);
  EXPECT_EQ(ReadText(one), ReadText(three));

  auto records = RunBuilder({"dump", "--records", one});
  EXPECT_EQ(0, records.exitCode);
  for (const char* name : {"messages", "files", "folder-items", "registry", "folder-trees",
                           "settings", "end"})
    EXPECT_TRUE(Contains(records.out, name)) << records.out;
}

// The entry that keeps check from warning that the program would stay listed,
// and the application's name that fills in the messages.
constexpr const char* kUninstallKey =
    R"("application": "Example", "registry": [{"root": "HKLM", "path": "Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\Example"}])";

TEST_F(Cli, ExitCodesAndMessagesAUserCanActOn) {
  WriteText(scratch.Path("bad.json"), "{\n  \"files\": [,]\n}\n");
  WriteText(scratch.Path("lint.json"), R"({"folder-trees": ["#Windws#\\*.*", ")" +
                                           std::string(300, 'a') + R"("], )" + kUninstallKey + "}");
  WriteText(scratch.Path("warn.json"),
            R"({"folder-trees": ["#Windows#\\*.*"], )" + std::string(kUninstallKey) + "}");
  WriteText(scratch.Path("tree.json"), R"({"folder-trees": ["*.*"]})");
  std::string out = scratch.Path("out.exe");
  struct Expect {
    std::vector<std::string> args;
    int exitCode;
    std::string err;  // part of standard error; of standard output for check's findings
  } cases[] = {
      {{}, 2, "A subcommand is required"},
      {{"frobnicate"}, 2, ""},
      {{"build", stub, BUILDER_EXAMPLE_MANIFEST}, 2, "--output is required"},
      {{"stamp", stub, "extra"}, 2, ""},
      {{"build", stub, BUILDER_EXAMPLE_MANIFEST, "-o", out}, 1, "run `stamp` on it first"},
      {{"build", stub, scratch.Path("bad.json"), "-o", out}, 1, "bad.json: invalid JSON: parse error at line 2, column 13"},
      {{"build", stub, scratch.Path("missing.json"), "-o", out}, 1, "missing.json: cannot open"},
      {{"stamp", scratch.Path("bad.json")}, 1, "not an uninstaller"},
      {{"dump", stub}, 1, "no payload"},
      {{"check", scratch.Path("lint.json")}, 1, "error: folder-trees[1]: the entry's path is at least 303"},
      {{"check", scratch.Path("lint.json")}, 1, "warning: folder-trees[0]: unknown macro #Windws#"},
      {{"check", scratch.Path("warn.json")}, 0, "0 error(s), 1 warning(s)"},
      {{"check", BUILDER_EXAMPLE_MANIFEST}, 0, "0 error(s), 0 warning(s)"},
      {{"check", scratch.Path("tree.json")}, 0,
       "warning: folder-trees[0]: deletes every file matching \"*.*\" in the installation folder"},
      // --strict: every warning is an error.
      {{"check", "--strict", scratch.Path("tree.json")}, 1,
       "error: folder-trees[0]: deletes every file matching"},
      {{"check", scratch.Path("warn.json"), "--strict"}, 1, "1 error(s), 0 warning(s)"},
      {{"check", "--strict", scratch.Path("lint.json")}, 1, "2 error(s), 0 warning(s)"},
      {{"check", "--strict", BUILDER_EXAMPLE_MANIFEST}, 0, "0 error(s), 0 warning(s)"},
  };
  for (const Expect& c : cases) {
    auto result = RunBuilder(c.args);
    std::string command;
    for (const auto& a : c.args) command += a + " ";
    EXPECT_EQ(c.exitCode, result.exitCode) << command << "\n" << result.err;
    bool check = !c.args.empty() && c.args[0] == "check";
    EXPECT_TRUE(Contains(check ? result.out : result.err, c.err)) << command << "\n" << result.err;
    if (check) EXPECT_EQ("", result.err) << command;
  }
  EXPECT_FALSE(std::ifstream(out).good()) << "a failed build left an output file";
}

// build checks the manifest as check does: warnings are shown, errors stop it.
TEST_F(Cli, BuildChecksTheManifestFirst) {
  ASSERT_EQ(0, RunBuilder({"stamp", stub}).exitCode);
  std::string errors = scratch.Path("errors.json"), warnings = scratch.Path("warnings.json");
  WriteText(errors, R"({"files": [{"folder": "bin", "name": "a"}, {"folder": 5, "nmae": "b"}], )" +
                        std::string(kUninstallKey) + "}");
  WriteText(warnings, R"({"folder-trees": ["*.*"], )" + std::string(kUninstallKey) + "}");

  // Every problem of the manifest in one run, from check and from build.
  std::string out = scratch.Path("out.exe");
  for (const std::vector<std::string>& args :
       {std::vector<std::string>{"check", errors}, {"build", stub, errors, "-o", out}}) {
    auto result = RunBuilder(args);
    EXPECT_EQ(1, result.exitCode) << args[0];
    for (const char* line : {"errors.json: error: files[0].folder: neither relative",
                             "errors.json: error: files[1]: unknown field \"nmae\"",
                             "errors.json: error: files[1].folder: expected a text",
                             "errors.json: 3 error(s), 0 warning(s)"})
      EXPECT_TRUE(Contains(args[0] == "check" ? result.out : result.err, line))
          << args[0] << "\n" << result.err;
  }
  EXPECT_FALSE(std::ifstream(out).good()) << "a manifest with errors was built";

  // The removal plan is written with the errors at their entries; the exit is check's.
  std::string plan = scratch.Path("plan.html");
  auto reported = RunBuilder({"check", "--report", plan, errors});
  EXPECT_EQ(1, reported.exitCode);
  EXPECT_TRUE(Contains(ReadText(plan), "files[0].folder: neither relative")) << ReadText(plan);

  // Warnings do not stop it; the output's folder is made.
  std::string nested = scratch.Path("new/folder/uninstall.exe");
  auto built = RunBuilder({"build", stub, warnings, "-o", nested});
  EXPECT_EQ(0, built.exitCode) << built.err;
  EXPECT_TRUE(Contains(built.err, "warnings.json: warning: folder-trees[0]: deletes every file"))
      << built.err;
  EXPECT_TRUE(Contains(built.err, "0 error(s), 1 warning(s)")) << built.err;
  EXPECT_TRUE(std::ifstream(nested).good());
  auto clean = RunBuilder({"build", stub, BUILDER_EXAMPLE_MANIFEST, "-o", out});
  EXPECT_EQ(0, clean.exitCode) << clean.err;
  EXPECT_EQ("", clean.err);

  auto underAFile = RunBuilder({"build", stub, warnings, "-o", scratch.Path("out.exe/x.exe")});
  EXPECT_EQ(1, underAFile.exitCode);
  EXPECT_TRUE(Contains(underAFile.err, "x.exe: cannot create its folder")) << underAFile.err;

  // A missing manifest is named once.
  for (const char* command : {"build", "check"}) {
    std::vector<std::string> args = {command, scratch.Path("missing.json")};
    if (args[0] == "build") args = {"build", stub, scratch.Path("missing.json"), "-o", out};
    auto missing = RunBuilder(args);
    EXPECT_EQ(1, missing.exitCode);
    size_t first = missing.err.find("missing.json");
    EXPECT_NE(std::string::npos, first) << missing.err;
    EXPECT_EQ(std::string::npos, missing.err.find("missing.json", first + 1)) << missing.err;
  }
}

// Needs a file system that keeps names differing in case apart; elsewhere "bin" and "BIN" would be
// one folder and the pairs could not exist.
TEST_F(Cli, ScanWarnsOfNamesThatDifferOnlyInCaseAndFlagsFilesToCheck) {
  std::string app = scratch.Path("app");
  for (const char* folder : {"bin", "BIN", "docs"}) std::filesystem::create_directories(app + "/" + folder);
  for (const char* file : {"bin/Editor.exe", "BIN/tool.exe", "docs/Readme.txt", "docs/README.TXT",
                           "docs/readme.md", "helper.exe"})
    WriteText(app + "/" + file, "x");
  auto run = RunBuilder({"scan", app, "--check-in-use", "*/editor.EXE", "--check-in-use", "helper.*"});
  ASSERT_EQ(0, run.exitCode) << run.err;
  // The whole text is compared, so there may be no third warning, and the order is fixed: "BIN"
  // before "bin", "docs/README.TXT" before "docs/Readme.txt". docs/readme.md differs in its
  // extension and stays out.
  EXPECT_EQ(app + R"(: warning: "BIN" and "bin" differ only in case: on Windows they name the )"
                  R"(same file or folder)" "\n" +
                app + R"(: warning: "docs/README.TXT" and "docs/Readme.txt" differ only in case: )"
                      R"(on Windows they name the same file or folder)" "\n",
            run.err);
  std::map<std::string, nlohmann::json> flags;
  nlohmann::json scanned = nlohmann::json::parse(run.out);
  // `file` is const, and reading a missing key of a const JSON object is not allowed, so entries
  // must carry folder, name and flags. A file without flags has an empty array.
  for (const auto& file : scanned["files"])
    flags[file["folder"].get<std::string>() + "\\" + file["name"].get<std::string>()] = file["flags"];
  EXPECT_EQ(nlohmann::json::array({"check-in-use"}), flags.at(R"(.\bin\Editor.exe)"));
  EXPECT_EQ(nlohmann::json::array({"check-in-use"}), flags.at(R"(.\helper.exe)"));
  EXPECT_EQ(nlohmann::json::array(), flags.at(R"(.\BIN\tool.exe)"));
  EXPECT_EQ(nlohmann::json::array(), flags.at(R"(.\docs\readme.md)"));
}

// Help wins over missing arguments: `build --help` exits with 0 although build without an output
// exits with 2. The text goes to standard output.
TEST_F(Cli, HelpForEveryCommand) {
  for (std::vector<std::string> args :
       {std::vector<std::string>{"--help"}, {"build", "--help"}, {"dump", "--help"},
        {"check", "-h"}, {"stamp", "--help"}, {"register", "--help"}}) {
    auto result = RunBuilder(args);
    EXPECT_EQ(0, result.exitCode) << args[0];
    EXPECT_TRUE(Contains(result.out, "Usage:")) << result.out;
  }
  EXPECT_TRUE(Contains(RunBuilder({"build", "--help"}).out, "--output"));
  EXPECT_TRUE(Contains(RunBuilder({"dump", "--help"}).out, "--records"));
  EXPECT_TRUE(Contains(RunBuilder({"check", "--help"}).out, "--strict"));
  EXPECT_TRUE(Contains(RunBuilder({"scan", "--help"}).out, "--check-in-use"));
  EXPECT_TRUE(Contains(RunBuilder({"register", "--help"}).out, "--add-to-manifest"));
}

}  // namespace
