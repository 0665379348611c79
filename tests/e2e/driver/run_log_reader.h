// Reading the log a run wrote with option L: UTF-8 lines of tab-separated
// time, phase, what and result.
#pragma once

#include <string>
#include <vector>

namespace e2e {

struct LogLine {
  std::string time, phase, what, result;
};

// The lines of the log, empty when there is none; a line without its four
// fields keeps what it has.
std::vector<LogLine> ReadRunLog(const std::wstring& path);
// The lines whose result says the run left what it set out to remove.
std::vector<LogLine> Failures(const std::vector<LogLine>& lines);
std::string Describe(const std::vector<LogLine>& lines);

}  // namespace e2e
