// The program as an author runs it: commands, exit codes, messages.
#include <gtest/gtest.h>

#include <fstream>

#include <nlohmann/json.hpp>

#include "builder/stub.h"
#include "builder_support.h"

using builder_test::ReadText;
using builder_test::RunBuilder;
using builder_test::ScratchFolder;
using builder_test::WriteText;

namespace {

bool Contains(const std::string& text, const std::string& part) {
  return text.find(part) != std::string::npos;
}

class Cli : public testing::Test {
 protected:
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
  EXPECT_EQ(ReadText(one), ReadText(two));

  auto dumped = RunBuilder({"dump", one});
  ASSERT_EQ(0, dumped.exitCode) << dumped.err;
  EXPECT_EQ(nlohmann::json::parse(ReadText(BUILDER_EXAMPLE_MANIFEST)),
            nlohmann::json::parse(dumped.out));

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

TEST_F(Cli, ExitCodesAndMessagesAUserCanActOn) {
  WriteText(scratch.Path("bad.json"), "{\n  \"files\": [,]\n}\n");
  WriteText(scratch.Path("lint.json"), R"({"folder-trees": ["#Windws#\\*.*", ")" +
                                           std::string(300, 'a') + R"("]})");
  WriteText(scratch.Path("warn.json"), R"({"folder-trees": ["#Windows#\\*.*"]})");
  WriteText(scratch.Path("tree.json"), R"({"folder-trees": ["*.*"]})");
  std::string out = scratch.Path("out.exe");
  struct Expect {
    std::vector<std::string> args;
    int exitCode;
    std::string err;  // part of standard error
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
    EXPECT_TRUE(Contains(result.err, c.err)) << command << "\n" << result.err;
  }
  EXPECT_FALSE(std::ifstream(out).good()) << "a failed build left an output file";
}

TEST_F(Cli, HelpForEveryCommand) {
  for (std::vector<std::string> args :
       {std::vector<std::string>{"--help"}, {"build", "--help"}, {"dump", "--help"},
        {"check", "-h"}, {"stamp", "--help"}}) {
    auto result = RunBuilder(args);
    EXPECT_EQ(0, result.exitCode) << args[0];
    EXPECT_TRUE(Contains(result.out, "Usage:")) << result.out;
  }
  EXPECT_TRUE(Contains(RunBuilder({"build", "--help"}).out, "--output"));
  EXPECT_TRUE(Contains(RunBuilder({"dump", "--help"}).out, "--records"));
  EXPECT_TRUE(Contains(RunBuilder({"check", "--help"}).out, "--strict"));
}

}  // namespace
