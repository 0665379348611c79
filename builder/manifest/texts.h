// The builder's stock texts: the sixteen messages in each language it knows,
// filled in for the messages a manifest with an "application" leaves out.
#pragma once

#include <string>
#include <vector>

#include "builder/manifest/manifest.h"

namespace builder {

struct StockLanguage {
  const char* tag;         // such as "pt-BR"
  const char* name;        // in English
  const char* nativeName;  // in the language itself
  // UTF-8, by message index; "{app}" stands for the application's name.
  const char* messages[kMessageRoleCount];
};

// Every stock language, English first, then by tag as listed by `languages`.
const std::vector<StockLanguage>& StockLanguages();

// The stock language of a tag, ASCII case aside; a tag that is not one of
// them falls back to its primary subtag when that is ("de-AT" is "de").
// Null for any other tag.
const StockLanguage* FindStockLanguage(const std::string& tag);

// For a tag that is not a stock language's, the known tag it most likely
// means ("jp" is "ja", "german" "de", "pt" "pt-BR"), or empty; empty for a
// known tag too.
std::string NearestLanguageTag(const std::string& tag);
// "unknown language ...": the nearest known tag and the known tags.
std::string UnknownLanguage(const std::string& tag);

// "en, de, fr, ...": the known tags, for messages.
std::string StockLanguageTags();

// The manifest's language tag, or "en" when it gives none.
std::string LanguageOf(const Manifest& manifest);

// A stock message with the application's name put in. In the messages that
// take an argument (7 to 10), '%' in the name is written "%%" so that it is
// shown as one sign.
std::u16string StockMessage(const StockLanguage& language, int index,
                            const std::u16string& application);

// The messages the payload carries: the manifest's, and when it names its
// application, the stock text of its language for each of messages 0 to 15
// that it does not give. Throws BuilderError for an unknown language.
std::vector<std::u16string> PayloadMessages(const Manifest& manifest);

}  // namespace builder
