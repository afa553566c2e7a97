// The software cursor: its per-source records in the shared status block
// and its side of the pointer DDIs.
#pragma once

#include <cstdint>

#include "gpu/kmd_gpu.h"

// Three records of 15 words from byte 92 of the 272-byte status block.
constexpr uint32_t kSoftwareCursorSources = 3;
constexpr uint32_t kSoftwareCursorRecordWord = 92 / 4;
constexpr uint32_t kSoftwareCursorRecordWords = 15;
// Word 7: the image type.
constexpr uint32_t kCursorImageBlend = 1;   // a 32-bit image with alpha (shapes that came as mono)
constexpr uint32_t kCursorImageMasked = 2;  // masked colour (not drawn)
constexpr uint32_t kCursorImageCopy = 4;    // a colour image
// Word 13: the flags.
constexpr uint32_t kCursorShapeValid = 0x1;
constexpr uint32_t kCursorVisible = 0x2;
constexpr uint32_t kCursorTakenOff = 0x4;  // the hidden cursor is off the screen
// Moved-flags bit 2: the pointer moved or was hidden.
constexpr uint32_t kCursorMoved = 0x4;

struct _DXGKARG_SETPOINTERSHAPE;
struct _DXGKARG_SETPOINTERPOSITION;
NTSTATUS ZtgmSoftwareCursorSetShape(AdapterContext* adapter, const struct _DXGKARG_SETPOINTERSHAPE* args);
NTSTATUS ZtgmSoftwareCursorSetPosition(AdapterContext* adapter, const struct _DXGKARG_SETPOINTERPOSITION* args);
