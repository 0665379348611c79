// Messages under Wine: the caption and owner of every message box, and the
// path argument of the error messages.
#include <string>

#include "payload/loader.h"
#include "payload/messages.h"
#include "payload/tables.h"
#include "platform/file_access.h"
#include "tests/host/payload_writer.h"
#include "tests/unit/support/test_support.h"
#include "ui/message_box.h"
#include "ui/owner_window.h"

using namespace payload_test;
using namespace testing_support;

namespace {

// What the last box was asked to show. The texts are copied into strings because the pointers
// handed to RecordBox need not outlive the call.
struct BoxCall {
  HWND owner;
  std::wstring text, caption;
  UINT type;
};
BoxCall LastBox;
// Stands in for the system's message box. It returns IDCANCEL so that the tests can see
// ShowMessageBox hand the answer back, and it builds strings from both texts, so a null text or
// caption would break it.
int WINAPI RecordBox(HWND owner, LPCWSTR text, LPCWSTR caption, UINT type) {
  LastBox = {owner, text, caption, type};
  return IDCANCEL;
}

// Drops the tables held so far, then writes a stream with one messages record and loads it. An
// ASSERT that fails here leaves only this helper, and the calling test goes on.
void HoldMessages(const std::vector<std::u16string>& messages) {
  ReleasePayloadTables();
  TempFolder folder;
  Bytes stream = Stream({Record(0x1234, MessagesBody(messages)), End()});
  ASSERT_TRUE(WriteTextFile(folder / L"m.bin", std::string(stream.begin(), stream.end())));
  HANDLE file = OpenExistingFile((folder / L"m.bin").c_str(), GENERIC_READ);
  ASSERT_EQ(LOAD_OK, LoadPayloadFrom(file, 0));
  CloseFile(file);
}

TEST(PayloadMessagesWine, ErrorMessageNamesTheUninstaller) {
  const wchar_t* path = L"C:\\Program Files\\App\\uninstall.exe";
  // A message without %s is shown as it stands, so "100%%" keeps both signs. Once %s is present
  // the text is formatted: %% becomes %, while %d stays.
  const struct {
    const char16_t* message8;
    const wchar_t* shown;
  } cases[] = {
      {u"Cannot read %s.", L"Cannot read C:\\Program Files\\App\\uninstall.exe."},
      {u"The payload is damaged.", L"The payload is damaged."},
      {u"100%% damaged", L"100%% damaged"},
      {u"%s: 100%% damaged, %d", L"C:\\Program Files\\App\\uninstall.exe: 100% damaged, %d"},
  };
  for (const auto& c : cases) {
    HoldMessages({u"App", u"", u"", u"", u"", u"", u"", u"", c.message8});
    WCHAR buffer[MESSAGE_BUFFER_CAPACITY];
    FormatMessageText(buffer, MESSAGE_ERROR_READ, path);
    EXPECT_EQ(std::wstring(c.shown), buffer);
  }
  ReleasePayloadTables();
}

TEST(PayloadMessagesWine, BoxesCarryTheCaptionAndOwner) {
  ScopedApi<&SystemOperations::MessageBoxW> record(RecordBox);
  ReleasePayloadTables();
  // With no table loaded the caption has to be an empty text, not null.
  EXPECT_EQ(IDCANCEL, ShowMessageBox(L"before any table", MESSAGE_BOX_OK));
  EXPECT_EQ(nullptr, LastBox.owner);
  EXPECT_EQ(L"", LastBox.caption);

  HoldMessages({u"My App Uninstall", u"Remove My App?"});
  HWND owner = CreateWindowExW(0, L"STATIC", L"owner", 0, 0, 0, 0, 0, nullptr, nullptr, nullptr,
                               nullptr);
  OwnerWindow = owner;
  EXPECT_EQ(IDCANCEL, ShowMessageBox(MessageText(0, MESSAGE_CONFIRM), MESSAGE_BOX_OK_CANCEL));
  OwnerWindow = nullptr;
  DestroyWindow(owner);
  EXPECT_EQ(owner, LastBox.owner);
  EXPECT_EQ(L"Remove My App?", LastBox.text);
  EXPECT_EQ(L"My App Uninstall", LastBox.caption);
  EXPECT_EQ(static_cast<UINT>(MB_OKCANCEL | MB_ICONINFORMATION), LastBox.type);
  ReleasePayloadTables();
}

}  // namespace
