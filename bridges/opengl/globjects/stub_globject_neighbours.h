// Services of modules not built yet that the GL objects call: the adapter's
// storage formats and the drawable's present hint. stub_globject_neighbours.cpp
// stands in for them: the storage formats are a small table of common
// formats; the others do nothing but count or record what they were given in
// gcStandInNeighbours.
#pragma once

#include <cstdint>

#include <windows.h>

#include "context/gc_neighbours.h"

namespace zticd {

struct GlContext;
struct TextureObject;
struct StorageFormatBits;
struct DrawableDevice;

// The back end's storage format of an internal format, with its bit counts.
const StorageFormatBits* gcChooseStorageFormat(GlContext* gc, uint32_t internalFormat);
// The drawable's present-hint operation: the swap-hint list's bounding
// rectangle (top-down) and rectangle count.
void gcPresentSwapHint(GlContext* gc, DrawableDevice* device, const RECT* bound, uint32_t count);

struct StandInNeighbours {
  int32_t presentHints;
  RECT lastHintBound;
  uint32_t lastHintCount;
};
extern StandInNeighbours gcStandInNeighbours;

}  // namespace zticd
