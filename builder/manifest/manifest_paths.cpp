#include "builder/manifest/manifest_paths.h"

#include <cstdio>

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
    open = text.find(u'#', close + 1);
  }
  return tokens;
}

size_t ShortestExpansion(const std::u16string& text) {
  size_t length = text.size();
  for (const auto& token : Tokens(text))
    if (IsKnownMacro(token)) length = length - token.size() + kShortestFolder;
  return length;
}

bool IsInvisibleControl(char32_t c) {
  return c < 0x20 || (c >= 0x7F && c <= 0x9F) || c == 0x061C || c == 0x180E ||
         (c >= 0x200B && c <= 0x200F) || (c >= 0x202A && c <= 0x202E) ||
         (c >= 0x2060 && c <= 0x2069) || c == 0xFEFF;
}

std::string Narrow(const std::u16string& text) {
  std::string out;
  char escaped[12];
  for (size_t i = 0; i < text.size(); ++i) {
    char32_t c = text[i];
    bool high = c >= 0xD800 && c <= 0xDBFF, low = c >= 0xDC00 && c <= 0xDFFF;
    if (high && i + 1 < text.size() && text[i + 1] >= 0xDC00 && text[i + 1] <= 0xDFFF) {
      c = 0x10000 + ((c - 0xD800) << 10) + (text[++i] - 0xDC00);
    } else if (high || low || IsInvisibleControl(c)) {
      // Shown, never sent: a terminal obeys escapes, and a bidirectional
      // control turns the rest of the line around.
      std::snprintf(escaped, sizeof escaped, c < 0x80 ? "\\x%02X" : "\\u%04X",
                    static_cast<unsigned>(c));
      out += escaped;
      continue;
    }
    if (c < 0x80) {
      out += static_cast<char>(c);
    } else if (c < 0x800) {
      out += static_cast<char>(0xC0 | (c >> 6));
      out += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
      out += static_cast<char>(0xE0 | (c >> 12));
      out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
      out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
      out += static_cast<char>(0xF0 | (c >> 18));
      out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
      out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
      out += static_cast<char>(0x80 | (c & 0x3F));
    }
  }
  return out;
}

std::string NameProblem(const std::u16string& name) {
  for (char16_t c : name) {
    if (c == u'\\') return "holds a backslash, which Windows reads as a folder separator";
    if (c < 0x20) return "holds a control character";
    if (std::u16string(u":*?\"<>|").find(c) != std::u16string::npos)
      return std::string("holds '") + static_cast<char>(c) + "', which no Windows name holds";
  }
  if (!name.empty() && (name.back() == u'.' || name.back() == u' ') && name != u"." &&
      name != u"..")
    return "ends in a dot or a space, which Windows drops";
  // CON, PRN, AUX, NUL, COM1-9, LPT1-9, alone or before an extension.
  std::u16string stem = Folded(name.substr(0, name.find(u'.')));
  while (!stem.empty() && stem.back() == u' ') stem.pop_back();
  bool numbered = stem.size() == 4 && (stem.compare(0, 3, u"com") == 0 ||
                                       stem.compare(0, 3, u"lpt") == 0) &&
                  stem[3] >= u'1' && stem[3] <= u'9';
  if (numbered || stem == u"con" || stem == u"prn" || stem == u"aux" || stem == u"nul")
    return "is a device name on Windows, never a file";
  return "";
}

bool IsSeparator(char16_t c) { return c == u'\\' || c == u'/'; }

bool Descend(Folders& folders, const std::u16string& path) {
  for (size_t start = 0; start <= path.size();) {
    size_t end = start;
    while (end < path.size() && !IsSeparator(path[end])) ++end;
    std::u16string name = path.substr(start, end - start);
    start = end + 1;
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
