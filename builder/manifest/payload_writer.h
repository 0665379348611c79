// Writing a manifest as the payload's record stream.
#pragma once

#include <cstdint>
#include <vector>

#include "builder/manifest/manifest.h"

namespace builder {

// The records in a fixed order (messages, files with the folder entries that
// the trees' "up-to" adds (see tree_parents.h), folder items, registry (the
// keys removed whole, then those removed only when empty, the parents a key's
// "up-to" adds among them: see key_parents.h), folder trees, settings), each only when it has content, then the end record.
// The messages are those of PayloadMessages: with the stock texts filled in.
// The same manifest always gives the same bytes. Throws BuilderError for an
// unknown language.
std::vector<uint8_t> WritePayload(const Manifest& manifest);

}  // namespace builder
