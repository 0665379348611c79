// The findings of `check` as a program reads them: their lines in the
// manifest's text, and the JSON and SARIF documents that CI and code-hosting
// tools read.
#pragma once

#include <map>
#include <string>
#include <vector>

#include "builder/lint/lint.h"

namespace builder {

// The line (from 1) of each field of a JSON text, by the path a finding names
// ("files[2].folder", "messages.caption"): an object member's line is its
// key's, an array element's the line its value starts on. Gives what it read
// up to the first fault of the text.
std::map<std::string, size_t> FieldLines(const std::string& json);

// The line of a finding's field, or of the nearest field that holds it
// ("files[2]" for "files[2].flags" when the entry has no flags); 0 when the
// text holds none of them.
size_t LineOf(const std::map<std::string, size_t>& lines, const std::string& location);

// {"file", "errors", "warnings", "findings": [{"field", "line", "severity",
// "message", "suggestion"}]}. With strict, every finding is an error.
std::string FindingsJson(const std::string& file, const std::vector<Finding>& findings,
                         bool strict);

// A SARIF 2.1.0 log of one run, each finding a result at its line.
std::string FindingsSarif(const std::string& file, const std::vector<Finding>& findings,
                          bool strict, const std::string& version);

}  // namespace builder
