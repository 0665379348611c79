// Parsing of the command line, on given texts.
#include <gtest/gtest.h>

#include <string>

#include "driver/command_line.h"
#include "base/process_state.h"

namespace {

struct ParseCase {
  const char* name;
  const wchar_t* line;
  bool quiet, optionS, optionX;
  const wchar_t* workPath;
};

const ParseCase kCases[] = {
    {"NoArguments", L"uninstall.exe", false, false, false, L""},
    {"QuotedProgramOnly", L"\"C:\\Program Files\\App\\uninstall.exe\"", false, false, false, L""},
    {"QuietDash", L"uninstall.exe -q", true, false, false, L""},
    {"SilentDash", L"uninstall.exe -s", true, true, false, L""},
    {"TwoWords", L"uninstall.exe -q -s", true, true, false, L""},
    {"JoinedOptions", L"uninstall.exe /q/x", true, false, true, L""},
    {"UpperAndLower", L"uninstall.exe /X -S", true, true, true, L""},
    {"TrailingLettersIgnored", L"uninstall.exe /Quiet", true, false, false, L""},
    {"UnknownLetterIgnored", L"uninstall.exe /z /q", true, false, false, L""},
    {"WordHidesOptionsBehind", L"uninstall.exe foo /q", false, false, false, L""},
    {"LoneSlashAtEnd", L"uninstall.exe /", false, false, false, L""},
    {"LoneDashAfterOption", L"uninstall.exe /q -", true, false, false, L""},
    {"ManySpaces", L"uninstall.exe    /q     /x", true, false, true, L""},
    {"NoSpaceAfterName", L"\"C:\\a b\\uninstall.exe\"/q", true, false, false, L""},
    {"NameWithoutEndHidesNothingButIsNoOption", L"uninstall.exe", false, false, false, L""},
    {"DWithoutValue", L"uninstall.exe /D", false, false, false, L""},
    {"DWithEmptyQuotes", L"uninstall.exe /D\"\"", false, false, false, L""},
    {"DUnquoted", L"uninstall.exe /DC:\\App\\uninstall.exe", false, false, false,
     L"C:\\App\\uninstall.exe"},
    {"DSpacesBeforeValue", L"uninstall.exe -d   C:\\App\\u.exe", false, false, false,
     L"C:\\App\\u.exe"},
    {"DQuotedWithSpaces", L"uninstall.exe /D\"C:\\Program Files\\My App\\uninstall.exe\"", false,
     false, false, L"C:\\Program Files\\My App\\uninstall.exe"},
    {"DQuotedThenOption", L"uninstall.exe /D\"C:\\a b\\u.exe\"/q", true, false, false,
     L"C:\\a b\\u.exe"},
    {"DUnclosedQuote", L"uninstall.exe /D\"C:\\a b\\u.exe", false, false, false, L"C:\\a b\\u.exe"},
    {"DThenOptionAfterSpace", L"uninstall.exe /DC:\\u.exe /s", true, true, false, L"C:\\u.exe"},
    {"DValueWithDash", L"uninstall.exe /DC:\\my-app\\u.exe", false, false, false,
     L"C:\\my-app\\u.exe"},
    {"LastDWins", L"uninstall.exe /DC:\\a.exe /DC:\\b.exe", false, false, false, L"C:\\b.exe"},
};

class ParseCommandLineTest : public ::testing::TestWithParam<ParseCase> {
 protected:
  void SetUp() override {
    buffer_[0] = L'?';
    buffer_[1] = 0;
    WorkPath = buffer_;
    QuietMode = OptionS = OptionX = false;
  }
  void TearDown() override { WorkPath = nullptr; }
  WCHAR buffer_[kPathCapacity];
};

TEST_P(ParseCommandLineTest, SetsFlagsAndWorkPath) {
  const ParseCase& c = GetParam();
  ParseCommandLine(c.line);
  EXPECT_EQ(c.quiet, QuietMode);
  EXPECT_EQ(c.optionS, OptionS);
  EXPECT_EQ(c.optionX, OptionX);
  EXPECT_STREQ(c.workPath, WorkPath);
}

INSTANTIATE_TEST_SUITE_P(Cases, ParseCommandLineTest, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<ParseCase>& info) {
                           return std::string(info.param.name);
                         });

TEST(ScanArgumentTest, LongValueKeepsCapacityMinusOneAndPassesTheRest) {
  std::wstring value(300, L'a');
  std::wstring line = L"u.exe /D" + value + L" /q";
  WCHAR buffer[kPathCapacity];
  WorkPath = buffer;
  QuietMode = false;
  ParseCommandLine(line.c_str());
  EXPECT_EQ(std::wstring(259, L'a'), std::wstring(WorkPath));
  EXPECT_TRUE(QuietMode) << "parsing goes on after the whole value";
  WorkPath = nullptr;
}

TEST(ScanArgumentTest, ReturnsPositionAfterClosingQuote) {
  const WCHAR* text = L"  \"a b\"rest";
  WCHAR out[8];
  const WCHAR* end = ScanArgument(text, out, 8);
  EXPECT_STREQ(L"a b", out);
  EXPECT_STREQ(L"rest", end);
}

TEST(ScanArgumentTest, SmallCapacityStoresPrefix) {
  WCHAR out[3] = {L'x', L'x', L'x'};
  const WCHAR* end = ScanArgument(L"abcdef next", out, 3);
  EXPECT_STREQ(L"ab", out);
  EXPECT_STREQ(L" next", end);
}

}  // namespace
