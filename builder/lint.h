// The manifest lint behind `check`: what the uninstaller would skip, refuse or
// show differently from what the author meant.
#pragma once

#include <string>
#include <vector>

#include "builder/manifest.h"

namespace builder {

struct Finding {
  enum Severity { kWarning, kError } severity;
  std::string location;  // the field, such as files[2].folder
  std::string text;
};

// Errors: entries that can never be acted on (paths that cannot fit the
// uninstaller's 260-character buffers, a file entry's folder neither relative
// to the installation folder nor absolute, a folder item's folder that is not
// absolute). Warnings: protected folders listed for removal, folder trees with
// wildcards whose folder may hold files of others (the installation folder
// itself, a subfolder of it that no file entry shows the installer creates, a
// folder outside it other than one named below a folder macro), unknown #Name#
// macros or macros where none are expanded, "%s" in a message that takes no
// argument, and other payload limits.
std::vector<Finding> CheckManifest(const Manifest& manifest);

}  // namespace builder
