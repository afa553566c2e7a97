// Second planes of render targets created through the built kernel driver:
// the plane's shape and allocations on attach, their release on detach, the
// moves of written data between the planes (resolves answered by link-time
// doubles, depth-stencil clears by their stand-in), failures that leave the
// target as it was, and the agreement of a clear's targets.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <vector>

#include "bridges/opengl/cil/alloc_kernel_fixture.h"
#include "cil/cil_device.h"
#include "chip/cil_msaa_planes.h"
#include "cil/cil_packets.h"
#include "cil/cil_resource_create.h"
#include "cil/cil_resource_destroy.h"
#include "chip/cil_views.h"
#include "cil_link_doubles.h"
#include "bridges/opengl/cil/cil_settings_values.h"
#include "win32/win32_control.h"

namespace zticd {
namespace {

// What the kernel was asked to create.
struct Captured {
  std::vector<AllocationPrivateData> data;
  std::vector<D3DKMT_HANDLE> handles;
  std::vector<uint32_t> resourceDataSizes;
  std::vector<uint32_t> markers;
};
Captured captured;

// Stands in for the create thunk and records successful calls only. Each call adds one entry to
// resourceDataSizes and markers, and each allocation adds one to data and handles, so the first
// two count kernel calls and the last two count allocations.
NTSTATUS capturingCreate(D3DKMT_CREATEALLOCATION* args) {
  const NTSTATUS status = countedCreate(args);
  if (status != 0) return status;
  captured.resourceDataSizes.push_back(args->PrivateDriverDataSize);
  // The marker is the first dword of the resource's private data, or 0 when the call passes none.
  captured.markers.push_back(args->pPrivateDriverData ? *static_cast<const uint32_t*>(args->pPrivateDriverData) : 0);
  for (UINT i = 0; i < args->NumAllocations; ++i) {
    AllocationPrivateData d;
    std::memcpy(&d, args->pAllocationInfo[i].pPrivateDriverData, sizeof(d));
    captured.data.push_back(d);
    // The handle is an output of the call, so it can only be read after countedCreate has
    // succeeded.
    captured.handles.push_back(args->pAllocationInfo[i].hAllocation);
  }
  return status;
}

// The creator's block, sized by cilGetResourceSize.
struct Block {
  // Held as uint64_t so that the resource laid over it is aligned to 8 bytes. Moving a Block hands
  // over the same heap buffer, so pointers taken from r() stay valid until the owning Block goes
  // away; views and requests rely on that.
  std::vector<uint64_t> storage;
  CilResource* r() { return reinterpret_cast<CilResource*>(storage.data()); }
};

// Filled by position, so the order of the fields matters. {kTex2D, 30, 64, 32, 1, 1, 1, 0x1, 0, 2}
// is format 30, 64 by 32, depth 1, one level, one array element, usage 0x1, layout 0 and placement
// 2.
struct Desc {
  uint32_t dimension, format, width, height, depth, levels, arraySize;
  uint32_t usage, layout, placement;
};
constexpr uint32_t kTex2D = kCilDimTex2D;

// Joins a CilDevice to the command context and kernel of the base fixture. Tests first lay out a
// resource with block(), then pass it to create(), so they can adjust the description in between.
class ResourceOnTheKernel : public AllocKernelTest {
 protected:
  void SetUp() override {
    AllocKernelTest::SetUp();
    openCommandBuffer();
    osKernelThunks.D3DKMTCreateAllocation = capturingCreate;
    captured = {};
    device.cmContext = &context;
    device.chipClass = &chip;
    device.gpuCount = 1;
    chip.chipClass = kCilChipClass16;
    cilFillControlWords(&device);
    // The settings as device creation reads them from the adapter key, which
    // holds none: the defaults that resource creation reads.
    readSettings({});
    // These pin the defaults that the allocation counts in the tests depend on; with another
    // default the counts would fail far from the cause.
    ASSERT_EQ(device.settings.ZTGDW_D3D_MultiSampleCount, 0x80000000u);
    ASSERT_EQ(device.settings.ZTGDW_ZAutoClear, 1u);
    ASSERT_EQ(device.settings.ZTGDW_SAutoClear, 1u);
    ASSERT_EQ(device.settings.ZTGDW_ZCompression, 1u);
    ASSERT_EQ(device.settings.ZTGDW_MsaaSsfOptimization, 1u);
  }
  // The settings as device creation reads them, with `values` under the
  // adapter key.
  void readSettings(std::initializer_list<SettingValue> values) { readSettingsFromKey(&device, values); }
  void TearDown() override {
    clearSettingValues();
    // Retired resources are let go before the base teardown, because the device still works
    // through the base fixture's context.
    cilRetireResources(&device, 1);
    AllocKernelTest::TearDown();
  }
  // Fills in only what the creator expects to find. The size depends on usage, layout, state and
  // the number of subresources, so a block must not be reused for a larger description.
  Block block(const Desc& d, uint32_t state = 0) {
    CilSizeRequest size = {d.usage, 0, d.layout, state, d.dimension, d.levels * d.arraySize, d.depth, 0, nullptr};
    Block b;
    // Dividing by 8 and adding 1 covers a size that is not a multiple of 8: 20 bytes give 3 words,
    // or 24 bytes. The zero fill is the starting value of the fields not set below.
    b.storage.assign(cilGetResourceSize(&device, &size) / 8 + 1, 0);
    CilResource* r = b.r();
    r->placement = d.placement;
    r->dimension = d.dimension;
    r->width = d.width;
    r->height = d.height;
    r->depth = d.depth;
    r->mipLevels = d.levels;
    r->arraySize = d.arraySize;
    r->subresourceCount = d.levels * d.arraySize;
    r->sampleCount = 1;
    r->instanceCount = 1;
    r->usage = d.usage;
    r->layout = d.layout;
    r->state = state;
    r->format = d.format;
    return b;
  }
  HRESULT create(Block& b) {
    CilResourceCreateRequest request = {};
    request.resource = b.r();
    return cilCreateResource(&device, &request);
  }
  CilChipClassRecord chip = {};
  CilDevice device = {};
};

using Words = std::vector<uint32_t>;

// The state of a subresource is a two-bit number in bits 22 and 23 of its flags. kState3 therefore
// equals kState1 | kState2 and also serves as the mask of the field.
constexpr uint32_t kState1 = 1u << 22;
constexpr uint32_t kState2 = 2u << 22;
constexpr uint32_t kState3 = 3u << 22;

// Looks for `part` as one unbroken run, so a packet split by other words does not count as found.
bool contains(const Words& w, const Words& part) {
  return std::search(w.begin(), w.end(), part.begin(), part.end()) != w.end();
}

class TargetPlanes : public ResourceOnTheKernel {
 protected:
  void SetUp() override {
    ResourceOnTheKernel::SetUp();
    // The doubles are global; without this reset, recorded calls and forced failure statuses would
    // carry over from the test before.
    cilLinkDoubles = CilLinkDoubles{};
    cilLinkDoubles.clears.clear();
  }
  // A created resource; its first allocation's handles count as live from here.
  Block made(const Desc& d, uint32_t state = 0) {
    Block b = block(d, state);
    // EXPECT and not ASSERT, since a fatal assertion can only be used in a function that returns
    // void.
    EXPECT_EQ(create(b), 0);
    return b;
  }
  // Ends a case with a leak check. The submit comes before the count, so that allocations the open
  // command buffer may still refer to are gone by then. It fits only when no other resource of the
  // test is alive.
  void destroy(Block& b) {
    EXPECT_EQ(cilDestroyResource(&device, b.r()), 0);
    ASSERT_EQ(cmSubmitBuffer(&context), 0);
    EXPECT_EQ(liveHandles(), baseHandles);
  }
  // The dwords written into the command buffer since `from`.
  Words since(uint32_t* from) { return Words(from, context.engines[0].cursor); }
  // Bit 0 of the built view's first word tells whether the resource was paired at that moment. A
  // view made here goes out of date when a plane is attached or detached, which is what the
  // cilSyncTargetPlanes tests look at.
  void viewOf(CilResource* r, CilViewDesc* v, uint32_t kind) {
    *v = {};
    v->kind = kind;
    v->resource = r;
    v->dimension = 2;
    v->mipCount = 1;
    v->sliceCount = 1;
    v->format = r->format;
    CilViewRequest request = {kCilViewModeBackEnd, 0, v};
    if (kind == kCilViewDepthStencil) cilBuildDepthStencilView(&device, &request);
    else cilBuildRenderTargetView(&device, &request);
  }
};

// The variants differ from this one in a single property: usage bit 0x8 makes a target recorded,
// and layout bit 0x2 creates it with its plane.
const Desc kColour = {kTex2D, 30, 64, 32, 1, 1, 1, 0x1, 0, 2};
const Desc kColourRecorded = {kTex2D, 30, 64, 32, 1, 1, 1, 0x1 | 0x8, 0, 2};
const Desc kColourPaired = {kTex2D, 30, 64, 32, 1, 1, 1, 0x1, 0x2, 2};
// Usage 0x6 asks for depth and stencil together. Creation splits them: the resource keeps 0x2, and
// the stencil becomes a resource of its own behind depthGroup->stencil.
const Desc kDepthStencil = {kTex2D, 45, 64, 64, 1, 1, 1, 0x6, 0, 2};

TEST_F(TargetPlanes, AColourPlaneTakesTwiceTheSizeAndItsOwnAllocations) {
  struct Row {
    const char* name;
    Desc desc;
    uint32_t state;
    uint32_t dAutoClear;
    uint32_t created;       // allocations of the attach
    bool companion;         // the plane's fast-clear companion memory
    uint32_t resourceData;  // bytes of resource private data
  };
  const Row rows[] = {
      {"plain colour target", kColour, 0, 0, 2, false, 8},
      {"companion setting on, class 16", kColour, 0, 1, 3, true, 8},
      {"recorded target, companion on", kColourRecorded, 0, 1, 3, true, 8},
      {"shareable: no companion, descriptor behind", kColour, 0x80, 1, 2, false, 144},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    // The target is created with the companion setting off and the row's value is read afterwards,
    // so that the allocations counted belong to the attach alone.
    readSettings({{"ZTGDW_DAutoClear", 0}});
    Block b = made(row.desc, row.state);
    CilResource* r = b.r();
    readSettings({{"ZTGDW_DAutoClear", row.dAutoClear}});
    const uint32_t before = r->allocationCount;
    captured = {};
    r->colourGroup->doubledTable = 1;
    // The words are later read from here up to the cursor, which works only while the same command
    // buffer stays open.
    uint32_t* start = context.engines[0].cursor;
    const uint32_t patches = context.engines[0].patchCount;
    ASSERT_EQ(cilAttachColorPlane(&device, r, 3), 0);
    EXPECT_EQ(r->colourGroup->doubledTable, 0u);

    EXPECT_EQ(r->layout & 0x2, 0x2u);
    EXPECT_EQ(r->sampleCount, 4u);
    EXPECT_EQ(r->sampleQuality, 3u);
    EXPECT_EQ(r->colourGroup->samplePattern, 1u);
    // The mask covers three bits. 0x8000000 and 0x800000 must be set after the attach, and
    // 0x1000000, the mark of a detached plane, must be clear.
    EXPECT_EQ(r->state & 0x9800000, 0x8800000u);
    CilResource* plane = r->colourGroup->samples;
    // The third argument of the attach becomes the sample quality, 3 here, while the sample count
    // is 4. The plane doubles both sides: 64 by 32 becomes 128 by 64.
    ASSERT_NE(plane, nullptr);
    EXPECT_EQ(plane->width, 128u);
    EXPECT_EQ(plane->height, 64u);
    EXPECT_EQ(plane->layout & 0x1002, 0x1000u);
    EXPECT_EQ(r->allocationCount, before + row.created);
    ASSERT_EQ(captured.handles.size(), row.created) << "one kernel call for all";
    ASSERT_EQ(captured.resourceDataSizes.size(), 1u);
    EXPECT_EQ(captured.resourceDataSizes[0], row.resourceData);
    EXPECT_EQ(captured.markers[0], 0x5352545Au);
    EXPECT_EQ(captured.data[0].width, 128u);
    EXPECT_EQ(captured.data[0].height, 64u);
    for (D3DKMT_HANDLE h : captured.handles) EXPECT_NE(kernelSize(h), 0u);
    ASSERT_NE(plane->allocations[0].instances, nullptr);
    EXPECT_EQ(plane->allocations[0].instances[0].state, 0xFF);
    EXPECT_EQ(plane->allocations[0].instances[0].value, -2);
    ASSERT_NE(r->colourGroup->msaaTable, nullptr);
    EXPECT_EQ(plane->colourGroup->autoClear != nullptr, row.companion);
    // The auxiliary data is reset whole: engine mode 53, size / 8.
    const Words w = since(start);
    EXPECT_TRUE(contains(w, {0x24000000, 53, 0x2400591C, 0, 0x24005920, r->colourGroup->msaaTable->size >> 3,
                             0x54005840}))
        << ::testing::PrintToString(w);
    // Its address is patched from the table's allocation (slot kind 80).
    uint32_t kind80 = 0;
    for (uint32_t i = patches; i < context.engines[0].patchCount; ++i) {
      const PatchLocation& l = context.engines[0].patchList[i];
      if (l.DriverId != 80 || !l.AllocationIndex) continue;  // the mode restore's null references
      ++kind80;
      EXPECT_EQ(l.AllocationOffset, 0u);
      // PatchOffset is in bytes and points at the address word. Divided by 4 it is a word index,
      // and the word before it is the packet header: offset 0x40 is word 16, its header word 15.
      EXPECT_EQ(context.engines[0].bufferBase[l.PatchOffset / 4 - 1], 0x2400591Cu);
    }
    EXPECT_EQ(kind80, 1u);

    // A last argument of 0 asks for written data to be moved back, and 1 discards it. Nothing was
    // written here, so this detach only has to undo the attach.
    cilDetachColorPlane(&device, r, 0);
    EXPECT_EQ(r->layout & 0x2, 0u);
    EXPECT_EQ(r->sampleCount, 1u);
    EXPECT_EQ(r->sampleQuality, 0u);
    EXPECT_EQ(r->colourGroup->samplePattern, 7u);
    EXPECT_EQ(r->state & 0x9800000, 0u) << "attached here: not marked detached";
    EXPECT_EQ(r->colourGroup->samples, nullptr);
    EXPECT_EQ(r->colourGroup->msaaTable, nullptr);
    EXPECT_EQ(r->allocationCount, before);
    // The kernel handles are checked after a submit, since the reset packet in the open buffer
    // still refers to the table's allocation.
    ASSERT_EQ(cmSubmitBuffer(&context), 0);
    for (D3DKMT_HANDLE h : captured.handles) EXPECT_EQ(kernelSize(h), 0u);
    destroy(b);
  }
}

TEST_F(TargetPlanes, WrittenColourDataMovesIntoThePlaneAndBack) {
  // Attach: subresources written (state 2 or 3) outside second-plane-only
  // mode are resolved into the plane (code 0x81); the resource's slices lose
  // their clear flags.
  struct AttachRow {
    uint32_t flags;
    uint32_t resolves;
  };
  // Flag 0x8 is the second-plane-only mode: the plane already has the data, so even state 3 is not
  // resolved.
  const AttachRow attachRows[] = {{kState2, 1}, {kState3, 1}, {kState1, 0}, {0, 0}, {kState3 | 0x8, 0}};
  for (const AttachRow& row : attachRows) {
    SCOPED_TRACE(row.flags);
    cilLinkDoubles = CilLinkDoubles{};
    Block b = made(kColour);
    CilResource* r = b.r();
    // Nothing draws in these tests, so the marks that a draw would leave are set by hand before
    // the attach reads them.
    r->state |= 0x20000000;
    r->subresources[0].flags |= row.flags;
    r->subresources[0].slices[0].clearFlags = 0x3;
    ASSERT_EQ(cilAttachColorPlane(&device, r, 0), 0);
    ASSERT_EQ(cilLinkDoubles.colourResolves.size(), row.resolves);
    if (row.resolves) {
      EXPECT_EQ(cilLinkDoubles.colourResolves[0].code, 0x81u);
      EXPECT_EQ(cilLinkDoubles.colourResolves[0].resource, r);
      EXPECT_EQ(cilLinkDoubles.colourResolves[0].subresource, 0u);
    }
    // The clear flags go even where no resolve was needed; only the row with flag 0x8 keeps its
    // 0x3.
    EXPECT_EQ(r->subresources[0].slices[0].clearFlags, (row.flags & 0x8) ? 0x3u : 0u);
    // Discarding keeps the cleanup from moving the marked data back.
    cilDetachColorPlane(&device, r, 1);
    destroy(b);
  }

  // Detach: state 2 or 3 resolves back (0x41; 0x241 with flags 0x8 and 0x10);
  // state 1 with 0x8 and 0x10 only resets the auxiliary data.
  struct DetachRow {
    uint32_t flags;
    uint32_t code;  // 0: no resolve
    bool reset;
  };
  // Flag 0x10 adds 0x200 to the resolve code, but only together with 0x8: 0x41 becomes 0x241. With
  // state 1 the same two flags lead to a reset without a resolve, and with state 0 to nothing.
  const DetachRow detachRows[] = {
      {kState3, 0x41, false},
      {kState2 | 0x8, 0x41, false},
      {kState2 | 0x8 | 0x10, 0x241, false},
      {kState1 | 0x8 | 0x10, 0, true},
      {kState1 | 0x10, 0, false},
      {0x8 | 0x10, 0, false},
  };
  for (const DetachRow& row : detachRows) {
    SCOPED_TRACE(row.flags);
    Block b = made(kColour);
    CilResource* r = b.r();
    ASSERT_EQ(cilAttachColorPlane(&device, r, 0), 0);
    // Address and size are read before the detach, because it releases the table and leaves
    // msaaTable null.
    const uint32_t tableAddress = r->colourGroup->msaaTable->addressWord + r->colourGroup->msaaTable->entries[0].offset;
    const uint32_t tableSize = r->colourGroup->msaaTable->entries[0].size;
    // Reset after the attach, so that only what the detach asks for is counted.
    cilLinkDoubles = CilLinkDoubles{};
    r->state |= 0x20000000;
    r->subresources[0].flags |= row.flags;
    uint32_t* start = context.engines[0].cursor;
    cilDetachColorPlane(&device, r, 0);
    if (row.code) {
      ASSERT_EQ(cilLinkDoubles.colourResolves.size(), 1u);
      EXPECT_EQ(cilLinkDoubles.colourResolves[0].code, row.code);
    } else {
      EXPECT_TRUE(cilLinkDoubles.colourResolves.empty());
    }
    const Words w = since(start);
    // The packet holds the address shifted right by 5 and the size shifted right by 3, so a size
    // of 0x1000 would appear as 0x200. The check works both ways: rows without a reset must not
    // contain the run.
    EXPECT_EQ(contains(w, {0x2400591C, tableAddress >> 5, 0x24005920, tableSize >> 3}), row.reset)
        << ::testing::PrintToString(w);
    // Only the reset clears flag 0x10; after a resolve or no action it stays as the row set it.
    EXPECT_EQ(r->subresources[0].flags & 0x10, row.reset ? 0u : (row.flags & 0x10));
    // The plane was this call's: the plane marks go with it.
    EXPECT_EQ(r->subresources[0].flags & 0x6C, 0u);
    destroy(b);
  }
}

// Uses flags that would give a resolve with code 0x241 if the last argument were 0. With 1 the
// plane is still released, but there is no resolve and flag 0x10 is left alone.
TEST_F(TargetPlanes, ADiscardingDetachMovesNothing) {
  Block b = made(kColour);
  CilResource* r = b.r();
  ASSERT_EQ(cilAttachColorPlane(&device, r, 0), 0);
  r->state |= 0x20000000;
  r->subresources[0].flags |= kState3 | 0x8 | 0x10;
  cilDetachColorPlane(&device, r, 1);
  EXPECT_TRUE(cilLinkDoubles.colourResolves.empty());
  EXPECT_EQ(r->subresources[0].flags & 0x10, 0x10u);
  EXPECT_EQ(r->colourGroup->samples, nullptr);
  destroy(b);
}

TEST_F(TargetPlanes, AFailedColourAttachLeavesTheTargetAsItWas) {
  // Heap blocks one by one until the attach goes through: every failure is
  // 0x8007000E with the target unpaired and nothing left on the kernel.
  Block b = made(kColour);
  CilResource* r = b.r();
  const uint32_t live = liveHandles();
  const uint32_t count = r->allocationCount;
  bool done = false;
  // Pass n makes the n-th heap allocation fail. Once n is higher than the number of allocations
  // the attach makes, it succeeds and the loop ends.
  for (uint32_t n = 1; n <= 20 && !done; ++n) {
    SCOPED_TRACE(n);
    ztplat::win32FailHeapAlloc(n);
    const HRESULT status = cilAttachColorPlane(&device, r, 0);
    // The failure is switched off at once, so that it cannot hit the detach or the checks that
    // follow.
    ztplat::win32FailHeapAlloc(0);
    if (status == 0) {
      done = true;
      cilDetachColorPlane(&device, r, 1);
    } else {
      EXPECT_EQ(status, static_cast<HRESULT>(0x8007000E));
    }
    // The same checks hold for both outcomes: a failed attach has undone itself, and a successful
    // one was just detached.
    EXPECT_EQ(r->layout & 0x2, 0u);
    EXPECT_EQ(r->sampleCount, 1u);
    EXPECT_EQ(r->colourGroup->samplePattern, 7u);
    EXPECT_EQ(r->colourGroup->samples, nullptr);
    EXPECT_EQ(r->state & 0x8800000, 0u);
    EXPECT_EQ(r->allocationCount, count);
    ASSERT_EQ(cmSubmitBuffer(&context), 0);
    EXPECT_EQ(liveHandles(), live);
  }
  // If 20 passes are not enough to get through the attach, its last allocations were not tried,
  // and this fails.
  EXPECT_TRUE(done);
  destroy(b);
}

// A plane that came with the resource is owned by it for life. Detaching only unpairs the layout
// and sets 0x1000000; attaching again clears that mark and takes the same plane. The unchanged
// handle count shows that neither step allocates or frees anything.
TEST_F(TargetPlanes, AResourceCreatedPairedKeepsItsPlaneAcrossADetach) {
  Block b = made(kColourPaired);
  CilResource* r = b.r();
  CilResource* plane = r->colourGroup->samples;
  ASSERT_NE(plane, nullptr);
  ASSERT_EQ(r->state & 0x8800000, 0u);
  const uint32_t live = liveHandles();
  cilDetachColorPlane(&device, r, 0);
  EXPECT_EQ(r->layout & 0x2, 0u);
  EXPECT_EQ(r->state & 0x1000000, 0x1000000u) << "its own plane is detached";
  EXPECT_EQ(r->colourGroup->samples, plane);
  ASSERT_EQ(cilAttachColorPlane(&device, r, 2), 0);
  EXPECT_EQ(r->colourGroup->samples, plane) << "no new plane";
  EXPECT_EQ(r->state & 0x1000000, 0u);
  EXPECT_EQ(r->layout & 0x2, 0x2u);
  EXPECT_EQ(liveHandles(), live);
  destroy(b);
}

TEST_F(TargetPlanes, ADepthStencilPlaneComesWithItsFirstLevelCompanion) {
  struct Row {
    const char* name;
    uint32_t family;
    uint32_t zAutoClear, zCompression;
    uint32_t created;
    bool companion;
    bool tiled;  // the depth resource's first subresource
    uint32_t clears;
  };
  // The base is three allocations: depth plane, its first-level companion and stencil plane.
  // Companion memory makes four, and either of the two settings is enough to get it.
  const Row rows[] = {
      // The depth plane, its first-level companion, its companion memory when
      // asked, and the separate stencil resource's plane.
      {"companion settings on, tiled", 0xA0000, 1, 1, 4, true, true, 1},
      {"compression alone asks for a companion", 0xA0000, 0, 1, 4, true, false, 0},
      {"no companion settings, tiled on family 0x90000", 0x90000, 0, 0, 3, false, true, 0},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    device.clientKind = row.family;
    Block b = made(kDepthStencil);
    CilResource* r = b.r();
    CilResource* stencil = r->depthGroup->stencil;
    ASSERT_NE(stencil, nullptr);
    ASSERT_EQ(r->usage & 0x6, 0x2u);
    // The tiled mark is set by hand on the resource, and the attach reads it to decide on the
    // starting clear.
    if (row.tiled) r->subresources[0].flags |= 0x100;
    // The stencil's own companion is switched off, so that the fourth allocation can only be the
    // depth plane's.
    readSettings({{"ZTGDW_ZAutoClear", row.zAutoClear}, {"ZTGDW_ZCompression", row.zCompression}, {"ZTGDW_SAutoClear", 0}});
    cilLinkDoubles.clears.clear();
    const uint32_t before = r->allocationCount;
    captured = {};
    ASSERT_EQ(cilAttachDepthPlane(&device, r, 2), 0);
    EXPECT_EQ(r->layout & 0x2, 0x2u);
    EXPECT_EQ(r->sampleCount, 4u);
    EXPECT_EQ(r->sampleQuality, 2u);
    EXPECT_EQ(r->depthGroup->samplePattern, 1u);
    EXPECT_EQ(r->state & 0x9800000, 0x8800000u);
    CilResource* plane = r->depthGroup->samples;
    ASSERT_NE(plane, nullptr);
    EXPECT_EQ(plane->width, 64u);
    // A depth plane grows in height only, 64 by 64 to 64 by 256, where a colour plane doubles both
    // sides. Both hold four samples per pixel.
    EXPECT_EQ(plane->height, 256u);
    EXPECT_EQ(plane->layout & 0x1002, 0x1000u);
    CilResource* summary = plane->depthGroup->summary;
    ASSERT_NE(summary, nullptr);
    EXPECT_EQ(summary->format, 93u);
    EXPECT_EQ(summary->usage & 0x10A, 0u);
    EXPECT_EQ(summary->layout & 0x40800, 0x800u);
    // A quarter of the plane's height: 256 / 4 = 64.
    EXPECT_EQ(summary->height, 64u);
    EXPECT_EQ(plane->depthGroup->autoClear != nullptr, row.companion);
    // The stencil resource is paired alike, with a plane four times as high.
    EXPECT_EQ(stencil->layout & 0x2, 0x2u);
    EXPECT_EQ(stencil->sampleCount, 4u);
    EXPECT_EQ(stencil->depthGroup->samplePattern, 1u);
    EXPECT_EQ(stencil->state & 0x800000, 0x800000u);
    ASSERT_NE(stencil->depthGroup->samples, nullptr);
    EXPECT_EQ(stencil->depthGroup->samples->height, 256u);
    EXPECT_EQ(stencil->depthGroup->samples->depthGroup->autoClear, nullptr) << "stencil setting off";
    EXPECT_EQ(r->allocationCount, before + row.created);
    ASSERT_EQ(captured.handles.size(), row.created);
    // Tiled levels start with a fast clear of depth 1.0, except on family 0x90000.
    ASSERT_EQ(cilLinkDoubles.clears.size(), row.clears);
    if (row.clears) {
      const auto& c = cilLinkDoubles.clears[0];
      EXPECT_EQ(c.flags, 0x62u);
      EXPECT_EQ(c.depth, 0x3F800000u) << "depth 1.0";
      EXPECT_EQ(c.depthResource, r);
      EXPECT_EQ(c.depthSubresource, 0u);
    }

    // Detaching the depth resource also detaches the stencil resource behind it; no separate call
    // is made for that one.
    cilDetachDepthPlane(&device, r, 0);
    EXPECT_EQ(r->layout & 0x2, 0u);
    EXPECT_EQ(r->sampleCount, 1u);
    EXPECT_EQ(r->depthGroup->samplePattern, 7u);
    EXPECT_EQ(r->sampleQuality, 0u);
    EXPECT_EQ(stencil->layout & 0x2, 0u);
    EXPECT_EQ(stencil->sampleCount, 1u);
    EXPECT_EQ(stencil->sampleQuality, 0u);
    EXPECT_EQ(stencil->depthGroup->samplePattern, 7u);
    EXPECT_EQ(stencil->depthGroup->samples, nullptr);
    EXPECT_EQ(r->depthGroup->samples, nullptr);
    EXPECT_EQ(r->state & 0x9800000, 0u);
    EXPECT_EQ(r->allocationCount, before);
    destroy(b);
  }
  device.clientKind = 0;
}

TEST_F(TargetPlanes, WrittenDepthDataIsClearedOrResolvedBetweenThePlanes) {
  struct Row {
    const char* name;
    uint32_t flags;       // of subresource 0 (the one read)
    uint32_t sliceFlags;  // clear flags of its slice
    uint32_t clearFlags;  // of the depth-stencil clear; 0: none
    uint32_t attachCode, detachCode;  // 0: no resolve
  };
  // State 2 is moved by repeating the clear with its stored values, and state 3 needs a resolve.
  // The codes are built alike: attach has 0x80 where detach has 0x40, and slice flags of 0x1
  // instead of 0x3 add 0x30, so 0x186 becomes 0x1B6 and 0x146 becomes 0x176.
  const Row rows[] = {
      {"whole clear", kState2, 0x3, 0x40026, 0, 0},
      {"other writes", kState3, 0x3, 0, 0x186, 0x146},
      {"other writes over an unexpanded fast clear", kState3, 0x1, 0, 0x1B6, 0x176},
      {"nothing written", kState1, 0x1, 0, 0, 0},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    device.clientKind = 0x90000;  // no tiled fast clears
    // Attach: from the resource into its planes.
    Block b = made(kDepthStencil);
    CilResource* r = b.r();
    r->state |= 0x20000000;
    r->subresources[0].flags |= row.flags;
    r->subresources[0].slices[0].clearFlags = row.sliceFlags;
    // Depth slice, stencil slice and first-level companion get different values, so each field of
    // the recorded clear shows where it came from: 0x3F000000 in depthBits, 0x55 in stencilByte
    // and 0x12345678 in depth.
    r->subresources[0].slices[0].clearValues[0] = 0x3F000000;
    CilResource* stencil = r->depthGroup->stencil;
    ASSERT_NE(stencil, nullptr);
    stencil->subresources[0].flags |= row.flags;
    stencil->subresources[0].slices[0].clearFlags = row.sliceFlags;
    stencil->subresources[0].slices[0].clearValues[0] = 0x55;
    CilResource* own = r->depthGroup->summary;
    ASSERT_NE(own, nullptr);
    own->subresources[0].slices[0].clearValues[0] = 0x12345678;
    // The attach has to drop this flag from the companion in each row, also where nothing was
    // written.
    own->subresources[0].flags |= 0x200000;
    cilLinkDoubles = CilLinkDoubles{};
    cilLinkDoubles.clears.clear();
    ASSERT_EQ(cilAttachDepthPlane(&device, r, 0), 0);
    if (row.clearFlags) {
      ASSERT_EQ(cilLinkDoubles.clears.size(), 1u);
      const auto& c = cilLinkDoubles.clears[0];
      EXPECT_EQ(c.flags, row.clearFlags);
      EXPECT_EQ(c.depthBits, 0x3F000000u);
      EXPECT_EQ(c.depth, 0x12345678u);
      EXPECT_EQ(c.stencilByte, 0x55u);
      EXPECT_EQ(c.depthResource, r);
      EXPECT_EQ(c.depthSliceCount, 1u);
      EXPECT_EQ(c.depthViewPaired, 1u) << "into the planes";
    } else {
      EXPECT_TRUE(cilLinkDoubles.clears.empty());
    }
    if (row.attachCode) {
      ASSERT_EQ(cilLinkDoubles.depthResolves.size(), 1u);
      EXPECT_EQ(cilLinkDoubles.depthResolves[0].code, row.attachCode);
      EXPECT_EQ(cilLinkDoubles.depthResolves[0].resource, r);
    } else {
      EXPECT_TRUE(cilLinkDoubles.depthResolves.empty());
    }
    EXPECT_EQ(r->subresources[0].slices[0].clearFlags, 0u);
    EXPECT_EQ(stencil->subresources[0].slices[0].clearFlags, 0u);
    EXPECT_EQ(own->subresources[0].flags & 0x200000, 0u);

    // Detach: from the planes back into the resource.
    CilResource* plane = r->depthGroup->samples;
    ASSERT_NE(plane, nullptr);
    // For the way back the marks and clear values go on the planes. They differ from the attach
    // values, so a detach that read the resource's slices would return 0x3F000000 and 0x55 instead
    // of 0x3E000000 and 0x66.
    plane->state |= 0x20000000;
    plane->subresources[0].flags |= row.flags;
    plane->subresources[0].slices[0].clearFlags = row.sliceFlags;
    plane->subresources[0].slices[0].clearValues[0] = 0x3E000000;
    CilResource* stencilPlane = stencil->depthGroup->samples;
    ASSERT_NE(stencilPlane, nullptr);
    stencilPlane->subresources[0].flags |= row.flags;
    stencilPlane->subresources[0].slices[0].clearFlags = row.sliceFlags;
    stencilPlane->subresources[0].slices[0].clearValues[0] = 0x66;
    CilResource* planeOwn = plane->depthGroup->summary;
    planeOwn->subresources[0].slices[0].clearValues[0] = 0x87654321;
    // Forgets the attach's clear and resolve, which would otherwise be counted again below.
    cilLinkDoubles = CilLinkDoubles{};
    cilLinkDoubles.clears.clear();
    cilDetachDepthPlane(&device, r, 0);
    if (row.clearFlags) {
      ASSERT_EQ(cilLinkDoubles.clears.size(), 1u);
      const auto& c = cilLinkDoubles.clears[0];
      EXPECT_EQ(c.flags, row.clearFlags);
      EXPECT_EQ(c.depthBits, 0x3E000000u);
      EXPECT_EQ(c.depth, 0x87654321u);
      EXPECT_EQ(c.stencilByte, 0x66u);
      EXPECT_EQ(c.depthViewPaired, 0u) << "into the resource's own pixels";
    } else {
      EXPECT_TRUE(cilLinkDoubles.clears.empty());
    }
    if (row.detachCode) {
      ASSERT_EQ(cilLinkDoubles.depthResolves.size(), 1u);
      EXPECT_EQ(cilLinkDoubles.depthResolves[0].code, row.detachCode);
    } else {
      EXPECT_TRUE(cilLinkDoubles.depthResolves.empty());
    }
    EXPECT_EQ(r->layout & 0x2, 0u);
    EXPECT_EQ(r->depthGroup->samples, nullptr);
    destroy(b);
  }
  device.clientKind = 0;
}

TEST_F(TargetPlanes, AFailedDepthClearOrResolveDetachesWithDiscard) {
  device.clientKind = 0x90000;
  Block b = made(kDepthStencil);
  CilResource* r = b.r();
  r->state |= 0x20000000;
  r->subresources[0].flags |= kState3;
  // The double still records the call but returns this status, which the attach must pass on to
  // its caller.
  cilLinkDoubles.depthResolveStatus = static_cast<HRESULT>(0x80004005u);
  EXPECT_EQ(cilAttachDepthPlane(&device, r, 0), static_cast<HRESULT>(0x80004005u));
  EXPECT_EQ(r->layout & 0x2, 0u);
  EXPECT_EQ(r->depthGroup->samples, nullptr);
  EXPECT_EQ(r->state & 0x8800000, 0u);
  EXPECT_EQ(cilLinkDoubles.depthResolves.size(), 1u) << "a discarding detach resolves nothing";

  // Removes the forced resolve failure and the recorded call, so the second half starts with the
  // clear path alone.
  cilLinkDoubles = CilLinkDoubles{};
  // kState3 covers the whole two-bit field, so the old state is removed before state 2 is put in;
  // a plain OR would leave state 3.
  r->subresources[0].flags = (r->subresources[0].flags & ~kState3) | kState2;
  cilLinkDoubles.clearStatus = static_cast<HRESULT>(0x80004005u);
  EXPECT_EQ(cilAttachDepthPlane(&device, r, 0), static_cast<HRESULT>(0x80004005u));
  EXPECT_EQ(r->depthGroup->samples, nullptr);
  EXPECT_EQ(cilLinkDoubles.clears.size(), 1u);
  destroy(b);
  device.clientKind = 0;
}

// The targets of one clear: up to two colour targets and a depth target.
struct SetCase {
  const char* name;
  uint32_t colours;         // 0-2
  bool firstAsks;           // the first colour target asks for a plane
  bool secondCreatedPaired;  // the second was created with its plane
  uint32_t depth;           // 0 none, 1 plain, 2 paired (attached here), 3 plain and recorded
  uint32_t planesDisabled;
  // Expected.
  bool firstPaired, secondPaired, depthPaired;
  // Compared only when the first target ends up paired.
  uint32_t firstSample;
};

TEST_F(TargetPlanes, TheTargetsOfAClearAgreeOnTheirSecondPlanes) {
  // Order of precedence as the rows show it: a disabled device or a recorded plain depth target
  // keeps all targets plain, whoever asks. Otherwise one asking or already paired target pairs the
  // rest of the set, and an already paired one hands on its sample setting.
  const SetCase cases[] = {
      {"one colour target asking", 1, true, false, 0, 0, true, false, false, 0},
      {"a colour target asking brings the depth target along", 1, true, false, 1, 0, true, false, true, 0},
      {"a paired depth target gives its sample setting", 1, false, false, 2, 0, true, false, true, 5},
      {"a recorded plain depth target keeps everything plain", 2, true, true, 3, 0, false, false, false, 0},
      {"planes disabled on the device", 1, true, false, 1, 1, false, false, false, 0},
      {"a target created paired gives its sample setting", 2, true, true, 0, 0, true, true, false, 6},
      {"nobody asks", 1, false, false, 1, 0, false, false, false, 0},
  };
  for (const SetCase& c : cases) {
    SCOPED_TRACE(c.name);
    device.planesDisabled = c.planesDisabled;
    device.clientKind = 0x90000;
    Block first = made(kColour);
    Block second = made(kColourPaired);
    Block depth = made(c.depth == 3 ? Desc{kTex2D, 45, 64, 64, 1, 1, 1, 0x6 | 0x8, 0, 2} : kDepthStencil);
    // State bit 0x4000000 is how a target asks for a plane; the attach itself is left to
    // cilSyncTargetPlanes.
    if (c.firstAsks) first.r()->state |= 0x4000000;
    // 6 differs from the 5 given to the depth target below, so firstSample tells which target the
    // setting was taken from.
    second.r()->sampleQuality = 6;
    if (c.depth == 2) ASSERT_EQ(cilAttachDepthPlane(&device, depth.r(), 5), 0);
    CilViewDesc views[2], dsv;
    // The views are built before the sync, while the first target is still plain, so bit 0 of its
    // view can only become 1 if the sync rebuilds it.
    viewOf(first.r(), &views[0], kCilViewRenderTarget);
    viewOf(second.r(), &views[1], kCilViewRenderTarget);
    viewOf(depth.r(), &dsv, kCilViewDepthStencil);
    CilRenderTargetSet set = {};
    set.colourCount = c.colours;
    set.colourViews[0] = &views[0];
    set.colourViews[1] = &views[1];
    set.depthView = c.depth ? &dsv : nullptr;
    cilSyncTargetPlanes(&device, &set);

    EXPECT_EQ((first.r()->layout & 0x2) != 0, c.firstPaired);
    EXPECT_EQ(views[0].words[0] & 1, c.firstPaired ? 1u : 0u) << "the view follows its resource";
    if (c.firstPaired) EXPECT_EQ(first.r()->sampleQuality, c.firstSample);
    if (c.colours > 1) {
      EXPECT_EQ((second.r()->layout & 0x2) != 0, c.secondPaired);
      EXPECT_EQ(views[1].words[0] & 1, c.secondPaired ? 1u : 0u);
      // In the recorded depth row the second target is unpaired, yet it was created with its plane
      // and must keep it.
      EXPECT_NE(second.r()->colourGroup->samples, nullptr) << "its own plane stays";
    }
    if (c.depth) {
      EXPECT_EQ((depth.r()->layout & 0x2) != 0, c.depthPaired);
      EXPECT_EQ(dsv.words[0] & 1, c.depthPaired ? 1u : 0u);
    }
    EXPECT_EQ(device.planesDisabled, c.planesDisabled);
    // All three targets are detached with discard, paired or not, and without regard to whether
    // the set used them, so that they can be destroyed alike.
    for (Block* b : {&first, &second}) cilDetachColorPlane(&device, b->r(), 1);
    cilDetachDepthPlane(&device, depth.r(), 1);
    for (Block* b : {&first, &second, &depth}) EXPECT_EQ(cilDestroyResource(&device, b->r()), 0);
    ASSERT_EQ(cmSubmitBuffer(&context), 0);
    EXPECT_EQ(liveHandles(), baseHandles);
  }
  device.planesDisabled = 0;
  device.clientKind = 0;
}

TEST_F(TargetPlanes, AFailedAttachDisablesPlanesAndUndoesTheHalfWayTargets) {
  // Two colour targets asking for planes; the heap fails at block n, in the
  // first attach or, later, in the second one once the first went through.
  device.clientKind = 0x90000;
  bool attached = false;
  // Low values of n break the first attach and higher ones the second, after the first has
  // succeeded. In both cases neither target may stay paired.
  for (uint32_t n = 1; n <= 40 && !attached; ++n) {
    SCOPED_TRACE(n);
    // A failed attach sets this on the device, and it would stop the next pass from trying at all.
    device.planesDisabled = 0;
    device.staleBindingMasks[3] = 0;
    Block a = made(kColourRecorded);
    Block b = made(kColour);
    for (Block* x : {&a, &b}) x->r()->state |= 0x4000000;
    // These bindings must turn up in the device's stale mask after the sync. That holds in the
    // failing passes as well as in the last one.
    a.r()->bindingMasks[3] = 0x40;
    CilViewDesc views[2];
    viewOf(a.r(), &views[0], kCilViewRenderTarget);
    viewOf(b.r(), &views[1], kCilViewRenderTarget);
    CilRenderTargetSet set = {};
    set.colourCount = 2;
    set.colourViews[0] = &views[0];
    set.colourViews[1] = &views[1];
    ztplat::win32FailHeapAlloc(n);
    cilSyncTargetPlanes(&device, &set);
    ztplat::win32FailHeapAlloc(0);
    // The sync is not checked through a return value; a device flag still at 0 is the sign that
    // both attaches went through.
    attached = device.planesDisabled == 0;
    EXPECT_EQ(device.staleBindingMasks[3], 0x40u) << "the recorded target's writes";
    for (uint32_t i = 0; i < 2; ++i) {
      CilResource* r = views[i].resource;
      // One expected value for both targets: they are paired together or not at all.
      EXPECT_EQ((r->layout & 0x2) != 0, attached) << i;
      EXPECT_EQ(views[i].words[0] & 1, attached ? 1u : 0u) << i;
      EXPECT_EQ(r->colourGroup->samples != nullptr, attached) << i;
    }
    if (!attached) {
      // From now on no plane is attached on this device.
      cilSyncTargetPlanes(&device, &set);
      // The heap works again at this point, so only the device's flag keeps the targets plain.
      EXPECT_EQ(a.r()->layout & 0x2, 0u);
    }
    for (Block* x : {&a, &b}) cilDetachColorPlane(&device, x->r(), 1);
    for (Block* x : {&a, &b}) EXPECT_EQ(cilDestroyResource(&device, x->r()), 0);
    ASSERT_EQ(cmSubmitBuffer(&context), 0);
    EXPECT_EQ(liveHandles(), baseHandles);
  }
  // Makes sure that the loop went past the last allocation and did not merely run out of passes.
  EXPECT_TRUE(attached);
  device.planesDisabled = 0;
  device.clientKind = 0;
}

TEST_F(TargetPlanes, ADepthOnlySetOnlyRebuildsItsView) {
  Block depth = made(kDepthStencil);
  CilViewDesc dsv;
  viewOf(depth.r(), &dsv, kCilViewDepthStencil);
  dsv.words[0] |= 1;  // the view says paired, the resource is not
  // Asking has no effect without a colour target in the set: the layout stays unpaired and no
  // handle is added.
  depth.r()->state |= 0x4000000;
  CilRenderTargetSet set = {};
  set.depthView = &dsv;
  const uint32_t live = liveHandles();
  cilSyncTargetPlanes(&device, &set);
  EXPECT_EQ(depth.r()->layout & 0x2, 0u);
  EXPECT_EQ(dsv.words[0] & 1, 0u);
  EXPECT_EQ(liveHandles(), live);
  EXPECT_EQ(cilDestroyResource(&device, depth.r()), 0);
}

TEST_F(TargetPlanes, OnePairedColourTargetWithAPairedDepthTargetEntersSecondPlaneOnlyMode) {
  device.clientKind = 0x90000;
  Block colour = made(kColourPaired);
  Block depth = made(kDepthStencil);
  ASSERT_EQ(cilAttachDepthPlane(&device, depth.r(), 0), 0);
  // State 3 marks the plane as written, so entering the mode has data to bring into the first
  // plane.
  colour.r()->subresources[0].flags |= 0x4 | kState3;
  CilViewDesc rtv, dsv;
  viewOf(colour.r(), &rtv, kCilViewRenderTarget);
  viewOf(depth.r(), &dsv, kCilViewDepthStencil);
  // The view is built before the mode changes and has bit 0x8 set. The sync must rebuild it, which
  // is seen by the bit being gone afterwards.
  ASSERT_EQ(rtv.words[kCilRtv5804Value] & 0x8, 0x8u) << "built with the first plane valid";
  CilRenderTargetSet set = {};
  set.colourCount = 1;
  set.colourViews[0] = &rtv;
  set.depthView = &dsv;
  cilSyncTargetPlanes(&device, &set);
  EXPECT_EQ(colour.r()->layout & 0x2, 0x2u);
  EXPECT_EQ(depth.r()->layout & 0x2, 0x2u);
  EXPECT_EQ(colour.r()->subresources[0].flags & 0x8, 0x8u);
  EXPECT_EQ(rtv.words[kCilRtv5804Value] & 0x8, 0u);
  ASSERT_EQ(cilLinkDoubles.colourResolves.size(), 1u);
  // The same code as a detach uses to resolve back into the resource, though here both targets
  // stay paired.
  EXPECT_EQ(cilLinkDoubles.colourResolves[0].code, 0x41u);
  cilDetachDepthPlane(&device, depth.r(), 1);
  for (Block* b : {&colour, &depth}) EXPECT_EQ(cilDestroyResource(&device, b->r()), 0);
  device.clientKind = 0;
}

TEST_F(TargetPlanes, ADetachReleasesTheSurfaceSlotThePlaneHolds) {
  // The count covers slot 5, the one used below, and the used mask has one bit per slot, so slot 5
  // is 1 << 5 = 0x20.
  device.surfaceSlotCount = 47;
  device.surfaceSlotUsedMask = &device.surfaceSlotsUsed;
  for (uint32_t holds : {0u, 1u}) {
    SCOPED_TRACE(holds);
    Block b = made(kColour);
    CilResource* r = b.r();
    ASSERT_EQ(cilAttachColorPlane(&device, r, 0), 0);
    CilAllocRecord* record = &r->colourGroup->samples->allocations[0];
    // The plane's entry for this device holds slot 5, or the slot belongs
    // to another device's entry.
    device.deviceIndex = 2;
    // The second number names the device. This device has index 2, so an entry with 3 is not its
    // own, and the detach must leave slot and owner as they are.
    record->instances[0] = {5, holds ? 2 : 3};
    device.surfaceSlotOwners[5] = record;
    device.surfaceSlotsUsed = uint64_t{1} << 5;
    cilDetachColorPlane(&device, r, 0);
    EXPECT_EQ(device.surfaceSlotOwners[5] == nullptr, holds == 1);
    EXPECT_EQ(device.surfaceSlotsUsed, holds ? 0u : uint64_t{1} << 5);
    // In the pass where the slot is kept, the owner still points at the record of the plane that
    // was just released, so it is cleared by hand.
    device.surfaceSlotOwners[5] = nullptr;
    device.surfaceSlotsUsed = 0;
    device.deviceIndex = 0;
    destroy(b);
  }
}

TEST_F(TargetPlanes, EveryWrittenSubresourceOfADepthTargetMoves) {
  device.clientKind = 0x90000;
  // Two levels times two array elements give four subresources.
  Block b = made({kTex2D, 45, 64, 64, 1, 2, 2, 0x6, 0, 2});
  CilResource* r = b.r();
  ASSERT_EQ(r->subresourceCount, 4u);
  r->state |= 0x20000000;
  // Subresource 2 is left out on purpose: the attach has to go past the gap and still reach 3, in
  // rising order.
  for (uint32_t n : {0u, 1u, 3u}) r->subresources[n].flags |= kState3;
  ASSERT_EQ(cilAttachDepthPlane(&device, r, 0), 0);
  ASSERT_EQ(cilLinkDoubles.depthResolves.size(), 3u);
  const uint32_t expected[3] = {0, 1, 3};
  for (uint32_t i = 0; i < 3; ++i) {
    EXPECT_EQ(cilLinkDoubles.depthResolves[i].subresource, expected[i]);
    // Compared with 0x186 for depth and stencil written together, bit 0x4 is missing, since only
    // the depth resource was marked.
    EXPECT_EQ(cilLinkDoubles.depthResolves[i].code, 0x182u) << "the stencil partner was not written";
  }
  cilDetachDepthPlane(&device, r, 1);
  destroy(b);
  device.clientKind = 0;
}

}  // namespace
}  // namespace zticd
