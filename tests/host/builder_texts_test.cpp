// The stock texts: every language complete and well-formed, filled in only
// for the messages a manifest leaves out, and shown by the uninstaller's own
// formatter as written.
#include <gtest/gtest.h>

#include <filesystem>
#include <map>

#include <nlohmann/json.hpp>

#include "builder/dump.h"
#include "builder/lint/lint.h"
#include "builder/manifest/manifest.h"
#include "builder/manifest/payload_writer.h"
#include "builder/stub/stub.h"
#include "builder/manifest/texts.h"
#include "builder_support.h"
#include "payload/messages.h"
#include "payload/tables.h"
#include "tests/host/payload_host_file.h"

using namespace builder;
using builder_test::RunBuilder;
using builder_test::ScratchFolder;

namespace {

const std::u16string kApp = u"Example Editor";
const char* const kUninstallKey =
    R"("registry": [{"root": "HKLM", "path": "Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\Example"}])";

size_t Count(const std::u16string& text, const std::u16string& part) {
  size_t count = 0;
  for (size_t at = text.find(part); at != std::u16string::npos; at = text.find(part, at + 1))
    ++count;
  return count;
}

// Case as Windows compares accelerators, for the scripts the labels use.
char16_t Fold(char16_t c) {
  if ((c >= u'A' && c <= u'Z') || (c >= 0xC0 && c <= 0xDE && c != 0xD7)) return c + 0x20;
  if (c >= 0x410 && c <= 0x42F) return c + 0x20;  // Cyrillic
  if (c >= 0x400 && c <= 0x40F) return c + 0x50;
  return c;
}

// The character after the single '&' of a button label, or 0 when there is
// not exactly one.
char16_t Accelerator(const std::u16string& label) {
  size_t at = label.find(u'&');
  if (at == std::u16string::npos || at + 1 >= label.size() || label[at + 1] == u'&' ||
      label.find(u'&', at + 1) != std::u16string::npos)
    return 0;
  return Fold(label[at + 1]);
}

std::string Utf8(const std::u16string& text) { return ToUtf8(text, "test"); }

TEST(StockTexts, EveryLanguageGivesEveryMessageWellFormed) {
  ASSERT_GE(StockLanguages().size(), 15u);
  for (const StockLanguage& language : StockLanguages()) {
    SCOPED_TRACE(language.tag);
    std::set<char16_t> accelerators;
    for (int i = 0; i < kMessageRoleCount; ++i) {
      std::u16string text = StockMessage(language, i, kApp);
      SCOPED_TRACE(Utf8(text));
      EXPECT_FALSE(text.empty()) << MessageRoleName(i);
      EXPECT_EQ(0u, Count(text, u"{app}"));
      // The argument messages take exactly one "%s" and no other '%'; the
      // others take none.
      EXPECT_EQ(MessageTakesArgument(i) ? 1u : 0u, Count(text, u"%s"));
      EXPECT_EQ(Count(text, u"%s"), Count(text, u"%"));
      if (i <= 2 || i == 15) EXPECT_EQ(1u, Count(text, kApp)) << "does not name the application";
      if (i >= 3 && i <= 6) {
        char16_t key = Accelerator(text);
        EXPECT_NE(0, key) << "no single accelerator";
        EXPECT_TRUE(accelerators.insert(key).second) << "accelerator used twice";
      }
    }
    // What check says of a manifest filled from them: nothing.
    Manifest manifest = ParseManifest(R"({"application": "Example Editor", "language": ")" +
                                      std::string(language.tag) + "\", " + kUninstallKey + "}");
    std::vector<Finding> findings = CheckManifest(manifest);
    for (const Finding& f : findings) ADD_FAILURE() << f.location << ": " << f.text;
  }
}

// The system labels the buttons of its own boxes (OK, Cancel, Yes, No, Retry)
// in the system's language, which need not be the texts': the confirmation,
// the shared-file question and the in-use text never name one. Each row holds
// the labels a system in that language shows, as stems that catch their
// inflected forms too.
TEST(StockTexts, SystemBoxesNameNoButton) {
  const std::map<std::string, std::vector<std::u16string>> labels = {
      {"en", {u"retry", u"cancel", u"ok"}},
      {"de", {u"wiederholen", u"abbrechen"}},
      {"fr", {u"réessayer", u"annuler"}},
      {"es", {u"reintentar", u"cancelar", u"aceptar"}},
      {"it", {u"riprova", u"annulla"}},
      {"pt-BR", {u"repetir", u"cancelar"}},
      {"nl", {u"opnieuw", u"annuleren"}},
      {"pl", {u"ponów", u"anuluj"}},
      {"ru", {u"повтор", u"отмена"}},
      {"uk", {u"повтор", u"скасувати"}},
      {"tr", {u"yeniden dene", u"iptal", u"tamam"}},
      {"ja", {u"再試行", u"キャンセル"}},
      {"zh-CN", {u"重试", u"取消"}},
      {"zh-TW", {u"重試", u"取消"}},
      {"ko", {u"다시 시도", u"취소"}},
  };
  ASSERT_EQ(StockLanguages().size(), labels.size());
  auto lower = [](std::u16string text) {
    for (char16_t& c : text) c = Fold(c);
    return text;
  };
  for (const StockLanguage& language : StockLanguages()) {
    for (int index : {1, 10, 15}) {
      std::u16string text = lower(StockMessage(language, index, kApp));
      for (const std::u16string& label : labels.at(language.tag))
        EXPECT_EQ(std::u16string::npos, text.find(label))
            << language.tag << " " << MessageRoleName(index) << ": " << Utf8(text) << " names "
            << Utf8(label);
    }
  }
}

TEST(StockTexts, LanguageTagsMatchAsciiCaseAsideAndFallBackToThePrimarySubtag) {
  const struct {
    const char* tag;
    const char* found;  // null: unknown
  } cases[] = {{"en", "en"},       {"pt-br", "pt-BR"}, {"ZH-tw", "zh-TW"}, {"de-AT", "de"},
               {"fr_CA", "fr"},    {"ja-JP", "ja"},    {"pt", nullptr},    {"pt-PT", nullptr},
               {"zh", nullptr},    {"xx", nullptr},    {"", nullptr},      {"-de", nullptr}};
  for (const auto& c : cases) {
    const StockLanguage* language = FindStockLanguage(c.tag);
    if (!c.found) {
      EXPECT_EQ(nullptr, language) << c.tag;
    } else {
      ASSERT_NE(nullptr, language) << c.tag;
      EXPECT_STREQ(c.found, language->tag);
    }
  }
}

// A message left out is filled; one given, even as "", stays as written.
// Without an application nothing is filled.
TEST(StockTexts, FilledOnlyForMessagesLeftOut) {
  Manifest manifest = ParseManifest(R"({"application": "Example Editor", "language": "DE",
      "messages": {"caption": "Mine", "done": "", "read-only": "", "20": "spare"}})");
  std::vector<std::u16string> messages = PayloadMessages(manifest);
  ASSERT_EQ(21u, messages.size());
  const StockLanguage& german = *FindStockLanguage("de");
  EXPECT_EQ(u"Mine", messages[0]);
  EXPECT_EQ(u"", messages[2]);
  EXPECT_EQ(u"", messages[9]);
  for (int i : {1, 3, 4, 5, 6, 7, 8, 10, 11, 12, 13, 14, 15})
    EXPECT_EQ(StockMessage(german, i, kApp), messages[i]) << i;
  EXPECT_EQ(u"Möchten Sie Example Editor und alle zugehörigen Komponenten entfernen?", messages[1]);
  for (int i = 16; i < 20; ++i) EXPECT_EQ(u"", messages[i]);
  EXPECT_EQ(u"spare", messages[20]);

  Manifest plain = ParseManifest(R"({"messages": {"done": "Done"}})");
  EXPECT_EQ((std::vector<std::u16string>{u"", u"", u"Done"}), PayloadMessages(plain));
  EXPECT_EQ(u"Example Editor Uninstall",
            PayloadMessages(ParseManifest(R"({"application": "Example Editor"})"))[0]);
}

// '%' in the name is doubled where the message is a format, and shown as one
// sign by the uninstaller's own formatter; elsewhere it is written as is.
TEST(StockTexts, PercentInTheNameIsShownAsWritten) {
  Manifest manifest = ParseManifest(R"({"application": "100%s Pure%", "language": "en"})");
  std::vector<std::u16string> messages = PayloadMessages(manifest);
  EXPECT_EQ(u"100%s Pure% Uninstall", messages[0]);
  EXPECT_EQ(u"100%%s Pure%% cannot be removed: the uninstall data in %s is damaged.",
            messages[8]);

  ReleasePayloadTables();
  ASSERT_EQ(LOAD_OK, payload_test::LoadBytes(WritePayload(manifest)));
  WCHAR buffer[MESSAGE_BUFFER_CAPACITY];
  FormatMessageText(buffer, MESSAGE_ERROR_READ, u"C:\\App\\uninstall.exe");
  EXPECT_EQ(u"100%s Pure% cannot be removed: the uninstall data in C:\\App\\uninstall.exe is "
            u"damaged.",
            std::u16string(buffer));
  ReleasePayloadTables();
}

// dump gives the filled messages back as texts: building the dump gives the
// same bytes. The manifest's own JSON keeps the application and language and
// leaves out what it left out.
TEST(StockTexts, DumpAndJsonRoundTripsBuildTheSameBytes) {
  Manifest manifest = ParseManifest(
      R"({"application": "エディター", "language": "ja", "messages": {"done": ""}})");
  std::vector<uint8_t> payload = WritePayload(manifest);

  ScratchFolder scratch;
  std::vector<uint8_t> stub = builder_test::MakeStub();
  StampStub(stub, "stub");
  std::string path = scratch.Path("uninstall.exe");
  WriteFileBytes(path, BuildUninstaller(stub, payload, "stub"));
  Manifest dumped = DumpManifest(path);
  EXPECT_TRUE(dumped.application.empty());
  ASSERT_EQ(16u, dumped.messages.size());
  EXPECT_EQ(u"エディター のアンインストール", dumped.messages[0]);
  EXPECT_EQ(payload, WritePayload(ParseManifest(ManifestToJson(dumped))));

  std::string json = ManifestToJson(manifest);
  nlohmann::json written = nlohmann::json::parse(json);
  EXPECT_EQ("エディター", written["application"]);
  EXPECT_EQ("ja", written["language"]);
  EXPECT_EQ(nlohmann::json({{"done", ""}}), written["messages"]);
  EXPECT_EQ(payload, WritePayload(ParseManifest(json)));
}

TEST(StockTexts, UnknownLanguageAndEmptyApplicationAreErrors) {
  CheckedManifest checked = CheckManifestText(R"({"application": "A", "language": "pt-PT"})");
  ASSERT_FALSE(checked.findings.empty());
  EXPECT_EQ(Finding::kError, checked.findings[0].severity);
  EXPECT_EQ("language", checked.findings[0].location);
  EXPECT_NE(std::string::npos,
            checked.findings[0].text.find(R"(unknown language "pt-PT"; the nearest known tag is )"
                                          R"("pt-BR" (Portuguese (Brazil)); the stock texts are in en, de)"))
      << checked.findings[0].text;
  EXPECT_THROW(WritePayload(checked.manifest), BuilderError);

  std::vector<ManifestProblem> problems;
  ParseManifest(R"({"application": "", "language": 5})", problems);
  ASSERT_EQ(2u, problems.size());
  EXPECT_EQ("application", problems[0].location);
  EXPECT_EQ("language", problems[1].location);
}

TEST(StockTexts, LanguagesCommandAndScanOptions) {
  auto listed = RunBuilder({"languages"});
  EXPECT_EQ(0, listed.exitCode);
  size_t lines = 0;
  for (const StockLanguage& language : StockLanguages()) {
    std::string line = std::string(language.tag) + " ";
    EXPECT_NE(std::string::npos, listed.out.find(line)) << listed.out;
    EXPECT_NE(std::string::npos, listed.out.find(language.nativeName)) << listed.out;
    ++lines;
  }
  EXPECT_EQ(lines, static_cast<size_t>(std::count(listed.out.begin(), listed.out.end(), '\n')));

  ScratchFolder scratch;
  std::string app = scratch.Path("app"), merge = scratch.Path("texts.json");
  std::filesystem::create_directory(app);
  builder_test::WriteText(scratch.Path("app/editor.exe"), "x");
  builder_test::WriteText(merge, R"({"application": "Old Name", "language": "fr",
                                     "messages": {"done": ""}})");
  struct {
    std::vector<std::string> args;
    const char* application;  // null: none written
    const char* language;
  } cases[] = {
      {{"scan", app}, nullptr, nullptr},
      {{"scan", app, "--application", "Example Editor", "--language", "pt-br"}, "Example Editor",
       "pt-br"},
      {{"scan", app, "--merge", merge}, "Old Name", "fr"},
      {{"scan", app, "--merge", merge, "--application", "New Name"}, "New Name", "fr"},
  };
  for (const auto& c : cases) {
    auto run = RunBuilder(c.args);
    ASSERT_EQ(0, run.exitCode) << run.err;
    nlohmann::json scanned = nlohmann::json::parse(run.out);
    EXPECT_EQ(c.application != nullptr, scanned.contains("application")) << run.out;
    if (c.application) EXPECT_EQ(c.application, scanned["application"]);
    if (c.language) EXPECT_EQ(c.language, scanned["language"]);
  }
  auto unknown = RunBuilder({"scan", app, "--language", "xx"});
  EXPECT_EQ(2, unknown.exitCode);
  EXPECT_NE(std::string::npos, unknown.err.find("unknown language \"xx\"")) << unknown.err;
}

}  // namespace
