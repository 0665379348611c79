/*
 * Reads path texts by their characters alone, without asking the file system. Names are compared
 * with ASCII letters folded, so other letters must match exactly. Tokens pairs the '#' signs,
 * IsKnownMacro decides which pairs count, and ShortestExpansion joins the two into a length.
 * Descend keeps its position in the caller's Folders, so several paths can be stepped through one
 * after another.
 */
#include "builder/manifest_paths.h"

namespace builder {

const std::vector<std::u16string>& FolderMacros() {
  static const std::vector<std::u16string> macros = {
      u"#Windows#",         u"#System#",           u"#CommonFiles#",       u"#Program Files#",
      u"#MyDocuments#",     u"#Desktop#",          u"#AppData#",           u"#LocalAppData#",
      u"#UserDir#",         u"#TempDir#",          u"#AllUsersAppData#",   u"#AllUsersDocuments#",
      u"#AllUsersDesktop#", u"#AllUsersDir#",      u"#Programs#",          u"#StartMenu#",
      u"#AllUsersPrograms#", u"#AllUsersStartMenu#"};
  return macros;
}

char16_t FoldAscii(char16_t c) { return c >= u'A' && c <= u'Z' ? c + (u'a' - u'A') : c; }

bool EqualFolded(const std::u16string& a, const std::u16string& b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i)
    if (FoldAscii(a[i]) != FoldAscii(b[i])) return false;
  return true;
}

std::u16string Folded(const std::u16string& text) {
  std::u16string folded = text;
  for (char16_t& c : folded) c = FoldAscii(c);
  return folded;
}

bool IsFolderMacro(const std::u16string& token) {
  for (const std::u16string& macro : FolderMacros())
    if (EqualFolded(token, macro)) return true;
  return false;
}

bool IsKnownMacro(const std::u16string& token) {
  return IsFolderMacro(token) || EqualFolded(token, kInstallDirMacro);
}

std::vector<std::u16string> Tokens(const std::u16string& text) {
  std::vector<std::u16string> tokens;
  size_t open = text.find(u'#');
  while (open != std::u16string::npos) {
    size_t close = text.find(u'#', open + 1);
    if (close == std::u16string::npos) break;
    tokens.push_back(text.substr(open, close - open + 1));
    // Both '#' signs are used up, so "#A#b#C#" gives "#A#" and "#C#" but not "#b#".
    open = text.find(u'#', close + 1);
  }
  return tokens;
}

size_t ShortestExpansion(const std::u16string& text) {
  size_t length = text.size();
  // "#AppData#\x" has 11 characters; its 9-character token counts as 3, which gives 5. Unknown
  // tokens keep their length, since they stay as text.
  for (const auto& token : Tokens(text))
    if (IsKnownMacro(token)) length = length - token.size() + kShortestFolder;
  return length;
}

std::string Narrow(const std::u16string& text) {
  std::string out;
  for (char16_t c : text) out += c < 0x80 ? static_cast<char>(c) : '?';
  return out;
}

bool IsSeparator(char16_t c) { return c == u'\\' || c == u'/'; }

bool Descend(Folders& folders, const std::u16string& path) {
  // The bound includes path.size(), so an empty path is one empty name and succeeds.
  for (size_t start = 0; start <= path.size();) {
    size_t end = start;
    while (end < path.size() && !IsSeparator(path[end])) ++end;
    std::u16string name = path.substr(start, end - start);
    start = end + 1;
    // Tested before the trimming below, which would reduce ".." to nothing. On failure, folders
    // keeps the steps already taken.
    if (name == u"..") {
      if (folders.empty()) return false;
      folders.pop_back();
      continue;
    }
    while (!name.empty() && (name.back() == u'.' || name.back() == u' ')) name.pop_back();
    if (!name.empty()) folders.push_back(name);
  }
  return true;
}

bool IsAbsolute(const std::u16string& path) {
  // The backslash is required: "C:x" and "C:/x" are both refused.
  bool letter = path.size() > 2 && ((path[0] >= u'A' && path[0] <= u'Z') ||
                                    (path[0] >= u'a' && path[0] <= u'z'));
  return (letter && path[1] == u':' && path[2] == u'\\') || path.rfind(u"\\\\", 0) == 0;
}

bool IsMacroLed(const std::u16string& folder) { return !folder.empty() && folder[0] == u'#'; }

std::u16string LeadingMacro(const std::u16string& text) {
  if (!IsMacroLed(text)) return u"";
  size_t close = text.find(u'#', 1);
  return close == std::u16string::npos ? u"" : text.substr(0, close + 1);
}

}  // namespace builder
