// Feeds a command line to the parser: the first byte chooses a capacity for a
// direct ScanArgument call, the rest is the UTF-16 text. Properties: WorkPath
// (a block of exactly 260 characters) is terminated inside it; a path it holds
// selects the clean-up mode and stands whole in the command line (a value that
// ends at a space, a quote or the end), never cut; ScanArgument keeps to its
// capacity, stores a value whole or nothing, and stops inside the text. A log
// path that option L names is terminated and stands whole too.
#include "base/process_state.h"
#include "driver/command_line.h"
#include "removal/run_log.h"
#include "tests/fuzz/fuzz_support.h"

namespace {

const WCHAR* FuzzText = nullptr;  // the command line being parsed
size_t FuzzLength = 0;

// Whether value (n characters) appears in text followed by a character that
// ends a value.
bool StandsWhole(const WCHAR* text, size_t length, const WCHAR* value, size_t n) {
  for (size_t at = 0; at + n <= length; ++at) {
    size_t i = 0;
    while (i < n && text[at + i] == value[i]) ++i;
    WCHAR next = text[at + n];
    if (i == n && (next == 0 || next == ' ' || next == '"')) return true;
  }
  return false;
}

}  // namespace

// The log is not opened here: its path is checked instead.
void OpenRunLog(const WCHAR* path) {
  size_t n = fuzz::BoundedLength(path, kPathCapacity);
  if (n == static_cast<size_t>(kPathCapacity)) fuzz::Broken("the log path is not terminated");
  if (n && !StandsWhole(FuzzText, FuzzLength, path, n))
    fuzz::Broken("the log path does not stand whole in the command line");
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  size_t length = 0;
  std::unique_ptr<WCHAR[]> text = fuzz::Text(data + 1, size - 1, &length);

  std::unique_ptr<WCHAR[]> work = fuzz::Buffer(kPathCapacity);
  WorkPath = work.get();
  QuietMode = OptionS = OptionX = Unattended = false;
  FuzzText = text.get();
  FuzzLength = length;
  bool cleanUp = ParseCommandLine(text.get());
  size_t n = fuzz::BoundedLength(work.get(), kPathCapacity);
  if (n == static_cast<size_t>(kPathCapacity)) fuzz::Broken("WorkPath is not terminated");
  if (n && !cleanUp) fuzz::Broken("a path in WorkPath without the clean-up mode");
  if (n && !StandsWhole(text.get(), length, work.get(), n))
    fuzz::Broken("WorkPath holds a path that the command line does not hold whole");
  if ((OptionS || OptionX) && !QuietMode) fuzz::Broken("option S or X without quiet mode");
  WorkPath = nullptr;

  const int capacity = 1 + data[0];
  std::unique_ptr<WCHAR[]> value = fuzz::Buffer(capacity);
  bool tooLong = false;
  const WCHAR* end = ScanArgument(text.get(), value.get(), capacity, &tooLong);
  if (end < text.get() || end > text.get() + length) fuzz::Broken("ScanArgument left the text");
  size_t m = fuzz::BoundedLength(value.get(), capacity);
  if (m == static_cast<size_t>(capacity)) fuzz::Broken("the value is not terminated");
  if (tooLong && m) fuzz::Broken("a value too long for its buffer was stored cut");
  if (m && !StandsWhole(text.get(), length, value.get(), m))
    fuzz::Broken("the value does not stand whole in the text");
  return 0;
}
