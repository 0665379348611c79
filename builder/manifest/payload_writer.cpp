// The record stream: 12-byte headers (type, flags, reserved, 64-bit length)
// and bodies of little-endian integers and counted UTF-16 texts.
#include "builder/manifest/payload_writer.h"

#include "builder/manifest/key_parents.h"
#include "builder/manifest/texts.h"
#include "builder/manifest/tree_parents.h"

#include "payload/records.h"
#include "payload/tables.h"

namespace builder {
namespace {

class Body {
 public:
  void U8(uint8_t value) { bytes_.push_back(value); }
  void U16(uint16_t value) {
    U8(static_cast<uint8_t>(value));
    U8(static_cast<uint8_t>(value >> 8));
  }
  void U32(uint32_t value) {
    U16(static_cast<uint16_t>(value));
    U16(static_cast<uint16_t>(value >> 16));
  }
  void Chars(const std::u16string& text) {
    for (char16_t c : text) U16(c);
  }
  // A 16-bit length, then the characters. The manifest reader has already
  // refused longer texts.
  void Counted(const std::u16string& text) {
    if (text.size() > 0xFFFF) throw BuilderError("a text is too long for its 16-bit length field");
    U16(static_cast<uint16_t>(text.size()));
    Chars(text);
  }
  void Count(size_t count) {
    if (count > 0xFFFFFFFFu) throw BuilderError("too many entries for a 32-bit count");
    U32(static_cast<uint32_t>(count));
  }
  size_t size() const { return bytes_.size(); }
  std::vector<uint8_t>& bytes() { return bytes_; }

 private:
  std::vector<uint8_t> bytes_;
};

void AppendRecord(std::vector<uint8_t>& out, uint16_t type, Body& body) {
  Body header;
  uint64_t length = body.size();
  header.U16(type);
  header.U8(0);  // flags
  header.U8(0);  // reserved
  header.U32(static_cast<uint32_t>(length));
  header.U32(static_cast<uint32_t>(length >> 32));
  out.insert(out.end(), header.bytes().begin(), header.bytes().end());
  out.insert(out.end(), body.bytes().begin(), body.bytes().end());
}

}  // namespace

std::vector<uint8_t> WritePayload(const Manifest& manifest) {
  std::vector<uint8_t> out;

  const std::vector<std::u16string> messages = PayloadMessages(manifest);
  if (!messages.empty()) {
    Body body;
    if (messages.size() > 0xFFFF) throw BuilderError("more than 65535 messages");
    body.U16(1);  // one table
    body.U16(static_cast<uint16_t>(messages.size()));
    for (const auto& text : messages) body.Counted(text);
    AppendRecord(out, RECORD_MESSAGES, body);
  }

  const std::vector<FileItem> files = PayloadFiles(manifest);
  if (!files.empty()) {
    Body body;
    body.Count(files.size());
    for (const FileItem& file : files) {
      body.Counted(file.folder);
      body.Counted(file.name);
      body.U8(file.flags);
    }
    AppendRecord(out, RECORD_FILES, body);
  }

  if (!manifest.folderItems.empty()) {
    Body body;
    body.Count(manifest.folderItems.size());
    for (const FolderItem& item : manifest.folderItems) {
      body.U8(item.depth);
      body.Counted(item.folder);
      body.Counted(item.secondFolder);
      body.Counted(item.item);
    }
    AppendRecord(out, RECORD_FOLDER_ITEMS, body);
  }

  // The keys removed whole, then, in a record of their own behind the mark,
  // those removed only when empty.
  const std::vector<RegistryItem> registry = PayloadRegistry(manifest);
  for (bool ifEmpty : {false, true}) {
    Body body;
    size_t count = 0;
    for (const RegistryItem& item : registry) {
      if (item.ifEmpty != ifEmpty) continue;
      ++count;
      body.U32(item.root);
      body.Counted(item.path);
    }
    if (count == 0) continue;
    Body record;
    if (ifEmpty) record.U32(REGISTRY_IF_EMPTY_MARK);
    record.Count(count);
    record.bytes().insert(record.bytes().end(), body.bytes().begin(), body.bytes().end());
    AppendRecord(out, RECORD_REGISTRY, record);
  }

  if (!manifest.folderTrees.empty()) {
    // NUL-ended strings, then an empty string.
    Body body;
    for (const auto& tree : manifest.folderTrees) {
      body.Chars(tree);
      body.U16(0);
    }
    body.U16(0);
    AppendRecord(out, RECORD_FOLDER_TREES, body);
  }

  if (manifest.settings) {
    // Flags, command offset, page offset, then the NUL-ended strings they point to.
    const Settings& s = *manifest.settings;
    uint32_t flags = (s.waitForCommand ? SETTINGS_WAIT_FOR_COMMAND : 0u) |
                     (s.themedControls ? SETTINGS_THEMED_CONTROLS : 0u) |
                     s.commandTimeout << SETTINGS_COMMAND_TIMEOUT_SHIFT;
    uint64_t next = 12;
    uint64_t commandOffset = s.command.empty() ? 0 : next;
    if (!s.command.empty()) next += 2 * (s.command.size() + 1);
    uint64_t pageOffset = s.page.empty() ? 0 : next;
    if (pageOffset > 0xFFFFFFFFu) throw BuilderError("settings: the command is too long");
    Body body;
    body.U32(flags);
    body.U32(static_cast<uint32_t>(commandOffset));
    body.U32(static_cast<uint32_t>(pageOffset));
    for (const auto* text : {&s.command, &s.page}) {
      if (text->empty()) continue;
      body.Chars(*text);
      body.U16(0);
    }
    AppendRecord(out, RECORD_SETTINGS, body);
  }

  Body end;
  AppendRecord(out, RECORD_END, end);
  return out;
}

}  // namespace builder
