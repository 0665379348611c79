// The lint of folder trees. A tree deletes every matching file in its folder
// and all its subfolders, whoever put it there, so the lint follows the walk's
// folder as the uninstaller builds it: the text up to the last backslash,
// relative to the installation folder or from a leading macro. It also looks
// at what the tree leaves: parents that it empties and nothing removes.
#include <cstdint>
#include <map>
#include <utility>

#include "builder/lint/lint_rules.h"
#include "builder/manifest/tree_parents.h"

namespace builder {
namespace {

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

bool HasWildcards(const std::u16string& pattern) {
  // '<' and '>' are forms of '*' and '?' to the NT family's file search.
  return pattern.find_first_of(u"*?<>") != std::u16string::npos;
}

// A tree with wildcards in a folder that the manifest cannot show the
// installer created: what else is in it goes too.
void OthersFiles(Lint& lint, const std::string& where, const std::u16string& tree,
                 const InstallerFolders& listed) {
  TreeWalk walk = WalkOf(tree);
  if (!HasWildcards(walk.pattern)) return;
  const std::string deletes = "deletes every file matching \"" + Narrow(walk.pattern) + "\" in ";
  const std::string instead =
      "list the application's files instead (uninstall-builder scan writes them), or keep the "
      "tree to a subfolder the installer creates and lists";
  switch (walk.place) {
    case TreeWalk::kInstallDir:
      lint.Warn(where, deletes + "the installation folder and all its subfolders: if the user "
                                 "installed into a folder that already held files (such as "
                                 "D:\\Games), those go too; " + instead + ", such as \"logs\\" +
                           Narrow(walk.pattern) + "\" with a files entry for \".\\logs\"");
      break;
    case TreeWalk::kBelowInstallDir: {
      if (listed.Holds(walk.folders)) break;
      std::string folder = ".";
      for (const auto& name : walk.folders) folder += "\\" + Narrow(name);
      lint.Warn(where, deletes + "\"" + folder + "\" and all its subfolders, but no files entry "
                       "shows that the installer creates that folder: if the user installed into "
                       "a folder that already held a folder of that name, the files in it go "
                       "too; add a files entry for \"" + folder + "\" (uninstall-builder scan of "
                       "the staged application lists the folder or its files), or list the "
                       "application's files instead");
      break;
    }
    case TreeWalk::kOutside:
      lint.Warn(where, deletes + "\"" + Narrow(walk.written) + "\" and all its subfolders, a "
                       "folder outside the installation folder that the manifest cannot show the "
                       "installer created: whatever the user or other programs keep there goes "
                       "too; " + instead);
      break;
    default:
      break;
  }
}

// "a\\b" as JSON writes it, for findings that say what to write.
std::string JsonPath(const std::u16string& text) {
  std::string json;
  for (char c : Narrow(text)) json += c == '\\' ? std::string("\\\\") : std::string(1, c);
  return json;
}

// A tree below a macro's folder takes only its own folder: the parents it
// leaves empty below the macro stay unless a file entry's folder outside the
// tree (whose pruning climbs) or a folder entry reaches them, or a folder
// item's folder does, its depth climbing to the parent.
void ParentsLeft(Lint& lint, const std::string& where, const std::u16string& tree,
                 const Manifest& manifest, const std::vector<FileItem>& files) {
  AnchoredFolder folder;
  if (!TreeFolder(tree, folder) || folder.macro.empty() || folder.names.size() < 2) return;
  AnchoredFolder parent{folder.macro, Folders(folder.names.begin(), folder.names.end() - 1)};
  // The parents that can go: those below the deepest protected one (none
  // when the tree's own folder is protected: the walk never starts).
  size_t first = 0;
  for (size_t level = 1; level <= folder.names.size(); ++level)
    if (IsProtectedFolder({folder.macro, Folders(folder.names.begin(),
                                                 folder.names.begin() + level)}))
      first = level;
  if (first + 1 >= folder.names.size()) return;
  auto reaches = [&](const std::u16string& text, size_t climbs) {
    AnchoredFolder entry;
    return EntryFolder(text, entry) && Holds(parent, entry) && !Holds(folder, entry) &&
           entry.names.size() - parent.names.size() <= climbs;
  };
  // The pruning climbs from a file entry's folder as far as folders go empty.
  for (const FileItem& file : files)
    if (!(file.flags & 0x02) && reaches(file.folder, SIZE_MAX)) return;
  for (const FolderItem& item : manifest.folderItems)
    if (reaches(item.folder, item.depth) ||
        (!item.secondFolder.empty() && reaches(item.secondFolder, item.depth)))
      return;
  AnchoredFolder top{folder.macro, Folders(folder.names.begin(), folder.names.begin() + first + 1)};
  std::string stays = "\"" + Narrow(EntryFolderText(parent)) + "\"";
  if (folder.names.size() > 2) stays += " up to \"" + Narrow(EntryFolderText(top)) + "\"";
  lint.Warn(where, "the tree removes its folder \"" + Narrow(EntryFolderText(folder)) +
                       "\" when it empties it, but nothing removes " + stays + ", left empty "
                       "below " + Narrow(folder.macro) + "; write {\"path\": \"" +
                       JsonPath(tree) + "\", \"up-to\": \"" + JsonPath(folder.macro) +
                       "\"} to take the parents the tree empties");
}

}  // namespace

void LintTrees(Lint& lint, const Manifest& manifest) {
  const std::vector<std::u16string>& trees = manifest.folderTrees;
  InstallerFolders listed(manifest.files);
  const std::vector<FileItem> files = PayloadFiles(manifest);
  for (size_t i = 0; i < trees.size(); ++i) {
    const std::u16string& tree = trees[i];
    std::string where = Element("folder-trees", i);
    OthersFiles(lint, where, tree, listed);
    auto parents = manifest.treeParents.find(i);
    if (parents != manifest.treeParents.end()) {
      std::string problem = TreeParentFolders(tree, parents->second).problem;
      if (!problem.empty()) lint.Error(where + ".up-to", problem);
    } else {
      ParentsLeft(lint, where, tree, manifest, files);
    }
    if (tree.find(u'#') == std::u16string::npos) {
      if ((tree.size() > 1 && tree[1] == u':') || tree[0] == u'\\') {
        std::u16string written = WithMacro(tree);
        lint.Warn(where, "an entry without a macro is relative to the installation folder, "
                         "so this absolute path names a folder inside it" +
                             (written.empty() ? std::string()
                                              : "; write \"" + Narrow(written) + "\""));
      }
      lint.PathFits(where, kShortestFolder + tree.size(), "the entry's path");
      continue;
    }
    lint.KnownMacros(where, tree);
    lint.PathFits(where, ShortestExpansion(tree), "the entry's path");
    size_t cut = tree.rfind(u'\\');
    if (cut == std::u16string::npos) continue;
    std::u16string folder = tree.substr(0, cut);
    while (!folder.empty() && folder.back() == u'\\') folder.pop_back();
    AnchoredFolder anchored;
    if (TreeFolder(tree, anchored) && IsProtectedFolder(anchored))
      lint.Warn(where, Narrow(folder) + " is a protected folder: the entry removes nothing");
  }
}

}  // namespace builder
