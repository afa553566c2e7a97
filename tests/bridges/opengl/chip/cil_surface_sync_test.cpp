// Surface sync of a written buffer resource: the engine-5 wait and flush,
// the bound slots' ranges, the cache invalidation, the state flags and the
// other GPUs' stale mask, over the recording kernel.
#include <gtest/gtest.h>

#include <vector>

#include "cil/cil_resource.h"
#include "cil/cil_resource_neighbours.h"
#include "bridges/opengl/cil/cil_test_device.h"

namespace zticd {
namespace {

using Words = std::vector<uint32_t>;

// The fixture gives the resource one allocation record, which supplies both ends of the ranges
// expected below: the start is the address word 0x00123400, and the last is 0x00123400 + 0x1000 -
// 1 = 0x001243FF. Changing either value in SetUp means changing the literal words in the cases.
class CilSurfaceSync : public CilDeviceTest {
 protected:
  void SetUp() override {
    CilDeviceTest::SetUp();
    record.addressWord = 0x00123400;
    record.size = 0x1000;
    r.allocations = &record;
    r.allocationRecordCount = 1;
    r.placement = 2;
  }
  // Passing a cursor makes the emitter write into this local array and advance the cursor, so the
  // words between the array's start and the cursor are what it emitted. A case may emit at most
  // 128 words.
  Words sync(uint32_t markOthers = 0) {
    uint32_t buffer[128] = {};
    uint32_t* cursor = buffer;
    cilEmitSurfaceSync(device.get(), &r, &cursor, markOthers);
    return Words(buffer, cursor);
  }
  // Submits what is open and writes two words into the next buffer, so that
  // a short reservation has a buffer to submit; the kernel's record is cleared.
  void openBufferWithWords() {
    cmSubmitBuffer(&context);
    uint32_t* at = nullptr;
    CmSpaceRequest room = {0, 2, 0, 0, &at, {0, 0}};
    ASSERT_EQ(cmReserveSpace(&context, &room), 0);
    at[0] = at[1] = 0;
    CmSpaceRequest done = {0, 2, 0, 0, nullptr, {0, 0}};
    cmCommitSpace(&context, &done);
    // Cleared last, so that the submit at the top of this helper does not count towards the
    // renders a case checks.
    kernel.renders.clear();
  }
  CilAllocRecord record = {};
  CilResource r = {};
};

TEST_F(CilSurfaceSync, WordsByUsage) {
  const Words wait = {0x55000008, 1, 0x55360004, 1, 0x18040000};
  struct Row {
    const char* name;
    uint32_t usage, state, mask;
    Words tail;  // after the wait and flush
  };
  // Mask 0x20002 has bits 1 and 17 set, and each of those slots gets two packets, one with the
  // start and one with the last address. The invalidation packet follows the slots.
  const Row rows[] = {
      {"texture", 0x8, 0, 0, {0x55004802, 0x00123400}},
      {"buffer 0x20, no bound slots", 0x20, 0, 0, {0x56002820, 0x00123400, 0}},
      {"buffer 0x20, slots 1 and 17 bound",
       0x20,
       0x8,
       0x20002,
       {0x25005CC4, 0x00123400, 0x25005D64, 0x001243FF, 0x25005EA4, 0x00123400, 0x25005F44, 0x001243FF, 0x56002820,
        0x00123400, 0}},
      {"buffer 0x20, mask without the bound flag", 0x20, 0, 0x2, {0x56002820, 0x00123400, 0}},
      {"buffer 0x40 bound", 0x40, 0x8, 0x1, {0x25005C0C, 0x00123400, 0x25005DA0, 0x001243FF}},
      {"buffer 0x40 unbound", 0x40, 0, 0x1, {}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    r.usage = row.usage;
    // Bit 0 is set on entry in each row. The sync has to clear it together with the bound flag 0x8
    // and set 0x4 and 0x10, so 0x9 and 0x1 both end as 0x14.
    r.state = row.state | 0x1;
    r.bindingMasks[0] = row.mask;
    // All twelve low bits start set, which shows that the sync drops bit 5 alone: 0xFFF becomes
    // 0xFDF.
    device->flushPending = 0xFFF;
    Words expected = wait;
    expected.insert(expected.end(), row.tail.begin(), row.tail.end());
    EXPECT_EQ(sync(), expected);
    EXPECT_EQ(r.state, 0x14u);
    EXPECT_EQ(device->flushPending, 0xFFFu & ~0x20u);
  }
}

TEST_F(CilSurfaceSync, NothingForSystemMemoryOrOtherUsages) {
  for (uint32_t placement : {1u, 2u}) {
    r.placement = placement;
    // Each pass spoils one condition of the texture case that does emit: first the placement with
    // a good usage, then the usage with a good placement.
    r.usage = placement == 1 ? 0x8u : 0x1u;
    r.state = 0x9;
    EXPECT_TRUE(sync().empty());
    EXPECT_EQ(r.state, 0x8u);  // only bit 0 cleared
  }
}

TEST_F(CilSurfaceSync, PairedSurfacesOnFamilyA0000InvalidateTheAuxiliaryResource) {
  CilAllocRecord auxRecord = {};
  auxRecord.addressWord = 0x00777700;
  CilResource aux = {};
  aux.allocations = &auxRecord;
  CilColourGroup group = {};
  group.samples = &aux;
  r.colourGroup = &group;
  r.usage = 0x8;
  r.layout = 0x2;
  struct Row {
    uint32_t family, state, sampleQuality, address;
  };
  // Only the first row meets all the conditions. The others change one each, the family, state bit
  // 0x800000 or sample quality 0x80, and fall back to the resource's own address.
  const Row rows[] = {
      {0xA0000, 0, 0, 0x00777700},
      {0xA0001, 0, 0, 0x00123400},
      {0xA0000, 0x800000, 0, 0x00123400},
      {0xA0000, 0, 0x80, 0x00123400},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.family + row.state + row.sampleQuality);
    device->clientKind = row.family;
    r.state = row.state;
    r.sampleQuality = row.sampleQuality;
    const Words w = sync();
    ASSERT_EQ(w.size(), 7u);
    // Five words of wait and flush and the invalidation header come first, so index 6 is the
    // address.
    EXPECT_EQ(w[6], row.address);
  }
  device->clientKind = 0;
}

// On class 14 a fence packet takes the place of 0x18040000. The counter is raised before it is
// written: 6 becomes 7, and the packet 0x44030007 carries that 7 in its low bits.
TEST_F(CilSurfaceSync, Class14FencesEngineFive) {
  useClass(14);
  r.usage = 0x8;
  device->fenceValue[5] = 6;
  EXPECT_EQ(sync(), (Words{0x55000008, 1, 0x55360004, 1, 0x44030007, 0x55004802, 0x00123400}));
  EXPECT_EQ(device->fenceValue[5], 7u);
}

TEST_F(CilSurfaceSync, BoxFilterCheckMarksFilteredTextures) {
  r.usage = 0x8;
  r.state = 0x200000;
  sync();
  EXPECT_EQ(r.state, 0x200014u);
  // The same starting state runs again with the setting on; the difference between the two results
  // is the added bit 0x400000.
  readSettings({{"ZTGDW_D3D_BoxFilterCheck", 1}});
  r.state = 0x200000;
  sync();
  EXPECT_EQ(r.state, 0x600014u);
}

TEST_F(CilSurfaceSync, StaleMaskOfTheOtherGpus) {
  device->gpuCount = 3;
  CilPerGpuRecord perGpu = {};
  r.perGpu = &perGpu;
  r.usage = 0x20;
  context.engineMask = 0x2;
  perGpu.staleMask = 0x6;
  perGpu.flags = 0x2;  // already listed
  // Without marking others, the sync only removes the current GPU's bit: 0x6 without 0x2 leaves
  // 0x4.
  sync(0);
  EXPECT_EQ(perGpu.staleMask, 0x4u);
  // With three GPUs the full mask is 0x7, so the others of GPU bit 0x2 are 0x5. Added to the 0x4
  // left from the first sync, this gives 0x5.
  sync(1);
  EXPECT_EQ(perGpu.staleMask, 0x5u);
  EXPECT_EQ(r.state, 0x14u);
  context.engineMask = 1;
}

TEST_F(CilSurfaceSync, OwnSpaceIsCommitted) {
  r.usage = 0x8;
  // A null cursor makes the emitter reserve and commit space in the context's command buffer, so
  // the words can only be seen after a submit.
  cilEmitSurfaceSync(device.get(), &r, nullptr, 0);
  cmSubmitBuffer(&context);
  const Words w = submitted();
  ASSERT_GE(w.size(), 7u);
  EXPECT_EQ(Words(w.begin(), w.begin() + 7),
            (Words{0x55000008, 1, 0x55360004, 1, 0x18040000, 0x55004802, 0x00123400}));
  // A buffer this small cannot hold the packets, so the reservation fails. Bit 0 is already
  // cleared by then, but 0x4 and 0x10 are not set and 0x8 stays.
  context.engines[0].bufferSize = 8;
  r.state = 0x9;
  kernel.renders.clear();
  cilEmitSurfaceSync(device.get(), &r, nullptr, 0);
  EXPECT_EQ(r.state, 0x8u);  // stopped without touching the resource further
}

TEST_F(CilSurfaceSync, OwnSpaceAsksForOneAllocationEntryAndThePatchesOfTheSlots) {
  // The reservation asks for 1 allocation entry and 34 patches with bound
  // slots, 2 without: room for exactly that keeps the open buffer, one less
  // submits it first.
  r.usage = 0x20;
  // The mask stays the same for all rows; state bit 0x8 alone decides whether 34 or 2 patches are
  // asked for.
  r.bindingMasks[0] = 0x2;
  struct Row {
    const char* name;
    uint32_t state, allocationRoom, patchRoom;
    bool submits;
  } const rows[] = {
      {"bound, room for 1 entry and 34 patches", 0x9, 1, 34, false},
      {"bound, 33 patches", 0x9, 1, 33, true},
      {"bound, no allocation entry", 0x9, 0, 34, true},
      {"unbound, 2 patches", 0x1, 1, 2, false},
      {"unbound, 1 patch", 0x1, 1, 1, true},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    openBufferWithWords();
    r.state = row.state;
    // The room is set after the buffer was opened, because the helper's own submit and reservation
    // work on the same counters.
    context.engines[0].allocationRoom = row.allocationRoom;
    context.engines[0].patchRoom = row.patchRoom;
    cilEmitSurfaceSync(device.get(), &r, nullptr, 0);
    EXPECT_EQ(kernel.renders.size(), row.submits ? 1u : 0u);
  }
}

TEST_F(CilSurfaceSync, BoundSlotsReferenceTheBufferForWriting) {
  SvcAllocation allocation = {};
  allocation.allocationId = 0x601;
  allocation.kernelHandle = 0x40000601;
  // An index of -1 means the allocation is not yet in a list, so the sync has to add it.
  for (int i = 0; i < 4; ++i) allocation.listIndex[i] = allocation.referenceIndex[i] = -1;
  allocation.listIndexArray = allocation.listIndex;
  record.allocation = &allocation;
  struct Row {
    const char* name;
    uint32_t usage, state;
    uint32_t writeOperation;
  } const rows[] = {
      {"buffer 0x20, slot bound", 0x20, 0x9, 1},
      {"buffer 0x20, range only", 0x20, 0x1, 0},
      {"buffer 0x40, slot bound", 0x40, 0x9, 1},
  };
  r.bindingMasks[0] = 0x2;
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    r.usage = row.usage;
    r.state = row.state;
    // Submitting and clearing first leaves a single render to inspect, the one that carries this
    // row's sync.
    cmSubmitBuffer(&context);
    kernel.renders.clear();
    cilEmitSurfaceSync(device.get(), &r, nullptr, 0);
    cmSubmitBuffer(&context);
    ASSERT_EQ(kernel.renders.size(), 1u);
    const RenderCall& call = kernel.renders.back();
    bool listed = false;
    for (uint32_t i = 0; i < call.allocationCount && i < call.allocations.size(); ++i) {
      if (call.allocations[i].hAllocation != 0x40000601u) continue;
      listed = true;
      // Bit 0 of an allocation list entry's Value is the write flag. A bound slot needs it set,
      // while invalidating the range alone only reads.
      EXPECT_EQ(call.allocations[i].Value & 1u, row.writeOperation);
    }
    EXPECT_TRUE(listed);
  }
  // The record belongs to the fixture and outlives the local allocation, so the pointer is dropped
  // before the function returns.
  record.allocation = nullptr;
  cmSubmitBuffer(&context);
}

}  // namespace
}  // namespace zticd
