#include "builder/scan.h"

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <system_error>
#include <unordered_set>
#include <utility>

#include "builder/manifest/manifest_paths.h"

namespace builder {

namespace fs = std::filesystem;

namespace {

constexpr uint8_t kShared = 0x01, kFont = 0x02, kCom = 0x04, kCheckInUse = 0x08;

char Fold(char c) {
  if (c == '/') return '\\';
  return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 32) : c;
}

// '*' and '?' over the whole text, with backtracking to the last '*'.
bool Glob(const std::string& pattern, const std::string& text) {
  size_t p = 0, t = 0, star = std::string::npos, resume = 0;
  while (t < text.size()) {
    if (p < pattern.size() && pattern[p] == '*') {
      star = p++;
      resume = t;
    } else if (p < pattern.size() && (pattern[p] == '?' || Fold(pattern[p]) == Fold(text[t]))) {
      ++p;
      ++t;
    } else if (star != std::string::npos) {
      p = star + 1;
      t = ++resume;
    } else {
      return false;
    }
  }
  while (p < pattern.size() && pattern[p] == '*') ++p;
  return p == pattern.size();
}

bool AnyMatches(const std::vector<std::string>& patterns, const std::string& path) {
  return std::any_of(patterns.begin(), patterns.end(),
                     [&](const std::string& p) { return MatchesPattern(p, path); });
}

// "sub/dir/file" -> folder ".\sub\dir" (base "."), name "file".
FileItem Entry(const std::string& base, const std::string& relative, bool isFolder,
               uint8_t flags) {
  std::string path = relative;
  std::replace(path.begin(), path.end(), '/', '\\');
  std::string folder = base, name;
  if (isFolder) {
    folder += "\\" + path;
  } else {
    size_t cut = path.rfind('\\');
    name = cut == std::string::npos ? path : path.substr(cut + 1);
    if (cut != std::string::npos) folder += "\\" + path.substr(0, cut);
  }
  FileItem item;
  item.folder = ToUtf16(folder, relative);
  item.name = ToUtf16(name, relative);
  item.flags = flags;
  return item;
}

// Names in one folder that differ only in case: "a/Readme.txt" and
// "a/README.txt" are one file on Windows.
void CaseClashes(const std::vector<std::string>& paths, std::vector<std::string>& warnings) {
  std::vector<std::pair<std::string, std::string>> folded;  // folder and folded name, the path
  for (const std::string& path : paths) {
    size_t cut = path.rfind('/');
    std::string name = cut == std::string::npos ? path : path.substr(cut + 1);
    std::transform(name.begin(), name.end(), name.begin(), Fold);
    folded.push_back({path.substr(0, cut == std::string::npos ? 0 : cut) + '/' + name, path});
  }
  std::sort(folded.begin(), folded.end());
  for (size_t i = 1; i < folded.size(); ++i)
    if (folded[i].first == folded[i - 1].first)
      warnings.push_back("\"" + folded[i - 1].second + "\" and \"" + folded[i].second +
                         "\" differ only in case: on Windows they name the same file or folder");
}

}  // namespace

bool MatchesPattern(const std::string& pattern, const std::string& relativePath) {
  bool whole = pattern.find_first_of("/\\") != std::string::npos;
  if (whole) return Glob(pattern, relativePath);
  size_t cut = relativePath.find_last_of("/\\");
  return Glob(pattern, cut == std::string::npos ? relativePath : relativePath.substr(cut + 1));
}

namespace {

// What a walk of one staged folder found, each sorted, relative to it with '/'.
struct Walked {
  std::vector<std::string> files, folders;
  std::vector<std::string> holding;  // folders with a file somewhere below them
};

// A path below the scanned folder as a finding shows it: escaped, and any
// byte that is no UTF-8 as \xNN.
std::string Shown(const std::string& relative) {
  try {
    return Narrow(ToUtf16(relative, relative));
  } catch (const BuilderError&) {
    std::string shown;
    char escaped[8];
    for (unsigned char c : relative) {
      if (c >= 0x20 && c < 0x7F) {
        shown += static_cast<char>(c);
      } else {
        std::snprintf(escaped, sizeof escaped, "\\x%02X", c);
        shown += escaped;
      }
    }
    return shown;
  }
}

// Why a staged name cannot be one name of a Windows installation, or empty.
std::string StagedNameProblem(const std::string& name) {
  try {
    return NameProblem(ToUtf16(name, name));
  } catch (const BuilderError&) {
    return "is not UTF-8";
  }
}

// Walks one folder at a time, so that a folder that cannot be read is named
// and the walk goes on with the others.
class Walker {
 public:
  Walker(const ScanOptions& options, const std::string& prefix)
      : options_(options), prefix_(prefix) {}

  void Folder(const fs::path& folder, const std::string& relative) {
    std::error_code error;
    fs::directory_iterator entry(folder, error), end;
    for (; !error && entry != end; entry.increment(error)) {
      // By its text: the walk's path is the folder's, then the names below it.
      // (fs::relative would resolve links, a lookup of every name on the way
      // each time, and list a link under its target's name.)
      std::string name = entry->path().filename().u8string();
      std::string path = relative.empty() ? name : relative + "/" + name;
      if (AnyMatches(options_.exclude, prefix_ + path)) continue;
      if (std::string problem = StagedNameProblem(name); !problem.empty()) {
        problems.push_back("\"" + Shown(path) + "\": the name " + problem);
        continue;
      }
      std::error_code kind;
      if (entry->symlink_status(kind).type() == fs::file_type::directory) {
        found.folders.push_back(path);
        Folder(entry->path(), path);
        continue;
      }
      found.files.push_back(path);
      for (size_t cut = path.rfind('/'); cut != std::string::npos && cut > 0;
           cut = path.rfind('/', cut - 1))
        found.holding.push_back(path.substr(0, cut));
    }
    if (error)
      problems.push_back("\"" + (relative.empty() ? std::string(".") : Shown(relative)) +
                         "\": cannot be read: " + error.message());
  }

  Walked found;
  std::vector<std::string> problems;

 private:
  const ScanOptions& options_;
  const std::string& prefix_;
};

// Patterns are matched against prefix + the path below the folder: "" for
// the installation folder, "#Macro#/" for a macro's root. Throws BuilderError
// naming every name that no Windows folder can hold and every folder that
// cannot be read: a shorter list would leave files behind unsaid.
Walked Walk(const std::string& folder, const ScanOptions& options, const std::string& prefix,
            std::vector<std::string>* warnings) {
  const fs::path root = fs::u8path(folder);
  std::error_code error;
  if (!fs::is_directory(root, error))
    throw BuilderError(folder + ": not a folder that can be read");
  Walker walker(options, prefix);
  walker.Folder(root, "");
  if (!walker.problems.empty()) {
    std::sort(walker.problems.begin(), walker.problems.end());
    std::string text = folder + ": " + std::to_string(walker.problems.size()) +
                       " path(s) cannot be listed:";
    for (const std::string& problem : walker.problems) text += "\n  " + problem;
    throw BuilderError(text + "\nrename them, or leave them out with --exclude PATTERN");
  }
  Walked found = std::move(walker.found);
  std::sort(found.files.begin(), found.files.end());
  std::sort(found.folders.begin(), found.folders.end());
  std::sort(found.holding.begin(), found.holding.end());
  if (warnings) {
    std::vector<std::string> all = found.files;
    all.insert(all.end(), found.folders.begin(), found.folders.end());
    CaseClashes(all, *warnings);
  }
  return found;
}

uint8_t FlagsOf(const ScanOptions& options, const std::string& path) {
  return (AnyMatches(options.shared, path) ? kShared : 0) |
         (AnyMatches(options.fonts, path) ? kFont : 0) |
         (AnyMatches(options.com, path) ? kCom : 0) |
         (AnyMatches(options.checkInUse, path) ? kCheckInUse : 0);
}

}  // namespace

std::vector<FileItem> ScanFolder(const std::string& folder, const ScanOptions& options,
                                 std::vector<std::string>* warnings) {
  Walked found = Walk(folder, options, "", warnings);
  std::vector<FileItem> items;
  for (const std::string& f : found.files) items.push_back(Entry(".", f, false, FlagsOf(options, f)));
  // Parents before their subfolders: the uninstaller takes entries last first.
  for (const std::string& f : found.folders)
    if (!std::binary_search(found.holding.begin(), found.holding.end(), f))
      items.push_back(Entry(".", f, true, 0));
  return items;
}

std::vector<FileItem> ScanRoot(const std::string& root, const std::string& folder,
                               const ScanOptions& options, std::vector<std::string>* warnings) {
  Walked found = Walk(folder, options, root + "/", warnings);
  std::vector<FileItem> items;
  for (const std::string& f : found.files)
    items.push_back(Entry(root, f, false, FlagsOf(options, root + "/" + f)));
  // Every folder the installer makes there, deepest first: the pruning takes
  // entries first listed first, and a folder goes once its subfolders have.
  std::stable_sort(found.folders.begin(), found.folders.end(),
                   [](const std::string& a, const std::string& b) {
                     return std::count(a.begin(), a.end(), '/') > std::count(b.begin(), b.end(), '/');
                   });
  for (const std::string& f : found.folders) items.push_back(Entry(root, f, true, 0));
  return items;
}

void MergeFiles(Manifest& manifest, const std::vector<FileItem>& scanned) {
  // The listed entries' folders and names, folded, looked up by each scanned one.
  using Key = std::pair<std::u16string, std::u16string>;
  auto hash = [](const Key& key) -> size_t {
    size_t folder = std::hash<std::u16string>()(key.first);
    return folder ^ (std::hash<std::u16string>()(key.second) + 0x9e3779b9u + (folder << 6) +
                     (folder >> 2));
  };
  std::unordered_set<Key, decltype(hash)> listed(2 * manifest.files.size() + 1, hash);
  for (const FileItem& f : manifest.files) listed.emplace(Folded(f.folder), Folded(f.name));
  std::vector<FileItem> added;
  for (const FileItem& item : scanned)
    if (!listed.count({Folded(item.folder), Folded(item.name)})) added.push_back(item);
  manifest.files.insert(manifest.files.end(), added.begin(), added.end());
}

}  // namespace builder
