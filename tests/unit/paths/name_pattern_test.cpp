// The folder trees' pattern, matched on the long name alone: the system's own
// search also matches 8.3 short names, which a user never sees.
#include <gtest/gtest.h>

#include "paths/name_pattern.h"

namespace {

// One row of the table. The name becomes the last part of the test's name, so it must be unique
// and hold only letters, digits or underscores.
struct PatternCase {
  const char* name;
  const wchar_t* pattern;
  const wchar_t* file;
  bool matches;
};

// Rows often come in pairs that differ in one point. For example, *a*b takes xaxaxb, the stars
// standing for x and xax, but refuses xaxbx, where an x is left over after the b.
const PatternCase kCases[] = {
    {"ExtensionMatches", L"*.htm", L"old.htm", true},
    {"LongerExtensionIsAnotherName", L"*.htm", L"user report.html", false},
    {"ExtensionInsideTheName", L"*.htm", L"notes.htm_backup", false},
    {"CaseOfAsciiLetters", L"*.HTM", L"Old.htm", true},
    {"OtherLettersMatchExactly", L"\u00e9*", L"\u00c9t\u00e9.txt", false},
    {"StarDotStarWithADot", L"*.*", L"a.b", true},
    {"StarDotStarWithoutADot", L"*.*", L"README", true},
    {"StarAlone", L"*", L"README", true},
    {"TrailingDotStarWithoutExtension", L"app.*", L"app", true},
    {"TrailingDotStarWithExtension", L"app.*", L"app.log", true},
    {"TrailingDotStarOtherName", L"app.*", L"apple", false},
    {"QuestionMarkIsOneCharacter", L"log?.txt", L"log1.txt", true},
    {"QuestionMarkIsNotZeroCharacters", L"log?.txt", L"log.txt", false},
    {"QuestionMarkIsNotTwoCharacters", L"log?.txt", L"log12.txt", false},
    {"NoWildcardsSameName", L"Core.dll", L"core.DLL", true},
    {"NoWildcardsPrefixOnly", L"core.dll", L"core.dll.bak", false},
    {"NoWildcardsLongerPattern", L"core.dll", L"core.dl", false},
    {"StarsReturnAfterAFalseStart", L"*a*b", L"xaxaxb", true},
    {"StarsNeedTheWholeTail", L"*a*b", L"xaxbx", false},
    {"ShortFormIsNotTheName", L"USERRE~1.HTM", L"user report.html", false},
    {"AngleBracketsAreNoWildcards", L"<.htm", L"a.htm", false},
    {"EmptyPatternMatchesNothing", L"", L"a", false},
};

class NamePattern : public ::testing::TestWithParam<PatternCase> {};

TEST_P(NamePattern, MatchesTheLongName) {
  const PatternCase& c = GetParam();
  // The file goes first and the pattern second, the reverse of the field order; both have the same
  // type, so a swap would still compile. The result must be exactly 1 or 0.
  EXPECT_EQ(c.matches ? 1 : 0, MatchesNamePattern(c.file, c.pattern));
}

// Without the name function the cases would be numbered, and a new row could renumber those after
// it.
INSTANTIATE_TEST_SUITE_P(Cases, NamePattern, ::testing::ValuesIn(kCases),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
