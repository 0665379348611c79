// What the text of a manifest's path says, read as the uninstaller reads it:
// its #Name# macros, its names, whether it is anchored. The builder resolves
// no folder; each known macro counts as the shortest folder it can stand for.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

namespace builder {

constexpr size_t kPathCapacity = 259;  // characters in a 260-character buffer
constexpr size_t kShortestFolder = 3;  // a drive root such as C:\ (also InstallDir)
constexpr const char16_t* kInstallDirMacro = u"#InstallDir#";

// The folder macros, each naming a protected folder (#InstallDir# is not one).
const std::vector<std::u16string>& FolderMacros();

char16_t FoldAscii(char16_t c);
bool EqualFolded(const std::u16string& a, const std::u16string& b);
std::u16string Folded(const std::u16string& text);  // ASCII letters in lower case

bool IsFolderMacro(const std::u16string& token);
bool IsKnownMacro(const std::u16string& token);  // a folder macro or #InstallDir#

// The #Name# tokens of a text, paired as the uninstaller pairs them: from one
// '#' to the next, scanning on after the closing one.
std::vector<std::u16string> Tokens(const std::u16string& text);

// The shortest the text can be once its macros are expanded.
size_t ShortestExpansion(const std::u16string& text);

// The text as UTF-8 for a terminal or a page: control characters, bidirectional
// and other invisible formatting characters and lone surrogates escaped
// ("\x1B", "\u202E"), so that a name shows as what it holds.
std::string Narrow(const std::u16string& text);
bool IsInvisibleControl(char32_t c);

// Why a file or folder name cannot be one name on Windows (a backslash, ':',
// a control character, a trailing dot or space, a device name), or empty.
std::string NameProblem(const std::u16string& name);

bool IsSeparator(char16_t c);

using Folders = std::vector<std::u16string>;  // names below a root

// Steps through the names of a relative path as the system reads them:
// trailing dots and spaces dropped ("logs." is "logs"; a name of dots or
// spaces alone stays where it is), "." and empty names staying, ".." climbing.
// False when the path climbs above where it started.
bool Descend(Folders& folders, const std::u16string& path);

// A drive path (X:\...) or a network path (\\server\share...): the only
// folders that do not depend on the current folder, which for an uninstaller
// started from the system's list of programs is System32.
bool IsAbsolute(const std::u16string& path);

// A file's or folder item's folder that a macro leads: the uninstaller expands
// its macros, and skips the entry unless the leading one is known.
bool IsMacroLed(const std::u16string& folder);

// The leading #Name# of a text, or empty when it has none.
std::u16string LeadingMacro(const std::u16string& text);

}  // namespace builder
