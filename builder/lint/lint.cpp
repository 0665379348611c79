// The manifest lint: runs the rules of each topic (lint_<topic>.cpp) in the
// order of the manifest's fields. The builder resolves no folder: it judges
// paths by their text, counting each known macro as the shortest folder it
// can stand for.
#include "builder/lint/lint.h"

#include <algorithm>
#include <map>
#include <set>
#include <utility>

#include "builder/lint/lint_output.h"
#include "builder/lint/lint_rules.h"
#include "builder/lint/lint_scope.h"

namespace builder {

void Lint::Warn(std::string where, std::string text, std::string suggestion) {
  findings.push_back({Finding::kWarning, std::move(where), std::move(text), std::move(suggestion)});
}

void Lint::Error(std::string where, std::string text, std::string suggestion) {
  findings.push_back({Finding::kError, std::move(where), std::move(text), std::move(suggestion)});
}

void Lint::VisibleName(const std::string& where, const std::u16string& text) {
  for (char16_t c : text)
    if (IsInvisibleControl(c)) {
      Warn(where, "\"" + Narrow(text) + "\" holds control or invisible formatting characters "
                  "(shown escaped): a reader of the name sees another text than the one removed");
      return;
    }
}

void Lint::PathFits(const std::string& where, size_t length, const char* what) {
  if (length > kPathCapacity)
    Error(where, std::string(what) + " is at least " + std::to_string(length) +
                     " characters long and cannot fit the uninstaller's 260-character path "
                     "buffer; the entry would be skipped");
}

void Lint::NoMacros(const std::string& where, const std::u16string& text, const char* kind) {
  for (const auto& token : Tokens(text))
    if (IsKnownMacro(token))
      Warn(where, Narrow(token) + " is not expanded in " + kind + "; it is used as written");
}

void Lint::KnownMacros(const std::string& where, const std::u16string& text) {
  for (const auto& token : Tokens(text))
    if (!IsKnownMacro(token))
      Warn(where, "unknown macro " + Narrow(token) + "; it stays in the path as written");
}

bool Lint::EntryFolderMacros(const std::string& where, const std::u16string& folder,
                             const char* kind) {
  if (!IsMacroLed(folder)) {
    NoMacros(where, folder, kind);
    return true;
  }
  std::vector<std::u16string> tokens = Tokens(folder);
  if (tokens.empty() || !IsKnownMacro(tokens[0])) {
    Error(where, "a folder that begins with an unknown macro" +
                     (tokens.empty() ? std::string() : " (" + Narrow(tokens[0]) + ")") +
                     " leaves no absolute path" + kSkipped);
    return false;
  }
  KnownMacros(where, folder);
  return true;
}

std::string Element(const char* list, size_t index) {
  return std::string(list) + "[" + std::to_string(index) + "]";
}

std::vector<Finding> CheckManifest(const Manifest& manifest) {
  Lint lint;
  lint.userScope = manifest.scope == Scope::kUser;
  LintTexts(lint, manifest);
  LintPaths(lint, manifest);
  LintRegistry(lint, manifest);
  LintTrees(lint, manifest);
  LintCommand(lint, manifest);
  CheckScope(manifest, lint.findings);
  return lint.findings;
}

namespace {

// The part of a manifest whose fields a finding weighs together: a list's
// entry ("files[2]"), the settings, or the field itself (a message, a whole
// list such as "registry").
std::string PartOf(const std::string& location) {
  size_t bracket = location.find(']');
  if (bracket != std::string::npos) return location.substr(0, bracket + 1);
  if (location.rfind("settings", 0) == 0) return "settings";
  return location;
}

// The parts with a field left unread, by which CheckManifestText leaves out
// the findings that may come from one: a finding whose part is such a part, a
// whole list ("files") one of whose entries is ("files[2]"), or a field of
// such a part ("messages.caption" when "messages" was left unread).
class UnreadParts {
 public:
  explicit UnreadParts(const std::vector<ManifestProblem>& problems) {
    for (const ManifestProblem& problem : problems) {
      if (!problem.valueLost) continue;
      std::string part = PartOf(problem.location);
      for (size_t open = part.find('['); open != std::string::npos; open = part.find('[', open + 1))
        parts_.insert(part.substr(0, open));
      parts_.insert(std::move(part));
    }
  }
  bool Unsure(const std::string& finding) const {
    if (parts_.count(PartOf(finding))) return true;
    size_t dot = finding.find('.');
    return dot != std::string::npos && parts_.count(finding.substr(0, dot)) != 0;
  }

 private:
  std::set<std::string> parts_;
};

}  // namespace

CheckedManifest CheckManifestText(const std::string& json) {
  std::vector<ManifestProblem> problems;
  CheckedManifest checked;
  checked.manifest = ParseManifest(json, problems);
  for (const ManifestProblem& problem : problems)
    checked.findings.push_back({Finding::kError, problem.location, problem.text});
  UnreadParts unread(problems);
  for (Finding& finding : CheckManifest(checked.manifest))
    if (!unread.Unsure(finding.location)) checked.findings.push_back(std::move(finding));
  // In the order of the text, so that a reader takes them top to bottom; those
  // about a field the text does not hold (line 0) last.
  std::map<std::string, size_t> lines = FieldLines(json);
  for (Finding& finding : checked.findings) finding.line = LineOf(lines, finding.location);
  std::stable_sort(checked.findings.begin(), checked.findings.end(),
                   [](const Finding& a, const Finding& b) { return a.line - 1 < b.line - 1; });
  return checked;
}

}  // namespace builder
