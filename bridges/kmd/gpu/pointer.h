// The hardware cursor's helpers that the software cursor shares: the start
// and steps that turn a 64x64 32-bit image to a rotation, and the mapping of
// a desktop pointer position to a controller's scan-out position.
#pragma once

#include <cstdint>

#include "gpu/kmd_gpu.h"

struct PointerRotationSteps {
  uint8_t* start;
  int32_t pixelStep;  // bytes from one pixel of a row to the next
  int32_t rowStep;    // bytes from one row to the next
};

// Rotation 1 (identity), 2, 3 or 4; any other value is taken as 1.
void ZtgmPointerRotationSteps(PointerRotationSteps* steps, uint8_t* buffer, uint32_t rotation);
void ZtgmTransformPointerPosition(uint32_t controller, AdapterContext* adapter, uint32_t source, int32_t* x, int32_t* y);
// The cursor area's CPU view, mapped at first use; FALSE when the mapping fails.
BOOLEAN ZtgmMapCursorArea(AdapterContext* adapter);
// A mode no cursor serves (320x200, 320x240, 400x300, 512x384), and a
// display controller showing one.
bool ZtgmPointerLowMode(uint32_t width, uint32_t height);
bool ZtgmPointerLowModeActive(AdapterContext* adapter, uint32_t controller);
// Pointer use while the dynamic clocks are on and not held: the time is
// kept, which holds the lowest clock level off for a while, and at the
// lowest level the power policy is marked to be chosen again.
void ZtgmRecordPointerActivity(AdapterContext* adapter);
