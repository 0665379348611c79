// The parents that a folder tree takes with it. The uninstaller removes a
// tree's own folder when the walk empties it, then prunes from the folders of
// file entries only, so the builder writes the tree's parents that "up-to"
// names as folder entries: the payload format stays as it is.
#pragma once

#include <string>
#include <vector>

#include "builder/manifest/manifest.h"
#include "builder/manifest/manifest_paths.h"

namespace builder {

// A folder as the uninstaller anchors it: below a macro's folder (macro as
// written) or below the installation folder (macro empty), by its names.
struct AnchoredFolder {
  std::u16string macro;
  Folders names;
};

// The folder of a folder tree (the text up to its last backslash), when the
// tree is led by a known macro or has none (relative to the installation
// folder) and its folder does not climb with "..". False otherwise.
bool TreeFolder(const std::u16string& tree, AnchoredFolder& folder);

// A file entry's folder (".\sub" or "#Macro#\sub"), anchored the same way;
// false for an absolute or unusable one.
bool EntryFolder(const std::u16string& folder, AnchoredFolder& anchored);

// The folder as a file entry's folder: ".\a\b" or "#Macro#\a\b".
std::u16string EntryFolderText(const AnchoredFolder& folder);

// True when a and b are one folder or b is below a, ASCII case aside.
bool Holds(const AnchoredFolder& a, const AnchoredFolder& b);

// True when the folder is one the uninstaller never removes, as far as its
// text tells on a system laid out as Windows lays it out: a folder macro's
// folder, or one of the other protected folders below one (#Windows#\Fonts,
// the Start menus and their Programs and Startup folders, the quick-launch
// folders, the temporary folders, the profile's known folders, written
// from any macro that holds them).
bool IsProtectedFolder(const AnchoredFolder& folder);

struct TakenParents {
  std::vector<std::u16string> folders;  // as file entries' folders, deepest first
  std::string problem;                  // why none can be taken; empty when fine
};

// The parents of the tree's folder that parents takes: those below the
// folder it goes up to, or that many levels up; never the installation
// folder, the macro's folder or another protected folder, where the climb
// stops.
TakenParents TreeParentFolders(const std::u16string& tree, const TreeParents& parents);

// The file entries the payload carries: the manifest's, then a folder entry
// for each parent that a tree's "up-to" takes and no entry lists yet, in the
// order of the trees, deepest first (the pruning takes them in that order).
std::vector<FileItem> PayloadFiles(const Manifest& manifest);

}  // namespace builder
