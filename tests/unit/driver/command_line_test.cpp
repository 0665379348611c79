// Parsing of the command line, on given texts.
#include <gtest/gtest.h>

#include <string>

#include "driver/command_line.h"
#include "base/process_state.h"
#include "tests/unit/driver/command_line_cases.h"

namespace {

using command_line_test::kCases;
using command_line_test::ParseCase;

// Checks the parser on the shared table, then ScanArgument on where a value ends and what is
// stored of it. Parsing reports through process-wide flags and the buffer behind WorkPath, so a
// buffer must be attached before each call and detached before it goes away.
class ParseCommandLineTest : public ::testing::TestWithParam<ParseCase> {
 protected:
  void SetUp() override {
    // A row that expects an empty path passes only if parsing clears this mark itself.
    buffer_[0] = L'?';
    buffer_[1] = 0;
    WorkPath = buffer_;
    // Reset here because flags set by one row would otherwise carry over into the next.
    QuietMode = OptionS = OptionX = Unattended = false;
  }
  void TearDown() override {
    WorkPath = nullptr;
    Unattended = false;
  }
  WCHAR buffer_[kPathCapacity];
};

TEST_P(ParseCommandLineTest, SetsFlagsAndWorkPath) {
  const ParseCase& c = GetParam();
  // Path and return value agree for these rows only; an overlong D value returns true with an
  // empty path.
  EXPECT_EQ(c.workPath[0] != 0, ParseCommandLine(c.line)) << "clean-up mode selected";
  EXPECT_EQ(c.quiet, QuietMode);
  EXPECT_EQ(c.optionS, OptionS);
  EXPECT_EQ(c.optionX, OptionX);
  EXPECT_EQ(c.unattended, Unattended);
  EXPECT_STREQ(c.workPath, WorkPath);
}

INSTANTIATE_TEST_SUITE_P(Cases, ParseCommandLineTest, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<ParseCase>& info) {
                           return std::string(info.param.name);
                         });

// A value that does not fit is never cut (a cut path names another file): it
// selects the clean-up mode with nothing to delete, and parsing goes on behind it.
TEST(ScanArgumentTest, ValueTooLongForTheBufferIsDroppedWhole) {
  // 259 characters plus the NUL are the longest value kept; 260 is the first length dropped.
  for (size_t length : {259u, 260u, 300u}) {
    SCOPED_TRACE(length);
    std::wstring value(length, L'a');
    // Bare and quoted values end differently, at a space or at the closing quote, so both must be
    // skipped in full for /q to be seen.
    for (const std::wstring& written : {value, L"\"" + value + L"\""}) {
      WCHAR buffer[kPathCapacity];
      WorkPath = buffer;
      QuietMode = false;
      EXPECT_TRUE(ParseCommandLine((L"u.exe /D" + written + L" /q").c_str()));
      EXPECT_EQ(length < 260 ? value : std::wstring(), std::wstring(WorkPath));
      EXPECT_TRUE(QuietMode) << "parsing goes on after the whole value";
      WorkPath = nullptr;
    }
  }
}

TEST(ScanArgumentTest, ReturnsPositionAfterClosingQuote) {
  const WCHAR* text = L"  \"a b\"rest";
  WCHAR out[8];
  const WCHAR* end = ScanArgument(text, out, 8);
  EXPECT_STREQ(L"a b", out);
  // The result points into the source text, directly behind the quote.
  EXPECT_STREQ(L"rest", end);
}

TEST(ScanArgumentTest, SmallCapacityStoresNothingOfALongerValue) {
  // Room for two characters and the NUL: "ab" fits, "abcdef" does not. The x fill shows whether an
  // empty string was really written.
  WCHAR out[3] = {L'x', L'x', L'x'};
  bool tooLong = false;
  const WCHAR* end = ScanArgument(L"abcdef next", out, 3, &tooLong);
  EXPECT_STREQ(L"", out);
  EXPECT_TRUE(tooLong);
  EXPECT_STREQ(L" next", end);
  // tooLong is still true from the first call, so the check below proves that a fitting value
  // clears it.
  EXPECT_STREQ(L" next", ScanArgument(L"ab next", out, 3, &tooLong));
  EXPECT_STREQ(L"ab", out);
  EXPECT_FALSE(tooLong);
}

}  // namespace
