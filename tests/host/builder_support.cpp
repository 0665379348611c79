#include "builder_support.h"

#include <sys/wait.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include <nlohmann/json.hpp>

#include "payload/locator.h"

namespace builder_test {

ScratchFolder::ScratchFolder() {
  std::string pattern = (std::filesystem::temp_directory_path() / "builder-test-XXXXXX").string();
  path_ = mkdtemp(pattern.data());
}

ScratchFolder::~ScratchFolder() { std::filesystem::remove_all(path_); }

std::vector<uint8_t> MakeStub(size_t size, size_t locator) {
  std::vector<uint8_t> stub(size);
  // Filler that repeats only after 256 bytes, so a shifted or overwritten byte shows in a
  // comparison.
  for (size_t i = 0; i < size; ++i) stub[i] = static_cast<uint8_t>(i * 7 + 3);
  stub[0] = 'M';
  stub[1] = 'Z';
  for (unsigned i = 0; i < PAYLOAD_MARKER_SIZE; ++i) stub[locator + i] = PayloadMarkerBytes[i];
  for (unsigned i = PAYLOAD_MARKER_SIZE; i < PAYLOAD_LOCATOR_SIZE; ++i) stub[locator + i] = 0;
  return stub;
}

std::string ReadText(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

std::string DumpedExample() {
  nlohmann::json example = nlohmann::json::parse(ReadText(BUILDER_EXAMPLE_MANIFEST));
  example["files"].push_back({{"folder", "#AppData#\\Example"}, {"name", ""}, {"flags", nlohmann::json::array()}});
  example["folder-trees"][1] = "#AppData#\\Example\\Editor\\*.*";
  // The key's up-to comes back as the parent it takes, removed only when empty.
  example["registry"][0].erase("up-to");
  example["registry"].push_back({{"root", "HKLM"}, {"path", "Software\\Example"}, {"if-empty", true}});
  return example.dump();
}

void WriteText(const std::string& path, const std::string& text) {
  std::ofstream(path, std::ios::binary) << text;
}

RunResult RunBuilder(const std::vector<std::string>& args) {
  ScratchFolder scratch;
  std::string command = BUILDER_EXE;
  for (const std::string& arg : args) {
    std::string quoted = "'";
    // A single quote can't stand inside single quotes, so it closes the string, adds an escaped
    // quote and opens it again: it's becomes 'it'\''s'.
    for (char c : arg) quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
    command += " " + quoted + "'";
  }
  command += " >" + scratch.Path("out") + " 2>" + scratch.Path("err");
  int status = std::system(command.c_str());
  return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, ReadText(scratch.Path("out")),
          ReadText(scratch.Path("err"))};
}

}  // namespace builder_test
