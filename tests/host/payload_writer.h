// A small writer of payload bytes for the reader's tests, the fuzzer's seeds and
// the benchmark: record headers and bodies as the uninstaller expects them,
// including deliberately damaged ones.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace payload_test {

using Bytes = std::vector<uint8_t>;

inline void PutU8(Bytes& b, uint8_t v) { b.push_back(v); }
inline void PutU16(Bytes& b, uint16_t v) {
  b.push_back(static_cast<uint8_t>(v));
  b.push_back(static_cast<uint8_t>(v >> 8));
}
inline void PutU32(Bytes& b, uint32_t v) {
  PutU16(b, static_cast<uint16_t>(v));
  PutU16(b, static_cast<uint16_t>(v >> 16));
}
inline void PutText(Bytes& b, const std::u16string& s) {
  for (char16_t c : s) PutU16(b, c);
}
// A body string: u16 length, then the characters.
inline void PutString(Bytes& b, const std::u16string& s) {
  PutU16(b, static_cast<uint16_t>(s.size()));
  PutText(b, s);
}
inline void Append(Bytes& b, const Bytes& more) { b.insert(b.end(), more.begin(), more.end()); }

// A record: header with the body's own length (or a declared one), then the body.
inline Bytes Record(uint16_t type, const Bytes& body, uint8_t flags = 0) {
  Bytes r;
  PutU16(r, type);
  PutU8(r, flags);
  PutU8(r, 0);
  PutU32(r, static_cast<uint32_t>(body.size()));
  PutU32(r, 0);
  Append(r, body);
  return r;
}
inline Bytes RecordWithLength(uint16_t type, uint64_t length, const Bytes& body,
                              uint8_t flags = 0) {
  Bytes r;
  PutU16(r, type);
  PutU8(r, flags);
  PutU8(r, 0);
  PutU32(r, static_cast<uint32_t>(length));
  PutU32(r, static_cast<uint32_t>(length >> 32));
  Append(r, body);
  return r;
}
inline Bytes End() { return Record(0x7F7F, {}); }

inline Bytes MessagesBody(const std::vector<std::u16string>& strings, uint16_t tables = 1) {
  Bytes b;
  PutU16(b, tables);
  if (tables == 0) return b;
  PutU16(b, static_cast<uint16_t>(strings.size()));
  for (const auto& s : strings) PutString(b, s);
  for (uint16_t t = 1; t < tables; ++t) {  // further tables, never read
    PutU16(b, 1);
    PutString(b, u"other table");
  }
  return b;
}

struct File {
  std::u16string folder, name;
  uint8_t flags;
};
inline Bytes FilesBody(const std::vector<File>& files) {
  Bytes b;
  PutU32(b, static_cast<uint32_t>(files.size()));
  for (const auto& f : files) {
    PutString(b, f.folder);
    PutString(b, f.name);
    PutU8(b, f.flags);
  }
  return b;
}

struct FolderItem {
  uint8_t depth;
  std::u16string folder, second, item;
};
inline Bytes FolderItemsBody(const std::vector<FolderItem>& items) {
  Bytes b;
  PutU32(b, static_cast<uint32_t>(items.size()));
  for (const auto& i : items) {
    PutU8(b, i.depth);
    PutString(b, i.folder);
    PutString(b, i.second);
    PutString(b, i.item);
  }
  return b;
}

struct Registry {
  uint32_t root;
  std::u16string path;
};
inline Bytes RegistryBody(const std::vector<Registry>& entries) {
  Bytes b;
  PutU32(b, static_cast<uint32_t>(entries.size()));
  for (const auto& e : entries) {
    PutU32(b, e.root);
    PutString(b, e.path);
  }
  return b;
}

// The body of a record of keys removed only when empty: the mark, then the entries.
inline Bytes IfEmptyRegistryBody(const std::vector<Registry>& entries) {
  Bytes b;
  PutU32(b, 0xFFFFFFFFu);
  Append(b, RegistryBody(entries));
  return b;
}

// NUL-ended strings, then the closing empty string.
inline Bytes TreesBody(const std::vector<std::u16string>& trees) {
  Bytes b;
  for (const auto& t : trees) {
    PutText(b, t);
    PutU16(b, 0);
  }
  PutU16(b, 0);
  return b;
}

// Flags, command offset, page offset, then the strings (an empty one is absent).
inline Bytes SettingsBody(uint32_t flags, const std::u16string& command,
                          const std::u16string& page) {
  Bytes b;
  uint32_t at = 12;
  uint32_t commandAt = command.empty() ? 0 : at;
  if (!command.empty()) at += static_cast<uint32_t>(command.size() + 1) * 2;
  uint32_t pageAt = page.empty() ? 0 : at;
  PutU32(b, flags);
  PutU32(b, commandAt);
  PutU32(b, pageAt);
  if (!command.empty()) {
    PutText(b, command);
    PutU16(b, 0);
  }
  if (!page.empty()) {
    PutText(b, page);
    PutU16(b, 0);
  }
  return b;
}

// Joins records into one stream.
inline Bytes Stream(std::initializer_list<Bytes> records) {
  Bytes s;
  for (const auto& r : records) Append(s, r);
  return s;
}

}  // namespace payload_test
