// What present and scan-out read of a source's packed-pixel monitor: the
// look-up tables its device keeps (the gray-scale tables the control
// utility loads and saves), where SetPalette puts the gamma words of a
// colour monitor, the packed-pixel surface its commit laid out and its
// orientation.
#include "adapter/adapter_context.h"
#include "adapter/packed_pixel_surface.h"
#include "gpu/engine_2d.h"

namespace {

// The channel's table of a monitor's input signal kind: 10-bit and 12-bit
// gray for kinds 1 and 2, 24-bit colour records for kind 3, 8-bit gray for
// kind 4, and the 30-bit colour records for any other kind.
const uint32_t* tableOfKind(const GrayscaleChannel& c, uint32_t lutKind) {
  switch (lutKind) {
    case 1: return c.lut10;
    case 2: return c.lut12;
    case 3: return &c.color24[0][0];
    case 4: return c.lut8;
    default: return &c.color32[0][0];
  }
}

PackedPixelRecord* recordOf(AdapterContext* adapter, uint32_t source) {
  return adapter && source < kPackedPixelSources ? &adapter->gpu.packedRecords[source] : nullptr;
}

}  // namespace

const uint32_t* ZtgmPackedPixelDeviceLut(AdapterContext* adapter, uint32_t device, uint32_t set, uint32_t lutKind) {
  if (!adapter || !device || set > 1) return nullptr;
  for (const GrayscaleOutput& o : adapter->control.grayscale.outputs)
    if (o.device == device) return tableOfKind(o.channels[set], lutKind);
  return nullptr;
}

BOOLEAN ZtgmPackedPixelGammaTarget(AdapterContext* adapter, uint32_t source, const GammaLutEntry** lut,
                                   uint32_t** words) {
  const PackedPixelRecord* r = recordOf(adapter, source);
  if (!r || !adapter->shareBuffer || source >= kPackedPixelShareSources) return FALSE;
  if (r->lutMode != 1 || (r->lutKind != 3 && r->lutKind != 5)) return FALSE;
  const uint32_t* table = ZtgmPackedPixelDeviceLut(adapter, r->outputDevice, r->secondOfPair == 2 ? 1 : 0, r->lutKind);
  if (!table) return FALSE;
  *lut = reinterpret_cast<const GammaLutEntry*>(table);
  *words = reinterpret_cast<uint32_t*>(adapter->shareBuffer) + kPackedPixelShareWord +
           source * kPackedPixelShareBlockWords + kPackedPixelShareLutWord;
  return TRUE;
}

BOOLEAN ZtgmPackedPixelSurfaceOf(AdapterContext* adapter, uint32_t source, PackedPixelSurface* surface) {
  const PackedPixelRecord* r = recordOf(adapter, source);
  if (!r || !r->valid || !surface) return FALSE;
  surface->bitsPerPixel = r->outputBitsPerPixel;
  surface->format = r->outputFormat;
  surface->width = r->outputWidth;
  return TRUE;
}

// The conversion fills output 2 with the second half of a monitor fed
// through two outputs: gray panels (kinds 1 and 2) of the four-part layouts.
BOOLEAN ZtgmPackedPixelSecondOutput(AdapterContext* adapter, uint32_t source) {
  const PackedPixelRecord* r = recordOf(adapter, source);
  if (!r || !r->valid) return FALSE;
  const bool twoOutputs = r->layoutKind >= 6 && r->layoutKind <= 8;
  return twoOutputs && (r->lutKind == 1 || r->lutKind == 2);
}

uint32_t ZtgmPackedPixelOrientation(AdapterContext* adapter, uint32_t source) {
  const PackedPixelRecord* r = recordOf(adapter, source);
  if (!r || !r->valid) return 1;
  const uint32_t rotation = r->sourceRotation;
  return rotation >= 2 && rotation <= 4 ? rotation : 1;
}

// A rotated present to the primary draws the picture at the size of the
// source's packed-pixel surface (turned for orientations 2 and 4, twice as
// high at 8 bits per pixel, as 8-bit primaries are laid out): the target
// takes that size and the pitch and tiles of it, when they fit in the
// memory the allocation already has (its size stays).
BOOLEAN ZtgmApplyPackedPixelSurface(AdapterContext* adapter, KmdAllocation* target) {
  if (!target) return TRUE;
  const uint32_t source = target->descriptor[kDescriptorSourceId] & 3;
  PackedPixelRecord* r = recordOf(adapter, source);
  if (!r || !r->valid || !r->sourceWidth || !r->sourceHeight) return TRUE;
  uint32_t width = r->sourceWidth, height = r->sourceHeight;
  if (r->sourceRotation == 2 || r->sourceRotation == 4) {
    const uint32_t w = width;
    width = height;
    height = w;
  }
  if (target->bitsPerElement == 8) height *= 2;
  const uint32_t bytes = target->bitsPerElement / 8 ? target->bitsPerElement / 8 : 1;
  uint32_t tileWidth = 0, tileHeight = 0;
  const bool shaped = ZtgmTileShape(target->bitsPerElement, &tileWidth, &tileHeight) && tileWidth && tileHeight;
  KmdAllocation laid = *target;
  laid.width = width;
  laid.height = height;
  uint64_t needed = 0;
  if (target->swizzled && shaped) {
    laid.pitchInElements = (width + tileWidth - 1) / tileWidth * tileWidth;
    laid.tilesAcross = laid.pitchInElements / tileWidth;
    laid.alignedHeight = (height + tileHeight - 1) / tileHeight * tileHeight;
    laid.tilesDown = laid.alignedHeight / tileHeight;
    laid.pitch = bytes * laid.pitchInElements;
    needed = static_cast<uint64_t>(laid.tilesAcross) * laid.tilesDown * kTileBytes;
  } else {
    laid.pitch = (bytes * width + 63) & ~63u;
    laid.pitchInElements = laid.pitch / bytes;
    laid.tilesAcross = shaped ? (laid.pitchInElements + tileWidth - 1) / tileWidth : 0;
    laid.alignedHeight = height;
    laid.tilesDown = shaped ? (height + tileHeight - 1) / tileHeight : 0;
    needed = static_cast<uint64_t>(laid.pitch) * height;
  }
  if (needed > target->size) return FALSE;
  *target = laid;
  r->geometryChanged = 1;
  return TRUE;
}
