// Scope rules of the lint. Folders are judged by the macro that leads them
// (the builder resolves no folder) and, for absolute paths, by the machine's
// well-known folders at a drive's root.
#include "builder/lint/lint_scope.h"

#include <string>
#include <utility>

#include "builder/lint/lint_rules.h"
#include "builder/manifest/manifest_paths.h"

namespace builder {
namespace {

// Predefined registry root handles, with the values winreg.h gives them. A root outside this list,
// such as 0x80000004, draws no finding in either scope.
constexpr uint32_t kClassesRoot = 0x80000000u, kCurrentUser = 0x80000001u,
                   kLocalMachine = 0x80000002u, kUsers = 0x80000003u, kCurrentConfig = 0x80000005u;
// Bits of FileItem::flags, each tested on its own: a file with 0x03 gets both the shared and the
// font error.
constexpr uint8_t kSharedFlag = 0x01, kFontFlag = 0x02, kComFlag = 0x04;

// Folders of the machine: a standard user cannot change what is in them.
constexpr const char16_t* kMachineMacros[] = {
    u"#Windows#",          u"#System#",          u"#Program Files#",   u"#CommonFiles#",
    u"#AllUsersAppData#",  u"#AllUsersDocuments#", u"#AllUsersDesktop#", u"#AllUsersDir#",
    u"#AllUsersPrograms#", u"#AllUsersStartMenu#"};
// Folders of the profile of the user the uninstaller runs as.
constexpr const char16_t* kProfileMacros[] = {
    u"#MyDocuments#", u"#Desktop#",  u"#AppData#",  u"#LocalAppData#",
    u"#UserDir#",     u"#TempDir#",  u"#Programs#", u"#StartMenu#"};
// The machine's folders below a drive's root, as an absolute path names them.
constexpr const char16_t* kMachineFolders[] = {u"Windows", u"Program Files",
                                               u"Program Files (x86)", u"ProgramData"};

// The known macro that leads the text, from the list, or empty.
template <size_t N>
std::u16string LeadingMacroOf(const std::u16string& text, const char16_t* const (&macros)[N]) {
  // Returns the list's spelling rather than the entry's, so "#system#" is reported as "#System#".
  // Callers take an empty result to mean that no macro of this list leads the text, whether
  // another macro does or none.
  const std::u16string token = LeadingMacro(text);
  for (const char16_t* macro : macros)
    if (!token.empty() && EqualFolded(token, macro)) return macro;
  return u"";
}

// "X:\Windows", "X:\Program Files\..." and the like: the folder as written up
// to its first name, or empty.
std::u16string MachineFolder(const std::u16string& path) {
  // Four characters are a drive, a colon, a backslash and at least one character of a name. The
  // length test comes first because it keeps the indexing and substr(3) below in range; "C:\"
  // alone gives empty.
  if (path.size() < 4 || path[1] != u':' || path[2] != u'\\') return u"";
  // For "C:\Windows\Temp" the next backslash is at 10, so 10 - 3 = 7 characters give "Windows".
  // Without a further backslash the name runs to the end.
  size_t end = path.find(u'\\', 3);
  std::u16string first = path.substr(3, end == std::u16string::npos ? end : end - 3);
  // The whole first name must match, so "C:\WindowsOld" is no machine folder. The result keeps the
  // case the entry uses.
  for (const char16_t* folder : kMachineFolders)
    if (Folded(first) == Folded(folder)) return path.substr(0, 3) + first;
  return u"";
}

// What an installation for one user uses instead of a machine folder, led by
// the macro, or empty when it has no such folder (the system's folders).
std::u16string UserFolderFor(const std::u16string& folder) {
  // #Windows# and #System# have no row because a user's profile has no counterpart; for them the
  // function returns empty and the caller words its advice differently.
  static const std::pair<const char16_t*, const char16_t*> instead[] = {
      {u"#Program Files#", u"#LocalAppData#\\Programs"},
      {u"#CommonFiles#", u"#LocalAppData#\\Programs\\Common"},
      {u"#AllUsersAppData#", u"#LocalAppData#"},
      {u"#AllUsersDocuments#", u"#MyDocuments#"},
      {u"#AllUsersDesktop#", u"#Desktop#"},
      {u"#AllUsersDir#", u"#UserDir#"},
      {u"#AllUsersPrograms#", u"#Programs#"},
      {u"#AllUsersStartMenu#", u"#StartMenu#"}};
  // An absolute folder is first put in macro form, so one table serves both spellings. WithMacro
  // gives empty when no macro names the folder, which is why the loop tests for an empty macro.
  std::u16string written = IsMacroLed(folder) ? folder : WithMacro(folder);
  std::u16string macro = LeadingMacro(written);
  // Only the macro is replaced and the rest is kept: "#Program Files#\App" loses its 15-character
  // macro and becomes "#LocalAppData#\Programs\App".
  for (auto [machine, user] : instead)
    if (!macro.empty() && EqualFolded(macro, machine)) return user + written.substr(macro.size());
  return u"";
}

// To be called only for HKLM, HKU and HKCC, as UserScope does: any other root, HKCU included,
// comes out as HKCR.
const char* RootName(uint32_t root) {
  switch (root) {
    case kLocalMachine: return "HKLM";
    case kUsers: return "HKU";
    case kCurrentConfig: return "HKCC";
    default: return "HKCR";
  }
}

// Appends to the caller's list of findings. UserScope judges each entry by itself and may report
// one entry several times; MachineScope first collects the entries and then reports them together.
class ScopeLint {
 public:
  explicit ScopeLint(std::vector<Finding>& findings) : findings_(findings) {}

  // User scope: every entry an administrator alone can change.
  void UserScope(const Manifest& manifest) {
    for (size_t i = 0; i < manifest.files.size(); ++i) {
      const FileItem& file = manifest.files[i];
      std::string where = Element("files", i);
      MachineFolderError(where + ".folder", file.folder);
      // The explicit std::string starts the concatenation: a literal and a const char* cannot be
      // added to each other.
      if (file.flags & kSharedFlag)
        Error(where + ".flags",
              "\"shared\": a shared file's count is kept under HKLM (SharedDLLs), which a "
              "standard user cannot change" + std::string(kRunsAsUser) +
                  "; an installation for one user keeps its own copy in its folder, listed "
                  "without \"shared\"");
      if (file.flags & kFontFlag)
        Error(where + ".flags",
              "\"font\": fonts are unregistered machine-wide, under HKLM, which a standard user "
              "cannot change" + std::string(kRunsAsUser) +
                  "; list a font installed for the user as a plain file, and its value under "
                  "HKCU\\Software\\Microsoft\\Windows NT\\CurrentVersion\\Fonts as a registry "
                  "entry");
      // A warning and not an error, since a server registered under HKCU\Software\Classes can be
      // unregistered with a standard user's rights.
      if (file.flags & kComFlag)
        findings_.push_back(
            {Finding::kWarning, where + ".flags",
             "\"com\": the server unregisters itself with the rights of the user who starts the "
             "uninstaller, a standard user, so it must have registered under "
             "HKCU\\Software\\Classes; a server "
             "that writes the machine's classes (HKLM, or HKCR as an administrator sees it) "
             "cannot remove them, and they stay behind its deleted file"});
    }
    // Both folders are checked, so one item can give two errors. An empty second folder gives
    // none.
    for (size_t i = 0; i < manifest.folderItems.size(); ++i) {
      const FolderItem& item = manifest.folderItems[i];
      std::string where = Element("folder-items", i);
      MachineFolderError(where + ".folder", item.folder);
      MachineFolderError(where + ".second-folder", item.secondFolder);
    }
    // The tree is passed with its file pattern still attached; only its start decides, and the
    // suggested replacement keeps the pattern.
    for (size_t i = 0; i < manifest.folderTrees.size(); ++i)
      MachineFolderError(Element("folder-trees", i), manifest.folderTrees[i]);
    // HKCU passes without a finding. HKCR gets only a warning because the user's part of the
    // merged view can be removed.
    for (size_t i = 0; i < manifest.registry.size(); ++i) {
      uint32_t root = manifest.registry[i].root;
      std::string where = Element("registry", i) + ".root";
      if (root == kLocalMachine || root == kUsers || root == kCurrentConfig)
        Error(where, std::string(RootName(root)) + (root == kUsers ? " holds every user's keys" :
                     " is the machine's") + ", which a standard user cannot change" +
                     kRunsAsUser + "; keep the application's keys under HKCU: its settings in "
                     "HKCU\\Software\\<vendor>\\<application>, its uninstall entry in "
                     "HKCU\\Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\<name> "
                     "(register writes it there)");
      else if (root == kClassesRoot)
        findings_.push_back({Finding::kWarning, where,
                             "HKCR shows the machine's classes merged with the user's, and a "
                             "standard user can remove only the user's; name the user's own "
                             "under HKCU\\Software\\Classes"});
    }
  }

  // Machine scope: the entries in the profile of the user it runs as, in one
  // warning.
  void MachineScope(const Manifest& manifest) {
    std::vector<std::string> entries;
    // Names the entry and returns true when a profile macro leads the folder. Absolute paths into
    // a profile are not recognized here.
    auto profileFolder = [&](const char* list, size_t i, const std::u16string& folder) {
      std::u16string macro = LeadingMacroOf(folder, kProfileMacros);
      if (macro.empty()) return false;
      entries.push_back(Element(list, i) + " (" + Narrow(macro) + ")");
      return true;
    };
    for (size_t i = 0; i < manifest.files.size(); ++i)
      profileFolder("files", i, manifest.files[i].folder);
    // The || stops at the first match, so an item with both folders in the profile is named once,
    // by its first folder.
    for (size_t i = 0; i < manifest.folderItems.size(); ++i)
      profileFolder("folder-items", i, manifest.folderItems[i].folder) ||
          profileFolder("folder-items", i, manifest.folderItems[i].secondFolder);
    for (size_t i = 0; i < manifest.folderTrees.size(); ++i)
      profileFolder("folder-trees", i, manifest.folderTrees[i]);
    for (size_t i = 0; i < manifest.registry.size(); ++i)
      if (manifest.registry[i].root == kCurrentUser)
        entries.push_back(Element("registry", i) + " (HKCU)");
    if (entries.empty()) return;
    constexpr size_t kNamed = 6;
    std::string named;
    // Two entries read "a and b", three "a, b and c". With eight, the first six are joined by
    // commas alone, as the last entry is never reached, and the next line adds " and 2 more".
    for (size_t i = 0; i < entries.size() && i < kNamed; ++i)
      named += (i == 0 ? "" : i + 1 == entries.size() ? " and " : ", ") + entries[i];
    if (entries.size() > kNamed) named += " and " + std::to_string(entries.size() - kNamed) + " more";
    findings_.push_back(
        {Finding::kWarning, "scope",
         named + (entries.size() == 1 ? " is" : " are") +
             " in the profile of the user the uninstaller runs as. In scope \"machine\" it asks "
             "for administrator rights: started by a standard user, it runs in the account of "
             "the administrator who confirms and removes them from that profile, not the "
             "user's; other users' copies stay in any case. For an application installed for "
             "one user, give \"scope\": \"user\""});
  }

 private:
  // Starts with a comma because it continues a sentence; what is appended after it must bring its
  // own punctuation.
  static constexpr const char* kRunsAsUser =
      ", and in scope \"user\" the uninstaller runs with the rights of the user who starts it";

  void Error(const std::string& where, std::string text) {
    findings_.push_back({Finding::kError, where, std::move(text)});
  }

  void MachineFolderError(const std::string& where, const std::u16string& folder) {
    // The macro is tried before the absolute form. This short name only opens the message, while
    // the replacement is worked out from the whole folder.
    std::u16string machine = LeadingMacroOf(folder, kMachineMacros);
    if (machine.empty()) machine = MachineFolder(folder);
    if (machine.empty()) return;
    std::u16string instead = UserFolderFor(folder);
    // The replacement appears in the text and again, bare, as the finding's suggestion. When it is
    // empty, the text lists general choices and the suggestion stays empty.
    findings_.push_back(
        {Finding::kError, where,
         Narrow(machine) + " is a folder of the machine, which a standard user cannot change" +
             kRunsAsUser + "; an installation for one user goes into the user's own folders" +
             (instead.empty() ? " (#LocalAppData#\\Programs\\<application>, #AppData#, "
                                "#Programs# for the Start menu)"
                              : ": write \"" + Narrow(instead) + "\"") +
             ", or give the manifest \"scope\": \"machine\"",
         Narrow(instead)});
  }

  // Not owned: the vector must outlive this object.
  std::vector<Finding>& findings_;
};

}  // namespace

// Makes the same two tests as MachineFolderError, so keep them in step. A relative folder such as
// ".\sub" gives false.
bool IsMachineFolder(const std::u16string& folder) {
  return !LeadingMacroOf(folder, kMachineMacros).empty() || !MachineFolder(folder).empty();
}

void CheckScope(const Manifest& manifest, std::vector<Finding>& findings) {
  // This return also guards the dereference below. LintRegistry has its own warning for an HKCU
  // uninstall entry in a manifest without a scope.
  if (!manifest.scope) return;
  ScopeLint lint(findings);
  if (*manifest.scope == Scope::kUser)
    lint.UserScope(manifest);
  else
    lint.MachineScope(manifest);
}

}  // namespace builder
