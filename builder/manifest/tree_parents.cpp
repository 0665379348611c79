#include "builder/manifest/tree_parents.h"

#include <set>
#include <utility>

namespace builder {
namespace {

// The names of a path below its anchor, without climbing: "." and empty
// names dropped, trailing dots and spaces too. False when a name is "..".
bool NamesOf(const std::u16string& path, Folders& names) {
  Folders read;
  if (!Descend(read, path)) return false;
  for (size_t start = 0; start <= path.size();) {
    size_t end = start;
    while (end < path.size() && !IsSeparator(path[end])) ++end;
    if (path.substr(start, end - start) == u"..") return false;
    start = end + 1;
  }
  names = std::move(read);
  return true;
}

// A folder led by a known folder macro, or relative to the installation
// folder (#InstallDir#, ".\..." or a bare relative path when relative is true).
bool Anchor(const std::u16string& text, bool bareRelative, AnchoredFolder& folder) {
  if (IsMacroLed(text)) {
    std::u16string macro = LeadingMacro(text);
    if (macro.empty() || !IsKnownMacro(macro)) return false;
    std::u16string rest = text.substr(macro.size());
    if (!rest.empty() && !IsSeparator(rest[0])) return false;
    for (const auto& token : Tokens(rest))
      if (IsKnownMacro(token)) return false;
    folder.macro = EqualFolded(macro, kInstallDirMacro) ? u"" : macro;
    return NamesOf(rest, folder.names);
  }
  if (text.find(u'#') != std::u16string::npos || IsAbsolute(text)) return false;
  if (text == u"." || text.rfind(u".\\", 0) == 0) {
    folder.macro.clear();
    return NamesOf(text.substr(1), folder.names);
  }
  if (!bareRelative || (text.size() > 1 && text[1] == u':')) return false;
  folder.macro.clear();
  return NamesOf(text, folder.names);
}

// Names below a macro's folder that another macro names, on the default
// layout: the longer name a folder has is taken first.
struct Alias {
  const char16_t* macro;
  std::vector<std::u16string> names;
  const char16_t* is;
};

const std::vector<Alias>& Aliases() {
  static const std::vector<Alias> aliases = {
      {u"#UserDir#", {u"AppData", u"Roaming"}, u"#AppData#"},
      {u"#UserDir#", {u"AppData", u"Local"}, u"#LocalAppData#"},
      {u"#UserDir#", {u"Desktop"}, u"#Desktop#"},
      {u"#UserDir#", {u"Documents"}, u"#MyDocuments#"},
      {u"#LocalAppData#", {u"Temp"}, u"#TempDir#"},
      {u"#AppData#", {u"Microsoft", u"Windows", u"Start Menu"}, u"#StartMenu#"},
      {u"#StartMenu#", {u"Programs"}, u"#Programs#"},
      {u"#AllUsersAppData#", {u"Microsoft", u"Windows", u"Start Menu"}, u"#AllUsersStartMenu#"},
      {u"#AllUsersStartMenu#", {u"Programs"}, u"#AllUsersPrograms#"},
      {u"#Windows#", {u"System32"}, u"#System#"},
      {u"#Windows#", {u"SysWOW64"}, u"#System#"},
      {u"#Program Files#", {u"Common Files"}, u"#CommonFiles#"},
  };
  return aliases;
}

// The protected folders below a macro's folder that no macro names.
const std::vector<Alias>& ProtectedBelowMacros() {
  static const std::vector<Alias> folders = {
      {u"#Windows#", {u"Fonts"}, nullptr},
      {u"#Windows#", {u"Temp"}, nullptr},
      {u"#Programs#", {u"Startup"}, nullptr},
      {u"#AllUsersPrograms#", {u"Startup"}, nullptr},
      {u"#AppData#", {u"Microsoft", u"Internet Explorer", u"Quick Launch"}, nullptr},
      {u"#AllUsersAppData#", {u"Microsoft", u"Internet Explorer", u"Quick Launch"}, nullptr},
  };
  return folders;
}

// True when the folder's names begin with the alias's, below its macro.
bool Begins(const AnchoredFolder& folder, const Alias& alias) {
  if (!EqualFolded(folder.macro, alias.macro) || folder.names.size() < alias.names.size())
    return false;
  for (size_t i = 0; i < alias.names.size(); ++i)
    if (!EqualFolded(folder.names[i], alias.names[i])) return false;
  return true;
}

}  // namespace

bool IsProtectedFolder(const AnchoredFolder& written) {
  if (written.macro.empty()) return false;  // the installation folder and below
  // Written from the macro nearest to it.
  AnchoredFolder folder = written;
  for (bool moved = true; moved;) {
    moved = false;
    for (const Alias& alias : Aliases())
      if (Begins(folder, alias)) {
        folder.macro = alias.is;
        folder.names.erase(folder.names.begin(), folder.names.begin() + alias.names.size());
        moved = true;
        break;
      }
  }
  if (folder.names.empty()) return true;
  for (const Alias& known : ProtectedBelowMacros())
    if (Begins(folder, known) && folder.names.size() == known.names.size()) return true;
  return false;
}

bool TreeFolder(const std::u16string& tree, AnchoredFolder& folder) {
  size_t cut = tree.rfind(u'\\');
  return Anchor(cut == std::u16string::npos ? u"" : tree.substr(0, cut), true, folder);
}

bool EntryFolder(const std::u16string& folder, AnchoredFolder& anchored) {
  return Anchor(folder, false, anchored);
}

std::u16string EntryFolderText(const AnchoredFolder& folder) {
  std::u16string text = folder.macro.empty() ? u"." : folder.macro;
  for (const auto& name : folder.names) text += u"\\" + name;
  return text;
}

bool Holds(const AnchoredFolder& a, const AnchoredFolder& b) {
  if (!EqualFolded(a.macro, b.macro) || a.names.size() > b.names.size()) return false;
  for (size_t i = 0; i < a.names.size(); ++i)
    if (!EqualFolded(a.names[i], b.names[i])) return false;
  return true;
}

TakenParents TreeParentFolders(const std::u16string& tree, const TreeParents& parents) {
  TakenParents taken;
  AnchoredFolder folder;
  if ((IsMacroLed(tree) ? ShortestExpansion(tree) : kShortestFolder + tree.size()) >
      kPathCapacity) {
    // The uninstaller skips the tree, so its parents stay too.
    taken.problem = "the tree's path cannot fit 259 characters, so it takes no parents";
    return taken;
  }
  if (!TreeFolder(tree, folder)) {
    taken.problem = "\"up-to\" needs a tree led by a known macro or relative to the installation "
                    "folder, whose folder does not climb with \"..\"";
    return taken;
  }
  // The anchor, by its number of names below the macro's or installation
  // folder: it and everything above it stay.
  size_t anchor = 0;
  if (parents.upTo.empty()) {
    anchor = folder.names.size() > parents.levels ? folder.names.size() - parents.levels - 1 : 0;
  } else {
    AnchoredFolder upTo;
    bool anchored = parents.upTo == u"." || EqualFolded(parents.upTo, kInstallDirMacro)
                        ? true
                        : EntryFolder(parents.upTo, upTo);
    if (!anchored || !Holds(upTo, folder) || upTo.names.size() == folder.names.size()) {
      taken.problem = "\"" + Narrow(parents.upTo) + "\" does not hold the tree's folder \"" +
                      Narrow(EntryFolderText(folder)) + "\": give a folder above it, such as \"" +
                      Narrow(folder.macro.empty() ? u"#InstallDir#" : folder.macro) +
                      "\", or a number of levels";
      return taken;
    }
    anchor = upTo.names.size();
  }
  for (size_t level = folder.names.size(); level-- > anchor + 1;) {
    AnchoredFolder parent{folder.macro, Folders(folder.names.begin(), folder.names.begin() + level)};
    if (IsProtectedFolder(parent)) break;
    taken.folders.push_back(EntryFolderText(parent));
  }
  return taken;
}

std::vector<FileItem> PayloadFiles(const Manifest& manifest) {
  std::vector<FileItem> files = manifest.files;
  std::set<std::u16string> listed;
  for (const FileItem& file : files)
    if (file.name.empty()) listed.insert(Folded(file.folder));
  for (const auto& [index, parents] : manifest.treeParents) {
    if (index >= manifest.folderTrees.size()) continue;
    for (std::u16string& folder : TreeParentFolders(manifest.folderTrees[index], parents).folders)
      if (listed.insert(Folded(folder)).second) files.push_back({std::move(folder), u"", 0});
  }
  return files;
}

}  // namespace builder
