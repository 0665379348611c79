// The manifest lint. The builder resolves no folder: it judges paths by their
// text, counting each known macro as the shortest folder it can stand for.
#include "builder/lint.h"

#include <map>
#include <set>
#include <utility>

#include "builder/lint_scope.h"
#include "builder/texts.h"

namespace builder {
namespace {

constexpr size_t kPathCapacity = 259;        // characters in a 260-character buffer
constexpr size_t kShortestFolder = 3;        // a drive root such as C:\ (also InstallDir)
constexpr size_t kCommandLineCapacity = 525; // 527 characters (528 with the NUL) less two quotes
constexpr size_t kRegistryPathLimit = 519;
constexpr size_t kFormattedCapacity = 1023;

// The folders that path macros name; every one of them is also protected.
constexpr const char16_t* kFolderMacros[] = {
    u"#Windows#",     u"#System#",          u"#CommonFiles#",       u"#Program Files#",
    u"#MyDocuments#", u"#Desktop#",         u"#AppData#",           u"#LocalAppData#",
    u"#UserDir#",     u"#TempDir#",         u"#AllUsersAppData#",   u"#AllUsersDocuments#",
    u"#AllUsersDesktop#", u"#AllUsersDir#",   u"#Programs#",          u"#StartMenu#",
    u"#AllUsersPrograms#", u"#AllUsersStartMenu#"};
constexpr const char16_t* kInstallDirMacro = u"#InstallDir#";

char16_t FoldAscii(char16_t c) { return c >= u'A' && c <= u'Z' ? c + (u'a' - u'A') : c; }

bool EqualFolded(const std::u16string& a, const std::u16string& b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i)
    if (FoldAscii(a[i]) != FoldAscii(b[i])) return false;
  return true;
}

bool IsFolderMacro(const std::u16string& token) {
  for (const char16_t* macro : kFolderMacros)
    if (EqualFolded(token, macro)) return true;
  return false;
}

bool IsKnownMacro(const std::u16string& token) {
  return IsFolderMacro(token) || EqualFolded(token, kInstallDirMacro);
}

// The #Name# tokens of a text, paired as the uninstaller pairs them: from one
// '#' to the next, scanning on after the closing one.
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

// The shortest the text can be once its macros are expanded.
size_t ShortestExpansion(const std::u16string& text) {
  size_t length = text.size();
  for (const auto& token : Tokens(text))
    if (IsKnownMacro(token)) length = length - token.size() + kShortestFolder;
  return length;
}

std::string Narrow(const std::u16string& text) {
  std::string out;
  for (char16_t c : text) out += c < 0x80 ? static_cast<char>(c) : '?';
  return out;
}

std::string Element(const char* list, size_t index) {
  return std::string(list) + "[" + std::to_string(index) + "]";
}

// Folder trees and the files of others. A tree deletes every matching file in
// its folder and all its subfolders, whoever put it there, so the lint follows
// the walk's folder as the uninstaller builds it: the text up to the last
// backslash, relative to the installation folder or from a leading macro.

using Folders = std::vector<std::u16string>;  // names below a root

bool IsSeparator(char16_t c) { return c == u'\\' || c == u'/'; }

// Steps through the names of a relative path as the system reads them:
// trailing dots and spaces dropped ("logs." is "logs"; a name of dots or
// spaces alone stays where it is), "." and empty names staying, ".." climbing.
// False when the path climbs above where it started.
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

std::u16string Folded(const std::u16string& text) {
  std::u16string folded = text;
  for (char16_t& c : folded) c = FoldAscii(c);
  return folded;
}

// The folders below the installation folder that the file entries show the
// installer creates: the folder of each relative entry (".\sub", a listed
// folder or a file's folder), with every folder that holds one of them. Each
// is found by its names, ASCII case aside, one name at a time, so that a
// lookup costs the same however many entries there are.
class InstallerFolders {
 public:
  explicit InstallerFolders(const std::vector<FileItem>& files) {
    for (const FileItem& file : files) {
      if (file.folder.empty() || file.folder[0] != u'.') continue;
      // As the uninstaller reads it: ".\sub" is sub, any other text after the dot is ignored.
      std::u16string path =
          file.folder.size() > 1 && file.folder[1] == u'\\' ? file.folder.substr(2) : u"";
      size_t cut = file.name.find_last_of(u"\\/");
      if (cut != std::u16string::npos) path += u"\\" + file.name.substr(0, cut);
      Folders folders;
      if (!Descend(folders, path) || folders.empty()) continue;
      any_ = true;
      size_t node = 0;  // the installation folder
      for (const std::u16string& name : folders)
        node = below_.try_emplace({node, Folded(name)}, below_.size() + 1).first->second;
    }
  }

  // True when folder is one of the listed folders or holds one of them.
  bool Holds(const Folders& folder) const {
    if (folder.empty()) return any_;
    size_t node = 0;
    for (const std::u16string& name : folder) {
      auto child = below_.find({node, Folded(name)});
      if (child == below_.end()) return false;
      node = child->second;
    }
    return true;
  }

 private:
  // A folder's number by its parent's number and its folded name; the
  // installation folder is 0.
  std::map<std::pair<size_t, std::u16string>, size_t> below_;
  bool any_ = false;
};

// Where a folder tree's walk happens, as far as its text tells.
struct TreeWalk {
  enum Place {
    kNotWalked,    // a path that stays relative or cannot be entered
    kInstallDir,   // the installation folder itself
    kBelowInstallDir,
    kSpecialFolder,  // a folder macro's folder (protected) or one the author names below it
    kOutside,        // above or beside the installation folder or a special folder, or any
                     // other absolute folder
  } place = kNotWalked;
  Folders folders;         // kBelowInstallDir: the names below the installation folder
  std::u16string written;  // kOutside: the folder as the entry writes it
  std::u16string pattern;
};

TreeWalk WalkOf(const std::u16string& tree) {
  TreeWalk walk;
  size_t cut = tree.rfind(u'\\');
  walk.pattern = cut == std::u16string::npos ? tree : tree.substr(cut + 1);
  std::u16string folder = cut == std::u16string::npos ? u"" : tree.substr(0, cut);
  bool special = false;
  if (tree.find(u'#') == std::u16string::npos) {
    // Joined to the installation folder; a drive there cannot be entered.
    if (tree.size() > 1 && tree[1] == u':') return walk;
  } else if (tree[0] != u'#') {
    // Macros inside a path: absolute as written, or left relative and never walked.
    bool absolute = (tree.size() > 2 && tree[1] == u':' && tree[2] == u'\\') ||
                    tree.rfind(u"\\\\", 0) == 0;
    for (const auto& token : Tokens(tree)) absolute = absolute && !IsKnownMacro(token);
    if (absolute) walk.place = TreeWalk::kOutside, walk.written = folder;
    return walk;
  } else {
    size_t close = tree.find(u'#', 1);
    std::u16string macro = tree.substr(0, close + 1);
    std::u16string rest = close == std::u16string::npos ? u"" : tree.substr(close + 1);
    // An unknown macro stays relative; a second folder macro makes a path
    // with a drive in its middle: neither is walked.
    if (close == std::u16string::npos || !IsKnownMacro(macro)) return walk;
    for (const auto& token : Tokens(rest))
      if (IsKnownMacro(token)) return walk;
    if (rest.empty() || rest[0] != u'\\') {
      // Text right after the macro's folder names a folder beside it, or
      // without a backslash of its own, the folder that holds it.
      walk.place = TreeWalk::kOutside;
      walk.pattern = rest.substr(rest.rfind(u'\\') + 1);
      walk.written = cut == std::u16string::npos ? macro + u"\\.." : folder;
      return walk;
    }
    special = !EqualFolded(macro, kInstallDirMacro);
    folder = folder.substr(macro.size());
  }
  if (!Descend(walk.folders, folder)) {
    walk.place = TreeWalk::kOutside;
    walk.written = tree.substr(0, cut);
  } else if (special) {
    walk.place = TreeWalk::kSpecialFolder;
  } else {
    walk.place = walk.folders.empty() ? TreeWalk::kInstallDir : TreeWalk::kBelowInstallDir;
  }
  return walk;
}

// A drive path (X:\...) or a network path (\\server\share...): the only
// folders that do not depend on the current folder, which for an uninstaller
// started from the system's list of programs is System32.
bool IsAbsolute(const std::u16string& path) {
  bool letter = path.size() > 2 && ((path[0] >= u'A' && path[0] <= u'Z') ||
                                    (path[0] >= u'a' && path[0] <= u'z'));
  return (letter && path[1] == u':' && path[2] == u'\\') || path.rfind(u"\\\\", 0) == 0;
}

constexpr const char* kSkipped = ": the uninstaller skips this entry";

// A file's or folder item's folder that a macro leads: the uninstaller expands
// its macros, and skips the entry unless the leading one is known (it would
// leave no absolute path).
bool IsMacroLed(const std::u16string& folder) { return !folder.empty() && folder[0] == u'#'; }

// The shortest a file's or folder item's folder can be as the uninstaller uses
// it: macros count only in a folder that a macro leads.
size_t ShortestFolder(const std::u16string& folder) {
  return IsMacroLed(folder) ? ShortestExpansion(folder) : folder.size();
}

// Registry paths. A path whose last backslash follows another one names a
// value; any other names a key, read without its leading and trailing
// backslashes, as the system reads it.
constexpr uint32_t kClassesRoot = 0x80000000u, kCurrentUser = 0x80000001u,
                   kLocalMachine = 0x80000002u;

bool IsKeyPath(const std::u16string& path) {
  size_t last = path.rfind(u'\\');
  return last == std::u16string::npos || last == 0 || path[last - 1] != u'\\';
}

std::vector<std::u16string> KeyNames(const std::u16string& path) {
  size_t first = path.find_first_not_of(u'\\');
  if (first == std::u16string::npos) return {};
  size_t end = path.find_last_not_of(u'\\') + 1;
  std::vector<std::u16string> names;
  for (size_t start = first;;) {
    size_t cut = path.find(u'\\', start);
    if (cut == std::u16string::npos || cut >= end) {
      names.push_back(path.substr(start, end - start));
      return names;
    }
    names.push_back(path.substr(start, cut - start));
    start = cut + 1;
  }
}

// The names of a key of HKCU or HKLM below Software, in either registry view
// (Software\Wow6432Node\... is the 32-bit view's Software). False for any other key.
bool BelowSoftware(uint32_t root, std::vector<std::u16string>& names) {
  if ((root != kCurrentUser && root != kLocalMachine) || names.empty() ||
      !EqualFolded(names[0], u"Software"))
    return false;
  names.erase(names.begin());
  if (names.size() > 1 && EqualFolded(names[0], u"Wow6432Node")) names.erase(names.begin());
  return true;
}

// True when names begin with the expected ones.
bool NamesLead(const std::vector<std::u16string>& names,
               std::initializer_list<const char16_t*> expected) {
  if (names.size() < expected.size()) return false;
  size_t i = 0;
  for (const char16_t* name : expected)
    if (!EqualFolded(names[i++], name)) return false;
  return true;
}

bool NamesAre(const std::vector<std::u16string>& names,
              std::initializer_list<const char16_t*> expected) {
  return names.size() == expected.size() && NamesLead(names, expected);
}

// Keys that other software keeps its settings in too: a name directly under
// HKCR (a file type, CLSID), and under HKCU or HKLM Software: Classes,
// Microsoft, Policies, Wow6432Node, a name below Classes, Microsoft\Windows,
// ...\CurrentVersion and its Uninstall, Run and RunOnce keys. An
// application's own key directly below Software is not among them.
bool IsSharedKey(uint32_t root, std::vector<std::u16string> names) {
  if (root == kClassesRoot) return names.size() == 1;
  if (!BelowSoftware(root, names)) return false;
  if (names.size() == 1) {
    for (const char16_t* shared : {u"Classes", u"Microsoft", u"Policies", u"Wow6432Node"})
      if (EqualFolded(names[0], shared)) return true;
    return false;
  }
  if (names.size() == 2 && EqualFolded(names[0], u"Classes")) return true;
  if (NamesAre(names, {u"Microsoft", u"Windows"}) ||
      NamesAre(names, {u"Microsoft", u"Windows", u"CurrentVersion"}))
    return true;
  if (names.size() != 4 || !NamesLead(names, {u"Microsoft", u"Windows", u"CurrentVersion"}))
    return false;
  for (const char16_t* shared : {u"Uninstall", u"Run", u"RunOnce"})
    if (EqualFolded(names[3], shared)) return true;
  return false;
}

// A key that lists a program in the system's list of programs.
bool IsUninstallEntry(uint32_t root, std::vector<std::u16string> names) {
  return BelowSoftware(root, names) && names.size() == 5 && !names[4].empty() &&
         NamesLead(names, {u"Microsoft", u"Windows", u"CurrentVersion", u"Uninstall"});
}

std::string RootName(uint32_t root) {
  return root == kClassesRoot ? "HKCR" : root == kCurrentUser ? "HKCU" : "HKLM";
}

std::string JoinNames(const std::vector<std::u16string>& names) {
  std::string text;
  for (const auto& name : names) text += (text.empty() ? "" : "\\") + Narrow(name);
  return text;
}

// Where arguments seem to begin in an unquoted command line: after a space
// that follows a program's name (".exe", ".com", ".bat", ".cmd") or that
// comes before an option ("/x", "-x"). npos when nothing looks like one.
size_t ArgumentsOf(const std::u16string& line) {
  auto endsWith = [&line](size_t end, const char16_t* extension) {
    std::u16string ext = extension;
    return end >= ext.size() && EqualFolded(line.substr(end - ext.size(), ext.size()), ext);
  };
  for (size_t space = line.find(u' '); space != std::u16string::npos;
       space = line.find(u' ', space + 1)) {
    size_t next = line.find_first_not_of(u' ', space);
    if (next == std::u16string::npos) break;
    bool program = false;
    for (const char16_t* extension : {u".exe", u".com", u".bat", u".cmd"})
      program = program || endsWith(space, extension);
    char16_t after = next + 1 < line.size() ? line[next + 1] : u' ';
    bool option = (line[next] == u'/' || line[next] == u'-') && after != u' ' && after != u'-';
    if (program || option) return next;
  }
  return std::u16string::npos;
}

bool HasWildcards(const std::u16string& pattern) {
  // '<' and '>' are forms of '*' and '?' to the NT family's file search.
  return pattern.find_first_of(u"*?<>") != std::u16string::npos;
}

class Lint {
 public:
  void Warn(std::string where, std::string text) {
    findings_.push_back({Finding::kWarning, std::move(where), std::move(text)});
  }
  void Error(std::string where, std::string text) {
    findings_.push_back({Finding::kError, std::move(where), std::move(text)});
  }

  void PathFits(const std::string& where, size_t length, const char* what) {
    if (length > kPathCapacity)
      Error(where, std::string(what) + " is at least " + std::to_string(length) +
                       " characters long and cannot fit the uninstaller's 260-character path "
                       "buffer; the entry would be skipped");
  }

  // Fields where the uninstaller expands no macro.
  void NoMacros(const std::string& where, const std::u16string& text, const char* kind) {
    for (const auto& token : Tokens(text))
      if (IsKnownMacro(token))
        Warn(where, Narrow(token) + " is not expanded in " + kind + "; it is used as written");
  }

  // A file's or folder item's folder: led by a known macro, its macros are
  // expanded; led by an unknown one, the entry is skipped (an error); any
  // other expands none. False for an entry the uninstaller skips.
  bool EntryFolderMacros(const std::string& where, const std::u16string& folder,
                         const char* kind) {
    if (!IsMacroLed(folder)) {
      NoMacros(where, folder, kind);
      return true;
    }
    std::vector<std::u16string> tokens = Tokens(folder);
    if (tokens.empty() || !IsKnownMacro(tokens[0])) {
      Error(where, "a folder that begins with an unknown macro" +
                       (tokens.empty() ? std::string() : " (" + Narrow(tokens[0]) + ")") +
                       " leaves no absolute path" + kSkipped);
      return false;
    }
    KnownMacros(where, folder);
    return true;
  }

  // Fields where macros are expanded.
  void KnownMacros(const std::string& where, const std::u16string& text) {
    for (const auto& token : Tokens(text))
      if (!IsKnownMacro(token))
        Warn(where, "unknown macro " + Narrow(token) + "; it stays in the path as written");
  }

  // The messages as the payload carries them, stock texts filled in.
  void Messages(const std::vector<std::u16string>& messages) {
    // Boxes that would come up without a caption or a text.
    constexpr struct {
      int index;
      const char* shows;
    } kShown[] = {{0, "every message box and dialog has an empty caption"},
                  {1, "the confirmation is an empty box with OK and Cancel"},
                  {7, "the error box for too little memory is empty"},
                  {8, "the error box for damaged uninstall data is empty"}};
    for (const auto& shown : kShown)
      if (static_cast<size_t>(shown.index) >= messages.size() || messages[shown.index].empty())
        Warn(std::string("messages.") + MessageRoleName(shown.index),
             std::string("empty: ") + shown.shows + "; write the message, or give \"application\" "
             "for the stock texts");
    for (size_t i = 0; i < messages.size(); ++i) {
      const std::u16string& text = messages[i];
      int index = static_cast<int>(i);
      const char* role = MessageRoleName(index);
      std::string where = std::string("messages.") + (role ? role : std::to_string(i));
      if (!role) {
        if (!text.empty()) Warn(where, "messages from index 16 up are not used");
        continue;
      }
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
        if (formats)
          Warn(where, "this message takes no argument; \"%s\" is shown as written");
        continue;
      }
      if (!formats && !text.empty() && (index == 9 || index == 10))
        Error(where, "the question does not name the file: put \"%s\" where its path goes, or "
                     "leave the message empty for no question");
      if (formats > 1)
        Warn(where, "only the first \"%s\" takes the argument; the others are shown as written");
      if (formats && others)
        Warn(where, "conversions other than \"%s\" and \"%%\" are shown as written");
      if (!formats && doubled)
        Warn(where, "without \"%s\" the message is not a format: \"%%\" is shown as two percent signs");
      if (text.size() > kFormattedCapacity)
        Warn(where, "the formatted message is cut at 1023 characters");
    }
  }

  void Files(const std::vector<FileItem>& files) {
    for (size_t i = 0; i < files.size(); ++i) {
      const FileItem& file = files[i];
      std::string where = Element("files", i);
      NoMacros(where + ".name", file.name, "file entries");
      if (file.flags & 0xF0)
        Warn(where + ".flags", "flag bits above check-in-use are ignored by the uninstaller");
      if (!EntryFolderMacros(where + ".folder", file.folder, "file entries")) continue;
      // A folder that begins with a dot is the installation folder or below it.
      if ((file.folder.empty() || (file.folder[0] != u'.' && !IsMacroLed(file.folder))) &&
          !IsAbsolute(file.folder)) {
        Error(where + ".folder", std::string("neither relative to the installation folder (.\\...) "
                                             "nor absolute (X:\\... or \\\\server\\share)") +
                                     kSkipped);
        continue;
      }
      size_t length;
      bool endsInBackslash;
      if (!file.folder.empty() && file.folder[0] == u'.') {
        // Relative: the installation folder (ending in a backslash), then the rest after ".\".
        bool rest = file.folder.size() > 1 && file.folder[1] == u'\\';
        length = kShortestFolder + (rest ? file.folder.size() - 2 : 0);
        endsInBackslash = rest ? file.folder.back() == u'\\' : true;
      } else {
        length = ShortestFolder(file.folder);
        endsInBackslash = !file.folder.empty() && file.folder.back() == u'\\';
        if (file.name.empty() && !IsMacroLed(file.folder) && length <= kShortestFolder)
          Warn(where + ".folder", "a drive root is protected and never removed");
      }
      if (!file.name.empty()) length += (endsInBackslash ? 0 : 1) + file.name.size();
      PathFits(where, length, "the file's path");
    }
  }

  void FolderItems(const std::vector<FolderItem>& items) {
    for (size_t i = 0; i < items.size(); ++i) {
      const FolderItem& item = items[i];
      std::string where = Element("folder-items", i);
      NoMacros(where + ".item", item.item, "folder items");
      bool anchored = true;
      for (auto [field, folder] : {std::pair{".folder", &item.folder},
                                   std::pair{".second-folder", &item.secondFolder}}) {
        if (!EntryFolderMacros(where + field, *folder, "folder items")) {
          anchored = false;
          continue;
        }
        if (IsAbsolute(*folder) || IsMacroLed(*folder) ||
            (folder == &item.secondFolder && folder->empty()))
          continue;
        Error(where + field, std::string("not absolute (X:\\... or \\\\server\\share)") + kSkipped);
        anchored = false;
      }
      if (!anchored) continue;
      PathFits(where + ".folder", ShortestFolder(item.folder), "the folder");
      PathFits(where + ".second-folder", ShortestFolder(item.secondFolder), "the second folder");
      if (!item.item.empty()) {
        bool slash = !item.folder.empty() && item.folder.back() == u'\\';
        PathFits(where + ".item", ShortestFolder(item.folder) + (slash ? 0 : 1) + item.item.size(),
                 "the item's path");
      }
      for (auto [field, folder] : {std::pair{".folder", &item.folder},
                                   std::pair{".second-folder", &item.secondFolder}}) {
        if (folder->empty()) continue;
        if (folder->size() <= kShortestFolder) {
          Warn(where + field, "a drive root is protected: the entry removes no folder");
          continue;
        }
        // Climb as the removal does: cut at the last backslash, depth times.
        std::u16string climb = *folder;
        for (unsigned level = 0; level < item.depth; ++level) {
          size_t cut = climb.rfind(u'\\');
          if (cut == std::u16string::npos) break;
          climb.resize(cut);
          if (climb.size() <= kShortestFolder) {
            Warn(where + ".depth", "depth " + std::to_string(item.depth) +
                                       " climbs to the drive root, which is never removed");
            break;
          }
        }
      }
    }
  }

  void Registry(const std::vector<RegistryItem>& registry) {
    bool uninstallEntry = false;
    for (size_t i = 0; i < registry.size(); ++i) {
      const RegistryItem& item = registry[i];
      std::string where = Element("registry", i);
      if (item.root < 0x80000000u || item.root > 0x80000006u)
        Warn(where + ".root", "not a predefined registry root");
      if (item.path.size() > kRegistryPathLimit)
        Warn(where + ".path", "longer than 519 characters, the limit of a registry entry");
      if (!IsKeyPath(item.path)) continue;
      std::vector<std::u16string> names = KeyNames(item.path);
      if (names.empty() || NamesAre(names, {u"Software"}) || NamesAre(names, {u"System"})) {
        Warn(where + ".path", "an empty path, Software and System are never removed");
        continue;
      }
      uninstallEntry = uninstallEntry || IsUninstallEntry(item.root, names);
      if (IsSharedKey(item.root, names))
        Warn(where + ".path", "removes " + RootName(item.root) + "\\" + JoinNames(names) +
                                  " with all below it, a key where other software keeps its "
                                  "settings too; list the application's own key below it");
    }
    if (!uninstallEntry)
      Warn("registry", "no entry removes the application's uninstall key (HKLM or HKCU "
                       "Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\<name>): "
                       "the program would stay in the system's list of programs");
  }

  // A tree with wildcards in a folder that the manifest cannot show the
  // installer created: what else is in it goes too.
  void OthersFiles(const std::string& where, const std::u16string& tree,
                   const InstallerFolders& listed) {
    TreeWalk walk = WalkOf(tree);
    if (!HasWildcards(walk.pattern)) return;
    const std::string deletes = "deletes every file matching \"" + Narrow(walk.pattern) + "\" in ";
    const std::string instead =
        "list the application's files instead (uninstall-builder scan writes them), or keep the "
        "tree to a subfolder the installer creates and lists";
    switch (walk.place) {
      case TreeWalk::kInstallDir:
        Warn(where, deletes + "the installation folder and all its subfolders: if the user "
                              "installed into a folder that already held files (such as "
                              "D:\\Games), those go too; " + instead + ", such as \"logs\\" +
                        Narrow(walk.pattern) + "\" with a files entry for \".\\logs\"");
        break;
      case TreeWalk::kBelowInstallDir: {
        if (listed.Holds(walk.folders)) break;
        std::string folder = ".";
        for (const auto& name : walk.folders) folder += "\\" + Narrow(name);
        Warn(where, deletes + "\"" + folder + "\" and all its subfolders, but no files entry "
                    "shows that the installer creates that folder: if the user installed into a "
                    "folder that already held a folder of that name, the files in it go too; add "
                    "a files entry for \"" + folder + "\" (uninstall-builder scan of the staged "
                    "application lists the folder or its files), or list the application's "
                    "files instead");
        break;
      }
      case TreeWalk::kOutside:
        Warn(where, deletes + "\"" + Narrow(walk.written) + "\" and all its subfolders, a folder "
                    "outside the installation folder that the manifest cannot show the installer "
                    "created: whatever the user or other programs keep there goes too; " + instead);
        break;
      default:
        break;
    }
  }

  void FolderTrees(const std::vector<std::u16string>& trees, const std::vector<FileItem>& files) {
    InstallerFolders listed(files);
    for (size_t i = 0; i < trees.size(); ++i) {
      const std::u16string& tree = trees[i];
      std::string where = Element("folder-trees", i);
      OthersFiles(where, tree, listed);
      if (tree.find(u'#') == std::u16string::npos) {
        if ((tree.size() > 1 && tree[1] == u':') || tree[0] == u'\\')
          Warn(where, "an entry without a macro is relative to the installation folder, "
                      "so this absolute path names a folder inside it");
        PathFits(where, kShortestFolder + tree.size(), "the entry's path");
        continue;
      }
      KnownMacros(where, tree);
      PathFits(where, ShortestExpansion(tree), "the entry's path");
      size_t cut = tree.rfind(u'\\');
      if (cut == std::u16string::npos) continue;
      std::u16string folder = tree.substr(0, cut);
      while (!folder.empty() && folder.back() == u'\\') folder.pop_back();
      if (IsFolderMacro(folder))
        Warn(where, Narrow(folder) + " is a protected folder: the entry removes nothing");
    }
  }

  // The pre-uninstall command as the uninstaller reads it: after one opening
  // quote and spaces, a macro has the command's macros expanded; anything else
  // is joined to the installation folder. A quoted program takes what follows
  // its closing quote as arguments; an unquoted line is all program.
  void Command(const std::u16string& command) {
    const std::string where = "settings.command";
    if (command.empty()) return;
    const bool quoted = command[0] == u'"';
    const size_t at = command.find_first_not_of(u' ', quoted ? 1 : 0);
    const std::u16string rest = at == std::u16string::npos ? u"" : command.substr(at);
    if (!rest.empty() && rest[0] == u'#') {
      KnownMacros(where, command);
      if (ShortestExpansion(command) > kCommandLineCapacity)
        Error(where, "the expanded command cannot fit the uninstaller's 527-character command "
                     "line; it would not be run");
    } else {
      if (IsAbsolute(rest) || (rest.size() > 1 && rest[1] == u':'))
        Error(where, "an absolute path without a macro is joined to the installation folder, so "
                     "the program is never found; begin the command with a macro such as "
                     "#System# or #InstallDir#");
      for (const auto& token : Tokens(command))
        if (IsKnownMacro(token))
          Warn(where, Narrow(token) + " is not expanded: macros are expanded only in a command "
                      "that begins with one (after an opening quote)");
      size_t length = (quoted ? 1 : 0) + kShortestFolder + rest.size();
      if (length > kPathCapacity)
        Error(where, "joined to the installation folder, the command is at least " +
                         std::to_string(length) + " characters long and cannot fit the "
                         "uninstaller's 260-character path buffer; it would not be run");
    }
    if (quoted && command.find(u'"', 1) == std::u16string::npos) {
      Warn(where, "the opening quote is not closed, so the whole line is taken as the program's "
                  "path, quote included");
    } else if (!quoted) {
      size_t arguments = ArgumentsOf(rest);
      if (arguments != std::u16string::npos)
        Warn(where, "the command is not quoted, so the whole line is taken as the program's "
                    "path, \"" + Narrow(rest.substr(arguments)) + "\" included; put the "
                    "program in double quotes to give it arguments");
    }
  }

  void SettingsBlock(const Settings& settings) {
    Command(settings.command);
    PathFits("settings.page", settings.page.size(), "the page");
    if (settings.waitForCommand && settings.command.empty())
      Warn("settings.wait-for-command", "has no effect without a command");
  }

  std::vector<Finding> findings_;
};

}  // namespace

std::vector<Finding> CheckManifest(const Manifest& manifest) {
  Lint lint;
  const bool knownLanguage = FindStockLanguage(LanguageOf(manifest)) != nullptr;
  if (!knownLanguage)
    lint.Error("language", "unknown language \"" + manifest.language + "\"; the stock texts are "
                           "in " + StockLanguageTags() + " (a tag such as \"de-AT\" takes those "
                           "of its primary language)");
  else if (!manifest.language.empty() && manifest.application.empty())
    lint.Warn("language", "has no effect without \"application\": no stock texts are filled in");
  lint.Messages(knownLanguage ? PayloadMessages(manifest) : manifest.messages);
  lint.Files(manifest.files);
  lint.FolderItems(manifest.folderItems);
  lint.Registry(manifest.registry);
  lint.FolderTrees(manifest.folderTrees, manifest.files);
  if (manifest.settings) lint.SettingsBlock(*manifest.settings);
  CheckScope(manifest, lint.findings_);
  return lint.findings_;
}

namespace {

// The part of a manifest whose fields a finding weighs together: a list's
// entry ("files[2]"), the settings, or the field itself (a message, a whole
// list such as "registry").
std::string PartOf(const std::string& location) {
  size_t bracket = location.find(']');
  if (bracket != std::string::npos) return location.substr(0, bracket + 1);
  if (location.rfind("settings", 0) == 0) return "settings";
  return location;
}

// The parts with a field left unread, by which CheckManifestText leaves out
// the findings that may come from one: a finding whose part is such a part, a
// whole list ("files") one of whose entries is ("files[2]"), or a field of
// such a part ("messages.caption" when "messages" was left unread).
class UnreadParts {
 public:
  explicit UnreadParts(const std::vector<ManifestProblem>& problems) {
    for (const ManifestProblem& problem : problems) {
      if (!problem.valueLost) continue;
      std::string part = PartOf(problem.location);
      for (size_t open = part.find('['); open != std::string::npos; open = part.find('[', open + 1))
        parts_.insert(part.substr(0, open));
      parts_.insert(std::move(part));
    }
  }
  bool Unsure(const std::string& finding) const {
    if (parts_.count(PartOf(finding))) return true;
    size_t dot = finding.find('.');
    return dot != std::string::npos && parts_.count(finding.substr(0, dot)) != 0;
  }

 private:
  std::set<std::string> parts_;
};

}  // namespace

CheckedManifest CheckManifestText(const std::string& json) {
  std::vector<ManifestProblem> problems;
  CheckedManifest checked;
  checked.manifest = ParseManifest(json, problems);
  for (const ManifestProblem& problem : problems)
    checked.findings.push_back({Finding::kError, problem.location, problem.text});
  UnreadParts unread(problems);
  for (Finding& finding : CheckManifest(checked.manifest))
    if (!unread.Unsure(finding.location)) checked.findings.push_back(std::move(finding));
  return checked;
}

}  // namespace builder
