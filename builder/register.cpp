// The .reg file, the staged size and the manifest's uninstall key entry.
#include "builder/register.h"

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <set>
#include <system_error>

#include <nlohmann/json.hpp>

namespace builder {

namespace fs = std::filesystem;

namespace {

// The system's numbers for the two predefined root keys; AddUninstallKey stores one of them as the
// new entry's root and compares it with the roots already listed.
constexpr uint32_t kCurrentUser = 0x80000001u, kLocalMachine = 0x80000002u;
constexpr size_t kMaxKeyName = 255;  // the system's limit for one key name

// The cast matters where char is signed: the bytes of a multi-byte UTF-8 character would be
// negative there and so count as below 0x20.
bool IsControl(char c) { return static_cast<unsigned char>(c) < 0x20 || c == 0x7F; }

// Valid UTF-8 as UTF-16 (the registry's length unit), or nothing.
std::optional<std::u16string> Wide(const std::string& text) {
  try {
    return ToUtf16(text, "");
  } catch (const BuilderError&) {
    // The exception becomes an empty result, so the checks below can report bad text as a problem
    // instead of ending the run.
    return std::nullopt;
  }
}

// Not UTF-8, or holding a control character: the common problems of every text.
std::string TextProblem(const std::string& text) {
  // Encoding is tested first, so a caller that got an empty problem back may convert the text
  // without a further test.
  if (!Wide(text)) return "not valid UTF-8";
  if (std::any_of(text.begin(), text.end(), IsControl))
    return "holds a control character (such as a line break)";
  return "";
}

bool IsDriveLetter(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }

// X:\... or \\server\share...
bool IsAbsoluteWindowsPath(const std::string& path) {
  // "C:\" with its three characters is the shortest path that passes; "C:" and "C:App" depend on a
  // current folder and fail.
  if (path.size() >= 3 && IsDriveLetter(path[0]) && path[1] == ':' && path[2] == '\\') return true;
  if (path.rfind("\\\\", 0) != 0) return false;
  size_t share = path.find('\\', 2);
  // For \\srv\app the search from index 2 finds the backslash at 5, and a name starts at 6. An
  // empty server (share == 2), a missing share or a doubled backslash behind the server fails.
  return share != std::string::npos && share > 2 && share + 1 < path.size() &&
         path[share + 1] != '\\';
}

// The folder without trailing backslashes, a drive's root ("C:\") aside.
std::string TrimFolder(std::string dir) {
  while (dir.size() > 3 && dir.back() == '\\') dir.pop_back();
  return dir;
}

// The folder must not be empty, since back() needs a last character. A root such as "C:\" keeps
// its backslash in TrimFolder, so no second one is added here.
std::string Join(const std::string& dir, const std::string& name) {
  return dir.back() == '\\' ? dir + name : dir + "\\" + name;
}

// Escapes for a .reg string: C:\App becomes "C:\\App". Line breaks pass through unescaped, which
// is why the input checks refuse control characters.
std::string Quoted(const std::string& text) {
  std::string out = "\"";
  for (char c : text) {
    if (c == '\\' || c == '"') out += '\\';
    out += c;
  }
  return out + "\"";
}

// The text takes 14 characters and the terminator, so it fits the buffer; 10 gives dword:0000000a.
std::string Dword(uint32_t value) {
  char text[16];
  std::snprintf(text, sizeof text, "dword:%08x", static_cast<unsigned>(value));
  return text;
}

// Only ASCII letters change; the bytes of other UTF-8 characters are outside a to z and stay as
// they are.
std::string Folded(std::string text) {
  std::transform(text.begin(), text.end(), text.begin(),
                 [](char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 32) : c; });
  return text;
}

// A registry path names a value when its last backslash follows another one.
bool IsKeyPath(const std::u16string& path) {
  size_t last = path.rfind(u'\\');
  return last == std::u16string::npos || last == 0 || path[last - 1] != u'\\';
}

std::u16string TrimBackslashes(const std::u16string& path) {
  size_t first = path.find_first_not_of(u'\\');
  if (first == std::u16string::npos) return u"";
  return path.substr(first, path.find_last_not_of(u'\\') - first + 1);
}

// The lengths are compared first, because std::equal reads as many units from b as a has.
bool SameKey(const std::u16string& a, const std::u16string& b) {
  return a.size() == b.size() &&
         std::equal(a.begin(), a.end(), b.begin(), [](char16_t x, char16_t y) {
           auto fold = [](char16_t c) { return c >= u'a' && c <= u'z' ? char16_t(c - 32) : c; };
           return fold(x) == fold(y);
         });
}

}  // namespace

std::string InstallDirProblem(const std::string& dir) {
  if (std::string problem = TextProblem(dir); !problem.empty()) return problem;
  if (dir.find_first_of("\"<>|*?/") != std::string::npos)
    return "holds a character that a Windows path cannot hold (\" < > | * ? or /: use \\)";
  if (!IsAbsoluteWindowsPath(dir))
    return "not an absolute Windows folder such as C:\\Program Files\\App or "
           "\\\\server\\share\\App";
  // The search starts at index 2, behind the drive's own colon, so C:\a:b is refused and C:\a is
  // not.
  if (dir.find(':', 2) != std::string::npos) return "holds a colon after the drive";
  return "";
}

std::string KeyNameProblem(const std::string& key) {
  if (key.empty()) return "empty";
  if (std::string problem = TextProblem(key); !problem.empty()) return problem;
  if (key.find('\\') != std::string::npos) return "holds a backslash: give one key name";
  // Wide has a value here because TextProblem has already refused invalid UTF-8. The limit counts
  // UTF-16 units, so a character outside the basic plane counts as two.
  if (Wide(key)->size() > kMaxKeyName)
    return "longer than 255 characters, the limit of a registry key name";
  return "";
}

std::string FileNameProblem(const std::string& name) {
  if (name.empty()) return "empty";
  if (std::string problem = TextProblem(name); !problem.empty()) return problem;
  if (name.find_first_of("\\/:*?\"<>|") != std::string::npos)
    return "not a file name: holds one of \\ / : * ? \" < > |";
  return "";
}

std::string PlainTextProblem(const std::string& text) { return TextProblem(text); }

std::string UninstallKeyPath(const std::string& key) {
  return "Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\" + key;
}

std::vector<UninstallValue> UninstallEntryValues(const UninstallEntry& entry) {
  std::string dir = TrimFolder(entry.installDir);
  std::string program = Join(dir, entry.uninstaller);
  std::string icon = entry.icon.empty()                  ? program + ",0"
                     : IsAbsoluteWindowsPath(entry.icon) ? entry.icon
                                                         : Join(dir, entry.icon);
  std::vector<UninstallValue> values;
  values.push_back({"DisplayName", entry.displayName, std::nullopt});
  if (!entry.displayVersion.empty()) values.push_back({"DisplayVersion", entry.displayVersion, {}});
  if (!entry.publisher.empty()) values.push_back({"Publisher", entry.publisher, {}});
  values.push_back({"DisplayIcon", icon, {}});
  values.push_back({"InstallLocation", dir, {}});
  values.push_back({"UninstallString", "\"" + program + "\"", {}});
  values.push_back({"QuietUninstallString", "\"" + program + "\" /U", {}});
  values.push_back({"NoModify", "", 1});
  values.push_back({"NoRepair", "", 1});
  if (entry.estimatedSizeKiB) values.push_back({"EstimatedSize", "", *entry.estimatedSizeKiB});
  return values;
}

std::vector<std::pair<std::string, std::string>> UninstallValues(const UninstallEntry& entry) {
  std::vector<std::pair<std::string, std::string>> values;
  for (const UninstallValue& v : UninstallEntryValues(entry))
    values.push_back({v.name, v.dword ? Dword(*v.dword) : Quoted(v.text)});
  return values;
}

namespace {

constexpr char kLocalAppData[] = "%LOCALAPPDATA%\\";
// Stands for the installation folder in the values a script builds: no
// input holds a control character.
constexpr char kDirMark[] = "\x01";

// A PowerShell text in single quotes: the quote and the characters that
// PowerShell also reads as one (U+2018 to U+201B) are doubled, so that no
// value ends the text early or is read as code.
std::string PowerShellQuoted(const std::string& text) {
  std::string out = "'";
  for (size_t i = 0; i < text.size(); ++i) {
    bool curly = i + 2 < text.size() && static_cast<unsigned char>(text[i]) == 0xE2 &&
                 static_cast<unsigned char>(text[i + 1]) == 0x80 &&
                 static_cast<unsigned char>(text[i + 2]) >= 0x98 &&
                 static_cast<unsigned char>(text[i + 2]) <= 0x9B;
    if (text[i] == '\'') {
      out += "''";
    } else if (curly) {
      out += text.substr(i, 3) + text.substr(i, 3);
      i += 2;
    } else {
      out += text[i];
    }
  }
  return out + "'";
}

// A value's text as a PowerShell expression, the installation folder as $InstallDir.
std::string PowerShellValue(const std::string& text) {
  std::string expression;
  for (size_t start = 0;;) {
    size_t mark = text.find(kDirMark, start);
    std::string part = text.substr(start, mark == std::string::npos ? std::string::npos : mark - start);
    if (!part.empty() || (expression.empty() && mark == std::string::npos))
      expression += (expression.empty() ? "" : " + ") + PowerShellQuoted(part);
    if (mark == std::string::npos) break;
    expression += (expression.empty() ? "" : " + ") + std::string("$InstallDir");
    start = mark + 1;
  }
  return expression.find(" + ") == std::string::npos ? expression : "(" + expression + ")";
}

}  // namespace

bool IsLocalAppDataDir(const std::string& dir) {
  return dir.size() > sizeof kLocalAppData - 1 &&
         Folded(dir.substr(0, sizeof kLocalAppData - 1)) == Folded(kLocalAppData);
}

std::string EntryScript(const UninstallEntry& entry) {
  UninstallEntry marked = entry;
  marked.installDir = kDirMark;
  std::string dir = TrimFolder(entry.installDir), folder;
  if (IsLocalAppDataDir(dir))
    folder = "(Join-Path $env:LOCALAPPDATA " +
             PowerShellQuoted(dir.substr(sizeof kLocalAppData - 1)) + ")";
  else
    folder = PowerShellQuoted(dir);
  std::string key = std::string(entry.perUser ? "HKCU:\\" : "HKLM:\\") + UninstallKeyPath(entry.key);
  std::string text =
      "# The uninstall entry of " + entry.displayName + ", written by uninstall-builder register.\r\n"
      "# Run on the user's machine once the files are in place: it lists the application\r\n"
      "# in the system's list of programs" +
      (entry.perUser ? " of the user who runs it." : " (as an administrator).") + "\r\n"
      "param([string]$InstallDir = " + folder + ")\r\n"
      "$ErrorActionPreference = 'Stop'\r\n"
      "$InstallDir = $InstallDir.TrimEnd('\\')\r\n"
      "$key = " + PowerShellQuoted(key) + "\r\n"
      "New-Item -Path $key -Force | Out-Null\r\n";
  for (const UninstallValue& v : UninstallEntryValues(marked))
    text += "New-ItemProperty -Path $key -Name " + PowerShellQuoted(v.name) + " -PropertyType " +
            (v.dword ? "DWord -Value " + std::to_string(*v.dword)
                     : "String -Value " + PowerShellValue(v.text)) +
            " -Force | Out-Null\r\n";
  return text;
}

std::string EntryJson(const UninstallEntry& entry) {
  using json = nlohmann::ordered_json;
  json values = json::array();
  for (const UninstallValue& v : UninstallEntryValues(entry)) {
    if (v.dword)
      values.push_back({{"name", v.name}, {"type", "REG_DWORD"}, {"data", *v.dword}});
    else
      values.push_back({{"name", v.name}, {"type", "REG_SZ"}, {"data", v.text}});
  }
  json document = {
      {"root", entry.perUser ? "HKEY_CURRENT_USER" : "HKEY_LOCAL_MACHINE"},
      {"key", UninstallKeyPath(entry.key)},
      {"install-dir", TrimFolder(entry.installDir)},
      {"expand", IsLocalAppDataDir(entry.installDir)},
      {"values", std::move(values)}};
  return document.dump(2) + "\n";
}

std::vector<uint8_t> RegFileBytes(const UninstallEntry& entry) {
  std::string text = "Windows Registry Editor Version 5.00\r\n\r\n[";
  text += entry.perUser ? "HKEY_CURRENT_USER\\" : "HKEY_LOCAL_MACHINE\\";
  text += UninstallKeyPath(entry.key) + "]\r\n";
  for (const auto& [name, data] : UninstallValues(entry))
    text += Quoted(name) + "=" + data + "\r\n";
  text += "\r\n";
  // The whole text is converted at once, so invalid UTF-8 in whichever field throws before a byte
  // is produced.
  std::u16string wide = ToUtf16(text, "the uninstall entry");
  std::vector<uint8_t> bytes = {0xFF, 0xFE};
  bytes.reserve(2 + 2 * wide.size());
  for (char16_t c : wide) {
    // Low byte first, matching the FF FE mark: "A" (U+0041) becomes 41 00.
    bytes.push_back(static_cast<uint8_t>(c & 0xFF));
    bytes.push_back(static_cast<uint8_t>(c >> 8));
  }
  return bytes;
}

uint32_t StagedSizeKiB(const Manifest& manifest, const std::string& staged,
                       std::vector<std::string>* notes) {
  const fs::path root = fs::u8path(staged);
  // With an error code the file system calls report failure here instead of throwing their own
  // exception type, and the caller sees only BuilderError.
  std::error_code error;
  if (!fs::is_directory(root, error))
    throw BuilderError(staged + ": not a folder that can be read");
  auto note = [notes](const std::string& text) {
    if (notes) notes->push_back(text);
  };
  std::set<std::string> counted;  // relative paths, ASCII case folded
  std::vector<std::string> outside;  // files below a macro's or an absolute folder
  uint64_t bytes = 0;
  for (size_t i = 0; i < manifest.files.size(); ++i) {
    const FileItem& file = manifest.files[i];
    if (file.name.empty()) continue;  // a folder of its own: no size
    std::string where = "files[" + std::to_string(i) + "]";
    std::string folder = ToUtf8(file.folder, where + ".folder");
    std::string name = ToUtf8(file.name, where + ".name");
    std::string listed = Join(folder.empty() ? "." : folder, name);
    // Only a folder led by a dot can be looked up below the staged root. The others are collected
    // for a single note after the loop.
    if (folder.empty() || folder[0] != '.') {
      outside.push_back(listed);
      continue;
    }
    // As the uninstaller reads it: ".\sub" is sub, any other text after the dot is ignored.
    std::string relative = folder.size() > 1 && folder[1] == '\\' ? folder.substr(2) + "\\" : "";
    relative += name;
    // Forward slashes work as separators on every host: ".\bin\x64" and "a.dll" become
    // bin/x64/a.dll.
    std::replace(relative.begin(), relative.end(), '\\', '/');
    // The path is recorded before the lookup, so App.exe and app.EXE in one folder count once, and
    // a missing file listed twice gives one note. The lookup itself uses the spelling listed
    // first.
    if (!counted.insert(Folded(relative)).second) continue;
    fs::path path = root / fs::u8path(relative);
    bool found = fs::is_regular_file(path, error);
    uintmax_t size = found ? fs::file_size(path, error) : 0;
    // The error can come from either call: a file that is found but whose size cannot be read is
    // noted and left out too.
    if (!found || error) {
      note(where + ": " + listed + " is not in the staged folder; not counted");
      continue;
    }
    bytes += size;
  }
  // One note for the files elsewhere, which staged roots of their own hold.
  if (!outside.empty()) {
    // Five files give the first three names and "and 2 more", which keeps the note short.
    constexpr size_t kNamed = 3;
    std::string named;
    for (size_t i = 0; i < outside.size() && i < kNamed; ++i)
      named += (i ? ", " : "") + outside[i];
    if (outside.size() > kNamed) named += " and " + std::to_string(outside.size() - kNamed) + " more";
    note(std::to_string(outside.size()) + " listed file(s) not below the installation folder, "
         "so not in the staged folder, are not counted: " + named);
  }
  // Rounds up: 1 and 1024 bytes give 1, 1025 bytes give 2, and nothing counted gives 0.
  uint64_t kib = (bytes + 1023) / 1024;
  // Tested before the cast, which would silently drop the upper bits.
  if (kib > 0xFFFFFFFFu)
    throw BuilderError(staged + ": the listed files' size does not fit EstimatedSize (32 bits)");
  return static_cast<uint32_t>(kib);
}

bool AddUninstallKey(Manifest& manifest, bool perUser, const std::string& key) {
  uint32_t root = perUser ? kCurrentUser : kLocalMachine;
  std::u16string path = ToUtf16(UninstallKeyPath(key), "--key");
  for (const RegistryItem& item : manifest.registry)
    if (item.root == root && IsKeyPath(item.path) && SameKey(TrimBackslashes(item.path), path))
      return false;
  manifest.registry.push_back({root, path, false, {}});
  return true;
}

}  // namespace builder
