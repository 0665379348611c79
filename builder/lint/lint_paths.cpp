// The lint of file entries and folder items: anchoring, lengths, protected
// folders, and absolute paths of this machine that a macro names on every one.
#include <algorithm>
#include <utility>

#include "builder/lint/lint_rules.h"
#include "builder/lint/lint_scope.h"
#include "builder/manifest/tree_parents.h"

namespace builder {
namespace {

// Folders below a drive root that a macro names on every machine, by their
// names ("*" is any one name, such as a user's); the longest match wins.
struct MacroFolder {
  std::vector<std::u16string> names;
  const char16_t* macro;
};

const std::vector<MacroFolder>& MacroFolders() {
  static const std::vector<MacroFolder> folders = {
      {{u"Windows"}, u"#Windows#"},
      {{u"Windows", u"System32"}, u"#System#"},
      // The x86 uninstaller's system folder on 64-bit Windows.
      {{u"Windows", u"SysWOW64"}, u"#System#"},
      {{u"Program Files"}, u"#Program Files#"},
      {{u"Program Files (x86)"}, u"#Program Files#"},
      {{u"Program Files", u"Common Files"}, u"#CommonFiles#"},
      {{u"Program Files (x86)", u"Common Files"}, u"#CommonFiles#"},
      {{u"ProgramData"}, u"#AllUsersAppData#"},
      {{u"ProgramData", u"Microsoft", u"Windows", u"Start Menu"}, u"#AllUsersStartMenu#"},
      {{u"ProgramData", u"Microsoft", u"Windows", u"Start Menu", u"Programs"},
       u"#AllUsersPrograms#"},
      {{u"Users", u"Public", u"Desktop"}, u"#AllUsersDesktop#"},
      {{u"Users", u"Public", u"Documents"}, u"#AllUsersDocuments#"},
      {{u"Users", u"*"}, u"#UserDir#"},
      {{u"Users", u"*", u"Desktop"}, u"#Desktop#"},
      {{u"Users", u"*", u"Documents"}, u"#MyDocuments#"},
      {{u"Users", u"*", u"AppData", u"Roaming"}, u"#AppData#"},
      {{u"Users", u"*", u"AppData", u"Local"}, u"#LocalAppData#"},
      {{u"Users", u"*", u"AppData", u"Local", u"Temp"}, u"#TempDir#"},
      {{u"Users", u"*", u"AppData", u"Roaming", u"Microsoft", u"Windows", u"Start Menu"},
       u"#StartMenu#"},
      {{u"Users", u"*", u"AppData", u"Roaming", u"Microsoft", u"Windows", u"Start Menu",
        u"Programs"},
       u"#Programs#"},
  };
  return folders;
}

}  // namespace

std::u16string WithMacro(const std::u16string& folder) {
  bool drive = folder.size() > 2 && folder[1] == u':' && folder[2] == u'\\';
  if (!drive) return u"";
  std::vector<std::u16string> names;
  for (size_t start = 3; start < folder.size();) {
    size_t cut = folder.find(u'\\', start);
    if (cut == std::u16string::npos) cut = folder.size();
    if (cut > start) names.push_back(folder.substr(start, cut - start));
    start = cut + 1;
  }
  const MacroFolder* best = nullptr;
  for (const MacroFolder& known : MacroFolders()) {
    if (known.names.size() > names.size() || (best && best->names.size() >= known.names.size()))
      continue;
    bool match = true;
    for (size_t i = 0; match && i < known.names.size(); ++i)
      match = known.names[i] == u"*" || EqualFolded(known.names[i], names[i]);
    if (match) best = &known;
  }
  if (!best) return u"";
  std::u16string written = best->macro;
  for (size_t i = best->names.size(); i < names.size(); ++i) written += u"\\" + names[i];
  return written;
}

std::u16string TypicalFolder(const std::u16string& macro) {
  for (const MacroFolder& known : MacroFolders()) {
    if (!EqualFolded(known.macro, macro)) continue;
    std::u16string folder = u"C:";
    for (const std::u16string& name : known.names) folder += u"\\" + (name == u"*" ? u"<user>" : name);
    return folder;
  }
  return u"";
}

namespace {

// The names of a path below its head, "." and empty ones dropped, ".."
// climbing; above counts the climbs past the head.
struct Resolved {
  std::vector<std::u16string> names;
  size_t above = 0;
  bool dots = false;  // a "." or ".." name was there
};

Resolved ResolveNames(const std::u16string& path) {
  Resolved resolved;
  for (size_t start = 0; start <= path.size();) {
    size_t end = start;
    while (end < path.size() && !IsSeparator(path[end])) ++end;
    std::u16string name = path.substr(start, end - start);
    if (name == u"." || name == u"..") resolved.dots = true;
    if (name == u"..") {
      if (resolved.names.empty())
        ++resolved.above;
      else
        resolved.names.pop_back();
    } else if (!name.empty() && name != u".") {
      resolved.names.push_back(name);
    }
    start = end + 1;
  }
  return resolved;
}

std::u16string Joined(std::u16string head, const std::vector<std::u16string>& names) {
  for (const std::u16string& name : names) head += u"\\" + name;
  return head;
}

// The macro form of an absolute folder when one names it, else the folder.
std::u16string Written(const std::u16string& folder) {
  std::u16string written = WithMacro(folder);
  return written.empty() ? folder : written;
}

// The folder that a folder led by a macro or a drive names once its "." and
// ".." are resolved, written with a macro where one names it; empty for any
// other folder. A climb above a macro's folder is resolved where that folder
// is on a typical machine, which typical is then set to.
std::u16string ClimbTarget(const std::u16string& folder, std::u16string* typical = nullptr) {
  std::u16string head;
  if (IsMacroLed(folder))
    head = LeadingMacro(folder);
  else if (folder.size() > 2 && folder[1] == u':' && IsSeparator(folder[2]))
    head = folder.substr(0, 2);
  else
    return u"";
  Resolved resolved = ResolveNames(folder.substr(head.size()));
  if (resolved.above == 0 || head.size() == 2) {
    std::u16string target = Joined(head, resolved.names);
    return head.size() == 2 ? Written(target.size() == 2 ? target + u"\\" : target) : target;
  }
  // Above the macro's folder: where that is depends on the machine; name it
  // on a typical one.
  std::u16string where = TypicalFolder(head);
  if (where.empty()) return u"";
  if (typical) *typical = where;
  Resolved up = ResolveNames(where.substr(2));
  for (size_t i = 0; i < resolved.above && !up.names.empty(); ++i) up.names.pop_back();
  up.names.insert(up.names.end(), resolved.names.begin(), resolved.names.end());
  return Written(up.names.empty() ? u"C:\\" : Joined(u"C:", up.names));
}

// A folder led by a macro or a drive that holds "." or "..": the uninstaller
// resolves it as the system does, so the entry names another folder than the
// one it reads as. Warns with the folder it resolves to.
void Climbs(Lint& lint, const std::string& where, const std::u16string& folder) {
  if (!IsMacroLed(folder) && !(folder.size() > 2 && folder[1] == u':' && IsSeparator(folder[2])))
    return;
  const std::u16string head = IsMacroLed(folder) ? LeadingMacro(folder) : folder.substr(0, 2);
  if (!ResolveNames(folder.substr(head.size())).dots) return;
  std::u16string typical;
  std::u16string target = ClimbTarget(folder, &typical);
  if (target.empty()) return;
  std::string text = "\"" + Narrow(folder) + "\" holds \".\" or \"..\", which the uninstaller "
                     "resolves as the system does: it names \"" + Narrow(target) + "\"";
  if (!typical.empty())
    text += " where " + Narrow(head) + " is " + Narrow(typical) + ", and another folder elsewhere";
  lint.Warn(where, text + "; write the folder it means", Narrow(target));
}

// "\\?\", "\\.\", an administrative share ("\\host\C$\...") and a volume name
// ("\\?\Volume{...}\") reach a folder by another way than the name a reviewer
// knows it by, past the checks of its path.
void DevicePath(Lint& lint, const std::string& where, const std::u16string& path) {
  std::u16string folded = Folded(path), rest;
  const char* form = nullptr;
  if (folded.rfind(u"\\\\?\\volume{", 0) == 0 || folded.rfind(u"\\\\.\\volume{", 0) == 0) {
    form = "a volume name";
  } else if (folded.rfind(u"\\\\?\\", 0) == 0 || folded.rfind(u"\\\\.\\", 0) == 0) {
    form = folded[2] == u'?' ? "a \\\\?\\ path" : "a device path (\\\\.\\)";
    rest = path.substr(4);
    if (folded.rfind(u"unc\\", 4) == 4) rest = u"\\" + path.substr(7);
  } else if (folded.rfind(u"\\\\", 0) == 0) {
    size_t host = path.find(u'\\', 2);
    if (host == std::u16string::npos) return;
    size_t share = std::min(path.find(u'\\', host + 1), path.size());
    if (share - host == 3 && path[share - 1] == u'$') {
      form = "an administrative share";
      rest = path.substr(host + 1, 1) + u":" + path.substr(share);
      if (rest.size() == 2) rest += u"\\";
    } else if (share - host > 1 && path[share - 1] == u'$') {
      form = "an administrative share";
    }
  }
  if (!form) return;
  std::u16string suggestion = rest.empty() ? u"" : Written(rest);
  lint.Warn(where, "\"" + Narrow(path) + "\" is " + form + ", which reaches a folder by another "
                   "name than a reader knows it by; write the path or a macro",
            Narrow(suggestion));
}

// Where installations go in the manifest's scope: the installation folder is
// taken to be a folder below this one when a folder climbs out of it.
const char16_t* InstallationsFolder(const Lint& lint) {
  return lint.userScope ? u"#LocalAppData#\\Programs" : u"#Program Files#";
}

// The folder that a folder relative to the installation folder names when it
// climbs out of it ("..\\Shared", ".\\..\\.."), for an installation folder
// one level below where installations go in the manifest's scope, written
// with a macro where one names it; empty when it stays inside. The
// installation folder is known only on the user's machine, so this is where
// the entry's folder most likely is, and what to write instead.
std::u16string BesideInstallation(const Lint& lint, const std::u16string& folder) {
  Resolved resolved = ResolveNames(folder.substr(folder.size() > 1 && folder[1] == u'\\' ? 2 : 0));
  if (resolved.above == 0) return u"";
  std::u16string climbed = std::u16string(InstallationsFolder(lint)) + u"\\<application>";
  for (size_t i = 0; i < resolved.above; ++i) climbed += u"\\..";
  for (const std::u16string& name : resolved.names) climbed += u"\\" + name;
  return ClimbTarget(climbed);
}

// The folder and the name that a file's or folder item's name with folders in
// it ("..\\..\\evil.txt") stands for, as check accepts them; an empty folder
// when there is none to write.
std::pair<std::u16string, std::u16string> SplitName(const Lint& lint, const std::u16string& folder,
                                                    const std::u16string& name) {
  size_t cut = name.find_last_of(u"\\/");
  std::u16string last = cut == std::u16string::npos ? name : name.substr(cut + 1);
  if (cut == std::u16string::npos || last.empty() || last == u"." || last == u"..") return {};
  std::u16string joined = folder + u"\\" + name.substr(0, cut);
  if (!folder.empty() && folder[0] == u'.' && (folder.size() == 1 || folder[1] == u'\\')) {
    Resolved resolved = ResolveNames(joined.substr(1));
    if (resolved.above) return {BesideInstallation(lint, joined), last};
    return {Joined(u".", resolved.names), last};
  }
  return {ClimbTarget(joined), last};
}

// A file's or folder item's name is one name: a separator or a "." or ".."
// name would reach another folder.
bool OneName(Lint& lint, const std::string& where, const std::u16string& folder,
             const std::u16string& name, const char* kind) {
  bool separator = false;
  for (char16_t c : name) separator = separator || IsSeparator(c);
  if (!separator && name != u"." && name != u"..") {
    lint.VisibleName(where, name);
    return true;
  }
  auto [meant, last] = SplitName(lint, folder, name);
  lint.Error(where, std::string("\"") + Narrow(name) + "\": " + kind + " is one name, without "
                    "\"\\\", \"/\", \".\" or \"..\"; put the folders in the folder field" +
                    (meant.empty() ? std::string()
                                   : ": folder \"" + Narrow(meant) + "\" and name \"" +
                                         Narrow(last) + "\"") +
                    kSkipped);
  return false;
}

void MachinePath(Lint& lint, const std::string& where, const std::u16string& folder) {
  std::u16string written = WithMacro(folder);
  if (written.empty()) return;
  // In scope "user" a machine folder is an error whose advice names the
  // user's folder instead: a macro for it would be advice that leaves one.
  if (lint.userScope && IsMachineFolder(written)) return;
  lint.Warn(where, "\"" + Narrow(folder) + "\" is where that folder is on one machine; write \"" +
                       Narrow(written) + "\": the uninstaller finds the folder on the user's "
                       "machine (another drive, user name, language or registry view)",
            Narrow(written));
}

void Files(Lint& lint, const std::vector<FileItem>& files) {
  for (size_t i = 0; i < files.size(); ++i) {
    const FileItem& file = files[i];
    std::string where = Element("files", i);
    if (!OneName(lint, where + ".name", file.folder, file.name, "a file entry's name")) continue;
    lint.NoMacros(where + ".name", file.name, "file entries");
    lint.VisibleName(where + ".folder", file.folder);
    DevicePath(lint, where + ".folder", file.folder);
    if (file.flags & 0xF0)
      lint.Warn(where + ".flags", "flag bits above check-in-use are ignored by the uninstaller");
    if (!lint.EntryFolderMacros(where + ".folder", file.folder, "file entries")) continue;
    // A folder that begins with a dot is the installation folder or below it.
    if ((file.folder.empty() || (file.folder[0] != u'.' && !IsMacroLed(file.folder))) &&
        !IsAbsolute(file.folder)) {
      lint.Error(where + ".folder", std::string("neither relative to the installation folder "
                                                "(.\\...) nor absolute (X:\\... or "
                                                "\\\\server\\share)") + kSkipped);
      continue;
    }
    // "." or ".\...": another name that begins with a dot ("..\x") is never
    // taken for a folder of the installation.
    if (file.folder.size() > 1 && file.folder[0] == u'.' && file.folder[1] != u'\\') {
      lint.Error(where + ".folder", std::string("begins with '.' but is neither \".\" nor "
                                                "\".\\...\": \".\\\" is the installation folder "
                                                "and \".\\sub\" a folder in it; a folder beside or "
                                                "above it is written absolute or with a macro") +
                                        kSkipped,
                 Narrow(BesideInstallation(lint, file.folder)));
      continue;
    }
    Folders below;
    if (file.folder.size() > 1 && file.folder[0] == u'.' && !Descend(below, file.folder.substr(2))) {
      std::u16string beside = BesideInstallation(lint, file.folder);
      lint.Warn(where + ".folder", "\"..\" leaves the installation folder: the uninstaller "
                                   "resolves it as the system does, to a folder beside or above "
                                   "it, known only on the user's machine; write that folder "
                                   "absolute or with a macro" +
                                   (beside.empty() ? std::string() : ", such as \"" +
                                    Narrow(beside) + "\" for an installation folder in " +
                                    Narrow(InstallationsFolder(lint))),
                Narrow(beside));
    }
    if (file.folder.empty() || file.folder[0] != u'.') Climbs(lint, where + ".folder", file.folder);
    size_t length;
    bool endsInBackslash;
    if (!file.folder.empty() && file.folder[0] == u'.') {
      // Relative: the installation folder (ending in a backslash), then the rest after ".\".
      bool rest = file.folder.size() > 1 && file.folder[1] == u'\\';
      length = kShortestFolder + (rest ? file.folder.size() - 2 : 0);
      endsInBackslash = rest ? file.folder.back() == u'\\' : true;
    } else {
      length = IsMacroLed(file.folder) ? ShortestExpansion(file.folder) : file.folder.size();
      endsInBackslash = !file.folder.empty() && file.folder.back() == u'\\';
      if (file.name.empty() && !IsMacroLed(file.folder) && length <= kShortestFolder)
        lint.Warn(where + ".folder", "a drive root is protected and never removed");
      MachinePath(lint, where + ".folder", file.folder);
      // A folder entry of a folder the uninstaller never removes.
      AnchoredFolder anchored;
      if (file.name.empty() &&
          EntryFolder(IsAbsolute(file.folder) ? WithMacro(file.folder) : file.folder, anchored) &&
          IsProtectedFolder(anchored))
        lint.Warn(where + ".folder", "\"" + Narrow(file.folder) + "\" is a protected folder: the "
                                     "entry removes nothing");
    }
    if (!file.name.empty()) length += (endsInBackslash ? 0 : 1) + file.name.size();
    lint.PathFits(where, length, "the file's path");
  }
}

// The shortest a folder item's folder can be: macros count only in a folder
// that a macro leads.
size_t ShortestFolder(const std::u16string& folder) {
  return IsMacroLed(folder) ? ShortestExpansion(folder) : folder.size();
}

void FolderItems(Lint& lint, const std::vector<FolderItem>& items) {
  for (size_t i = 0; i < items.size(); ++i) {
    const FolderItem& item = items[i];
    std::string where = Element("folder-items", i);
    if (!item.item.empty() && !OneName(lint, where + ".item", item.folder, item.item, "a folder item's item"))
      continue;
    lint.NoMacros(where + ".item", item.item, "folder items");
    const std::pair<const char*, const std::u16string*> folders[] = {
        {".folder", &item.folder}, {".second-folder", &item.secondFolder}};
    bool anchored = true;
    for (auto [field, folder] : folders) {
      lint.VisibleName(where + field, *folder);
      DevicePath(lint, where + field, *folder);
      Climbs(lint, where + field, *folder);
      if (!lint.EntryFolderMacros(where + field, *folder, "folder items")) {
        anchored = false;
        continue;
      }
      if (IsAbsolute(*folder) || IsMacroLed(*folder) ||
          (folder == &item.secondFolder && folder->empty()))
        continue;
      lint.Error(where + field, std::string("not absolute (X:\\... or \\\\server\\share)") + kSkipped);
      anchored = false;
    }
    if (!anchored) continue;
    lint.PathFits(where + ".folder", ShortestFolder(item.folder), "the folder");
    lint.PathFits(where + ".second-folder", ShortestFolder(item.secondFolder), "the second folder");
    if (!item.item.empty()) {
      bool slash = !item.folder.empty() && item.folder.back() == u'\\';
      lint.PathFits(where + ".item",
                    ShortestFolder(item.folder) + (slash ? 0 : 1) + item.item.size(),
                    "the item's path");
    }
    for (auto [field, folder] : folders) {
      if (folder->empty()) continue;
      if (folder->size() <= kShortestFolder) {
        lint.Warn(where + field, "a drive root is protected: the entry removes no folder");
        continue;
      }
      MachinePath(lint, where + field, *folder);
      // Climb as the removal does: cut at the last backslash, depth times.
      std::u16string climb = *folder;
      for (unsigned level = 0; level < item.depth; ++level) {
        size_t cut = climb.rfind(u'\\');
        if (cut == std::u16string::npos) break;
        climb.resize(cut);
        if (climb.size() <= kShortestFolder) {
          lint.Warn(where + ".depth", "depth " + std::to_string(item.depth) +
                                          " climbs to the drive root, which is never removed");
          break;
        }
      }
    }
  }
}

}  // namespace

void LintPaths(Lint& lint, const Manifest& manifest) {
  Files(lint, manifest.files);
  FolderItems(lint, manifest.folderItems);
}

}  // namespace builder
