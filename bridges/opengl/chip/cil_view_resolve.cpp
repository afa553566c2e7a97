// View resolves, the multi-target colour resolve and the edge margins of
// rounded-up levels.
#include "chip/cil_view_resolve.h"

#include "chip/cil_blt.h"
#include "chip/cil_companions.h"
#include "chip/cil_packet_builders.h"
#include "chip/cil_resolve.h"

namespace zticd {

namespace {

// These values repeat bits that other code writes: 0x2 is the layout bit cil_views.cpp tests as
// kPaired, so the two must change together.
constexpr uint32_t kLayoutPaired = 0x2;
// Bit 14 of a view's word 0. cilBuildShaderResourceView sets it when it puts the address of the
// sample plane in the view in place of the resource's own.
constexpr uint32_t kViewSecondPlane = 0x4000;
constexpr uint32_t kViewCube = 5;
constexpr uint32_t kViewVolume = 4;
constexpr uint32_t kSubSingle = 0x8;
constexpr uint32_t kSubAuxPending = 0x10;
constexpr uint32_t kSubFirstResolved = 0x20;
constexpr uint32_t kSubSecondResolved = 0x40;
constexpr uint64_t kBltNoClip = 0x2;

inline void put(uint32_t** cursor, uint32_t word) { *(*cursor)++ = word; }
uint32_t engineMode(const CilDevice* device) {
  const uint32_t f = device->clientKind;
  return (f == 0x40000 || f == 0x90000 || f == 0x90001) ? 52 : 53;
}

// Returns null for a missing resource, a missing array or an index past the end, so callers can
// walk computed indices and skip the ones that don't exist.
CilSubresource* subOf(const CilResource* r, uint32_t n) {
  return r && r->subresources && n < r->subresourceCount ? &r->subresources[n] : nullptr;
}
CilSliceRecord* sliceOf(const CilResource* r, uint32_t n, uint32_t slice) {
  // A slice count of 0 is read as 1, so slice 0 stays reachable on a subresource whose count was
  // left unset.
  CilSubresource* s = subOf(r, n);
  return s && s->slices && slice < (s->sliceCount ? s->sliceCount : 1) ? &s->slices[slice] : nullptr;
}
bool needsExpansion(const CilSliceRecord* c) {
  // A slice needs work only while it is fast-cleared and not yet marked expanded. Setting the
  // expanded bit is therefore what stops the same slice from being expanded twice.
  return c && (c->clearFlags & kCilSliceFastClear) && !(c->clearFlags & kCilSliceExpanded);
}
// The second plane of a paired resource.
CilResource* secondPlaneOf(const CilResource* r) {
  // The colour group wins over the depth group, and the result is null when the resource has
  // neither.
  if (r->colourGroup) return r->colourGroup->samples;
  return r->depthGroup ? r->depthGroup->samples : nullptr;
}

// Marks one plane of a target's slice as the single-target colour resolve
// does.
void markPlane(uint32_t code, bool second, bool singleTest, uint32_t* subFlags, uint32_t resolvedBit,
               CilSliceRecord* c, uint32_t* expand, uint32_t* marker) {
  // This branch handles planes that are unpaired, excluded by singleTest or already resolved:
  // expansion and marking each need their own bit in code. The other branch, a first resolve of a
  // paired plane, sets the marker whatever those bits say.
  if (!second || singleTest || (*subFlags & resolvedBit)) {
    if ((code & kCilResolveExpandSlices) && needsExpansion(c)) {
      *expand = 1;
      c->clearFlags |= kCilSliceExpanded;
    }
    // Only a paired plane that isn't resolved yet raises the marker, so a repeated call with the
    // same code leaves it at 0.
    if ((code & kCilResolveMarkResolved) && second && !(*subFlags & resolvedBit)) {
      *marker = 1;
      *subFlags |= resolvedBit;
    }
  } else {
    *subFlags |= resolvedBit;
    *marker = 1;
    // The marker is raised for this plane anyway, so a pending fast clear is recorded as expanded
    // without setting expand.
    if (c && (c->clearFlags & kCilSliceFastClear)) c->clearFlags |= kCilSliceExpanded;
  }
}

// Subresource and depth slice of array slice i of a view.
void targetOf(const CilViewDesc* v, uint32_t i, uint32_t* n, uint32_t* slice) {
  // Depth slices of a volume share one subresource, while array slices lie mipLevels subresources
  // apart. With 10 levels, subresource 3 and i = 2, a volume gives subresource 3 and slice
  // firstSlice + 2; an array gives subresource 23 and slice firstSlice.
  if (v->dimension == kViewVolume) {
    *n = v->subresource;
    *slice = v->firstSlice + i;
  } else {
    *n = v->resource->mipLevels * i + v->subresource;
    *slice = v->firstSlice;
  }
}

// Storage size of a level whose edge has to be padded, or 0 when no padding applies. 3 becomes 4
// and 13 becomes 16, while 1, 2, 4 and 8 give 0.
uint32_t paddedSize(uint32_t size) {
  if (size == 3) return 4;
  if (size > 4 && (size & 7)) return (size + 7) & ~7u;
  return 0;
}

}  // namespace

// Walks each array slice and level of the view and hands those with pending work to the colour or
// depth resolve. The request is also an output: the expansion bits added to its code stay set for
// later subresources and for the caller.
int cilResolveViewSubresources(CilDevice* device, CilViewResolveRequest* request) {
  if (!device || !request || !request->view || !request->view->resource) return 0;
  const CilViewDesc* v = request->view;
  CilResource* r = v->resource;
  // Clear state is read from the plane the view samples, but the resolve calls below still receive
  // the owning resource.
  const CilResource* p = (v->words[0] & kViewSecondPlane) ? secondPlaneOf(r) : r;
  if (!p) return 0;
  const bool paired = r->layout & kLayoutPaired;
  // A cube view counts whole cubes, so two cubes cover 12 array slices.
  const uint32_t slices = v->sliceCount * (v->dimension == kViewCube ? 6 : 1);
  for (uint32_t s = 0; s < slices; ++s)
    for (uint32_t m = 0; m < v->mipCount; ++m) {
      const uint32_t n = r->mipLevels * s + v->subresource + m;
      const CilSubresource* ps = subOf(p, n);
      const CilSubresource* rs = subOf(r, n);
      if (!ps || !rs || !ps->slices) continue;
      for (uint32_t d = 0; d < (ps->sliceCount ? ps->sliceCount : 1); ++d) {
        // A paired resource also needs work when a requested plane lacks its resolved flag, even
        // if no slice has a fast clear pending. The flags are read again for each slice, so
        // changes made by an earlier resolve count.
        const bool planes = paired && (((request->code & kCilResolveFirstPlane) && !(rs->flags & kSubFirstResolved)) ||
                                       ((request->code & kCilResolveSecondPlane) && !(rs->flags & kSubSecondResolved)));
        if (!needsExpansion(&ps->slices[d]) && !planes) continue;
        CilResolveRequest q = {request->code, r, n, nullptr};
        // Usage picks the path in the order colour, depth, stencil. A resource with both depth and
        // stencil usage takes the depth branch and gets only the depth expansion bit here.
        if (r->usage & kCilUsageColour) {
          request->code |= kCilResolveExpandSlices;
          q.code = request->code;
          cilResolveColorSubresource(device, &q, nullptr);
        } else if (r->usage & kCilUsageDepth) {
          request->code |= kCilResolveExpandDepth;
          q.code = request->code;
          cilResolveDepthSubresource(device, &q, nullptr);
        } else if (r->usage & kCilUsageStencil) {
          request->code |= kCilResolveExpandStencil;
          q.code = request->code;
          cilResolveDepthSubresource(device, &q, nullptr);
        }
      }
    }
  return 0;
}

// Works in two passes: the first marks slices and emits packets for those with work, the second
// drops the clear state when the targets are about to be overwritten. Packets are written straight
// at the cursor, so the flags change while the commands are being built.
int cilResolveColorTargets(CilDevice* device, const CilMultiTargetResolve* request, uint32_t** cursor) {
  if (!device || !request || !cursor || !*cursor) return static_cast<HRESULT>(0x80070057u);
  const CilViewDesc* first = nullptr;
  for (const CilViewDesc* v : request->views)
    if (v && v->resource && !first) first = v;
  if (!first) return 0;
  const uint32_t code = request->code;
  const bool bit9 = code & kCilResolveAuxPending;
  // The first filled slot decides pairing, sample pattern, surface size and slice count for the
  // whole pass, so the other targets have to agree with it.
  CilResource* r0 = first->resource;
  const bool second = r0->layout & kLayoutPaired;
  const bool single = r0->subresources && (r0->subresources[0].flags & kSubSingle);
  const uint32_t mode = r0->colourGroup ? r0->colourGroup->samplePattern : 0;
  bool started = false;

  CilTargetSet set = {};
  for (uint32_t k = 0; k < 8; ++k) set.views[k] = request->views[k] && request->views[k]->resource ? request->views[k] : nullptr;
  for (uint32_t i = 0; i < first->sliceCount; ++i) {
    uint32_t expand = 0, firstMark = 0, secondMark = 0;
    for (const CilViewDesc* v : set.views) {
      if (!v) continue;
      uint32_t n = 0, slice = 0;
      targetOf(v, i, &n, &slice);
      CilSubresource* s = subOf(v->resource, n);
      if (!s) continue;
      CilSliceRecord* c = sliceOf(v->resource, n, slice);
      CilSliceRecord* a = second ? sliceOf(secondPlaneOf(v->resource), n, slice) : nullptr;
      if (code & kCilResolveFirstPlane) markPlane(code, second, single, &s->flags, kSubFirstResolved, c, &expand, &firstMark);
      // The single test is inverted for the second plane, so exactly one of the two planes takes
      // the unconditional first-resolve path on a paired target that is still unresolved.
      if (code & kCilResolveSecondPlane)
        markPlane(code, second, !single, &s->flags, kSubSecondResolved, a, &expand, &secondMark);
      if (bit9) s->flags &= ~kSubAuxPending;
    }
    // One target with work is enough to emit the slice for all of them. With the aux-pending bit
    // in code, each slice is emitted.
    if (!(expand || firstMark || secondMark || bit9)) continue;
    // The setup is held back until the first slice that needs work, and is written once. This is
    // what leaves the cursor untouched when there is nothing to do.
    if (!started) {
      started = true;
      for (const CilViewDesc* v : set.views)
        if (v) cilSyncCompanions(device, v->resource, v->subresource, 1, cursor);
      put(cursor, 0x24000000);
      put(cursor, engineMode(device));
      const CilDepthStencilOverride override = {second ? 1u : 0u, mode};
      cilEmitDepthStencilOverride(device, &override, cursor);
      const CilSubresource* s0 = subOf(r0, first->subresource);
      const uint32_t w = s0 ? s0->width : 0, h = s0 ? s0->height : 0;
      put(cursor, 0x24001408);
      // Height goes in the upper half and width in the lower: 1024 by 768 gives 0x03000400.
      put(cursor, ((h << 16) & 0x1FFFFFFF) | (w & 0x1FFF));
    }
    // cilEmitColorTargets has to run first, because its result is an argument of the clear pass
    // below.
    set.slice = i;
    const bool border = cilEmitColorTargets(device, &set, cursor);
    if (expand || firstMark || secondMark)
      cilEmitClearPassSelect(device, second ? 1 : 0, mode, expand, firstMark, secondMark, border ? 1 : 0, cursor);
    if (bit9) {
      put(cursor, 0x54005840);
      put(cursor, device->caps && (device->caps->flags & 0x300) ? 0x2400581C : 0);
      put(cursor, 0);
    }
  }
  // The closing sync and mode restore pair with the setup above, so they are skipped when it was.
  if (started) {
    cilEmitSyncByFlags(device, 12, cursor);
    cilEmitRestoreDefaultMode(device, cursor);
  }
  // Runs even if no packet was written: the coming write makes the old clear state of both planes
  // meaningless, and each target is recorded as written.
  if (code & kCilResolveForWrite) {
    for (uint32_t i = 0; i < first->sliceCount; ++i)
      for (const CilViewDesc* v : set.views) {
        if (!v) continue;
        uint32_t n = 0, slice = 0;
        targetOf(v, i, &n, &slice);
        if (CilSliceRecord* c = sliceOf(v->resource, n, slice)) c->clearFlags &= ~(kCilSliceFastClear | kCilSliceExpanded);
        if (CilSliceRecord* a = second ? sliceOf(secondPlaneOf(v->resource), n, slice) : nullptr)
          a->clearFlags &= ~(kCilSliceFastClear | kCilSliceExpanded);
        cilMarkResourceWritten(v->resource, n, device);
      }
  }
  return 0;
}

// Copies the last valid column and row to the outermost column and row of the padded size. A 5 by
// 6 level pads to 8 by 8, so column 4 goes to column 7, then row 5 goes to row 7.
int cilPadSubresourceEdges(CilDevice* device, const CilViewDesc* view) {
  if (!device || !view || !view->resource) return static_cast<HRESULT>(0x80070057u);
  CilResource* r = view->resource;
  const CilSubresource* s = subOf(r, view->subresource);
  if (!s) return static_cast<HRESULT>(0x80070057u);
  const uint32_t w = s->width, h = s->height;
  const uint32_t wp = paddedSize(w), hp = paddedSize(h);
  const bool volume = r->dimension == kCilDimVolume;
  CilBltDesc d = {};
  d.source = d.target = r;
  d.flags = kBltNoClip;
  const int32_t front = volume ? static_cast<int32_t>(view->firstSlice) : 0;
  const int32_t back = volume ? static_cast<int32_t>(view->firstSlice + view->sliceCount) : 1;
  int status = 0;
  // Blits the current boxes on each slice of the view. A volume needs one call, since front and
  // back span its slices; an array needs one call per subresource. A failure doesn't stop the
  // remaining copies, and the first failing status is the one returned.
  auto run = [&] {
    if (volume) {
      d.sourceSubresource = d.targetSubresource = view->subresource;
      const int result = cilBltSubresourceRegion(&d, device);
      if (result < 0 && status >= 0) status = result;
      return;
    }
    for (uint32_t k = 0; k < view->sliceCount; ++k) {
      d.sourceSubresource = d.targetSubresource = view->subresource + k * r->mipLevels;
      const int result = cilBlt(device, &d);
      if (result < 0 && status >= 0) status = result;
    }
  };
  const int32_t iw = static_cast<int32_t>(w), ih = static_cast<int32_t>(h);
  const int32_t iwp = static_cast<int32_t>(wp), ihp = static_cast<int32_t>(hp);
  if (wp) {
    const int32_t rows = hp ? ihp : ih;
    d.sourceBox = {iw - 1, 0, iw, rows, front, back};
    d.targetBox = {iwp - 1, 0, iwp, rows, front, back};
    run();
  }
  // Has to follow the column copy: the row is read at the padded width, so its last texel is the
  // one just written there, and the corner receives the level's last texel.
  if (hp) {
    const int32_t columns = wp ? iwp : iw;
    d.sourceBox = {0, ih - 1, columns, ih, front, back};
    d.targetBox = {0, ihp - 1, columns, ihp, front, back};
    run();
  }
  return status;
}

}  // namespace zticd
