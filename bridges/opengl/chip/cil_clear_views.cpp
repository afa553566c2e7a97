// Clearing views: the reference view and rectangle, the subresource marks and
// packed values, the choice of fast clears, then the 3D-engine draw slice by
// slice (or the CPU writes).
#include "chip/cil_clear_views.h"

#include <cmath>
#include <cstring>

#include "chip/cil_companions.h"
#include "chip/cil_fast_clear.h"
#include "chip/cil_packet_builders.h"
#include "cil/cil_packets.h"
#include "cil/cil_resource_destroy.h"
#include "cil/cil_resource_lock.h"
#include "chip/cil_surface_slots.h"
#include "cil/cm_context.h"
#include "chip/cil_msaa_planes.h"

namespace zticd {

namespace {

// Clears colour, depth and stencil views by working through one private copy of the clear
// description, whose flags record what is still to be done. cilClearViews settles the rectangle,
// packs the values and decides which planes can be cleared fast. cilClearSlices then emits packets
// in batches, dropping a plane's flag once a fast clear has covered it, and cilEmitClearSliceState
// writes the state for each slice still to be drawn. cilClearViewsCpu fills the same planes
// through locks. Both back ends read packedColors, depthBits and stencilByte, so the preparation
// has to come first.
constexpr HRESULT kFail = static_cast<HRESULT>(0x80004005);
// When none of these flags is left, the slice loop has nothing more to draw and stops.
constexpr uint32_t kAnyPlane = kCilClearColour | kCilClearDepth | kCilClearStencil | kCilClearTarget0Alone |
                               kCilClearFirstLevel;
// One bit for each of the eight colour targets, target i being kCilClearFastColour0 shifted by i.
constexpr uint32_t kFastColourMask = 0xFF00;

bool isPaired(const CilResource* r) { return r && (r->layout & kCilLayoutAntiAliased); }

CilSubresource* subOf(const CilResource* r, uint32_t index) {
  return r && r->subresources && index < r->subresourceCount ? &r->subresources[index] : nullptr;
}

// The stencil surface of a depth-stencil view's resource.
CilResource* stencilOf(CilResource* r) {
  // A resource that is itself stencil is returned unchanged; otherwise its depth group supplies
  // the surface, and null means there is no stencil to clear.
  if (!r) return nullptr;
  if (r->usage & kCilUsageStencil) return r;
  return r->depthGroup ? r->depthGroup->stencil : nullptr;
}

// The surface whose slice records hold the clear: the shadow of a paired one.
CilResource* shadowOf(CilResource* r) {
  // Falls back to the resource itself when it is not paired or has no samples surface, so callers
  // can use the result without a special case.
  if (r && (r->layout & kCilLayoutAntiAliased) && r->depthGroup && r->depthGroup->samples)
    return r->depthGroup->samples;
  return r;
}

bool canHoldFastClear(const CilResource* r, uint32_t subresource) {
  const CilSubresource* s = subOf(r, subresource);
  return s && (s->flags & kCilSubCompanion);
}

bool wideFamily(const CilDevice* device) {
  const uint32_t f = device->clientKind;
  return f == 0x40000 || f == 0x90000 || f == 0x90001;
}

bool class14(const CilDevice* device) { return cilChipClassOf(device) == kCilChipClass14; }

// A view that reinterprets the format, or looks at a buffer, is measured by its own format; a
// format code outside the table falls back to the resource's size.
uint32_t bitsOfView(const CilViewDesc* v) {
  const CilResource* r = v->resource;
  if ((v->format != r->format || r->dimension == kCilDimBuffer) && v->format < kCilFormatCount)
    return kCilViewBitsPerPixel[v->format];
  return r->bitsPerElement;
}

// Does no bounds check: the caller must have reserved room for every word it puts.
void put(uint32_t** at, uint32_t w) { *(*at)++ = w; }

uint32_t floatBits(float f) {
  uint32_t b;
  std::memcpy(&b, &f, sizeof(b));
  return b;
}

// The slice record a clear of slice s of a view writes.
CilSliceRecord* sliceRecordOf(CilResource* r, const CilViewDesc* v, uint32_t s) {
  // In a volume the slices lie inside one subresource; in an array each slice is a subresource of
  // its own, one full mip chain apart. With 5 levels, subresource 2 and slice 3 lead to
  // subresource 17, record 0; a volume view with firstSlice 4 leads to record 7. Null is returned
  // past either end.
  if (!r) return nullptr;
  const uint32_t levels = r->mipLevels ? r->mipLevels : 1;
  const bool volume = v->dimension == 4;
  CilSubresource* sub = subOf(r, volume ? v->subresource : v->subresource + s * levels);
  if (!sub || !sub->slices) return nullptr;
  const uint32_t index = volume ? v->firstSlice + s : 0;
  return index < (sub->sliceCount ? sub->sliceCount : 1) ? &sub->slices[index] : nullptr;
}

// Steps through slices as sliceRecordOf does, for callers that need the subresource's flags and
// not only its record.
CilSubresource* subOfSlice(CilResource* r, const CilViewDesc* v, uint32_t s) {
  if (!r) return nullptr;
  const uint32_t levels = r->mipLevels ? r->mipLevels : 1;
  return subOf(r, v->dimension == 4 ? v->subresource : v->subresource + s * levels);
}

// Success guarantees a non-null write position, since a reservation that yields no pointer is
// reported as a failure too.
HRESULT reserve(CilDevice* device, uint32_t dwords, uint32_t** at) {
  *at = nullptr;
  CmSpaceRequest request = {0, dwords, 0, 0, at, {0, 0}};
  if (!device->cmContext || cmReserveSpace(device->cmContext, &request) < 0 || !*at) return kFail;
  return 0;
}

// Closes a reservation with the number of words really written, which may be less than was
// reserved, or 0.
void commit(CilDevice* device, uint32_t* start, uint32_t* end) {
  CmSpaceRequest done = {0, static_cast<uint32_t>(end - start), 0, 0, nullptr, {0, 0}};
  cmCommitSpace(device->cmContext, &done);
}

// Without a context this is 0, which leaves no room for a batch and makes the slice loop fail.
uint32_t capacityOf(const CilDevice* device) {
  return device->cmContext ? device->cmContext->engines[0].bufferSize : 0;
}

}  // namespace

// Repeats the element until four words are full, so the pattern fits any position: 0xAB at 8 bits
// gives 0xABABABAB, and 64 bits gives the words a, b, a, b. A size not listed leaves `packed` as
// it was.
void cilPackClearColour(const uint32_t colour[4], uint32_t bits, uint32_t packed[4]) {
  switch (bits) {
    case 8:
      for (int i = 0; i < 4; ++i) packed[i] = (colour[0] & 0xFF) * 0x01010101u;
      break;
    case 16:
      for (int i = 0; i < 4; ++i) packed[i] = (colour[0] & 0xFFFF) * 0x10001u;
      break;
    case 24:
    case 32:
      for (int i = 0; i < 4; ++i) packed[i] = colour[0];
      break;
    case 64:
      packed[0] = packed[2] = colour[0];
      packed[1] = packed[3] = colour[1];
      break;
    case 96:
    case 128:
      for (int i = 0; i < 4; ++i) packed[i] = colour[i];
      break;
    default:
      break;
  }
}

uint32_t cilEncodeClearDepth(float depth, uint32_t encoding, uint32_t preEncoded, uint32_t previous) {
  // The caller has already put the final bits into the float, so clamping would damage them.
  if (preEncoded) return floatBits(depth);
  // NaN is tested first because it compares false with both limits and would otherwise pass
  // through.
  const float z = std::isnan(depth) ? 0.0f : depth < 0.0f ? 0.0f : depth > 1.0f ? 1.0f : depth;
  auto unorm = [z](double scale) {
    // Rounds to nearest in double, since a float cannot hold a 24-bit value and its half exactly.
    // A depth of 0.5 gives 32768 at 16 bits and 8388608 at 24 bits.
    const double v = std::floor(static_cast<double>(z) * scale + 0.5);
    return static_cast<uint32_t>(v > scale ? scale : v);
  };
  switch (encoding) {
    case 2:
      return unorm(65535.0);
    case 4:
    case 5:
      return unorm(16777215.0);
    case 8:
    case 9:
      return floatBits(z);
    default:
      // An unknown encoding keeps the value that was already in the description.
      return previous;
  }
}

// Having nothing to clear counts as success: no usable reference view, an unknown subresource or
// an empty rectangle all return 0.
HRESULT cilClearViews(CilDevice* device, const CilClearDesc* desc) {
  if (!device || !desc) return kFail;
  // The flags, rectangle and packed values change from here on, so the caller's description must
  // stay untouched.
  CilClearDesc d = *desc;
  const CilViewDesc* ref = nullptr;
  // The depth view is the reference whenever depth or stencil is cleared; otherwise the first
  // colour view present is. Its size bounds the rectangle, and its slice count applies to all
  // views.
  if (d.flags & (kCilClearDepth | kCilClearStencil)) {
    ref = d.depthView;
  } else {
    for (const CilViewDesc* v : d.colorViews)
      if (v) {
        ref = v;
        break;
      }
  }
  if (!ref || !ref->resource) return 0;
  const CilSubresource* refSub = subOf(ref->resource, ref->subresource);
  if (!refSub) return 0;
  // Signed, so that comparisons with negative rectangle edges work.
  const int32_t width = static_cast<int32_t>(refSub->width);
  const int32_t height = static_cast<int32_t>(refSub->height);
  d.sliceCount = ref->sliceCount;

  // The rectangle, clamped to the subresource.
  CilRect& r = d.rect;
  if (d.flags & kCilClearWhole) {
    r = {0, 0, width, height};
  } else {
    const uint32_t family = device->clientKind;
    const bool rotated = (family == 0x90000 || family == 0x20000) &&
                         (ref->resource->rotation == 2 || ref->resource->rotation == 4);
    if (r.left < 0) r.left = 0;
    if (r.top < 0) r.top = 0;
    // For these rotations the rectangle is given in turned coordinates and the limits change
    // places: a 1920 by 1080 surface then allows a right edge of up to 1080.
    const int32_t maxRight = rotated ? height : width;
    const int32_t maxBottom = rotated ? width : height;
    if (r.right > maxRight) r.right = maxRight;
    if (r.bottom > maxBottom) r.bottom = maxBottom;
    // A rectangle that happens to cover everything is promoted, which opens the fast-clear path to
    // it.
    if (r.left == 0 && r.top == 0 && r.right == width && r.bottom == height) d.flags |= kCilClearWhole;
  }
  // Must stay ahead of the marking below, so that an empty clear leaves no trace on the
  // subresources.
  if (r.left >= r.right || r.top >= r.bottom) return 0;

  CilResource* depthRes = d.depthView ? d.depthView->resource : nullptr;
  CilResource* stencilRes = stencilOf(depthRes);
  const bool whole = d.flags & kCilClearWhole;
  const uint32_t slices = d.sliceCount;

  // Whole-surface clears mark their subresources first.
  if (whole) {
    // Stencil has no view of its own, so its surface is addressed with the depth view's
    // subresource index throughout.
    if ((d.flags & kCilClearDepth) && depthRes) cilSetSubresourceBits(depthRes, 1, d.depthView->subresource, slices);
    if ((d.flags & kCilClearStencil) && stencilRes)
      cilSetSubresourceBits(stencilRes, 1, d.depthView->subresource, slices);
    if (d.flags & (kCilClearColour | kCilClearTarget0Alone))
      for (const CilViewDesc* v : d.colorViews)
        if (v && v->resource) cilSetSubresourceBits(v->resource, 1, v->subresource, slices);
  }

  // The targets the clear writes, colour views compacted in order; their
  // second planes are made to agree before anything is written.
  CilRenderTargetSet targets = {};
  // Closing the gaps gives these views new positions. Colours, write masks and fast bits keep the
  // original index, so the loops that need them go over d.colorViews instead.
  for (const CilViewDesc* v : d.colorViews)
    if (v && v->resource) targets.colourViews[targets.colourCount++] = const_cast<CilViewDesc*>(v);
  targets.depthView = const_cast<CilViewDesc*>(d.depthView);
  const uint32_t colourCount = targets.colourCount;
  if (!(d.flags & (kCilClearTarget0Alone | kCilClearRecordOnly)) && (colourCount || d.depthView))
    cilSyncTargetPlanes(device, &targets);

  const uint32_t state = (d.flags & kCilClearRecordOnly) ? 0 : whole ? 2 : 3;
  const bool inhibited = device->fastClearInhibit != 0;

  // Considered only for a single colour view, and decided before the target loop because the flag
  // turns off the per-target fast clear and resolve there.
  if (colourCount == 1 && device->settings.ZTGDW_UseAutoClearForRtPartialClear && cilCanTileFastClear(&d, device))
    d.flags |= kCilClearTileAligned;

  if (d.flags & (kCilClearColour | kCilClearTarget0Alone)) {
    for (uint32_t i = 0; i < 8; ++i) {
      const CilViewDesc* v = d.colorViews[i];
      if (!v || !v->resource) continue;
      cilSetSubresourceBits(v->resource, state, v->subresource, slices);
      // With the prepacked flag the caller has supplied the packed words, and they must not be
      // overwritten.
      if (!(d.flags & kCilClearPrepacked)) cilPackClearColour(d.colors[i], bitsOfView(v), d.packedColors[i]);
      if (!(d.flags & kCilClearTileAligned) && (d.flags & kCilClearColour) &&
          canHoldFastClear(v->resource, v->subresource)) {
        // A fast clear replaces the whole subresource and all channels, so it needs a whole
        // rectangle and the full write mask of 15; a mask of 7 would have to preserve the fourth
        // channel. Otherwise an earlier fast clear is resolved first, so that the draw lands on
        // real contents.
        if ((d.flags & kCilClearRecordOnly) || (whole && !inhibited && d.writeMasks[i] == 15))
          d.flags |= kCilClearFastColour0 << i;
        else
          cilResolveFastClear(v, device, 1);
      }
      if (v->words[0] & 1) cilInvalidateResolveMarks(v);
    }
    d.workFlags |= kCilClearWorkColour;
  }

  if ((d.flags & kCilClearDepth) && depthRes) {
    cilSetSubresourceBits(depthRes, state, d.depthView->subresource, slices);
    d.workFlags |= kCilClearWorkDepth;
    // Depth that has a summary surface also gets a first-level clear, as long as the setting
    // allows it.
    if (depthRes->depthGroup && depthRes->depthGroup->summary && device->settings.ZTGDW_ZL1Enable) {
      d.flags |= kCilClearFirstLevel;
      d.workFlags |= kCilClearWorkFirstLevel;
    }
    // The encoding is read from the surface that really holds the values, which for a paired
    // resource is its samples surface.
    CilResource* surface = shadowOf(depthRes);
    if (!(d.flags & kCilClearPrepacked))
      d.depthBits = cilEncodeClearDepth(d.depth, (surface->layout >> 19) & 0xF, d.flags & kCilClearDepthEncoded,
                                        d.depthBits);
    // With the setting off and no record-only request, neither a fast clear nor a resolve takes
    // place for depth.
    if ((device->settings.ZTGDW_ZAutoClear || (d.flags & kCilClearRecordOnly)) &&
        canHoldFastClear(surface, d.depthView->subresource)) {
      if ((d.flags & kCilClearRecordOnly) || (whole && !inhibited))
        d.flags |= kCilClearFastDepth;
      else
        cilResolveFastClear(d.depthView, device, 2);
    }
  }

  if ((d.flags & kCilClearStencil) && stencilRes) {
    // Only the low byte counts, so a stencil value of 0x1FF clears to 0xFF.
    if (!(d.flags & kCilClearPrepacked)) d.stencilByte = d.stencil & 0xFF;
    cilSetSubresourceBits(stencilRes, state, d.depthView->subresource, slices);
    CilResource* surface = shadowOf(stencilRes);
    // Follows the depth logic without asking the depth setting; the last argument, 4, takes the
    // place of depth's 2.
    if (canHoldFastClear(surface, d.depthView->subresource)) {
      if ((d.flags & kCilClearRecordOnly) || (whole && !inhibited))
        d.flags |= kCilClearFastStencil;
      else
        cilResolveFastClear(d.depthView, device, 4);
    }
  }

  d.workFlags |= kCilClearWorkPrepared;
  // Leaves before any use count is taken or command space reserved, so this path has nothing to
  // release.
  if (device->settings.ZTGDW_UseCPUClearViews) return cilClearViewsCpu(device, &d);

  // Each adjustment here is matched by one in `release`, which every return below has to call.
  for (const CilViewDesc* v : targets.colourViews)
    if (v) cilAdjustUseCount(v->resource, 1);
  if (depthRes) cilAdjustUseCount(depthRes, 1);
  auto release = [&] {
    for (const CilViewDesc* v : targets.colourViews)
      if (v) cilAdjustUseCount(v->resource, 0);
    if (depthRes) cilAdjustUseCount(depthRes, 0);
  };

  uint32_t* start = nullptr;
  // One reservation serves the companions of all colour targets and of depth; it is committed even
  // if nothing was written.
  if (reserve(device, kCilClearSyncDwords, &start) < 0) {
    release();
    return kFail;
  }
  uint32_t* at = start;
  for (uint32_t i = 0; i < 8; ++i) {
    const CilViewDesc* v = d.colorViews[i];
    // Only targets about to be cleared fast need this step, while depth below also needs it when
    // either of its surfaces is compressed.
    if (v && v->resource && (d.flags & ((kCilClearFastColour0 << i) | kCilClearTileAligned)))
      cilSyncCompanions(device, v->resource, v->subresource, 0, &at);
  }
  if (depthRes) {
    const CilSubresource* ds = subOf(depthRes, d.depthView->subresource);
    const CilSubresource* ss = subOf(shadowOf(depthRes), d.depthView->subresource);
    if ((d.flags & (kCilClearFastDepth | kCilClearFastStencil)) || (ds && (ds->flags & kCilSubCompressed)) ||
        (ss && (ss->flags & kCilSubCompressed)))
      cilSyncCompanions(device, depthRes, d.depthView->subresource, 0, &at);
  }
  commit(device, start, at);

  HRESULT status = 0;
  if (d.flags & kCilClearTileAligned) {
    if (cilTileFastClear(device, &d) < 0) {
      d.flags &= ~kCilClearTileAligned;
      // The target loop skipped this resolve because the tile flag was set, so it is made up for
      // before the ordinary draw. The only view may sit in a slot other than 0, in which case the
      // compacted list supplies it.
      cilResolveFastClear(d.colorViews[0] ? d.colorViews[0] : targets.colourViews[0], device, 1);
      status = cilClearSlices(device, &d);
    }
  } else {
    status = cilClearSlices(device, &d);
  }

  release();
  // Runs after a failure as well, because earlier batches may already have been committed and have
  // changed the surfaces.
  for (const CilViewDesc* v : targets.colourViews)
    if (v) cilMarkResourceWritten(v->resource, v->subresource, device);
  if (depthRes) cilMarkResourceWritten(depthRes, d.depthView->subresource, device);
  return status;
}

// Works out all state words in locals, then writes either the full set or a short one. For a whole
// clear it also stores the clear values in the slice records, so it has to be called for every
// slice that is drawn, not just the first.
void cilEmitClearSliceState(CilClearDesc* d, CilDevice* device, uint32_t slice, uint32_t first, uint32_t** at) {
  const bool c14 = class14(device);
  const uint32_t flags = d->flags;
  CilResource* depthRes = d->depthView ? d->depthView->resource : nullptr;
  uint32_t b = 0, c = 0, dv = 0, e = 3, g = 0;
  if ((flags & kCilClearFirstLevel) && depthRes) {
    CilResource* holder = isPaired(depthRes) ? shadowOf(depthRes) : depthRes;
    CilResource* h = holder->depthGroup ? holder->depthGroup->summary : nullptr;
    CilSubresource* hs = subOfSlice(h, d->depthView, slice);
    const bool bit21 = hs && (hs->flags & (1u << 21));
    b = 8;
    c = 8 + (bit21 ? 4 : 0);
    dv = (c14 ? 0xa0000eu : 0x20000eu) | 0x20000 |
         ((flags & (kCilClearColour | kCilClearDepth | kCilClearStencil)) ? 0 : 0x10000);
    e = cilDepthModeOf(depthRes);
    g = isPaired(depthRes) ? 1 : 0;
    // The summary surface remembers the encoded depth, but only for a whole clear and only where
    // its subresource has this bit.
    if ((flags & kCilClearWhole) && bit21 && hs->slices) hs->slices[0].clearValues[0] = d->depthBits;
  }
  uint32_t f = 0, s = 0xc2000;
  const bool depth = (flags & kCilClearDepth) && depthRes;
  if (depth) {
    // Mode and pairing are single values shared by the planes, so the last plane to set them wins:
    // stencil replaces depth, and a colour view replaces both.
    e = cilDepthModeOf(depthRes);
    g = isPaired(depthRes) ? 1 : 0;
    f = c14 ? 13 : 14;
    dv |= 0x80000;
    s = 0xc2800;
    if (flags & kCilClearWhole) {
      CilResource* surface = shadowOf(depthRes);
      if (CilSliceRecord* rec = sliceRecordOf(surface, d->depthView, slice)) {
        // A 16-bit value is doubled to fill the word, so 0x8000 is stored as 0x80008000.
        const uint32_t v = surface->bitsPerElement == 16 ? (d->depthBits & 0xFFFF) * 0x10001u : d->depthBits;
        for (uint32_t& w : rec->clearValues) w = v;
      }
    }
  }
  if ((flags & kCilClearStencil) && depthRes) {
    CilResource* stencil = stencilOf(depthRes);
    e = cilDepthModeOf(stencil);
    g = isPaired(stencil) ? 1 : 0;
    // Puts the stencil value above the low byte, which keeps what depth has set. A stencil of 0x5A
    // together with depth gives 0x35A0E, or 0x35A0D on class 14 chips.
    f = (d->stencilByte + 0x300) << 8 | (f & 0xFF) | (c14 ? 1 : 0);
    s |= 0x1000;
    dv |= 0x70;
    if (flags & kCilClearWhole)
      if (CilSliceRecord* rec = sliceRecordOf(shadowOf(stencil), d->depthView, slice))
        for (uint32_t& w : rec->clearValues) w = (d->stencilByte & 0xFF) * 0x01010101u;
  }
  const bool colour = flags & (kCilClearColour | kCilClearTarget0Alone);
  uint32_t h = 0;
  if (colour) {
    // The first colour view present supplies mode and pairing for the draw, while the clear values
    // are recorded for every view.
    const CilViewDesc* supplier = nullptr;
    for (uint32_t i = 0; i < 8; ++i) {
      const CilViewDesc* v = d->colorViews[i];
      if (!v || !v->resource) continue;
      if (flags & kCilClearWhole) {
        auto store = [&](CilResource* r) {
          if (CilSliceRecord* rec = sliceRecordOf(r, v, slice)) {
            std::memcpy(rec->clearValues, d->packedColors[i], sizeof(rec->clearValues));
            rec->clearFormat = v->format;
          }
        };
        store(v->resource);
        // A paired target gets the same values on its samples surface, so that both surfaces
        // agree.
        if (isPaired(v->resource) && v->resource->colourGroup) store(v->resource->colourGroup->samples);
      }
      if (!supplier && (flags & kCilClearColour)) supplier = v;
    }
    if (supplier) {
      e = cilColourModeOf(supplier->resource);
      g = isPaired(supplier->resource) ? 1 : 0;
      const CilSubresource* sub = subOf(supplier->resource, supplier->subresource);
      // For a paired supplier of mode 2 whose subresource lacks flag 0x8, this gives 8 + 4 + 1 =
      // 13.
      if (g) h = ((sub && (sub->flags & 0x8)) ? 0 : 8u) | (e & 3) << 1 | 1;
    }
  }
  const uint32_t l = colour ? h + 0x800 : h;
  s |= colour ? 0x8000 : 0x400;
  // Mode 7 needs its own case, since masking alone would turn it into 3.
  const uint32_t m = e == 7 ? 0 : (e & 3);
  // The paired form replaces bits 5 and 6 with the mode and sets bit 4: mode 2 with c = 8 gives
  // 0x58.
  const uint32_t o = g ? (m << 5 | (c & ~0x60u) | 0x10) : c;

  // Later slices of a batch rely on the state written by its first slice and repeat only these few
  // words.
  if (!first) {
    put(at, 0x54001408);
    put(at, 0x54001803);
    put(at, 0x24001814);
    put(at, o);
    put(at, 0x54001804);
    return;
  }
  const CilRect& r = d->rect;
  put(at, 0x24011404);
  // Position and size are packed as 13-bit fields, vertical part on top. A rectangle from (10, 20)
  // to (110, 70) gives 0x0014000A and then 0x00320064.
  put(at, (static_cast<uint32_t>(r.top) & 0x1FFF) << 16 | (static_cast<uint32_t>(r.left) & 0x1FFF));
  put(at, (static_cast<uint32_t>(r.bottom - r.top) & 0x1FFF) << 16 | (static_cast<uint32_t>(r.right - r.left) & 0x1FFF));
  put(at, 0x24001400);
  put(at, g ? ((b & ~6u) | (e & 3) << 1 | 1) : b);
  put(at, 0x54001408);
  put(at, 0x54001803);
  put(at, 0x54001808);
  put(at, 0x54001c03);
  put(at, 0x24001814);
  put(at, o);
  put(at, 0x24001800);
  put(at, dv);
  put(at, 0x24001804);
  put(at, 0xffff);
  if (flags & kCilClearFirstLevel) {
    put(at, 0x24001828);
    // The first level takes the depth as a plain float, whereas the depth plane further down takes
    // the encoded bits.
    put(at, floatBits(d->depth));
  }
  put(at, 0x24001c00);
  put(at, g ? (m << 6 | (s & ~0xc0u) | 0x20) : s);
  put(at, 0x24001c10);
  put(at, f);
  put(at, 0x24001c04);
  put(at, 0);
  if (depth) {
    put(at, 0x24001c14);
    put(at, d->depthBits);
  }
  put(at, 0x54001c04);
  put(at, 0x54001804);
  if (flags & kCilClearColour) {
    put(at, 0x24005800);
    put(at, 2);
  }
  put(at, 0x24005804);
  put(at, l | (device->settings.ZTGDW_DisableMeridal4SmallTrianglePerfFix ? 0x40000000u : 0u));
  put(at, 0x2400586c);
  put(at, 0);
  put(at, 0x24005868);
  put(at, 0);
  if (colour)
    for (uint32_t i = 0; i < 8; ++i) {
      if (!d->colorViews[i]) continue;
      // The header moves by 16 for each target and uses the original index, so an empty slot
      // leaves a gap and does not shift the colours after it.
      put(at, 0x24035924 + 16 * i);
      for (uint32_t w : d->packedColors[i]) put(at, w);
    }
}

// Splits the slices into batches that fit the command buffer. It consumes flags in `d` as planes
// are finished, so the description cannot be reused for a second run. A failure leaves earlier
// batches committed.
HRESULT cilClearSlices(CilDevice* device, CilClearDesc* d) {
  const uint32_t total = d->sliceCount ? d->sliceCount : 1;
  uint32_t slice = 0;
  bool firstBatch = true;
  uint32_t generation = 0;
  bool complete = false;
  while (slice < total && !complete) {
    // The batch size follows the command-buffer capacity; a failed
    // reservation is asked again from the capacity then, a bounded number of
    // times.
    uint32_t* start = nullptr;
    uint32_t batch = 0;
    for (uint32_t attempt = 0; attempt < kCilClearReserveTries && !start; ++attempt) {
      const uint32_t capacity = capacityOf(device);
      // The margin is taken off before dividing, and a capacity at or below it gives 0 instead of
      // wrapping around.
      batch = capacity > kCilClearBatchMargin ? (capacity - kCilClearBatchMargin) / kCilClearSliceDwords : 0;
      if (batch > total - slice) batch = total - slice;
      if (batch == 0) break;
      // A failed attempt clears `start`, so the loop goes round again with the capacity read
      // afresh.
      if (reserve(device, batch * kCilClearSliceDwords + kCilClearBatchDwords, &start) < 0) start = nullptr;
    }
    if (!start) return kFail;
    uint32_t* at = start;
    if (device->settings.ZTGDW_FlushPipePerDraw) cilEmitPipelineFlush(device, &at);
    // The full state is needed in the first batch and again whenever the refill count has moved
    // since the previous one. The count is compared after the reservation, so a refill during that
    // call is noticed.
    const bool writeMode = firstBatch || device->refillCount != generation;
    generation = device->refillCount;
    firstBatch = false;
    if (writeMode) {
      put(&at, 0x24000000);
      put(&at, wideFamily(device) ? 52 : 53);
    }
    const uint32_t end = slice + batch;
    for (uint32_t s = slice; s < end; ++s) {
      // Read anew for each slice, because the fast bits are dropped once slice 0 has used them.
      const uint32_t fastMask = d->flags & kFastColourMask;
      if (d->flags & kCilClearColour) {
        CilTargetSet set = {};
        set.slice = s;
        // The colour fast clear is issued once, together with slice 0, and not per slice.
        const bool fastSlice = s == 0 && fastMask;
        uint32_t present = 0;
        for (uint32_t i = 0; i < 8; ++i) {
          const CilViewDesc* v = d->colorViews[i];
          if (!v || !v->resource) continue;
          present |= kCilClearFastColour0 << i;
          if (!fastSlice && (fastMask & (kCilClearFastColour0 << i))) continue;
          set.views[i] = v;
          set.writeMasks[i] = static_cast<uint8_t>(d->writeMasks[i] & 0xF);
        }
        cilEmitColorTargets(device, &set, &at);
        if (fastSlice) {
          cilEmitColorFastClear(device, d, &at);
          d->flags &= ~kFastColourMask;
          // Colour is finished only if every target present was cleared fast. With targets 0 and 2
          // present and a fast bit for 0 alone, the flag stays and the draws go on.
          if ((fastMask & present) == present) d->flags &= ~kCilClearColour;
        }
      }
      if ((d->flags & (kCilClearDepth | kCilClearStencil | kCilClearFirstLevel)) && d->depthView) {
        cilEmitDepthTargetFromView(device, d->depthView, s, &at);
        if (s == 0 && (d->flags & (kCilClearFastDepth | kCilClearFastStencil))) {
          // The ordinary plane bits go before the call and the fast bits after it, so the emitter
          // sees these planes marked as fast only.
          if (d->flags & kCilClearFastDepth) d->flags &= ~kCilClearDepth;
          if (d->flags & kCilClearFastStencil) d->flags &= ~kCilClearStencil;
          cilEmitDepthStencilFastClear(device, d, &at);
          d->flags &= ~(kCilClearFastDepth | kCilClearFastStencil);
        }
      }
      if ((d->flags & kCilClearTarget0Alone) && d->colorViews[0] && d->colorViews[0]->resource) {
        const CilViewDesc* v = d->colorViews[0];
        CilColorTargetRecord target = {v->resource, v->subresource, v->dimension == 4 ? v->firstSlice + s : 0,
                                       nullptr, 0};
        // Array slices are whole mip chains apart, whereas a volume passes its slice index in the
        // record above.
        if (v->dimension != 4) target.subresource += s * (v->resource->mipLevels ? v->resource->mipLevels : 1);
        cilEmitColorTarget0(device, &target, &at);
      }
      // Fast clears may have covered everything; the remaining slices are then skipped, but the
      // packets written so far are still committed below.
      if (!(d->flags & kAnyPlane)) {
        complete = true;
        break;
      }
      // The full state goes out once per batch that needs it, on its first slice, and has to
      // precede the trigger that draws the slice.
      cilEmitClearSliceState(d, device, s, writeMode && s == slice, &at);
      put(&at, device->packetTemplates[kCilTplClearTrigger]);
    }
    if (writeMode) {
      // Ends the mode that was set at the start of this batch, with a sync chosen from the planes
      // collected during preparation.
      cilEmitSyncByFlags(device, d->workFlags, &at);
      cilEmitRestoreDefaultMode(device, &at);
    }
    commit(device, start, at);
    slice = end;
    if (device->settings.ZTGDW_KickOffPerDraw) cmSubmitBuffer(device->cmContext);
    if (device->settings.ZTGDW_WaitChipIdlePerDraw) cilFlushAndSubmit(device);
    // Hands over the full buffer before the next batch asks for space; the last batch stays queued
    // unless a setting above submits it.
    if (slice < total && !complete) cmSubmitBuffer(device->cmContext);
  }
  return 0;
}

// Needs the values packed by cilClearViews and writes them element by element. It stops at the
// first failed lock, and surfaces filled before that keep their new contents.
HRESULT cilClearViewsCpu(CilDevice* device, CilClearDesc* d) {
  auto fill = [&](CilResource* r, const CilViewDesc* v, uint32_t bits, const uint32_t* pattern) -> HRESULT {
    const uint32_t levels = r->mipLevels ? r->mipLevels : 1;
    const bool volume = v->dimension == 4;
    for (uint32_t s = 0; s < (d->sliceCount ? d->sliceCount : 1); ++s) {
      const uint32_t subIndex = volume ? v->subresource : v->subresource + s * levels;
      CilSubresource* sub = subOf(r, subIndex);
      // Slices that the resource does not have are passed over, and the others are still filled.
      if (!sub || !sub->slices) continue;
      const CilSliceRecord& rec = sub->slices[volume ? v->firstSlice + s : 0];
      void* address = nullptr;
      // The surface itself, its stored bytes: the offsets below follow its
      // tiled layout.
      CilLockRequest lock = {r, subIndex, kCilLockWriteOnly | kCilLockSelf, nullptr, &address, nullptr, nullptr};
      const HRESULT status = cilLockSubresource(device, &lock);
      if (status < 0) return status;
      // The lock gives the address of slice 0, so the distance to this slice's record is added.
      uint8_t* base = static_cast<uint8_t*>(address) + (rec.byteOffset - sub->slices[0].byteOffset);
      // Clamped again for each surface, since the rectangle was fitted only to the reference view
      // and another target may be smaller.
      const uint32_t bottom = static_cast<uint32_t>(d->rect.bottom) < sub->height ? d->rect.bottom : sub->height;
      const uint32_t right = static_cast<uint32_t>(d->rect.right) < sub->width ? d->rect.right : sub->width;
      const uint32_t bytes = bits == 96 ? 12 : bits / 8;
      for (uint32_t y = static_cast<uint32_t>(d->rect.top); y < bottom; ++y)
        for (uint32_t x = static_cast<uint32_t>(d->rect.left); x < right; ++x) {
          const uint32_t column = (r->layout & 0x80) ? x & ~1u : x;
          size_t offset;
          // Tiled surfaces need the offset computed from the record's origin and the tile pitch.
          // In a linear one with a row pitch of 256, row 2 and column 5 at 32 bits lie at 512 + 20
          // = 532.
          if (r->layout & 0x8)
            offset = cilTiledOffset(y + rec.y, column + rec.x, bits, sub->pitchInTiles, r->layout);
          else
            offset = size_t{y} * sub->rowPitch + size_t{column} * bits / 8;
          std::memcpy(base + offset, pattern, bytes);
        }
      CilUnlockRequest unlock = {r, subIndex, 0};
      cilUnlockSubresource(device, &unlock);
    }
    return 0;
  };
  if (d->flags & (kCilClearColour | kCilClearTarget0Alone))
    for (uint32_t i = 0; i < 8; ++i) {
      const CilViewDesc* v = d->colorViews[i];
      if (!v || !v->resource) continue;
      const uint32_t bits = bitsOfView(v);
      // Element sizes without a usable pattern, 24 bits among them, are skipped without an error.
      if (bits != 8 && bits != 16 && bits != 32 && bits != 64 && bits != 96 && bits != 128) continue;
      const HRESULT status = fill(v->resource, v, bits, d->packedColors[i]);
      if (status < 0) return status;
    }
  if (d->depthView && d->depthView->resource) {
    const CilViewDesc* v = d->depthView;
    CilResource* r = v->resource;
    if ((d->flags & kCilClearDepth) && (r->usage & kCilUsageDepth)) {
      const uint32_t f = v->format;
      // A view format not listed gives 0 bits, and depth is then left alone.
      const uint32_t bits = (f == 20 || f == 40 || f == 45 || f == 144 || f == 149) ? 32 : f == 55 ? 16 : 0;
      const uint32_t pattern[4] = {bits == 16 ? d->depthBits & 0xFFFF : d->depthBits, 0, 0, 0};
      if (bits) {
        const HRESULT status = fill(r, v, bits, pattern);
        if (status < 0) return status;
      }
    }
    if (d->flags & kCilClearStencil)
      if (CilResource* stencil = stencilOf(r)) {
        // The byte is repeated across the word, so one pattern serves stencil surfaces of 8, 16
        // and 32 bits.
        const uint32_t pattern[4] = {(d->stencilByte & 0xFF) * 0x01010101u, 0, 0, 0};
        const uint32_t bits = stencil->bitsPerElement ? stencil->bitsPerElement : 8;
        if (bits == 8 || bits == 16 || bits == 32) {
          const HRESULT status = fill(stencil, v, bits, pattern);
          if (status < 0) return status;
        }
      }
  }
  return 0;
}

}  // namespace zticd
