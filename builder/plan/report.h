// The removal plan of a manifest as one self-contained HTML page (no script,
// no network): what the uninstaller will do, grouped by where it acts, in
// which phase, with check's findings at their entries.
#pragma once

#include <string>

#include "builder/lint/lint.h"

namespace builder {

// The page for a checked manifest; name is the manifest's file as the author
// gave it. With strict, warnings are shown as errors, as check --strict counts them.
std::string RemovalPlanHtml(const CheckedManifest& checked, const std::string& name, bool strict);

}  // namespace builder
