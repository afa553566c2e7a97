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

// The conversion's draw and restore steps: the area under the cursor of the
// present's target source saved and the cursor drawn over the primary (its
// allocation-list entry 2) before the conversion, the saved area put back
// after it. Commands go to args->pDmaBuffer, which advances, with patch
// entries relative to `dmaStart`. 1 when commands were written or nothing
// was to be done, 0 otherwise.
struct _DXGKARG_PRESENT;
uint32_t ZtgmSoftwareCursorDraw(AdapterContext* adapter, struct _DXGKARG_PRESENT* args, uint8_t* dmaStart);
uint32_t ZtgmSoftwareCursorRestore(AdapterContext* adapter, struct _DXGKARG_PRESENT* args, uint8_t* dmaStart);
// Turns the software cursor off: every source gets a whole-surface
// conversion and the pointer DDIs take the hardware path.
void ZtgmResetSoftwareCursor(AdapterContext* adapter);
