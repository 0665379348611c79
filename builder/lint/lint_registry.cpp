// The lint of registry entries: keys that are never removed, keys other
// software shares, and the application's uninstall key.
#include <initializer_list>
#include <set>

#include "builder/lint/lint_rules.h"
#include "builder/manifest/key_parents.h"

namespace builder {
namespace {

constexpr size_t kRegistryPathLimit = 519;
constexpr uint32_t kClassesRoot = 0x80000000u, kCurrentUser = 0x80000001u,
                   kLocalMachine = 0x80000002u;

// A path whose last backslash follows another one names a value; any other
// names a key, read without its leading and trailing backslashes, as the
// system reads it.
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

// "a\\b" as JSON writes it, for findings that say what to write.
std::string JsonText(const std::string& text) {
  std::string json;
  for (char c : text) json += c == '\\' ? std::string("\\\\") : std::string(1, c);
  return json;
}

// A key below Software whose parent below Software would stay, empty: nothing
// else in the payload removes it, with its tree (a key that holds it) or when
// left empty.
void ParentsLeft(Lint& lint, const std::string& where, const RegistryItem& item,
                 const std::set<std::u16string>& whole, const std::set<std::u16string>& ifEmpty) {
  const std::vector<std::u16string> names = RegistryKeyNames(item.path);
  if ((item.root != kCurrentUser && item.root != kLocalMachine) || names.size() < 3 ||
      !EqualFolded(names[0], u"Software"))
    return;
  const std::vector<std::u16string> parent(names.begin(), names.end() - 1);
  if (IsSharedParentKey(parent)) return;
  std::u16string key;
  for (const std::u16string& name : parent) {
    key += (key.empty() ? u"" : u"\\") + name;
    if (whole.count(FoldedKey(item.root, key))) return;
  }
  if (ifEmpty.count(FoldedKey(item.root, key))) return;
  const std::string root = RootName(item.root);
  lint.Warn(where + ".path",
            "removes " + root + "\\" + JoinNames(names) + ", but nothing removes its parent " +
                root + "\\" + JoinNames(parent) + ", left empty when nothing else is in it; "
                "write {\"root\": \"" + root + "\", \"path\": \"" + JsonText(JoinNames(names)) +
                "\", \"up-to\": \"" + Narrow(names[0]) + "\"} to take the parents that go empty "
                "(a parent that holds anything stays)");
}

}  // namespace

void LintRegistry(Lint& lint, const Manifest& manifest) {
  bool uninstallEntry = false;
  // The keys the payload removes with their trees, and those it removes when empty.
  std::set<std::u16string> whole, ifEmpty;
  for (const RegistryItem& item : PayloadRegistry(manifest))
    (item.ifEmpty ? ifEmpty : whole).insert(FoldedKey(item.root, item.path));
  for (size_t i = 0; i < manifest.registry.size(); ++i) {
    const RegistryItem& item = manifest.registry[i];
    std::string where = Element("registry", i);
    if (item.root < 0x80000000u || item.root > 0x80000006u)
      lint.Warn(where + ".root", "not a predefined registry root");
    if (item.path.size() > kRegistryPathLimit)
      lint.Warn(where + ".path", "longer than 519 characters, the limit of a registry entry");
    if (item.upTo) {
      std::string problem = KeyParentKeys(item).problem;
      if (!problem.empty()) lint.Error(where + ".up-to", problem);
    }
    if (!IsKeyPath(item.path)) {
      if (item.ifEmpty)
        lint.Error(where + ".if-empty", "a value has no subkeys or values of its own; if-empty "
                                        "is for keys");
      continue;
    }
    if (!item.upTo && !item.ifEmpty) ParentsLeft(lint, where, item, whole, ifEmpty);
    std::vector<std::u16string> names = KeyNames(item.path);
    if (names.empty() || NamesAre(names, {u"Software"}) || NamesAre(names, {u"System"})) {
      lint.Warn(where + ".path", "an empty path, Software and System are never removed");
      continue;
    }
    const bool entry = IsUninstallEntry(item.root, names);
    uninstallEntry = uninstallEntry || entry;
    // The list of programs of one user, with an uninstaller that asks for an
    // administrator's rights and runs in that administrator's profile.
    if (entry && item.root == kCurrentUser && !manifest.scope)
      lint.Warn(where + ".root",
                "an uninstall entry under HKCU lists the application for one user, but the "
                "manifest does not say its scope, so its uninstaller asks for administrator "
                "rights: a standard user is asked for an administrator's password, and the run "
                "removes the entry and the other HKCU keys from that administrator's profile, "
                "not the user's; give the manifest \"scope\": \"user\" for an installation "
                "for one user, or list the entry under HKLM for one for every user");
    if (IsSharedKey(item.root, names) && !item.ifEmpty)
      lint.Warn(where + ".path", "removes " + RootName(item.root) + "\\" + JoinNames(names) +
                                     " with all below it, a key where other software keeps its "
                                     "settings too; list the application's own key below it");
  }
  // In scope "user" the installation folder is the user's, found on their
  // machine: a .reg file cannot hold it, a script run at install time can.
  if (!uninstallEntry && lint.userScope)
    lint.Warn("registry", "no entry removes the application's uninstall key (HKCU "
                          "Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\<name>): the "
                          "program would stay in the user's list of programs; "
                          "`uninstall-builder register MANIFEST --install-dir "
                          "\"%LOCALAPPDATA%\\Programs\\" +
                              (manifest.application.empty() ||
                                       manifest.application.find_first_of(u"\"\\/:*?<>|%") !=
                                           std::u16string::npos
                                   ? std::string("APPLICATION")
                                   : Narrow(manifest.application)) +
                              "\" --key NAME --format ps1 --add-to-manifest` writes the script "
                              "that your installer runs on the user's machine to write the "
                              "entry there, and adds this key");
  else if (!uninstallEntry)
    lint.Warn("registry", "no entry removes the application's uninstall key (HKLM or HKCU "
                          "Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\<name>): the "
                          "program would stay in the system's list of programs; "
                          "`uninstall-builder register MANIFEST --install-dir DIR --key NAME "
                          "--add-to-manifest` writes the entry and adds this key");
}

}  // namespace builder
