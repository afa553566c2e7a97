// Fast clears: the slice records of cleared slices take the clear value and
// the pending mark, companion memory is set to 0xff bytes, and pending fast
// clears are expanded into the pixels before a partial clear.
#include "cil/cil_fast_clear.h"

#include <cstring>

#include "cil/cil_packet_builders.h"
#include "cil/cil_packets.h"
#include "cil/cil_resolve.h"
#include "cil/cil_surface_slots.h"
#include "cil/cil_view_resolve.h"
#include "cil/cm_context.h"

namespace zticd {

namespace {

constexpr HRESULT kFail = static_cast<HRESULT>(0x80004005);

bool isPaired(const CilResource* r) { return r && (r->layout & kCilLayoutAntiAliased); }
bool class14(const CilDevice* device) { return cilChipClassOf(device) == kCilChipClass14; }
bool capsCompanion(const CilDevice* device) { return device->caps && (device->caps->flags & 0x300); }

void put(uint32_t** at, uint32_t w) { *(*at)++ = w; }

// Bounds-checked lookup: a null resource, a missing subresource array or an index past its end all
// give null, so callers have one pointer to test.
CilSubresource* subOf(const CilResource* r, uint32_t index) {
  return r && r->subresources && index < r->subresourceCount ? &r->subresources[index] : nullptr;
}

// A stencil resource is its own answer; otherwise the one linked through the depth group is taken.
// The result is null when there is none.
CilResource* stencilOf(CilResource* r) {
  if (!r) return nullptr;
  if (r->usage & kCilUsageStencil) return r;
  return r->depthGroup ? r->depthGroup->stencil : nullptr;
}

// An anti-aliased surface whose depth group has a samples resource keeps its clear records there.
// Anything else, null included, comes back unchanged.
CilResource* shadowOf(CilResource* r) {
  if (isPaired(r) && r->depthGroup && r->depthGroup->samples) return r->depthGroup->samples;
  return r;
}

// Visits the slice records a view covers (volume views: slices of the view's
// subresource; array views: slice 0 of one subresource per array slice, six
// per array slice for cube views).
template <typename Fn>
void forEachSlice(CilResource* r, const CilViewDesc* v, Fn fn) {
  if (!r || !v) return;
  const uint32_t levels = r->mipLevels ? r->mipLevels : 1;
  if (v->dimension == 4) {
    CilSubresource* sub = subOf(r, v->subresource);
    if (!sub || !sub->slices) return;
    // A view may ask for more slices than the subresource has; the excess is skipped. The
    // callback's last argument counts from the view's first slice, not from slice 0.
    for (uint32_t s = 0; s < v->sliceCount; ++s)
      if (v->firstSlice + s < sub->sliceCount) fn(sub, sub->slices[v->firstSlice + s], s);
    return;
  }
  const uint32_t count = v->dimension == 5 ? v->sliceCount * 6 : v->sliceCount;
  for (uint32_t s = 0; s < count; ++s) {
    // Subresources run through the mip levels of one array slice before the next slice starts, so
    // stepping by the level count keeps the mip. With 4 levels and a view at subresource 1, slice
    // 2 is subresource 9.
    CilSubresource* sub = subOf(r, v->subresource + s * levels);
    if (sub && sub->slices) fn(sub, sub->slices[0], s);
  }
}

// Pending and expanded exclude each other, so setting one mark drops the other in the same
// assignment.
void markFastCleared(CilSliceRecord& rec) { rec.clearFlags = (rec.clearFlags | kCilSliceFastClear) & ~kCilSliceExpanded; }

// On success the caller writes through the returned cursor and must finish with commit, passing
// the original start. On failure nothing is reserved for it to commit.
HRESULT reserve(CilDevice* device, uint32_t dwords, uint32_t** at) {
  *at = nullptr;
  CmSpaceRequest request = {0, dwords, 0, 0, at, {0, 0}};
  if (!device->cmContext || cmReserveSpace(device->cmContext, &request) < 0 || !*at) return kFail;
  return 0;
}

void commit(CilDevice* device, uint32_t* start, uint32_t* end) {
  CmSpaceRequest done = {0, static_cast<uint32_t>(end - start), 0, 0, nullptr, {0, 0}};
  cmCommitSpace(device->cmContext, &done);
}

void addressOf(CilDevice* device, const CilAllocRecord* companion, uint32_t offset, uint32_t** at) {
  // The reference records the position of the address word, so it has to be added before put
  // writes that word and moves the cursor on.
  if (device->cmContext && companion->allocation)
    cmAddAllocationRef(device->cmContext, 100, *at, companion->allocation, 0, 1, offset, 0);
  put(at, companion->addressWord + offset);
}

// One 32-byte head or tail write of 0xff bytes.
void edgeFill(CilDevice* device, const CilAllocRecord* companion, uint32_t offset, uint32_t** at) {
  if (class14(device)) {
    cilEmitEngineWaitClass14(device, 5, at);
    cilEmitEngineFlushClass14(device, 5, at);
  } else {
    for (uint32_t w : device->engine5SyncWords) put(at, w);
  }
  put(at, 0x41440007);
  addressOf(device, companion, offset, at);
  for (int i = 0; i < 8; ++i) put(at, 0xffffffff);
}

}  // namespace

// Fills part of a companion allocation with 0xff bytes: a 32-byte edge write where an end is off a
// 64-byte boundary, and engine fills of 64-byte units between. With a caller's cursor the packets
// join the caller's reserved space; without one the function reserves and commits its own. A zero
// size means all slices named by the fill.
HRESULT cilFillClearState(uint32_t subresource, uint32_t start, uint32_t size, const CilClearStateFill* fill) {
  if (!fill || !fill->device || !fill->companion) return kFail;
  CilDevice* device = fill->device;
  const CilAllocRecord* companion = fill->companion;
  uint32_t base = 0, perSlice = 0;
  if (companion->entries) {
    base = companion->entries[subresource].offset;
    perSlice = companion->entries[subresource].size;
  }
  uint32_t from = base + perSlice * fill->slice + fill->byteOffset + start;
  uint32_t length = size ? size : perSlice * fill->count;
  // A whole fill ignores the subresource entries, slice and offsets computed above and covers the
  // allocation from its first byte.
  if (fill->whole) {
    from = 0;
    length = companion->size;
  }
  // Example: from 96 and length 192 give a head at 96, bulk from 128, and 160 bytes left. Those
  // are off by 32, so a tail is split off, leaving 2 units up to 256, and the tail ends at 288.
  // The split is exact when start and length are multiples of 32.
  const bool head = (from % 64) != 0 && length >= 32;
  if (head) length -= 32;
  const uint32_t bulkFrom = head ? from + 32 : from;
  const bool tail = (length % 64) != 0 && length >= 32;
  if (tail) length -= 32;
  const uint32_t units = length / 64;

  uint32_t* own = nullptr;
  uint32_t** at = fill->cursor;
  if (!at) {
    // Each engine fill packet below takes five words, hence the factor 5; the constant covers the
    // fixed part of the stream.
    if (reserve(device, (length / 0x20000) * 5 + kCilClearStateFillDwords, &own) < 0) return kFail;
    at = &own;
  }
  uint32_t* start0 = *at;
  cilEmitPipelineDrain(device, 1, at);
  if (head) edgeFill(device, companion, from, at);
  if (units) {
    // The mode words are written only into the function's own stream, and the restore after the
    // tail has the same condition. A caller that passes a cursor keeps its current mode.
    if (!fill->cursor) {
      put(at, 0x24000000);
      const uint32_t f = device->clientKind;
      put(at, (f == 0x40000 || f == 0x90000 || f == 0x90001) ? 52 : 53);
    }
    for (uint32_t i = 0; i < 10; ++i) put(at, device->fillTemplate[i]);
    for (uint32_t done = 0; done < units;) {
      const uint32_t n = units - done < kCilClearStateFillUnits ? units - done : kCilClearStateFillUnits;
      put(at, device->fillTemplate[10]);
      // The address takes the place of template word 11, which is why the copied words go from 10
      // to 12.
      addressOf(device, companion, bulkFrom + done * 64, at);
      put(at, device->fillTemplate[12]);
      put(at, device->fillTemplate[13]);
      // The unit count replaces bits 13 to 25 of the last template word; the other bits are kept.
      put(at, (device->fillTemplate[14] & ~(0x1FFFu << 13)) | (n & 0x1FFF) << 13);
      done += n;
    }
  }
  if (tail) edgeFill(device, companion, bulkFrom + units * 64, at);
  if (units && !fill->cursor) cilEmitRestoreDefaultMode(device, at);
  cilEmitPipelineDrain(device, 1, at);
  if (!fill->cursor) commit(device, start0, *at);
  return 0;
}

// Expands pending fast clears of one plane of the view. Having nothing to expand counts as
// success, so the callers can use it ahead of a partial clear without checking first.
HRESULT cilResolveFastClear(const CilViewDesc* view, CilDevice* device, uint32_t plane) {
  if (!view || !view->resource || !device) return 0;
  CilResource* surface = view->resource;
  if (plane == kCilFastClearStencil) surface = stencilOf(surface);
  if (!surface) return 0;
  CilResource* records = surface;
  // The pending marks of an anti-aliased surface may sit on its samples resource. The colour
  // samples are used only if the view's subresource there has companion memory; otherwise the
  // surface's own records are read.
  if (isPaired(surface)) {
    if (surface->depthGroup && surface->depthGroup->samples) {
      records = surface->depthGroup->samples;
    } else if (surface->colourGroup && surface->colourGroup->samples) {
      const CilSubresource* as = subOf(surface->colourGroup->samples, view->subresource);
      if (as && (as->flags & kCilSubCompanion)) records = surface->colourGroup->samples;
    }
  }
  bool any = false;
  forEachSlice(records, view, [&](CilSubresource*, CilSliceRecord& rec, uint32_t) {
    if (rec.clearFlags & kCilSliceFastClear) any = true;
  });
  // Tested before reserving, so a view with no pending clear takes no command space.
  if (!any) return 0;
  const uint32_t mips = view->mipCount ? view->mipCount : 1;
  const uint32_t slices = view->sliceCount ? view->sliceCount : 1;
  uint32_t* start = nullptr;
  if (reserve(device, mips * slices * kCilFastClearResolveDwords, &start) < 0) return kFail;
  uint32_t* at = start;
  if (plane == kCilFastClearColour) {
    const CilSubresource* sub = subOf(surface, view->subresource);
    CilMultiTargetResolve request = {};
    // The code becomes 0x188 for an anti-aliased surface whose subresource lacks flag 0x8, and
    // 0x148 in the other cases.
    request.code = 0x108 + ((isPaired(surface) && sub && !(sub->flags & 0x8)) ? 0x80 : 0x40);
    request.views[0] = view;
    cilResolveColorTargets(device, &request, &at);
  } else {
    const uint32_t levels = records->mipLevels ? records->mipLevels : 1;
    for (uint32_t s = 0; s < slices; ++s) {
      const uint32_t index = view->dimension == 4 ? view->subresource : view->subresource + s * levels;
      const CilSubresource* sub = subOf(records, index);
      if (!sub || !sub->slices || !(sub->slices[0].clearFlags & kCilSliceFastClear)) continue;
      CilResolveRequest request = {};
      request.code = plane == kCilFastClearDepth ? 0x110 : 0x120;
      // The request names the view's own resource for stencil too; the plane is told apart by the
      // code.
      request.resource = view->resource;
      request.subresource = index;
      cilResolveDepthSubresource(device, &request, &at);
      // A volume view stays on one subresource for all its slices, so further rounds would repeat
      // the same request.
      if (view->dimension == 4) break;
    }
  }
  commit(device, start, at);
  return 0;
}

// Emits the fast-clear state for the flagged colour targets and updates their slice records. The
// caller provides the command space, since everything here goes through its cursor.
void cilEmitColorFastClear(CilDevice* device, CilClearDesc* d, uint32_t** at) {
  put(at, 0x54005803);
  uint32_t value5804 = 0;
  bool companionWordsDone = false;
  for (uint32_t i = 0; i < 8; ++i) {
    const CilViewDesc* v = d->colorViews[i];
    if (!v || !v->resource || !(d->flags & (kCilClearFastColour0 << i))) continue;
    CilResource* r = v->resource;
    CilSubresource* sub = subOf(r, v->subresource);
    const bool paired = isPaired(r);
    CilResource* aux = paired && r->colourGroup ? r->colourGroup->samples : nullptr;
    const uint32_t sizeWord = sub ? sub->sizeInUnits : 0;
    // Widened to 64 bits so that a large product cannot wrap round to a value below 2 and take the
    // small-surface path.
    if (capsCompanion(device) && uint64_t{sizeWord} * d->sliceCount < 2) {
      // For array views the subresource index already selects the first slice, so the slice offset
      // is 0; only volume views need it.
      CilClearStateFill fill = {device, r->colourGroup ? r->colourGroup->autoClear : nullptr,
                                v->dimension == 4 ? v->firstSlice : 0, v->sliceCount, 0, 0, at};
      if (fill.companion) cilFillClearState(v->subresource, 0, 0, &fill);
      if (aux && aux->colourGroup && aux->colourGroup->autoClear) {
        fill.companion = aux->colourGroup->autoClear;
        cilFillClearState(v->subresource, 0, 0, &fill);
      }
    } else {
      // The per-target registers are 4 apart: target 2 uses 0x1e4 + 8 = 0x1ec.
      put(at, 0x24005800 | (0x1e4 + 4 * i));
      put(at, sizeWord & 0xFFFFFF);
      put(at, 0x24005800 | (0x1a4 + 4 * i));
      put(at, v->words[kCilRtvFormat] | 0x43c01);
      if (paired) {
        const CilSubresource* as = subOf(aux, v->subresource);
        put(at, 0x24005800 | (0xfc + 4 * i));
        put(at, as ? as->sizeInUnits & 0x1FFF : 0);
        // One register serves all targets, so the value is held until after the loop; with several
        // anti-aliased targets on this path the last one's word is used.
        value5804 = v->words[kCilRtvFiveEightZeroFour];
      }
    }
    const CilSubresource* first = r->subresources;
    const bool firstBit8 = paired && first && (first->flags & 0x8);
    // These three template words do not depend on the target, so they go out at most once per
    // call.
    if (firstBit8 && !companionWordsDone) {
      companionWordsDone = true;
      for (uint32_t k = 0; k < 3; ++k) put(at, device->packetTemplates[kCilTplAfterBlock + 1 + k]);
    }
    auto record = [&](CilResource* target) {
      forEachSlice(target, v, [&](CilSubresource* s, CilSliceRecord& rec, uint32_t) {
        std::memcpy(rec.clearValues, d->packedColors[i], sizeof(rec.clearValues));
        rec.clearFormat = v->format;
        // Value and format are stored for every visited slice, but the pending mark is set only
        // where companion memory exists.
        if (s->flags & kCilSubCompanion) markFastCleared(rec);
      });
    };
    record(r);
    if (aux) record(aux);
    if (paired && sub && (sub->flags & 0x8)) sub->flags &= ~0x10u;
  }
  put(at, 0x24005804);
  put(at, value5804 | (device->settings.ZTGDW_DisableMeridal4SmallTrianglePerfFix ? 1u << 30 : 0u));
  put(at, 0x54005810);
}

// Updates the slice records of the depth and stencil planes being fast cleared and emits the
// matching commands through the caller's cursor.
void cilEmitDepthStencilFastClear(CilDevice* device, CilClearDesc* d, uint32_t** at) {
  const CilViewDesc* v = d->depthView;
  CilResource* depthRes = v ? v->resource : nullptr;
  cilEmitPendingSync(device, at);
  put(at, 0x54001808);
  put(at, 0x54001c03);
  CilResource* depthSurface = shadowOf(depthRes);
  if ((d->flags & kCilClearFastDepth) && depthSurface) {
    // A 16-bit depth value is repeated in both halves of the word: 0x8000 becomes 0x80008000.
    const uint32_t value = depthSurface->bitsPerElement == 16 ? (d->depthBits & 0xFFFF) * 0x10001u : d->depthBits;
    forEachSlice(depthSurface, v, [&](CilSubresource*, CilSliceRecord& rec, uint32_t) {
      for (uint32_t& w : rec.clearValues) w = value;
      markFastCleared(rec);
    });
  }
  if ((d->flags & kCilClearFastStencil) && depthRes) {
    CilResource* stencil = shadowOf(stencilOf(depthRes));
    // The stencil byte is copied into all four bytes: 0x80 becomes 0x80808080.
    const uint32_t value = (d->stencilByte & 0xFF) * 0x01010101u;
    forEachSlice(stencil, v, [&](CilSubresource*, CilSliceRecord& rec, uint32_t) {
      for (uint32_t& w : rec.clearValues) w = value;
      markFastCleared(rec);
    });
    const CilSubresource* sub = subOf(stencil, v->subresource);
    const uint32_t sizeWord = sub ? sub->sizeInUnits : 0;
    const uint32_t layoutWord = sub ? sub->pitchInTiles : 0;
    put(at, 0x24001c20);
    // Bits 7 to 24 hold the total size, bits 1 to 6 the pitch, and bit 0 is set. Size 3 over 2
    // slices with pitch 4 gives 768 + 8 + 1 = 0x309.
    put(at, ((sizeWord * d->sliceCount) << 7 & 0x1FFFFFF) | (layoutWord << 1 & 0x7F) | 1);
    put(at, 0x24001c10);
    put(at, 32);
    put(at, 0x54001c08);
  }
  put(at, 0x54001c04);
  if ((d->flags & kCilClearFastDepth) && depthSurface && depthSurface->depthGroup &&
      depthSurface->depthGroup->autoClear) {
    CilClearStateFill fill = {device, depthSurface->depthGroup->autoClear, v->dimension == 4 ? v->firstSlice : 0,
                              v->sliceCount, 0, 0, at};
    cilFillClearState(v->subresource, 0, 0, &fill);
  }
}

// True when at least one covered slice has a pending fast clear and all pending slices hold the
// same value, compared bit by bit. It reads records and emits nothing.
bool cilViewClearIsUniform(const CilDevice* device, const CilViewDesc* view) {
  if (!view || !view->resource) return false;
  CilResource* r = view->resource;
  if (!device->settings.ZTGDW_TexAutoClear && !(r->state & kCilStateForceAutoClear)) return false;
  if (view->words[0] & 0x4000) {
    if (r->depthGroup && r->depthGroup->samples) r = r->depthGroup->samples;
    else if (r->colourGroup && r->colourGroup->samples) r = r->colourGroup->samples;
  }
  bool any = false, uniform = true;
  uint32_t value[4] = {};
  forEachSlice(r, view, [&](CilSubresource* sub, CilSliceRecord& rec, uint32_t) {
    if (!(rec.clearFlags & kCilSliceFastClear)) {
      // A slice that could hold a fast clear but has none pending breaks uniformity; a slice
      // without companion memory is left out of the decision.
      if (sub->flags & kCilSubCompanion) uniform = false;
      return;
    }
    if (!any) {
      std::memcpy(value, rec.clearValues, sizeof(value));
      any = true;
    } else if (std::memcmp(value, rec.clearValues, sizeof(value)) != 0) {
      uniform = false;
    }
  });
  return any && uniform;
}

}  // namespace zticd
