// The run log's lines: what each entry shape writes in the "what" field.
#include <gtest/gtest.h>
#include <windows.h>

#include <string>

#include "base/process_state.h"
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

// The folder that holds the log is held while the log is open: nobody can
// rename it and put another folder, or a link, in its place, so every line
// goes into the file that was named. Once the log is closed it is free again.
TEST(RunLog, ItsFolderCannotBeRenamedWhileItIsOpen) {
  const bool savedNt = NtPlatform;
  NtPlatform = true;  // the log reached and held through handles
  TempFolder folder;
  const std::wstring logs = folder / L"logs", moved = folder / L"moved";
  ASSERT_TRUE(CreateDirectoryW(logs.c_str(), nullptr));
  OpenRunLog((logs + L"\\run.log").c_str());
  EXPECT_FALSE(MoveFileW(logs.c_str(), moved.c_str())) << "the log's folder was renamed";
  Note(nullptr, L"x.dll", OUTCOME_REMOVED, 0);
  CloseRunLog(0);
  EXPECT_NE(std::string::npos, ReadTextFile(logs + L"\\run.log").find("x.dll"));
  EXPECT_TRUE(MoveFileW(logs.c_str(), moved.c_str())) << "error " << GetLastError();
  DeleteFileW((moved + L"\\run.log").c_str());
  RemoveDirectoryW(moved.c_str());
  NtPlatform = savedNt;
}

}  // namespace
