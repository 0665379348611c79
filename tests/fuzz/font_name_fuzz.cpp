// Feeds bytes to the font name reader as a font file, once as they are and
// once with the first name's allocation refused. The name is either absent or
// at most kFontNameLimit characters and terminated inside its buffer (a block
// of exactly kFontNameCapacity characters, so that a write past it shows).
#include <initializer_list>

#include "base/allocation.h"
#include "removal/font.h"
#include "tests/fuzz/fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const char* path = fuzz::MemoryFile(data, size);
  if (!path) return 0;
  WCHAR widePath[64];
  size_t n = 0;
  for (; path[n]; ++n) widePath[n] = static_cast<WCHAR>(path[n]);
  widePath[n] = 0;
  for (int refused : {0, 1}) {
    std::unique_ptr<WCHAR[]> name = fuzz::Buffer(kFontNameCapacity);
    AllocationRefusalCountdown = refused;
    ReadFontName(widePath, name.get());
    AllocationRefusalCountdown = 0;
    size_t length = fuzz::BoundedLength(name.get(), kFontNameCapacity);
    if (length == static_cast<size_t>(kFontNameCapacity))
      fuzz::Broken("the name is not terminated");
    if (length > static_cast<size_t>(kFontNameLimit))
      fuzz::Broken("the name leaves no room for its suffix");
  }
  return 0;
}
