// Hardware surface slots (binding, recycling, release), the pipeline drain,
// use counts and the per-draw submissions, over the recording kernel.
#include "chip/cil_surface_slots.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <vector>

#include "bridges/opengl/cil/cil_test_device.h"
#include "cil/cil_resource.h"

namespace zticd {
namespace {

using Words = std::vector<uint32_t>;

// Fills the allocation in place, with one handle for both ids. The reset has to come first or it
// would wipe the handle, and listIndexArray points into the same object, so a copy of a filled
// SvcAllocation would still point at the first one.
void ownAllocation(SvcAllocation* a, uint32_t handle) {
  *a = {};
  a->allocationId = a->kernelHandle = handle;
  for (int i = 0; i < 4; ++i) a->listIndex[i] = a->referenceIndex[i] = -1;
  a->listIndexArray = a->listIndex;
}

// A colour target with one allocation and a compression companion.
struct Target {
  // Wires a whole resource out of the object's own members: the resource to its record,
  // subresource and group, the group to the companion, the records to their allocations. These are
  // raw pointers into this object, so a Target must stay where it was built; the recycling test
  // keeps its owners behind unique_ptr for that. The companion takes handle + 1, so the handles of
  // two targets must lie at least 2 apart.
  Target(uint32_t address, uint32_t companionAddress, uint32_t coverage, uint32_t handle) {
    ownAllocation(&allocation, handle);
    ownAllocation(&companionAllocation, handle + 1);
    record.addressWord = address;
    record.allocation = &allocation;
    record.instanceCount = 2;
    record.instances = instances;
    record.resource = &resource;
    companion.addressWord = companionAddress;
    // Half of this, 0x1000, is what the write row of the binding test expects on top of the
    // companion address: 0x00500000 becomes 0x00501000.
    companion.size = 0x2000;
    companion.allocation = &companionAllocation;
    group.autoClear = &companion;
    group.autoClearCoverage = coverage;
    resource.usage = kCilUsageColour;
    resource.allocations = &record;
    resource.allocationRecordCount = 1;
    resource.subresourceCount = 1;
    resource.subresources = &sub;
    resource.colourGroup = &group;
  }
  SvcAllocation allocation, companionAllocation;
  // state holds a slot number, or 0xFF for none; value holds the index of the device that owns the
  // entry. An entry with -2 is open to be claimed: after a bind the first one reads slot and 7.
  CilAllocInstance instances[2] = {{0xFF, -2}, {0xFF, -2}};
  CilAllocRecord record = {};
  CilAllocRecord companion = {};
  CilColourGroup group = {};
  CilSubresource sub = {};
  CilResource resource = {};
};

class CilSurfaceSlots : public CilDeviceTest {
 protected:
  void SetUp() override {
    CilDeviceTest::SetUp();
    // Differs from the device indexes 1 and 2 used for foreign entries, so a claimed entry can be
    // told from theirs.
    device->deviceIndex = 7;
    device->surfaceSlotCount = 47;
  }
  // Class and slot count have to change together. useClass alone would leave the 47 from SetUp,
  // which covers slots 0 to 46, while class 13 also has slot 47.
  void useSlotClass(uint32_t chipClass) {
    useClass(chipClass);
    device->surfaceSlotCount = cilSurfaceSlotCountFor(chipClass);
  }
};

// The drain, all engines idle first: every form and chip class, with the
// pending bits it clears and the fences it moves.
TEST_F(CilSurfaceSlots, PipelineDrainWords) {
  struct Row {
    const char* name;
    uint32_t chipClass, full, syncPending;
    Words words;
  };
  // The full form of class 16 has 22 words and the short form of class 13 has 16; the six extra
  // are a second 0x18040000 and the group from 0x55000008 to 0x18040000 ahead of 0x54000802. Class
  // 14 writes counted fences instead, with the value in the low half: 0x44020001 is followed later
  // by 0x44020002.
  const Row rows[] = {
      {"class 16, full", 16, 1, 0,
       {0x54001808, 0x54001C03, 0x54001C04, 0x54005803, 0x55000008, 1, 0x55360004, 1, 0x18040000, 0x18040000,
        0x55000008, 8, 0x55220004, 8, 0x18040000, 0x54000802, 0x54000801, 0x55000008, 8, 0x55220004, 8,
        0x18040000}},
      {"class 13, not full", 13, 0, 0,
       {0x54001808, 0x54001C03, 0x54001C04, 0x54005803, 0x55000008, 1, 0x55360004, 1, 0x18040000, 0x54000802,
        0x54000801, 0x55000008, 8, 0x55220004, 8, 0x18040000}},
      {"class 16, pending sync first", 16, 0, 1,
       {0x43005800, 0x40, 1, 0, 0x54001408, 0x54001802, 0x43005800, 0x60, 1, 0, 0x54001804, 0x54001808,
        0x54001C03, 0x54001C04, 0x54005803, 0x55000008, 1, 0x55360004, 1, 0x18040000, 0x54000802, 0x54000801,
        0x55000008, 8, 0x55220004, 8, 0x18040000}},
      {"class 14, full", 14, 1, 0,
       {0x54001808, 0x54001C03, 0x54001C04, 0x44040001, 0x44050001, 0x44060001, 0x44070001, 0x54005803,
        0x44020001, 0x44030001, 0x44080001, 0x44090001, 0x440C0001, 0x440D0001, 0x54000802, 0x54000801,
        0x44020002, 0x44030002, 0x440C0002, 0x440D0002}},
      {"class 14, not full, pending sync", 14, 0, 1,
       {0x54005808, 0x54001C40, 0x54001808, 0x54001C03, 0x54001C04, 0x44040001, 0x44050001, 0x44060001,
        0x44070001, 0x54005803, 0x44020001, 0x44030001, 0x54000802, 0x54000801, 0x44020002, 0x44030002,
        0x440C0001, 0x440D0001}},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    *device = {};
    // The reset above also wiped the pointers installed by SetUp, so they are put back before the
    // drain uses them. It restarts the fence values at 0 too, which is why the first fence words
    // of each class 14 row end in 0001.
    device->cmContext = &context;
    device->chipClass = &chip;
    useClass(r.chipClass);
    device->syncPending = r.syncPending;
    // All nine low bits start set, so no bit can pass as cleared without the drain clearing it.
    // 0x120 is bits 5 and 8, gone from both words in every row. Bit 6 (0x40) of flushPending goes
    // only with the full form on classes 13 and 16.
    device->waitPending = device->flushPending = 0x1FF;
    EXPECT_EQ(emit([&](uint32_t** c) { cilEmitPipelineDrain(device.get(), r.full, c); }), r.words);
    EXPECT_EQ(device->syncPending, 0u);
    EXPECT_EQ(device->flushPending & 0x120, 0u);
    EXPECT_EQ(device->waitPending & 0x120, 0u);
    if (r.chipClass != 14) {
      EXPECT_EQ(device->flushPending & 0x40, r.full ? 0u : 0x40u);
    } else {
      EXPECT_EQ(device->fenceValue[5], 2u);
      // Agrees with the last fence words of the rows: 0x440C0002 for the full form, 0x440C0001 for
      // the short one.
      EXPECT_EQ(device->fenceValue[8], r.full ? 2u : 1u);
    }
  }
}

// Binding: the lowest usable free slot, the five-dword packet and its three
// patch locations.
TEST_F(CilSurfaceSlots, BindWritesTheSlotPacketAndItsReferences) {
  struct Row {
    const char* name;
    uint32_t chipClass;
    uint8_t slotFlags;
    uint64_t used;
    uint32_t write, subFlags;
    uint32_t slot;
    Words words;
    uint32_t companionOffset;
  };
  // A slot's registers start at 0x800 + 16 * slot: slot 2 gives header 0x25030820, slot 47 gives
  // 0x25030AF0. The four words are start address, end, companion address and flags. Coverage
  // 0x12345 would end at 0x01012345, and the word holds that rounded up to 0x01014000. The flags
  // are 1 for a read and 3 for a write.
  const Row rows[] = {
      {"read, slots 0-1 not allowed", 16, 0, 0, 0, 0, 2,
       {0x25030820, 0x01000000, 0x01014000, 0x00500000, 1}, 0},
      {"write: fence at half the companion", 16, 0, 0, 1, 0x100, 2,
       {0x25030820, 0x01000000, 0x01014000, 0x00501000, 3}, 0x1000},
      {"slots 0-1 allowed", 16, kCilAllocSlotsLow, 0, 0, 0, 0,
       {0x25030800, 0x01000000, 0x01014000, 0x00500000, 1}, 0},
      {"class 13 has slot 47", 13, 0, ~(uint64_t{1} << 47), 0, 0, 47,
       {0x25030AF0, 0x01000000, 0x01014000, 0x00500000, 1}, 0},
      {"class 16 lower slots taken", 16, 0, (uint64_t{1} << 46) - 1, 0, 0, 46,
       {0x25030AE0, 0x01000000, 0x01014000, 0x00500000, 1}, 0},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    useSlotClass(r.chipClass);
    Target t(0x01000000, 0x00500000, 0x12345, 0x40000100);
    t.record.slotFlags = r.slotFlags;
    t.sub.flags = r.subFlags;
    device->surfaceSlotsUsed = r.used;
    device->surfaceSlotWriteMask = 0;
    kernel.renders.clear();
    uint32_t* start = nullptr;
    // Real command space and not a plain array, because the patch records are read back from the
    // submission below. It is sized for one packet: five dwords and three patches.
    CmSpaceRequest request = {0, 5, 2, 3, &start, {0, 0}};
    ASSERT_EQ(cmReserveSpace(&context, &request), 0);
    uint32_t* cursor = start;
    EXPECT_EQ(cilBindSurfaceSlot(device.get(), &t.resource, 0, r.write, &cursor), 0);
    ASSERT_EQ(cursor - start, 5);
    EXPECT_EQ(Words(start, cursor), r.words);
    EXPECT_EQ(t.instances[0].state, r.slot);
    EXPECT_EQ(t.instances[0].value, 7);
    EXPECT_EQ(device->surfaceSlotOwners[r.slot], &t.record);
    EXPECT_EQ((device->surfaceSlotsUsed >> r.slot) & 1, 1u);
    EXPECT_EQ((device->surfaceSlotWriteMask >> r.slot) & 1, r.write);
    CmSpaceRequest commit = {0, 5, 0, 0, nullptr, {0, 0}};
    ASSERT_EQ(cmCommitSpace(&context, &commit), 0);
    ASSERT_EQ(cmSubmitBuffer(&context), 0);
    const RenderCall& call = kernel.renders.back();
    ASSERT_EQ(call.patchCount, 3u);
    const uint32_t kinds[3] = {58, 59, 57};
    const uint32_t dwords[3] = {1, 2, 3};
    // The patch for the end address carries the exact coverage 0x12345, not the rounded value that
    // stands in the word.
    const uint32_t offsets[3] = {0, 0x12345, r.companionOffset};
    for (uint32_t i = 0; i < 3; ++i) {
      SCOPED_TRACE(kinds[i]);
      EXPECT_EQ(call.patches[i].DriverId, kinds[i]);
      EXPECT_EQ(call.patches[i].Value, cmSlotBase(kinds[i]) + r.slot);
      EXPECT_EQ(call.patches[i].PatchOffset, dwords[i] * 4);
      EXPECT_EQ(call.patches[i].AllocationOffset, offsets[i]);
    }
    // t is destroyed at the end of this round, so the owner table must not carry a pointer to its
    // record into the next bind.
    for (auto& owner : device->surfaceSlotOwners) owner = nullptr;
  }
}

// A second bind by the same device reuses the slot and writes the packet
// again; a record whose entries all belong to other devices gets none.
TEST_F(CilSurfaceSlots, RebindReusesTheSlotAndForeignEntriesAreLeftAlone) {
  Target t(0x02000000, 0x00600000, 0x4000, 0x40000200);
  uint32_t buffer[16] = {};
  uint32_t* cursor = buffer;
  cilBindSurfaceSlot(device.get(), &t.resource, 0, 0, &cursor);
  cilBindSurfaceSlot(device.get(), &t.resource, 0, 1, &cursor);
  // Two packets of five dwords: holding the slot already does not make the second bind skip its
  // packet. That bind is the write, and it puts the slot's bit in the write mask.
  ASSERT_EQ(cursor - buffer, 10);
  EXPECT_EQ(buffer[5], 0x25030820u);
  EXPECT_EQ(device->surfaceSlotsUsed, uint64_t{1} << 2);
  EXPECT_EQ(device->surfaceSlotWriteMask, uint64_t{1} << 2);

  Target other(0x03000000, 0x00700000, 0x4000, 0x40000300);
  // Slots 3 and 4, held by devices 1 and 2. With no entry of its own and none to claim, device 7
  // gets a return of 0 and an unmoved cursor, so the return value does not tell a caller whether a
  // slot was bound.
  other.instances[0] = {3, 1};
  other.instances[1] = {4, 2};
  cursor = buffer;
  EXPECT_EQ(cilBindSurfaceSlot(device.get(), &other.resource, 0, 0, &cursor), 0);
  EXPECT_EQ(cursor, buffer);
  EXPECT_EQ(other.instances[0].value, 1);
  EXPECT_EQ(other.instances[1].value, 2);
  EXPECT_EQ(device->surfaceSlotsUsed, uint64_t{1} << 2);
}

// Every usable slot taken: the drain, then the first idle owner's slot is
// ours and further idle owners lose theirs; with every owner busy, only the
// drain is written.
TEST_F(CilSurfaceSlots, FullTableRecyclesIdleOwnersAfterADrain) {
  const Words drain = {0x54001808, 0x54001C03, 0x54001C04, 0x54005803, 0x55000008, 1, 0x55360004, 1,
                       0x18040000, 0x18040000, 0x55000008, 8, 0x55220004, 8, 0x18040000, 0x54000802,
                       0x54000801, 0x55000008, 8, 0x55220004, 8, 0x18040000};
  std::vector<std::unique_ptr<Target>> owners;
  for (uint32_t s = 0; s < 47; ++s) {
    // Handles step by 2 because each Target uses two. useCount 1 marks the owner as busy, and the
    // entry with s and 7 ties it to its slot on this device.
    owners.push_back(std::make_unique<Target>(0x04000000 + s * 0x10000, 0x00800000, 0x4000, 0x40001000 + 2 * s));
    owners.back()->resource.useCount = 1;
    owners.back()->instances[0] = {static_cast<uint8_t>(s), 7};
    device->surfaceSlotOwners[s] = &owners.back()->record;
  }
  device->surfaceSlotsUsed = (uint64_t{1} << 47) - 1;
  Target t(0x01000000, 0x00500000, 0x12345, 0x40000100);

  // All busy.
  std::vector<uint32_t> buffer(256);
  uint32_t* cursor = buffer.data();
  // Finding no slot still returns 0; the drain is written before the owners can be judged idle, so
  // it appears even when nothing comes of it.
  EXPECT_EQ(cilBindSurfaceSlot(device.get(), &t.resource, 0, 0, &cursor), 0);
  EXPECT_EQ(Words(buffer.data(), cursor), drain);
  EXPECT_EQ(t.instances[0].state, 0xFF);
  EXPECT_EQ(t.instances[0].value, 7) << "the entry stays claimed";

  // Slot 1 idle (not usable: no low-slot flag), slots 5 and 9 idle.
  for (uint32_t s : {1u, 5u, 9u}) owners[s]->resource.useCount = 0;
  cursor = buffer.data();
  uint32_t* start = nullptr;
  CmSpaceRequest request = {0, 200, 0, 8, &start, {0, 0}};
  // This time the words go to reserved command space, since the patches of the freed slots are
  // checked after the submission.
  ASSERT_EQ(cmReserveSpace(&context, &request), 0);
  cursor = start;
  EXPECT_EQ(cilBindSurfaceSlot(device.get(), &t.resource, 0, 0, &cursor), 0);
  // Freed slots come first, in ascending order, then the new owner's packet. Slot 5 gets no
  // freeing write, as the packet overwrites its registers. The freeing write zeroes the slot's
  // flags word, the fourth register: 0x800 + 16 * 1 + 12 = 0x81C for slot 1.
  Words expected = drain;
  expected.insert(expected.end(), {0x2500081C, 0});  // slot 1 freed
  expected.insert(expected.end(), {0x2500089C, 0});  // slot 9 freed
  expected.insert(expected.end(), {0x25030850, 0x01000000, 0x01014000, 0x00500000, 1});  // slot 5 is ours
  EXPECT_EQ(Words(start, cursor), expected);
  EXPECT_EQ(t.instances[0].state, 5);
  EXPECT_EQ(device->surfaceSlotOwners[5], &t.record);
  EXPECT_EQ(owners[5]->instances[0].state, 0xFF);
  EXPECT_EQ(owners[1]->instances[0].state, 0xFF);
  EXPECT_EQ(owners[9]->instances[0].state, 0xFF);
  EXPECT_EQ(device->surfaceSlotOwners[1], nullptr);
  EXPECT_EQ(device->surfaceSlotOwners[9], nullptr);
  EXPECT_EQ(owners[2]->instances[0].state, 2);
  // Bit 5 stays set because that slot only changed hands. Slot 1 is given up although t may not
  // use it.
  EXPECT_EQ(device->surfaceSlotsUsed, ((uint64_t{1} << 47) - 1) & ~(uint64_t{1} << 1) & ~(uint64_t{1} << 9));
  CmSpaceRequest commit = {0, static_cast<uint32_t>(cursor - start), 0, 0, nullptr, {0, 0}};
  ASSERT_EQ(cmCommitSpace(&context, &commit), 0);
  ASSERT_EQ(cmSubmitBuffer(&context), 0);
  // Each freed slot drops its fence pair and its companion reference.
  const RenderCall& call = kernel.renders.back();
  ASSERT_GE(call.patchCount, 6u);
  const uint32_t kinds[6] = {58, 59, 57, 58, 59, 57};
  const uint32_t slots[6] = {1, 1, 1, 9, 9, 9};
  for (uint32_t i = 0; i < 6; ++i) {
    EXPECT_EQ(call.patches[i].DriverId, kinds[i]) << i;
    EXPECT_EQ(call.patches[i].Value, cmSlotBase(kinds[i]) + slots[i]) << i;
  }
}

// Chip class 14: only compressed subresources are bound; the packet carries
// the stencil word, the paired bit and the sample mode, and the companion
// address in 16-byte units.
TEST_F(CilSurfaceSlots, Class14Form) {
  useSlotClass(14);
  Target t(0x01000000, 0x00500000, 0x12345, 0x40000100);
  CilDepthGroup shadow = {};
  shadow.samplePattern = 2;
  uint32_t buffer[16] = {};
  uint32_t* cursor = buffer;
  cilBindSurfaceSlotClass14(device.get(), &t.resource, 0, 0, &cursor);
  EXPECT_EQ(cursor, buffer) << "not compressed";
  // 0x2 is the compressed bit that the first call lacked. With the write, half the companion's
  // size is added before the shift to 16-byte units: (0x00500000 + 0x1000) >> 4 = 0x00050100.
  t.sub.flags = 0x102;
  t.resource.layout = 0x2;
  t.resource.sampleCount = 4;  // mode index 3
  t.resource.depthGroup = &shadow;
  EXPECT_EQ(cilBindSurfaceSlot(device.get(), &t.resource, 0, 1, &cursor), 0);
  EXPECT_EQ(Words(buffer, cursor), Words({0x25030820, 0x0100001E, 0x01014000, 0x00050100, 3}));

  // Slots 0-30 only: with all of them taken (and no idle owner to recycle)
  // slot 31 is not used.
  t.resource.useCount = 1;
  Target other(0x02000000, 0x00600000, 0x4000, 0x40000200);
  other.sub.flags = 0x2;
  other.record.slotFlags = kCilAllocSlotsLow;
  // Bits 0 to 30. Slot 31 is free in this mask and has to remain so.
  device->surfaceSlotsUsed = 0x7FFFFFFF;
  std::vector<uint32_t> big(64);
  cursor = big.data();
  cilBindSurfaceSlot(device.get(), &other.resource, 0, 0, &cursor);
  EXPECT_EQ(other.instances[0].state, 0xFF);
  EXPECT_EQ(device->surfaceSlotsUsed, 0x7FFFFFFFu);
}

TEST_F(CilSurfaceSlots, ReleaseDrainsAndClearsEverySlotOfTheResource) {
  Target t(0x01000000, 0x00500000, 0x12345, 0x40000100);
  Target aux(0x05000000, 0x00900000, 0x8000, 0x40000400);
  t.resource.layout = 0x2;
  // Makes aux a companion of t, so collecting and releasing through t reach the slot of aux as
  // well: slots 2 and 3, mask 0xC.
  t.group.samples = &aux.resource;
  EXPECT_EQ(cilReleaseSurfaceSlots(device.get(), &t.resource), static_cast<int>(0x80004005)) << "holds none";
  uint32_t* start = nullptr;
  CmSpaceRequest request = {0, 10, 4, 6, &start, {0, 0}};
  ASSERT_EQ(cmReserveSpace(&context, &request), 0);
  uint32_t* cursor = start;
  cilBindSurfaceSlot(device.get(), &t.resource, 0, 1, &cursor);
  cilBindSurfaceSlot(device.get(), &aux.resource, 0, 1, &cursor);
  CmSpaceRequest commit = {0, 10, 0, 0, nullptr, {0, 0}};
  ASSERT_EQ(cmCommitSpace(&context, &commit), 0);
  ASSERT_EQ(cmSubmitBuffer(&context), 0);
  ASSERT_EQ(device->surfaceSlotsUsed, 0xCu);
  uint64_t mask = 0;
  cilCollectResourceSlots(device.get(), &t.resource, &mask);
  EXPECT_EQ(mask, 0xCu);

  kernel.renders.clear();
  EXPECT_EQ(cilReleaseSurfaceSlots(device.get(), &t.resource), 0);
  EXPECT_EQ(device->surfaceSlotsUsed, 0u);
  EXPECT_EQ(device->surfaceSlotWriteMask, 0u);
  EXPECT_EQ(device->surfaceSlotOwners[2], nullptr);
  EXPECT_EQ(t.instances[0].state, 0xFF);
  EXPECT_EQ(aux.instances[0].state, 0xFF);
  // The release leaves its words in the command buffer, so they are submitted here to be read
  // back. After the 22 words of the full drain each slot gets a header and a zero, 0x2500082C for
  // slot 2 and 0x2500083C for slot 3.
  ASSERT_EQ(cmSubmitBuffer(&context), 0);
  const Words words = submitted();
  ASSERT_EQ(words.size(), 22u + 4);
  EXPECT_EQ(Words(words.end() - 4, words.end()), Words({0x2500082C, 0, 0x2500083C, 0}));
  EXPECT_EQ(kernel.renders.back().patchCount, 8u);
  EXPECT_EQ(cilReleaseSurfaceSlots(device.get(), &t.resource), static_cast<int>(0x80004005));
}

TEST_F(CilSurfaceSlots, UseCountFollowsTheCompanions) {
  CilResource r = {}, aux = {}, shadow = {}, partner = {}, partnerShadow = {};
  CilColourGroup colour = {};
  colour.samples = &aux;
  CilDepthGroup depth = {}, partnerDepth = {};
  // The chain runs from the resource through depth.stencil to partner and on through partnerDepth
  // to partnerShadow, so one call has to go two groups deep.
  depth.samples = &shadow;
  depth.stencil = &partner;
  partnerDepth.samples = &partnerShadow;
  partner.depthGroup = &partnerDepth;

  cilAdjustUseCount(&r, 1);
  EXPECT_EQ(r.useCount, 0u) << "no companions: not counted";
  r.colourGroup = &colour;
  r.depthGroup = &depth;
  cilAdjustUseCount(&r, 1);
  // Counted once for the colour group and once for the depth group, while each companion is
  // reached by one path and stands at 1.
  EXPECT_EQ(r.useCount, 2u);
  for (CilResource* other : {&aux, &shadow, &partner, &partnerShadow}) EXPECT_EQ(other->useCount, 1u);
  cilAdjustUseCount(&r, 0);
  // One step down more than the steps up that counted. The companions go from 1 to 0 and must stay
  // there instead of wrapping below zero.
  cilAdjustUseCount(&r, 0);
  EXPECT_EQ(r.useCount, 0u);
  for (CilResource* other : {&aux, &shadow, &partner, &partnerShadow}) EXPECT_EQ(other->useCount, 0u);
}

TEST_F(CilSurfaceSlots, PerDrawSubmissionAndRefill) {
  struct Row {
    uint32_t kickOff, waitIdle;
    size_t renders;
    size_t escapes;
  };
  // Each switch makes a submission of its own, so both together give two. Waiting for idle is the
  // one that also makes an escape call.
  const Row rows[] = {{0, 0, 0, 0}, {1, 0, 1, 0}, {0, 1, 1, 1}, {1, 1, 2, 1}};
  for (const Row& r : rows) {
    SCOPED_TRACE(r.kickOff * 2 + r.waitIdle);
    kernel.renders.clear();
    kernel.escapes.clear();
    uint32_t* p = nullptr;
    CmSpaceRequest request = {0, 2, 0, 0, &p, {0, 0}};
    // Two dwords of pending work, so that a per-draw submission has something to send.
    ASSERT_EQ(cmReserveSpace(&context, &request), 0);
    p[0] = 0x24000100;
    p[1] = 5;
    CmSpaceRequest commit = {0, 2, 0, 0, nullptr, {0, 0}};
    ASSERT_EQ(cmCommitSpace(&context, &commit), 0);
    readSettings({{"ZTGDW_KickOffPerDraw", r.kickOff}, {"ZTGDW_WaitChipIdlePerDraw", r.waitIdle}});
    EXPECT_EQ(cilSubmitPerDraw(device.get()), 0);
    EXPECT_EQ(kernel.renders.size(), r.renders);
    EXPECT_EQ(kernel.escapes.size(), r.escapes);
    // Flushes what the row with both switches off left behind; the clear at the top of the next
    // round then drops that submission from the count.
    cmSubmitBuffer(&context);
  }

  const uint32_t base[8] = {0, 0, 1, 1, 9, 9, 9, 9};
  struct Refill {
    uint32_t mask;
    uint32_t words[8];
  };
  // Bit 0 of the mask sets words 4 and 6, bit 1 sets words 5 and 7, to 0 and 1 in each case. The
  // 9s of the base show which words were left alone, and words 0 to 3 never change.
  const Refill refills[] = {
      {1, {0, 0, 1, 1, 0, 9, 1, 9}},
      {2, {0, 0, 1, 1, 9, 0, 9, 1}},
      {3, {0, 0, 1, 1, 0, 0, 1, 1}},
      {0, {0, 0, 1, 1, 9, 9, 9, 9}},
  };
  for (const Refill& r : refills) {
    SCOPED_TRACE(r.mask);
    std::memcpy(device->engineWords, base, sizeof(base));
    // Taken fresh each round because the count runs on across rows; it goes up by one even for
    // mask 0, which changes no word.
    const uint32_t before = device->refillCount;
    EXPECT_EQ(cilNoteCommandBufferRefill(device.get(), r.mask), 0);
    EXPECT_EQ(device->refillCount, before + 1);
    for (uint32_t i = 0; i < 8; ++i) EXPECT_EQ(device->engineWords[i], r.words[i]) << i;
  }
}

}  // namespace
}  // namespace zticd
