// Feeds a source text to the path macro expansion. Byte 0 picks the machine
// (the folders' fixed answers and InstallDir), bytes 1 and 2 a count (absolute
// or near the expansion's length), the rest is the UTF-16 source. Properties,
// checked with destinations of exactly count characters (a write past them
// shows): every call reports the same length, the whole expansion's; a
// destination longer than that gets the whole expansion, terminated; a
// shorter one (a count near the length tries the edge), or any one when the
// expansion is longer than the work area allows, is left empty; a source
// without '#' comes back unchanged. Without a work area the source is copied
// when it fits, the rest of count terminators, and the result is the smaller
// of count and its length.
#include <string.h>

#include "base/process_state.h"
#include "paths/macros.h"
#include "tests/fuzz/fuzz_support.h"
#include "tests/fuzz/host_folders.h"

namespace {

void* RefuseWorkArea(size_t) { return nullptr; }

bool Same(const WCHAR* a, const WCHAR* b, size_t n) { return memcmp(a, b, n * sizeof(WCHAR)) == 0; }

// InstallDir: an ordinary folder, a drive root, or the longest a buffer holds.
void SetInstallDir(WCHAR* buffer, int choice) {
  const char* text = choice == 0 ? "C:\\Apps\\Tool\\" : "D:\\";
  int n = 0;
  for (; text[n]; ++n) buffer[n] = static_cast<WCHAR>(text[n]);
  if (choice == 2) {
    while (n < kPathCapacity - 2) buffer[n++] = 'i';
    buffer[n++] = '\\';
  }
  buffer[n] = 0;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 3) return 0;
  HostFolderMachine = static_cast<FolderMachine>(data[0] % 3);
  WCHAR installDir[kPathCapacity];
  SetInstallDir(installDir, data[0] / 3 % 3);
  InstallDir = installDir;
  size_t length = 0;
  std::unique_ptr<WCHAR[]> source = fuzz::Text(data + 3, size - 3, &length);
  const WCHAR* src = source.get();

  // The whole expansion, into a destination as large as the work area (one
  // block for every input: a fresh one costs more than the expansion).
  static std::unique_ptr<WCHAR[]> whole = fuzz::Buffer(kExpansionCapacity);
  fuzz::Refill(whole.get(), kExpansionCapacity);
  const unsigned n = ExpandPathMacros(whole.get(), src, kExpansionCapacity);
  const bool fits = n < kExpansionCapacity;
  if (fuzz::BoundedLength(whole.get(), kExpansionCapacity) != (fits ? n : 0))
    fuzz::Broken(fits ? "the expansion is not its reported length" : "a cut expansion");
  bool hasToken = false;
  for (size_t i = 0; i < length; ++i) hasToken = hasToken || src[i] == '#';
  if (!hasToken && (n != length || !Same(whole.get(), src, n)))
    fuzz::Broken("a source without tokens changed");

  // The count: up to 2047, or within 16 of the expansion's length (the callers
  // pass a path buffer's size, or the measured length plus one). A count of 0
  // goes with a null destination or with one that must stay untouched.
  const unsigned raw = data[1] | data[2] << 8;
  const unsigned near = n + (raw & 0x1F);
  const unsigned count = raw & 0x8000 ? (near > 16 ? near - 16 : 0) : raw & 0x7FF;
  std::unique_ptr<WCHAR[]> out = fuzz::Buffer(count);
  const bool measure = !count && raw & 0x4000;
  if (ExpandPathMacros(measure ? nullptr : out.get(), src, count) != n)
    fuzz::Broken("the length depends on count");
  if (count && fits && n < count) {
    if (fuzz::BoundedLength(out.get(), count) != n || !Same(out.get(), whole.get(), n))
      fuzz::Broken("a destination with room did not get the expansion");
  } else if (count && out[0]) {
    fuzz::Broken("a destination without room is not left empty");
  } else if (!count && out[0] != 0x5A5A) {
    fuzz::Broken("a count of 0 wrote to the destination");
  }

  void* (*saved)(size_t) = MacroWorkAreaAllocate;
  MacroWorkAreaAllocate = RefuseWorkArea;
  out = fuzz::Buffer(count);
  const unsigned copied = ExpandPathMacros(out.get(), src, count);
  MacroWorkAreaAllocate = saved;
  if (copied != (length < count ? length : count))
    fuzz::Broken("without a work area, the result is not the smaller of count and length");
  if (length < count) {
    if (!Same(out.get(), src, length)) fuzz::Broken("without a work area, the source changed");
    if (!fuzz::AllTerminators(out.get() + length, count - length))
      fuzz::Broken("without a work area, the rest of count is not terminators");
  } else if (count && out[0]) {
    fuzz::Broken("without a work area, a source that does not fit was written");
  }
  InstallDir = nullptr;
  return 0;
}
