// The manifest: what an installer author writes to describe one installation's
// uninstall payload, as JSON. docs/manifest.md documents the format.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <set>
#include <stdexcept>
#include <string>
#include <vector>

namespace builder {

// An error the user can act on: the message names the file or the field.
class BuilderError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// Message roles by index; indices from 16 up are kept but not used.
constexpr int kMessageRoleCount = 16;
// The role name of a message index ("caption", "confirm", ...), or null.
const char* MessageRoleName(int index);
// True for the messages that are formatted with one text argument.
bool MessageTakesArgument(int index);

struct Manifest;
// True when the manifest gives message index, even as an empty text.
bool MessageGiven(const Manifest& manifest, int index);

struct FileItem {
  std::u16string folder;  // ".\sub" relative to the installation folder, else absolute
  std::u16string name;    // empty: the entry names the folder itself
  uint8_t flags = 0;
};

struct FolderItem {
  uint8_t depth = 0;
  std::u16string folder;
  std::u16string secondFolder;
  std::u16string item;
};

// How far up a folder tree's emptied parents go: to the folder upTo, which
// holds the tree's folder and stays, or levels parents up. The builder writes
// a folder entry for each of those parents (see tree_parents.h). A registry
// key's "up-to" is read the same way, upTo a key above it (see key_parents.h).
struct TreeParents {
  std::u16string upTo;  // empty: levels
  unsigned levels = 0;
};

struct RegistryItem {
  uint32_t root = 0;
  std::u16string path;  // a key, or key + two backslashes + value name
  bool ifEmpty = false;  // a key removed only when it holds no subkey and no value
  std::optional<TreeParents> upTo;  // the parents removed with it when left empty
};

struct Settings {
  bool waitForCommand = false;
  bool themedControls = false;
  std::u16string command;  // empty: none
  std::u16string page;     // empty: none
  // The longest wait, in seconds, for the command in a run nobody watches
  // (1 to 65535); 0: the uninstaller's default, 600.
  uint32_t commandTimeout = 0;
};
constexpr uint32_t kMaxCommandTimeout = 0xFFFF;  // the payload keeps 16 bits

// Who the uninstaller runs as. Machine: it asks for administrator rights (an
// installation for every user). User: it runs with the rights and the profile
// of whoever starts it (an installation for one user, in that user's folders
// and HKCU).
enum class Scope { kMachine, kUser };

// "machine" or "user".
const char* ScopeName(Scope scope);

struct Manifest {
  // Absent: the manifest does not say, which counts as machine.
  std::optional<Scope> scope;
  // The application's name as users know it; when given, the messages the
  // manifest leaves out are filled with stock texts (see texts.h).
  std::u16string application;
  std::string language;  // a language tag for the stock texts; empty: "en"
  std::vector<std::u16string> messages;  // by index; missing ones are empty
  // Indices below messages.size() that the manifest leaves out (as opposed to
  // giving them as ""); every index from messages.size() up is left out too.
  std::set<int> absentMessages;
  std::vector<FileItem> files;
  std::vector<FolderItem> folderItems;
  std::vector<RegistryItem> registry;
  std::vector<std::u16string> folderTrees;
  // The "up-to" of the folder-trees entries that give one, by index.
  std::map<size_t, TreeParents> treeParents;
  std::optional<Settings> settings;  // absent: no settings record
};

// A field of a manifest that cannot be read.
struct ManifestProblem {
  std::string location;  // such as files[2].folder; empty for the manifest as a whole
  std::string text;
  // False when the problem leaves no value unread: an unknown field or message
  // (ignored), a message given twice (the first one kept).
  bool valueLost = true;
};

// Parses a manifest. Throws BuilderError with the line and column of bad JSON,
// or the location of the field (such as files[2].folder) for everything else:
// unknown fields, wrong types, invalid UTF-8, texts too long for their length
// field, NUL characters.
Manifest ParseManifest(const std::string& json);

// Parses a manifest as far as it can, each problem ParseManifest would throw
// for added to problems, in the order of the text. A field that cannot be read
// is left at its default, and a list entry that is no object stays in place as
// an empty entry, so that the others keep their indices. Throws BuilderError
// only when the text is no JSON object: bad JSON, a key given twice.
Manifest ParseManifest(const std::string& json, std::vector<ManifestProblem>& problems);

// The manifest as JSON, every field written, in the documented order.
// Throws BuilderError for a text that is not valid UTF-16.
std::string ManifestToJson(const Manifest& manifest);

// Text conversion; each throws BuilderError naming where.
std::u16string ToUtf16(const std::string& text, const std::string& where);
std::string ToUtf8(const std::u16string& text, const std::string& where);

}  // namespace builder
