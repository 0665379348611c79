// The manifests that seed the builder's fuzz targets: the documented example,
// the same as the builder writes it back, and small hand-made ones in the
// forms the example does not use (messages as an array or by index, numbers
// for roots and flags, absent fields).
#pragma once

#include <fstream>
#include <iterator>
#include <string>
#include <utility>
#include <vector>

#include "builder/manifest/manifest.h"

namespace fuzz_seeds {

inline std::vector<std::pair<std::string, std::string>> Manifests() {
  std::ifstream in(UNINST_SOURCE_DIR "/docs/example-manifest.json", std::ios::binary);
  std::string example((std::istreambuf_iterator<char>(in)), {});
  std::vector<std::pair<std::string, std::string>> manifests = {
      {"example", example},
      {"empty", "{}"},
      {"message_array", R"({"messages": ["App", "Remove App?", "", "&Yes"]})"},
      {"message_indices", R"({"messages": {"0": "App", "16": "kept", "error-read": "%s?"}})"},
      {"numbers", R"({"files": [{"folder": "C:\\A", "flags": [1, 240]}],
                      "registry": [{"root": 2147483650, "path": "Software\\A\\\\v"},
                                   {"root": "HKEY_DYN_DATA", "path": ""}]})"},
      {"items_and_trees", R"({"folder-items": [{"depth": 255, "folder": "C:\\M\\A\\B",
                                               "second-folder": "C:\\D", "item": "A.lnk"}],
                              "folder-trees": ["#Windows#\\x\\*.*", "logs\\*.log"]})"},
      {"settings_only", R"({"settings": {"command": "#InstallDir#\\u.exe", "page": ""}})"},
      {"user_scope", R"({"scope": "user", "files": [{"folder": "#System#", "flags": ["font"]}],
                         "folder-items": [{"folder": "C:\\ProgramData\\A"}],
                         "registry": [{"root": "HKLM", "path": "Software\\A"}]})"},
      {"machine_scope", R"({"scope": "machine", "folder-trees": ["#AppData#\\A\\*.*"],
                            "registry": [{"root": "HKCU", "path": "Software\\A"}]})"},
      {"unicode", R"({"messages": {"caption": "\u00c9t\u00e9 \ud83d\ude00"},
                      "files": [{"folder": ".\\donn\u00e9es", "name": "\u65e5\u672c.txt"}]})"},
  };
  try {
    manifests.push_back(
        {"example_written", builder::ManifestToJson(builder::ParseManifest(example))});
  } catch (const builder::BuilderError&) {
  }
  return manifests;
}

}  // namespace fuzz_seeds
