#include "payload/locator.h"

// The one copy of the marker in the uninstaller's file. Volatile and kept
// (used) so that neither the compiler nor the linker folds or drops it: the
// offset is patched in the file after linking.
__attribute__((used)) volatile uint8_t PayloadLocator[PAYLOAD_LOCATOR_SIZE] = {
    0x77, 0x77, 0x67, 0x54, 0x29, 0x48, 0, 0, 0, 0};

uint32_t PayloadOffset() {
  return static_cast<uint32_t>(PayloadLocator[6]) | static_cast<uint32_t>(PayloadLocator[7]) << 8 |
         static_cast<uint32_t>(PayloadLocator[8]) << 16 |
         static_cast<uint32_t>(PayloadLocator[9]) << 24;
}
