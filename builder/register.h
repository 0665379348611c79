// The uninstall entry that lists an application in the system's list of
// programs, written as a .reg file that `reg import` and regedit read, and
// the manifest's registry entry that removes it again.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "builder/manifest/manifest.h"

namespace builder {

// Input checks; each returns an empty text when the value is fine, else what
// is wrong with it.
// An absolute Windows folder: X:\... or \\server\share..., no quotes or
// control characters.
std::string InstallDirProblem(const std::string& dir);
// One registry key name: not empty, no backslash, no control characters, at
// most 255 characters.
std::string KeyNameProblem(const std::string& key);
// A file name: not empty, none of \ / : * ? " < > | or control characters.
std::string FileNameProblem(const std::string& name);
// A text shown as it is: no control characters (a line break cannot be
// written in a .reg file's string value).
std::string PlainTextProblem(const std::string& text);

struct UninstallEntry {
  bool perUser = false;                       // HKCU instead of HKLM
  std::string key;                            // the name below ...\Uninstall
  std::string installDir;                     // absolute Windows folder
  std::string uninstaller = "uninstall.exe";  // its file name in installDir
  std::string displayName;
  std::string displayVersion;  // empty: not written
  std::string publisher;       // empty: not written
  std::string icon;            // empty: the uninstaller's own icon; relative: in installDir
  std::optional<uint32_t> estimatedSizeKiB;
};

// "Software\Microsoft\Windows\CurrentVersion\Uninstall\<key>".
std::string UninstallKeyPath(const std::string& key);

// One value of the entry: a text, or a number (REG_DWORD).
struct UninstallValue {
  std::string name;
  std::string text;
  std::optional<uint32_t> dword;
};
std::vector<UninstallValue> UninstallEntryValues(const UninstallEntry& entry);

// An installation folder under the user's local application data
// ("%LOCALAPPDATA%\Programs\App"), found on the user's machine when the
// script runs; a .reg file cannot hold one.
bool IsLocalAppDataDir(const std::string& dir);

// The entry as a PowerShell script that an installer runs on the user's
// machine: its parameter -InstallDir defaults to the folder given, a
// %LOCALAPPDATA% one found there; every value in single quotes.
std::string EntryScript(const UninstallEntry& entry);

// The entry as JSON for an installer that writes it itself: root, key,
// install-dir (as given; expand: true when it holds %LOCALAPPDATA%, which the
// installer expands), and the values with their types and data.
std::string EntryJson(const UninstallEntry& entry);

// The entry's values in order, as name and .reg data ("\"text\"" or
// "dword:0000000a"), every text escaped.
std::vector<std::pair<std::string, std::string>> UninstallValues(const UninstallEntry& entry);

// The .reg file: UTF-16LE with its byte-order mark, CRLF line ends, the
// version 5 header, the key and its values. Throws BuilderError for a text
// that is not valid UTF-8.
std::vector<uint8_t> RegFileBytes(const UninstallEntry& entry);

// The size in KiB (rounded up) of the manifest's files found below the
// staged folder, for EstimatedSize. Entries relative to the installation
// folder (".", ".\sub") are looked up there, each file once; the others
// (absolute, led by a macro) and listed files missing from the staged folder
// are not counted, each with a line in notes. Throws BuilderError when the
// staged folder cannot be read or the size does not fit 32 bits.
uint32_t StagedSizeKiB(const Manifest& manifest, const std::string& staged,
                       std::vector<std::string>* notes);

// Adds a registry entry that removes the uninstall key, unless one with the
// same root and path (ASCII case, leading and trailing backslashes aside) is
// there. True when it added one.
bool AddUninstallKey(Manifest& manifest, bool perUser, const std::string& key);

}  // namespace builder
