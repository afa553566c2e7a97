// Compression resolve: what a subresource needs before a read or a write,
// the colour resolve (fast clears expanded, planes marked resolved) and the
// depth-stencil resolve (fast clears expanded, multisample planes resolved
// into their shadows by the 3D-engine blit).
#include "chip/cil_resolve.h"

#include <initializer_list>

#include "chip/cil_companions.h"
#include "cil/cil_neighbours.h"
#include "chip/cil_packet_builders.h"
#include "cil/cil_packets.h"
#include "chip/cil_resource_update.h"
#include "chip/cil_surface_slots.h"
#include "cil/cm_context.h"

namespace zticd {

namespace {

constexpr HRESULT kInvalidArg = static_cast<HRESULT>(0x80070057u);
constexpr HRESULT kFail = static_cast<HRESULT>(0x80004005u);
// The gate of cilResolveSubresource: a resource without this state bit returns 0 there before any
// flag is looked at.
constexpr uint32_t kStateGpuWritten = 0x20000000;
constexpr uint32_t kPaired = 0x2;         // layout: second plane or shadow in a linked resource
constexpr uint32_t kShadowExpand = 0x80000;
constexpr uint32_t kSubCompressedData = 0x2;
constexpr uint32_t kSubSingle = 0x8;
constexpr uint32_t kSubAuxPending = 0x10;
constexpr uint32_t kSubFirstResolved = 0x20;
constexpr uint32_t kSubSecondResolved = 0x40;
constexpr uint32_t kSubShadowStale = 0x200000;
constexpr uint32_t kTagCopyKind = 0x0A;

inline void put(uint32_t** cursor, uint32_t word) { *(*cursor)++ = word; }
bool isClass14(const CilDevice* device) { return cilChipClassOf(device) == kCilChipClass14; }
uint32_t engineMode(const CilDevice* device) {
  const uint32_t f = device->clientKind;
  return (f == 0x40000 || f == 0x90000 || f == 0x90001) ? 52 : 53;
}

// Null for a null resource, a missing subresource array or an index past the end, so callers need
// just one null test.
CilSubresource* subOf(CilResource* r, uint32_t n) {
  return r && r->subresources && n < r->subresourceCount ? &r->subresources[n] : nullptr;
}
CilSliceRecord* firstSlice(CilResource* r, uint32_t n) {
  CilSubresource* s = subOf(r, n);
  return s ? s->slices : nullptr;
}
// True for a fast clear that has not been expanded yet. The expanded bit keeps a second read from
// expanding the same slice again; a null record counts as nothing to do.
bool needsExpansion(const CilSliceRecord* c) {
  return c && (c->clearFlags & kCilSliceFastClear) && !(c->clearFlags & kCilSliceExpanded);
}
// Height or y goes in bits 16-28, width or x in bits 0-12. A height of 1080 and a width of 1920
// give 0x04380780. Values above 8191 lose their upper bits.
uint32_t extentWord(uint32_t height, uint32_t width) { return (height & 0x1FFF) << 16 | (width & 0x1FFF); }

// Command space of a resolve: the caller's cursor, or space of its own.
struct Space {
  // The write position in reserved space. It moves with each word, while start stays put so that
  // commit can measure the difference.
  uint32_t* own = nullptr;
  uint32_t* start = nullptr;
  // The emitters write and advance through this pointer. After reserve it points at own in the
  // same object, so a Space must not be copied once it has been reserved: the copy would keep
  // advancing the original.
  uint32_t** at = nullptr;
  bool reserved = false;
};

// Takes room for at most the given number of dwords. On failure nothing has been written and at is
// unchanged, so the caller must leave without a commit.
HRESULT reserve(CilDevice* device, uint32_t dwords, Space* space) {
  CmSpaceRequest request = {0, dwords, 32, 64, &space->own, {0, 0}};
  if (!device->cmContext || cmReserveSpace(device->cmContext, &request) < 0 || !space->own) return kFail;
  space->start = space->own;
  space->at = &space->own;
  space->reserved = true;
  // Written after start was taken, so the flush uses up part of the reserved dwords and is counted
  // by commit.
  if (device->settings.ZTGDW_FlushPipePerDraw) cilEmitPipelineFlush(device, space->at);
  return 0;
}

// Call it just after a successful reserve. The pointer difference is in dwords: 64 bytes written
// commit 16.
void commit(CilDevice* device, Space* space) {
  CmSpaceRequest done = {0, static_cast<uint32_t>(space->own - space->start), 0, 0, nullptr, {0, 0}};
  cmCommitSpace(device->cmContext, &done);
}

// The same subresource's compression tags copied from the first half of the
// compression record's allocation into its second half.
void copyTags(CilDevice* device, CilResource* r, uint32_t n, uint32_t depth, uint32_t** cursor) {
  CilAllocRecord* tags = r->colourGroup ? r->colourGroup->autoClear : nullptr;
  if (!tags || !tags->entries) return;
  const CilTableEntry& e = tags->entries[n];
  CilUpdateRequest copy = {};
  copy.target = tags;
  // The second half mirrors the layout of the first. In an allocation of 0x20000 bytes, an entry
  // at 0x300 is copied to 0x10300.
  copy.targetOffset = e.offset + tags->size / 2;
  copy.flags = kTagCopyKind;
  copy.staging = tags;
  copy.sourceOffset = e.offset;
  // One copy covers the subresource's slices together: an entry size of 0x100 with 6 slices copies
  // 0x600 bytes.
  copy.byteCount = e.size * depth;
  cilUpdateResourceData(&copy, device, cursor);
}

// Marks one plane of slice i; returns the plane's marker.
void markPlane(uint32_t code, bool second, bool singleTest, uint32_t* subFlags, uint32_t resolvedBit,
               CilSliceRecord* c, uint32_t* expand, uint32_t* marker) {
  // This branch takes an unpaired resource, the plane picked by singleTest, and a plane already
  // marked resolved. Here a pending fast clear asks for an expansion, and a marker is given just
  // when the code requests it and the paired plane is still unmarked.
  if (!second || singleTest || (*subFlags & resolvedBit)) {
    if ((code & kCilResolveExpandSlices) && needsExpansion(c)) {
      *expand = 1;
      c->clearFlags |= kCilSliceExpanded;
    }
    if ((code & kCilResolveMarkResolved) && second && !(*subFlags & resolvedBit)) {
      *marker = 1;
      *subFlags |= resolvedBit;
    }
  } else {
    *subFlags |= resolvedBit;
    *marker = 1;
    // Resolving the plane takes care of its fast clear too, so the slice is recorded as expanded
    // without setting expand.
    if (c && (c->clearFlags & kCilSliceFastClear)) c->clearFlags |= kCilSliceExpanded;
  }
}

}  // namespace

// Builds the resolve code from the resource's flags and hands it to the colour or depth-stencil
// resolve. A null cursor goes along, so those reserve, commit and submit their own commands.
HRESULT cilResolveSubresource(CilDevice* device, CilResource* r, uint32_t n, uint32_t write) {
  if (!r) return kInvalidArg;
  if (!(r->state & kStateGpuWritten)) return 0;
  CilSubresource* s = subOf(r, n);
  uint32_t code = kCilResolveFirstPlane;
  if (r->dimension != kCilDimVolume) {
    // Outside volumes the first slice's record decides for the whole subresource; a volume goes by
    // the subresource's compressed-data flag instead.
    CilSliceRecord* c = firstSlice(r, n);
    // This replaces the starting code, whereas the depth, stencil and paired cases below add their
    // bits to it.
    if (r->colourGroup && needsExpansion(c)) code = 0x48;
    if ((r->usage & kCilUsageDepth) && needsExpansion(c)) code |= kCilResolveExpandDepth;
    if (r->depthGroup && (r->layout & kShadowExpand)) {
      // A stencil resource is checked itself; a depth resource is checked through the stencil
      // resource linked in its group.
      CilResource* t = (r->usage & kCilUsageStencil) ? r : (r->usage & kCilUsageDepth) ? r->depthGroup->stencil : nullptr;
      if (t && needsExpansion(firstSlice(t, n))) code |= kCilResolveExpandStencil;
    }
    if ((r->layout & kPaired) && s && !(s->flags & kSubFirstResolved)) code |= r->colourGroup ? 0x1 : 0x6;
  } else if (r->colourGroup && s && (s->flags & kSubCompressedData)) {
    code = 0x48;
  }
  if (write) code |= kCilResolveForWrite;
  // For a read, none of the low six bits set means there is nothing to resolve. A write goes on
  // regardless, because the resolve functions also reset the clear flags and mark the resource
  // written.
  if (!(code & 0x3F) && !write) return 0;
  CilResolveRequest request = {code, r, n, nullptr};
  if (r->usage & kCilUsageColour) return cilResolveColorSubresource(device, &request, nullptr);
  if (r->usage & (kCilUsageDepth | kCilUsageStencil)) return cilResolveDepthSubresource(device, &request, nullptr);
  return 0;
}

// Walks the slices, updates their flags and records commands just for slices that need them. With
// a caller's cursor the words go into the caller's space, which must have room; committing and
// submitting are then left to the caller.
HRESULT cilResolveColorSubresource(CilDevice* device, CilResolveRequest* request, uint32_t** cursor) {
  CilResource* r = request->resource;
  const uint32_t n = request->subresource;
  CilSubresource* s = subOf(r, n);
  if (!s) return 0;
  const uint32_t code = request->code;
  const bool second = r->layout & kPaired;
  CilResource* aux = r->colourGroup ? r->colourGroup->samples : nullptr;
  CilSliceRecord* a = second ? firstSlice(aux, n) : nullptr;
  const bool bit9 = code & kCilResolveAuxPending;
  const bool single = s->flags & kSubSingle;
  const uint32_t mode = r->colourGroup ? r->colourGroup->samplePattern : 0;
  // A slice count of 0 still gets one pass.
  const uint32_t depth = s->sliceCount ? s->sliceCount : 1;
  Space space;
  space.at = cursor;
  bool started = false;

  for (uint32_t i = 0; i < depth; ++i) {
    CilSliceRecord* c = s->slices ? &s->slices[i] : nullptr;
    uint32_t expand = 0, first = 0, secondMark = 0;
    // The first plane passes single and the second passes its opposite, so for a paired
    // subresource exactly one of the two is sent down markPlane's expansion branch by this
    // argument.
    if (code & kCilResolveFirstPlane) markPlane(code, second, single, &s->flags, kSubFirstResolved, c, &expand, &first);
    if (code & kCilResolveSecondPlane)
      markPlane(code, second, !single, &s->flags, kSubSecondResolved, a, &expand, &secondMark);
    if (bit9) s->flags &= ~kSubAuxPending;
    if (expand || first || secondMark || bit9) {
      // The setup is recorded once, at the first slice with work. If no slice has any, no space is
      // reserved and nothing is submitted.
      if (!started) {
        started = true;
        if (!cursor) {
          // Held while commands are being recorded; the failure path and the path after the commit
          // both make the matching call with 0.
          cilAdjustUseCount(r, 1);
          // One slice with neither flag set reserves 368 + 14 * 4 = 424 dwords; six slices with
          // single set reserve 368 + 15 * 4 * 6 = 728.
          if (reserve(device, (bit9 ? 3 : 0) + 368 + ((single ? 1 : 0) + 14) * 4 * depth, &space) < 0) {
            cilAdjustUseCount(r, 0);
            return kFail;
          }
        } else if (r->colourGroup && r->colourGroup->autoClear && r->colourGroup->autoClear->entries &&
                   !(code & kCilResolveRect)) {
          // The tag copy is recorded ahead of the resolve commands, so it is taken before they
          // run. A rectangle resolve or one in its own space skips it.
          cilEmitPipelineDrain(device, 1, cursor);
          copyTags(device, r, n, depth, cursor);
        }
        uint32_t** at = space.at;
        cilSyncCompanions(device, r, n, 1, at);
        put(at, 0x24000000);
        put(at, engineMode(device));
        const CilDepthStencilOverride override = {second ? 1u : 0u, mode};
        cilEmitDepthStencilOverride(device, &override, at);
        if ((code & kCilResolveRect) && request->rect) {
          const CilRect& q = *request->rect;
          put(at, 0x24011404);
          // Origin first, then size. Left 16, top 32, right 80, bottom 96 give 0x00200010 and
          // 0x00400040.
          put(at, extentWord(static_cast<uint32_t>(q.top), static_cast<uint32_t>(q.left)));
          put(at, extentWord(static_cast<uint32_t>(q.bottom - q.top), static_cast<uint32_t>(q.right - q.left)));
        } else {
          put(at, 0x24001408);
          put(at, extentWord(s->height, s->width));
        }
      }
      uint32_t** at = space.at;
      const CilColorTargetRecord target = {r, n, i, second ? aux : nullptr, n};
      cilEmitColorTarget0(device, &target, at);
      if (expand || first || secondMark)
        cilEmitClearPassSelect(device, second ? 1 : 0, mode, expand, first, secondMark, single ? 1 : 0, at);
      if (bit9) {
        put(at, 0x54005840);
        const bool caps = device->caps && (device->caps->flags & 0x300);
        put(at, caps ? 0x2400581C : 0);
        put(at, 0);
      }
    }
    if (code & kCilResolveForWrite) {
      // New contents replace the clear, so both bits go, including an expanded bit set earlier in
      // this pass. This also happens for slices that needed no command.
      if (c) c->clearFlags &= ~(kCilSliceFastClear | kCilSliceExpanded);
      if (a) a->clearFlags &= ~(kCilSliceFastClear | kCilSliceExpanded);
      cilMarkResourceWritten(r, n, device);
    } else if (code & kCilResolveRect) {
      // A rectangle expands just part of the slice. The fast-clear bit stays and the expanded bit
      // goes, so a later resolve still expands the rest.
      if (c) c->clearFlags &= ~kCilSliceExpanded;
      if (a) a->clearFlags &= ~kCilSliceExpanded;
    }
  }
  if (started) {
    cilEmitSyncByFlags(device, 12, space.at);
    cilEmitRestoreDefaultMode(device, space.at);
    if (!cursor) {
      commit(device, &space);
      cilAdjustUseCount(r, 0);
      cilSubmitPerDraw(device);
    }
  }
  return 0;
}

// First decides from the clear records what is needed, then records the expansion, then the blits,
// and last updates the flags for a write. The cursor works as in the colour resolve.
HRESULT cilResolveDepthSubresource(CilDevice* device, CilResolveRequest* request, uint32_t** cursor) {
  CilResource* r = request->resource;
  const uint32_t n = request->subresource;
  CilResource* d = (r->usage & kCilUsageDepth) ? r : nullptr;
  CilResource* st = (r->usage & kCilUsageStencil) ? r : (r->depthGroup ? r->depthGroup->stencil : nullptr);
  // For a paired resource the clear records and the size are taken from the linked samples
  // resource when there is one, otherwise from the resource itself.
  auto recordsOf = [r](CilResource* x) {
    return (r->layout & kPaired) && x && x->depthGroup && x->depthGroup->samples ? x->depthGroup->samples : x;
  };
  uint32_t code = request->code;
  uint32_t expandDepth = 0, resolveDepth = 0, expandStencil = 0, resolveStencil = 0;
  uint32_t width = 0, height = 0;
  CilSliceRecord* ds = d ? firstSlice(recordsOf(d), n) : nullptr;
  CilSliceRecord* ss = st ? firstSlice(recordsOf(st), n) : nullptr;
  if (d) {
    if ((code & kCilResolveExpandDepth) && needsExpansion(ds)) {
      expandDepth = 1;
      ds->clearFlags |= kCilSliceExpanded;
    }
    if ((d->layout & kPaired) && (code & kCilResolveDepthShadow)) resolveDepth = 1;
    if (CilSubresource* s = subOf(recordsOf(d), n)) width = s->width, height = s->height;
  }
  if (st) {
    if ((st->layout & kPaired) && (code & kCilResolveStencilShadow)) {
      resolveStencil = 1;
      // Resolving the stencil shadow implies expanding its fast clear first. The bit is also
      // stored in the request, so the caller's structure changes.
      code |= kCilResolveExpandStencil;
      request->code |= kCilResolveExpandStencil;
    }
    if ((code & kCilResolveExpandStencil) && needsExpansion(ss)) {
      expandStencil = 1;
      ss->clearFlags |= kCilSliceExpanded;
    }
    // When both parts have a subresource, the stencil's size replaces the depth's.
    if (CilSubresource* s = subOf(recordsOf(st), n)) width = s->width, height = s->height;
  }
  HRESULT result = 0;
  const bool any = expandDepth || expandStencil || resolveDepth || resolveStencil;
  Space space;
  space.at = cursor;
  if (any) {
    if (!cursor) {
      cilAdjustUseCount(r, 1);
      // Each blit adds 697 dwords: 324 for an expansion alone, 1021 with one blit, 1718 with two.
      if (reserve(device, (resolveDepth + resolveStencil) * 697 + 324, &space) < 0) {
        cilAdjustUseCount(r, 0);
        return kFail;
      }
    }
    uint32_t** at = space.at;
    // Recorded before the blits below, which use the same resources and so come after the
    // expansion in the command stream.
    if (expandDepth || expandStencil) {
      const bool c14 = isClass14(device);
      cilSyncCompanions(device, r, n, 1, at);
      for (uint32_t w : {0x24000000u, engineMode(device), 0x24001400u, 0u, 0x24001404u, 0u, 0x24001408u,
                         extentWord(height, width)})
        put(at, w);
      cilEmitPendingSync(device, at);
      for (uint32_t w : {0x54001408u, 0x54001803u, 0x54001808u, 0x54001C03u, 0x24001814u, 0u, 0x24001800u}) put(at, w);
      // Depth and stencil together on class 14 give 0x0088001E; depth alone on another class gives
      // 0x0008000E.
      put(at, expandDepth << 19 | expandStencil << 4 | 0xE | (c14 ? 0x800000u : 0));
      put(at, 0x24001804);
      put(at, 0xFFFF);
      uint32_t v = 0;
      if (expandDepth) v = c14 ? 0x4001F : 0x4001E;
      if (expandStencil) {
        if (c14) v |= 1;
        // The stencil clear value lands in bits 8-15. Stencil alone with clear value 0x80 on a
        // class other than 14 gives 0xB8020; with depth on class 14 it gives 0xF803F. Without a
        // record the value is 0.
        v = (v & ~0xFF00u) | (ss ? (ss->clearValues[0] & 0xFF) << 8 : 0) | 0xB0020;
      }
      for (uint32_t w : {0x24001C10u, v, 0x24001C00u, 0x400u, 0x24001C04u, 0u}) put(at, w);
      cilEmitDepthTargetFromResource(r, device, n, at);
      for (uint32_t w : {0x54001C04u, 0x54001804u, 0x2400586Cu, 0u, 0x54401001u}) put(at, w);
      cilEmitSyncByFlags(device, v, at);
      cilEmitRestoreDefaultMode(device, at);
    }
    // Picks the direction of both blits: shadow into resource when the first-plane bit is set,
    // resource into shadow otherwise.
    const bool intoResource = code & kCilResolveFirstPlane;
    auto formatFor = [](const CilResource* x) -> uint32_t {
      // Reads layout bits 19-22: a layout of 0x100000 yields mode 2 and format 55, 0x200000 yields
      // mode 4 and format 45.
      const uint32_t sampleMode = (x->layout >> 19) & 0xF;
      if (sampleMode == 2) return 55;
      if (sampleMode == 4 || sampleMode == 5) return 45;
      if (sampleMode == 8 || sampleMode == 9) return 40;
      return 0;
    };
    auto blit = [&](CilResource* x, uint32_t flags, uint32_t viewFormat) {
      CilResource* shadow = x->depthGroup ? x->depthGroup->samples : nullptr;
      CilBltDesc desc = {};
      desc.flags = flags;
      desc.source = intoResource ? shadow : x;
      desc.target = intoResource ? x : shadow;
      desc.sourceSubresource = desc.targetSubresource = n;
      // Source and target share one full-size box, so nothing is scaled.
      desc.sourceBox = desc.targetBox = {0, 0, static_cast<int32_t>(width), static_cast<int32_t>(height), 0, 1};
      desc.filterMode = 1;
      desc.sourceViewFormat = desc.targetViewFormat = viewFormat;
      return cilBlt3dDraw(device, &desc, at);
    };
    if (resolveDepth) {
      result = blit(r, 0x20000000, formatFor(r));
      // The shadow has just been written, so its stale flag and the clear flags are dropped. A
      // blit in the other direction leaves them as they are.
      if (!intoResource) {
        CilResource* shadow = r->depthGroup ? r->depthGroup->samples : nullptr;
        CilResource* own = shadow && shadow->depthGroup ? shadow->depthGroup->summary : nullptr;
        if (CilSubresource* s = subOf(own, n)) s->flags &= ~kSubShadowStale;
        if (ds) ds->clearFlags &= ~(kCilSliceFastClear | kCilSliceExpanded);
        cilMarkResourceWritten(r, n, device);
      }
    }
    if (resolveStencil) result = blit(st, 0, 62);
    // Committed even if a blit failed, as the expansion may already be in this space; the blit's
    // result is returned at the end.
    if (!cursor) {
      commit(device, &space);
      cilAdjustUseCount(r, 0);
      cilSubmitPerDraw(device);
    }
  }
  // The write bookkeeping stands outside the command block, so it also runs when the clear was
  // already expanded and nothing had to be recorded.
  const bool forWrite = code & kCilResolveForWrite;
  if ((code & kCilResolveExpandDepth) && forWrite && d) {
    if (ds) ds->clearFlags &= ~(kCilSliceFastClear | kCilSliceExpanded);
    cilMarkResourceWritten(d, n, device);
  }
  if ((code & kCilResolveExpandStencil) && forWrite && st) {
    if (ss) ss->clearFlags &= ~(kCilSliceFastClear | kCilSliceExpanded);
    cilMarkResourceWritten(st, n, device);
  }
  return result;
}

}  // namespace zticd
