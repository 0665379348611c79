// What the seeds programs share: each takes the folder that tests/fuzz/run
// gives it and writes one file per seed there.
#pragma once

#include <stdio.h>

#include <string>

namespace fuzz_seeds {

// The folder argument; null, after a usage line, when there is none.
inline const char* Folder(int argc, char** argv) {
  if (argc == 2) return argv[1];
  fprintf(stderr, "usage: %s FOLDER\n", argv[0]);
  return nullptr;
}

// Writes folder/name; says which when it cannot.
inline bool Save(const std::string& folder, const std::string& name, const void* data,
                 size_t size) {
  std::string path = folder + "/" + name;
  FILE* f = fopen(path.c_str(), "wb");
  bool ok = f && fwrite(data, 1, size, f) == size;
  if (f && fclose(f) != 0) ok = false;
  if (!ok) fprintf(stderr, "cannot write %s\n", path.c_str());
  return ok;
}

template <typename Bytes>
bool Save(const std::string& folder, const std::string& name, const Bytes& bytes) {
  return Save(folder, name, bytes.data(), bytes.size());
}

// A text as UTF-16 code units, little-endian, without a terminator.
template <typename Char>
std::string Utf16Bytes(const Char* text) {
  std::string out;
  for (; *text; ++text) {
    out += static_cast<char>(*text & 0xFF);
    out += static_cast<char>((*text >> 8) & 0xFF);
  }
  return out;
}

}  // namespace fuzz_seeds
