// The lint's rules, one file per topic; lint.cpp runs them in turn. Each rule
// adds its findings to a Lint, which holds the helpers several topics share.
#pragma once

#include <string>
#include <vector>

#include "builder/lint/lint.h"
#include "builder/manifest/manifest.h"
#include "builder/manifest/manifest_paths.h"

namespace builder {

class Lint {
 public:
  void Warn(std::string where, std::string text, std::string suggestion = {});
  void Error(std::string where, std::string text, std::string suggestion = {});
  // A warning when a name holds control or invisible formatting characters:
  // what a reviewer reads is not what the uninstaller deletes.
  void VisibleName(const std::string& where, const std::u16string& text);

  // An error when a path of at least length characters cannot fit the
  // uninstaller's 260-character buffers.
  void PathFits(const std::string& where, size_t length, const char* what);
  // Fields where the uninstaller expands no macro: a known one is used as written.
  void NoMacros(const std::string& where, const std::u16string& text, const char* kind);
  // Fields where macros are expanded: an unknown one stays as written.
  void KnownMacros(const std::string& where, const std::u16string& text);
  // A file's or folder item's folder: led by a known macro, its macros are
  // expanded; led by an unknown one, the entry is skipped (an error); any
  // other expands none. False for an entry the uninstaller skips.
  bool EntryFolderMacros(const std::string& where, const std::u16string& folder, const char* kind);

  std::vector<Finding> findings;
  bool userScope = false;
};

// "files[2]"
std::string Element(const char* list, size_t index);

// The absolute folder written with the macro that names its longest known part
// ("C:\Windows\System32\x" is "#System#\x"); empty when no macro names one.
std::u16string WithMacro(const std::u16string& folder);
// Where a macro's folder is on a typical machine ("C:\Windows\System32" for
// "#System#", "<user>" for a user's name), or empty for an unknown macro.
std::u16string TypicalFolder(const std::u16string& macro);
constexpr const char* kSkipped = ": the uninstaller skips this entry";

// The topics, each in lint_<topic>.cpp.
void LintTexts(Lint& lint, const Manifest& manifest);     // language and messages
void LintPaths(Lint& lint, const Manifest& manifest);     // files and folder items
void LintTrees(Lint& lint, const Manifest& manifest);     // folder trees
void LintRegistry(Lint& lint, const Manifest& manifest);  // registry entries
void LintCommand(Lint& lint, const Manifest& manifest);   // settings: command and page

}  // namespace builder
