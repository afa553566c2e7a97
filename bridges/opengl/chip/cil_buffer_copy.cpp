// Buffer-region copies (GPU update requests, CPU copies through locks, the
// interleaved-layout conversion) and the copy of a subresource across GPUs.
#include "chip/cil_buffer_copy.h"

#include <algorithm>
#include <cstring>

#include "chip/cil_blt.h"
#include "cil/cil_packets.h"
#include "cil/cil_resource_layout.h"
#include "cil/cil_resource_lock.h"
#include "cil/cil_resource_neighbours.h"
#include "chip/cil_resource_update.h"
#include "cil/cm_context.h"
#include "cil/stub_cil_copy_neighbours.h"

namespace zticd {

namespace {

// Moves element ranges between two buffers, and whole subresources between GPUs, by filling update
// requests or by locking both sides and copying on the CPU. cilCopyBufferRegion makes the choice:
// interleaved layouts, differing formats, offsets of unlike parity and very long ranges take a
// lock path, and the rest is sent to the GPU in pieces. If a piece is refused, the whole range is
// redone on the CPU. Each successful buffer copy made through cilCopyBufferRegion ends with a
// surface sync of the target, which the two lock-based functions leave to their caller.
constexpr uint32_t kPlacementSystem = 1;
// Byte length, 112 MiB, from which a copy leaves the GPU path unless the family or a keep-on-GPU
// state forbids it.
constexpr uint32_t kCpuLength = 0x7000000;
constexpr uint32_t kOffsetFamilyId = 0x40002;
constexpr uint32_t kStateKeepOnGpu = 0x40 | 0x80;
constexpr uint32_t kUsageBufferKinds = 0x8F;
constexpr uint32_t kCpuPiece = 0x4000;
// Shorter copies go out as one request whatever their alignment, as long as the source is not
// plain CPU memory.
constexpr uint32_t kSplitLength = 0x6FDAF8;
constexpr uint32_t kPieceOddWords = 0x6F0000;
constexpr uint32_t kPieceEvenWords = 0xE00000;
constexpr uint32_t kLockRead = 0x1;
constexpr uint32_t kLockWrite = 0x2;
constexpr uint32_t kTempFlags = 4;
constexpr uint32_t kSubFastClearValid = 0x1;
constexpr uint32_t kRoutingSameGpuBits = 0x1F;
constexpr uint32_t kRepeatBytes = 32;  // written twice by the inline write on chips that need it

uint32_t bytesPerElement(const CilResource* r) { return r->bitsPerElement / 8; }

// Null covers a missing subresource table, an index past its end and a subresource without slices,
// so the two helpers below need no checks of their own.
const CilSliceRecord* firstSlice(const CilResource* r, uint32_t n) {
  if (!r->subresources || n >= r->subresourceCount || !r->subresources[n].slices) return nullptr;
  return &r->subresources[n].slices[0];
}
uint32_t firstSliceOffset(const CilResource* r, uint32_t n) {
  const CilSliceRecord* s = firstSlice(r, n);
  return s ? s->byteOffset : 0;
}
void* userPointer(const CilResource* r, uint32_t n) {
  const CilSliceRecord* s = firstSlice(r, n);
  return s ? s->cpuAddress : nullptr;
}

// Flags word of one side of an update request.
uint32_t sideFlags(const CilResource* r) { return kCilUpdateSync | ((r->usage & kUsageBufferKinds) ? 0x16u : 0x0Au); }

// Locks both sides; on failure nothing stays locked.
struct Locked {
  // Both pointers address the start of the locked subresource and stay usable only until
  // unlockBoth.
  uint8_t* source;
  uint8_t* target;
};
// Takes the source for reading first, then the target for writing. A lock that succeeds but yields
// no address is turned into E_FAIL, so callers may use both pointers whenever the result is not
// negative.
HRESULT lockBoth(CilDevice* device, const CilBufferCopyRequest* q, Locked* out) {
  void* s = nullptr;
  void* t = nullptr;
  CilLockRequest ls = {q->source, q->sourceSubresource, kLockRead, nullptr, &s, nullptr, nullptr};
  HRESULT status = cilLockSubresource(device, &ls);
  if (status < 0) return status;
  if (!s) status = static_cast<HRESULT>(0x80004005u);
  if (status >= 0) {
    CilLockRequest lt = {q->target, q->targetSubresource, kLockWrite, nullptr, &t, nullptr, nullptr};
    status = cilLockSubresource(device, &lt);
    if (status >= 0 && !t) {
      // The shared failure path below gives back only the source, so a target lock without an
      // address has to be undone here.
      CilUnlockRequest ut = {q->target, q->targetSubresource, 0};
      cilUnlockSubresource(device, &ut);
      status = static_cast<HRESULT>(0x80004005u);
    }
  }
  if (status < 0) {
    CilUnlockRequest us = {q->source, q->sourceSubresource, 0};
    cilUnlockSubresource(device, &us);
    return status;
  }
  *out = {static_cast<uint8_t*>(s), static_cast<uint8_t*>(t)};
  return 0;
}
// The second unlock runs even when the first fails, so no lock is left behind; the source's error
// is reported before the target's, and positive success codes become 0.
HRESULT unlockBoth(CilDevice* device, const CilBufferCopyRequest* q) {
  CilUnlockRequest us = {q->source, q->sourceSubresource, 0};
  CilUnlockRequest ut = {q->target, q->targetSubresource, 0};
  const HRESULT a = cilUnlockSubresource(device, &us);
  const HRESULT b = cilUnlockSubresource(device, &ut);
  return a < 0 ? a : b < 0 ? b : 0;
}

// 32-bit words of a locked subresource from byte `start` to its end.
size_t wordsAfter(const CilResource* r, uint32_t n, size_t start) {
  // An absent subresource counts as 0 bytes and thus allows no words at all. With a sliceSize of
  // 100 and a start of 36 the result is 16; a trailing partial word is dropped.
  const size_t bytes = r->subresources && n < r->subresourceCount ? r->subresources[n].sliceSize : 0;
  return bytes > start ? (bytes - start) / 4 : 0;
}

}  // namespace

// Copies raw bytes without any format conversion.
int cilCopyBufferRegionCpu(const CilBufferCopyRequest* q, CilDevice* device) {
  Locked m = {};
  const HRESULT status = lockBoth(device, q, &m);
  if (status < 0) return status;
  const uint32_t sb = bytesPerElement(q->source), tb = bytesPerElement(q->target);
  // memmove keeps the result right when both ranges lie in the same buffer and overlap; the size_t
  // factors keep the byte offsets from wrapping at 32 bits.
  std::memmove(m.target + size_t{q->targetElementOffset} * tb, m.source + size_t{q->sourceElementOffset} * sb,
               size_t{q->elementCount} * sb);
  return unlockBoth(device, q);
}

int cilCopyBufferRegionInterleave(CilDevice* device, const CilBufferCopyRequest* q) {
  Locked m = {};
  const HRESULT status = lockBoth(device, q, &m);
  if (status < 0) return status;
  // Sets the direction: an interleaved target is built from planar data, otherwise the source is
  // taken apart. If both carry the flag, the target's wins.
  const bool targetInterleaved = (q->target->layout & kCilLayoutInterleaved) != 0;
  const CilResource* inter = targetInterleaved ? q->target : q->source;
  // A level count of 0 would make blocks of no elements: one element a block.
  const uint32_t n = std::max<uint32_t>((inter->mipLevels + 3) / 4, 1);
  // The amount follows from the interleaved resource's width, in elements of 16 bytes rounded up,
  // and not from elementCount: a width of 100 gives 7.
  const uint32_t wanted = (inter->width + 15) / 16;
  const size_t fromStart = size_t{q->sourceElementOffset} * bytesPerElement(q->source);
  const size_t toStart = size_t{q->targetElementOffset} * bytesPerElement(q->target);
  auto* from = reinterpret_cast<const uint32_t*>(m.source + fromStart);
  auto* to = reinterpret_cast<uint32_t*>(m.target + toStart);
  // Whole blocks until B elements are done; a last block that reaches past
  // either locked subresource leaves out only the words beyond its end.
  const size_t fromWords = wordsAfter(q->source, q->sourceSubresource, fromStart);
  const size_t toWords = wordsAfter(q->target, q->targetSubresource, toStart);
  // With 7 elements wanted and n = 2 this runs four blocks, so the last one covers an eighth
  // element.
  for (size_t done = 0, block = 0; done < wanted; done += n, block += size_t{4} * n) {
    for (uint32_t i = 0; i < n; ++i)
      for (uint32_t k = 0; k < 4; ++k) {
        // Interleaved blocks keep the four words of an element together, planar ones keep word k
        // of all n elements together. For n = 2, element 1, word 0 is word 4 of the interleaved
        // block and word 1 of the planar one.
        const size_t interleavedWord = block + 4 * i + k, planarWord = block + size_t{k} * n + i;
        const size_t read = targetInterleaved ? planarWord : interleavedWord;
        const size_t write = targetInterleaved ? interleavedWord : planarWord;
        if (read < fromWords && write < toWords) to[write] = from[read];
      }
  }
  return unlockBoth(device, q);
}

int cilCopyBufferRegion(CilDevice* device, const CilBufferCopyRequest* q) {
  if (!device || !q || !q->source || !q->target) return static_cast<HRESULT>(0x80070057u);
  CilResource* s = q->source;
  CilResource* t = q->target;
  const uint32_t length = q->elementCount * bytesPerElement(t);
  uint32_t toOffset = q->targetElementOffset * bytesPerElement(t);
  uint32_t fromOffset = q->sourceElementOffset * bytesPerElement(s);
  if (device->settings.ZTGDW_FlushPipePerDraw) cilEmitPipelineFlush(device, nullptr);

  // One interleaved side is enough to rule out the GPU path, since update requests here carry
  // plain byte ranges.
  const bool interleaved = ((s->layout | t->layout) & kCilLayoutInterleaved) != 0;
  const bool cpu = (length >= kCpuLength && device->familyIdWord != kOffsetFamilyId && !(s->state & kStateKeepOnGpu) &&
                    !(t->state & kStateKeepOnGpu)) ||
                   interleaved;
  if (device->familyIdWord == kOffsetFamilyId) {
    fromOffset += firstSliceOffset(s, q->sourceSubresource);
    toOffset += firstSliceOffset(t, q->targetSubresource);
  }
  // Offsets 5 and 8 differ in their lowest bit, so such a pair goes to the CPU even when the
  // formats match.
  if (s->format != t->format || ((fromOffset ^ toOffset) & 1) || cpu) {
    const int status = interleaved ? cilCopyBufferRegionInterleave(device, q) : cilCopyBufferRegionCpu(q, device);
    if (status < 0) return status;
    cilEmitSurfaceSync(device, t, nullptr, 1);
    return 0;
  }

  CilUpdateRequest r = {};
  r.target = t->allocations;
  r.targetOffset = toOffset;
  r.flags = sideFlags(t);
  r.sourceFlags = sideFlags(s);
  if (device->caps && (device->caps->flags & kCilCapsDoubledAutoClear)) r.repeatLength = kRepeatBytes;
  const uint8_t* cpuSource = nullptr;
  bool temp = false;
  CilAllocRecord* record = s->allocations;
  // A system-memory source that is currently locked, or one without an allocation, is read through
  // its CPU address in the last branch instead.
  if (record && record->allocation && !(s->placement == kPlacementSystem && record->lockCount)) {
    const void* user = userPointer(s, q->sourceSubresource);
    uint32_t at = 0;
    if (s->placement == kPlacementSystem && user && device->settings.ZTGDW_D3D_EnableTMPBuffer &&
        cilReserveTempUpload(device, length, kTempFlags, &at) >= 0) {
      // The data is gathered in the temporary buffer first, so the requests read from `at` and no
      // longer from the resource. A failed reservation is no error: the condition falls through to
      // the resource's own record.
      std::memcpy(cilTempUploadBase(device) + at, static_cast<const uint8_t*>(user) + fromOffset, length);
      r.sourceFlags &= ~kCilUpdateSync;
      r.staging = cilTempUploadRecord(device);
      r.sourceOffset = at;
      // Remembered because both the fallback and the normal exit must release the reservation.
      temp = true;
    } else {
      r.staging = record;
      r.sourceOffset = fromOffset + firstSliceOffset(s, q->sourceSubresource);
    }
  } else {
    cpuSource = static_cast<const uint8_t*>(userPointer(s, q->sourceSubresource));
    if (!cpuSource) return static_cast<HRESULT>(0x80004005u);
    cpuSource += fromOffset;
  }

  uint32_t piece = length;
  if (cpuSource) {
    piece = kCpuPiece;
  } else if (((r.sourceOffset ^ toOffset) & 31) && length >= kSplitLength) {
    // Reached only when the offsets differ modulo 32. Offsets 0x10 and 0x12 differ in bit 1, so
    // 0x1000000 bytes go as 0x6F0000, 0x6F0000 and 0x220000; with 0x10 and 0x14 they go as
    // 0xE00000 and 0x200000.
    piece = ((r.sourceOffset ^ toOffset) & 2) ? kPieceOddWords : kPieceEvenWords;
  }
  // `r` stays the template and each piece changes only a copy of it. A length of 0 sends no
  // request and still succeeds.
  for (uint32_t done = 0; done < length;) {
    CilUpdateRequest one = r;
    one.byteCount = std::min(piece, length - done);
    one.targetOffset = r.targetOffset + done;
    if (cpuSource)
      one.source = cpuSource + done;
    else
      one.sourceOffset = r.sourceOffset + done;
    if (cilUpdateResourceData(&one, device, nullptr) < 0) {
      if (temp) cilReleaseTempUpload(device);
      // Starts again from the first element, so pieces already sent are simply written once more.
      const int status = cilCopyBufferRegionCpu(q, device);
      if (status >= 0) cilEmitSurfaceSync(device, t, nullptr, 1);
      return status;
    }
    done += one.byteCount;
  }
  cilEmitSurfaceSync(device, t, nullptr, 1);
  if (temp) cilReleaseTempUpload(device);
  return 0;
}

// Selects an allocation record on each side, points the engine mask at the source GPU, then either
// blits or copies the stored bytes.
int cilCopyAcrossGpus(CilDevice* device, const CilCrossGpuCopyRequest* q) {
  if (!device || !q || !q->source || !q->target || !device->cmContext) return static_cast<HRESULT>(0x80070057u);
  CilResource* s = q->source;
  CilResource* t = q->target;
  if (q->sourceSubresource >= s->subresourceCount || !s->subresources) return static_cast<HRESULT>(0x80070057u);
  CilAllocRecord* from;
  CilAllocRecord* to;
  if (q->routing & kCilCrossGpuExplicitRecords) {
    from = q->sourceRecord;
    to = q->targetRecord;
  } else if (s->allocationRecordCount < 2) {
    from = s->allocations;
    to = t->allocations;
  } else {
    from = &s->allocations[q->sourceSubresource];
    // The target may have fewer records than the source; an index beyond them becomes null and is
    // rejected below.
    to = q->targetSubresource < t->allocationRecordCount ? &t->allocations[q->targetSubresource] : nullptr;
  }
  if (!from || !to) return static_cast<HRESULT>(0x80070057u);
  const uint32_t sourceGpu = q->routing & 0xF, targetGpu = (q->routing >> 4) & 0xF;
  // Bit 0 says that the GPUs differ and the target number sits above it: routing 0x21, from GPU 1
  // to GPU 2, gives route 5.
  const uint32_t route = (targetGpu << 1) | (targetGpu != sourceGpu ? 1u : 0u);

  CmContext* context = device->cmContext;
  // No return may be added between here and the restore at the end, or later work would keep this
  // mask.
  const uint32_t savedMask = context->engineMask;
  context->engineMask = 1u << sourceGpu;
  const CilSubresource& sub = s->subresources[q->sourceSubresource];
  HRESULT status;
  // A subresource with a valid fast clear goes through the 3D blit as a full box instead of having
  // its bytes copied raw.
  if (sub.flags & kSubFastClearValid) {
    CilBltDesc d = {};
    d.source = s;
    d.target = t;
    d.sourceSubresource = q->sourceSubresource;
    d.targetSubresource = q->targetSubresource;
    d.sourceBox = {0, 0, static_cast<int32_t>(sub.width), static_cast<int32_t>(sub.height), 0,
                   static_cast<int32_t>(sub.sliceCount)};
    d.targetBox = d.sourceBox;
    d.flags = uint64_t{route} << 23;
    status = cilBlt3d(device, &d);
  } else {
    CilUpdateRequest r = {};
    r.target = to;
    r.staging = from;
    // The source's offset serves both sides, so the target record must hold the subresource at the
    // same place.
    r.targetOffset = r.sourceOffset = sub.slices ? sub.slices[0].byteOffset : 0;
    r.flags = kCilUpdateSync;
    r.targetSlotMode = route & kRoutingSameGpuBits;
    // Covers all slices in one request, which relies on them following slice 0 without gaps.
    r.byteCount = sub.sliceSize * sub.sliceCount;
    status = cilUpdateResourceData(&r, device, nullptr);
  }
  context->engineMask = savedMask;
  return status < 0 ? status : 0;
}

}  // namespace zticd
