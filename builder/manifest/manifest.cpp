// Reading and writing the JSON manifest.
#include "builder/manifest/manifest.h"

#include <map>
#include <utility>

#include <nlohmann/json.hpp>
#include <utf8cpp/utf8.h>

namespace builder {
namespace {

using nlohmann::json;
using nlohmann::ordered_json;

// The position is the message index, so the order is part of the format: "caption" is 0 and
// "in-use" is 15. MessageTakesArgument relies on these positions too.
constexpr const char* kRoleNames[kMessageRoleCount] = {
    "caption",       "confirm",        "done",          "button-yes",
    "button-yes-all", "button-no",     "button-no-all", "error-memory",
    "error-read",    "read-only",      "shared",        "progress-files",
    "progress-items", "progress-folders", "progress-registry", "in-use"};

struct FlagName {
  const char* name;
  uint8_t bit;
};
// The named bits fill the low four, which FlagsJson repeats as the mask 0x0F; a new name here
// needs that mask widened as well.
constexpr FlagName kFileFlags[] = {
    {"shared", 0x01}, {"font", 0x02}, {"com", 0x04}, {"check-in-use", 0x08}};

struct RootName {
  const char* shortName;
  const char* longName;
  uint32_t value;
};
// Reading accepts either name, in exactly this case; writing uses the short one.
constexpr RootName kRoots[] = {
    {"HKCR", "HKEY_CLASSES_ROOT", 0x80000000u},   {"HKCU", "HKEY_CURRENT_USER", 0x80000001u},
    {"HKLM", "HKEY_LOCAL_MACHINE", 0x80000002u},  {"HKU", "HKEY_USERS", 0x80000003u},
    {"HKPD", "HKEY_PERFORMANCE_DATA", 0x80000004u}, {"HKCC", "HKEY_CURRENT_CONFIG", 0x80000005u},
    {"HKDD", "HKEY_DYN_DATA", 0x80000006u}};

// It bounds the number of messages as well as the length of a text, so the highest message index
// is 65534.
constexpr size_t kMaxCountedText = 0xFFFF;  // a 16-bit length field

// A field that cannot be read. Its text names the field, or the manifest when
// the problem is the manifest's own.
class FieldError : public BuilderError {
 public:
  // The problem is kept in its two parts beside the joined message, so that Try can list the place
  // and the text separately. An empty place stays empty in the problem, though the message says
  // "manifest".
  FieldError(const std::string& where, const std::string& what)
      : BuilderError((where.empty() ? "manifest" : where) + ": " + what), problem_{where, what} {}
  const ManifestProblem& problem() const { return problem_; }

 private:
  ManifestProblem problem_;
};

// Being noreturn, it can end a function that returns a value, as in ParseRoot and ToUtf16, without
// a dummy return after it.
[[noreturn]] void Fail(const std::string& where, const std::string& what) {
  throw FieldError(where, what);
}

// The problems of one manifest. Each reader below throws at its first
// problem; where the parts of an entry or a list do not depend on each other,
// each is read through Try, which keeps the problem and goes on.
class Problems {
 public:
  // Holds a reference, so the caller's list must outlive this object. Problems are appended in the
  // order they are found.
  explicit Problems(std::vector<ManifestProblem>& list) : list_(list) {}
  // A problem that leaves every value read.
  void Add(const std::string& where, const std::string& what) {
    list_.push_back({where, what, false});
  }
  // Catches FieldError alone: any other exception ends the whole reading. A read that assigns its
  // result as the last step leaves the target at its earlier value when it throws, which is how a
  // failed field keeps its default.
  template <typename Read>
  void Try(Read&& read) {
    try {
      read();
    } catch (const FieldError& error) {
      list_.push_back(error.problem());
    }
  }

 private:
  std::vector<ManifestProblem>& list_;
};

// Builds the place shown to the user: an empty parent and "files" give "files", and "files[2]"
// with "name" gives "files[2].name".
std::string Member(const std::string& where, const std::string& key) {
  return where.empty() ? key : where + "." + key;
}
std::string Element(const std::string& where, size_t index) {
  return where + "[" + std::to_string(index) + "]";
}

// Fields that the format does not know, each a problem.
void OnlyFields(const json& object, const std::string& where,
                std::initializer_list<const char*> known, Problems& problems) {
  // Goes through the fields present, so a missing one is not noticed here; Required does that. The
  // callers have made sure the value is an object before they come here.
  for (auto it = object.begin(); it != object.end(); ++it) {
    bool found = false;
    for (const char* name : known) found = found || it.key() == name;
    if (!found) problems.Add(where, "unknown field \"" + it.key() + "\"");
  }
}

// Compares the exact JSON type. Returning the value lets a caller chain the check with get, which
// would otherwise throw a library exception that Try does not catch.
const json& Expect(const json& value, json::value_t type, const std::string& where,
                   const char* what) {
  if (value.type() != type) Fail(where, std::string("expected ") + what);
  return value;
}

// The type is tested before get for the same reason as in Expect. With counted set, the limit
// applies to UTF-16 units after conversion, so a character outside the basic plane counts as two.
// Texts read with counted off have no length limit here.
std::u16string Text(const json& value, const std::string& where, bool counted) {
  if (!value.is_string()) Fail(where, "expected a text");
  std::u16string text = ToUtf16(value.get<std::string>(), where);
  if (text.find(u'\0') != std::u16string::npos)
    Fail(where, "the text holds a NUL character, which would end it early");
  if (counted && text.size() > kMaxCountedText)
    Fail(where, "text of " + std::to_string(text.size()) +
                    " UTF-16 characters is too long for its 16-bit length field (at most 65535)");
  return text;
}

// The library keeps -1 as a signed integer and 2.0 as a float, so both are refused here along with
// values above max. Callers can then narrow the result to the type whose largest value they
// passed.
uint64_t Unsigned(const json& value, const std::string& where, uint64_t max) {
  if (!value.is_number_unsigned() || value.get<uint64_t>() > max)
    Fail(where, "expected an integer from 0 to " + std::to_string(max));
  return value.get<uint64_t>();
}

// A missing field and an empty text give the same result; a field of the wrong type still throws.
std::u16string OptionalText(const json& object, const char* key, const std::string& where,
                            bool counted) {
  auto it = object.find(key);
  return it == object.end() ? std::u16string() : Text(*it, Member(where, key), counted);
}

// Returns a reference into the document, so it is valid only while the document lives. The problem
// is placed at the enclosing object, as the missing field has no place of its own.
const json& Required(const json& object, const char* key, const std::string& where) {
  auto it = object.find(key);
  if (it == object.end()) Fail(where, std::string("missing field \"") + key + "\"");
  return *it;
}

// Gives -1 for a key that is neither a role name nor an index.
int MessageIndexOfKey(const std::string& key) {
  for (int i = 0; i < kMessageRoleCount; ++i)
    if (key == kRoleNames[i]) return i;
  // Refusing leading zeros leaves one spelling per number: "7" is read, "07" is not. At most five
  // digits keep std::stoi in range, since 99999 fits an int; the last test then lets "65534"
  // through and turns "65535" into -1.
  if (key.empty() || key.size() > 5 || (key.size() > 1 && key[0] == '0')) return -1;
  for (char c : key)
    if (c < '0' || c > '9') return -1;
  int index = std::stoi(key);
  return index < static_cast<int>(kMaxCountedText) ? index : -1;
}

void ParseMessages(const json& value, const std::string& where, Problems& problems,
                   Manifest& manifest) {
  // An ordered map, so that the last key gives the size of the message table once all are read.
  std::map<int, std::u16string> byIndex;
  if (value.is_array()) {
    if (value.size() > kMaxCountedText) Fail(where, "more than 65535 messages");
    for (size_t i = 0; i < value.size(); ++i)
      problems.Try([&] { byIndex[static_cast<int>(i)] = Text(value[i], Element(where, i), true); });
  } else if (value.is_object()) {
    for (auto it = value.begin(); it != value.end(); ++it) {
      // A role name and a number can mean the same message. The library's object iterates in key
      // order, so with both "0" and "caption" present, "0" is kept and "caption" is reported as
      // given twice.
      int index = MessageIndexOfKey(it.key());
      std::string at = Member(where, it.key());
      if (index < 0) {
        problems.Add(where, "unknown message \"" + it.key() +
                                "\" (a role name such as \"caption\", or an index from 0 to 65534)");
      } else if (byIndex.count(index)) {
        problems.Add(at, "message " + std::to_string(index) + " is given twice");
      } else {
        byIndex[index];  // given, even when its text cannot be read
        problems.Try([&] { byIndex[index] = Text(*it, at, true); });
      }
    }
  } else {
    Fail(where, "expected an object of messages by role name or index, or an array");
  }
  std::vector<std::u16string>& messages = manifest.messages;
  messages.clear();
  manifest.absentMessages.clear();
  // Indexes 0 and 2 give a table of three, with 1 put in absentMessages. That set tells a gap from
  // a message given as an empty text, as both are empty strings in the table.
  if (!byIndex.empty()) messages.resize(byIndex.rbegin()->first + 1);
  for (int i = 0; i < static_cast<int>(messages.size()); ++i) {
    auto it = byIndex.find(i);
    if (it == byIndex.end()) {
      manifest.absentMessages.insert(i);
    } else {
      messages[i] = std::move(it->second);
    }
  }
}

// The elements are combined with OR, so order and repeats do not matter: ["shared", 16] gives
// 0x11. An element that cannot be read adds its problem and no bits, and the others still count.
uint8_t ParseFlags(const json& value, const std::string& where, Problems& problems) {
  Expect(value, json::value_t::array, where, "an array of flag names");
  uint8_t flags = 0;
  for (size_t i = 0; i < value.size(); ++i) {
    const json& flag = value[i];
    std::string at = Element(where, i);
    problems.Try([&] {
      // The numeric form carries bits that have no name; FlagsJson writes such bits in the same
      // form.
      if (flag.is_number_unsigned()) {
        flags |= static_cast<uint8_t>(Unsigned(flag, at, 0xFF));
        return;
      }
      if (!flag.is_string()) Fail(at, "expected a flag name: shared, font, com or check-in-use");
      for (const FlagName& f : kFileFlags) {
        if (flag.get<std::string>() == f.name) {
          flags |= f.bit;
          // Leaves the lambda for this element, not ParseFlags; without it the search would run on
          // into the Fail below.
          return;
        }
      }
      Fail(at, "unknown flag \"" + flag.get<std::string>() + "\" (shared, font, com or check-in-use)");
    });
  }
  return flags;
}

uint32_t ParseRoot(const json& value, const std::string& where) {
  // A number is taken as it is, without a look at kRoots, as long as it fits 32 bits.
  if (value.is_number_unsigned()) return static_cast<uint32_t>(Unsigned(value, where, 0xFFFFFFFFu));
  if (value.is_string()) {
    std::string name = value.get<std::string>();
    for (const RootName& root : kRoots)
      if (name == root.shortName || name == root.longName) return root.value;
    Fail(where, "unknown root \"" + name + "\" (HKCR, HKCU, HKLM, HKU, HKPD, HKCC, HKDD or a number)");
  }
  Fail(where, "expected a root name such as HKLM, or a number");
}

// Each entry read on its own: one that cannot be read stays as an empty entry.
template <typename Item, typename ParseOne>
std::vector<Item> ParseList(const json& value, const std::string& where, Problems& problems,
                            ParseOne parseOne) {
  // A value that is not an array throws out of here and is caught by the section's own Try, so the
  // whole list stays as it was.
  Expect(value, json::value_t::array, where, "an array");
  // Sized at once so that item i is element i of the manifest even after failures. Places such as
  // "files[2]" and the indexes in treeParents depend on that.
  std::vector<Item> items(value.size());
  for (size_t i = 0; i < value.size(); ++i)
    problems.Try([&] { items[i] = parseOne(value[i], Element(where, i), problems); });
  return items;
}

// If the value is not an object, the throw reaches ParseList and the entry stays empty. Past that
// check, each field has its own Try, so a bad folder does not hide a bad name.
FileItem ParseFile(const json& value, const std::string& where, Problems& problems) {
  Expect(value, json::value_t::object, where, "an object with folder, name and flags");
  OnlyFields(value, where, {"folder", "name", "flags"}, problems);
  FileItem file;
  problems.Try([&] { file.folder = Text(Required(value, "folder", where), Member(where, "folder"), true); });
  problems.Try([&] { file.name = OptionalText(value, "name", where, true); });
  // The test must come first: on a const object, operator[] with a missing key is undefined.
  if (value.contains("flags"))
    problems.Try([&] { file.flags = ParseFlags(value["flags"], Member(where, "flags"), problems); });
  return file;
}

FolderItem ParseFolderItem(const json& value, const std::string& where, Problems& problems) {
  Expect(value, json::value_t::object, where,
         "an object with depth, folder, second-folder and item");
  OnlyFields(value, where, {"depth", "folder", "second-folder", "item"}, problems);
  FolderItem item;
  // Without the field, the item keeps the depth it was constructed with.
  if (value.contains("depth"))
    problems.Try([&] {
      item.depth = static_cast<uint8_t>(Unsigned(value["depth"], Member(where, "depth"), 255));
    });
  problems.Try([&] { item.folder = Text(Required(value, "folder", where), Member(where, "folder"), true); });
  problems.Try([&] { item.secondFolder = OptionalText(value, "second-folder", where, true); });
  problems.Try([&] { item.item = OptionalText(value, "item", where, true); });
  return item;
}

// How far up the parents an entry empties go: a text (a folder or key above
// it) or a number of levels.
TreeParents ParseUpTo(const json& upTo, const std::string& at, const char* example) {
  // One of the two members is filled. An empty upTo text tells later code to use levels, which is
  // why an empty string is refused here instead of being stored, and 0 levels along with it.
  TreeParents taken;
  if (upTo.is_number_unsigned() && upTo.get<uint64_t>() >= 1 && upTo.get<uint64_t>() <= 255)
    taken.levels = static_cast<unsigned>(upTo.get<uint64_t>());
  else if (upTo.is_string() && !upTo.get<std::string>().empty())
    taken.upTo = Text(upTo, at, false);
  else
    Fail(at, std::string("expected the ") + example + ", or a number of levels from 1 to 255");
  return taken;
}

// Checks the fields one by one, not against each other: whether up-to lies above the path is found
// out later, by KeyParentKeys.
RegistryItem ParseRegistryItem(const json& value, const std::string& where, Problems& problems) {
  Expect(value, json::value_t::object, where, "an object with root and path");
  OnlyFields(value, where, {"root", "path", "up-to", "if-empty"}, problems);
  RegistryItem item;
  problems.Try([&] { item.root = ParseRoot(Required(value, "root", where), Member(where, "root")); });
  problems.Try([&] { item.path = Text(Required(value, "path", where), Member(where, "path"), true); });
  if (value.contains("if-empty"))
    problems.Try([&] {
      // A JSON boolean is required, so 1 or "true" is a problem and is not converted.
      Expect(value["if-empty"], json::value_t::boolean, Member(where, "if-empty"), "true or false");
      item.ifEmpty = value["if-empty"].get<bool>();
    });
  if (value.contains("up-to"))
    problems.Try([&] {
      item.upTo = ParseUpTo(value["up-to"], Member(where, "up-to"),
                            "key the parents go up to, such as \"Software\"");
    });
  return item;
}

// Not counted: the trees form a list ended by an empty entry, so emptiness is what must be ruled
// out, not length.
std::u16string TreeText(const json& value, const std::string& where) {
  std::u16string tree = Text(value, where, false);
  if (tree.empty()) Fail(where, "an empty entry would end the list of folder trees early");
  return tree;
}

// A folder tree: its text, or an object with the text as "path" and how far
// up its emptied parents go as "up-to".
std::u16string ParseFolderTree(const json& value, const std::string& where, Problems& problems,
                               std::map<size_t, TreeParents>& parents, size_t index) {
  // A tree given as plain text leaves no entry in parents, and that absence is what makes
  // ManifestToJson write it as plain text again.
  if (!value.is_object()) return TreeText(value, where);
  OnlyFields(value, where, {"path", "up-to"}, problems);
  std::u16string tree;
  problems.Try([&] { tree = TreeText(Required(value, "path", where), Member(where, "path")); });
  // In the object form up-to is required. C++17 evaluates the right side of the assignment first,
  // so a failed read adds no entry to the map.
  problems.Try([&] {
    parents[index] = ParseUpTo(Required(value, "up-to", where), Member(where, "up-to"),
                               "folder the parents go up to, such as \"#AppData#\"");
  });
  return tree;
}

Settings ParseSettings(const json& value, const std::string& where, Problems& problems) {
  Expect(value, json::value_t::object, where, "an object");
  OnlyFields(value, where,
             {"wait-for-command", "themed-controls", "command", "page", "command-timeout"},
             problems);
  Settings settings;
  // Pairs each field name with the member it sets, so both flags share one body. The lambda copies
  // key and flag through init captures because C++17 does not let it capture structured bindings
  // directly.
  for (auto [key, flag] : {std::pair{"wait-for-command", &settings.waitForCommand},
                           std::pair{"themed-controls", &settings.themedControls}}) {
    auto it = value.find(key);
    if (it == value.end()) continue;
    problems.Try([&, key = key, flag = flag] {
      *flag = Expect(*it, json::value_t::boolean, Member(where, key), "true or false").get<bool>();
    });
  }
  problems.Try([&] { settings.command = OptionalText(value, "command", where, false); });
  problems.Try([&] { settings.page = OptionalText(value, "page", where, false); });
  if (auto it = value.find("command-timeout"); it != value.end()) {
    problems.Try([&] {
      // 0 is refused because a commandTimeout of 0 stands for a field not given: ManifestToJson
      // leaves it out.
      if (!it->is_number_unsigned() || it->get<uint64_t>() < 1 ||
          it->get<uint64_t>() > kMaxCommandTimeout)
        Fail(Member(where, "command-timeout"), "expected a number of seconds from 1 to 65535");
      settings.commandTimeout = it->get<uint32_t>();
    });
  }
  return settings;
}

// The JSON reader's document, built through its SAX interface so that a key
// given twice in one object is refused where it is read: the reader itself
// would keep only the last one, silently. (Its parse callback would see the
// keys too, but makes the reader search the enclosing array at every closed
// object, which made a manifest's reading quadratic in its entries.)
class DocumentReader : public nlohmann::json_sax<json> {
 public:
  explicit DocumentReader(json& root) : root_(root) {}

  // The callbacks return true throughout, since errors leave by exception; ParseJson therefore has
  // no need of the result of sax_parse.
  bool null() override { return Value(nullptr); }
  bool boolean(bool value) override { return Value(value); }
  bool number_integer(number_integer_t value) override { return Value(value); }
  bool number_unsigned(number_unsigned_t value) override { return Value(value); }
  bool number_float(number_float_t value, const string_t&) override { return Value(value); }
  bool string(string_t& value) override { return Value(std::move(value)); }
  bool binary(binary_t& value) override { return Value(std::move(value)); }

  // The new object is placed in its parent first and then opened, so its members are written
  // straight into the final document. The size argument is not needed.
  bool start_object(std::size_t) override {
    open_.push_back(Place(json::object()));
    return true;
  }
  // A new member starts as null, and Place overwrites it when its value arrives. The object is a
  // std::map by default, whose elements do not move, so the pointer survives later insertions.
  bool key(string_t& key) override {
    // The object's own map tells whether the key is there already.
    auto [member, added] = open_.back()->get_ref<json::object_t&>().try_emplace(key);
    // Neither a FieldError nor a library exception, so it passes through ParseJson unchanged and
    // stops the reading at the first duplicate.
    if (!added) throw BuilderError("manifest: field \"" + key + "\" appears twice in one object");
    member_ = &member->second;
    return true;
  }
  bool end_object() override {
    open_.pop_back();
    return true;
  }
  bool start_array(std::size_t) override {
    open_.push_back(Place(json::array()));
    return true;
  }
  bool end_array() override {
    open_.pop_back();
    return true;
  }
  // Thrown on so that ParseJson can use its text; returning false would just stop the parser and
  // lose the reason.
  bool parse_error(std::size_t, const std::string&, const json::exception& error) override {
    throw error;
  }

 private:
  template <typename T>
  bool Value(T&& value) {
    Place(json(std::forward<T>(value)));
    return true;
  }
  // Puts a value where the text has it: the root, the open array's next
  // element, or the member whose key came last. An open array gains no element
  // while one of its own is open, so the pointers held stay valid.
  json* Place(json&& value) {
    // With nothing open, the value is the document itself.
    if (open_.empty()) {
      root_ = std::move(value);
      return &root_;
    }
    if (open_.back()->is_array()) {
      json::array_t& array = open_.back()->get_ref<json::array_t&>();
      array.push_back(std::move(value));
      return &array.back();
    }
    *member_ = std::move(value);
    // One pointer is enough despite nesting. In {"a": {"b": 1}, "c": 2} the object for "a" is in
    // place before "b" moves the pointer, and the key "c" sets it anew before 2 arrives.
    return member_;
  }

  json& root_;
  std::vector<json*> open_;  // the arrays and objects being read, innermost last
  json* member_ = nullptr;   // the member whose key came last
};

json ParseJson(const std::string& text) {
  json root;
  DocumentReader reader(root);
  try {
    json::sax_parse(text, &reader);
  } catch (const json::exception& error) {
    // The library's text reads "[json.exception.parse_error.101] parse error at
    // line L, column C: ..." (or "... number overflow parsing '1e400'" for a
    // number out of range); keep what follows the bracket.
    std::string what = error.what();
    size_t start = what.find("] ");
    throw BuilderError("manifest: invalid JSON: " +
                       (start == std::string::npos ? what : what.substr(start + 2)));
  }
  return root;
}

ordered_json JsonText(const std::u16string& text, const std::string& where) {
  return ToUtf8(text, where);
}

// Named bits come first, then the remaining ones as a single number: 0x11 gives ["shared", 16],
// which ParseFlags reads back to 0x11.
ordered_json FlagsJson(uint8_t flags) {
  ordered_json names = ordered_json::array();
  for (const FlagName& f : kFileFlags)
    if (flags & f.bit) names.push_back(f.name);
  uint8_t others = flags & ~0x0F;
  if (others) names.push_back(others);
  return names;
}

// A root outside the table is written as its number, which ParseRoot accepts.
ordered_json RootJson(uint32_t root) {
  for (const RootName& r : kRoots)
    if (r.value == root) return r.shortName;
  return root;
}

}  // namespace

// Null for an index without a role, which is also how ManifestToJson knows to use the number as
// the key.
const char* MessageRoleName(int index) {
  return index >= 0 && index < kMessageRoleCount ? kRoleNames[index] : nullptr;
}

const char* ScopeName(Scope scope) { return scope == Scope::kUser ? "user" : "machine"; }

// These are error-memory, error-read, read-only and shared in kRoleNames; reordering that table
// means changing this range.
bool MessageTakesArgument(int index) { return index >= 7 && index <= 10; }

// True for a message given as an empty text too. Indexes outside the table count as not given.
bool MessageGiven(const Manifest& manifest, int index) {
  return index >= 0 && index < static_cast<int>(manifest.messages.size()) &&
         !manifest.absentMessages.count(index);
}

std::u16string ToUtf16(const std::string& text, const std::string& where) {
  try {
    return utf8::utf8to16(text);
  } catch (const utf8::exception&) {
    // Searched again for the position, counted in bytes from 0. The FieldError thrown lets a
    // reader's Try keep the problem and go on.
    size_t bad = utf8::find_invalid(text.begin(), text.end()) - text.begin();
    Fail(where, "invalid UTF-8 at byte " + std::to_string(bad) + " of the text");
  }
}

// JSON text is UTF-8, which has no form for half of a surrogate pair, so the conversion fails
// instead of replacing it.
std::string ToUtf8(const std::u16string& text, const std::string& where) {
  try {
    return utf8::utf16to8(text);
  } catch (const utf8::exception&) {
    Fail(where, "the text holds an unpaired UTF-16 surrogate and cannot be written as JSON");
  }
}

// Invalid JSON, a duplicate field or a top value that is not an object throws, as there is nothing
// to go on with. Other problems are appended to the list, and the manifest returned then holds
// defaults in their places; callers must look at the list before they use it.
Manifest ParseManifest(const std::string& text, std::vector<ManifestProblem>& list) {
  json root = ParseJson(text);
  if (!root.is_object()) throw BuilderError("manifest: expected a JSON object at the top");
  Problems problems(list);
  OnlyFields(root, "",
             {"scope", "application", "language", "messages", "files", "folder-items", "registry",
              "folder-trees", "settings"},
             problems);
  Manifest manifest;
  // The key serves both as the field to find and as the place in problems. A missing section
  // leaves the manifest's default. Problems come in the order of the calls below, after the
  // unknown fields, not in the order of the text.
  auto section = [&](const char* key, auto read) {
    auto it = root.find(key);
    if (it != root.end()) problems.Try([&] { read(*it, key); });
  };
  // Without this field the scope stays unset, which is kept apart from "machine" when the manifest
  // is written.
  section("scope", [&](const json& v, const char* at) {
    const std::string name =
        Expect(v, json::value_t::string, at, "\"machine\" or \"user\"").get<std::string>();
    if (name != "machine" && name != "user")
      Fail(at, "unknown scope \"" + name + "\" (\"machine\" or \"user\")");
    manifest.scope = name == "user" ? Scope::kUser : Scope::kMachine;
  });
  section("application", [&](const json& v, const char* at) {
    manifest.application = Text(v, at, true);
    if (manifest.application.empty())
      Fail(at, "an empty name; leave the field out for no stock texts");
  });
  section("language", [&](const json& v, const char* at) {
    // Checked against the stock languages by the lint, which lists them.
    manifest.language = Expect(v, json::value_t::string, at, "a language tag such as \"de\"")
                            .get<std::string>();
  });
  section("messages",
          [&](const json& v, const char* at) { ParseMessages(v, at, problems, manifest); });
  section("files", [&](const json& v, const char* at) {
    manifest.files = ParseList<FileItem>(v, at, problems, ParseFile);
  });
  section("folder-items", [&](const json& v, const char* at) {
    manifest.folderItems = ParseList<FolderItem>(v, at, problems, ParseFolderItem);
  });
  section("registry", [&](const json& v, const char* at) {
    manifest.registry = ParseList<RegistryItem>(v, at, problems, ParseRegistryItem);
  });
  section("folder-trees", [&](const json& v, const char* at) {
    // The counter lives in the lambda, hence mutable. ParseList calls it once per element in
    // order, and index++ takes effect before ParseFolderTree runs, so a tree that throws still
    // uses up its number and the later ones match their positions.
    manifest.folderTrees = ParseList<std::u16string>(
        v, at, problems, [&, index = size_t{0}](const json& tree, const std::string& where,
                                                Problems& p) mutable {
          return ParseFolderTree(tree, where, p, manifest.treeParents, index++);
        });
  });
  section("settings", [&](const json& v, const char* at) {
    manifest.settings = ParseSettings(v, at, problems);
  });
  return manifest;
}

// For callers that want a whole manifest or none: it reads everything, then throws the first
// problem with the same message the reader would have given.
Manifest ParseManifest(const std::string& text) {
  std::vector<ManifestProblem> problems;
  Manifest manifest = ParseManifest(text, problems);
  if (!problems.empty()) throw FieldError(problems.front().location, problems.front().text);
  return manifest;
}

// Writes fields in a fixed order, so equal manifests give equal text. The four lists and the
// messages are written even when empty, while unset scope, application, language and settings are
// left out. A text that is not valid UTF-16 throws with the place of its field.
std::string ManifestToJson(const Manifest& manifest) {
  ordered_json root = ordered_json::object();
  if (manifest.scope) root["scope"] = ScopeName(*manifest.scope);
  if (!manifest.application.empty())
    root["application"] = JsonText(manifest.application, "application");
  if (!manifest.language.empty()) root["language"] = manifest.language;
  // The keys differ by construction, so each is appended: the ordered map's
  // own insertion searches it for the key first, which made 65535 messages
  // take seconds.
  ordered_json messages = ordered_json::object();
  // The ordered object is a vector of pairs underneath, so emplace_back adds at the end in
  // constant time and reserve avoids moving the pairs.
  auto& byKey = messages.get_ref<ordered_json::object_t&>();
  byKey.reserve(manifest.messages.size());
  for (size_t i = 0; i < manifest.messages.size(); ++i) {
    // Leaving out the gaps keeps them gaps when the text is read again. Index 0 gets the key
    // "caption", and index 16, past the last role, gets "16".
    if (!MessageGiven(manifest, static_cast<int>(i))) continue;
    const char* role = MessageRoleName(static_cast<int>(i));
    std::string key = role ? role : std::to_string(i);
    byKey.emplace_back(key, JsonText(manifest.messages[i], "messages." + key));
  }
  root["messages"] = std::move(messages);

  ordered_json files = ordered_json::array();
  for (size_t i = 0; i < manifest.files.size(); ++i) {
    const FileItem& file = manifest.files[i];
    std::string at = Element("files", i);
    files.push_back({{"folder", JsonText(file.folder, at + ".folder")},
                     {"name", JsonText(file.name, at + ".name")},
                     {"flags", FlagsJson(file.flags)}});
  }
  root["files"] = std::move(files);

  ordered_json items = ordered_json::array();
  for (size_t i = 0; i < manifest.folderItems.size(); ++i) {
    const FolderItem& item = manifest.folderItems[i];
    std::string at = Element("folder-items", i);
    items.push_back({{"depth", item.depth},
                     {"folder", JsonText(item.folder, at + ".folder")},
                     {"second-folder", JsonText(item.secondFolder, at + ".second-folder")},
                     {"item", JsonText(item.item, at + ".item")}});
  }
  root["folder-items"] = std::move(items);

  ordered_json registry = ordered_json::array();
  for (size_t i = 0; i < manifest.registry.size(); ++i) {
    const RegistryItem& item = manifest.registry[i];
    ordered_json entry = {{"root", RootJson(item.root)},
                          {"path", JsonText(item.path, Element("registry", i) + ".path")}};
    // Mirrors ParseUpTo: an empty text means the number is the one that counts.
    if (item.upTo && item.upTo->upTo.empty())
      entry["up-to"] = item.upTo->levels;
    else if (item.upTo)
      entry["up-to"] = JsonText(item.upTo->upTo, Element("registry", i) + ".up-to");
    if (item.ifEmpty) entry["if-empty"] = true;
    registry.push_back(std::move(entry));
  }
  root["registry"] = std::move(registry);

  ordered_json trees = ordered_json::array();
  for (size_t i = 0; i < manifest.folderTrees.size(); ++i) {
    std::string at = Element("folder-trees", i);
    ordered_json tree = JsonText(manifest.folderTrees[i], at);
    // Looked up by position, so code that inserts or removes trees must move the keys of
    // treeParents along with them.
    auto parents = manifest.treeParents.find(i);
    if (parents == manifest.treeParents.end()) {
      trees.push_back(std::move(tree));
    } else if (parents->second.upTo.empty()) {
      trees.push_back({{"path", std::move(tree)}, {"up-to", parents->second.levels}});
    } else {
      trees.push_back({{"path", std::move(tree)},
                       {"up-to", JsonText(parents->second.upTo, at + ".up-to")}});
    }
  }
  root["folder-trees"] = std::move(trees);

  if (manifest.settings) {
    const Settings& s = *manifest.settings;
    root["settings"] = {{"wait-for-command", s.waitForCommand},
                        {"themed-controls", s.themedControls},
                        {"command", JsonText(s.command, "settings.command")},
                        {"page", JsonText(s.page, "settings.page")}};
    // Added after the rest because 0 would be refused by ParseSettings.
    if (s.commandTimeout) root["settings"]["command-timeout"] = s.commandTimeout;
  }
  return root.dump(2) + "\n";
}

}  // namespace builder
