// The manifest lint behind `check`: what the uninstaller would skip, refuse or
// show differently from what the author meant.
#pragma once

#include <string>
#include <vector>

#include "builder/manifest/manifest.h"

namespace builder {

struct Finding {
  enum Severity { kWarning, kError } severity;
  std::string location;  // the field, such as files[2].folder
  std::string text;
  // What to write instead, when one text would do: it passes check in the
  // manifest's scope.
  std::string suggestion = {};
  size_t line = 0;  // in the manifest's text, 0 when not known
};

// The messages are checked as the payload carries them, stock texts filled in
// (see texts.h).
// Errors: an unknown language, a read-only or shared-file question that does
// not name its file ("%s"), entries that can never be acted on (paths that cannot fit the
// uninstaller's 260-character buffers, a file entry's folder neither relative
// to the installation folder, absolute nor led by a macro, a folder item's
// folder neither absolute nor led by a macro, a command that is an absolute
// path without a macro). Warnings: protected folders listed for removal,
// folder trees with wildcards whose folder may hold files of others (the
// installation folder itself, a subfolder of it that no file entry shows the
// installer creates, a folder outside it other than one named below a folder
// macro), registry keys that other software keeps its settings in, no entry
// for the uninstall key, unknown #Name# macros or macros where none are
// expanded, a command whose arguments would be read as part of the program's
// path, "%s" in a message that takes no argument, an empty caption,
// confirmation or error message (an empty box), a folder of the author's
// machine that a macro names on every machine, a folder tree whose emptied
// parents below its macro nothing removes, and other payload limits. Also an
// error: a folder tree's "up-to" that names no folder above the tree's.
// The rules are in lint_<topic>.cpp (see lint_rules.h).
std::vector<Finding> CheckManifest(const Manifest& manifest);

struct CheckedManifest {
  Manifest manifest;              // what could be read (see ParseManifest)
  std::vector<Finding> findings;  // in the order of the text, each at its line
};

// Reads a manifest and checks it in one go: every problem of reading it is an
// error at its field, then come CheckManifest's findings, less those about an
// entry (or the settings, or a whole list) with a value that could not be read.
// Throws BuilderError when the text is no JSON object.
CheckedManifest CheckManifestText(const std::string& json);

}  // namespace builder
