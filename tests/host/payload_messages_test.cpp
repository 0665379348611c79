// Message lookup and formatting on the host build.
#include <gtest/gtest.h>

#include <string>

#include "payload/messages.h"
#include "payload/tables.h"
#include "tests/host/payload_host_file.h"

using namespace payload_test;

namespace {

// Builds message records in memory, loads them through the payload reader and checks the texts
// that come back. The loaded tables outlive a single call, so the fixture releases them before and
// after each test. A test first calls Hold to put its messages in place, then reads them with
// MessageText or, for formatted text, through Format.
class PayloadMessages : public ::testing::Test {
 protected:
  void SetUp() override { ReleasePayloadTables(); }
  void TearDown() override { ReleasePayloadTables(); }
  // Releasing first lets a test call this repeatedly, each time starting from no table. A failed
  // ASSERT leaves only this helper; the calling test runs on.
  static void Hold(const std::vector<std::u16string>& messages) {
    ReleasePayloadTables();
    ASSERT_EQ(LOAD_OK, LoadBytes(Stream({Record(0x1234, MessagesBody(messages)), End()})));
  }
  // The fill holds no NUL, so the returned string ends correctly only if FormatMessageText writes
  // its own terminator.
  static std::u16string Format(int index, const char16_t* argument) {
    WCHAR buffer[MESSAGE_BUFFER_CAPACITY];
    for (auto& c : buffer) c = u'#';  // stale content must not show through
    FormatMessageText(buffer, index, argument);
    return buffer;
  }
};

TEST_F(PayloadMessages, LookUpByIndex) {
  EXPECT_EQ(u"", std::u16string(MessageText(0, 0)));  // no table held
  Hold({u"zero", u"", u"two", u"three", u"four"});
  // Index 1 is held but empty, so it reads the same as a missing text. With five messages, 5 is
  // the first index past the end, and table 1 is absent because MessagesBody writes one table by
  // default.
  const struct {
    int table, index;
    const char16_t* expected;
  } cases[] = {
      {0, 0, u"zero"}, {0, 1, u""},  {0, 2, u"two"}, {0, 4, u"four"},
      {0, 5, u""},     {0, 15, u""}, {0, -1, u""},   {1, 0, u""},
  };
  for (const auto& c : cases)
    EXPECT_EQ(c.expected, std::u16string(MessageText(c.table, c.index)))
        << "table " << c.table << " index " << c.index;
  // Missing texts are one shared empty string.
  EXPECT_EQ(MessageText(0, 5), MessageText(1, 0));
}

TEST_F(PayloadMessages, FormatTakesOneArgument) {
  // Only the first %s takes the argument; later ones and other specifiers stay as written. A
  // doubled percent sign shrinks to one only in a message that contains %s, and the tail of "%%s"
  // is enough for that.
  const struct {
    const char16_t* message;
    const char16_t* expected;
  } cases[] = {
      {u"Cannot read %s.", u"Cannot read C:\\App\\uninstall.exe."},
      {u"No argument here", u"No argument here"},
      {u"100%% done, no argument", u"100%% done, no argument"},
      {u"%s is 100%% gone", u"C:\\App\\uninstall.exe is 100% gone"},
      {u"%s and %s", u"C:\\App\\uninstall.exe and %s"},
      {u"%d files in %s, %x", u"%d files in C:\\App\\uninstall.exe, %x"},
      {u"%%s stays", u"%s stays"},
      {u"%s ends in %", u"C:\\App\\uninstall.exe ends in %"},
  };
  for (const auto& c : cases) {
    // The caption takes index 0, which puts the message under test at index 1.
    Hold({u"caption", c.message});
    EXPECT_EQ(c.expected, Format(1, u"C:\\App\\uninstall.exe")) << "message: "
                                                                 << ::testing::PrintToString(
                                                                        std::u16string(c.message));
  }
  EXPECT_EQ(u"", Format(9, u"C:\\x"));  // a missing message formats as empty
}

TEST_F(PayloadMessages, FormatCutsAtTheBuffer) {
  std::u16string longArgument(2000, u'a');
  Hold({u"<%s>", std::u16string(3000, u'm')});
  std::u16string formatted = Format(0, longArgument.c_str());
  // The capacity counts the terminator: "<" and 1022 letters make 1023 characters, so the closing
  // ">" is lost as well.
  EXPECT_EQ(u"<" + std::u16string(MESSAGE_BUFFER_CAPACITY - 2, u'a'), formatted);
  EXPECT_EQ(std::u16string(MESSAGE_BUFFER_CAPACITY - 1, u'm'), Format(1, u"x"));
  // Exactly full: all 1023 characters kept.
  Hold({u"%s"});
  std::u16string fits(MESSAGE_BUFFER_CAPACITY - 1, u'f');
  EXPECT_EQ(fits, Format(0, fits.c_str()));
}

}  // namespace
