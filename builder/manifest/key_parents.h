// The parents that a registry key's "up-to" takes with it. The uninstaller
// removes a listed key with everything below it, and nothing above; the
// builder writes each parent the up-to takes as a key that the uninstaller
// removes only when it holds no subkey and no value.
#pragma once

#include <string>
#include <vector>

#include "builder/manifest/manifest.h"

namespace builder {

// A key path's names, leading and trailing backslashes aside, as the system
// reads it; empty for a value (a last backslash after another one) or a path
// of backslashes only.
std::vector<std::u16string> RegistryKeyNames(const std::u16string& path);

// A key that no up-to takes, whatever it says: the root, a key of its first
// level (Software, System, a file type under HKCR), Software\Wow6432Node, and
// the keys below Software (either view) where other software keeps its keys:
// Classes and a key directly below it (a file type, CLSID), Microsoft,
// Policies, Microsoft\Windows, ...\CurrentVersion and its Uninstall, Run and
// RunOnce keys.
bool IsSharedParentKey(const std::vector<std::u16string>& names);

// The key as a set of keys tells it apart: its root, then its names joined,
// ASCII case aside; empty for a value.
std::u16string FoldedKey(uint32_t root, const std::u16string& path);

struct TakenKeys {
  std::vector<std::u16string> keys;  // deepest first
  std::string problem;               // why none can be taken; empty when fine
};

// The parents of the entry's key that its up-to takes: those below the key it
// goes up to, or that many levels up; the climb stops below a shared key.
TakenKeys KeyParentKeys(const RegistryItem& item);

// The registry entries the payload carries: first those removed with their
// trees, in manifest order; then those removed only when empty, deepest first
// (a key goes before its parents): the manifest's if-empty entries, and each
// parent an up-to takes that no entry names already.
std::vector<RegistryItem> PayloadRegistry(const Manifest& manifest);

}  // namespace builder
