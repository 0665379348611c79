// The dialog font: made once, from the first dialog that has a font, at normal
// weight, and given to every direct child; nothing is made or changed for a
// dialog without a font.
#include <gtest/gtest.h>

#include "base/process_state.h"
#include "tests/unit/support/test_support.h"
#include "ui/dialog_font.h"

namespace {

using testing_support::FailCall;

// A window standing in for a dialog, with two children and a grandchild.
struct Dialog {
  HWND window, first, second, grandchild;
  Dialog() {
    window = CreateWindowExW(0, L"STATIC", L"", 0, 0, 0, 100, 100, nullptr, nullptr, nullptr,
                             nullptr);
    first = Child(window);
    second = Child(window);
    grandchild = Child(first);
  }
  ~Dialog() { DestroyWindow(window); }
  static HWND Child(HWND parent) {
    return CreateWindowExW(0, L"STATIC", L"", WS_CHILD, 0, 0, 10, 10, parent, nullptr, nullptr,
                           nullptr);
  }
  HFONT FontOf(HWND w) const { return reinterpret_cast<HFONT>(SendMessageW(w, WM_GETFONT, 0, 0)); }
};

HFONT BoldFont(const WCHAR* face) {
  LOGFONTW record = {};
  record.lfHeight = -11;
  record.lfWeight = FW_BOLD;
  lstrcpyW(record.lfFaceName, face);
  return CreateFontIndirectW(&record);
}

class DialogFontTest : public ::testing::Test {
 protected:
  void TearDown() override {
    if (DialogFont) DeleteObject(DialogFont);
    DialogFont = nullptr;
  }
};

TEST_F(DialogFontTest, MadeOnceAtNormalWeightAndGivenToTheDirectChildren) {
  Dialog dialog;
  ASSERT_NE(nullptr, dialog.grandchild);
  HFONT own = BoldFont(L"Tahoma");
  SendMessageW(dialog.window, WM_SETFONT, reinterpret_cast<WPARAM>(own), 0);

  ApplyDialogFont(dialog.window);
  ASSERT_NE(nullptr, DialogFont);
  LOGFONTW made;
  ASSERT_NE(0, GetObjectW(DialogFont, sizeof made, &made));
  EXPECT_EQ(FW_NORMAL, made.lfWeight);
  EXPECT_EQ(-11, made.lfHeight);
  EXPECT_STREQ(L"Tahoma", made.lfFaceName);
  EXPECT_EQ(DialogFont, dialog.FontOf(dialog.first));
  EXPECT_EQ(DialogFont, dialog.FontOf(dialog.second));
  EXPECT_EQ(nullptr, dialog.FontOf(dialog.grandchild)) << "only direct children";

  // A later dialog, whatever its own font, gets the same one.
  Dialog later;
  HFONT other = BoldFont(L"Arial");
  SendMessageW(later.window, WM_SETFONT, reinterpret_cast<WPARAM>(other), 0);
  HFONT first = DialogFont;
  ApplyDialogFont(later.window);
  EXPECT_EQ(first, DialogFont);
  EXPECT_EQ(first, later.FontOf(later.first));
  DeleteObject(own);
  DeleteObject(other);
}

TEST_F(DialogFontTest, NoFontToCopyMakesNoneAndChangesNothing) {
  Dialog dialog;
  ApplyDialogFont(dialog.window);  // a window without a font
  EXPECT_EQ(nullptr, DialogFont);
  EXPECT_EQ(nullptr, dialog.FontOf(dialog.first));

  // A font that cannot be read is no font either; the next dialog tries again.
  HFONT own = BoldFont(L"Tahoma");
  SendMessageW(dialog.window, WM_SETFONT, reinterpret_cast<WPARAM>(own), 0);
  {
    FailCall<&SystemOperations::GetObject> unreadable(1, 0, ERROR_INVALID_HANDLE);
    ApplyDialogFont(dialog.window);
    EXPECT_EQ(1, unreadable.calls());
  }
  EXPECT_EQ(nullptr, DialogFont);
  EXPECT_EQ(nullptr, dialog.FontOf(dialog.first));
  ApplyDialogFont(dialog.window);
  EXPECT_NE(nullptr, DialogFont);
  DeleteObject(own);
}

}  // namespace
