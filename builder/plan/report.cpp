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
#include "builder/manifest/tree_parents.h"

namespace builder {
namespace {

using html::Node;

// The phases of a run, in order.
enum Phase { kBefore, kCommand, kFiles, kTrees, kItems, kFolders, kRegistry, kAfter, kPhases };
constexpr const char* kPhaseNames[kPhases] = {
    "Before",   "Pre-uninstall command", "Files",    "Folder trees",
    "Folder items", "Folders",           "Registry", "After"};

// An entry's badge: the phase by its name, which a number beside a name
// would read as a count ("2 Files").
std::string PhaseLabel(Phase phase) {
  return std::string(kPhaseNames[phase]) + " phase";
}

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
table.totals td { text-align: right; font-weight: bold; }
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

// One thing the plan does at a folder or key.
struct Item {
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
  std::map<std::u16string, size_t> byName;  // folded name -> index in children
  std::vector<FolderNode> children;

  FolderNode& Child(const std::u16string& childName) {
    auto [at, added] = byName.try_emplace(Folded(childName), children.size());
    if (added) {
      children.emplace_back();
      children.back().name = Utf8(childName);
    }
    return children[at->second];
  }
};

struct Group {
  std::string title;
  std::string note;
  FolderNode root;
};

class Plan {
 public:
  Plan(const CheckedManifest& checked, bool strict) : manifest_(checked.manifest), strict_(strict) {
    for (const Finding& finding : checked.findings) {
      size_t bracket = finding.location.find(']');
      std::string part = bracket == std::string::npos ? "" : finding.location.substr(0, bracket + 1);
      if (finding.location == "registry") part = "registry";  // shown with the registry
      if (part.empty() || part.rfind("messages", 0) == 0)
        general_.push_back(finding);
      else
        byPart_[part].push_back(finding);
      (strict || finding.severity == Finding::kError ? errors_ : warnings_)++;
    }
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
    groupIndex_[folded] = groups_.size();
    groups_.push_back(std::move(group));
    return groups_.back();
  }

  // The node of a file's or folder item's folder, or null when it cannot be
  // placed (the uninstaller skips such an entry).
  FolderNode* NodeOf(const std::u16string& folder) {
    AnchoredFolder anchored;
    if (EntryFolder(folder, anchored)) {
      std::u16string key = anchored.macro;
      for (const std::u16string& known : FolderMacros())
        if (EqualFolded(known, key)) key = known;
      return Below(GroupOf(key).root, key, anchored.names);
    }
    if (!IsAbsolute(folder)) return nullptr;
    size_t start = 3;
    std::u16string key = folder.substr(0, 2);
    if (folder.rfind(u"\\\\", 0) == 0) {
      // \\server\share
      size_t server = folder.find(u'\\', 2);
      size_t share = server == std::u16string::npos ? server : folder.find(u'\\', server + 1);
      key = folder.substr(0, share);
      start = share == std::u16string::npos ? folder.size() : share + 1;
    } else {
      key[0] = key[0] >= u'a' && key[0] <= u'z' ? key[0] - (u'a' - u'A') : key[0];
    }
    Folders names;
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
      AnchoredFolder here{key, Folders(names.begin(), names.begin() + i + 1)};
      if (absolute) {
        path += u"\\" + names[i];
        if (!EntryFolder(WithMacro(path), here)) continue;  // a folder a macro names
      }
      if (!node->protectedFolder && IsProtectedFolder(here)) {
        node->protectedFolder = true;
        node->mark = "protected: never removed";
      }
    }
    return node;
  }

  void Place(FolderNode* node, Item item) {
    if (node)
      node->items.push_back(std::move(item));
    else
      unplaced_.push_back(std::move(item));
  }

  static void Pruned(FolderNode* node) {
    if (node && !node->protectedFolder && node->mark.empty())
      node->mark = "removed in the Folders phase when left empty, then its empty parents up to "
                   "the first protected folder";
  }

  void Files() {
    const std::vector<FileItem> files = PayloadFiles(manifest_);
    for (size_t i = 0; i < files.size(); ++i) {
      const FileItem& file = files[i];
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
        item.what = "this folder";
        item.action = added ? "removed when left empty: a parent that a folder tree's up-to takes"
                            : "removed when empty";
        item.phases = {kFiles, kFolders};
        if (node && node->protectedFolder) {
          item.action = "protected: never removed";
          item.phases.clear();
        }
        Pruned(node);
      } else {
        item.what = Utf8(file.name);
        if (file.flags & kShared) item.flags.push_back("shared");
        if (file.flags & kFont) item.flags.push_back("font");
        if (file.flags & kCom) item.flags.push_back("COM");
        if (file.flags & kCheckInUse) item.flags.push_back("in-use check");
        std::string action = "deleted";
        if (file.flags & kCom) action = "unregistered as a COM server, then " + action;
        if (file.flags & kFont) action = "unregistered as a font, then " + action;
        if (file.flags & kShared)
          action = "its SharedDLLs count lowered; " + action + " when the count reaches zero";
        if (file.flags & kCheckInUse) action += "; the run first waits while it is in use";
        item.action = action;
        if (file.flags & kCheckInUse) item.phases.push_back(kBefore);
        item.phases.push_back(kFiles);
        if (!(file.flags & kFont)) Pruned(node);
      }
      Place(node, std::move(item));
    }
  }

  void Trees() {
    for (size_t i = 0; i < manifest_.folderTrees.size(); ++i) {
      const std::u16string& tree = manifest_.folderTrees[i];
      Item item;
      item.id = "folder-trees-" + std::to_string(i);
      item.part = "folder-trees[" + std::to_string(i) + "]";
      size_t cut = tree.rfind(u'\\');
      item.what = Utf8(cut == std::u16string::npos ? tree : tree.substr(cut + 1));
      item.action = "deletes the files matching the pattern here and in every subfolder, then "
                    "the folders it empties, this one included";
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
      const std::string climb =
          entry.depth ? ", then up to " + std::to_string(entry.depth) + " empty parent(s)" : "";
      FolderNode* node = NodeOf(entry.folder);
      auto item = [&](std::string anchor, std::string what, std::string action) {
        Item placed;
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
      if (!entry.item.empty()) Place(node, item(id, Utf8(entry.item), "deleted"));
      Place(node, item(entry.item.empty() ? id : id + "-folder", "this folder", folderAction(node)));
      if (!entry.secondFolder.empty()) {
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
      bool error = strict_ || finding.severity == Finding::kError;
      list.Add(Node("span")
                   .Class(error ? "finding error" : "finding warning")
                   .Add(Node("b", error ? "error" : "warning"))
                   .Add(" " + finding.location + ": " + finding.text));
    }
    return list;
  }

  Node ItemLine(const Item& item) const {
    Node line("li");
    line.Attr("id", item.id).Class("item");
    line.Add(Node("span", item.what).Class(item.what.rfind("this folder", 0) == 0 ? "self" : "name"));
    for (const std::string& flag : item.flags) line.Add(Node("span", flag).Class("flag"));
    line.Add(Node("span", item.action).Class("action"));
    for (Phase phase : item.phases) line.Add(Node("span", PhaseLabel(phase)).Class("phase"));
    if (!item.part.empty()) line.Add(Node("span", item.part).Class("entry"));
    // The findings go with the entry's first line ("folder-items-0"), not
    // with the further lines of the same entry ("folder-items-0-second").
    std::string first = item.part;
    for (char& c : first) c = c == '[' ? '-' : c;
    if (!first.empty() && first.back() == ']') first.pop_back();
    auto found = byPart_.find(item.part);
    if (!item.part.empty() && item.id == first && found != byPart_.end())
      line.Add(Findings(found->second));
    return line;
  }

  Node FolderTree(const FolderNode& node) const {
    Node folder("li");
    const std::string protectedClass = node.protectedFolder ? " protected" : "";
    folder.Class("folder" + protectedClass);
    folder.Add(Node("span", node.name).Class("folder-name" + protectedClass));
    if (!node.mark.empty()) folder.Add(Node("span", node.mark).Class("mark" + protectedClass));
    Node items("ul");
    items.Class("items");
    for (const Item& item : node.items) items.Add(ItemLine(item));
    if (!items.Empty()) folder.Add(std::move(items));
    Node children("ul");
    children.Class("tree");
    for (const auto& [folded, index] : node.byName) children.Add(FolderTree(node.children[index]));
    if (!children.Empty()) folder.Add(std::move(children));
    return folder;
  }

  Node Registry() const;
  Node Phases() const;
  Node Totals() const;

  const Manifest& manifest_;
  bool strict_;
  std::deque<Group> groups_;  // stable: nodes are held while others are added
  std::map<std::u16string, size_t> groupIndex_;
  std::vector<Item> unplaced_;
  std::map<std::string, std::vector<Finding>> byPart_;
  std::vector<Finding> general_;
  int errors_ = 0, warnings_ = 0;
};

std::string RootName(uint32_t root) {
  constexpr const char* kRoots[] = {"HKEY_CLASSES_ROOT",     "HKEY_CURRENT_USER",
                                    "HKEY_LOCAL_MACHINE",    "HKEY_USERS",
                                    "HKEY_PERFORMANCE_DATA", "HKEY_CURRENT_CONFIG",
                                    "HKEY_DYN_DATA"};
  if (root >= 0x80000000u && root <= 0x80000006u) return kRoots[root - 0x80000000u];
  return "root " + std::to_string(root);
}

Node Plan::Registry() const {
  // The manifest's entries, then the parents that their up-to adds.
  std::vector<RegistryItem> entries = manifest_.registry;
  for (const RegistryItem& payload : PayloadRegistry(manifest_)) {
    bool listed = false;
    for (const RegistryItem& item : manifest_.registry)
      listed = listed || (item.root == payload.root && item.path == payload.path &&
                          item.ifEmpty == payload.ifEmpty);
    if (!listed) entries.push_back(payload);
  }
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
      std::u16string key = path;
      while (!key.empty() && key.front() == u'\\') key.erase(0, 1);
      while (!key.empty() && key.back() == u'\\') key.pop_back();
      if (value) {
        std::u16string name = path.substr(last + 1);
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

Node Plan::Phases() const {
  size_t inUse = 0, shared = 0, items = manifest_.folderItems.size();
  for (const FileItem& file : manifest_.files) {
    inUse += (file.flags & kCheckInUse) ? 1 : 0;
    shared += (file.flags & kShared) ? 1 : 0;
  }
  const std::vector<FileItem> files = PayloadFiles(manifest_);
  const Settings settings = manifest_.settings.value_or(Settings{});
  std::string command = settings.command.empty()
                            ? "no command"
                            : "runs " + Utf8(settings.command) +
                                  (settings.waitForCommand ? ", and waits until it has ended"
                                                           : ", without waiting for it");
  const std::string texts[kPhases] = {
      inUse ? "the confirmation; then, while any of the " + std::to_string(inUse) +
                  " file(s) flagged in-use check is in use, the in-use question (try again or "
                  "cancel)"
            : std::string("the confirmation; no file is flagged in-use check"),
      command,
      std::to_string(files.size()) + " file entries, last listed first: files deleted, shared "
          "counts lowered, fonts and COM servers unregistered first; folder entries removed when "
          "empty",
      std::to_string(manifest_.folderTrees.size()) + " folder tree(s) walked",
      std::to_string(items) + " folder item(s) deleted, then their folders when empty, climbing "
          "as deep as each entry says",
      "the folders of the file entries (fonts aside) removed when left empty, each climbing to "
          "its empty parents up to the first protected folder",
      std::to_string(manifest_.registry.size()) + " registry key(s) and value(s) deleted; those "
          "below the list of programs last, and kept when something listed stayed" +
          (shared ? std::string("; then, when something listed stayed, the shared counts "
                                "lowered on files that stay go up again")
                  : std::string()),
      "the completion message, " +
          (settings.page.empty() ? std::string("no closing page")
                                 : "the closing page " + Utf8(settings.page)) +
          ", then the uninstaller removes itself unless something listed stayed",
  };
  Node list("ol");
  list.Attr("start", "0").Class("phases");
  for (int phase = 0; phase < kPhases; ++phase)
    list.Add(Node("li")
                 .Attr("id", "phase-" + std::to_string(phase))
                 .Add(Node("b", kPhaseNames[phase]))
                 .Add(": " + texts[phase]));
  return Node("section").Attr("id", "phases").Add(Node("h2", "Phases, in order")).Add(std::move(list));
}

Node Plan::Totals() const {
  size_t files = 0, folders = 0, shared = 0, fonts = 0, com = 0, inUse = 0, keys = 0, values = 0;
  const std::vector<FileItem> all = PayloadFiles(manifest_);
  for (const FileItem& file : all) {
    (file.name.empty() ? folders : files)++;
    shared += (file.flags & kShared) ? 1 : 0;
    fonts += (file.flags & kFont) ? 1 : 0;
    com += (file.flags & kCom) ? 1 : 0;
    inUse += (file.flags & kCheckInUse) ? 1 : 0;
  }
  const std::vector<RegistryItem> registry = PayloadRegistry(manifest_);
  for (const RegistryItem& item : registry) {
    size_t last = item.path.rfind(u'\\');
    bool value = last != std::u16string::npos && last > 0 && item.path[last - 1] == u'\\';
    (value ? values : keys)++;
  }
  const std::pair<const char*, size_t> rows[] = {
      {"files", files},
      {"shared files", shared},
      {"fonts", fonts},
      {"COM servers", com},
      {"files with an in-use check", inUse},
      {"folder entries", folders},
      {"of them added by up-to", all.size() - manifest_.files.size()},
      {"folder trees", manifest_.folderTrees.size()},
      {"folder items", manifest_.folderItems.size()},
      {"registry keys", keys},
      {"of them added by a key's up-to", registry.size() - manifest_.registry.size()},
      {"registry values", values},
      {"errors", static_cast<size_t>(errors_)},
      {"warnings", static_cast<size_t>(warnings_)},
  };
  Node table("table");
  table.Class("totals");
  for (const auto& [label, count] : rows)
    table.Add(Node("tr").Add(Node("th", label)).Add(Node("td", std::to_string(count))));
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
    folders.Add(Node("ul").Class("tree").Add(FolderTree(group.root)));
  }
  body.Add(std::move(folders));
  if (!unplaced_.empty()) {
    Node list("ul");
    list.Class("items");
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

std::string RemovalPlanHtml(const CheckedManifest& checked, const std::string& name, bool strict) {
  return Plan(checked, strict).Render(name);
}

}  // namespace builder
