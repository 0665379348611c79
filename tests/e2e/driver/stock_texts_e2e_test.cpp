// The stock texts as the real uninstaller shows them under Wine: for each
// language, an uninstaller built from a manifest that names only its
// application and language asks its confirmation in that language.
#include <gtest/gtest.h>
#include <windows.h>

#include <string>
#include <vector>

#include "builder/manifest/texts.h"
#include "tests/e2e/driver/sample_installation.h"
#include "tests/e2e/driver/window_driver.h"
#include "tests/unit/support/test_support.h"

namespace builder {
// Runs one test per stock language: it builds an uninstaller from a manifest with just an
// application and a language, and compares the caption and text of its confirmation with stock
// messages 0 and 1. It then cancels and expects exit code 1602 and no further window. PrintTo lets
// googletest name a language by its tag, and must be in the type's namespace to be found.
void PrintTo(const StockLanguage& language, std::ostream* os) { *os << language.tag; }
}  // namespace builder

namespace {

using namespace e2e;
using testing_support::Narrow;

constexpr DWORD kCancelled = 1602;

// Copies unit by unit, which keeps surrogate pairs intact because wchar_t has 16 bits on Windows.
std::wstring Wide(const std::u16string& text) { return std::wstring(text.begin(), text.end()); }

class StockTextsShown : public OwnPayload,
                        public ::testing::WithParamInterface<builder::StockLanguage> {};

TEST_P(StockTextsShown, ConfirmationInTheLanguage) {
  const builder::StockLanguage& language = GetParam();
  Build(std::string(R"({"application": "Example Editor", "language": ")") + language.tag + "\"}");
  UninstallerProcess run(uninstaller(), L"");
  ASSERT_TRUE(run.started()) << "error " << run.start_error();
  HWND box = run.WaitFor(DialogKind::kMessageBox);
  ASSERT_NE(nullptr, box);
  EXPECT_EQ(Narrow(Wide(builder::StockMessage(language, 0, u"Example Editor"))),
            Narrow(Caption(box)));
  EXPECT_EQ(Narrow(Wide(builder::StockMessage(language, 1, u"Example Editor"))),
            Narrow(MessageBoxText(box)));
  ASSERT_TRUE(Answer(box, IDCANCEL));
  std::vector<SeenDialog> after;
  EXPECT_EQ(kCancelled, RunWithoutWindows(run, &after));
  EXPECT_TRUE(after.empty()) << Describe(after);
}

INSTANTIATE_TEST_SUITE_P(Languages, StockTextsShown,
                         ::testing::ValuesIn(builder::StockLanguages()),
                         [](const ::testing::TestParamInfo<builder::StockLanguage>& info) {
                           std::string name = info.param.tag;
                           // Test names may hold only letters, digits and underscores, so a tag
                           // like pt-BR becomes pt_BR.
                           for (char& c : name)
                             if (c == '-') c = '_';
                           return name;
                         });

}  // namespace
