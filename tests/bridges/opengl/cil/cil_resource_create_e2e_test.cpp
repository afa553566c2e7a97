// CIL resources created through the built kernel driver: which allocations
// each kind and usage gets (their private data as the kernel received it),
// the companion mask, the multisample rule, user memory, the reuse of a
// stored record size, and creation failing at every step without leaving an
// allocation or a heap block behind.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <vector>

#include "cil/profile_lookup.h"
#include "cil_resource_fixture.h"
#include "win32/win32_control.h"

namespace zticd {
namespace {


struct Alloc {
  uint32_t kind;        // private-data word 25
  uint32_t size;        // word 5; 0: not checked
  uint32_t format;      // word 15
  uint32_t width;       // word 18
  uint32_t height;      // word 19
  uint32_t readSet;     // word 9
};

// Placement 2 without a reason to pin it is widened to both segments
// (read set 3); the aperture alone is 2, video memory alone 1.
struct KindCase {
  const char* name;
  uint32_t chipClass;
  uint32_t dAutoClear;
  Desc desc;
  std::vector<Alloc> allocations;
  uint32_t mask;  // last word of the first allocation's private data
};

TEST_F(ResourceOnTheKernel, EveryKindGetsItsAllocationsAndCompanionsInOrder) {
  const KindCase cases[] = {
      {"sampled texture, full chain",
       16, 0, {kTex2D, 30, 256, 256, 1, 9, 1, 0x8, 0, 1},
       {{4, 360448, 30, 256, 256, 3}}, 0x1},
      {"sampled texture in the aperture",
       16, 0, {kTex2D, 30, 100, 60, 1, 1, 1, 0x8, 0, 4},
       {{4, 32768, 30, 100, 60, 2}}, 0x1},
      {"four-sample colour target with auto-clear",
       16, 1, {kTex2D, 30, 64, 64, 1, 1, 1, 0x1, 0x2, 2},
       // Tables (aperture only): anti-aliasing 65,536 x 8 / 32 / 128; the sample storage's auto-clear
       // table covers its four tiles (65,536 >> 9), the target's its one tile (16,384 >> 9).
       {{7, 0, 30, 64, 64, 3}, {8, 0, 30, 128, 128, 3}, {16, 128, 0, 0, 0, 1}, {24, 128, 0, 0, 0, 1},
        {24, 32, 0, 0, 0, 1}},
       0x1 | 0x20 | 0x40 | 0x80 | 0x100},
      {"depth-stencil on chip class 14",
       14, 0, {kTex2D, 45, 64, 64, 1, 1, 1, 0x6, 0, 2},
       {{9, 0, 45, 64, 64, 3}, {15, 0, 27, 64, 64, 3}, {24, 64, 0, 0, 0, 1}, {11, 0, 132, 64, 64, 3},
        {24, 64, 0, 0, 0, 1}},
       0x1 | 0x200 | 0x800 | 0x1000 | 0x4000},
      {"depth-stencil elsewhere",
       16, 0, {kTex2D, 45, 64, 64, 1, 1, 1, 0x6, 0, 2},
       {{9, 0, 45, 64, 64, 3}, {15, 0, 93, 64, 64, 3}, {24, 64, 0, 0, 0, 1}, {11, 0, 132, 64, 64, 3},
        {24, 64, 0, 0, 0, 1}},
       0x1 | 0x200 | 0x800 | 0x1000 | 0x4000},
      {"cube whose faces copy the first",
       16, 0, {kCilDimCube, 30, 16, 16, 1, 1, 6, 0x4000 | 0x8, 0, 1},
       {{4, 16384, 30, 16, 16, 3}, {4, 16384, 30, 16, 16, 3}, {4, 16384, 30, 16, 16, 3},
        {4, 16384, 30, 16, 16, 3}, {4, 16384, 30, 16, 16, 3}, {4, 16384, 30, 16, 16, 3}},
       0x6},
      {"per-GPU render target: video memory only",
       16, 0, {kTex2D, 30, 64, 64, 1, 1, 1, 0x100 | 0x1, 0, 2},
       {{30, 0, 30, 64, 64, 1}}, 0x1},
      {"buffer with a side buffer",
       16, 0, {kCilDimBuffer, 0, 4096, 1, 1, 1, 1, 0x10 | 0x20, 0, 1},
       {{1, 4096, 0, 4096, 1, 3}, {32, 8128, 0, 0, 0, 3}},
       0x1 | 0x10000},
  };
  for (const KindCase& c : cases) {
    SCOPED_TRACE(c.name);
    chip.chipClass = c.chipClass;
    readSettings({{"ZTGDW_DAutoClear", c.dAutoClear}});
    captured = {};
    Block b = block(c.desc);
    ASSERT_EQ(create(b), 0);
    CilResource* r = b.r();
    EXPECT_TRUE(r->state & 0x4);
    ASSERT_EQ(captured.data.size(), c.allocations.size());
    for (size_t i = 0; i < c.allocations.size(); ++i) {
      SCOPED_TRACE(i);
      const AllocationPrivateData& d = captured.data[i];
      const Alloc& e = c.allocations[i];
      EXPECT_EQ(d.kind, e.kind);
      if (e.size) EXPECT_EQ(d.size, e.size);
      EXPECT_EQ(d.format, e.format);
      EXPECT_EQ(d.width, e.width);
      EXPECT_EQ(d.height, e.height);
      EXPECT_EQ(d.readSegmentSet, e.readSet);
      EXPECT_NE(kernelSize(captured.handles[i]), 0u);
    }
    EXPECT_EQ(captured.data[0].reserved37, c.mask);
    // One kernel call for all of them, with the 8-byte resource marker.
    ASSERT_EQ(captured.markers.size(), 1u);
    EXPECT_EQ(captured.markers[0], 0x5352545Au);
    EXPECT_EQ(captured.resourceDataSizes[0], 8u);
    // Every allocation record holds its allocation and one instance {0xff, -2}.
    EXPECT_NE(r->allocations[0].allocation, nullptr);
    EXPECT_EQ(r->allocations[0].instanceCount, 1u);
    EXPECT_EQ(r->allocations[0].instances[0].state, 0xFF);
    EXPECT_EQ(r->allocations[0].instances[0].value, -2);

    EXPECT_EQ(cilDestroyResource(&device, r), 0);
    ASSERT_EQ(cmSubmitBuffer(&context), 0);  // the table's reset holds its allocation until then
    for (D3DKMT_HANDLE h : captured.handles) EXPECT_EQ(kernelSize(h), 0u) << "released with the resource";
  }
  EXPECT_EQ(liveHandles(), baseHandles);
}

TEST_F(ResourceOnTheKernel, CompanionsSitWhereTheGroupsPointAndTakeTheirShapes) {
  readSettings({{"ZTGDW_DAutoClear", 1}});
  Block colour = block({kTex2D, 30, 64, 32, 1, 1, 1, 0x1, 0x2, 2});
  uint32_t* written = context.engines[0].cursor;
  ASSERT_EQ(create(colour), 0);
  CilResource* r = colour.r();
  ASSERT_NE(r->colourGroup, nullptr);
  CilResource* samples = r->colourGroup->samples;
  ASSERT_NE(samples, nullptr);
  EXPECT_EQ(samples->width, 128u);
  EXPECT_EQ(samples->height, 64u);
  EXPECT_EQ(samples->layout & 0x1002, 0x1000u);
  EXPECT_EQ(r->colourGroup->samplePattern, 7u);  // the sample count stays 1
  // The anti-aliasing table (64 bytes, its address patched by the kernel) is
  // reset whole: fill mode 53, address / 32, size / 8, the reset's command
  // words, then engine mode 61 restored.
  {
    ASSERT_NE(r->colourGroup->msaaTable, nullptr);
    EXPECT_EQ(r->colourGroup->msaaTable->size, 64u);
    const std::vector<uint32_t> words(written, context.engines[0].cursor);
    const std::vector<uint32_t> fill = {0x24000000, 53, 0x2400591C, 0, 0x24005920, 8, 0x54005840, 0, 0};
    EXPECT_NE(std::search(words.begin(), words.end(), fill.begin(), fill.end()), words.end())
        << ::testing::PrintToString(words);
    EXPECT_EQ(words.end()[-4], 0x24000000u);
    EXPECT_EQ(words.end()[-3], 61u);
  }
  // The block holds everything: every companion lies inside it.
  const auto* begin = reinterpret_cast<const uint8_t*>(r);
  const auto* end = begin + r->recordSize;
  for (const void* p : {static_cast<const void*>(samples), static_cast<const void*>(r->colourGroup->msaaTable),
                        static_cast<const void*>(r->colourGroup->autoClear),
                        static_cast<const void*>(samples->colourGroup->autoClear)}) {
    ASSERT_NE(p, nullptr);
    EXPECT_GE(static_cast<const uint8_t*>(p), begin);
    EXPECT_LT(static_cast<const uint8_t*>(p), end);
  }
  EXPECT_EQ(cilDestroyResource(&device, r), 0);

  // A failing anti-aliasing table (fewer than 9 bits per element) is
  // dropped, and the colour auto-clear table with it.
  captured = {};
  Block dropped = block({kTex2D, 132, 64, 32, 1, 1, 1, 0x1, 0x2, 2});
  ASSERT_EQ(create(dropped), 0);
  r = dropped.r();
  EXPECT_EQ(r->colourGroup->msaaTable, nullptr);
  EXPECT_EQ(r->colourGroup->autoClear, nullptr);
  EXPECT_EQ(r->colourGroup->autoClearWanted, 0u);
  EXPECT_TRUE(r->subresources[0].flags & 0x40);
  EXPECT_EQ(captured.data.size(), 3u);  // surface, sample storage, its auto-clear table
  EXPECT_EQ(captured.data[0].reserved37, 0x1u | 0x20 | 0x80);
  EXPECT_EQ(cilDestroyResource(&device, r), 0);
  ASSERT_EQ(cmSubmitBuffer(&context), 0);  // the table's reset holds its allocation until then
  EXPECT_EQ(liveHandles(), baseHandles);
}

TEST_F(ResourceOnTheKernel, AShareableResourceCarriesItsDescriptorToTheKernel) {
  Block b = block({kTex2D, 30, 32, 16, 1, 1, 1, 0x8, 0, 1}, 0x80);
  ASSERT_EQ(create(b), 0);
  ASSERT_EQ(captured.resourceDataSizes.size(), 1u);
  EXPECT_EQ(captured.resourceDataSizes[0], 144u);
  EXPECT_EQ(captured.markers[0], 0x5352545Au);
  EXPECT_EQ(cilDestroyResource(&device, b.r()), 0);
}

struct RuleCase {
  const char* name;
  uint32_t setting;
  uint32_t switchWord2, switchWord3;
  uint32_t layoutIn, stateIn;
  uint32_t layoutOut, stateOut, samples;
};

TEST_F(ResourceOnTheKernel, TheMultisampleRuleDropsKeepsOrForcesTheRequest) {
  const RuleCase cases[] = {
      {"setting 0 drops it", 0, 0, 0, 0x2, 0, 0x0, 0x1000000, 1},
      {"profile switch word 2 bit 0x40 drops it", 0x80000000u, 0x40, 0, 0x2, 0, 0x0, 0x1000000, 1},
      {"profile switch word 3 bit 0x10 drops it", 0x80000000u, 0, 0x10, 0x2, 0, 0x0, 0x1000000, 1},
      {"the application decides", 0x80000000u, 0, 0, 0x2, 0, 0x2, 0, 7},
      {"0x40000000 changes nothing either", 0x40000000u, 0, 0, 0x2, 0, 0x2, 0, 7},
      {"a forced count makes four samples", 4, 0, 0, 0x2, 0, 0x2, 0x2000000, 4},
      {"forced, but already anti-aliased for companions", 4, 0, 0, 0x2, 0x800000, 0x2, 0x2800000, 7},
      {"forced without a request", 4, 0, 0, 0, 0, 0, 0x2000000, 7},
  };
  std::vector<uint8_t> record(kProfileRecordHeadSize + 4 + 24, 0);
  auto* profile = reinterpret_cast<ProfileRecord*>(record.data());
  profile->valueByteCount = 4 + 24;
  device.profile = profile;
  for (const RuleCase& c : cases) {
    SCOPED_TRACE(c.name);
    uint8_t* values = profileRecordValues(profile);
    std::memset(values, 0, 28);
    // The setting as read with no switch words; the rule itself looks at
    // them again.
    readSettings({{"ZTGDW_D3D_MultiSampleCount", c.setting}});
    std::memcpy(values + 4 + 8, &c.switchWord2, 4);
    std::memcpy(values + 4 + 16, &c.switchWord3, 4);
    uint32_t layout = c.layoutIn, state = c.stateIn, samples = 7, quality = 9;
    cilApplyMultisampleRule(&device, &layout, &state, &samples, &quality);
    EXPECT_EQ(layout, c.layoutOut);
    EXPECT_EQ(state, c.stateOut);
    EXPECT_EQ(samples, c.samples);
    if (c.samples != 7) EXPECT_EQ(quality, 0u);
  }
  // A dropped request sizes and creates no sample storage.
  std::memset(profileRecordValues(profile), 0, 28);
  readSettings({{"ZTGDW_D3D_MultiSampleCount", 0}});
  Block b = block({kTex2D, 30, 64, 64, 1, 1, 1, 0x1, 0x2, 2});
  ASSERT_EQ(create(b), 0);
  EXPECT_EQ(b.r()->layout & 0x2, 0u);
  EXPECT_TRUE(b.r()->state & 0x1000000);
  EXPECT_EQ(b.r()->sampleCount, 1u);
  EXPECT_EQ(b.r()->colourGroup->samples, nullptr);
  EXPECT_EQ(captured.data.size(), 1u);
  EXPECT_EQ(cilDestroyResource(&device, b.r()), 0);
  device.profile = nullptr;
}

TEST_F(ResourceOnTheKernel, UserMemoryIsUsedInPlaceWithoutAnAllocation) {
  // A two-level volume: level 0 has 4 slices of 16x16 at 64-byte rows.
  Block b = block({kCilDimVolume, 30, 16, 16, 4, 2, 1, 0x8, 0x20, 1});
  std::vector<uint8_t> memory(0x10000);
  const CilUserMemory user[2] = {{16, 16, 4, memory.data(), 64, 2048}, {8, 8, 2, memory.data() + 0x8000, 32, 256}};
  CilResourceCreateRequest request = {};
  request.resource = b.r();
  request.userMemory = user;
  ASSERT_EQ(cilCreateResource(&device, &request), 0);
  EXPECT_EQ(kernelCalls.create, 0u);
  const CilSubresource& s0 = b.r()->subresources[0];
  EXPECT_EQ(s0.sliceCount, 4u);
  EXPECT_EQ(s0.packedRowBytes, 64u);
  EXPECT_EQ(s0.sliceSize, 2048u);
  EXPECT_EQ(s0.slices[1].cpuAddress, memory.data() + 2048);
  EXPECT_EQ(s0.slices[3].cpuAddress, memory.data() + 3 * 2048);
  // Level 1's slice pitch is below row pitch x height: it becomes 32 x 8.
  const CilSubresource& s1 = b.r()->subresources[1];
  EXPECT_EQ(s1.sliceSize, 256u);
  EXPECT_EQ(s1.slices[1].cpuAddress, memory.data() + 0x8000 + 256);

  // Subresources closer than their slices: every later one packs its slices.
  Block packed = block({kCilDimVolume, 30, 16, 16, 4, 2, 1, 0x8, 0x20, 1});
  const CilUserMemory tight[2] = {{16, 16, 4, memory.data(), 64, 4096}, {8, 8, 2, memory.data() + 8192, 32, 4096}};
  request.resource = packed.r();
  request.userMemory = tight;
  ASSERT_EQ(cilCreateResource(&device, &request), 0);
  EXPECT_EQ(packed.r()->subresources[0].sliceSize, 1024u);
  EXPECT_EQ(packed.r()->subresources[1].sliceSize, 256u);
  EXPECT_EQ(cilDestroyResource(&device, packed.r()), 0);
  EXPECT_EQ(cilDestroyResource(&device, b.r()), 0);
}

TEST_F(ResourceOnTheKernel, ARequestMayReuseTheStoredRecordSize) {
  const Desc d = {kTex2D, 30, 64, 64, 1, 1, 1, 0x8, 0, 1};
  Block b = block(d);
  const uint32_t computed = static_cast<uint32_t>(b.storage.size() * 8);
  // A larger block whose stored size the request keeps.
  b.storage.resize(b.storage.size() + 64, 0);
  b.r()->recordSize = computed + 256;
  ASSERT_EQ(create(b, 0x1000), 0);
  EXPECT_EQ(b.r()->recordSize, computed + 256);
  EXPECT_EQ(cilDestroyResource(&device, b.r()), 0);
  // A stored size too small for the parts is refused before anything is made.
  Block small = block(d);
  small.r()->recordSize = 64;
  EXPECT_EQ(create(small, 0x1000), static_cast<HRESULT>(0x8007000E));
  EXPECT_EQ(kernelCalls.create, 1u);
}

TEST_F(ResourceOnTheKernel, FailureAtEveryStepLeavesNothingBehind) {
  readSettings({{"ZTGDW_DAutoClear", 1}});
  const Desc kinds[] = {
      {kTex2D, 30, 64, 64, 1, 1, 1, 0x1 | 0x40000, 0x2, 2},   // colour, anti-aliased, extension records
      {kTex2D, 45, 64, 64, 1, 1, 1, 0x6, 0, 2},               // depth-stencil
      {kCilDimCube, 30, 16, 16, 1, 1, 6, 0x4000 | 0x8, 0, 1},  // six allocations
  };
  for (const Desc& d : kinds) {
    SCOPED_TRACE(d.usage);
    // Heap blocks, one by one, until creation goes through.
    bool done = false;
    for (uint32_t n = 1; n <= 40 && !done; ++n) {
      SCOPED_TRACE(n);
      Block b = block(d);
      ztplat::win32FailHeapAlloc(n);
      const HRESULT status = create(b);
      ztplat::win32FailHeapAlloc(0);
      if (status == 0) {
        done = true;
        EXPECT_EQ(cilDestroyResource(&device, b.r()), 0);
        ASSERT_EQ(cmSubmitBuffer(&context), 0);  // the table's reset holds its allocation until then
      } else {
        EXPECT_EQ(status, static_cast<HRESULT>(0x8007000E));
        // The creator frees the block without the destructor: nothing may
        // hang on it.
        osFreeMem(b.r()->extensions);
      }
      EXPECT_EQ(liveHandles(), baseHandles);
    }
    EXPECT_TRUE(done);
    // The kernel refusing the allocations (and its one retry).
    Block b = block(d);
    static uint32_t failFrom;
    failFrom = kernelCalls.create + 1;
    osKernelThunks.D3DKMTCreateAllocation = [](D3DKMT_CREATEALLOCATION* args) -> NTSTATUS {
      ++kernelCalls.create;
      if (kernelCalls.create < failFrom + 2) return static_cast<NTSTATUS>(0xC0000017);
      return kernelCalls.real.D3DKMTCreateAllocation(args);
    };
    EXPECT_LT(create(b), 0);
    osKernelThunks.D3DKMTCreateAllocation = capturingCreate;
    osFreeMem(b.r()->extensions);
    for (uint32_t i = 0; i < b.r()->allocationRecordCount; ++i) {
      EXPECT_EQ(b.r()->allocations[i].allocation, nullptr);
      EXPECT_EQ(b.r()->allocations[i].instances, nullptr);
    }
    EXPECT_EQ(liveHandles(), baseHandles);
  }
}

struct SwizzleCase {
  const char* name;
  Desc desc;
  bool swizzled;
};

TEST_F(ResourceOnTheKernel, OneTiledLevelOfSixteenBitsOrMoreIsLockedThroughTheSwizzledAperture) {
  const SwizzleCase cases[] = {
      {"one tiled 32-bit level", {kTex2D, 30, 64, 64, 1, 1, 1, 0x8, 0, 1}, true},
      {"a chain of levels", {kTex2D, 30, 64, 64, 1, 7, 1, 0x8, 0, 1}, false},
      {"block-compressed", {kTex2D, 1, 16, 16, 1, 1, 1, 0x8, 0, 1}, false},
      {"8 bits per element", {kTex2D, 0, 64, 64, 1, 1, 1, 0x8, 0, 1}, false},
      {"in the aperture already", {kTex2D, 30, 64, 64, 1, 1, 1, 0x8, 0, 4}, false},
  };
  for (const SwizzleCase& c : cases) {
    SCOPED_TRACE(c.name);
    Block b = block(c.desc);
    ASSERT_EQ(create(b), 0);
    EXPECT_EQ((b.r()->state & 0x20) != 0, c.swizzled);
    EXPECT_EQ(cilDestroyResource(&device, b.r()), 0);
  }
}

TEST_F(ResourceOnTheKernel, ALayoutCopyTakesTheSourcesGeometryIntoOneAllocation) {
  Block source = block({kTex2D, 30, 64, 32, 1, 2, 1, 0x8, 0, 1});
  ASSERT_EQ(create(source, 0x2), 0);  // pitch-aligned
  CilResource* s = source.r();
  ASSERT_TRUE(s->layout & 0x4);

  // Copy 0x4: rows packed; copy 0x8: the source's row pitch.
  for (uint16_t flag : {uint16_t{0x4}, uint16_t{0x8}}) {
    SCOPED_TRACE(flag);
    captured = {};
    CilStagingRequest request = {nullptr, s, 0, 1, flag, 1};
    ASSERT_EQ(cilCreateStagingResource(&device, &request, 0), 0);
    CilResource* copy = request.staging;
    const CilSubresource* sub = copy->subresources;
    const uint32_t pitch0 = flag == 0x8 ? s->subresources[0].rowPitch : 256;
    const uint32_t pitch1 = flag == 0x8 ? s->subresources[1].rowPitch : 128;
    EXPECT_EQ(sub[0].rowPitch, pitch0);
    EXPECT_EQ(sub[1].rowPitch, pitch1);
    EXPECT_EQ(sub[0].sliceSize, pitch0 * 32);
    EXPECT_EQ(sub[1].sliceSize, pitch1 * 16);
    EXPECT_EQ(sub[0].slices[0].byteOffset, 0u);
    EXPECT_EQ(sub[1].slices[0].byteOffset, pitch0 * 32);
    ASSERT_EQ(captured.data.size(), 1u);
    EXPECT_EQ(captured.data[0].size, pitch0 * 32 + pitch1 * 16);
    if (flag == 0x4) EXPECT_EQ(captured.data[0].size, 10240u);
    EXPECT_EQ(copy->allocations[0].size, captured.data[0].size);
    EXPECT_EQ(cilDestroyResource(&device, copy), 0);
    osFreeMem(copy);
  }
  EXPECT_EQ(cilDestroyResource(&device, s), 0);
  EXPECT_EQ(liveHandles(), baseHandles);
}

TEST_F(ResourceOnTheKernel, AResourceOpenedFromSeveralAllocationsIsCarvedByTheirCompanionMask) {
  // Another process made a depth buffer with a block summary, a separate
  // stencil resource and a side buffer, but no depth auto-clear table.
  AllocationPrivateData first = {};
  first.reserved37 = 0x2 | 0x200 | 0x1000 | 0x10000;
  CilExistingAllocation existing[2] = {{nullptr, &first, 0}, {nullptr, &first, 0}};
  const Desc d = {kTex2D, 45, 64, 64, 1, 2, 1, 0x2, 0x10, 2};
  CilSizeRequest size = {d.usage, 0, d.layout, 0, d.dimension, 2, 1, 2, existing};
  const uint32_t bytes = cilGetResourceSize(&device, &size);
  Block b = block(d);
  b.storage.assign(bytes / 8 + 1, 0);
  CilResource* r = b.r();
  r->dimension = d.dimension;
  r->usage = d.usage;
  r->layout = d.layout;
  r->subresourceCount = 2;
  r->depth = 1;
  CilResourceCreateRequest request = {};
  request.resource = r;
  request.existingCount = 2;
  request.existing = existing;
  ASSERT_EQ(cilCarveResourceRecord(&device, &request), 0);
  EXPECT_EQ(r->recordSize, bytes);
  EXPECT_EQ(r->usage, 0x6u) << "the stencil bit joins the usage";
  ASSERT_NE(r->depthGroup, nullptr);
  EXPECT_NE(r->depthGroup->summary, nullptr);
  EXPECT_NE(r->depthGroup->stencil, nullptr);
  EXPECT_EQ(r->depthGroup->autoClear, nullptr) << "the mask has no 0x800, whatever the settings say";
  EXPECT_EQ(r->depthGroup->samples, nullptr);
  EXPECT_NE(r->sideBuffer, nullptr);
  // Every allocation record as for per-subresource allocations.
  EXPECT_EQ(r->allocations[1].resource, r);
  EXPECT_EQ(r->subresources[1].slices, r->subresources[0].slices + 1);

  // The same descriptor made here follows the flags and settings instead.
  Block own = block(d);
  own.r()->layout = 0;
  CilResourceCreateRequest made = {};
  made.resource = own.r();
  ASSERT_EQ(cilCarveResourceRecord(&device, &made), 0);
  EXPECT_NE(own.r()->depthGroup->autoClear, nullptr);
  EXPECT_EQ(own.r()->depthGroup->stencil, nullptr);
  EXPECT_EQ(own.r()->sideBuffer, nullptr);
}

TEST_F(ResourceOnTheKernel, OnALinkedAdapterTargetsGoToVideoMemoryWithPerGpuRecords) {
  device.gpuCount = 2;
  device.linkedAdapter = 1;
  device.perGpuStride = 16;
  struct Row {
    const char* name;
    Desc desc;
    uint32_t creation;  // 0x200: moved to video memory for every GPU
  };
  const Row rows[] = {
      {"render target in the aperture", {kTex2D, 30, 64, 64, 1, 2, 1, 0x1, 0, 4}, 0x200},
      {"texture in the aperture stays", {kTex2D, 30, 64, 64, 1, 2, 1, 0x8, 0, 4}, 0},
      {"render target anywhere: placement 1 has neither bit", {kTex2D, 30, 64, 64, 1, 2, 1, 0x1, 0, 1}, 0},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    Block b = block(row.desc);
    CilResource* r = b.r();
    CilResourceCreateRequest request = {};
    request.resource = r;
    r->creation = 0;
    ASSERT_EQ(cilCreateResource(&device, &request), 0);
    EXPECT_EQ(r->creation & 0x200, row.creation);
    if (row.creation) EXPECT_EQ(captured.data.back().readSegmentSet & 1, 1u);
    // Two subresources, each with a per-GPU record and 2 x 16 payload bytes, inside the block.
    ASSERT_NE(r->perGpu, nullptr);
    EXPECT_EQ(r->perGpu[1].payload - r->perGpu[0].payload, 32);
    EXPECT_LE(r->perGpu[1].payload + 32, reinterpret_cast<uint8_t*>(r) + r->recordSize);
    EXPECT_EQ(cilDestroyResource(&device, r), 0);
  }
  EXPECT_EQ(liveHandles(), baseHandles);
}

}  // namespace
}  // namespace zticd
