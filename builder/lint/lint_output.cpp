/*
 * Finds the line of each field in a JSON text with a small recursive walker, and renders findings
 * as JSON or SARIF. LineWalker goes through the text once; its methods share one cursor and one
 * line count and fill a map from field path to line. FieldLines returns that map, and LineOf looks
 * a path up in it. The two writers never consult the map: they print the line each finding already
 * carries, so lines must be filled in beforehand.
 */
#include "builder/lint/lint_output.h"

#include <nlohmann/json.hpp>

namespace builder {
namespace {

using json = nlohmann::ordered_json;

// Walks the text's tokens, keeping the path of the value it is in.
class LineWalker {
 public:
  explicit LineWalker(const std::string& text) : text_(text) {}

  // Ignores whether Value succeeded, so a faulty text still yields the fields met before the
  // fault. Good for one call, as the cursor is not reset.
  std::map<std::string, size_t> Walk() {
    Skip();
    Value("");
    return lines_;
  }

 private:
  // Reads one value at path; false at a fault of the text.
  bool Value(const std::string& path) {
    Skip();
    if (at_ >= text_.size()) return false;
    char c = text_[at_];
    if (c == '{') return Object(path);
    if (c == '[') return Array(path);
    if (c == '"') return String(nullptr);
    // A number, true, false or null is passed over up to the next delimiter, without checking its
    // spelling.
    while (at_ < text_.size() && std::string(",]} \t\r\n").find(text_[at_]) == std::string::npos)
      ++at_;
    return true;
  }

  bool Object(const std::string& path) {
    ++at_;
    for (;;) {
      Skip();
      if (at_ >= text_.size()) return false;
      if (text_[at_] == '}') return ++at_, true;
      // Commas are skipped wherever a key may start, so a trailing or doubled one does not end the
      // walk.
      if (text_[at_] == ',') {
        ++at_;
        continue;
      }
      if (text_[at_] != '"') return false;
      size_t line = line_;
      std::string key;
      if (!String(&key)) return false;
      std::string member = path.empty() ? key : path + "." + key;
      // emplace keeps the first line when a key is repeated.
      lines_.emplace(member, line);
      Skip();
      if (at_ >= text_.size() || text_[at_] != ':') return false;
      ++at_;
      if (!Value(member)) return false;
    }
  }

  bool Array(const std::string& path) {
    ++at_;
    for (size_t index = 0;; ++index) {
      Skip();
      if (at_ >= text_.size()) return false;
      if (text_[at_] == ']') return ++at_, true;
      std::string element = path + "[" + std::to_string(index) + "]";
      lines_.emplace(element, line_);
      if (!Value(element)) return false;
      Skip();
      if (at_ < text_.size() && text_[at_] == ',') ++at_;
    }
  }

  bool String(std::string* into) {
    for (++at_; at_ < text_.size(); ++at_) {
      char c = text_[at_];
      if (c == '"') return ++at_, true;
      if (c == '\n') ++line_;
      if (c == '\\' && ++at_ >= text_.size()) return false;
      if (into) *into += c == '\\' ? text_[at_] : c;
    }
    return false;
  }

  // Counts only '\n', so a "\r\n" ending is one line.
  void Skip() {
    for (; at_ < text_.size() && std::string(" \t\r\n").find(text_[at_]) != std::string::npos; ++at_)
      if (text_[at_] == '\n') ++line_;
  }

  const std::string& text_;
  size_t at_ = 0, line_ = 1;
  std::map<std::string, size_t> lines_;
};

const char* SeverityOf(const Finding& finding, bool strict) {
  return strict || finding.severity == Finding::kError ? "error" : "warning";
}

}  // namespace

std::map<std::string, size_t> FieldLines(const std::string& json) {
  return LineWalker(json).Walk();
}

size_t LineOf(const std::map<std::string, size_t>& lines, const std::string& location) {
  for (std::string field = location; !field.empty();) {
    auto found = lines.find(field);
    if (found != lines.end()) return found->second;
    // Drops the last member or index: "files[2].flags" becomes "files[2]", then "files", then
    // empty, which ends the search.
    size_t cut = field.find_last_of(".[");
    field.resize(cut == std::string::npos ? 0 : cut);
  }
  return 0;
}

std::string FindingsJson(const std::string& file, const std::vector<Finding>& findings,
                         bool strict) {
  json list = json::array();
  size_t errors = 0;
  for (const Finding& f : findings) {
    json entry = {{"field", f.location}, {"line", f.line}, {"severity", SeverityOf(f, strict)},
                  {"message", f.text}};
    if (!f.suggestion.empty()) entry["suggestion"] = f.suggestion;
    // Counts the severity as written, so with strict three warnings give 3 errors and 0 warnings.
    errors += entry["severity"] == "error";
    list.push_back(std::move(entry));
  }
  json document = {{"file", file},
                   {"errors", errors},
                   {"warnings", findings.size() - errors},
                   {"findings", std::move(list)}};
  // The replace handler puts U+FFFD for invalid UTF-8, where the default would throw.
  return document.dump(2, ' ', false, json::error_handler_t::replace) + "\n";
}

std::string FindingsSarif(const std::string& file, const std::vector<Finding>& findings,
                          bool strict, const std::string& version) {
  json results = json::array();
  for (const Finding& f : findings) {
    json physical = {{"artifactLocation", {{"uri", file}}}};
    if (f.line) physical["region"] = {{"startLine", f.line}};
    // The rule follows the finding's own severity and only the level follows strict: a strict
    // warning is "manifest-warning" at level "error".
    json result = {
        {"ruleId", std::string("manifest-") + (f.severity == Finding::kError ? "error" : "warning")},
        {"level", SeverityOf(f, strict)},
        {"message", {{"text", (f.location.empty() ? "" : f.location + ": ") + f.text}}},
        {"locations",
         json::array({{{"physicalLocation", physical},
                       {"logicalLocations", json::array({{{"fullyQualifiedName", f.location}}})}}})}};
    if (!f.suggestion.empty()) result["properties"] = {{"suggestion", f.suggestion}};
    results.push_back(std::move(result));
  }
  // These ids must stay equal to the ruleId values built above.
  json rules = json::array(
      {{{"id", "manifest-error"},
        {"shortDescription", {{"text", "The uninstaller would skip or refuse this entry"}}}},
       {{"id", "manifest-warning"},
        {"shortDescription",
         {{"text", "The uninstaller would act otherwise than the manifest reads"}}}}});
  json log = {
      {"$schema", "https://json.schemastore.org/sarif-2.1.0.json"},
      {"version", "2.1.0"},
      {"runs", json::array({{{"tool", {{"driver", {{"name", "uninstall-builder"},
                                                   {"version", version},
                                                   {"rules", rules}}}}},
                             {"artifacts", json::array({{{"location", {{"uri", file}}}}})},
                             {"results", results}}})}};
  return log.dump(2, ' ', false, json::error_handler_t::replace) + "\n";
}

}  // namespace builder
