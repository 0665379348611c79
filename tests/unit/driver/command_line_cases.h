// Command lines and what parsing makes of them: the unit test's table, and the
// command-line fuzzer's seeds.
#pragma once

namespace command_line_test {

// Pairs whole command lines, program name included, with the state that parsing must leave behind.
// The parameterized test feeds each line to the parser and compares the flags and the path with
// the row. It also reads a non-empty workPath as the sign that the clean-up mode must be selected,
// so filling that field sets two expectations.
struct ParseCase {
  const char* name;
  const wchar_t* line;
  // These are outcomes, not spellings: s and u switch quiet on too, so a row with optionS or
  // unattended also needs quiet set.
  bool quiet, optionS, optionX;
  // Use an empty string when no path is expected, not null, since the test reads the first
  // character.
  const wchar_t* workPath;
  // Kept last and defaulted so that rows can leave it out; a field added before it would shift the
  // values of the rows that set it.
  bool unattended = false;
};

// Names become test names, so they must be unique and made of letters, digits or underscores. Only
// the first letter behind a mark counts: "/Quiet" gives quiet alone, while "/q/x" gives two
// options without a space. A bare D value runs to the next space, so the dash in "my-app" starts
// no option; a quoted one ends at its closing quote, and "/q" may follow directly.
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
    {"Unattended", L"uninstall.exe -u", true, false, false, L"", true},
    {"UnattendedSilent", L"uninstall.exe /U /S", true, true, false, L"", true},
    // L takes no value that begins with an option's mark: it is the next option.
    {"LBeforeAnOption", L"uninstall.exe /L /S", true, true, false, L""},
    {"LJoinedToAnOption", L"uninstall.exe /L-x", true, false, true, L""},
};

}  // namespace command_line_test
