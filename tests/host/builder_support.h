// Helpers of the builder's host tests: a scratch folder, a stub that looks
// like a linked uninstaller, and running the builder program.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace builder_test {

// A fresh folder under the system's temporary folder, removed at the end.
class ScratchFolder {
 public:
  ScratchFolder();
  ~ScratchFolder();
  std::string Path(const std::string& name) const { return path_ + "/" + name; }

 private:
  std::string path_;
};

// A stub of `size` bytes with the locator marker at `locator`, its offset 0,
// as the linker leaves it.
std::vector<uint8_t> MakeStub(size_t size = 4096, size_t locator = 1000);

struct RunResult {
  int exitCode;
  std::string out;
  std::string err;
};
// Runs the builder with the arguments (each quoted for the shell).
RunResult RunBuilder(const std::vector<std::string>& args);

std::string ReadText(const std::string& path);

// docs/example-manifest.json as `dump` gives it back: its "up-to" tree as a
// plain tree, and the parent that it takes as a folder entry after the files.
std::string DumpedExample();

inline bool Contains(const std::string& text, const std::string& part) {
  return text.find(part) != std::string::npos;
}
void WriteText(const std::string& path, const std::string& text);

}  // namespace builder_test
