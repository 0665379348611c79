// The trailing backslash helpers: each returns the length before the call.
#include <gtest/gtest.h>

#include <string.h>

#include "base/backslash.h"
#include "tests/unit/support/test_support.h"

namespace {

TEST(TrailingBackslash, AddAndRemove) {
  struct {
    const wchar_t* path;
    const wchar_t* added;
    const wchar_t* removed;
  } cases[] = {
      {L"", L"", L""},
      {L"\\", L"\\", L"\\"},
      {L"C:", L"C:\\", L"C:"},
      {L"C:\\", L"C:\\", L"C:\\"},  // a drive root keeps its backslash
      {L"C:\\D", L"C:\\D\\", L"C:\\D"},
      {L"C:\\D\\", L"C:\\D\\", L"C:\\D"},
      {L"C:\\Data", L"C:\\Data\\", L"C:\\Data"},
      {L"C:\\Data\\\\", L"C:\\Data\\\\", L"C:\\Data\\"},  // one backslash at a time
      {L"\\\\server\\share\\", L"\\\\server\\share\\", L"\\\\server\\share"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing_support::Narrow(c.path));
    const int length = static_cast<int>(wcslen(c.path));
    WCHAR buffer[32];
    wcscpy(buffer, c.path);
    EXPECT_EQ(length, AddTrailingBackslash(buffer));
    EXPECT_STREQ(c.added, buffer);
    wcscpy(buffer, c.path);
    EXPECT_EQ(length, RemoveTrailingBackslash(buffer));
    EXPECT_STREQ(c.removed, buffer);
  }
}

}  // namespace
