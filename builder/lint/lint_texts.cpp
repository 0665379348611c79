// The lint of the language and the messages, checked as the payload carries
// them: with the stock texts filled in.
#include "builder/lint/lint_rules.h"
#include "builder/manifest/texts.h"

namespace builder {
namespace {

constexpr size_t kFormattedCapacity = 1023;

// Boxes that would come up without a caption or a text.
void EmptyBoxes(Lint& lint, const std::vector<std::u16string>& messages) {
  constexpr struct {
    int index;
    const char* shows;
  } kShown[] = {{0, "every message box and dialog has an empty caption"},
                {1, "the confirmation is an empty box with OK and Cancel"},
                {7, "the error box for too little memory is empty"},
                {8, "the error box for damaged uninstall data is empty"}};
  for (const auto& shown : kShown)
    if (static_cast<size_t>(shown.index) >= messages.size() || messages[shown.index].empty())
      lint.Warn(std::string("messages.") + MessageRoleName(shown.index),
                std::string("empty: ") + shown.shows + "; write the message, or give "
                "\"application\" for the stock texts");
}

// "%s" only where a message takes an argument, and where it does, once.
void Formats(Lint& lint, const std::string& where, int index, const std::u16string& text) {
  size_t formats = 0, others = 0;
  bool doubled = false;
  for (size_t p = 0; p + 1 < text.size(); ++p) {
    if (text[p] != u'%') continue;
    if (text[p + 1] == u's') ++formats;
    else if (text[p + 1] == u'%') doubled = true;
    else ++others;
    ++p;
  }
  if (!MessageTakesArgument(index)) {
    if (formats) lint.Warn(where, "this message takes no argument; \"%s\" is shown as written");
    return;
  }
  if (!formats && !text.empty() && (index == 9 || index == 10))
    lint.Error(where, "the question does not name the file: put \"%s\" where its path goes, or "
                      "leave the message empty for no question");
  if (formats > 1)
    lint.Warn(where, "only the first \"%s\" takes the argument; the others are shown as written");
  if (formats && others)
    lint.Warn(where, "conversions other than \"%s\" and \"%%\" are shown as written");
  if (!formats && doubled)
    lint.Warn(where, "without \"%s\" the message is not a format: \"%%\" is shown as two percent "
                     "signs");
  if (text.size() > kFormattedCapacity)
    lint.Warn(where, "the formatted message is cut at 1023 characters");
}

}  // namespace

void LintTexts(Lint& lint, const Manifest& manifest) {
  Manifest checked = manifest;
  if (!FindStockLanguage(LanguageOf(manifest))) {
    lint.Error("language", UnknownLanguage(manifest.language),
               NearestLanguageTag(manifest.language));
    // One finding for one mistake: the messages are checked as English stock
    // texts would fill them, not as boxes left empty.
    checked.language = "en";
  } else if (!manifest.language.empty() && manifest.application.empty()) {
    lint.Warn("language", "has no effect without \"application\": no stock texts are filled in");
  }
  const std::vector<std::u16string> messages = PayloadMessages(checked);
  EmptyBoxes(lint, messages);
  for (size_t i = 0; i < messages.size(); ++i) {
    int index = static_cast<int>(i);
    const char* role = MessageRoleName(index);
    std::string where = std::string("messages.") + (role ? role : std::to_string(i));
    if (!role) {
      if (!messages[i].empty()) lint.Warn(where, "messages from index 16 up are not used");
      continue;
    }
    Formats(lint, where, index, messages[i]);
  }
}

}  // namespace builder
