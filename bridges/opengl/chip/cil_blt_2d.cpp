// The GPU copies of the blit that do not draw: the 2D-engine copies (from a
// system-memory source, and between two surfaces), the linear copies through
// the resource data update, the staging of a user-memory source and the
// write-back of a staging copy.
#include <algorithm>
#include <climits>

#include "chip/cil_blt.h"
#include "chip/cil_blt_common.h"
#include "cil/cil_packets.h"
#include "cil/cil_resource_destroy.h"
#include "cil/cil_resource_neighbours.h"
#include "chip/cil_resource_update.h"
#include "cil/cil_slot_pool.h"
#include "chip/cil_surface_slots.h"
#include "cil/cm_context.h"
#include "cil/os/os_memory.h"

namespace zticd {

namespace {

// Tested per colour target in the device's fastClearEnables. The words that switch fast clear off
// and on are written around each 2D packet, but this record is not changed by them, so the restore
// can still read which targets had it on.
constexpr uint32_t kFastClearBit = 1u << 18;
constexpr uint32_t kUpdateFlags = 0x100;
constexpr uint32_t kWriteBackFlags = 0x100 | 0x0D;

// Writes one word and moves the caller's cursor. There is no bound check, so the reservation has
// to cover the longest path a packet can take.
inline void put(uint32_t** cursor, uint32_t word) { *(*cursor)++ = word; }
bool isClass14(const CilDevice* device) { return cilChipClassOf(device) == kCilChipClass14; }

// Command space of one 2D packet.
struct Space {
  // Next free dword. The emit helpers advance it through a pointer, so its distance from start is
  // the packet's real length.
  uint32_t* cursor = nullptr;
  uint32_t* start = nullptr;
};

// The reservation fills cursor through the request, and start remembers where it began. Without a
// command context or without room the result is kCilBltNoPath and nothing has been written. After
// success, end the reservation with commit or abandon.
HRESULT reserve(CilDevice* device, uint32_t dwords, Space* space) {
  if (!device->cmContext) return kCilBltNoPath;
  CmSpaceRequest request = {0, dwords, 0, 0, &space->cursor, {0, 0}};
  if (cmReserveSpace(device->cmContext, &request) < 0 || !space->cursor) return kCilBltNoPath;
  space->start = space->cursor;
  return 0;
}

void commit(CilDevice* device, Space* space) {
  // Commits only what was written, not what was reserved, so callers can reserve for the worst
  // case and leave optional words out.
  CmSpaceRequest done = {0, static_cast<uint32_t>(space->cursor - space->start), 0, 0, nullptr, {0, 0}};
  cmCommitSpace(device->cmContext, &done);
}

// Takes back what was written since the reservation: a commit past the
// reservation is refused and drops the references the packet listed.
void abandon(CilDevice* device) {
  CmSpaceRequest drop = {0, UINT32_MAX, 0, 0, nullptr, {0, 0}};
  cmCommitSpace(device->cmContext, &drop);
}

bool unitOn(const CilDevice* device, uint32_t unit) { return (device->fastClearEnables[unit] & kFastClearBit) != 0; }

// The fast-clear enables of colour targets 0 and 1 are off while the 2D
// engine writes (both with more than one GPU) and back on after it.
void fastClearOff(CilDevice* device, uint32_t** cursor) {
  // With several GPUs both targets are switched off whatever this device's record says. The
  // restore looks at the record alone, so a target that was already off stays off afterwards.
  const bool several = device->gpuCount > 1;
  if (unitOn(device, 0) || several) {
    put(cursor, 0x250059A5);
    put(cursor, 0);
    put(cursor, 0x40000);
  }
  if (unitOn(device, 1) || several) {
    put(cursor, 0x250059A9);
    put(cursor, 0);
    put(cursor, 0x40000);
  }
}
void fastClearRestore(CilDevice* device, uint32_t** cursor) {
  if (unitOn(device, 0)) {
    put(cursor, 0x250059A5);
    put(cursor, 0xFFFFFFFF);
    put(cursor, 0x40000);
  }
  if (unitOn(device, 1)) {
    put(cursor, 0x250059A9);
    put(cursor, 0xFFFFFFFF);
    put(cursor, 0x40000);
  }
}

// Takes a new fence value for the engine and records it as the flushed one before any word is
// emitted. The wait goes into the stream ahead of the flush. Class 14 chips have emitters of their
// own for both.
void fenceWaitFlush(CilDevice* device, uint32_t engine, uint32_t** cursor) {
  device->flushValue[engine] = ++device->fenceValue[engine];
  if (isClass14(device)) {
    cilEmitEngineWaitClass14(device, engine, cursor);
    cilEmitEngineFlushClass14(device, engine, cursor);
  } else {
    cilEmitEngineWait(device, engine, cursor);
    cilEmitEngineFlush(device, engine, cursor);
  }
}

// Every 2D packet ends the same way: the engine's idle word, the fences of
// engines 5 and 8, null references of the upload slot kinds it used and the
// fast-clear restores.
void close2D(CilDevice* device, bool sourceSlot, uint32_t** cursor) {
  put(cursor, device->controlWords[30]);  // 0x54005803
  fenceWaitFlush(device, 5, cursor);
  fenceWaitFlush(device, 8, cursor);
  // Kind 1 is cleared only for a packet that listed a reference of that kind. The system-memory
  // copy does so for its source, while the surface copies list both surfaces as kind 2.
  if (sourceSlot) cmAddPatchRef(device->cmContext, 1, *cursor, 0);
  cmAddPatchRef(device->cmContext, 2, *cursor, 0);
  fastClearRestore(device, cursor);
}

// Comes before the packet's own words. It moves the cursor by an amount that depends on settings
// and fast-clear state, so callers take their base pointer for indexed writes after this call.
void openPacket(CilDevice* device, uint32_t** cursor) {
  if (device->settings.ZTGDW_FlushPipePerDraw) cilEmitPipelineFlush(device, cursor);
  fastClearOff(device, cursor);
}

// Ties an address dword in the packet to its allocation, with write set to 1 for a target and 0
// for a source. A missing record or allocation is skipped without an error.
void reference(CilDevice* device, uint32_t kind, uint32_t* location, const CilAllocRecord* record, uint32_t write,
               uint32_t offset) {
  if (record && record->allocation)
    cmAddAllocationRef(device->cmContext, kind, location, record->allocation, 0, write, offset, 0);
}

// Pitch in bits 0-15, format in bits 16-23, tiling in bit 24. A pitch of 0x400 with format 80
// gives 0x00500400 for a linear surface and 0x01500400 for a tiled one.
uint32_t surfaceWord(const CilResource* r, const CilSubresource* s, uint32_t format) {
  return (s->rowPitch & 0xFFFF) | (format & 0xFF) << 16 | ((r->layout & kCilBltTiled) ? 1u << 24 : 0);
}

constexpr uint32_t kStateTextureCopy = 0x10000;

// A source the device's kept staging copy serves: one 2D subresource.
bool keepsStage(const CilResource* source, uint32_t subresource) {
  // Sources that fail this test (volumes, mip chains, arrays) get a staging copy of their own,
  // linked to the resource. The test on subresources lets stageFits read entry 0 directly.
  return source->dimension == kCilDimTex2D && source->subresourceCount == 1 && subresource == 0 &&
         source->subresources;
}

// The kept copy holds the source's texels where the source has them: the
// same element format and creation traits, and at least its size.
bool stageFits(const CilDevice* device, const CilResource* stage, const CilResource* source) {
  // The size test is "at least": a kept 256x256 copy serves a 128x64 source, but a 300x100 source
  // needs a new one although it has fewer texels. A copy without subresource 0 counts as not
  // fitting and is replaced.
  const CilSubresource* have = cilBltSub(const_cast<CilResource*>(stage), 0);
  const CilSubresource& need = source->subresources[0];
  return have && stage->format == source->format && stage->bitsPerElement == source->bitsPerElement &&
         stage->dimension == source->dimension && stage->subresourceCount == source->subresourceCount &&
         stage->instanceCount == source->instanceCount && stage->depth == source->depth &&
         device->userMemoryStageUsage == (source->usage & kCilUsageCopiesOfFirst) &&
         device->userMemoryStageState == (source->state & kStateTextureCopy) && have->width >= need.width &&
         have->height >= need.height;
}

// The device's staging copy for the source, made (or replaced by one the
// source fits) on need; a copy a queued blit still reads is waited for
// before it is filled again. Null when the source takes a copy of its own.
HRESULT keptStage(CilDevice* device, const CilBltDesc* in, CilResource** out) {
  *out = nullptr;
  // Success with a null result tells cilStageUserMemorySource to go on and make a copy for this
  // source alone.
  if (!keepsStage(in->source, in->sourceSubresource)) return 0;
  CilResource* stage = device->userMemoryStage;
  if (stage && !stageFits(device, stage, in->source)) {
    // The device forgets the copy before it is destroyed, so a failure while making the next one
    // leaves no pointer to freed memory.
    device->userMemoryStage = nullptr;
    device->userMemoryStageBusy = 0;
    cilDestroyStagingResource(device, stage);
    stage = nullptr;
  }
  if (!stage) {
    CilStagingRequest request = {};
    request.source = in->source;
    request.subresource = in->sourceSubresource;
    request.kind = 1;
    request.instanceCount = in->source->instanceCount;
    // The link is hidden while the copy is created, so that the creation cannot hand back the copy
    // already linked to the source. cilReleaseUserMemoryStage destroys a linked copy, and the
    // device would then keep a dead pointer. The link is put back before the status is tested, so
    // a failure leaves the source as it was.
    CilResource* linked = in->source->linked;
    in->source->linked = nullptr;
    const HRESULT status = cilCreateStagingResource(device, &request, 0);
    in->source->linked = linked;
    if (status < 0) return status;
    if (!request.staging || !cilBltSub(request.staging, 0)) return kCilBltNoPath;
    device->userMemoryStage = request.staging;
    // These two values come from the source, masked just as stageFits masks them. They must be
    // recorded together with the copy, or the next source would be compared with the traits of an
    // older one.
    device->userMemoryStageUsage = in->source->usage & kCilUsageCopiesOfFirst;
    device->userMemoryStageState = in->source->state & kStateTextureCopy;
    device->userMemoryStageBusy = 0;
  } else if (device->userMemoryStageBusy) {
    cilWaitChipIdle(device, nullptr);
    device->userMemoryStageBusy = 0;
  }
  *out = device->userMemoryStage;
  return 0;
}

// Copies the source's box of user memory into the same box of its staging
// copy: on the processor for the client kind that copies so, else (or when
// that fails) through the blit's dispatch.
HRESULT fillStage(CilDevice* device, const CilBltDesc* in, CilResource* staging) {
  CilBltDesc fill = {};
  fill.source = in->source;
  fill.sourceSubresource = in->sourceSubresource;
  fill.target = staging;
  fill.targetSubresource = in->sourceSubresource;
  fill.sourceBox = in->sourceBox;
  // Texels keep their position in the staging copy, so the real blit can use its source box
  // unchanged. Of the blit's flags only the conversion is passed on; the others apply to the final
  // copy.
  fill.targetBox = in->sourceBox;
  fill.flags = in->flags & kCilBltConvert;
  // Starting from a failure lets the one test below cover both cases: a client that never tried
  // the processor copy, and one whose processor copy failed.
  HRESULT status = kCilBltNoPath;
  if (device->clientKind == 0x40000)
    status = in->source->dimension == kCilDimVolume ? cilCpuBltVolume(device, &fill) : cilCpuBlt(device, &fill);
  if (status < 0) status = cilBltDispatch(device, &fill);
  return status;
}

}  // namespace

// Drops the kept copy and may be called when there is none. The pointer and the busy mark are
// cleared before the destroy, so the device does not refer to the copy while it goes away.
void cilReleaseUserMemoryStageOfDevice(CilDevice* device) {
  CilResource* stage = device->userMemoryStage;
  device->userMemoryStage = nullptr;
  device->userMemoryStageBusy = 0;
  if (stage) cilDestroyStagingResource(device, stage);
}

// Gives back a descriptor whose source the chip can read. A source with a kernel allocation passes
// through unchanged. Otherwise the source becomes the device's kept copy or one linked to the
// resource, already filled with the source box; boxes and subresource index stay as they were.
// After a success the caller ends with cilReleaseUserMemoryStage on the original descriptor.
int cilStageUserMemorySource(CilDevice* device, CilBltDesc* out, const CilBltDesc* in) {
  *out = *in;
  if (cilBltHasKernel(cilBltAlloc(in->source, in->sourceSubresource))) return 0;
  out->sourceViewFormat = in->source->format;
  out->targetViewFormat = in->target->format;
  CilResource* kept = nullptr;
  const HRESULT keptStatus = keptStage(device, in, &kept);
  if (keptStatus < 0) return keptStatus;
  if (kept) {
    out->source = kept;
    return fillStage(device, in, kept);
  }
  CilStagingRequest request = {};
  request.source = in->source;
  request.subresource = in->sourceSubresource;
  request.kind = 1;
  request.instanceCount = in->source->instanceCount;
  HRESULT status = cilCreateStagingResource(device, &request, 0);
  if (status < 0) return status;
  CilResource* staging = request.staging;
  if (!staging || !cilBltSub(staging, in->sourceSubresource)) return kCilBltNoPath;
  // Kept as the source's staging copy, which the release destroys.
  const bool cached = in->source->linked == staging;
  // An existing link to a different copy is left alone. The new copy is then owned by nobody but
  // the returned descriptor, and the caller has to destroy it, as cilBltFromSystemMemory does at
  // its end.
  if (!in->source->linked) in->source->linked = staging;
  out->source = staging;
  status = fillStage(device, in, staging);
  // Only a copy made by this call is destroyed on failure; one that was already linked stays with
  // the source. The link is cleared first so that it cannot point at freed memory.
  if (status < 0 && !cached) {
    if (in->source->linked == staging) in->source->linked = nullptr;
    cilDestroyStagingResource(device, staging);
  }
  return status;
}

// Expects the descriptor from before staging, because the link hangs on the original source. A
// repeated call does nothing, since the first one cleared the link. The device's kept copy is not
// linked and so outlives this call.
int cilReleaseUserMemoryStage(const CilBltDesc* desc, CilDevice* device) {
  CilResource* source = desc->source;
  if (cilBltHasKernel(cilBltAlloc(source, desc->sourceSubresource)) || !source->linked) return 0;
  CilResource* staging = source->linked;
  source->linked = nullptr;
  return cilDestroyStagingResource(device, staging);
}

// Frees what hangs on the resource first (the user memory of shadow slices, then the stencil
// companion), next the resource's contents and last the structure itself. The pointer is invalid
// afterwards even when a failure is returned. Null is accepted and counts as success.
int cilDestroyStagingResource(CilDevice* device, CilResource* r) {
  if (!r) return 0;
  if ((r->state & kCilStateShadow) && r->subresources) {
    for (uint32_t n = 0; n < r->subresourceCount; ++n) {
      CilSliceRecord* c = r->subresources[n].slices;
      if (c && c->cpuAddress) {
        osFreeUserMem(c->cpuAddress);
        // Cleared so that cilDestroyResource below does not find an address that has already been
        // freed.
        c->cpuAddress = nullptr;
      }
    }
  }
  if ((r->usage & kCilUsageDepth) && r->depthGroup && r->depthGroup->stencil) {
    cilDestroyResource(device, r->depthGroup->stencil);
    r->depthGroup->stencil = nullptr;
  }
  const HRESULT status = cilDestroyResource(device, r);
  osFreeMem(r);
  return status;
}

// Stages the source if needed, then writes one 2D packet that reads it as host data. The formats
// follow from the element size alone: one pair for 32 bits, another for everything else. The view
// formats set by the staging play no part here.
int cilBltFromSystemMemory(CilDevice* device, const CilBltDesc* d) {
  CilBltDesc l = {};
  const HRESULT staged = cilStageUserMemorySource(device, &l, d);
  if (staged < 0) return staged;
  CilResource* source = l.source;
  CilResource* target = d->target;
  const CilSubresource* ss = cilBltSub(source, l.sourceSubresource);
  const CilSubresource* ts = cilBltSub(target, d->targetSubresource);
  const CilAllocRecord* sa = cilBltAlloc(source, l.sourceSubresource);
  const CilAllocRecord* ta = cilBltAlloc(target, d->targetSubresource);
  const bool wide = source->bitsPerElement == 32;
  const uint32_t sourceFormat = wide ? 28 : 27;
  const uint32_t targetFormat = wide ? 80 : 82;
  int32_t targetLeft = d->targetBox.left;
  int32_t width = d->targetBox.right - d->targetBox.left;
  const int32_t height = d->targetBox.bottom - d->targetBox.top;
  int32_t sourceLeft = l.sourceBox.left;
  bool clip = false;
  if (source->bitsPerElement == 16) {
    // The engine reads 16-bit host data in pairs: start on an even pixel and
    // keep an odd width off odd heights, clipping to the real rectangle.
    if (sourceLeft & 1) {
      --sourceLeft;
      --targetLeft;
      ++width;
      clip = true;
    }
    // Tested after the left edge was moved, since that step may already have made the width even.
    // With an even left edge, 5x7 becomes 6x7 with clipping, while 5x6 stays as it is.
    if ((width & 1) && (height & 1)) {
      ++width;
      clip = true;
    }
  }
  // Has to follow the adjustment above, because the address starts at the widened left edge. The
  // target differs: its address is the start of the surface, and the position travels in the
  // packet as coordinates.
  const uint32_t sourceOffset = cilBltByteOffset(source, l.sourceSubresource, sourceLeft, l.sourceBox.top);
  const uint32_t targetOffset = ts->slices ? ts->slices[0].byteOffset : 0;

  Space space;
  // No packet will read the staging copy when there is no room, so the linked copy is released at
  // once.
  if (reserve(device, 182, &space) < 0) {
    cilReleaseUserMemoryStage(d, device);
    return kCilBltNoPath;
  }
  uint32_t** at = &space.cursor;
  openPacket(device, at);
  uint32_t* p = *at;
  // Clipping inserts two dwords after p[8 - 1], which moves the source address from index 11 to
  // 13. The reference made below must use the same index as the address written later.
  const uint32_t words = clip ? 15 : 13;
  std::fill(p, p + words, 0u);
  reference(device, 2, p + 5, ta, 1, targetOffset);
  reference(device, 1, p + (clip ? 13 : 11), sa, 0, sourceOffset);
  p[0] = 0x25000424;
  p[1] = 0;
  p[2] = 0x25006804;
  p[3] = 0xFFFFFFFF;
  p[4] = 0x25016830;
  p[5] = (ta ? ta->addressWord : 0) + targetOffset;
  p[6] = surfaceWord(target, ts, targetFormat);
  // The source format takes bits 7-11 and clipping sets bits 5 and 6. Those two bits must agree
  // with the extra dwords below, or each later field would be read from the wrong place.
  p[7] = 0x59000000u | 0xCCu << 16 | 1u << 13 | (sourceFormat & 0x1F) << 7 | (clip ? 3u << 5 : 0);
  uint32_t i = 8;
  if (clip) {
    p[i++] = (d->targetBox.top & 0x3FFF) << 16 | (d->targetBox.left & 0x3FFF);
    // The lower right corner is inclusive. A target box from 10,0 to 15,7 gives 14 and 6 here. The
    // corners come from the caller's box, not from the widened rectangle.
    p[i++] = ((d->targetBox.bottom - 1) & 0x3FFF) << 16 | ((d->targetBox.right - 1) & 0x3FFF);
  }
  // Widening can take the left edge to -1 when the target box starts at 0. The mask keeps that as
  // 0xFFFF in the low half, so its sign bits do not overwrite the top coordinate.
  p[i++] = static_cast<uint32_t>(d->targetBox.top) << 16 | (static_cast<uint32_t>(targetLeft) & 0xFFFF);
  p[i++] = static_cast<uint32_t>(height) << 16 | (static_cast<uint32_t>(width) & 0xFFFF);
  p[i++] = static_cast<uint32_t>(height) | 0x80000000u;
  p[i++] = (sa ? sa->addressWord : 0) + sourceOffset;
  // Bytes per row of the widened rectangle in the low half, source pitch in the high half. Six
  // 16-bit pixels give 12.
  p[i++] = ((source->bitsPerElement * static_cast<uint32_t>(width) / 8) & 0xFFFF) | (ss->rowPitch & 0xFFFF) << 16;
  *at = p + words;
  close2D(device, true, at);
  commit(device, &space);
  // The kept staging copy is read by this packet until the chip runs it.
  if (source == device->userMemoryStage) device->userMemoryStageBusy = 1;
  // The packet's reservation is closed by now, so the sync is asked for without a cursor.
  cilEmitSurfaceSync(device, target, nullptr, 1);
  cilSubmitPerDraw(device);
  // These clients get the buffer submitted here, before the staging copy is released below.
  if (device->clientKind != 0x40000) {
    cmSubmitBuffer(device->cmContext);
    if (sa) cilTouchAllocations(device, const_cast<CilAllocRecord*>(sa), 1);
  }
  // A staging resource that is not the source's staging copy goes now.
  if (source != d->source && source != d->source->linked && source != device->userMemoryStage)
    cilDestroyStagingResource(device, source);
  // Takes d and not l: l.source may be the staging copy itself, while the link to release is on
  // the original source. The result of the whole copy is the result of this release.
  return cilReleaseUserMemoryStage(d, device);
}

namespace {

// The two copies between surfaces with kernel allocations.
int blit2DSurfaces(CilDevice* device, const CilBltDesc* d, bool profiled) {
  // Both forms take the extent from the source box and only the corner from the target box, so
  // nothing is scaled. Both subresources must exist, as they are read without a test.
  CilResource* s = d->source;
  CilResource* t = d->target;
  const CilSubresource* ss = cilBltSub(s, d->sourceSubresource);
  const CilSubresource* ts = cilBltSub(t, d->targetSubresource);
  const CilAllocRecord* sa = cilBltAlloc(s, d->sourceSubresource);
  const CilAllocRecord* ta = cilBltAlloc(t, d->targetSubresource);
  const uint32_t sourceOffset = ss->slices ? ss->slices[0].byteOffset : 0;
  const uint32_t targetOffset = ts->slices ? ts->slices[0].byteOffset : 0;
  Space space;
  if (reserve(device, 178, &space) < 0) return kCilBltNoPath;
  uint32_t** at = &space.cursor;
  openPacket(device, at);
  // The fill words exist only in the unprofiled form. They add four dwords ahead of the packet,
  // which is why p is taken after them, and bit 0x10 of p[4] must be set exactly when they are
  // present.
  const bool fill = !profiled && (d->flags & kCilBltColourFill);
  if (fill) {
    put(at, 0x25006820);
    // Covers the low 16 bits for a 16-bit element, the low 24 for format 81 and the whole dword
    // otherwise.
    put(at, s->bitsPerElement == 16 ? 0xFFFFu : s->format == 81 ? 0x00FFFFFFu : 0xFFFFFFFFu);
    put(at, 0x25006824);
    put(at, d->fillColor);
  }
  uint32_t* p = *at;
  std::fill(p, p + 12, 0u);
  reference(device, 2, p + 5, ta, 1, targetOffset);
  reference(device, 2, p + 7, sa, 0, sourceOffset);
  const uint32_t width = static_cast<uint32_t>(d->sourceBox.right - d->sourceBox.left);
  const uint32_t height = static_cast<uint32_t>(d->sourceBox.bottom - d->sourceBox.top);
  const uint32_t sl = static_cast<uint32_t>(d->sourceBox.left), st = static_cast<uint32_t>(d->sourceBox.top);
  const uint32_t tl = static_cast<uint32_t>(d->targetBox.left), tt = static_cast<uint32_t>(d->targetBox.top);
  p[0] = 0x25000424;
  p[1] = 0;
  p[2] = 0x25006804;
  p[3] = 0xFFFFFFFF;
  p[4] = (profiled ? 0x59u : 0x11u) << 24 | 0xCCu << 16 | 0xB100u | (fill ? 0x10u : 0);
  p[5] = (ta ? ta->addressWord : 0) + targetOffset;
  p[6] = surfaceWord(t, ts, t->format);
  p[7] = (sa ? sa->addressWord : 0) + sourceOffset;
  p[8] = surfaceWord(s, ss, s->format);
  // The profiled form packs 16-bit halves, the other one fields 13 bits apart. Top 2 and left 3
  // give 0x00020003 here and 0x4003 in the other. There coordinates are cut at 4095 and sizes at
  // 8191, so larger blits must not arrive in that form.
  if (profiled) {
    p[9] = st << 16 | (sl & 0xFFFF);
    p[10] = tt << 16 | (tl & 0xFFFF);
    p[11] = height << 16 | (width & 0xFFFF);
  } else {
    p[9] = (st & 0xFFF) << 13 | (sl & 0xFFF);
    p[10] = (tt & 0xFFF) << 13 | (tl & 0xFFF);
    p[11] = (height & 0x1FFF) << 13 | (width & 0x1FFF);
  }
  *at = p + 12;
  close2D(device, false, at);
  // Written through the same cursor before the commit, so its words count against the 178 reserved
  // above.
  if (!profiled) cilEmitSurfaceSync(device, t, at, 1);
  commit(device, &space);
  cilSubmitPerDraw(device);
  if (profiled) {
    cmSubmitBuffer(device->cmContext);
    if ((s->placement == kCilPlacementSystem || t->placement == kCilPlacementSystem) && ta)
      cilTouchAllocations(device, const_cast<CilAllocRecord*>(ta), 1);
  }
  return 0;
}

// Hands the requests of a linear copy to the resource data update in one
// reservation: a failed request takes back what the others wrote, so the
// target is left as it was.
struct LinearCopy {
  CilDevice* device;
  CilAllocRecord* source;
  CilAllocRecord* target;
  // Both totals must start at zero, because the sizing pass only adds to them. Use a new
  // LinearCopy for each run.
  uint32_t requests = 0;
  uint64_t bytes = 0;
};

// Calls each twice, first with a counter and then with the real writer. It must therefore produce
// the same sequence of (source offset, target offset, byte count) both times and change nothing
// itself.
template <typename Each>
HRESULT runLinearCopy(LinearCopy* copy, Each each) {
  // Sizing pass: count the requests and their bytes.
  each([copy](uint32_t, uint32_t, uint32_t count) {
    ++copy->requests;
    copy->bytes += count;
  });
  // An empty box is a success, and it is tested first so that it needs neither allocations nor a
  // command context.
  if (!copy->requests) return 0;
  if (!copy->source || !copy->target || !copy->device->cmContext) return kCilBltNoPath;
  // Room for the 2D form of every request (the larger of the two forms),
  // the fast-clear writes around each and the surface sync.
  const uint64_t dwords = copy->requests * uint64_t{180} + copy->bytes / 8128 * 18 + 64;
  // A hundred rows of 1024 bytes need 18000 + 12 * 18 + 64 = 18280 dwords. By the 180 per request
  // alone, a copy in 5826 or more pieces goes past the limit and is turned down before anything is
  // written. The limit also keeps the cast to 32 bits below exact.
  if (dwords > 0x100000) return kCilBltNoPath;
  Space space;
  if (reserve(copy->device, static_cast<uint32_t>(dwords), &space) < 0) return kCilBltNoPath;
  HRESULT status = 0;
  each([&](uint32_t from, uint32_t to, uint32_t count) {
    // After the first failure the remaining requests are passed over, and that first status is the
    // one returned.
    if (status < 0) return;
    CilUpdateRequest q = {};
    q.target = copy->target;
    q.targetOffset = to;
    q.flags = kUpdateFlags;
    q.staging = copy->source;
    q.sourceOffset = from;
    q.byteCount = count;
    // Handing over the cursor makes each update write into this one reservation, which is what
    // lets abandon take back all of them together.
    const HRESULT one = cilUpdateResourceData(&q, copy->device, &space.cursor);
    if (one < 0) status = one;
  });
  if (status < 0) {
    abandon(copy->device);
    return status;
  }
  commit(copy->device, &space);
  return 0;
}

}  // namespace

int cilBlt2DCopyProfiled(const CilBltDesc* d, CilDevice* device) { return blit2DSurfaces(device, d, true); }
int cilBlt2DCopy(CilDevice* device, const CilBltDesc* d) { return blit2DSurfaces(device, d, false); }

int cilBltLinearCopy(CilDevice* device, const CilBltDesc* d) {
  CilResource* s = d->source;
  CilResource* t = d->target;
  const CilSubresource* ss = cilBltSub(s, d->sourceSubresource);
  const CilSubresource* ts = cilBltSub(t, d->targetSubresource);
  LinearCopy copy = {device, cilBltAlloc(s, d->sourceSubresource), cilBltAlloc(t, d->targetSubresource)};
  const uint32_t width = static_cast<uint32_t>(d->targetBox.right - d->targetBox.left);
  const uint32_t from = cilBltByteOffset(s, d->sourceSubresource, d->sourceBox.left, d->sourceBox.top);
  const uint32_t to = cilBltByteOffset(t, d->targetSubresource, d->targetBox.left, d->targetBox.top);
  const HRESULT status = runLinearCopy(&copy, [&](auto&& request) {
    // When full rows with equal pitch are copied, the rows and their padding form one block. 100
    // rows with a pitch of 1024 become a single request of 102400 bytes instead of 100 requests,
    // and need far less command space.
    if (s->width == width && t->width == width && ss->rowPitch == ts->rowPitch) {
      const int32_t rows = d->sourceBox.bottom - d->sourceBox.top;
      if (rows > 0) request(from, to, static_cast<uint32_t>(rows) * ss->rowPitch);
      return;
    }
    // Only the texels are copied here, not the padding: 100 texels of 32 bits are 400 bytes a row.
    // Both sides step by their own pitch, so the pitches may differ.
    const uint32_t rowBytes = width * s->bitsPerElement / 8;
    for (int32_t i = 0; i < d->targetBox.bottom - d->targetBox.top; ++i)
      request(from + static_cast<uint32_t>(i) * ss->rowPitch, to + static_cast<uint32_t>(i) * ts->rowPitch, rowBytes);
  });
  if (status < 0) return status;
  cilEmitSurfaceSync(device, t, nullptr, 1);
  return 0;
}

int cilBltLinearCopyVolume(CilDevice* device, const CilBltDesc* d) {
  CilResource* s = d->source;
  CilResource* t = d->target;
  const CilSubresource* ss = cilBltSub(s, d->sourceSubresource);
  const CilSubresource* ts = cilBltSub(t, d->targetSubresource);
  LinearCopy copy = {device, cilBltAlloc(s, d->sourceSubresource), cilBltAlloc(t, d->targetSubresource)};
  const CilBltBox& a = d->sourceBox;
  const CilBltBox& b = d->targetBox;
  // A reversed box counts as empty. Without the clamp the cast would turn a negative depth or row
  // count into a huge one.
  const uint32_t depth = static_cast<uint32_t>(std::max(0, a.back - a.front));
  const uint32_t width = static_cast<uint32_t>(a.right - a.left);
  const uint32_t rows = static_cast<uint32_t>(std::max(0, a.bottom - a.top));
  // Prefers the offset recorded for the slice and otherwise assumes evenly spaced slices: slice 3
  // with a slice size of 4096 then starts at 12288.
  auto sliceOffset = [](const CilSubresource* sub, int32_t z) {
    return sub->slices && static_cast<uint32_t>(z) < sub->sliceCount ? sub->slices[z].byteOffset
                                                                      : static_cast<uint32_t>(z) * sub->sliceSize;
  };
  const bool wholePlane = a.left == 0 && a.top == 0 && b.left == 0 && b.top == 0 &&
                          a.right == static_cast<int32_t>(ss->width) && a.bottom == static_cast<int32_t>(ss->height) &&
                          b.right == static_cast<int32_t>(ts->width) && b.bottom == static_cast<int32_t>(ts->height);
  // Together with wholePlane this allows one request for the volume. A part of the depth goes
  // slice by slice, and a partial plane row by row: 4 slices of 64 rows are 256 requests, which
  // the sizing pass turns into at least 46080 dwords.
  const bool wholeDepth = a.front == 0 && b.front == 0 && a.back == static_cast<int32_t>(ss->sliceCount) &&
                          b.back == static_cast<int32_t>(ts->sliceCount);
  const HRESULT status = runLinearCopy(&copy, [&](auto&& request) {
    if (wholePlane && wholeDepth) {
      if (depth) request(sliceOffset(ss, a.front), sliceOffset(ts, b.front), depth * ss->sliceSize);
      return;
    }
    for (uint32_t z = 0; z < depth; ++z) {
      const uint32_t from = sliceOffset(ss, a.front + static_cast<int32_t>(z));
      const uint32_t to = sliceOffset(ts, b.front + static_cast<int32_t>(z));
      if (wholePlane) {
        request(from, to, ss->sliceSize);
        continue;
      }
      for (uint32_t y = 0; y < rows; ++y)
        request(from + (static_cast<uint32_t>(a.top) + y) * ss->rowPitch + s->bitsPerElement * static_cast<uint32_t>(a.left) / 8,
                to + (static_cast<uint32_t>(b.top) + y) * ts->rowPitch + t->bitsPerElement * static_cast<uint32_t>(b.left) / 8,
                width * s->bitsPerElement / 8);
    }
  });
  if (status < 0) return status;
  cilEmitSurfaceSync(device, t, nullptr, 1);
  return 0;
}

// Uploads the user copy into the staging allocation piece by piece, then blits subresource n from
// there into the resource. If an argument is missing it returns the invalid-argument HRESULT
// before any upload.
int cilWriteBackStagingCopy(CilDevice* device, CilResource* r, uint32_t n) {
  CilResource* staging = r->linked;
  const CilSubresource* sub = cilBltSub(r, n);
  if (!staging || !sub || !staging->allocations || !r->userCopy) return static_cast<HRESULT>(0x80070057u);
  uint32_t limit = device->inlineUploadLimit & 0x3FFFFFFF;
  // A limit of zero must not reach the loop, where done would never advance.
  if (!limit) limit = kCilDefaultInlineUploadLimit;
  // The whole allocation is uploaded, not just subresource n, so the user copy must be at least
  // this long.
  const uint32_t total = staging->allocations[0].size;
  for (uint32_t done = 0; done < total;) {
    // With a limit of 65536, a total of 150000 goes up as 65536, 65536 and 18928 bytes.
    const uint32_t count = std::min(limit, total - done);
    CilUpdateRequest q = {};
    q.target = &staging->allocations[0];
    q.targetOffset = done;
    q.flags = kWriteBackFlags;
    q.source = static_cast<const uint8_t*>(r->userCopy) + done;
    q.byteCount = count;
    const HRESULT status = cilUpdateResourceData(&q, device, nullptr);
    // Earlier pieces are already on their way into the staging copy, but the blit to the resource
    // has not been issued.
    if (status < 0) return status;
    done += count;
  }
  CilBltDesc d = {};
  d.source = staging;
  d.sourceSubresource = n;
  d.target = r;
  d.targetSubresource = n;
  // The full extent of the subresource with all its slices. The same box on both sides makes this
  // a plain copy without scaling.
  d.sourceBox = {0, 0, static_cast<int32_t>(sub->width), static_cast<int32_t>(sub->height), 0,
                 static_cast<int32_t>(sub->sliceCount)};
  d.targetBox = d.sourceBox;
  return cilBlt(device, &d);
}

}  // namespace zticd
