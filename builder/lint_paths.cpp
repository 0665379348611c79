// The lint of file entries and folder items: anchoring, lengths, protected
// folders, and absolute paths of this machine that a macro names on every one.
#include <utility>

#include "builder/lint_rules.h"
#include "builder/tree_parents.h"

namespace builder {
namespace {

// Folders below a drive root that a macro names on every machine, by their
// names ("*" is any one name, such as a user's); the longest match wins.
struct MacroFolder {
  // One entry per path level below the drive root, in order, so {"Users", "*", "Desktop"} needs
  // three levels.
  std::vector<std::u16string> names;
  const char16_t* macro;
};

// WithMacro keeps the first of two matches of equal length, so the order counts where "*" overlaps
// a fixed name: C:\Users\Public\Desktop matches both {"Users", "Public", "Desktop"} and {"Users",
// "*", "Desktop"}, and gives #AllUsersDesktop# only because the Public row stands first. Keep
// fixed names above the "*" rows of the same length.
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

// Splits the path into names, finds the longest row of MacroFolders that leads them and writes the
// remaining names after its macro. Only "X:\..." can match; a share, a relative or a macro-led
// folder gives an empty result, and so does a bare drive root, which has no names.
std::u16string WithMacro(const std::u16string& folder) {
  bool drive = folder.size() > 2 && folder[1] == u':' && folder[2] == u'\\';
  if (!drive) return u"";
  std::vector<std::u16string> names;
  for (size_t start = 3; start < folder.size();) {
    size_t cut = folder.find(u'\\', start);
    if (cut == std::u16string::npos) cut = folder.size();
    // Empty names are dropped, so doubled and trailing backslashes do not hinder a match, and they
    // are gone from the result: "C:\Windows\\x\" becomes "#Windows#\x".
    if (cut > start) names.push_back(folder.substr(start, cut - start));
    start = cut + 1;
  }
  const MacroFolder* best = nullptr;
  for (const MacroFolder& known : MacroFolders()) {
    // A row longer than the path cannot lead it, and the size test also keeps names[i] in range
    // below. A row no longer than the best so far cannot replace it.
    if (known.names.size() > names.size() || (best && best->names.size() >= known.names.size()))
      continue;
    bool match = true;
    for (size_t i = 0; match && i < known.names.size(); ++i)
      match = known.names[i] == u"*" || EqualFolded(known.names[i], names[i]);
    if (match) best = &known;
  }
  if (!best) return u"";
  std::u16string written = best->macro;
  // For C:\Users\x\Desktop\y the best row has three names, so only "y" is appended and the user's
  // name vanishes into the macro: "#Desktop#\y".
  for (size_t i = best->names.size(); i < names.size(); ++i) written += u"\\" + names[i];
  return written;
}

namespace {

void MachinePath(Lint& lint, const std::string& where, const std::u16string& folder) {
  std::u16string written = WithMacro(folder);
  if (written.empty()) return;
  lint.Warn(where, "\"" + Narrow(folder) + "\" is where that folder is on one machine; write \"" +
                       Narrow(written) + "\": the uninstaller finds the folder on the user's "
                       "machine (another drive, user name, language or registry view)");
}

// A check that finds the entry would be skipped ends with continue, so such an entry gets no
// further findings on its length or protection. The later steps rely on the shapes these checks
// let through.
void Files(Lint& lint, const std::vector<FileItem>& files) {
  for (size_t i = 0; i < files.size(); ++i) {
    const FileItem& file = files[i];
    std::string where = Element("files", i);
    lint.NoMacros(where + ".name", file.name, "file entries");
    // Tests bits 0x10 to 0x80: flags of 0x0F pass, 0x11 is warned about.
    if (file.flags & 0xF0)
      lint.Warn(where + ".flags", "flag bits above check-in-use are ignored by the uninstaller");
    // On false, EntryFolderMacros has already added the error, so nothing more is reported here.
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
                                                "\".\\...\": write .\\ for the installation "
                                                "folder, or an absolute folder or a macro") +
                                        kSkipped);
      continue;
    }
    Folders below;
    // Descend walks the part after ".\" from an empty list of folders; its false is taken as a
    // ".." that climbs out. This is only a warning, so the length is still checked, with ".."
    // counted as written.
    if (file.folder.size() > 1 && file.folder[0] == u'.' && !Descend(below, file.folder.substr(2)))
      lint.Warn(where + ".folder", "\"..\" leaves the installation folder: the uninstaller "
                                   "resolves it as the system does, to a folder beside or above it");
    // A lower bound of the path's length: macros and the installation folder count as the shortest
    // they can be, so an error from PathFits holds on every machine, while a path that passes may
    // still be too long on some.
    size_t length;
    bool endsInBackslash;
    if (!file.folder.empty() && file.folder[0] == u'.') {
      // Relative: the installation folder (ending in a backslash), then the rest after ".\".
      bool rest = file.folder.size() > 1 && file.folder[1] == u'\\';
      length = kShortestFolder + (rest ? file.folder.size() - 2 : 0);
      // For "." alone the length is that of the installation folder, which already ends in a
      // backslash, so no separator is added before the name.
      endsInBackslash = rest ? file.folder.back() == u'\\' : true;
    } else {
      length = IsMacroLed(file.folder) ? ShortestExpansion(file.folder) : file.folder.size();
      endsInBackslash = !file.folder.empty() && file.folder.back() == u'\\';
      // Macro-led folders are left out because their length is only the shortest expansion, which
      // says nothing about their being a drive root. An empty name marks an entry for the folder
      // itself.
      if (file.name.empty() && !IsMacroLed(file.folder) && length <= kShortestFolder)
        lint.Warn(where + ".folder", "a drive root is protected and never removed");
      MachinePath(lint, where + ".folder", file.folder);
      // A folder entry of a folder the uninstaller never removes.
      AnchoredFolder anchored;
      // An absolute folder is first rewritten with its macro, so "C:\Windows" and "#Windows#" meet
      // the same test. EntryFolder must run before IsProtectedFolder, which reads the anchored
      // value it fills.
      if (file.name.empty() &&
          EntryFolder(IsAbsolute(file.folder) ? WithMacro(file.folder) : file.folder, anchored) &&
          IsProtectedFolder(anchored))
        lint.Warn(where + ".folder", "\"" + Narrow(file.folder) + "\" is a protected folder: the "
                                     "entry removes nothing");
    }
    // ".\bin" with the name "a.dll" counts kShortestFolder + 3 for the folder, then 1 for the
    // missing backslash and 5 for the name: kShortestFolder + 9.
    if (!file.name.empty()) length += (endsInBackslash ? 0 : 1) + file.name.size();
    lint.PathFits(where, length, "the file's path");
  }
}

// The shortest a folder item's folder can be: macros count only in a folder
// that a macro leads.
size_t ShortestFolder(const std::u16string& folder) {
  return IsMacroLed(folder) ? ShortestExpansion(folder) : folder.size();
}

// Works in two passes over the item's two folders: the first decides whether the entry can be
// acted on at all, the second looks at roots, machine paths and depth.
void FolderItems(Lint& lint, const std::vector<FolderItem>& items) {
  for (size_t i = 0; i < items.size(); ++i) {
    const FolderItem& item = items[i];
    std::string where = Element("folder-items", i);
    lint.NoMacros(where + ".item", item.item, "folder items");
    const std::pair<const char*, const std::u16string*> folders[] = {
        {".folder", &item.folder}, {".second-folder", &item.secondFolder}};
    // Set by either folder, and tested only after the loop, so that an item with two bad folders
    // gets an error for both.
    bool anchored = true;
    for (auto [field, folder] : folders) {
      if (!lint.EntryFolderMacros(where + field, *folder, "folder items")) {
        anchored = false;
        continue;
      }
      // The second folder is optional and may be empty; an empty first folder falls through to the
      // error. The two are told apart by address, since their texts may be equal.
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
      // Only the first folder is joined with the item's name here; a backslash is counted when the
      // folder does not end in one.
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
      // "C:\a\b" with depth 2 is cut to "C:\a", then to "C:", which is no longer than a root and
      // gives the warning. A trailing backslash uses up a level: "C:\a\" with depth 1 only becomes
      // "C:\a".
      for (unsigned level = 0; level < item.depth; ++level) {
        size_t cut = climb.rfind(u'\\');
        // A macro-led folder ends here once just its macro is left, without a warning, because the
        // text does not show how far below a root the macro's folder lies.
        if (cut == std::u16string::npos) break;
        climb.resize(cut);
        if (climb.size() <= kShortestFolder) {
          lint.Warn(where + ".depth", "depth " + std::to_string(item.depth) +
                                          " climbs to the drive root, which is never removed");
          // One warning for each folder is enough, however many levels remain.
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
