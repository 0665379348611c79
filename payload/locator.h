// The payload locator: ten bytes in the uninstaller's initialised data, a
// marker that a builder finds by searching the file, followed by the file
// offset of the first payload record. The offset is also the length of the
// uninstaller proper; 0 means that no payload is present.
#pragma once

#include <stdint.h>

constexpr unsigned PAYLOAD_MARKER_SIZE = 6;
constexpr unsigned PAYLOAD_LOCATOR_SIZE = 10;  // marker, then the 32-bit offset

// The marker bytes ("wwgT)H"), for tools that search a file for the locator.
// The uninstaller itself never reads them; its only copy is PayloadLocator.
constexpr uint8_t PayloadMarkerBytes[PAYLOAD_MARKER_SIZE] = {0x77, 0x77, 0x67, 0x54, 0x29, 0x48};

// Bytes 0-5: the marker; bytes 6-9: the payload offset, little-endian, with no
// alignment gap.
extern volatile uint8_t PayloadLocator[PAYLOAD_LOCATOR_SIZE];

// The payload offset stored in the locator.
uint32_t PayloadOffset();
