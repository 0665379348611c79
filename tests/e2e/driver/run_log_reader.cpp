#include "tests/e2e/driver/run_log_reader.h"

#include "tests/unit/support/test_support.h"

namespace e2e {

std::vector<LogLine> ReadRunLog(const std::wstring& path) {
  std::vector<LogLine> lines;
  const std::string text = testing_support::ReadTextFile(path);
  for (size_t at = 0; at < text.size();) {
    size_t end = text.find("\r\n", at);
    if (end == std::string::npos) end = text.size();
    std::string fields[4];
    size_t from = at;
    // The fourth field takes the rest of the line, tabs included. A line "a\tb" gives "a", "b" and
    // two empty fields, because from has then passed end.
    for (int i = 0; i < 4 && from <= end; ++i) {
      size_t tab = i < 3 ? text.find('\t', from) : end;
      if (tab == std::string::npos || tab > end) tab = end;
      fields[i] = text.substr(from, tab - from);
      from = tab + 1;
    }
    lines.push_back({fields[0], fields[1], fields[2], fields[3]});
    at = end + 2;
  }
  return lines;
}

std::vector<LogLine> Failures(const std::vector<LogLine>& lines) {
  std::vector<LogLine> failures;
  for (const LogLine& line : lines) {
    // A COM server that is not loaded still goes: no failure.
    if (line.result.rfind("skipped: unregistration", 0) == 0) continue;
    for (const char* start : {"failed", "kept: in use", "skipped", "refused"})
      if (line.result.rfind(start, 0) == 0) failures.push_back(line);
  }
  return failures;
}

std::string Describe(const std::vector<LogLine>& lines) {
  std::string out;
  for (const LogLine& line : lines)
    out += "\n  " + line.phase + " | " + line.what + " | " + line.result;
  return out.empty() ? " (none)" : out;
}

}  // namespace e2e
