// Multi-GPU split state and the synchronisation of per-GPU resource copies.
#include "hw/state/hw_split_state.h"

#include "chip/cil_buffer_copy.h"
#include "cil/cil_resource.h"
#include "cil/cm_context.h"
#include "hw/device/hw_context.h"
#include "hw/device/hw_profiles.h"
#include "hw/state/stub_hw_split_neighbours.h"

namespace zticd {

namespace {

constexpr uint32_t kTracked = 0x1;         // level record: the stale mask is meaningful
constexpr uint32_t kResourceTracked = 0x1;  // resource: some level is tracked
constexpr uint32_t kStateRefresh = 0x40;
constexpr uint32_t kBindShared = 0x100;
constexpr uint32_t kAllocNoRefresh = 0x40000;
constexpr uint32_t kFeatureSurfaceCopyMark = 0x200000;

// The count never exceeds the known subresources, where a zero subresourceCount sets no limit, and
// is 0 without per-GPU records. Loops and lookups that go through it therefore need no null check
// of perGpu.
uint32_t levelCount(const CilResource* r) {
  uint32_t n = r->mipLevels;
  if (r->subresourceCount && n > r->subresourceCount) n = r->subresourceCount;
  return r->perGpu ? n : 0;
}

CilPerGpuRecord* levelRecord(const CilResource* r, uint32_t level) {
  return level < levelCount(r) ? &r->perGpu[level] : nullptr;
}

bool levelTracked(const CilResource* r, uint32_t level) {
  const CilPerGpuRecord* g = levelRecord(r, level);
  return g && (g->trackFlags & kTracked);
}

uint32_t allEngines(const HwContext* hw) { return hw->engineMask; }

// Copies one level from its first current engine to every stale engine,
// each copy followed by that engine's wait unless waits are off.
void copyLevel(HwContext* hw, CilResource* r, uint32_t level, uint32_t flags) {
  // The callers drop the level's tracking after this returns, so the stale bits cleared here
  // matter only while the loop runs.
  CilPerGpuRecord* g = levelRecord(r, level);
  if (!g || g->flags != 0) return;
  const uint32_t source = hwFirstValidEngine(level, r, hw);
  // No engine holds a current copy: there is nothing to copy from.
  if (source >= hw->engineCount) return;
  for (uint32_t e = 0; e < hw->engineCount; ++e) {
    if (!(g->staleMask & (1u << e))) continue;
    // The engine word holds the source in bits 0-3 and the destination in bits 4-7. With two
    // engines and a stale mask of 2, the source is 0, the destination 1 and the word 0x10.
    const CilCrossGpuCopyRequest copy = {r, r, level, level, (source & 0xF) | (e & 0xF) << 4, nullptr, nullptr};
    cilCopyAcrossGpus(&hw->device, &copy);
    g->staleMask = static_cast<uint16_t>(g->staleMask & ~(1u << e) & allEngines(hw));
    // Waits can be turned off for the whole context or for one request; either is enough.
    if (!hw->split.noWait && !(flags & kHwSyncNoWait)) {
      const CmSyncRequest wait = {0, source, e, 0};
      cmWaitOrSignalSyncObject(hw->cmContext, &wait);
    }
  }
}

void clearTargetTracking(CilResource* target, uint32_t level, bool allLevels) {
  hwClearStaleEngines(target, allLevels ? 0 : level, allLevels ? 1 : 0);
}

}  // namespace

// Falls back to one engine when the count cannot be queried, and limits the answer to 1 through
// kHwMaxEngines. The engine mask has one bit per engine, so two engines give 3, and two or more
// also turn on splitWord, which hwSelectFrameEngine reads as alternating frames.
void hwInitSplitState(HwContextHead* hw) {
  uint32_t count = 1;
  if (hwMultiEngineQuery && hw->cmContext) count = cmQueryEngineCount(hw->cmContext);
  if (count < 1) count = 1;
  if (count > kHwMaxEngines) count = kHwMaxEngines;
  hw->engineCount = count;
  hw->split.multiEngine = count >= 2 ? 1 : 0;
  hw->splitWord = count >= 2 ? 1 : 0;
  hw->split.drawWords[0] = 1;
  hw->split.drawWords[1] = 1;
  hw->engineMask = (1u << count) - 1;
  hw->split.frameCounter = 0;
  hw->split.policy = 0;
  hw->split.noWait = 0;
  hw->split.presentSync = 0;
  hw->split.spare = 0;
}

int32_t hwSelectFrameEngine(HwContext* hw) {
  const int32_t frame = hw->split.frameCounter;
  const uint32_t count = hw->engineCount ? hw->engineCount : 1;
  const bool alternate = hw->splitWord == 1;
  // When frames alternate, the result counts rounds over the engines: with two engines, frames 4
  // and 5 both return 2. The count was raised to at least 1 above, so this cannot divide by zero.
  const int32_t result = alternate ? frame / static_cast<int32_t>(count) : frame;
  // A negative frame number or a missing command context leaves the engine mask untouched.
  if (frame < 0 || !hw->cmContext) return result;
  const uint32_t mask = alternate ? static_cast<uint32_t>(frame) % count + 1 : allEngines(hw);
  if (hw->cmContext->engineMask != mask) hw->cmContext->engineMask = mask;
  return result;
}

// Returns the lowest engine whose stale bit is clear. With every engine stale it returns
// engineCount, which callers must test for; with no record for the level it returns 0.
uint32_t hwFirstValidEngine(uint32_t level, const CilResource* resource, const HwContext* hw) {
  const CilPerGpuRecord* g = levelRecord(resource, level);
  uint32_t e = 0;
  while (e < hw->engineCount && g && (g->staleMask & (1u << e))) ++e;
  return e;
}

void hwMarkStaleEngines(const HwStaleMarkRequest* request) {
  CilResource* r = request->resource;
  if (!r || !r->perGpu) return;
  // The resource flag sums up its levels, letting a sync of all levels stop early without visiting
  // the records.
  r->splitFlags |= kResourceTracked;
  const uint32_t n = levelCount(r);
  for (uint32_t level = 0; level < n; ++level) {
    if (!request->allLevels && level != request->level) continue;
    r->perGpu[level].trackFlags |= kTracked;
    // The new mask replaces the old one and is not merged with it, so the caller must name every
    // engine that is stale after its write.
    r->perGpu[level].staleMask = static_cast<uint16_t>(request->staleMask);
  }
}

void hwClearStaleEngines(CilResource* resource, uint32_t level, uint32_t allLevels) {
  if (!resource) return;
  const uint32_t n = levelCount(resource);
  if (allLevels) {
    for (uint32_t l = 0; l < n; ++l) {
      resource->perGpu[l].trackFlags &= ~kTracked;
      resource->perGpu[l].staleMask = 0;
    }
    resource->splitFlags &= ~kResourceTracked;
    return;
  }
  if (CilPerGpuRecord* g = levelRecord(resource, level)) {
    g->trackFlags &= ~kTracked;
    g->staleMask = 0;
  }
  // Other levels may still be tracked, so the summary flag is worked out afresh from all records.
  // A level out of range clears nothing but still reaches this step.
  bool any = false;
  for (uint32_t l = 0; l < n; ++l) any = any || (resource->perGpu[l].trackFlags & kTracked);
  if (any) resource->splitFlags |= kResourceTracked;
  else resource->splitFlags &= ~kResourceTracked;
}

void hwSyncResourceSlices(HwContext* hw, const HwSyncRequest* request) {
  CilResource* r = request->resource;
  if (!r) return;
  if (hw->split.refreshAnswer && (r->state & kStateRefresh) && !(r->usage & kBindShared) &&
      !(r->allocations && (r->allocations[0].flagsWord & kAllocNoRefresh)))
    cilRefreshResource(&hw->device, r);
  // A resource with a single level goes on to the one-level path below even when all levels are
  // asked for, and there request->level is used.
  if ((request->flags & kHwSyncAllLevels) && r->mipLevels >= 2) {
    if (!(r->splitFlags & kResourceTracked)) return;
    const uint32_t n = levelCount(r);
    for (uint32_t level = 0; level < n; ++level) copyLevel(hw, r, level, request->flags);
    // Tracking goes only after the copies, since copyLevel picks its source and destinations from
    // the stale masks.
    hwClearStaleEngines(r, 0, 1);
    return;
  }
  if (!levelTracked(r, request->level)) return;
  copyLevel(hw, r, request->level, request->flags);
  hwClearStaleEngines(r, request->level, 0);
}

// Brings the source up to date where needed, settles the target's tracking and returns the engines
// for the access, also stored in the request. When no case below applies, that is the current mask
// and no tracking changes.
uint32_t hwPrepareResourceAccess(HwContext* hw, HwAccessRequest* request) {
  const uint32_t current = hw->cmContext ? hw->cmContext->engineMask : allEngines(hw);
  uint32_t out = current;
  CilResource* source = request->source;
  CilResource* target = request->target;
  const uint32_t mode = request->mode;
  const bool allLevels = mode == kHwAccessTextureUpload || mode == kHwAccessSurfaceCopy;
  const uint32_t sourceLevel = mode == kHwAccessLevelCopy ? request->sourceLevel : 0;
  const uint32_t targetLevel = mode == kHwAccessLevelCopy ? request->targetLevel : 0;
  if (source && target && (target->placement & kHwMemoryGpuLocalMask)) {
    // A source in system memory has no per-engine copies to reconcile. With all engines selected
    // for the upload, the target's old stale marks no longer count.
    if (source->placement == kHwMemorySystem) {
      clearTargetTracking(target, targetLevel, allLevels);
      out = allEngines(hw);
    } else if (mode == kHwAccessSurfaceCopy && hw->appFeatures &&
               (hw->appFeatures->flags & kFeatureSurfaceCopyMark)) {
      const CilPerGpuRecord* g = levelRecord(source, sourceLevel);
      if (g && (g->trackFlags & kTracked) && (g->staleMask & current)) {
        const HwSyncRequest sync = {source, sourceLevel, allLevels ? kHwSyncAllLevels : 0u};
        hwSyncResourceSlices(hw, &sync);
        clearTargetTracking(target, targetLevel, allLevels);
        out = allEngines(hw);
      } else {
        // The source is usable on the current engines, so the copy stays on them and the rest are
        // marked stale in the target. With two engines and a current mask of 1, the mark is 3 & ~1
        // = 2.
        const HwStaleMarkRequest mark = {target, targetLevel, allEngines(hw) & ~current, allLevels ? 1u : 0u};
        hwMarkStaleEngines(&mark);
      }
    } else {
      // Here the copy goes to all engines, so a tracked source is synchronised first; otherwise a
      // stale engine would copy old contents into a target whose tracking is then cleared.
      if (source->splitFlags & kResourceTracked) {
        const HwSyncRequest sync = {source, sourceLevel, allLevels ? kHwSyncAllLevels : 0u};
        hwSyncResourceSlices(hw, &sync);
      }
      clearTargetTracking(target, targetLevel, allLevels);
      out = allEngines(hw);
    }
  } else if (source && target && target->placement == kHwMemorySystem &&
             (source->placement & kHwMemoryGpuLocalMask)) {
    // A read back to system memory uses engine 0 alone, so the source is synchronised only if that
    // engine's copy is stale.
    const CilPerGpuRecord* g = levelRecord(source, sourceLevel);
    if (g && (g->trackFlags & kTracked) && (g->staleMask & 1u)) {
      const HwSyncRequest sync = {source, sourceLevel, 0};
      hwSyncResourceSlices(hw, &sync);
    }
    out = 1;
  }
  request->engineMask = out;
  return out;
}

}  // namespace zticd
