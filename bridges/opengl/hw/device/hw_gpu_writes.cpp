// Write marks of the chip resources and the flush and wait requests of the
// reads that follow them.
#include "hw/device/hw_gpu_writes.h"

#include "cil/cil_device.h"
#include "cil/cil_packets.h"
#include "cil/cil_resource.h"
#include "hw/device/hw_context.h"

namespace zticd {

namespace {

// Engine argument of the chip class 14 wait and flush calls; the other classes write fixed words
// that do not use it.
constexpr uint32_t kEngine = 5;

// Returns null for a null resource, a resource without a subresource table and an index past its
// end. Callers skip those, so a range may reach beyond the resource without touching foreign
// memory.
CilSubresource* subresourceOf(CilResource* r, uint32_t subresource) {
  if (!r || !r->subresources || subresource >= r->subresourceCount) return nullptr;
  return r->subresources + subresource;
}

// Sets `set` and clears `clear` in the write flags and stores the sequence.
void mark(CilResource* r, uint32_t subresource, uint32_t set, uint32_t clear, uint32_t sequence) {
  CilSubresource* sub = subresourceOf(r, subresource);
  if (!sub) return;
  // Clearing comes before setting, so a bit named in both ends up set. The depth marks rely on
  // this: they clear written and kept together and set one of them, which keeps the two exclusive.
  sub->writeFlags = static_cast<uint16_t>((sub->writeFlags & ~clear) | set);
  sub->writeSequence = sequence;
}

// The slices of a volume level share one subresource, so a volume counts as one slice whatever the
// range says.
uint32_t slicesOf(const HwResourceRange* range) {
  return range->resource->dimension == kCilDimVolume ? 1 : range->sliceCount;
}

// The subresource of slice s of the range's first level.
uint32_t sliceSubresource(const HwResourceRange* range, const CilResource* r, uint32_t s) {
  // Subresources are ordered level by level within each slice: with 10 levels and a first
  // subresource of 2, slice 3 gives 2 + 3 * 10 = 32. The level count comes from r, which may be
  // the separate stencil resource.
  return range->firstSubresource + s * r->mipLevels;
}

bool newer(const HwContext* hw, uint32_t reference, uint32_t sequence) {
  return cilFenceIsNewer(&hw->device, reference, sequence);
}

}  // namespace

// One call uses one sequence number for everything it marks: from 41, all its marks carry 42. With
// flags set, the number advances and a wait is requested even if the range is null; with no flags
// nothing changes.
void hwMarkResourceWritten(const HwResourceRange* range, HwContext* hw, uint32_t flags) {
  const uint32_t sequence = hw->writeSequence + 1;
  if (flags) {
    hw->writeSequence = sequence;
    hw->device.waitPending |= kHwWaitRequest;
  }
  CilResource* r = range ? range->resource : nullptr;
  if (!r) return;
  const uint32_t slices = slicesOf(range);
  if (flags & kHwMarkColor)
    for (uint32_t s = 0; s < slices; ++s) mark(r, sliceSubresource(range, r, s), kHwWroteColor, 0, sequence);
  if (flags & kHwMarkDepthStencil) {
    const bool wrote = (flags & kHwMarkDepthStencilWrote) != 0;
    if (r->usage & kCilUsageDepth)
      for (uint32_t s = 0; s < slices; ++s)
        mark(r, sliceSubresource(range, r, s), wrote ? kHwDepthWritten : kHwDepthKept,
             kHwDepthWritten | kHwDepthKept, sequence);
    // Stencil may live in the resource itself or in a separate one reached through the depth
    // group; with neither, the stencil marks are skipped.
    CilResource* stencil = (r->usage & kCilUsageStencil) ? r : (r->depthGroup ? r->depthGroup->stencil : nullptr);
    if (stencil)
      for (uint32_t s = 0; s < slices; ++s)
        mark(stencil, sliceSubresource(range, stencil, s), wrote ? kHwStencilWritten : kHwStencilKept,
             kHwStencilWritten | kHwStencilKept, sequence);
  }
  if (flags & kHwMarkStreamOut) {
    mark(r, range->firstSubresource, kHwWroteStreamOut, 0, sequence);
    // A buffer's later reads as vertices, indices or constants check its
    // whole-resource record.
    if (r->dimension == kCilDimBuffer) {
      r->bufferWriteFlags |= kHwWroteStreamOut;
      r->bufferWriteSequence = sequence;
    }
  }
}

void hwCheckResourceReads(HwContext* hw, const HwResourceRange* range, uint32_t flags) {
  CilResource* r = range ? range->resource : nullptr;
  if (!r) return;
  auto requestFlush = [&](uint32_t sequence) {
    hw->device.flushPending |= kHwFlushRequest;
    // Remembering the write's sequence lets later checks compare against it, so one flush covers
    // the older writes too.
    hw->lastFlushedSequence = sequence;
  };
  if (flags & (kHwReadTexture | kHwReadOther)) {
    const uint32_t slices = slicesOf(range);
    const uint32_t levels = range->levelCount;
    for (uint32_t s = 0; s < slices; ++s)
      for (uint32_t l = 0; l < levels; ++l) {
        CilSubresource* sub = subresourceOf(r, sliceSubresource(range, r, s) + l);
        if (!sub) continue;
        const uint32_t written = sub->writeFlags, sequence = sub->writeSequence;
        // A texture read ignores the kept bits and tracks stream-out waits by their own sequence;
        // another read asks for a flush on any mark. If both flags are given, the texture rules
        // apply.
        if (flags & kHwReadTexture) {
          if ((written & kHwWroteColor) && newer(hw, hw->lastFlushedSequence, sequence)) {
            requestFlush(sequence);
          } else if ((written & (kHwDepthWritten | kHwStencilWritten)) &&
                     newer(hw, hw->lastFlushedSequence, sequence)) {
            requestFlush(sequence);
          } else if ((written & kHwWroteStreamOut) && newer(hw, hw->lastStreamOutWaitSequence, sequence)) {
            hw->device.flushPending |= kHwStreamOutWaitRequest;
            hw->lastStreamOutWaitSequence = sequence;
          }
        } else if (written && newer(hw, hw->lastFlushedSequence, sequence)) {
          requestFlush(sequence);
        }
        // The marks are consumed even when no request was needed, so the next read of this
        // subresource finds nothing to do until it is written again.
        sub->writeFlags = 0;
      }
  }
  if (flags & kHwReadWholeResource) {
    if (newer(hw, hw->lastFlushedSequence, r->bufferWriteSequence)) requestFlush(r->bufferWriteSequence);
    r->bufferWriteFlags = 0;
  }
}

// Writes at the context's command cursor, which needs room for four words on classes other than
// 14, then drops all pending wait requests.
void hwEmitEngineWait(HwContext* hw) {
  if (cilChipClassOf(&hw->device) == 14) {
    cilEmitEngineWaitClass14(&hw->device, kEngine, &hw->cmdCursor);
  } else {
    uint32_t* p = hw->cmdCursor;
    p[0] = 0x55000008;
    p[1] = 1;
    p[2] = 0x55360004;
    p[3] = 1;
    hw->cmdCursor = p + 4;
  }
  hw->device.waitPending = 0;
}

void hwEmitEngineFlush(HwContext* hw) {
  if (cilChipClassOf(&hw->device) == 14)
    cilEmitEngineFlushClass14(&hw->device, kEngine, &hw->cmdCursor);
  else
    *hw->cmdCursor++ = 0x18040000;
  // Clears the stream-out wait request along with the flush request, as both are kept in this one
  // field.
  hw->device.flushPending = 0;
}

}  // namespace zticd
