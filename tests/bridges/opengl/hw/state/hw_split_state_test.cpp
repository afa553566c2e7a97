// Split rendering over two engines, through the records: the split state of
// a context, the frame's engine mask, the stale-copy tracking of a resource's
// levels, the cross-GPU copies and waits that make them current, and the
// engine mask chosen for copies and uploads. The chip layer's copy, the
// command manager's wait and its engine-count query are replaced by link
// doubles that record what they were asked.
#include <gtest/gtest.h>

#include <cstring>
#include <ostream>
#include <memory>
#include <vector>

#include "chip/cil_buffer_copy.h"
#include "cil/cil_resource.h"
#include "cil/cm_context.h"
#include "hw/device/hw_context.h"
#include "hw/device/hw_profiles.h"
#include "hw/state/hw_split_state.h"
#include "hw/state/stub_hw_split_neighbours.h"

namespace {

// The routing holds the source engine in its low four bits and the target engine in the next four,
// so 0x10 copies from engine 0 to engine 1 and 0x01 goes the other way.
struct Copy {
  uint32_t subresource;
  uint32_t routing;
};
// In the expected waits, a is the engine the copy came from and b the engine it went to.
struct Wait {
  uint32_t kind, a, b;
};
std::vector<Copy> gCopies;
std::vector<Wait> gWaits;
// The answer the engine-count double gives; a test that changes it has to set it back to 2.
uint32_t gKernelEngines = 2;

// EXPECT_EQ on the vectors needs these comparisons, and the stream operators let a failure print
// the fields. They sit in the same namespace as the types so that argument-dependent lookup finds
// them.
bool operator==(const Copy& x, const Copy& y) { return x.subresource == y.subresource && x.routing == y.routing; }
bool operator==(const Wait& x, const Wait& y) { return x.kind == y.kind && x.a == y.a && x.b == y.b; }
std::ostream& operator<<(std::ostream& o, const Copy& c) { return o << "{" << c.subresource << ", " << c.routing << "}"; }
std::ostream& operator<<(std::ostream& o, const Wait& w) { return o << "{" << w.kind << ", " << w.a << ", " << w.b << "}"; }

}  // namespace

extern "C" {
// The linker's wrap option redirects calls of a symbol to its __wrap_ name. That symbol is already
// a mangled C++ name, hence extern "C" to keep it from being mangled again. Changing the real
// function's name or parameter types changes the symbol, and this definition must follow.
int __wrap__ZN5zticd17cilCopyAcrossGpusEPNS_9CilDeviceEPKNS_22CilCrossGpuCopyRequestE(
    zticd::CilDevice*, const zticd::CilCrossGpuCopyRequest* request) {
  // A synchronising copy stays within one resource and subresource; only the engine's copy of it
  // differs.
  EXPECT_EQ(request->source, request->target);
  EXPECT_EQ(request->sourceSubresource, request->targetSubresource);
  gCopies.push_back({request->sourceSubresource, request->routing});
  return 0;
}
uint32_t __wrap__ZN5zticd24cmWaitOrSignalSyncObjectEPNS_9CmContextEPKNS_13CmSyncRequestE(
    zticd::CmContext*, const zticd::CmSyncRequest* request) {
  gWaits.push_back({request->kind, request->a, request->b});
  return 0;
}
uint32_t __wrap__ZN5zticd18cmQueryEngineCountEPNS_9CmContextE(zticd::CmContext*) { return gKernelEngines; }
}

namespace zticd {
namespace {

// A two-engine context in split mode 1 and resources with per-level GPU
// records.
class HwSplitTest : public ::testing::Test {
 protected:
  // The recorders are globals and outlive a test, so they are emptied here. The context is zeroed
  // as raw memory and only the fields the split code needs are then set: two engines, mask 3 and
  // split mode 1.
  void SetUp() override {
    gCopies.clear();
    gWaits.clear();
    hwRefreshedResources.clear();
    hw_ = std::make_unique<HwContext>();
    std::memset(hw_.get(), 0, sizeof(HwContext));
    std::memset(&cm_, 0, sizeof(cm_));
    hw_->cmContext = &cm_;
    hw_->appFeatures = &features_;
    hw_->engineCount = 2;
    hw_->engineMask = 3;
    hw_->splitWord = 1;
    cm_.engineCount = 2;
    cm_.engineMask = 1;
  }
  // Keeps the resource together with the arrays it points to, with room for four levels.
  struct Resource {
    CilResource r = {};
    CilPerGpuRecord levels[4] = {};
    CilAllocRecord allocation = {};
  };
  // Allocated on the heap because the resource holds pointers into its own object, which a move or
  // copy would leave aimed at the old one. Levels must not exceed four. Placement 1 is system
  // memory in the access cases below.
  std::unique_ptr<Resource> makeResource(uint32_t placement, uint32_t levels) {
    auto res = std::make_unique<Resource>();
    res->r.placement = placement;
    res->r.mipLevels = levels;
    res->r.subresourceCount = levels;
    res->r.perGpu = res->levels;
    res->r.allocations = &res->allocation;
    return res;
  }

  std::unique_ptr<HwContext> hw_;
  CmContext cm_;
  HwAppFeatures features_ = {};
};

// Two engines are used only if the mode flag is set and the kernel reports two; a report of 0 or 1
// falls back to one engine. The mask has one bit per engine, so two engines give 3.
TEST_F(HwSplitTest, InitialStateFollowsTheMultiEngineModeAndTheKernelsCount) {
  struct Case {
    uint32_t modeFlag, kernelEngines;
    uint32_t engineCount, mask, splitMode;
    uint8_t multiEngine;
  } const cases[] = {
      {0, 2, 1, 1, 0, 0},
      {1, 1, 1, 1, 0, 0},
      {1, 2, 2, 3, 1, 1},
      {1, 0, 1, 1, 0, 0},
  };
  // The flag is a global shared with other tests, so its value is restored at the end.
  const uint32_t savedFlag = hwMultiEngineQuery;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.modeFlag * 10 + c.kernelEngines);
    hwMultiEngineQuery = c.modeFlag;
    gKernelEngines = c.kernelEngines;
    // The 0xA5 fill makes a field that the initialisation forgets show up as garbage instead of
    // passing as zero. The 7 set next must survive.
    std::memset(&hw_->split, 0xA5, sizeof(hw_->split));
    hw_->split.refreshAnswer = 7;
    hwInitSplitState(reinterpret_cast<HwContextHead*>(hw_.get()));
    EXPECT_EQ(hw_->engineCount, c.engineCount);
    EXPECT_EQ(hw_->engineMask, c.mask);
    EXPECT_EQ(hw_->splitWord, c.splitMode);
    EXPECT_EQ(hw_->split.multiEngine, c.multiEngine);
    EXPECT_EQ(hw_->split.drawWords[0], 1u);
    EXPECT_EQ(hw_->split.drawWords[1], 1u);
    EXPECT_EQ(hw_->split.frameCounter, 0);
    EXPECT_EQ(hw_->split.noWait, 0);
    EXPECT_EQ(hw_->split.presentSync, 0u);
    EXPECT_EQ(hw_->split.policy, 0u);
    EXPECT_EQ(hw_->split.spare, 0u);
    EXPECT_EQ(hw_->split.refreshAnswer, 7u);  // the kernel's answer is not the split state's
  }
  hwMultiEngineQuery = savedFlag;
  gKernelEngines = 2;
}

// In split mode 1 the frame's parity picks the engine and the result is the frame number halved:
// frame 7 gives mask 2 and result 3. In mode 0 both engines stay selected and the frame number is
// returned as it is. A negative counter leaves the mask alone.
TEST_F(HwSplitTest, FramesAlternateEnginesInSplitModeOne) {
  struct Case {
    uint32_t splitMode;
    int32_t frame;
    uint32_t maskBefore, maskAfter;
    int32_t result;
  } const cases[] = {
      {1, 0, 3, 1, 0}, {1, 1, 1, 2, 0}, {1, 2, 2, 1, 1}, {1, 3, 1, 2, 1}, {1, 7, 3, 2, 3},
      {0, 0, 1, 3, 0}, {0, 5, 2, 3, 5},
      {1, -1, 3, 3, 0},  // nothing while the counter is negative
      {0, -4, 2, 2, -4},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.splitMode * 100 + c.frame);
    hw_->splitWord = c.splitMode;
    hw_->split.frameCounter = c.frame;
    cm_.engineMask = c.maskBefore;
    EXPECT_EQ(hwSelectFrameEngine(hw_.get()), c.result);
    EXPECT_EQ(cm_.engineMask, c.maskAfter);
  }
}

// A set bit in staleMask means that engine's copy is out of date, and the first valid engine is
// the lowest one whose bit is clear. The resource's splitFlags must stay 1 as long as one level is
// tracked, because it summarises the levels.
TEST_F(HwSplitTest, MarkingAndClearingKeepTheLevelsAndTheResourceFlag) {
  auto res = makeResource(2, 3);
  CilResource* r = &res->r;
  EXPECT_EQ(hwFirstValidEngine(0, r, hw_.get()), 0u);
  HwStaleMarkRequest one = {r, 1, 0x1, 0};
  hwMarkStaleEngines(&one);
  EXPECT_EQ(r->splitFlags, 1u);
  EXPECT_EQ(res->levels[0].trackFlags, 0u);
  EXPECT_EQ(res->levels[1].trackFlags, 1u);
  EXPECT_EQ(res->levels[1].staleMask, 0x1);
  EXPECT_EQ(hwFirstValidEngine(1, r, hw_.get()), 1u);
  // The last member set to 1 applies the mark to the resource's three levels and ignores the level
  // number.
  HwStaleMarkRequest all = {r, 0, 0x3, 1};
  hwMarkStaleEngines(&all);
  for (const CilPerGpuRecord& g : res->levels) {
    // The array has four records but the resource only three levels; the fourth is checked
    // separately.
    if (&g - res->levels >= 3) break;
    EXPECT_EQ(g.trackFlags, 1u);
    EXPECT_EQ(g.staleMask, 0x3);
  }
  EXPECT_EQ(hwFirstValidEngine(2, r, hw_.get()), 2u);  // every copy stale: the engine count
  EXPECT_EQ(res->levels[3].trackFlags, 0u);             // beyond the level count
  // Clearing one level keeps the flag while another is tracked.
  hwClearStaleEngines(r, 0, 0);
  hwClearStaleEngines(r, 2, 0);
  EXPECT_EQ(res->levels[0].staleMask, 0);
  EXPECT_EQ(res->levels[0].trackFlags, 0u);
  EXPECT_EQ(r->splitFlags, 1u);
  // Level 1 was the last tracked level, so clearing it also drops the resource's flag.
  hwClearStaleEngines(r, 1, 0);
  EXPECT_EQ(r->splitFlags, 0u);
  hwMarkStaleEngines(&all);
  hwClearStaleEngines(r, 0, 1);
  for (uint32_t l = 0; l < 3; ++l) {
    EXPECT_EQ(res->levels[l].trackFlags, 0u);
    EXPECT_EQ(res->levels[l].staleMask, 0);
  }
  EXPECT_EQ(r->splitFlags, 0u);
}

// For each stale level the lowest current engine is the source and each stale engine within the
// engine count a target. A mask of 0x2 copies from 0 to 1, and 0x6 gives the same single copy as
// engine 2 does not exist. Each copy is followed by a wait unless flag 0x2 or the context's noWait
// suppresses it.
TEST_F(HwSplitTest, SynchronisationCopiesEachStaleLevelFromACurrentEngineAndWaits) {
  struct Case {
    const char* what;
    uint32_t levels;
    uint16_t stale[3];
    uint32_t firstWord[3];
    uint32_t flags, requestLevel;
    uint8_t noWait;
    std::vector<Copy> copies;
    std::vector<Wait> waits;
  } const cases[] = {
      {"all levels", 3, {0x2, 0x1, 0x2}, {0, 0, 0}, 0x1, 0, 0,
       {{0, 0x10}, {1, 0x01}, {2, 0x10}}, {{0, 0, 1}, {0, 1, 0}, {0, 0, 1}}},
      {"a level with a non-zero first word is skipped", 3, {0x2, 0x2, 0}, {0, 5, 0}, 0x1, 0, 0,
       {{0, 0x10}}, {{0, 0, 1}}},
      {"no wait by flag", 2, {0x2, 0x2, 0}, {0, 0, 0}, 0x3, 0, 0, {{0, 0x10}, {1, 0x10}}, {}},
      {"no wait by the context", 2, {0x1, 0, 0}, {0, 0, 0}, 0x1, 0, 1, {{0, 0x01}}, {}},
      {"one level", 3, {0x2, 0x1, 0x2}, {0, 0, 0}, 0, 1, 0, {{1, 0x01}}, {{0, 1, 0}}},
      {"all levels of a one-level resource is its level", 1, {0x2, 0, 0}, {0, 0, 0}, 0x1, 0, 0,
       {{0, 0x10}}, {{0, 0, 1}}},
      {"a stale bit beyond the engine count is not copied to", 2, {0x6, 0, 0}, {0, 0, 0}, 0x1, 0, 0,
       {{0, 0x10}}, {{0, 0, 1}}},
      {"every copy stale: nothing to copy from", 2, {0x3, 0, 0}, {0, 0, 0}, 0x1, 0, 0, {}, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    gCopies.clear();
    gWaits.clear();
    auto res = makeResource(2, c.levels);
    for (uint32_t l = 0; l < c.levels; ++l) {
      res->levels[l].flags = c.firstWord[l];
      // Marking with an empty mask is avoided, so that levels meant to be current stay untracked.
      if (c.stale[l]) {
        HwStaleMarkRequest mark = {&res->r, l, c.stale[l], 0};
        hwMarkStaleEngines(&mark);
      }
    }
    hw_->split.noWait = c.noWait;
    HwSyncRequest sync = {&res->r, c.requestLevel, c.flags};
    hwSyncResourceSlices(hw_.get(), &sync);
    EXPECT_EQ(gCopies, c.copies);
    EXPECT_EQ(gWaits, c.waits);
    // Tracking ends for what was synchronised, copied or skipped.
    if (c.flags & 1) {
      for (uint32_t l = 0; l < c.levels; ++l) EXPECT_EQ(res->levels[l].trackFlags, 0u);
      EXPECT_EQ(res->r.splitFlags, 0u);
    } else {
      // Synchronising one level must leave the others tracked, so level 0 keeps its mask and the
      // resource its flag.
      EXPECT_EQ(res->levels[c.requestLevel].trackFlags, 0u);
      EXPECT_EQ(res->levels[0].staleMask, c.stale[0]);  // other levels kept
      EXPECT_EQ(res->r.splitFlags, 1u);
    }
  }
}

// An untracked resource needs no copies, but the refresh is still considered. It needs a non-zero
// answer, state bit 0x40, usage without 0x100 and an allocation without 0x40000; the rows break
// one condition at a time.
TEST_F(HwSplitTest, SynchronisationStopsWithoutTrackingAndRefreshesMarkedResourcesFirst) {
  auto res = makeResource(2, 3);
  HwSyncRequest all = {&res->r, 0, 0x1};
  hwSyncResourceSlices(hw_.get(), &all);
  HwSyncRequest one = {&res->r, 2, 0};
  hwSyncResourceSlices(hw_.get(), &one);
  EXPECT_TRUE(gCopies.empty());
  struct Case {
    uint32_t answer, state, usage, allocationFlags;
    bool refreshed;
  } const cases[] = {
      {1, 0x40, 0, 0, true},
      {0, 0x40, 0, 0, false},
      {1, 0x00, 0, 0, false},
      {1, 0x40, 0x100, 0, false},
      {1, 0x40, 0, 0x40000, false},
      {1, 0x40, 0, 0x3FFFF, true},  // only bit 0x40000 of the allocation keeps it
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.answer * 1000 + c.state + c.usage + c.allocationFlags);
    hwRefreshedResources.clear();
    hw_->split.refreshAnswer = c.answer;
    res->r.state = c.state;
    res->r.usage = c.usage;
    res->allocation.flagsWord = c.allocationFlags;
    hwSyncResourceSlices(hw_.get(), &all);
    EXPECT_EQ(hwRefreshedResources.size(), c.refreshed ? 1u : 0u);
  }
}

// The result is the mask of engines that should run the copy. Both run when the source is current
// on both, so the written target levels stop being stale. If only the running engine has a current
// source, it runs alone and the target becomes stale on the other: source mask 0x2 with current
// mask 1 gives result 1 and target mask 0x2.
TEST_F(HwSplitTest, PreparedAccessChoosesTheEngineMaskAndTheTracking) {
  struct Case {
    const char* what;
    // Feature 0x200000 permits a surface copy on one engine; without it the source is synchronised
    // first and both engines run. Modes 2 and 4 affect both target levels in these cases, while
    // modes 0 and 3 clear just one.
    uint32_t sourcePlacement, targetPlacement, mode, features;
    uint16_t sourceStale;  // on every source level (tracked when non-zero)
    uint16_t targetStale;  // on every target level
    uint32_t currentMask;
    uint32_t out;
    std::vector<Copy> copies;
    uint16_t targetStaleAfter[2];
    uint32_t targetFlagAfter;
  } const cases[] = {
      {"upload from system memory goes to both engines", 1, 2, 2, 0, 0, 0x2, 1, 3, {}, {0, 0}, 0},
      {"level copy from system memory clears the target level", 1, 4, 0, 0, 0, 0x2, 2, 3, {}, {0x2, 0}, 1},
      {"surface copy, source current: target stale elsewhere", 2, 2, 4, 0x200000, 0x2, 0, 1, 1, {}, {0x2, 0x2}, 1},
      {"surface copy, source stale here: synchronised first", 2, 2, 4, 0x200000, 0x1, 0x2, 1, 3,
       {{0, 0x01}, {1, 0x01}}, {0, 0}, 0},
      {"surface copy without the feature: synchronised, both engines", 2, 2, 4, 0, 0x1, 0x2, 1, 3,
       {{0, 0x01}, {1, 0x01}}, {0, 0}, 0},
      {"GPU copy of an untracked source: both engines", 2, 6, 3, 0, 0, 0x1, 2, 3, {}, {0, 0x1}, 1},
      {"readback after engine 0's copy was made current", 2, 1, 0, 0, 0x1, 0, 2, 1, {{0, 0x01}}, {0, 0}, 0},
      {"readback of a copy current on engine 0", 4, 1, 0, 0, 0x2, 0, 2, 1, {}, {0, 0}, 0},
      {"system to system keeps the mask", 1, 1, 2, 0, 0, 0, 2, 2, {}, {0, 0}, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    gCopies.clear();
    auto source = makeResource(c.sourcePlacement, 2);
    auto target = makeResource(c.targetPlacement, 2);
    if (c.sourceStale) {
      HwStaleMarkRequest mark = {&source->r, 0, c.sourceStale, 1};
      hwMarkStaleEngines(&mark);
    }
    if (c.targetStale) {
      HwStaleMarkRequest mark = {&target->r, 0, c.targetStale, 1};
      hwMarkStaleEngines(&mark);
    }
    features_.flags = c.features;
    cm_.engineMask = c.currentMask;
    // The 0xDEAD mask is a marker that must be overwritten, even when the answer equals the mask
    // already in force.
    HwAccessRequest request = {&source->r, &target->r, 1, 0, c.mode, 0xDEAD};
    EXPECT_EQ(hwPrepareResourceAccess(hw_.get(), &request), c.out);
    EXPECT_EQ(request.engineMask, c.out);
    EXPECT_EQ(cm_.engineMask, c.currentMask);  // the caller puts the mask in force
    EXPECT_EQ(gCopies, c.copies);
    EXPECT_EQ(target->levels[0].staleMask, c.targetStaleAfter[0]);
    EXPECT_EQ(target->levels[1].staleMask, c.targetStaleAfter[1]);
    EXPECT_EQ(target->r.splitFlags, c.targetFlagAfter);
  }
}

}  // namespace
}  // namespace zticd
