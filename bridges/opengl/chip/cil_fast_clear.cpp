// Fast clears: the slice records of cleared slices take the clear value and
// the pending mark, companion memory is set to 0xff bytes, and pending fast
// clears are expanded into the pixels before a partial clear.
#include "chip/cil_fast_clear.h"

#include <algorithm>
#include <cstring>

#include "chip/cil_companions.h"
#include "cil/cil_format.h"

#include "chip/cil_packet_builders.h"
#include "cil/cil_packets.h"
#include "chip/cil_resolve.h"
#include "chip/cil_surface_slots.h"
#include "chip/cil_view_resolve.h"
#include "cil/cm_context.h"

namespace zticd {

namespace {

// Keeps three views of a cleared surface in step: the slice records in processor memory, the
// companion memory, and the clear registers. The clear functions store the value in the records
// and mark the slices; the bind functions read those marks back and load enables and values, after
// resolving slices that disagree. cilFillClearState is the shared writer of companion memory. The
// records of a paired resource may sit on its second plane, so functions first choose whose
// records to walk. Most emitters write at the caller's cursor; a fill without a cursor, and
// cilResolveFastClear, reserve and commit their own space.
constexpr HRESULT kFail = static_cast<HRESULT>(0x80004005);

bool isPaired(const CilResource* r) { return r && (r->layout & kCilLayoutAntiAliased); }
bool class14(const CilDevice* device) { return cilChipClassOf(device) == kCilChipClass14; }
bool capsCompanion(const CilDevice* device) { return device->caps && (device->caps->flags & 0x300); }

void put(uint32_t** at, uint32_t w) { *(*at)++ = w; }

// Returns null for a null resource, a missing array or an index past the end, so callers may pass
// an absent second plane or a computed index and test the result alone.
CilSubresource* subOf(const CilResource* r, uint32_t index) {
  return r && r->subresources && index < r->subresourceCount ? &r->subresources[index] : nullptr;
}

CilResource* stencilOf(CilResource* r) {
  if (!r) return nullptr;
  if (r->usage & kCilUsageStencil) return r;
  return r->depthGroup ? r->depthGroup->stencil : nullptr;
}

// Falls back to the resource itself, null included, when there is no second plane.
CilResource* shadowOf(CilResource* r) {
  if (isPaired(r) && r->depthGroup && r->depthGroup->samples) return r->depthGroup->samples;
  return r;
}

// Visits the slice records a view covers (volume views: slices of the view's
// subresource; array views: slice 0 of one subresource per array slice, six
// per array slice for cube views).
template <typename Fn>
void forEachSlice(CilResource* r, const CilViewDesc* v, Fn fn) {
  // The callback's last argument counts from the start of the view. A cube view with sliceCount 2,
  // subresource 1 and 5 mip levels visits 12 subresources: 1, 6, 11 and so on up to 56. Slices or
  // subresources beyond the resource are skipped without an error.
  if (!r || !v) return;
  const uint32_t levels = r->mipLevels ? r->mipLevels : 1;
  if (v->dimension == 4) {
    CilSubresource* sub = subOf(r, v->subresource);
    if (!sub || !sub->slices) return;
    for (uint32_t s = 0; s < v->sliceCount; ++s)
      if (v->firstSlice + s < sub->sliceCount) fn(sub, sub->slices[v->firstSlice + s], s);
    return;
  }
  const uint32_t count = v->dimension == 5 ? v->sliceCount * 6 : v->sliceCount;
  for (uint32_t s = 0; s < count; ++s) {
    CilSubresource* sub = subOf(r, v->subresource + s * levels);
    if (sub && sub->slices) fn(sub, sub->slices[0], s);
  }
}

constexpr uint32_t kViewSecondPlane = 0x4000;
constexpr uint32_t kSubHierarchical = 0x100;

// The second plane of a paired resource: the shadow of a depth or stencil
// surface, the auxiliary resource of a colour one.
CilResource* secondPlaneOf(CilResource* r) {
  // The depth group is asked first. The result is null when neither group has a second plane, and
  // r itself must not be null.
  if (r->depthGroup && r->depthGroup->samples) return r->depthGroup->samples;
  return r->colourGroup ? r->colourGroup->samples : nullptr;
}

// A view that reinterprets the resource in another format, or views a buffer, takes its size from
// the view format; a format outside the table falls back to the resource's element size.
uint32_t bitsOfView(const CilViewDesc* v) {
  const CilResource* r = v->resource;
  if ((v->format != r->format || r->dimension == kCilDimBuffer) && v->format < kCilFormatCount)
    return kCilViewBitsPerPixel[v->format];
  return r->bitsPerElement;
}

// Dropping the expanded mark matters as much as setting the other: a slice with both marks holds a
// clear value but no longer counts as pending.
void markFastCleared(CilSliceRecord& rec) { rec.clearFlags = (rec.clearFlags | kCilSliceFastClear) & ~kCilSliceExpanded; }

HRESULT reserve(CilDevice* device, uint32_t dwords, uint32_t** at) {
  *at = nullptr;
  // The request carries `at`, through which the start of the space comes back. Since it was nulled
  // first, a call that leaves it null is taken as a failure too.
  CmSpaceRequest request = {0, dwords, 0, 0, at, {0, 0}};
  if (!device->cmContext || cmReserveSpace(device->cmContext, &request) < 0 || !*at) return kFail;
  return 0;
}

void commit(CilDevice* device, uint32_t* start, uint32_t* end) {
  // Commits the dwords really written, which may be fewer than were reserved.
  CmSpaceRequest done = {0, static_cast<uint32_t>(end - start), 0, 0, nullptr, {0, 0}};
  cmCommitSpace(device->cmContext, &done);
}

// The reference has to be added before the dword is put, while *at still points at the place where
// the address goes.
void addressOf(CilDevice* device, const CilAllocRecord* companion, uint32_t offset, uint32_t** at) {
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
  // The header is followed by one address and eight data dwords, 8 * 4 = 32 bytes.
  put(at, 0x41440007);
  addressOf(device, companion, offset, at);
  for (int i = 0; i < 8; ++i) put(at, 0xffffffff);
}

}  // namespace

// Splits the range into an optional 32-byte head, a bulk of 64-byte units and an optional 32-byte
// tail, with a pipeline drain before and after. With a cursor the packets join the caller's stream
// and the caller keeps charge of the mode; without one, space is reserved, the mode is switched
// and restored around the bulk, and the space is committed here.
HRESULT cilFillClearState(uint32_t subresource, uint32_t start, uint32_t size, const CilClearStateFill* fill) {
  if (!fill || !fill->device || !fill->companion) return kFail;
  CilDevice* device = fill->device;
  const CilAllocRecord* companion = fill->companion;
  uint32_t base = 0, perSlice = 0;
  // Without an entry table both stay zero, so the range is counted from the start of the companion
  // and its length has to come from size or whole.
  if (companion->entries) {
    base = companion->entries[subresource].offset;
    perSlice = companion->entries[subresource].size;
  }
  uint32_t from = base + perSlice * fill->slice + fill->byteOffset + start;
  // A size of zero means the whole of fill->count slices.
  uint32_t length = size ? size : perSlice * fill->count;
  if (fill->whole) {
    from = 0;
    length = companion->size;
  }
  // The start is expected on a 32-byte boundary. From 32 with length 128, the head covers 32 to
  // 63, one unit covers 64 to 127 and the tail covers 128 to 159.
  const bool head = (from % 64) != 0 && length >= 32;
  if (head) length -= 32;
  const uint32_t bulkFrom = head ? from + 32 : from;
  const bool tail = (length % 64) != 0 && length >= 32;
  if (tail) length -= 32;
  const uint32_t units = length / 64;

  uint32_t* own = nullptr;
  uint32_t** at = fill->cursor;
  if (!at) {
    // The bulk loop emits five dwords for each packet, hence the factor of 5; the constant covers
    // the fixed part.
    if (reserve(device, (length / 0x20000) * 5 + kCilClearStateFillDwords, &own) < 0) return kFail;
    at = &own;
  }
  uint32_t* start0 = *at;
  cilEmitPipelineDrain(device, 1, at);
  if (head) edgeFill(device, companion, from, at);
  if (units) {
    // This mode switch is matched by the restore near the end, which tests the same two
    // conditions. Change them together, or the stream is left in the fill's mode.
    if (!fill->cursor) {
      put(at, 0x24000000);
      const uint32_t f = device->clientKind;
      put(at, (f == 0x40000 || f == 0x90000 || f == 0x90001) ? 52 : 53);
    }
    for (uint32_t i = 0; i < 10; ++i) put(at, device->fillTemplate[i]);
    device->fillTurnedTargetsOff = 1;
    for (uint32_t done = 0; done < units;) {
      const uint32_t n = units - done < kCilClearStateFillUnits ? units - done : kCilClearStateFillUnits;
      // Template word 11 is not sent: the address of this piece takes its place.
      put(at, device->fillTemplate[10]);
      addressOf(device, companion, bulkFrom + done * 64, at);
      put(at, device->fillTemplate[12]);
      put(at, device->fillTemplate[13]);
      // The unit count goes into a 13-bit field, so the old count is masked out first and a piece
      // must not exceed 8191 units.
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

// Leaves early with success when there is nothing to expand: a null argument, no such plane, or no
// marked slice in the view. Space is reserved only after a marked slice has been found.
HRESULT cilResolveFastClear(const CilViewDesc* view, CilDevice* device, uint32_t plane) {
  if (!view || !view->resource || !device) return 0;
  CilResource* surface = view->resource;
  if (plane == kCilFastClearStencil) surface = stencilOf(surface);
  if (!surface) return 0;
  CilResource* records = surface;
  // A depth or stencil second plane is used whenever it exists, but a colour one only if its
  // subresource carries the companion flag; otherwise the surface's own records count.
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
  if (!any) return 0;
  const uint32_t mips = view->mipCount ? view->mipCount : 1;
  const uint32_t slices = view->sliceCount ? view->sliceCount : 1;
  uint32_t* start = nullptr;
  if (reserve(device, mips * slices * kCilFastClearResolveDwords, &start) < 0) return kFail;
  uint32_t* at = start;
  if (plane == kCilFastClearColour) {
    const CilSubresource* sub = subOf(surface, view->subresource);
    CilMultiTargetResolve request = {};
    // Gives 0x188 for a paired surface whose subresource lacks bit 0x8, and 0x148 otherwise.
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
      // The request names the view's resource even for stencil; the code, 0x110 or 0x120, selects
      // the plane.
      request.resource = view->resource;
      request.subresource = index;
      cilResolveDepthSubresource(device, &request, &at);
      if (view->dimension == 4) break;
    }
  }
  commit(device, start, at);
  return 0;
}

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
    // The product is formed in 64 bits so that a large size cannot wrap round to a small one.
    // Below two units the companions are filled by cilFillClearState at the same cursor, the
    // second plane's as well; otherwise the per-target registers are written.
    if (capsCompanion(device) && uint64_t{sizeWord} * d->sliceCount < 2) {
      CilClearStateFill fill = {device, r->colourGroup ? r->colourGroup->autoClear : nullptr,
                                v->dimension == 4 ? v->firstSlice : 0, v->sliceCount, 0, 0, at};
      if (fill.companion) cilFillClearState(v->subresource, 0, 0, &fill);
      if (aux && aux->colourGroup && aux->colourGroup->autoClear) {
        fill.companion = aux->colourGroup->autoClear;
        cilFillClearState(v->subresource, 0, 0, &fill);
      }
    } else {
      // The register follows the target number: for target 3 the header is 0x24005800 | 0x1f0 =
      // 0x240059f0.
      put(at, 0x24005800 | (0x1e4 + 4 * i));
      put(at, sizeWord & 0xFFFFFF);
      put(at, 0x24005800 | (0x1a4 + 4 * i));
      put(at, v->words[kCilRtvFormat] | 0x43c01);
      if (paired) {
        const CilSubresource* as = subOf(aux, v->subresource);
        put(at, 0x24005800 | (0xfc + 4 * i));
        put(at, as ? as->sizeInUnits & 0x1FFF : 0);
        value5804 = v->words[kCilRtvFiveEightZeroFour];
      }
    }
    const CilSubresource* first = r->subresources;
    const bool firstBit8 = paired && first && (first->flags & 0x8);
    // These three template words go out once for the whole clear, however many targets ask for
    // them.
    if (firstBit8 && !companionWordsDone) {
      companionWordsDone = true;
      for (uint32_t k = 0; k < 3; ++k) put(at, device->packetTemplates[kCilTplAfterBlock + 1 + k]);
    }
    auto record = [&](CilResource* target) {
      forEachSlice(target, v, [&](CilSubresource* s, CilSliceRecord& rec, uint32_t) {
        // The value and format are stored in the records of both planes, but the mark is set only
        // where the subresource has a companion. Readers must therefore test the mark before they
        // use the value.
        std::memcpy(rec.clearValues, d->packedColors[i], sizeof(rec.clearValues));
        rec.clearFormat = v->format;
        if (s->flags & kCilSubCompanion) markFastCleared(rec);
      });
    };
    record(r);
    if (aux) record(aux);
    if (paired && sub && (sub->flags & 0x8)) sub->flags &= ~0x10u;
  }
  put(at, 0x24005804);
  // Written once after the loop, so with several paired targets the last one that reached the
  // register path supplies the value.
  put(at, value5804 | (device->settings.ZTGDW_DisableMeridal4SmallTrianglePerfFix ? 1u << 30 : 0u));
  put(at, 0x54005810);
}

void cilEmitDepthStencilFastClear(CilDevice* device, CilClearDesc* d, uint32_t** at) {
  const CilViewDesc* v = d->depthView;
  CilResource* depthRes = v ? v->resource : nullptr;
  cilEmitPendingSync(device, at);
  put(at, 0x54001808);
  put(at, 0x54001c03);
  // shadowOf passes null through, so a non-null depthSurface below also proves that the view is
  // set.
  CilResource* depthSurface = shadowOf(depthRes);
  if ((d->flags & kCilClearFastDepth) && depthSurface) {
    // A 16-bit depth is repeated in both halves of the word: 0x1234 becomes 0x12341234. The
    // binding code masks the upper half off again.
    const uint32_t value = depthSurface->bitsPerElement == 16 ? (d->depthBits & 0xFFFF) * 0x10001u : d->depthBits;
    forEachSlice(depthSurface, v, [&](CilSubresource*, CilSliceRecord& rec, uint32_t) {
      for (uint32_t& w : rec.clearValues) w = value;
      markFastCleared(rec);
    });
  }
  if ((d->flags & kCilClearFastStencil) && depthRes) {
    CilResource* stencil = shadowOf(stencilOf(depthRes));
    // The byte is repeated through the word, so 0x80 is stored as 0x80808080 and the binding code
    // can take it back from the low byte.
    const uint32_t value = (d->stencilByte & 0xFF) * 0x01010101u;
    forEachSlice(stencil, v, [&](CilSubresource*, CilSliceRecord& rec, uint32_t) {
      for (uint32_t& w : rec.clearValues) w = value;
      markFastCleared(rec);
    });
    const CilSubresource* sub = subOf(stencil, v->subresource);
    const uint32_t sizeWord = sub ? sub->sizeInUnits : 0;
    const uint32_t layoutWord = sub ? sub->pitchInTiles : 0;
    put(at, 0x24001c20);
    // The total size starts at bit 7, the pitch at bit 1, and bit 0 is set. Size 3, two slices and
    // pitch 5 give 768 | 10 | 1 = 779.
    put(at, ((sizeWord * d->sliceCount) << 7 & 0x1FFFFFF) | (layoutWord << 1 & 0x7F) | 1);
    put(at, 0x24001c10);
    put(at, 32);
    put(at, 0x54001c08);
  }
  put(at, 0x54001c04);
  // Depth state is written through the companion here, whereas stencil went through the register
  // packets above.
  if ((d->flags & kCilClearFastDepth) && depthSurface && depthSurface->depthGroup &&
      depthSurface->depthGroup->autoClear) {
    CilClearStateFill fill = {device, depthSurface->depthGroup->autoClear, v->dimension == 4 ? v->firstSlice : 0,
                              v->sliceCount, 0, 0, at};
    cilFillClearState(v->subresource, 0, 0, &fill);
  }
}

// True only if at least one slice is marked and the marked ones agree in all four value words.
bool cilViewClearIsUniform(const CilDevice* device, const CilViewDesc* view) {
  if (!view || !view->resource) return false;
  CilResource* r = view->resource;
  if (!device->settings.ZTGDW_TexAutoClear && !(r->state & kCilStateForceAutoClear)) return false;
  // The same view bit as kViewSecondPlane: the records are then taken from the second plane, if
  // there is one.
  if (view->words[0] & 0x4000) {
    if (r->depthGroup && r->depthGroup->samples) r = r->depthGroup->samples;
    else if (r->colourGroup && r->colourGroup->samples) r = r->colourGroup->samples;
  }
  bool any = false, uniform = true;
  uint32_t value[4] = {};
  forEachSlice(r, view, [&](CilSubresource* sub, CilSliceRecord& rec, uint32_t) {
    if (!(rec.clearFlags & kCilSliceFastClear)) {
      // An unmarked slice that could have held a fast clear spoils the result; one without a
      // companion is passed over.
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

// ------------------------------------------------------------ tile-aligned fast clear

namespace {

// The tile shape of a pixel size, in pixels and rows; false for sizes the
// table has no class for.
bool tileOf(const CilDevice* device, uint32_t bits, uint32_t* width, uint32_t* rows) {
  if (!device->chipClass) return false;
  int index = -1;
  switch (bits) {
    case 8: index = 0; break;
    case 16: index = 1; break;
    case 32: index = 2; break;
    case 64: index = 3; break;
    case 128: index = 4; break;
    default: return false;
  }
  const CilTileGeometry& g = device->chipClass->tileGeometry[index];
  // A tile 512 bytes wide at 32 bits is 512 * 8 / 32 = 128 pixels. Zero sizes are refused because
  // the caller divides by them.
  if (!g.widthBytes || !g.rows) return false;
  *width = g.widthBytes * 8 / bits;
  *rows = g.rows;
  return *width != 0;
}

// Meant for non-negative coordinates, as integer division truncates towards zero. With a step of
// 128, 130 rounds down to 128 and up to 256.
int32_t roundDown(int32_t v, int32_t step) { return v / step * step; }
int32_t roundUp(int32_t v, int32_t step) { return (v + step - 1) / step * step; }

bool emptyRect(const CilRect& r) { return r.left >= r.right || r.top >= r.bottom; }

// Expands the old fast clear of the target's first subresource inside a
// rectangle (0x448), or everywhere (0x48).
HRESULT expandOld(CilDevice* device, const CilViewDesc* v, const CilRect* rect) {
  CilResolveRequest request = {};
  request.code = rect ? 0x448u : 0x48u;
  request.resource = v->resource;
  request.subresource = 0;
  request.rect = rect;
  return cilResolveColorSubresource(device, &request, nullptr) < 0 ? kFail : 0;
}

}  // namespace

// Accepts a clear of colour target 0 alone, on an unpaired 2D resource with one array slice. The
// first subresource must have a companion, a pitch of at least two tiles and more than four
// minimum tile widths.
bool cilCanTileFastClear(const CilClearDesc* d, const CilDevice* device) {
  if (!d || !device || device->fastClearInhibit || !device->chipClass) return false;
  if (!(d->flags & 0x1) || (d->flags & (0x2 | 0x4 | 0x8 | 0x20))) return false;
  const CilViewDesc* v = d->colorViews[0];
  if (!v || !v->resource) return false;
  const CilResource* r = v->resource;
  if (isPaired(r) || r->dimension != kCilDimTex2D || r->arraySize != 1) return false;
  const CilSubresource* first = subOf(r, 0);
  return first && (first->flags & kCilSubCompanion) && first->pitchInTiles > 1 &&
         first->width > 4 * device->chipClass->tileMinimumWidth;
}

// Fills companion memory for the whole tiles inside the rectangle and draws the edges as ordinary
// clears. The slice has a single clear value, so tiles still pending with a different old value
// must be expanded before the record is overwritten at the end. The early failure returns here
// come before that overwrite.
HRESULT cilTileFastClear(CilDevice* device, CilClearDesc* d) {
  const CilViewDesc* v = d ? d->colorViews[0] : nullptr;
  if (!device || !v || !v->resource) return kFail;
  CilResource* r = v->resource;
  CilSubresource* first = subOf(r, 0);
  uint32_t tw = 0, th = 0;
  if (!first || !first->slices || !tileOf(device, bitsOfView(v), &tw, &th)) return kFail;
  const int32_t w = static_cast<int32_t>(tw), h = static_cast<int32_t>(th);
  const CilRect rect = d->rect;
  // Rounded inwards: with tiles 128 pixels wide, a clear from 100 to 700 leaves 128 to 640 for
  // whole tiles.
  const CilRect inner = {roundUp(rect.left, w), roundUp(rect.top, h), roundDown(rect.right, w),
                         roundDown(rect.bottom, h)};
  CilSliceRecord& record = first->slices[0];
  const bool pending = (record.clearFlags & kCilSliceFastClear) && !(record.clearFlags & kCilSliceExpanded);
  // With an equal old value, pending tiles outside the clear stay valid under the new record, so
  // only the tiles that the drawn parts touch need expanding.
  const bool same = pending && std::memcmp(record.clearValues, d->packedColors[0], sizeof(record.clearValues)) == 0;
  const int32_t width = static_cast<int32_t>(first->width), height = static_cast<int32_t>(first->height);
  auto roundedOut = [&](const CilRect& s) {
    // Rounded out to whole tiles, then clamped, since the last tile may reach past the surface.
    return CilRect{roundDown(s.left, w), roundDown(s.top, h), std::min(roundUp(s.right, w), width),
                   std::min(roundUp(s.bottom, h), height)};
  };
  auto drawn = [&](const CilRect& strip) -> HRESULT {
    CilClearDesc copy = *d;
    copy.rect = strip;
    // The copy drops the tile-aligned flag, so a strip does not ask for this path again.
    copy.flags &= ~kCilClearTileAligned;
    return cilClearSlices(device, &copy);
  };

  // No whole tile fits, so the rectangle is simply drawn. A null rectangle makes expandOld cover
  // the whole subresource, which a different old value needs.
  if (emptyRect(inner)) {
    if (pending) {
      const CilRect around = roundedOut(rect);
      if (expandOld(device, v, same ? &around : nullptr) < 0) return kFail;
    }
    const HRESULT status = drawn(rect);
    if (status < 0) return status;
  } else {
    // Left and right span the clear's height, top and bottom the inner
    // width; a different old value is expanded out to the surface edges.
    const CilRect strips[4] = {{rect.left, rect.top, inner.left, rect.bottom},
                               {inner.right, rect.top, rect.right, rect.bottom},
                               {inner.left, rect.top, inner.right, inner.top},
                               {inner.left, inner.bottom, inner.right, rect.bottom}};
    const CilRect edges[4] = {{0, 0, inner.left, height},
                              {inner.right, 0, width, height},
                              {inner.left, 0, inner.right, inner.top},
                              {inner.left, inner.bottom, inner.right, height}};
    for (int k = 0; k < 4; ++k) {
      // Expansion comes before the strip is drawn, so the old clear value cannot be written over
      // the new pixels.
      if (pending) {
        const CilRect area = same ? roundedOut(strips[k]) : edges[k];
        if (!emptyRect(area) && expandOld(device, v, &area) < 0) return kFail;
      }
      if (!emptyRect(strips[k])) {
        const HRESULT status = drawn(strips[k]);
        if (status < 0) return status;
      }
    }
    // Each whole tile is 32 companion bytes at its byte offset / 512; runs
    // of consecutive tiles are filled at once.
    CilAllocRecord* companion = r->colourGroup ? r->colourGroup->autoClear : nullptr;
    if (!companion) return kFail;
    const uint32_t perRow = first->pitchInTiles;
    uint32_t runStart = 0, runSize = 0;
    // Sends the collected run and empties it; an empty run succeeds at once. Without a cursor each
    // run reserves and commits its own space.
    auto flush = [&]() -> HRESULT {
      if (!runSize) return 0;
      const CilClearStateFill fill = {device, companion, 0, 0, 0, 0, nullptr};
      const HRESULT status = cilFillClearState(0, runStart, runSize, &fill);
      runSize = 0;
      return status < 0 ? kFail : 0;
    };
    for (int32_t ty = inner.top / h; ty < inner.bottom / h; ++ty)
      for (int32_t tx = inner.left / w; tx < inner.right / w; ++tx) {
        // This comes to 32 bytes per tile. With 10 tiles per row, row 2 and column 3 give 23 * 32
        // = 736, and the next column gives 768, which extends the run. A new row starts a new run
        // unless the tiles span the full pitch.
        const uint32_t offset = (static_cast<uint32_t>(ty) * perRow + static_cast<uint32_t>(tx)) * 16384 / 512;
        if (runSize && runStart + runSize == offset) {
          runSize += 32;
          continue;
        }
        if (flush() < 0) return kFail;
        runStart = offset;
        runSize = 32;
      }
    // The last run is still waiting when the loops end.
    if (flush() < 0) return kFail;
  }
  std::memcpy(record.clearValues, d->packedColors[0], sizeof(record.clearValues));
  record.clearFormat = v->format;
  markFastCleared(record);
  return 0;
}

// ------------------------------------------------------------ binding fast-cleared targets

void cilBindColorFastClear(const CilColorFastClearBinding* b) {
  if (!b || !b->device || !b->view || !b->view->resource || !b->cursor || b->target >= 8) return;
  CilDevice* device = b->device;
  const CilViewDesc* v = b->view;
  const uint32_t t = b->target;
  uint32_t** at = b->cursor;
  CilResource* r = v->resource;
  const CilSubresource* sub = subOf(r, v->subresource);
  CilResource* aux = r->colourGroup ? r->colourGroup->samples : nullptr;
  // A subresource without a companion of its own defers to the second plane's records.
  CilResource* records = (sub && !(sub->flags & kCilSubCompanion) && aux) ? aux : r;
  uint32_t held = 0, total = 0;
  bool sameValue = true;
  uint32_t value[4] = {};
  forEachSlice(records, v, [&](CilSubresource*, CilSliceRecord& rec, uint32_t) {
    ++total;
    if (!(rec.clearFlags & kCilSliceFastClear)) return;
    if (!held) std::memcpy(value, rec.clearValues, sizeof(value));
    else if (std::memcmp(value, rec.clearValues, sizeof(value)) != 0) sameValue = false;
    ++held;
  });
  // The enable covers the whole target, so the slices of the view must all be marked and share one
  // value.
  const bool uniform = held && held == total && sameValue;
  // Mixed slices are expanded first, because the enable is then loaded as zero and a draw would no
  // longer see their clear values.
  if (held && !uniform) {
    CilMultiTargetResolve request = {};
    request.code = isPaired(r) ? 0x108u + ((sub && (sub->flags & 0x8)) ? 0x40u : 0x80u) : 0x148u;
    request.views[0] = v;
    cilResolveColorTargets(device, &request, at);
  }
  put(at, 0x250059a5 + 4 * t);
  // The value is followed by its mask, 0x40000 being the same bit 18.
  put(at, uniform ? 1u << 18 : 0u);
  put(at, 0x40000);
  // The enables of targets 0 and 1 keep the register's bit as it was written.
  if (t < 2) device->fastClearEnables[t] = uniform ? 1u << 18 : 0u;
  if (!uniform) return;
  put(at, 0x25035924 + 16 * t);
  for (uint32_t word : value) put(at, word);
  // Removing the expanded mark makes the slices count as pending again now that the target is
  // bound with its clear enabled.
  auto unexpand = [&](CilResource* target) {
    forEachSlice(target, v, [&](CilSubresource*, CilSliceRecord& rec, uint32_t) { rec.clearFlags &= ~kCilSliceExpanded; });
  };
  unexpand(r);
  if (aux) unexpand(aux);
  cilSyncCompanions(device, r, v->subresource, 0, at);
}

void cilBindDepthStencilFastClear(CilDevice* device, const CilViewDesc* v, uint32_t** at) {
  if (!device || !v || !v->resource || !at) return;
  CilResource* depthRes = v->resource;
  // Null for a resource without depth, such as a separate stencil surface; the depth steps below
  // then drop out.
  CilResource* depth = (depthRes->usage & kCilUsageDepth) ? shadowOf(depthRes) : nullptr;
  CilResource* stencilRes = stencilOf(depthRes);
  CilResource* stencil = stencilRes ? shadowOf(stencilRes) : nullptr;
  const bool zAuto = device->settings.ZTGDW_ZAutoClear != 0;
  const bool sAuto = device->settings.ZTGDW_SAutoClear != 0;
  const uint32_t levels = depthRes->mipLevels ? depthRes->mipLevels : 1;
  auto sliceIndex = [&](uint32_t s) { return v->dimension == 4 ? v->subresource : v->subresource + s * levels; };
  // Returns null for an absent surface, subresource or slice. A slice count of zero is treated as
  // one.
  auto recordOf = [&](CilResource* surface, uint32_t s) -> CilSliceRecord* {
    CilSubresource* sub = subOf(surface, sliceIndex(s));
    if (!sub || !sub->slices) return nullptr;
    const uint32_t i = v->dimension == 4 ? v->firstSlice + s : 0;
    return i < (sub->sliceCount ? sub->sliceCount : 1) ? &sub->slices[i] : nullptr;
  };
  auto unexpandedAt = [&](CilResource* surface, uint32_t s) {
    const CilSliceRecord* rec = recordOf(surface, s);
    return rec && (rec->clearFlags & kCilSliceFastClear) && !(rec->clearFlags & kCilSliceExpanded);
  };
  // Slices whose fast clears disagree are expanded one by one.
  auto expandMixed = [&](CilResource* surface) {
    // Comparing the first word is enough, as a depth or stencil clear stores the same word four
    // times.
    if (!surface) return;
    uint32_t held = 0, total = 0, firstWord = 0;
    bool same = true;
    forEachSlice(surface, v, [&](CilSubresource*, CilSliceRecord& rec, uint32_t) {
      ++total;
      if (!(rec.clearFlags & kCilSliceFastClear)) return;
      if (!held) firstWord = rec.clearValues[0];
      else if (rec.clearValues[0] != firstWord) same = false;
      ++held;
    });
    if (!held || (held == total && same)) return;
    const uint32_t count = v->dimension == 5 ? v->sliceCount * 6 : v->sliceCount;
    for (uint32_t s = 0; s < count; ++s) {
      CilResolveRequest request = {};
      // Both planes are expanded together where both are pending, giving 0x130; depth alone gives
      // 0x110 and stencil alone 0x120.
      request.code = 0x100 | (unexpandedAt(depth, s) ? 0x10u : 0u) | (unexpandedAt(stencil, s) ? 0x20u : 0u);
      request.resource = depthRes;
      request.subresource = sliceIndex(s);
      cilResolveDepthSubresource(device, &request, at);
    }
  };
  if (zAuto) expandMixed(depth);
  if (sAuto) expandMixed(stencil);

  uint32_t value = 0, mask = 0;
  // Read after the mixed slices have been dealt with, so the flags below reflect what the
  // expansion left. Slice 0 stands for the whole view.
  const CilSliceRecord* depthRec = depth ? recordOf(depth, 0) : nullptr;
  const CilSliceRecord* stencilRec = stencil ? recordOf(stencil, 0) : nullptr;
  const bool depthFlag = zAuto && depthRec && (depthRec->clearFlags & kCilSliceFastClear);
  const bool stencilFlag = sAuto && stencilRec && (stencilRec->clearFlags & kCilSliceFastClear);
  // The mask names the bits that the packet may change. A plane that is absent or switched off
  // stays out of it, and its enable is left alone.
  if (zAuto && depth) {
    value |= depthFlag ? 0x10u : 0u;
    mask |= 0x10;
  }
  if (sAuto && stencil) {
    value |= stencilFlag ? 0x20u : 0u;
    mask |= 0x20;
  }
  auto unexpand = [&](CilResource* surface) {
    forEachSlice(surface, v, [&](CilSubresource*, CilSliceRecord& rec, uint32_t) { rec.clearFlags &= ~kCilSliceExpanded; });
  };
  if (stencilFlag) {
    // Stencil 0x80 together with both enables gives value 0x8030 and mask 0xFF30.
    value |= (stencilRec->clearValues[0] & 0xFF) << 8;
    mask |= 0xFF00;
    cilSyncCompanions(device, stencil, v->subresource, 0, at);
    unexpand(stencil);
  }
  if (mask) {
    cilEmitPendingSync(device, at);
    put(at, 0x54001808);
    put(at, 0x54001c03);
    put(at, 0x25001c11);
    put(at, value);
    put(at, mask);
    if (depthFlag) {
      // Only the low half is sent for 16-bit depth, undoing the doubling done when the clear was
      // recorded.
      put(at, 0x25001c14);
      put(at, depth->bitsPerElement == 16 ? depthRec->clearValues[0] & 0xFFFF : depthRec->clearValues[0]);
    }
    put(at, 0x54001c04);
  }
  const CilSubresource* depthSub = depth ? subOf(depth, v->subresource) : nullptr;
  // Companions are synchronised for a hierarchical subresource even without a fast clear, but the
  // expanded marks are removed only with one.
  if (depthFlag || (depthSub && (depthSub->flags & kSubHierarchical))) {
    cilSyncCompanions(device, depth, v->subresource, 0, at);
    if (depthFlag) unexpand(depth);
  }
}

// ------------------------------------------------------------ reads of fast-cleared views

HRESULT cilPrepareResourceForUse(CilDevice* device, const CilViewDesc* v, uint32_t** at) {
  // This is E_INVALIDARG. A null `at` is allowed and merely skips the slot binding at the end.
  if (!device || !v || !v->resource) return static_cast<HRESULT>(0x80070057);
  CilResource* r = v->resource;
  const bool secondPlane = v->words[0] & kViewSecondPlane;
  CilResource* records = r;
  if (secondPlane) {
    CilResource* plane = secondPlaneOf(r);
    if (plane) records = plane;
  }
  bool any = false;
  forEachSlice(records, v, [&](CilSubresource*, CilSliceRecord& rec, uint32_t) {
    if (rec.clearFlags & kCilSliceFastClear) any = true;
  });
  const bool paired = isPaired(r);
  // A paired resource is resolved whether or not a slice is marked; an unpaired one needs a marked
  // slice.
  if (any || paired) {
    // The base picks the plane and the additions pick the usage: a paired depth surface read
    // through its first plane gives 64 + 2 = 66, a paired colour one through its second 128 + 1 =
    // 129.
    uint32_t code = secondPlane ? 128 : 64;
    if (paired) {
      if (r->usage & kCilUsageColour) code += 1;
      else if (!secondPlane && (r->usage & kCilUsageDepth)) code += 2;
      else if (!secondPlane && (r->usage & kCilUsageStencil)) code += 4;
    }
    CilViewResolveRequest request = {code, v};
    cilResolveViewSubresources(device, &request);
  }
  if (class14(device) && (r->usage & kCilUsageDepth) && at && *at) {
    // The slot is bound for the plane being read, falling back to the resource itself when there
    // is no second plane.
    CilResource* surface = secondPlane && secondPlaneOf(r) ? secondPlaneOf(r) : r;
    const CilSubresource* sub = subOf(surface, v->subresource);
    if (sub && (sub->flags & kSubHierarchical)) cilBindSurfaceSlot(device, surface, v->subresource, 0, at);
  }
  return 0;
}

}  // namespace zticd
