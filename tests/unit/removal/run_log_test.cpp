// The run log's lines: what each entry shape writes in the "what" field.
#include <gtest/gtest.h>
#include <windows.h>

#include <string>

#include "removal/run_log.h"
#include "tests/unit/support/test_support.h"

namespace {

using testing_support::ReadTextFile;
using testing_support::TempFolder;

struct NoteCase {
  const char* name;
  const wchar_t* prefix;  // null: none
  const char* what;       // the line's third field
};

// The empty folder is the second character of "a": the character before it
// is no space, so reading before the text would take it for a folder.
const wchar_t kLetterThenEmpty[] = L"a";

// A folder is followed by a backslash, a label (ending in a space) is not,
// and an empty folder or none adds nothing.
TEST(Note, WhatEachEntryShapeWrites) {
  const NoteCase cases[] = {
      {"Folder", L"C:\\App", "C:\\App\\x.dll"},
      {"Label", L"file in use: ", "file in use: x.dll"},
      {"NoPrefix", nullptr, "x.dll"},
      {"EmptyFolder", kLetterThenEmpty + 1, "x.dll"},
  };
  for (const NoteCase& c : cases) {
    SCOPED_TRACE(c.name);
    TempFolder folder;
    const std::wstring log = folder / L"run.log";
    OpenRunLog(log.c_str());
    Note(c.prefix, L"x.dll", OUTCOME_REMOVED, 0);
    CloseRunLog(0);
    const std::string text = ReadTextFile(log);
    const size_t phase = text.find('\t');
    ASSERT_NE(std::string::npos, phase) << text;
    const size_t what = text.find('\t', phase + 1) + 1;
    EXPECT_EQ(c.what, text.substr(what, text.find('\t', what) - what)) << text;
  }
}

}  // namespace
