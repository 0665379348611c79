// The lint's rules about the manifest's scope: what a per-user uninstaller,
// running with a standard user's rights, cannot remove, and what a per-machine
// one removes from one profile only.
#pragma once

#include <string>
#include <vector>

#include "builder/lint/lint.h"
#include "builder/manifest/manifest.h"

namespace builder {

// Appends the scope's findings. User scope: an error for each entry that only
// an administrator can change (machine folders, HKLM and the other machine
// roots, shared files, fonts), a warning for HKCR. A manifest that says
// "scope": "machine": one warning naming the entries in the profile of the
// user the uninstaller runs as. A manifest that does not say its scope gets
// none of them.
void CheckScope(const Manifest& manifest, std::vector<Finding>& findings);

// A folder of the machine, led by its macro or written absolute: a standard
// user cannot change what is in it.
bool IsMachineFolder(const std::u16string& folder);

}  // namespace builder
