// The PE headers, the resource directory and the manifest's execution level.
#include "builder/stub/program_manifest.h"

#include <algorithm>
#include <cstring>

namespace builder {
namespace {

constexpr uint32_t kManifestType = 24;  // RT_MANIFEST
constexpr uint32_t kProgramManifest = 1;  // CREATEPROCESS_MANIFEST_RESOURCE_ID
constexpr uint32_t kResourceDirectory = 2;
constexpr uint32_t kSubdirectory = 0x80000000u;
constexpr const char* kMachineLevel = "requireAdministrator";
constexpr const char* kUserLevel = "asInvoker";

// Little-endian reads that see zeros past the end, so that a cut header reads
// as nonsense the checks below refuse, never as an overrun.
uint32_t U16(const std::vector<uint8_t>& file, size_t at) {
  return at < file.size() && file.size() - at >= 2
             ? static_cast<uint32_t>(file[at] | file[at + 1] << 8)
             : 0;
}
uint32_t U32(const std::vector<uint8_t>& file, size_t at) {
  return U16(file, at) | U16(file, at + 2) << 16;
}

struct Section {
  uint32_t address, rawSize, rawOffset;
};

// What the builder needs of the headers.
struct PeHeaders {
  size_t checksumField = 0;
  uint32_t resourceAddress = 0;  // RVA of the resource directory; 0: none
  std::vector<Section> sections;
};

std::optional<PeHeaders> ReadHeaders(const std::vector<uint8_t>& file) {
  if (file.size() < 0x40 || file[0] != 'M' || file[1] != 'Z') return std::nullopt;
  size_t header = U32(file, 0x3C);
  if (header > file.size() || file.size() - header < 24 ||
      std::memcmp(file.data() + header, "PE\0\0", 4) != 0)
    return std::nullopt;
  size_t sectionCount = U16(file, header + 6);
  size_t optionalSize = U16(file, header + 20);
  size_t optional = header + 24;
  uint32_t magic = U16(file, optional);
  if (magic != 0x10b && magic != 0x20b) return std::nullopt;  // PE32, PE32+
  size_t directories = optional + (magic == 0x20b ? 112 : 96);
  if (optional + optionalSize > file.size() || directories > optional + optionalSize)
    return std::nullopt;
  PeHeaders headers;
  headers.checksumField = optional + 64;
  uint32_t directoryCount = U32(file, directories - 4);
  if (directoryCount > kResourceDirectory &&
      directories + 8 * (kResourceDirectory + 1) <= optional + optionalSize)
    headers.resourceAddress = U32(file, directories + 8 * kResourceDirectory);
  size_t table = optional + optionalSize;
  if (sectionCount > (file.size() - table) / 40) return std::nullopt;
  for (size_t i = 0; i < sectionCount; ++i) {
    size_t at = table + 40 * i;
    headers.sections.push_back({U32(file, at + 12), U32(file, at + 16), U32(file, at + 20)});
  }
  return headers;
}

// The file offset of `size` bytes at the relative address, or nothing when
// they are not all in one section's bytes in the file.
std::optional<size_t> FileOffset(const std::vector<uint8_t>& file, const PeHeaders& headers,
                                 uint32_t address, size_t size) {
  for (const Section& section : headers.sections) {
    if (address < section.address) continue;
    uint64_t into = address - section.address;
    if (into + size > section.rawSize) continue;
    uint64_t offset = uint64_t{section.rawOffset} + into;
    if (offset + size > file.size()) return std::nullopt;
    return static_cast<size_t>(offset);
  }
  return std::nullopt;
}

// The entries of the resource directory at `directory` (a file offset), each
// as its name or id and its target (an offset from the directory's root,
// kSubdirectory set for a subdirectory).
struct DirectoryEntry {
  uint32_t name, target;
};
std::vector<DirectoryEntry> Entries(const std::vector<uint8_t>& file, size_t directory,
                                    size_t end) {
  std::vector<DirectoryEntry> entries;
  if (directory + 16 > end) return entries;
  size_t count = U16(file, directory + 12) + U16(file, directory + 14);
  if (count > (end - directory - 16) / 8) return entries;
  for (size_t i = 0; i < count; ++i) {
    size_t at = directory + 16 + 8 * i;
    entries.push_back({U32(file, at), U32(file, at + 4)});
  }
  return entries;
}

// The text of the manifest, for the level's search.
struct LevelAttribute {
  size_t valueStart, valueEnd;  // between the quotes
  size_t roomEnd;               // the end of the spaces behind the closing quote
  bool separatorNeeded;         // another attribute follows
};

bool IsSpace(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }
bool IsNameChar(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
         c == '_' || c == '-' || c == '.' || c == ':';
}

// The level attributes of the requestedExecutionLevel elements (with or
// without a namespace prefix) outside comments, as an XML reader sees them.
std::vector<LevelAttribute> LevelAttributes(const std::string& text) {
  static const std::string kElement = "requestedExecutionLevel";
  std::vector<LevelAttribute> found;
  for (size_t at = 0; (at = text.find('<', at)) != std::string::npos;) {
    if (text.compare(at, 4, "<!--") == 0) {
      size_t close = text.find("-->", at + 4);
      if (close == std::string::npos) break;
      at = close + 3;
      continue;
    }
    size_t nameEnd = at + 1;
    while (nameEnd < text.size() && IsNameChar(text[nameEnd])) ++nameEnd;
    std::string name = text.substr(at + 1, nameEnd - at - 1);
    size_t colon = name.rfind(':');
    if (colon != std::string::npos) name = name.substr(colon + 1);
    at = nameEnd;
    if (name != kElement) continue;
    // Its attributes, up to the end of the tag.
    size_t p = nameEnd;
    for (;;) {
      while (p < text.size() && IsSpace(text[p])) ++p;
      if (p >= text.size() || text[p] == '/' || text[p] == '>') break;
      size_t attributeStart = p;
      while (p < text.size() && IsNameChar(text[p])) ++p;
      std::string attribute = text.substr(attributeStart, p - attributeStart);
      while (p < text.size() && IsSpace(text[p])) ++p;
      if (attribute.empty() || p >= text.size() || text[p] != '=') break;
      ++p;
      while (p < text.size() && IsSpace(text[p])) ++p;
      if (p >= text.size() || (text[p] != '"' && text[p] != '\'')) break;
      char quote = text[p];
      size_t close = text.find(quote, p + 1);
      if (close == std::string::npos) break;
      size_t roomEnd = close + 1;
      while (roomEnd < text.size() && IsSpace(text[roomEnd])) ++roomEnd;
      if (attribute == "level")
        found.push_back({p + 1, close, roomEnd,
                         roomEnd < text.size() && text[roomEnd] != '/' && text[roomEnd] != '>'});
      p = close + 1;
    }
    at = p;
  }
  return found;
}

std::string Text(const std::vector<uint8_t>& image, const ResourceBytes& resource) {
  return std::string(image.begin() + resource.offset,
                     image.begin() + resource.offset + resource.size);
}

}  // namespace

std::vector<ResourceBytes> FindProgramManifests(const std::vector<uint8_t>& image) {
  std::vector<ResourceBytes> manifests;
  std::optional<PeHeaders> headers = ReadHeaders(image);
  if (!headers || headers->resourceAddress == 0) return manifests;
  // The section that holds the directory bounds every offset in it.
  std::optional<size_t> root = FileOffset(image, *headers, headers->resourceAddress, 16);
  if (!root) return manifests;
  size_t end = image.size();
  for (const Section& section : headers->sections)
    if (headers->resourceAddress >= section.address &&
        headers->resourceAddress - section.address < section.rawSize)
      end = std::min<size_t>(end, uint64_t{section.rawOffset} + section.rawSize);
  auto subdirectory = [&](size_t directory, uint32_t id) -> std::optional<size_t> {
    for (const DirectoryEntry& entry : Entries(image, directory, end))
      if (entry.name == id && (entry.target & kSubdirectory))
        return *root + (entry.target & ~kSubdirectory);
    return std::nullopt;
  };
  std::optional<size_t> type = subdirectory(*root, kManifestType);
  std::optional<size_t> names = type ? subdirectory(*type, kProgramManifest) : std::nullopt;
  if (!names) return manifests;
  for (const DirectoryEntry& language : Entries(image, *names, end)) {
    if (language.target & kSubdirectory) continue;
    size_t entry = *root + language.target;
    if (entry + 16 > end) continue;
    uint32_t size = U32(image, entry + 4);
    std::optional<size_t> offset = FileOffset(image, *headers, U32(image, entry), size);
    if (offset) manifests.push_back({*offset, size});
  }
  return manifests;
}

std::optional<std::string> ExecutionLevel(const std::vector<uint8_t>& image) {
  std::vector<ResourceBytes> manifests = FindProgramManifests(image);
  if (manifests.empty()) return std::nullopt;
  std::string text = Text(image, manifests.front());
  std::vector<LevelAttribute> levels = LevelAttributes(text);
  if (levels.empty()) return std::nullopt;
  return text.substr(levels.front().valueStart, levels.front().valueEnd - levels.front().valueStart);
}

std::optional<Scope> ScopeOfProgram(const std::vector<uint8_t>& image) {
  std::optional<std::string> level = ExecutionLevel(image);
  if (level == kMachineLevel) return Scope::kMachine;
  if (level == kUserLevel) return Scope::kUser;
  return std::nullopt;
}

void SetProgramScope(std::vector<uint8_t>& image, Scope scope, const std::string& what) {
  const std::string level = scope == Scope::kUser ? kUserLevel : kMachineLevel;
  std::vector<ResourceBytes> manifests = FindProgramManifests(image);
  if (manifests.empty())
    throw BuilderError(what + ": the program has no application manifest (resource type 24, "
                              "id 1) in its resource directory, so its execution level for "
                              "scope \"" + ScopeName(scope) + "\" cannot be set");
  bool changed = false;
  for (const ResourceBytes& manifest : manifests) {
    std::string text = Text(image, manifest);
    std::vector<LevelAttribute> levels = LevelAttributes(text);
    if (levels.size() != 1)
      throw BuilderError(what + ": the program's manifest " +
                         (levels.empty() ? "has no requestedExecutionLevel with a level"
                                         : "asks for an execution level more than once") +
                         ", so its execution level for scope \"" + ScopeName(scope) +
                         "\" cannot be set");
    const LevelAttribute& found = levels.front();
    if (text.compare(found.valueStart, found.valueEnd - found.valueStart, level) == 0) continue;
    size_t room = found.roomEnd - found.valueStart - 1 - (found.separatorNeeded ? 1 : 0);
    if (level.size() > room)
      throw BuilderError(what + ": the program's manifest has no room for level=\"" + level +
                         "\" in place of its level=\"" +
                         text.substr(found.valueStart, found.valueEnd - found.valueStart) + "\"");
    // The value, its closing quote, then spaces up to where the next attribute
    // or the tag's end stays.
    char quote = text[found.valueEnd];
    std::string replacement = level + quote;
    replacement.resize(found.roomEnd - found.valueStart, ' ');
    std::copy(replacement.begin(), replacement.end(),
              image.begin() + manifest.offset + found.valueStart);
    changed = true;
  }
  if (changed) RefreshPeChecksum(image);
}

std::optional<uint32_t> ComputePeChecksum(const std::vector<uint8_t>& image) {
  std::optional<PeHeaders> headers = ReadHeaders(image);
  if (!headers || headers->checksumField + 4 > image.size()) return std::nullopt;
  // The field's own bytes count as zeros; a last odd byte is a word of its own.
  const size_t field = headers->checksumField;
  auto byte = [&](size_t at) -> uint32_t {
    return at < image.size() && (at < field || at >= field + 4) ? image[at] : 0;
  };
  uint64_t sum = 0;
  for (size_t at = 0; at < image.size(); at += 2) {
    sum += byte(at) | byte(at + 1) << 8;
    sum = (sum & 0xFFFF) + (sum >> 16);
  }
  sum = (sum & 0xFFFF) + (sum >> 16);
  return static_cast<uint32_t>(sum + image.size());
}

void RefreshPeChecksum(std::vector<uint8_t>& image) {
  std::optional<PeHeaders> headers = ReadHeaders(image);
  if (!headers || U32(image, headers->checksumField) == 0) return;
  uint32_t checksum = *ComputePeChecksum(image);
  for (int i = 0; i < 4; ++i)
    image[headers->checksumField + i] = static_cast<uint8_t>(checksum >> (8 * i));
}

}  // namespace builder
