// Scanning an installed (or staged) folder into the removal part of a
// manifest, so that an author does not list files by hand.
#pragma once

#include <string>
#include <vector>

#include "builder/manifest/manifest.h"

namespace builder {

// Patterns (UTF-8) match a path relative to the scanned folder, '*' standing
// for any run of characters and '?' for one, ASCII case aside; '/' and '\'
// are the same. A pattern without a separator matches the last name alone
// ("*.dll"), one with a separator the whole relative path ("fonts/*.ttf").
struct ScanOptions {
  std::vector<std::string> shared;   // files counted under SharedDLLs
  std::vector<std::string> fonts;    // fonts to unregister
  std::vector<std::string> com;      // self-registering COM servers
  std::vector<std::string> checkInUse;  // files the uninstaller waits for while in use
  std::vector<std::string> exclude;  // files and folders left out (a folder with all below it)
};

bool MatchesPattern(const std::string& pattern, const std::string& relativePath);

// Every file below folder as a file entry relative to the installation folder
// ("." or ".\sub\dir"), sorted by path; the uninstaller removes the folders
// that their files leave empty. A folder that holds no file at all gets an
// entry of its own. Links are listed as files and never followed. Throws
// BuilderError when the folder, or any folder below it, cannot be read, or
// when a name cannot be one name on Windows (see NameProblem), naming every
// such path; excluded paths are not looked at. With warnings, adds a line for
// each two names in one folder that differ only in ASCII case, which are one
// file or folder on Windows.
std::vector<FileItem> ScanFolder(const std::string& folder, const ScanOptions& options,
                                 std::vector<std::string>* warnings = nullptr);

// Every file below folder, a staged copy of what the installer puts in the
// folder root names on the user's machine (a macro such as "#System#", or a
// folder below one such as "#Windows#\Fonts"), as a file entry whose folder is
// root or below it ("#AllUsersPrograms#\Example"), sorted by path; then every
// folder below it, which the installer creates, as a folder entry, deepest
// first, so that the pruning removes it once empty; never root itself.
// Patterns match a file's name, or root, '/' and its path below the folder
// ("#System#/*.dll"). Links and warnings as ScanFolder.
std::vector<FileItem> ScanRoot(const std::string& root, const std::string& folder,
                               const ScanOptions& options,
                               std::vector<std::string>* warnings = nullptr);

// Appends the scanned entries that the manifest does not list yet (the same
// folder and name, ASCII case aside): entries already there win.
void MergeFiles(Manifest& manifest, const std::vector<FileItem>& scanned);

}  // namespace builder
