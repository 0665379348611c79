// The removal plan as a page. The entries are placed in folder trees by the
// text of their folders, as check reads them: the installation folder, each
// macro's folder, each drive or share, and the registry roots; what cannot be
// placed (an entry the uninstaller skips) is listed on its own.
#include "builder/plan/report.h"

#include <deque>
#include <map>
#include <utility>
#include <vector>

#include "builder/plan/html.h"
#include "builder/lint/lint_rules.h"
#include "builder/manifest/key_parents.h"
#include "builder/manifest/manifest_paths.h"
#include "builder/manifest/texts.h"
#include "builder/manifest/tree_parents.h"

namespace builder {
namespace {

using html::Node;

// The phases of a run, in order.
enum Phase { kBefore, kCommand, kFiles, kTrees, kItems, kFolders, kRegistry, kAfter, kPhases };
// Indexed by Phase, so the names must stay in the order of the enum. A phase added without a name
// would leave a null pointer here, which PhaseLabel would then turn into a string.
constexpr const char* kPhaseNames[kPhases] = {
    "Before",   "Pre-uninstall command", "Files",    "Folder trees",
    "Folder items", "Folders",           "Registry", "After"};

// An entry's badge: the phase by its name, which a number beside a name
// would read as a count ("2 Files").
std::string PhaseLabel(Phase phase) {
  return std::string(kPhaseNames[phase]) + " phase";
}

// Bits of a file entry's flags, tested one at a time because a file can carry several: 0x05 is a
// shared file that is a COM server too.
constexpr uint8_t kShared = 0x01, kFont = 0x02, kCom = 0x04, kCheckInUse = 0x08;

// Names as the page shows them: control and bidirectional formatting
// characters escaped, so that "evil\u202Etxt.exe" does not read reversed.
std::string Utf8(const std::u16string& text) { return Narrow(text); }

// The page's style. Its text is escaped like any other, so it holds none of
// the characters that escaping changes.
constexpr const char* kStyle = R"(
body { font-family: DejaVu Sans, Verdana, sans-serif; font-size: 14px; margin: 24px;
       color: #1d2330; background: #fbfbfd; max-width: 1200px; }
h1 { font-size: 22px; margin: 0 0 4px 0; }
h2 { font-size: 17px; border-bottom: 1px solid #c9cedb; padding-bottom: 3px; margin-top: 22px; }
h3.group { font-size: 15px; margin: 14px 0 0 0; color: #213a7a; }
p.note, p.summary { color: #5a6275; margin: 2px 0 6px 0; }
table.totals { border-collapse: collapse; }
table.totals th { text-align: left; font-weight: normal; padding: 1px 16px 1px 0; color: #5a6275; }
table.totals td { text-align: right; font-weight: bold; padding-right: 12px; }
table.totals td.note { text-align: left; font-weight: normal; color: #5a6275; }
table.facts, table.texts { border-collapse: collapse; margin: 4px 0; }
table.facts th, table.texts th { text-align: left; vertical-align: top; font-weight: normal;
                                  color: #5a6275; padding: 2px 14px 2px 0; white-space: nowrap; }
table.facts td, table.texts td { vertical-align: top; padding: 2px 12px 2px 0; }
table.texts tr:first-child th { font-weight: bold; color: #1d2330; }
table.texts td:last-child { color: #5a6275; font-size: 12px; }
span.text { background: #ffffff; border: 1px solid #c9cedb; padding: 1px 5px; }
span.fill { border: 1px dashed #213a7a; color: #213a7a; font-style: italic; padding: 0 3px; }
span.button { display: inline-block; border: 1px solid #8a93a8; border-radius: 3px;
              background: #eef0f5; padding: 0 8px; margin-right: 4px; }
span.empty { font-style: italic; color: #7a2121; }
span.source { margin-left: 8px; font-size: 11px; color: #8a93a8; }
details > summary { cursor: pointer; }
span.counts { margin-left: 8px; font-size: 12px; color: #5a6275; }
span.found { margin-left: 8px; font-size: 12px; padding: 0 5px; border-radius: 3px;
             background: #fff3cd; border: 1px solid #e0b941; }
ol.phases li { margin: 2px 0; }
ul.tree { list-style: none; padding-left: 18px; margin: 2px 0; }
ul.tree li.folder { margin: 3px 0; }
span.folder-name { font-weight: bold; font-family: DejaVu Sans Mono, monospace; }
span.folder-name.protected { color: #7a2121; }
span.mark { margin-left: 8px; font-size: 12px; color: #5a6275; font-style: italic; }
span.mark.protected { color: #7a2121; font-style: normal; font-weight: bold; }
ul.items { list-style: none; padding-left: 22px; margin: 2px 0; }
li.item { margin: 2px 0; padding: 2px 4px; border-left: 3px solid #c9cedb; background: #ffffff; }
span.name { font-family: DejaVu Sans Mono, monospace; }
span.self { font-style: italic; }
span.flag { margin-left: 6px; padding: 0 5px; border-radius: 3px; background: #213a7a;
            color: #ffffff; font-size: 11px; }
span.action { margin-left: 8px; }
span.phase { margin-left: 8px; padding: 0 5px; border: 1px solid #8a93a8; border-radius: 3px;
             font-size: 11px; color: #3c4456; white-space: nowrap; }
span.entry { margin-left: 8px; font-size: 11px; color: #8a93a8; }
span.findings { display: block; margin: 3px 0 0 0; }
span.finding { display: block; padding: 2px 6px; margin: 2px 0; border-radius: 3px; }
span.warning { background: #fff3cd; border: 1px solid #e0b941; }
span.error { background: #fbe0e0; border: 1px solid #c94a4a; }
)";

std::string LowerAscii(std::string text) {
  // Changes A to Z only and leaves the bytes of a UTF-8 sequence alone, whatever the locale. That
  // is enough for language tags, which UserView compares with it.
  for (char& c : text) c = c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c;
  return text;
}

// "1 file", "3 files".
std::string Counted(size_t count, const char* one, const char* many) {
  return std::to_string(count) + " " + (count == 1 ? one : many);
}

// The row of the page's top section that a finding is about (the scope, the
// language, a message, the command, the page), or empty.
std::string TopRowOf(const std::string& location) {
  // The returned text is the key of byRow_, and UserView looks it up by the same words, so the two
  // places must agree. The three command settings share the row "command", while a message keeps
  // its full location, "messages." and the role name.
  if (location == "scope" || location == "language") return location;
  if (location == "settings.page") return "page";
  if (location == "settings.command" || location == "settings.wait-for-command" ||
      location == "settings.command-timeout")
    return "command";
  for (int i = 0; i < kMessageRoleCount; ++i)
    if (location == std::string("messages.") + MessageRoleName(i)) return location;
  return "";
}

// What the payload lists, counted once for the totals and the phases, so
// that the two agree.
struct PlanCounts {
  // fileEntries is files plus folderEntries, and registry is keys plus values. addedFolders and
  // addedKeys are parts of folderEntries and keys, not entries on top of them.
  size_t fileEntries = 0, files = 0, folderEntries = 0, addedFolders = 0;
  size_t shared = 0, fonts = 0, com = 0, inUse = 0;
  size_t registry = 0, keys = 0, values = 0, addedKeys = 0;
};

PlanCounts CountsOf(const Manifest& manifest) {
  PlanCounts counts;
  // PayloadFiles starts with the manifest's entries and appends the folders that up-to takes, so
  // the difference in size is the number added. It cannot drop below zero, which the unsigned
  // subtraction relies on.
  const std::vector<FileItem> files = PayloadFiles(manifest);
  counts.fileEntries = files.size();
  counts.addedFolders = files.size() - manifest.files.size();
  for (const FileItem& file : files) {
    (file.name.empty() ? counts.folderEntries : counts.files)++;
    counts.shared += (file.flags & kShared) ? 1 : 0;
    counts.fonts += (file.flags & kFont) ? 1 : 0;
    counts.com += (file.flags & kCom) ? 1 : 0;
    counts.inUse += (file.flags & kCheckInUse) ? 1 : 0;
  }
  const std::vector<RegistryItem> registry = PayloadRegistry(manifest);
  counts.registry = registry.size();
  counts.addedKeys = registry.size() - manifest.registry.size();
  for (const RegistryItem& item : registry) {
    // A doubled backslash before the last name sets a value apart from a key: with two, the last
    // name is a value of the key before it; with one, it is a subkey. When last is 0 there is no
    // character before it to look at, hence the extra check. Plan::Registry makes the same test,
    // and the two must stay in step.
    size_t last = item.path.rfind(u'\\');
    bool value = last != std::u16string::npos && last > 0 && item.path[last - 1] == u'\\';
    (value ? counts.values : counts.keys)++;
  }
  return counts;
}

// "11 file entries: 8 files and 3 folder entries, 2 of them added by a folder
// tree's up-to": the file entries as the Files phase counts them.
std::string FileEntriesMadeOf(const PlanCounts& c) {
  std::string text = Counted(c.files, "file", "files") + " and " +
                     Counted(c.folderEntries, "folder entry", "folder entries");
  if (c.addedFolders)
    text += ", " + std::to_string(c.addedFolders) + " of them added by a folder tree's up-to";
  return text;
}

std::string FileEntriesText(const PlanCounts& c) {
  return Counted(c.fileEntries, "file entry", "file entries") + ": " + FileEntriesMadeOf(c);
}

std::string RegistryEntriesMadeOf(const PlanCounts& c) {
  // With 5 keys, 2 values and 1 added key this reads "5 keys and 2 values; 1 key added by a key's
  // up-to"; the added key is one of the 5.
  std::string text = Counted(c.keys, "key", "keys") + " and " + Counted(c.values, "value", "values");
  if (c.addedKeys)
    text += "; " + Counted(c.addedKeys, "key", "keys") + " added by a key's up-to";
  return text;
}

std::string RegistryEntriesText(const PlanCounts& c) {
  return Counted(c.registry, "registry entry", "registry entries") + ": " +
         RegistryEntriesMadeOf(c);
}

// A text of the payload as the uninstaller shows it: each line break a line
// break, names and invisible characters escaped as everywhere on the page.
void AddShown(Node& into, const std::u16string& text) {
  std::u16string line;
  // The index runs one past the end, so the last line is flushed by the same code as the others,
  // but gets no break after it. An empty line adds no text node and still keeps its break: "a",
  // two line feeds and "b" give a text, two breaks and a text.
  for (size_t i = 0; i <= text.size(); ++i) {
    if (i < text.size() && text[i] != u'\n') {
      if (!(text[i] == u'\r' && i + 1 < text.size() && text[i + 1] == u'\n')) line += text[i];
      continue;
    }
    if (!line.empty()) into.Add(Narrow(line));
    if (i < text.size()) into.Add(Node("br"));
    line.clear();
  }
}

// A message that the uninstaller formats (7 to 10), as FormatMessageText
// builds it: when it holds "%s", the first one is the argument, marked here
// as filled in at run time, and "%%" is one sign; otherwise it is shown as
// written.
Node Formatted(const std::u16string& text, const std::string& argument) {
  Node shown("span");
  shown.Class("text");
  // Decided on the whole text before the walk: without a "%s" nothing is read as a format, so
  // "100%%" keeps both signs. With one, "50%% of %s" shows "50% of " and then the argument.
  const bool format = text.find(u"%s") != std::u16string::npos;
  bool used = false;
  std::u16string plain;
  for (size_t i = 0; i < text.size(); ++i) {
    // Tested before "%s" and taking both characters, so that the second sign of a pair cannot
    // start an argument: in "%%s %s" the first part is shown as the plain text "%s" and only the
    // last is filled in.
    if (format && text[i] == u'%' && i + 1 < text.size() && text[i + 1] == u'%') {
      plain += u'%';
      ++i;
    } else if (format && !used && text[i] == u'%' && i + 1 < text.size() && text[i + 1] == u's') {
      // The text so far is flushed first, so that the argument's span lands after it. Once used is
      // set, a later "%s" fails the test above and stays as written.
      AddShown(shown, plain);
      plain.clear();
      shown.Add(Node("span", argument).Class("fill"));
      used = true;
      ++i;
    } else {
      plain += text[i];
    }
  }
  AddShown(shown, plain);
  return shown;
}

// A button's label as the dialog draws it: "&Y" underlines the letter, "&&"
// is one ampersand.
Node ButtonLabel(const std::u16string& label) {
  Node button("span");
  button.Class("button");
  std::u16string plain;
  for (size_t i = 0; i < label.size(); ++i) {
    // An ampersand at the very end has no letter to underline and is kept as a sign. "&Yes" gives
    // an underlined Y and then "es"; "R&&D" gives "R&D".
    if (label[i] != u'&' || i + 1 == label.size()) {
      plain += label[i];
    } else if (label[i + 1] == u'&') {
      plain += u'&';
      ++i;
    } else {
      AddShown(button, plain);
      plain.clear();
      button.Add(Node("u", Narrow(label.substr(++i, 1))));
    }
  }
  AddShown(button, plain);
  return button;
}

// What an entry of a folder is, for the counts of its folder.
enum Kind { kFile, kFolderEntry, kTree, kFolderItem, kItemFolder, kKinds };

// One thing the plan does at a folder or key.
struct Item {
  // The kind picks the counter in Held. The part stays empty for an entry that up-to added, since
  // it stands nowhere in the manifest: ItemLine then shows no entry name and FindingsOf returns
  // null.
  Kind kind = kFile;
  std::string id;    // the page's anchor of the entry, such as "files-2"
  std::string part;  // the entry as findings name it, such as "files[2]"
  std::string what;  // a file name, a pattern, "this folder"
  std::vector<std::string> flags;
  std::string action;
  std::vector<Phase> phases;
};

struct FolderNode {
  std::string name;  // as first written
  std::string mark;  // why the folder itself is never removed, or what removes it
  bool protectedFolder = false;
  std::vector<Item> items;
  // The folded name makes two spellings that differ in case one folder, shown as first written.
  // FolderTree walks this map, so subfolders appear in the order of their folded names, not in
  // that of the manifest.
  std::map<std::u16string, size_t> byName;  // folded name -> index in children
  std::vector<FolderNode> children;

  // Finds or adds a subfolder. The reference points into the children vector, so it holds only
  // until this node gets another new child; callers place their item before they ask for the next
  // node.
  FolderNode& Child(const std::u16string& childName) {
    // children.size() is the index a new child is about to get. When the name is known already,
    // the map keeps the old index and at points to that.
    auto [at, added] = byName.try_emplace(Folded(childName), children.size());
    if (added) {
      children.emplace_back();
      children.back().name = Utf8(childName);
    }
    return children[at->second];
  }
};

// One heading of the Folders section with the tree below it. The page shows the groups in the
// order of their first use.
struct Group {
  std::string title;
  std::string note;
  FolderNode root;
};

// Gathers everything in the constructor and only reads it afterwards: the findings are sorted
// first, then Files, Trees and FolderItems hang their items into the folder trees, and Render with
// its const helpers turns the result into nodes. The manifest is held by reference, so the checked
// manifest has to outlive the plan.
class Plan {
 public:
  Plan(const CheckedManifest& checked, bool strict) : manifest_(checked.manifest), strict_(strict) {
    for (const Finding& finding : checked.findings) {
      // The part is the location up to and including its first "]": "files[2].folder" gives
      // "files[2]", the form that Item::part holds. Without a bracket the part is empty.
      size_t bracket = finding.location.find(']');
      std::string part = bracket == std::string::npos ? "" : finding.location.substr(0, bracket + 1);
      if (finding.location == "registry") part = "registry";  // shown with the registry
      // A row of the top section wins over the other two places. Of the rest, a location without a
      // part and a part that starts with "messages" go to the findings about the whole manifest,
      // and the others to their entry. Each finding is stored in one of the three only.
      const std::string top = TopRowOf(finding.location);
      if (!top.empty())
        byRow_[top].push_back(finding);
      else if (part.empty() || part.rfind("messages", 0) == 0)
        general_.push_back(finding);
      else
        byPart_[part].push_back(finding);
      (strict || finding.severity == Finding::kError ? errors_ : warnings_)++;
    }
    // Made before anything is placed, so this group comes first on the page and is there even when
    // no entry acts in it. Setting the mark now also keeps Pruned from writing its own, for Pruned
    // fills empty marks only.
    Group& install = GroupOf(u"");
    install.root.mark = "the installation folder: the uninstaller removes itself, then this "
                        "folder when it is empty, after a run that left nothing listed";
    Files();
    Trees();
    FolderItems();
  }

  std::string Render(const std::string& name) const;

 private:
  // The group of a macro ("#System#"), of the installation folder (""), or of
  // an absolute root ("C:", "\\server\share").
  Group& GroupOf(const std::u16string& key) {
    // The folded key finds the group, so "\\Server\Data" and "\\server\data" meet in one, titled
    // as first written.
    std::u16string folded = Folded(key);
    auto it = groupIndex_.find(folded);
    if (it != groupIndex_.end()) return groups_[it->second];
    Group group;
    if (key.empty()) {
      group.title = "Installation folder";
      group.root.name = ".";
      group.note = "where the user installed the application";
    } else if (IsMacroLed(key)) {
      group.title = Utf8(key);
      group.root.name = Utf8(key);
      group.note = "found on the user's machine when the uninstaller runs";
      group.root.mark = "protected: never removed";
      group.root.protectedFolder = true;
    } else {
      group.title = "Absolute folder " + Utf8(key);
      group.root.name = Utf8(key) + "\\";
      group.note = "a path of one machine: the same on every user's";
      group.root.mark = "drive root: never removed";
      group.root.protectedFolder = true;
    }
    // The index is taken before the push, while the size is still the position that the group will
    // get.
    groupIndex_[folded] = groups_.size();
    groups_.push_back(std::move(group));
    return groups_.back();
  }

  // The node of a file's or folder item's folder, or null when it cannot be
  // placed (the uninstaller skips such an entry).
  FolderNode* NodeOf(const std::u16string& folder) {
    AnchoredFolder anchored;
    if (EntryFolder(folder, anchored)) {
      // EntryFolder keeps the macro as the manifest writes it. The known spelling replaces it
      // here, so that the heading does not depend on which entry came first.
      std::u16string key = anchored.macro;
      for (const std::u16string& known : FolderMacros())
        if (EqualFolded(known, key)) key = known;
      return Below(GroupOf(key).root, key, anchored.names);
    }
    if (!IsAbsolute(folder)) return nullptr;
    // For a drive path the root is the first two characters and the names begin after the
    // backslash: "c:\Tools\App" gives the key "C:" and the names Tools and App.
    size_t start = 3;
    std::u16string key = folder.substr(0, 2);
    if (folder.rfind(u"\\\\", 0) == 0) {
      // \\server\share
      size_t server = folder.find(u'\\', 2);
      size_t share = server == std::u16string::npos ? server : folder.find(u'\\', server + 1);
      // In "\\srv\data\logs", server is the backslash before data and share the one before logs,
      // so the key is "\\srv\data" and the names start at logs. When nothing follows the share,
      // share is npos: substr then takes the whole text, and start moves to the end, which leaves
      // no names.
      key = folder.substr(0, share);
      start = share == std::u16string::npos ? folder.size() : share + 1;
    } else {
      key[0] = key[0] >= u'a' && key[0] <= u'z' ? key[0] - (u'a' - u'A') : key[0];
    }
    Folders names;
    // substr throws when its start lies beyond the end, as 3 does for a text of two characters, so
    // a path with nothing after its root gives an empty text instead.
    Descend(names, start < folder.size() ? folder.substr(start) : u"");
    return Below(GroupOf(key).root, key, names);
  }

  // The node of the names below a group's root (a macro, "" for the
  // installation folder, or an absolute root such as "C:"), each folder on
  // the way that the uninstaller never removes marked so.
  static FolderNode* Below(FolderNode& root, const std::u16string& key, const Folders& names) {
    FolderNode* node = &root;
    const bool absolute = !key.empty() && !IsMacroLed(key);
    std::u16string path = key;
    for (size_t i = 0; i < names.size(); ++i) {
      node = &node->Child(names[i]);
      // The folder reached so far, with the first i + 1 names. For #Programs# with Startup and App
      // it is first #Programs#\Startup, which IsProtectedFolder knows, then
      // #Programs#\Startup\App, which it does not.
      AnchoredFolder here{key, Folders(names.begin(), names.begin() + i + 1)};
      if (absolute) {
        path += u"\\" + names[i];
        // IsProtectedFolder judges by macros, so an absolute path is rewritten by WithMacro and
        // anchored again. When that fails this folder stays unmarked, but the loop goes on,
        // because a deeper one may still match a macro.
        if (!EntryFolder(WithMacro(path), here)) continue;  // a folder a macro names
      }
      if (!node->protectedFolder && IsProtectedFolder(here)) {
        // Set on the way down, so a protected folder shows its mark even when the entry acts on
        // something below it. Files asks for the node before it calls Pruned, which therefore
        // finds the flag in place.
        node->protectedFolder = true;
        node->mark = "protected: never removed";
      }
    }
    return node;
  }

  // A null node means that the folder could not be anchored; Render lists those items in a section
  // of their own, so no entry is lost from the page.
  void Place(FolderNode* node, Item item) {
    if (node)
      node->items.push_back(std::move(item));
    else
      unplaced_.push_back(std::move(item));
  }

  static void Pruned(FolderNode* node) {
    // Takes null and leaves an existing mark alone, so it can be called for each file of a folder.
    // A protected folder keeps its own mark, since the Folders phase stops at it.
    if (node && !node->protectedFolder && node->mark.empty())
      node->mark = "removed in the Folders phase when left empty, then its empty parents up to "
                   "the first protected folder";
  }

  void Files() {
    const std::vector<FileItem> files = PayloadFiles(manifest_);
    for (size_t i = 0; i < files.size(); ++i) {
      const FileItem& file = files[i];
      // Entries past the manifest's own come from up-to and are numbered from 0 again under their
      // own id: with 5 entries in the manifest, the one at index 6 is "up-to-1".
      const bool added = i >= manifest_.files.size();
      Item item;
      if (added) {
        item.id = "up-to-" + std::to_string(i - manifest_.files.size());
      } else {
        item.id = "files-" + std::to_string(i);
        item.part = "files[" + std::to_string(i) + "]";
      }
      FolderNode* node = NodeOf(file.folder);
      if (file.name.empty()) {
        item.kind = kFolderEntry;
        item.what = "this folder";
        item.action = added ? "removed when left empty: a parent that a folder tree's up-to takes"
                            : "removed when empty";
        // Two phases, because a folder entry is tried in its turn among the files and again in the
        // Folders phase, when the trees and folder items removed in between may have emptied it.
        item.phases = {kFiles, kFolders};
        if (node && node->protectedFolder) {
          item.action = "protected: never removed";
          // Nothing is done to a protected folder, so its line carries no phase badge.
          item.phases.clear();
        }
        Pruned(node);
      } else {
        item.what = Utf8(file.name);
        if (file.flags & kShared) item.flags.push_back("shared");
        if (file.flags & kFont) item.flags.push_back("font");
        if (file.flags & kCom) item.flags.push_back("COM");
        if (file.flags & kCheckInUse) item.flags.push_back("in-use check");
        // Built from the inside out: each test puts its step in front of what is there, so the
        // order COM, font, shared matters. A file with all three reads "its SharedDLLs count
        // lowered; unregistered as a font, then unregistered as a COM server, then deleted when
        // the count reaches zero".
        std::string action = "deleted";
        if (file.flags & kCom) action = "unregistered as a COM server, then " + action;
        if (file.flags & kFont) action = "unregistered as a font, then " + action;
        if (file.flags & kShared)
          action = "its SharedDLLs count lowered; " + action + " when the count reaches zero";
        if (file.flags & kCheckInUse) action += "; the run first waits while it is in use";
        item.action = action;
        // The earlier phase goes in first, since ItemLine writes the badges in the order of this
        // list.
        if (file.flags & kCheckInUse) item.phases.push_back(kBefore);
        item.phases.push_back(kFiles);
        // A font does not mark its folder as pruned, in line with the Folders phase, which leaves
        // the folders of fonts aside.
        if (!(file.flags & kFont)) Pruned(node);
      }
      Place(node, std::move(item));
    }
  }

  void Trees() {
    for (size_t i = 0; i < manifest_.folderTrees.size(); ++i) {
      const std::u16string& tree = manifest_.folderTrees[i];
      Item item;
      item.kind = kTree;
      item.id = "folder-trees-" + std::to_string(i);
      item.part = "folder-trees[" + std::to_string(i) + "]";
      // The pattern is the text after the last backslash, the place where TreeFolder cuts too:
      // "#AppData#\App\*.log" shows "*.log" at the folder App.
      size_t cut = tree.rfind(u'\\');
      item.what = Utf8(cut == std::u16string::npos ? tree : tree.substr(cut + 1));
      item.action = "deletes the files matching the pattern here and in every subfolder, then "
                    "the folders it empties, this one included";
      // Looked up by the tree's index in folderTrees. The number shown is that of the parents
      // taken, which can be higher than the number of folder entries added, because PayloadFiles
      // leaves out a parent that an entry lists already.
      auto parents = manifest_.treeParents.find(i);
      if (parents != manifest_.treeParents.end()) {
        TakenParents taken = TreeParentFolders(tree, parents->second);
        if (!taken.folders.empty())
          item.action += "; up-to takes " + std::to_string(taken.folders.size()) +
                         " emptied parent(s) as folder entries";
      }
      item.phases = {kTrees};
      AnchoredFolder folder;
      FolderNode* node = nullptr;
      // TreeFolder accepts a bare relative path, which EntryFolder refuses, so the tree is
      // anchored here and not through NodeOf. When it fails, the item goes to the skipped entries,
      // where no folder gives it context, and shows the whole text instead of the pattern alone.
      if (TreeFolder(tree, folder)) {
        std::u16string key = folder.macro;
        for (const std::u16string& known : FolderMacros())
          if (EqualFolded(known, key)) key = known;
        node = Below(GroupOf(key).root, key, folder.names);
      } else {
        item.what = Utf8(tree);
      }
      Place(node, std::move(item));
    }
  }

  void FolderItems() {
    for (size_t i = 0; i < manifest_.folderItems.size(); ++i) {
      const FolderItem& entry = manifest_.folderItems[i];
      const std::string id = "folder-items-" + std::to_string(i);
      const std::string part = "folder-items[" + std::to_string(i) + "]";
      // A depth of 0 means no climb and adds no words; 2 adds ", then up to 2 empty parent(s)" to
      // the action of the folder.
      const std::string climb =
          entry.depth ? ", then up to " + std::to_string(entry.depth) + " empty parent(s)" : "";
      FolderNode* node = NodeOf(entry.folder);
      auto item = [&](std::string anchor, std::string what, std::string action) {
        Item placed;
        placed.kind = what.rfind("this folder", 0) == 0 ? kItemFolder : kFolderItem;
        placed.id = std::move(anchor);
        placed.part = part;
        placed.what = std::move(what);
        placed.action = std::move(action);
        placed.phases = {kItems};
        return placed;
      };
      // A protected folder stays, and so does everything above it.
      auto folderAction = [&](FolderNode* at) {
        return at && at->protectedFolder ? std::string("protected: never removed")
                                         : "removed when empty" + climb;
      };
      // The first line made for an entry gets the plain id, the one that FindingsOf ties the
      // findings to. With an item, entry 0 gives "folder-items-0" for the item and
      // "folder-items-0-folder" for its folder; without one the folder's line is itself
      // "folder-items-0", so the findings have a line either way.
      if (!entry.item.empty()) Place(node, item(id, Utf8(entry.item), "deleted"));
      Place(node, item(entry.item.empty() ? id : id + "-folder", "this folder", folderAction(node)));
      if (!entry.secondFolder.empty()) {
        // This call may add children and so move the node that the first pointer looks at. The
        // first folder's items are in place by now, and node must not be used from here on.
        FolderNode* second = NodeOf(entry.secondFolder);
        Place(second, item(id + "-second", "this folder (second folder)", folderAction(second)));
      }
    }
  }

  // The findings of an entry, each a line of its own.
  Node Findings(const std::vector<Finding>& findings) const {
    // Spans shown as blocks: an entry's line, findings included, stays one
    // line of the page's source.
    Node list("span");
    list.Class("findings");
    for (const Finding& finding : findings) {
      // The same choice that the constructor makes for errors_ and warnings_, so the labels agree
      // with the totals.
      bool error = strict_ || finding.severity == Finding::kError;
      list.Add(Node("span")
                   .Class(error ? "finding error" : "finding warning")
                   .Add(Node("b", error ? "error" : "warning"))
                   .Add(" " + finding.location + ": " + finding.text));
    }
    return list;
  }

  // The findings shown at an item: those of its entry, on the entry's first
  // line ("folder-items-0"), not on its further lines ("folder-items-0-second").
  const std::vector<Finding>* FindingsOf(const Item& item) const {
    if (item.part.empty()) return nullptr;
    // Rebuilds the id of the first line from the part: "folder-items[0]" becomes "folder-items-0".
    // Without the comparison below, FolderTree would count the same findings once for each line of
    // the entry.
    std::string first = item.part;
    for (char& c : first) c = c == '[' ? '-' : c;
    if (!first.empty() && first.back() == ']') first.pop_back();
    auto found = byPart_.find(item.part);
    return item.id == first && found != byPart_.end() ? &found->second : nullptr;
  }

  Node ItemLine(const Item& item) const {
    Node line("li");
    line.Attr("id", item.id).Class("item");
    line.Add(Node("span", item.what).Class(item.what.rfind("this folder", 0) == 0 ? "self" : "name"));
    for (const std::string& flag : item.flags) line.Add(Node("span", flag).Class("flag"));
    line.Add(Node("span", item.action).Class("action"));
    for (Phase phase : item.phases) line.Add(Node("span", PhaseLabel(phase)).Class("phase"));
    if (!item.part.empty()) line.Add(Node("span", item.part).Class("entry"));
    if (const std::vector<Finding>* findings = FindingsOf(item)) line.Add(Findings(*findings));
    return line;
  }

  // What a folder holds, its subfolders included.
  struct Held {
    // Indexed by Kind, as are the names in HeldText, which must keep the same order.
    size_t kinds[kKinds] = {};
    size_t findings = 0;
    size_t Entries() const {
      size_t all = 0;
      for (size_t count : kinds) all += count;
      return all;
    }
  };

  // A folder folded: its summary gives its name, its mark and what it holds;
  // it opens where a finding stands inside, and where it holds few entries.
  Node FolderTree(const FolderNode& node, Held& held) const {
    // held must come in zeroed and leaves with the sums of this folder and everything below it.
    // Each child first fills a Held of its own, since its summary needs the numbers of its subtree
    // alone, and is then added to this one.
    Node items("ul");
    items.Class("items");
    for (const Item& item : node.items) {
      items.Add(ItemLine(item));
      held.kinds[item.kind]++;
      if (const std::vector<Finding>* findings = FindingsOf(item)) held.findings += findings->size();
    }
    Node children("ul");
    children.Class("tree");
    for (const auto& [folded, index] : node.byName) {
      Held below;
      children.Add(FolderTree(node.children[index], below));
      for (int kind = 0; kind < kKinds; ++kind) held.kinds[kind] += below.kinds[kind];
      held.findings += below.findings;
    }
    const std::string protectedClass = node.protectedFolder ? " protected" : "";
    Node summary("summary");
    summary.Add(Node("span", node.name).Class("folder-name" + protectedClass));
    if (!node.mark.empty()) summary.Add(Node("span", node.mark).Class("mark" + protectedClass));
    // Comes after the loop over the subfolders, whose counts it includes, and before the lists are
    // moved into details below, while children can still be asked whether it is empty.
    summary.Add(Node("span", HeldText(held, !children.Empty())).Class("counts"));
    if (held.findings)
      summary.Add(Node("span", Counted(held.findings, "finding", "findings")).Class("found"));
    Node details("details");
    // An attribute with an empty value is how a boolean one is switched on in HTML. A folder with
    // 30 entries starts open, one with 31 folded; a finding opens each folder on the way down to
    // it, because the findings add up through the parents.
    if (held.findings || held.Entries() <= kOpenUpTo) details.Attr("open", "");
    details.Add(std::move(summary));
    if (!items.Empty()) details.Add(std::move(items));
    if (!children.Empty()) details.Add(std::move(children));
    return Node("li").Class("folder" + protectedClass).Add(std::move(details));
  }

  // A folder holding more entries than this, its subfolders included, starts
  // folded unless a finding stands inside it.
  static constexpr size_t kOpenUpTo = 30;

  static std::string HeldText(const Held& held, bool subfolders) {
    constexpr const char* kNames[kKinds][2] = {{"file", "files"},
                                               {"folder entry", "folder entries"},
                                               {"folder tree", "folder trees"},
                                               {"folder item", "folder items"},
                                               {"folder item's folder", "folder items' folders"}};
    std::string text;
    // Kinds with no entry are left out: counts of 2, 0, 1, 0, 0 in a folder with subfolders read
    // "2 files, 1 folder tree here and below".
    for (int kind = 0; kind < kKinds; ++kind)
      if (held.kinds[kind])
        text += (text.empty() ? "" : ", ") + Counted(held.kinds[kind], kNames[kind][0], kNames[kind][1]);
    if (text.empty()) return "nothing listed";
    return text + (subfolders ? " here and below" : "");
  }

  Node UserView() const;
  Node Registry() const;
  Node Phases() const;
  Node Totals() const;

  const Manifest& manifest_;
  bool strict_;
  std::deque<Group> groups_;  // stable: nodes are held while others are added
  std::map<std::u16string, size_t> groupIndex_;
  std::vector<Item> unplaced_;
  std::map<std::string, std::vector<Finding>> byPart_;
  std::map<std::string, std::vector<Finding>> byRow_;  // at the rows of the top section
  std::vector<Finding> general_;
  // When the run is strict each finding counts in errors_, and warnings_ stays 0.
  int errors_ = 0, warnings_ = 0;
};

std::string RootName(uint32_t root) {
  constexpr const char* kRoots[] = {"HKEY_CLASSES_ROOT",     "HKEY_CURRENT_USER",
                                    "HKEY_LOCAL_MACHINE",    "HKEY_USERS",
                                    "HKEY_PERFORMANCE_DATA", "HKEY_CURRENT_CONFIG",
                                    "HKEY_DYN_DATA"};
  // Windows numbers its predefined roots from 0x80000000 in this order, so the distance from there
  // is the index: 0x80000002 gives HKEY_LOCAL_MACHINE. The range test keeps any other number from
  // reading past the array; it is shown in decimal.
  if (root >= 0x80000000u && root <= 0x80000006u) return kRoots[root - 0x80000000u];
  return "root " + std::to_string(root);
}

Node Plan::Registry() const {
  // The manifest's entries, then the parents that their up-to adds.
  std::vector<RegistryItem> entries = manifest_.registry;
  // Compared by content and not by position, so it does not matter where PayloadRegistry puts the
  // keys it adds. The manifest's entries stay in front with their own indexes, which the ids and
  // parts below rely on: an index at or past manifest_.registry.size() is an added key.
  for (const RegistryItem& payload : PayloadRegistry(manifest_)) {
    bool listed = false;
    for (const RegistryItem& item : manifest_.registry)
      listed = listed || (item.root == payload.root && item.path == payload.path &&
                          item.ifEmpty == payload.ifEmpty);
    if (!listed) entries.push_back(payload);
  }
  // The roots appear in the order of their numbers; within a root the entries keep the manifest's
  // order, with the added keys last.
  std::map<uint32_t, std::vector<size_t>> byRoot;
  for (size_t i = 0; i < entries.size(); ++i) byRoot[entries[i].root].push_back(i);
  Node section("section");
  section.Attr("id", "registry").Add(Node("h2", "Registry"));
  auto whole = byPart_.find("registry");
  if (whole != byPart_.end()) section.Add(Findings(whole->second));
  for (const auto& [root, indices] : byRoot) {
    section.Add(Node("h3", RootName(root)).Class("group"));
    Node list("ul");
    list.Class("items");
    for (size_t i : indices) {
      const RegistryItem& entry = entries[i];
      const std::u16string& path = entry.path;
      size_t last = path.rfind(u'\\');
      bool value = last != std::u16string::npos && last > 0 && path[last - 1] == u'\\';
      const bool added = i >= manifest_.registry.size();
      Item item;
      if (added) {
        item.id = "registry-up-to-" + std::to_string(i - manifest_.registry.size());
      } else {
        item.id = "registry-" + std::to_string(i);
        item.part = "registry[" + std::to_string(i) + "]";
      }
      item.what = Utf8(path);
      item.phases = {kRegistry};
      // Outer backslashes are stripped for the comparison with the protected names only, so
      // "\Software\" counts as Software; the page shows the path as written.
      std::u16string key = path;
      while (!key.empty() && key.front() == u'\\') key.erase(0, 1);
      while (!key.empty() && key.back() == u'\\') key.pop_back();
      // The value test comes first, so a value directly below Software is shown as deleted and not
      // as protected. The protected names come before added and ifEmpty, since such a key stays
      // whatever the entry asks for.
      if (value) {
        std::u16string name = path.substr(last + 1);
        // A path that ends in the doubled backslash has an empty value name, which in the registry
        // means the key's default value.
        item.action = name.empty() ? "the key's default value deleted"
                                   : "the value \"" + Utf8(name) + "\" deleted";
      } else if (key.empty() || EqualFolded(key, u"Software") || EqualFolded(key, u"System")) {
        item.action = "protected: never removed";
      } else if (added) {
        item.action = "removed when left empty (no subkey, no value): a parent that a key's "
                      "up-to takes";
      } else if (entry.ifEmpty) {
        item.action = "removed only when empty: no subkey, no value";
      } else {
        item.action = "the key deleted with everything below it";
        const size_t taken = KeyParentKeys(entry).keys.size();
        if (taken) item.action += "; up-to takes " + std::to_string(taken) + " emptied parent(s)";
      }
      list.Add(ItemLine(item));
    }
    section.Add(std::move(list));
  }
  return section;
}

// The rows of the texts the user sees, in the order a run shows them.
struct TextRow {
  int index;  // -1: the four buttons of the read-only question (3 to 6)
  const char* what;
  const char* empty;  // what the user gets when the text is empty
};
// Covers the messages 0 to 15 once each, with 3 to 6 in the row of -1. TopRowOf takes findings
// about messages out of the general list for this table, so a message without a row would have its
// findings counted but not shown.
constexpr TextRow kTextRows[] = {
    {0, "Caption of every box and dialog", "every box and dialog has an empty caption"},
    {1, "Confirmation (OK, Cancel)", "an empty box with OK and Cancel is shown"},
    {15, "Files in use (Retry, Cancel)", "an empty box with Retry and Cancel is shown"},
    {11, "Progress: files and folder trees", "the progress dialog shows no text"},
    {12, "Progress: folder items", "the progress dialog shows no text"},
    {13, "Progress: emptied folders", "the progress dialog shows no text"},
    {14, "Progress: registry", "the progress dialog shows no text"},
    {9, "Read-only file question", "no question is asked: a read-only file goes as after Yes to All"},
    {-1, "Its buttons, left to right", "the buttons have no labels"},
    {10, "Shared file question (Yes, No)",
     "no question is asked: a shared file goes when its count reaches zero"},
    {2, "Completion (OK)", "no completion box is shown"},
    {7, "Error: too little memory to read the uninstall data (OK)", "an empty box is shown"},
    {8, "Error: the uninstall data is damaged (OK)", "an empty box is shown"},
};

Node Plan::UserView() const {
  const PlanCounts counts = CountsOf(manifest_);
  const Settings settings = manifest_.settings.value_or(Settings{});
  // The id is both the row's anchor and the key into byRow_, so findings show only at a row whose
  // id TopRowOf can return. "controls" is not one of those.
  auto row = [this](const char* id, const char* label, Node value) {
    Node cell("td");
    cell.Add(std::move(value));
    auto found = byRow_.find(id);
    if (found != byRow_.end()) cell.Add(Findings(found->second));
    return Node("tr").Attr("id", id).Add(Node("th", label)).Add(std::move(cell));
  };
  auto fact = [](std::string bold, std::string rest) {
    return Node("span").Add(Node("b", std::move(bold))).Add(std::move(rest));
  };

  Node facts("table");
  facts.Class("facts");
  // Only kUser is tested, because a missing scope counts as machine: an unset scope does not equal
  // kUser, and the other branch then adds a remark when it is unset.
  if (manifest_.scope == Scope::kUser)
    facts.Add(row("scope", "Scope",
                  fact("user", ": the uninstaller runs with the rights of the user who starts "
                               "it and asks for no administrator. It removes an installation "
                               "made for that one user, from their own folders and HKCU; the "
                               "machine's folders and HKLM it cannot change.")));
  else
    facts.Add(row("scope", "Scope",
                  fact("machine", std::string(manifest_.scope ? "" : " (the manifest does not say "
                                                                     "its scope, which counts as "
                                                                     "machine)") +
                                      ": the uninstaller asks for administrator rights when it "
                                      "starts: a standard user is asked for an administrator's "
                                      "password, and the run happens in that administrator's "
                                      "account. It removes an installation made for every user; "
                                      "what it lists in a user's profile or HKCU it takes from "
                                      "the account it runs in.")));

  // The texts as the payload carries them; with an unknown language, as
  // check reads them (English stock texts), for build refuses the manifest.
  Manifest shown = manifest_;
  const std::string tag = LanguageOf(manifest_);
  const StockLanguage* language = FindStockLanguage(tag);
  // PayloadMessages throws for an unknown language, so the copy is switched to English before the
  // call. The manifest itself is not changed, and language stays null, which tells the description
  // and source below that the fallback is in use.
  if (!language) shown.language = "en";
  const std::vector<std::u16string> messages = PayloadMessages(shown);
  // The missing application is tested first, since without one no stock text is used, whatever the
  // language. The native name is added only when it differs from the English one. A tag that
  // reached its language through the primary subtag says whose texts they are: "de-AT" adds
  // "(those of de)", while "DE" adds nothing, as case is left aside.
  std::string languageText;
  if (manifest_.application.empty())
    languageText = ": no stock texts, for the manifest names no application: a message it "
                   "leaves out is empty";
  else if (!language)
    languageText = ": not a language of the stock texts, so build refuses the manifest; the "
                   "texts below are the English stock texts, as check reads them";
  else
    languageText = std::string(": ") + language->name +
                   (std::string(language->name) == language->nativeName
                        ? std::string()
                        : std::string(" (") + language->nativeName + ")") +
                   ", the stock texts of every message the manifest leaves out" +
                   (LowerAscii(tag) != LowerAscii(language->tag)
                        ? std::string(" (those of ") + language->tag + ")"
                        : std::string());
  // The tag goes to UTF-16 and back because Narrow is what escapes unusual characters for the
  // page.
  facts.Add(row("language", "Language", fact(Narrow(ToUtf16(tag, "language")), languageText)));

  if (!settings.command.empty()) {
    // 0 stands for a timeout that the manifest does not give; the text then shows 600 s and says
    // that it is the default.
    const uint32_t timeout = settings.commandTimeout ? settings.commandTimeout : 600;
    const std::string command = ", run from its own folder before anything is removed, but not with /X; " +
              (settings.waitForCommand
                   ? "the run waits until it has ended; where nobody watches (/U, or a desktop "
                     "nobody sees) at most " + std::to_string(timeout) + " s (command-timeout" +
                         (settings.commandTimeout ? "" : ", the default") +
                         "), then it removes nothing and ends 1603"
                   : std::string("the run goes on without waiting for it"));
    facts.Add(row("command", "Pre-uninstall command", fact(Utf8(settings.command), command)));
  } else {
    facts.Add(row("command", "Pre-uninstall command", Node("span", "none")));
  }
  facts.Add(row("page", "Closing page",
                settings.page.empty()
                    ? Node("span", "none")
                    : fact(Utf8(settings.page), ", opened at the end of a run without /S, /X or /U")));
  facts.Add(row("controls", "Controls",
                Node("span", settings.themedControls ? "drawn with the system's visual styles"
                                                     : "classic")));

  // When each text comes up in a run.
  auto when = [&](int index) -> std::string {
    const std::string notQuiet = "in a run without /Q, /U, /S or /X";
    switch (index) {
      case 0: return "with each box and dialog below";
      case 1: return "first, " + notQuiet;
      case 15:
        // With no file flagged the question cannot come up, and the row says so. One flagged file
        // reads "the file", three read "one of the 3 files".
        if (!counts.inUse) return "never: no file is flagged check-in-use";
        return "before anything goes, while " +
               (counts.inUse == 1 ? std::string("the file")
                                  : "one of the " + std::to_string(counts.inUse) + " files") +
               " flagged check-in-use is in use; " + notQuiet;
      case 9: return "for each listed file that is read-only, until Yes to All or No to All; not with /U";
      case -1: return "in the read-only file question";
      case 10:
        if (!counts.shared) return "never: no file is flagged shared";
        return "when the SharedDLLs count of " +
               (counts.shared == 1 ? std::string("the shared file")
                                   : "one of the " + std::to_string(counts.shared) + " shared files") +
               " reaches zero; not with /U";
      case 2: return "at the end, " + notQuiet;
      case 7:
      case 8: return "only when the uninstaller cannot read its own uninstall data; not with /U";
      default: return "in the progress dialog, " + notQuiet;
    }
  };
  auto text = [&](int index) {
    // An index past the end reads as an empty message, which its row then reports as empty.
    return index < static_cast<int>(messages.size()) ? messages[index] : std::u16string();
  };
  auto source = [&](int index) -> std::string {
    // The manifest's own text is asked for first, since it wins over a stock text. Without an
    // application there is no stock text to fill the gap, so the message counts as not given.
    if (MessageGiven(manifest_, index)) return "the manifest's";
    if (manifest_.application.empty()) return "not given";
    return "stock text (" + std::string(language ? language->tag : "en") + ")";
  };
  Node texts("table");
  texts.Class("texts");
  texts.Add(Node("tr")
                .Add(Node("th", "What"))
                .Add(Node("th", "As the user sees it"))
                .Add(Node("th", "When")));
  for (const TextRow& entry : kTextRows) {
    Node shownText("td");
    const char* role = entry.index < 0 ? "buttons" : MessageRoleName(entry.index);
    if (entry.index < 0) {
      bool any = false;
      for (int index = 3; index <= 6; ++index) {
        any = any || !text(index).empty();
        shownText.Add(ButtonLabel(text(index)));
      }
      // Replaces the cell built so far, since four empty frames would tell the reader nothing. A
      // single label with text is enough to keep all four.
      if (!any) shownText = Node("td").Add(Node("span", std::string("empty: ") + entry.empty).Class("empty"));
      bool oneSource = true;
      for (int index = 4; index <= 6; ++index) oneSource = oneSource && source(index) == source(3);
      shownText.Add(Node("span", oneSource ? source(3) : "the manifest's and stock texts").Class("source"));
    } else if (text(entry.index).empty()) {
      shownText.Add(Node("span", std::string("empty: ") + entry.empty).Class("empty"));
      shownText.Add(Node("span", source(entry.index)).Class("source"));
    } else {
      if (MessageTakesArgument(entry.index)) {
        // Of the messages that take an argument, 7 and 8 are about the uninstall data and name the
        // uninstaller; 9 and 10 are questions about a listed file and name that file.
        shownText.Add(Formatted(text(entry.index), entry.index <= 8 ? "the uninstaller's full path"
                                                                    : "the file's full path"));
      } else {
        Node plain("span");
        AddShown(plain.Class("text"), text(entry.index));
        shownText.Add(std::move(plain));
      }
      shownText.Add(Node("span", source(entry.index)).Class("source"));
    }
    // The findings about the row's messages (the buttons' four).
    std::vector<Finding> found;
    // Runs over one index, or over 3 to 6 for the buttons. The key is put together just as
    // TopRowOf compares it, from "messages." and the role name.
    for (int index = entry.index < 0 ? 3 : entry.index; index <= (entry.index < 0 ? 6 : entry.index);
         ++index) {
      auto at = byRow_.find(std::string("messages.") + MessageRoleName(index));
      if (at != byRow_.end()) found.insert(found.end(), at->second.begin(), at->second.end());
    }
    if (!found.empty()) shownText.Add(Findings(found));
    std::string id = std::string("messages-") + role;
    texts.Add(Node("tr")
                  .Attr("id", id)
                  .Add(Node("th", entry.what))
                  .Add(std::move(shownText))
                  .Add(Node("td", when(entry.index))));
  }
  return Node("section")
      .Attr("id", "user-view")
      .Add(Node("h2", "What the user gets"))
      .Add(std::move(facts))
      .Add(Node("h3", "The texts the user sees, in the order a run shows them").Class("group"))
      .Add(std::move(texts));
}

Node Plan::Phases() const {
  const PlanCounts counts = CountsOf(manifest_);
  const size_t items = manifest_.folderItems.size();
  const Settings settings = manifest_.settings.value_or(Settings{});
  std::string command = settings.command.empty()
                            ? "no command"
                            : "runs " + Utf8(settings.command) +
                                  (settings.waitForCommand ? ", and waits until it has ended"
                                                           : ", without waiting for it");
  // One text for each phase, in the order of the enum, because the loop below pairs texts[phase]
  // with kPhaseNames[phase]. The numbers of the file and registry phases are worded by the same
  // functions that Totals uses, so the two sections cannot disagree.
  const std::string texts[kPhases] = {
      counts.inUse ? "the confirmation; then, while any of the " + std::to_string(counts.inUse) +
                         " file(s) flagged in-use check is in use, the in-use question (try "
                         "again or cancel)"
                   : std::string("the confirmation; no file is flagged in-use check"),
      command,
      FileEntriesText(counts) + "; last listed first: files deleted, shared counts lowered, "
          "fonts and COM servers unregistered first; folder entries removed when empty",
      std::to_string(manifest_.folderTrees.size()) + " folder tree(s) walked",
      std::to_string(items) + " folder item(s) deleted, then their folders when empty, climbing "
          "as deep as each entry says",
      "the folders of the file entries (fonts aside) removed when left empty, each climbing to "
          "its empty parents up to the first protected folder",
      RegistryEntriesText(counts) + "; deleted, those below the list of programs last, and "
          "kept when something listed stayed" +
          (counts.shared ? std::string("; then, when something listed stayed, the shared counts "
                                       "lowered on files that stay go up again")
                         : std::string()),
      "the completion message, " +
          (settings.page.empty() ? std::string("no closing page")
                                 : "the closing page " + Utf8(settings.page)) +
          ", then the uninstaller removes itself unless something listed stayed",
  };
  // Starting at 0 makes the numbers shown the values of Phase, the same as in the ids "phase-0" to
  // "phase-7".
  Node list("ol");
  list.Attr("start", "0").Class("phases");
  for (int phase = 0; phase < kPhases; ++phase)
    list.Add(Node("li")
                 .Attr("id", "phase-" + std::to_string(phase))
                 .Add(Node("b", kPhaseNames[phase]))
                 .Add(": " + texts[phase]));
  return Node("section").Attr("id", "phases").Add(Node("h2", "Phases, in order")).Add(std::move(list));
}

// Each total with what it is made of, in the words the phases use.
Node Plan::Totals() const {
  const PlanCounts c = CountsOf(manifest_);
  // One file can count in several of these, so the numbers need not add up to the number of files.
  // With 2 shared files and 1 font the note reads "of them 2 shared, 1 font"; with no flag set it
  // stays empty.
  std::vector<std::string> flagged;
  if (c.shared) flagged.push_back(std::to_string(c.shared) + " shared");
  if (c.fonts) flagged.push_back(Counted(c.fonts, "font", "fonts"));
  if (c.com) flagged.push_back(Counted(c.com, "COM server", "COM servers"));
  if (c.inUse) flagged.push_back(std::to_string(c.inUse) + " with an in-use check");
  std::string ofFiles;
  for (const std::string& part : flagged) ofFiles += (ofFiles.empty() ? "of them " : ", ") + part;
  // Cannot wrap below zero: the folders that PayloadFiles adds have no file name and so are
  // counted in folderEntries too.
  const size_t listedFolders = c.folderEntries - c.addedFolders;
  const size_t listedKeys = c.keys - c.addedKeys;
  const struct {
    const char* id;
    const char* label;
    size_t count;
    std::string note;
  } rows[] = {
      {"total-file-entries", "file entries", c.fileEntries,
       FileEntriesMadeOf(c)},
      {"total-files", "files", c.files, ofFiles},
      {"total-folder-entries", "folder entries", c.folderEntries,
       c.addedFolders ? std::to_string(listedFolders) + " listed, " + std::to_string(c.addedFolders) +
                            " added by a folder tree's up-to"
                      : std::string()},
      {"total-folder-trees", "folder trees", manifest_.folderTrees.size(), ""},
      {"total-folder-items", "folder items", manifest_.folderItems.size(), ""},
      {"total-registry", "registry entries", c.registry,
       RegistryEntriesMadeOf(c)},
      {"total-keys", "registry keys", c.keys,
       c.addedKeys ? std::to_string(listedKeys) + " listed, " + std::to_string(c.addedKeys) +
                         " added by a key's up-to"
                   : std::string()},
      {"total-values", "registry values", c.values, ""},
      {"total-errors", "errors", static_cast<size_t>(errors_), ""},
      {"total-warnings", "warnings", static_cast<size_t>(warnings_), ""},
  };
  Node table("table");
  table.Class("totals");
  for (const auto& row : rows)
    table.Add(Node("tr")
                  .Attr("id", row.id)
                  .Add(Node("th", row.label))
                  .Add(Node("td", std::to_string(row.count)))
                  .Add(Node("td", row.note).Class("note")));
  return Node("section").Attr("id", "totals").Add(Node("h2", "Totals")).Add(std::move(table));
}

std::string Plan::Render(const std::string& name) const {
  const std::string application =
      manifest_.application.empty() ? "an application without a name" : Utf8(manifest_.application);
  Node body("body");
  body.Add(Node("header")
               .Add(Node("h1", "Removal plan: " + application))
               .Add(Node("p", "Manifest " + name + ". What the uninstaller built from it does, "
                              "grouped by where it acts, and in which phase. " +
                              std::to_string(errors_) + " error(s), " +
                              std::to_string(warnings_) + " warning(s)" +
                              (strict_ ? " (strict: every warning counts as an error)." : "."))
                        .Class("summary")));
  // The sections only read what the constructor gathered or count afresh, so their order here is
  // the reading order and nothing more.
  body.Add(UserView());
  body.Add(Totals());
  body.Add(Phases());
  if (!general_.empty())
    body.Add(Node("section")
                 .Attr("id", "manifest-findings")
                 .Add(Node("h2", "Findings about the manifest as a whole"))
                 .Add(Findings(general_)));
  Node folders("section");
  folders.Attr("id", "folders").Add(Node("h2", "Folders"));
  for (const Group& group : groups_) {
    folders.Add(Node("h3", group.title).Class("group"));
    folders.Add(Node("p", group.note).Class("note"));
    // FolderTree needs somewhere to leave its sums. The root's summary shows them already, so
    // nothing reads them afterwards.
    Held held;
    folders.Add(Node("ul").Class("tree").Add(FolderTree(group.root, held)));
  }
  body.Add(std::move(folders));
  if (!unplaced_.empty()) {
    Node list("ul");
    list.Class("items");
    // The same line as in the folder trees, so findings about an entry without a place still show
    // here.
    for (const Item& item : unplaced_) list.Add(ItemLine(item));
    body.Add(Node("section")
                 .Attr("id", "unplaced")
                 .Add(Node("h2", "Entries the uninstaller skips"))
                 .Add(std::move(list)));
  }
  body.Add(Registry());
  return html::Page("Removal plan: " + application, kStyle, body);
}

}  // namespace

// The temporary plan lives until the end of this statement, and Render returns a string of its
// own, so checked only has to last for the call. The name is printed in the page's summary and
// used for nothing else.
std::string RemovalPlanHtml(const CheckedManifest& checked, const std::string& name, bool strict) {
  return Plan(checked, strict).Render(name);
}

}  // namespace builder
