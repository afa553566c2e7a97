// The blit entries: the general blit with its preparation (staging,
// shadow pairs, resolves, clipping, solid-colour detection) and its path
// chain, the sub-image entry, the internal dispatch, and the acceptance
// tests of the 2D-engine, linear and CPU paths.
#include "chip/cil_blt.h"

#include <algorithm>
#include <cstring>
#include <iterator>

#include "chip/cil_blt_common.h"
#include "cil/cil_format.h"
#include "chip/cil_msaa_planes.h"
#include "chip/cil_resolve.h"
#include "cil/cil_resource_destroy.h"
#include "cil/cil_resource_lock.h"
#include "chip/cil_packet_upload.h"
#include "chip/cil_fast_clear.h"

namespace zticd {

namespace {

constexpr uint32_t kSampleModeMask = 0x780000;
constexpr uint32_t kLayoutValueShift = 24;
constexpr uint32_t kLayoutSampleExpand = 0x80000;
constexpr uint32_t kSubCompressed = 0x2;
constexpr uint32_t kSubAuxPending = 0x10;
constexpr uint32_t kSubFirstResolved = 0x20;
constexpr uint32_t kSubSecondResolved = 0x40;
constexpr uint32_t kSubOddStorage = 0x80;
constexpr uint32_t kSubLayoutBit = 0x100;
constexpr uint32_t kStateSystemShadow = 0x100000;
// cilDetectSolidColorSource sets these two bits in the descriptor it is given, which in cilBlt is
// a private copy. kDetectedCleared stays set through the path chain, where it makes
// cilCanBltLinearCopy decline.
constexpr uint64_t kDetectedCleared = 0x40000000;
constexpr uint64_t kDetectedFill = 0x80000000;
constexpr uint32_t kMaxExtent2D = 4096;

bool formatsCompatible(const CilBltDesc* d) { return d->source->format == d->target->format || (d->flags & kCilBltConvert); }
// The extents are signed: two boxes mirrored the same way match, while a mirrored and an
// unmirrored one of equal size do not.
bool extentsEqual(const CilBltDesc* d) {
  return d->sourceBox.right - d->sourceBox.left == d->targetBox.right - d->targetBox.left &&
         d->sourceBox.bottom - d->sourceBox.top == d->targetBox.bottom - d->targetBox.top;
}
bool forwardSource(const CilBltDesc* d) {
  return d->sourceBox.right > d->sourceBox.left && d->sourceBox.bottom > d->sourceBox.top;
}
bool layoutBitsAgree(const CilBltDesc* d) {
  const CilSubresource* s = cilBltSub(d->source, d->sourceSubresource);
  const CilSubresource* t = cilBltSub(d->target, d->targetSubresource);
  return s && t && ((s->flags ^ t->flags) & kSubLayoutBit) == 0;
}
bool noLockOut(const CilBltDesc* d) { return !((d->source->state | d->target->state) & kCilBltLockOut); }
bool noConditionalRendering(const CilDevice* device) { return device->predicateActive == 0; }
// The target slice starts at the origin of its allocation's layout (the
// slice record's size words are no position).
bool targetUnplaced(const CilBltDesc* d) {
  const CilSliceRecord* c = cilBltSlice(d->target, d->targetSubresource);
  return c && c->x == 0 && c->y == 0;
}
bool targetStorageExact(const CilBltDesc* d) {
  const CilSubresource* t = cilBltSub(d->target, d->targetSubresource);
  return t && !(t->flags & kSubOddStorage);
}
bool sourceBelow2DLimit(const CilBltDesc* d) {
  const CilSubresource* s = cilBltSub(d->source, d->sourceSubresource);
  // Strictly below: a side of 4096 already fails. The whole subresource counts, not the box.
  return s && s->width < kMaxExtent2D && s->height < kMaxExtent2D;
}
// A missing record, or one with fewer than eight value bytes, reads as all switches off. The bytes
// are copied out, so the record needs no 8-byte alignment.
uint64_t featureSwitches(const CilDevice* device) {
  if (!device->profile || device->profile->valueByteCount < 8) return 0;
  uint64_t word = 0;
  std::memcpy(&word, profileRecordValues(device->profile), sizeof(word));
  return word;
}
// The acceptance tests and the blit entries call this first, because formatsCompatible, noLockOut
// and other helpers dereference both resources without a check of their own.
bool validResources(const CilBltDesc* d) {
  return d && d->source && d->target && cilBltSub(d->source, d->sourceSubresource) &&
         cilBltSub(d->target, d->targetSubresource);
}

// The common part of the two 2D-engine copies between GPU surfaces.
bool accepts2DSurfaceCopy(const CilBltDesc* d, const CilDevice* device, bool evenTargetWidth) {
  if (device->settings.ZTGDW_UseCPUBlt) return false;
  if (d->source->format != d->target->format || !forwardSource(d) || !extentsEqual(d) || !layoutBitsAgree(d))
    return false;
  if (!targetUnplaced(d) || !sourceBelow2DLimit(d) || !targetStorageExact(d)) return false;
  const uint32_t bits = d->source->bitsPerElement;
  // Which width counts depends on the caller: cilCanBlt2DCopyProfiled has the whole target
  // subresource tested, cilCanBlt2DCopy only the box. A 16-bit box 5 wide on a target 64 wide
  // passes the width test of the first and fails that of the second; 32-bit elements pass with
  // either width.
  const uint32_t width = evenTargetWidth ? cilBltSub(d->target, d->targetSubresource)->width
                                         : static_cast<uint32_t>(d->sourceBox.right - d->sourceBox.left);
  if (bits != 32 && !(bits == 16 && width % 2 == 0)) return false;
  return noLockOut(d) && noConditionalRendering(device) && d->source->dimension == kCilDimTex2D;
}

}  // namespace

// A null record counts as not being in segment 2, so cilPreferCpuBlt can pass an allocations
// pointer without testing it.
bool cilIsSegment2Allocation(const CilAllocRecord* record) { return record && record->firstSegment == 2; }

bool cilCanBltFromSystemMemory(const CilBltDesc* d, CilDevice* device) {
  if (!validResources(d) || device->settings.ZTGDW_UseCPUBlt) return false;
  if (d->source->placement != kCilPlacementSystem || d->target->placement == kCilPlacementSystem) return false;
  if (!formatsCompatible(d) || !forwardSource(d) || !extentsEqual(d) || !layoutBitsAgree(d)) return false;
  if (!(d->target->layout & kCilBltTiled) || !targetUnplaced(d) || !sourceBelow2DLimit(d)) return false;
  const uint32_t bits = d->source->bitsPerElement;
  if (bits != 32 && bits != 16) return false;
  if (!noLockOut(d) || !noConditionalRendering(device)) return false;
  const CilSubresource* s = cilBltSub(d->source, d->sourceSubresource);
  // A source without a kernel allocation also needs at least 1024 elements, the enabling setting,
  // and feature switch 0x8 clear. A 32 x 32 source just qualifies, while 31 x 33 with 1023
  // elements does not.
  if (!cilBltHasKernel(cilBltAlloc(d->source, d->sourceSubresource))) {
    if (s->width * s->height < 1024 || !device->settings.ZTGDW_EnableBltFromSysSrc ||
        (featureSwitches(device) & 0x8))
      return false;
  }
  return !(d->source->allocations && d->source->allocations[0].lockCount);
}

bool cilCanBlt2DCopyProfiled(const CilBltDesc* d, CilDevice* device) {
  if (!validResources(d)) return false;
  const uint32_t profile = cilBltProfileId(device);
  if (profile != 72 && profile != 226) return false;
  if (!cilBltHasKernel(cilBltAlloc(d->source, d->sourceSubresource)) ||
      !cilBltHasKernel(cilBltAlloc(d->target, d->targetSubresource)))
    return false;
  const CilSliceRecord* c = cilBltSlice(d->target, d->targetSubresource);
  if (!c || c->byteOffset % 64) return false;
  return accepts2DSurfaceCopy(d, device, true);
}

bool cilCanBlt2DCopy(const CilBltDesc* d, CilDevice* device) {
  if (!validResources(d)) return false;
  if (d->source->placement == kCilPlacementSystem || d->target->placement == kCilPlacementSystem) return false;
  return accepts2DSurfaceCopy(d, device, false);
}

bool cilCanBltLinearCopy(const CilBltDesc* d, CilDevice* device) {
  if (!validResources(d)) return false;
  if (!formatsCompatible(d)) return false;
  if (d->source->placement == kCilPlacementSystem || d->target->placement == kCilPlacementSystem) return false;
  if (!extentsEqual(d) || !(d->source->layout & kCilBltLinear) || !(d->target->layout & kCilBltLinear)) return false;
  if ((d->source->usage | d->target->usage) & kCilUsageDepth) return false;
  // The copy runs between GPU allocations: heap-backed shadows go elsewhere.
  if (!cilBltHasKernel(cilBltAlloc(d->source, d->sourceSubresource)) ||
      !cilBltHasKernel(cilBltAlloc(d->target, d->targetSubresource)))
    return false;
  if (!targetStorageExact(d) || !noLockOut(d) || !noConditionalRendering(device)) return false;
  const uint32_t from = cilBltByteOffset(d->source, d->sourceSubresource, d->sourceBox.left, d->sourceBox.top);
  const uint32_t to = cilBltByteOffset(d->target, d->targetSubresource, d->targetBox.left, d->targetBox.top);
  // Both byte offsets must be even or both odd: 0x101 with 0x203 passes, 0x101 with 0x200 does
  // not.
  if ((from ^ to) & 1) return false;
  // This is a list of accepted flags: any other one, including kDetectedCleared or a flag added
  // later, sends the blit to another path.
  return (d->flags & ~uint64_t{0x10 | 0x40 | 0x80 | 0x100}) == 0;
}

bool cilPreferCpuBlt(const CilBltDesc* d, CilDevice* device) {
  if (!validResources(d)) return false;
  const CilResource* s = d->source;
  const CilResource* t = d->target;
  const bool formats = s->format == t->format || t->format == cilRemapCopyFormat(s->format) || (d->flags & kCilBltConvert);
  // The heights are compared without their sign, so a vertical flip stays acceptable, while the
  // widths must match with their sign.
  const int32_t sh = d->sourceBox.bottom - d->sourceBox.top, th = d->targetBox.bottom - d->targetBox.top;
  if (!formats || d->sourceBox.right - d->sourceBox.left != d->targetBox.right - d->targetBox.left ||
      !layoutBitsAgree(d) || std::abs(sh) != std::abs(th))
    return false;
  if ((s->state & (0x80 | 0x40)) || (t->state & 0xC0)) return false;
  // These shortcuts pick the CPU by setting, profile or placement. When the guard fails or none of
  // them applies, the target format alone decides. A false result does not rule the CPU out:
  // cilBlt still turns to cilCpuBlt when cilBlt3d fails.
  if (!device->settings.ZTGDW_AvoidMemoryOverlap && noConditionalRendering(device) && noLockOut(d)) {
    const CilAllocRecord* sa = s->allocations;
    const CilAllocRecord* ta = t->allocations;
    if (device->settings.ZTGDW_UseCPUBlt || cilBltProfileId(device) == 42) return true;
    if (s->placement == kCilPlacementSystem && (cilIsSegment2Allocation(ta) || t->placement == kCilPlacementSystem))
      return true;
    if (cilIsSegment2Allocation(sa) && t->placement == kCilPlacementSystem) return true;
  }
  static constexpr uint32_t kCpuFormats[] = {0,  27,  60,  66,  93,  95,  96,  97,  98,
                                             99, 102, 103, 114, 116, 118, 119, 122, 124};
  return std::find(std::begin(kCpuFormats), std::end(kCpuFormats), t->format) != std::end(kCpuFormats);
}

// Converts pixel edges into the units of the layout and rounds outwards, so that partly covered
// units stay included. With blocks, columns 5 to 10 become 1 to 3, which spans pixels 4 to 12. A
// pair layout only widens the columns, 3 to 7 becoming 2 to 8, and leaves the rows alone.
void cilAdjustBltRectForPacking(uint32_t layout, int32_t* left, int32_t* top, int32_t* right, int32_t* bottom) {
  if (layout & kCilBltBlocks) {
    *left /= 4;
    *right = (*right + 3) / 4;
    // In a flipped box top is the larger edge, so the rounding directions swap: top 10 and bottom
    // 5 become 3 and 1.
    if (*bottom < *top) {
      *top = (*top + 3) / 4;
      *bottom /= 4;
    } else {
      *top /= 4;
      *bottom = (*bottom + 3) / 4;
    }
  } else if (layout & kCilBltPairs) {
    *left &= ~1;
    *right = (*right + 1) & ~1;
  }
}

// Cuts both intervals to their limits and moves the partner edge by the same share, so the scale
// between them is kept apart from integer rounding. It works on ordered edges and puts mirrored
// ones back in their original direction at the end.
void cilClipBltAxis(int32_t* sourceLow, int32_t* sourceHigh, int32_t* targetLow, int32_t* targetHigh,
                    int32_t sourceLimit, int32_t targetLimit) {
  const bool sourceMirrored = *sourceHigh < *sourceLow;
  const bool targetMirrored = *targetHigh < *targetLow;
  int32_t sLo = std::min(*sourceLow, *sourceHigh), sHi = std::max(*sourceLow, *sourceHigh);
  int32_t dLo = std::min(*targetLow, *targetHigh), dHi = std::max(*targetLow, *targetHigh);
  // Both widths are taken before any cut, so the high side still uses the original scale after the
  // low side has moved. They are 64 bits wide because the products below can exceed 32 bits.
  const int64_t sW = int64_t{sHi} - sLo, dW = int64_t{dHi} - dLo;
  if (sW == 0 || dW == 0) {
    // Nothing to scale by: each interval is only kept inside its own limits.
    sLo = std::clamp(sLo, 0, std::max(sourceLimit, 0));
    dLo = std::clamp(dLo, 0, std::max(targetLimit, 0));
    sHi = std::clamp(sHi, sLo, std::max(sourceLimit, sLo));
    dHi = std::clamp(dHi, dLo, std::max(targetLimit, dLo));
  } else {
    if (sLo < 0 || dLo < 0) {
      // Take source -10 to 90 onto target 0 to 50. Ten of the 100 source units are cut, worth 5
      // target units, which gives 0 to 90 onto 5 to 50. An edge already inside its limit yields a
      // candidate for its partner that the max discards.
      const int64_t newDLo = dLo - dW * sLo / sW;
      const int64_t newSLo = sLo - sW * dLo / dW;
      sLo = static_cast<int32_t>(std::max<int64_t>(std::max(sLo, 0), newSLo));
      dLo = static_cast<int32_t>(std::max<int64_t>(std::max(dLo, 0), newDLo));
    }
    if (sHi > sourceLimit || dHi > targetLimit) {
      // Take source 0 to 120 onto target 0 to 60, both with limit 100. The source loses 20 units,
      // so the target ends at 50; the candidate of 200 for the source edge is discarded by the
      // min.
      const int64_t newDHi = dHi - (int64_t{sHi} - sourceLimit) * dW / sW;
      const int64_t newSHi = sHi - (int64_t{dHi} - targetLimit) * sW / dW;
      sHi = static_cast<int32_t>(std::min<int64_t>(std::min(sHi, sourceLimit), newSHi));
      dHi = static_cast<int32_t>(std::min<int64_t>(std::min(dHi, targetLimit), newDHi));
    }
  }
  *sourceLow = sourceMirrored ? sHi : sLo;
  *sourceHigh = sourceMirrored ? sLo : sHi;
  *targetLow = targetMirrored ? dHi : dLo;
  *targetHigh = targetMirrored ? dLo : dHi;
}

namespace {

// The fast-clear companion of a target, when it has one.
CilAllocRecord* clearCompanionOf(const CilResource* r) { return r->colourGroup ? r->colourGroup->autoClear : nullptr; }

bool boxIsWhole(const CilBltBox& b, const CilSubresource* s) {
  return b.left == 0 && b.top == 0 && b.front == 0 && b.right == static_cast<int32_t>(s->width) &&
         b.bottom == static_cast<int32_t>(s->height) && b.back == static_cast<int32_t>(s->sliceCount);
}

// The colour of the source's first pixel in the four clear words, when the
// four corners agree.
bool readSolidColour(CilDevice* device, const CilBltDesc* d, uint32_t words[4]) {
  const CilSubresource* s = cilBltSub(d->source, d->sourceSubresource);
  void* base = nullptr;
  uint32_t pitch = 0;
  CilLockRequest lock = {d->source, d->sourceSubresource, kCilLockReadOnly, nullptr, &base, &pitch, nullptr};
  if (cilLockSubresource(device, &lock) < 0 || !base) return false;
  const uint32_t bytes = d->source->bitsPerElement / 8;
  const uint8_t* p = static_cast<const uint8_t*>(base);
  if (!pitch) pitch = s->rowPitch;
  const uint8_t* firstRow = p;
  const uint8_t* lastRow = p + size_t{s->height - 1} * pitch;
  const size_t lastPixel = size_t{s->width - 1} * bytes;
  // Elements smaller than one byte give bytes = 0 and do not count as solid, since there is
  // nothing to compare.
  const bool solid = bytes && std::memcmp(firstRow, firstRow + lastPixel, bytes) == 0 &&
                     std::memcmp(lastRow, lastRow + lastPixel, bytes) == 0 && std::memcmp(firstRow, lastRow, bytes) == 0;
  if (solid) {
    uint32_t v[4] = {};
    std::memcpy(v, firstRow, std::min<uint32_t>(bytes, 16));
    // Narrow elements are repeated to fill each word: 0x5A becomes 0x5A5A5A5A and 0xF800 becomes
    // 0xF800F800. A 64-bit element fills two words, which are then repeated; a 96-bit one leaves
    // the fourth word as the caller set it.
    switch (d->source->bitsPerElement) {
      case 8: words[0] = words[1] = words[2] = words[3] = (v[0] & 0xFF) * 0x01010101u; break;
      case 16: words[0] = words[1] = words[2] = words[3] = (v[0] & 0xFFFF) * 0x10001u; break;
      case 24: words[0] = words[1] = words[2] = words[3] = v[0] & 0x00FFFFFFu; break;
      case 32: words[0] = words[1] = words[2] = words[3] = v[0]; break;
      case 64:
        words[0] = words[2] = v[0];
        words[1] = words[3] = v[1];
        break;
      case 96: std::memcpy(words, v, 12); break;
      default: std::memcpy(words, v, 16); break;
    }
  }
  CilUnlockRequest unlock = {d->source, d->sourceSubresource, kCilUnlockAlwaysUnmap};
  cilUnlockSubresource(device, &unlock);
  return solid;
}

}  // namespace

// True means that the target's clear state has been filled and kDetectedFill is set, so that
// cilBlt runs the 3D path for it. False with kDetectedCleared set means that the target's first
// slice was already fast cleared. A target without a clear companion is left alone.
bool cilDetectSolidColorSource(CilDevice* device, CilBltDesc* d) {
  CilResource* t = d->target;
  CilAllocRecord* companion = clearCompanionOf(t);
  if (!companion) return false;
  CilSubresource* ts = cilBltSub(t, d->targetSubresource);
  CilSubresource* ss = cilBltSub(d->source, d->sourceSubresource);
  if (!ts || !ss || !ts->slices) return false;
  if ((ts->flags & kSubCompressed) && (ts->slices[0].clearFlags & kCilSliceFastClear)) {
    d->flags |= kDetectedCleared;
    return false;
  }
  // The fill replaces the whole target, so source and target must agree in size and both boxes
  // must span all of it, slices included. A partial box would otherwise change pixels outside it.
  if (!(ts->flags & kSubCompressed) || d->source->placement != kCilPlacementSystem || !formatsCompatible(d) ||
      d->source->bitsPerElement != t->bitsPerElement || ss->width != ts->width || ss->height != ts->height ||
      ss->sliceCount != ts->sliceCount || !boxIsWhole(d->sourceBox, ss) || !boxIsWhole(d->targetBox, ts) ||
      !noConditionalRendering(device))
    return false;
  uint32_t words[4] = {};
  if (d->targetSubresource == 0) {
    if (!readSolidColour(device, d, words)) return false;
  } else {
    const CilSliceRecord* first = cilBltSlice(t, 0);
    if (!first || !(first->clearFlags & kCilSliceFastClear)) return false;
    std::memcpy(words, first->clearValues, sizeof(words));
  }
  std::memcpy(ts->slices[0].clearValues, words, sizeof(words));
  d->flags |= kDetectedFill;
  CilClearStateFill fill = {device, companion, 0, ts->sliceCount, 0, 0, nullptr};
  cilFillClearState(d->targetSubresource, 0, 0, &fill);
  for (uint32_t z = 0; z < ts->sliceCount; ++z) ts->slices[z].clearFlags |= kCilSliceFastClear | kCilSliceExpanded;
  return true;
}

namespace {

bool hasAux(const CilResource* r) { return r->colourGroup || r->depthGroup; }

bool boxCoversWhole(const CilBltDesc* d) {
  const CilSubresource* s = cilBltSub(d->source, d->sourceSubresource);
  const CilSubresource* t = cilBltSub(d->target, d->targetSubresource);
  const CilBltBox& a = d->sourceBox;
  const CilBltBox& b = d->targetBox;
  return a.left == 0 && a.top == 0 && b.left == 0 && b.top == 0 && a.right == b.right && a.bottom == b.bottom &&
         b.right == static_cast<int32_t>(t->width) && b.bottom == static_cast<int32_t>(t->height) &&
         a.right == static_cast<int32_t>(s->width) && a.bottom == static_cast<int32_t>(s->height);
}

// Copies between the shadow resources of a depth pair (and of their
// partners); nothing else of the blit runs.
int blitShadowPair(CilDevice* device, const CilBltDesc* caller) {
  CilResource* sourceShadow = caller->source->depthGroup->samples;
  CilResource* targetShadow = caller->target->depthGroup->samples;
  // Each copy re-enters cilBlt with the shadow resources in place of the caller's, so it goes
  // through that function's own preparation and path chain.
  auto one = [&](CilResource* from, CilResource* to) {
    CilBltDesc d = *caller;
    d.source = from;
    d.target = to;
    const CilSubresource* fs = cilBltSub(from, d.sourceSubresource);
    const CilSubresource* ts = cilBltSub(to, d.targetSubresource);
    if (!fs || !ts) return static_cast<int>(static_cast<HRESULT>(0x80070057u));
    d.sourceBox.right = d.targetBox.right = static_cast<int32_t>(fs->width);
    d.sourceBox.bottom = d.targetBox.bottom = static_cast<int32_t>(ts->height);
    return cilBlt(device, &d);
  };
  int status = one(sourceShadow, targetShadow);
  if (status < 0) return status;
  // The target's first resolve no longer matches its new shadow contents. With the flag cleared,
  // the next cilBlt to this paired target asks for that resolve again.
  caller->target->subresources[caller->targetSubresource].flags &= ~kSubFirstResolved;
  CilResource* sourcePartner = caller->source->depthGroup->stencil;
  CilResource* targetPartner = caller->target->depthGroup->stencil;
  // The partners are copied only when both sides have one with a shadow of its own. A failure
  // there becomes the result although the first copy is already done.
  if (sourcePartner && targetPartner && sourcePartner->depthGroup && targetPartner->depthGroup &&
      sourcePartner->depthGroup->samples && targetPartner->depthGroup->samples) {
    status = one(sourcePartner->depthGroup->samples, targetPartner->depthGroup->samples);
    if (status >= 0 && cilBltSub(targetPartner, caller->targetSubresource))
      targetPartner->subresources[caller->targetSubresource].flags &= ~kSubFirstResolved;
  }
  return status;
}

// Partial boxes are excluded because blitShadowPair replaces the right and bottom edges with the
// full size of the shadows.
bool shadowPairApplies(const CilBltDesc* d) {
  const CilResource* s = d->source;
  const CilResource* t = d->target;
  return s->depthGroup && t->depthGroup && s->depthGroup->samples && t->depthGroup->samples &&
         (s->layout & kCilBltPaired) && (t->layout & kCilBltPaired) && (s->layout & t->layout & kSampleModeMask) &&
         boxCoversWhole(d);
}

void clipAll(CilBltDesc* d) {
  const CilSubresource* s = cilBltSub(d->source, d->sourceSubresource);
  const CilSubresource* t = cilBltSub(d->target, d->targetSubresource);
  cilClipBltAxis(&d->sourceBox.left, &d->sourceBox.right, &d->targetBox.left, &d->targetBox.right,
                 static_cast<int32_t>(s->width), static_cast<int32_t>(t->width));
  cilClipBltAxis(&d->sourceBox.top, &d->sourceBox.bottom, &d->targetBox.top, &d->targetBox.bottom,
                 static_cast<int32_t>(s->height), static_cast<int32_t>(t->height));
  cilClipBltAxis(&d->sourceBox.front, &d->sourceBox.back, &d->targetBox.front, &d->targetBox.back,
                 static_cast<int32_t>(s->sliceCount), static_cast<int32_t>(t->sliceCount));
}

bool stagingEnabled(const CilDevice* device) {
  const uint32_t word = device->chipClass ? device->chipClass->segmentMode : 0;
  return word == 1 || word == 4;
}

}  // namespace

// Prepares a private copy of the descriptor, then tries the paths. The order matters: resources
// are swapped first, then those that remain are resolved, then the boxes are packed and clipped,
// because the path tests must see the final resources and boxes.
int cilBlt(CilDevice* device, const CilBltDesc* desc) {
  if (!device || !validResources(desc)) return static_cast<HRESULT>(0x80070057u);
  CilBltDesc d = *desc;
  // A staged source is copied into a GPU resource the 2D engine can read;
  // a failed copy fails the blit rather than reading a missing source.
  if (d.source->placement == kCilPlacementStaged && d.target->placement != kCilPlacementSystem &&
      (d.source->layout & kCilBltLinear) && (d.target->layout & kCilBltTiled) && stagingEnabled(device)) {
    CilStagingRequest staging = {};
    staging.source = d.source;
    staging.subresource = d.sourceSubresource;
    staging.flags = kCilStagingForceVideo;
    staging.instanceCount = d.source->instanceCount;
    const HRESULT status = cilCreateStagingResource(device, &staging, 1);
    if (status < 0) return status;
    // Kept as the source's staging copy (reused by the next blit, released
    // with the source).
    if (!d.source->linked) d.source->linked = staging.staging;
    CilResource* staged = d.source->linked;
    if (!staged || !cilBltSub(staged, d.sourceSubresource)) return kCilBltNoPath;
    d.source = staged;
  }
  if (shadowPairApplies(&d)) return blitShadowPair(device, desc);

  if ((d.flags & kCilBltAuxDouble) && d.source->format == d.target->format && d.source->colourGroup &&
      d.target->colourGroup && d.source->colourGroup->samples && d.target->colourGroup->samples) {
    // Both resolves name the original resources, so they have to run before d is pointed at the
    // sample resources.
    CilResolveRequest source = {0x81, d.source, d.sourceSubresource, nullptr};
    CilResolveRequest target = {0x181, d.target, d.targetSubresource, nullptr};
    cilResolveColorSubresource(device, &source, nullptr);
    cilResolveColorSubresource(device, &target, nullptr);
    d.source = d.source->colourGroup->samples;
    d.target = d.target->colourGroup->samples;
    d.flags &= ~kCilBltAuxDouble;
    // The sample resources are addressed at double scale on both axes: a box from 10 to 20 becomes
    // 20 to 40. Slices are not scaled.
    for (CilBltBox* b : {&d.sourceBox, &d.targetBox}) {
      b->left *= 2;
      b->top *= 2;
      b->right *= 2;
      b->bottom *= 2;
    }
    if (!validResources(&d)) return static_cast<HRESULT>(0x80070057u);
  }

  CilResource* s = d.source;
  CilResource* t = d.target;
  CilSubresource* ss = cilBltSub(s, d.sourceSubresource);
  // A compressed or paired source with a colour or depth group is resolved before any path reads
  // it, unless its state locks that out.
  if (hasAux(s) && ((s->layout & kCilBltPaired) || (ss->flags & kSubCompressed)) && !(s->state & kCilBltLockOut))
    cilResolveSubresource(device, s, d.sourceSubresource, 0);
  bool followUp = false;
  if (hasAux(t)) {
    CilSubresource* ts = cilBltSub(t, d.targetSubresource);
    if (((ts->flags & kSubCompressed) || ((t->layout & kCilBltPaired) && !(ts->flags & kSubFirstResolved))) &&
        !(t->state & kCilBltLockOut))
      cilResolveSubresource(device, t, d.targetSubresource, 1);
    // The copy makes the target's second resolve stale, so its flag is dropped and followUp asks
    // for a new resolve after the copy. When an auxiliary clear is pending on a colour target,
    // that clear is carried out instead and no resolve follows.
    if (!(d.flags & kCilBltNoClip) && (t->layout & kCilBltPaired)) {
      if (t->colourGroup && (ts->flags & kSubAuxPending) && (ts->flags & 0x4)) {
        cilClearAuxSubresource(device, t->colourGroup->msaaTable, d.targetSubresource, 0);
        ts->flags &= ~kSubAuxPending;
      } else {
        ts->flags &= ~kSubSecondResolved;
        followUp = true;
      }
    }
  }
  cilSetSubresourceBits(t, 3, d.targetSubresource, 1);
  if (t->depthGroup && t->depthGroup->stencil) cilSetSubresourceBits(t->depthGroup->stencil, 3, d.targetSubresource, 1);
  // Each box is converted by the layout of its own resource, so a box 64 wide becomes 16 wide on a
  // block layout and stays 64 on a plain one. The path tests below compare these converted
  // extents.
  cilAdjustBltRectForPacking(s->layout, &d.sourceBox.left, &d.sourceBox.top, &d.sourceBox.right, &d.sourceBox.bottom);
  cilAdjustBltRectForPacking(t->layout, &d.targetBox.left, &d.targetBox.top, &d.targetBox.right, &d.targetBox.bottom);
  // Any of these flag bits leaves the boxes unclipped, so they must then already lie inside their
  // subresources.
  if (!(d.flags & (0x2 | 0x700 | 0x80 | 0x100000))) clipAll(&d);
  // The detection bits are meant for this 3D pass. They are removed again before the path chain,
  // which runs in either case.
  if (cilDetectSolidColorSource(device, &d)) {
    cilBlt3d(device, &d);
    d.flags &= ~(kDetectedCleared | kDetectedFill);
  }

  // The start value has to be negative, since each step runs only while result is below zero. A
  // path that accepts the blit but then fails hands it on to the next one.
  int result = kCilBltNoPath;
  if (cilCanBltFromSystemMemory(&d, device)) result = cilBltFromSystemMemory(device, &d);
  if (result < 0 && cilCanInlineBlit(&d, device)) result = cilInlineBlit(device, &d);
  if (result < 0 && cilCanTiledWrite(&d, device)) result = cilTiledWrite(device, &d);
  if (result < 0 && cilCanBlt2DCopyProfiled(&d, device)) result = cilBlt2DCopyProfiled(&d, device);
  // The plain 2D copy is tried for profile 57 alone; the profiled one above admits only 72 and
  // 226.
  if (result < 0 && cilBltProfileId(device) == 57 && cilCanBlt2DCopy(&d, device)) result = cilBlt2DCopy(device, &d);
  if (result < 0 && cilCanBltLinearCopy(&d, device)) result = cilBltLinearCopy(device, &d);
  // The CPU copy is the last resort, taken directly when it is preferred and otherwise only after
  // the 3D path has failed.
  if (result < 0) {
    if (cilPreferCpuBlt(&d, device)) {
      result = cilCpuBlt(device, &d);
    } else {
      result = cilBlt3d(device, &d);
      if (result < 0) result = cilCpuBlt(device, &d);
    }
  }

  if (!followUp) return result;
  CilResolveRequest request = {0x180, t, d.targetSubresource, nullptr};
  // A colour target takes the colour resolve even if it also has depth or stencil usage, because
  // this test comes first. The status of the resolve is what the caller receives.
  if (t->usage & kCilUsageColour) {
    request.code = 0x181;
    return cilResolveColorSubresource(device, &request, nullptr);
  }
  if (t->usage & (kCilUsageDepth | kCilUsageStencil)) {
    request.code = 0x186;
    return cilResolveDepthSubresource(device, &request, nullptr);
  }
  return result;
}

// A shorter route than cilBlt: there is no staging, shadow pair, clipping or follow-up resolve, so
// the boxes must already lie inside both subresources. Only compressed subresources of resources
// with a colour group are resolved first. A failed linear or 3D copy falls through to the next
// choice, while a preferred CPU copy is final.
int cilBltSubresourceRegion(const CilBltDesc* desc, CilDevice* device) {
  if (!device || !validResources(desc)) return static_cast<HRESULT>(0x80070057u);
  CilBltDesc d = *desc;
  if (d.source->colourGroup && (d.source->subresources[d.sourceSubresource].flags & kSubCompressed))
    cilResolveSubresource(device, d.source, d.sourceSubresource, 0);
  if (d.target->colourGroup && (d.target->subresources[d.targetSubresource].flags & kSubCompressed))
    cilResolveSubresource(device, d.target, d.targetSubresource, 1);
  cilAdjustBltRectForPacking(d.source->layout, &d.sourceBox.left, &d.sourceBox.top, &d.sourceBox.right,
                             &d.sourceBox.bottom);
  cilAdjustBltRectForPacking(d.target->layout, &d.targetBox.left, &d.targetBox.top, &d.targetBox.right,
                             &d.targetBox.bottom);
  if (cilCanBltLinearCopy(&d, device)) {
    const int status = cilBltLinearCopyVolume(device, &d);
    if (status >= 0) return status;
  }
  if (cilPreferCpuBlt(&d, device)) return cilCpuBltVolume(device, &d);
  const int status = cilBlt3d(device, &d);
  return status >= 0 ? status : cilCpuBltVolume(device, &d);
}

namespace {

bool layoutValueBlocks(const CilResource* r) {
  return ((r->layout >> kLayoutValueShift) & 3) == 2 && (r->layout & kLayoutSampleExpand);
}

bool sourceAddressable(const CilResource* r, const CilDevice* device) {
  const uint32_t caps = device->caps ? device->caps->flags : 0;
  if (layoutValueBlocks(r) || r->bitsPerElement == 1) return false;
  // Tiled sources are accepted here, before the limits below, which concern linear layouts only.
  if (r->layout & kCilBltTiled) return true;
  if (!(r->layout & kCilBltLinear)) return false;
  if ((r->layout & kCilBlt96Bit) && (caps & 0x300)) return false;
  if ((r->layout & kCilBltBlocks) && r->bitsPerElement == 64 && (caps & 0x3000000)) return false;
  return r->format != 148;
}

bool targetAddressable(const CilResource* r) {
  if (layoutValueBlocks(r) || r->bitsPerElement == 1) return false;
  if (r->layout & kCilBltTiled) return true;
  // Stricter than the source test: a linear 96-bit target is refused whatever the device's caps
  // are.
  return (r->layout & kCilBltLinear) && !(r->layout & kCilBlt96Bit) && r->format != 148;
}

}  // namespace

// Makes one choice and returns its status; unlike in cilBlt, a failing path is not followed by
// another. Nothing is resolved, packed or clipped here, so the descriptor must arrive ready for
// the paths.
int cilBltDispatch(CilDevice* device, const CilBltDesc* d) {
  if (!device || !validResources(d)) return static_cast<HRESULT>(0x80070057u);
  // cilCanBltLinearCopy does not compare the layout bit itself, so a mismatch has to be sent to
  // the 3D path before that test is asked.
  if (!layoutBitsAgree(d)) return cilBlt3d(device, d);
  if (cilCanInlineBlit(d, device)) return cilInlineBlit(device, d);
  if (cilCanTiledWrite(d, device)) return cilTiledWrite(device, d);
  if (cilCanBltLinearCopy(d, device)) return cilBltLinearCopy(device, d);
  // The 3D path needs both sides to be addressable and neither to be a system shadow. Otherwise
  // the CPU copies, and the source's dimension picks the volume form.
  if (!device->settings.ZTGDW_UseCPUBlt && !((d->source->state | d->target->state) & kStateSystemShadow) &&
      sourceAddressable(d->source, device) && targetAddressable(d->target))
    return cilBlt3d(device, d);
  return d->source->dimension == kCilDimVolume ? cilCpuBltVolume(device, d) : cilCpuBlt(device, d);
}

}  // namespace zticd
