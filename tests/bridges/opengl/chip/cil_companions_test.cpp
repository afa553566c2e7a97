// Companion slots before a blit and the bindings a GPU write makes stale.
#include "chip/cil_companions.h"

#include <gtest/gtest.h>

#include <vector>

#include "bridges/opengl/cil/cil_test_device.h"

namespace zticd {
namespace {

using Words = std::vector<uint32_t>;

// Clearing comes first, since it would wipe the -1 entries. listIndexArray then points into the
// same object, so a copied SvcAllocation would still refer to the listIndex of the first one.
void ownAllocation(SvcAllocation* a, uint32_t handle) {
  *a = {};
  a->allocationId = a->kernelHandle = handle;
  for (int i = 0; i < 4; ++i) a->listIndex[i] = a->referenceIndex[i] = -1;
  a->listIndexArray = a->listIndex;
}

// The constructor wires pointers between members of this one object, so a Res must not be copied
// or moved. The group pointers in r stay null until a test links them.
struct Res {
  explicit Res(uint32_t handle) {
    ownAllocation(&allocation, handle);
    // Each handle gives its own address, so the emitted words show which resource was bound:
    // handle 2 becomes 0x200000.
    record.addressWord = 0x100000 * handle;
    record.size = 0x4000;
    record.allocation = &allocation;
    record.instanceCount = 2;
    record.instances = instances;
    record.resource = &r;
    companion.addressWord = 0x800000;
    companion.size = 0x2000;
    ownAllocation(&companionAllocation, handle + 100);
    companion.allocation = &companionAllocation;
    r.allocations = &record;
    r.allocationRecordCount = 1;
    r.subresourceCount = 2;
    r.subresources = subs;
  }
  SvcAllocation allocation, companionAllocation;
  CilAllocInstance instances[2] = {{0xFF, -2}, {0xFF, -2}};
  CilAllocRecord record = {}, companion = {};
  CilColourGroup colour = {};
  CilDepthGroup depth = {};
  CilSubresource subs[2] = {};
  CilResource r = {};
};

class CilCompanions : public CilDeviceTest {
 protected:
  void SetUp() override {
    CilDeviceTest::SetUp();
    device->surfaceSlotCount = 47;
  }
  // Returns the words up to the advanced cursor; an untouched cursor gives an empty vector.
  Words sync(CilResource* r, uint32_t appendWait) {
    uint32_t buffer[64] = {};
    uint32_t* cursor = buffer;
    cilSyncCompanions(device.get(), r, 0, appendWait, &cursor);
    return Words(buffer, cursor);
  }
};

TEST_F(CilCompanions, SlotsOfTheResourceAndItsCompanionsThenOneWait) {
  Res plain(1);
  EXPECT_TRUE(sync(&plain.r, 1).empty());  // no links: nothing, not even the wait

  Res colour(2);
  colour.r.colourGroup = &colour.colour;
  EXPECT_TRUE(sync(&colour.r, 1).empty());  // no clear data: no slot
  colour.colour.autoClear = &colour.companion;
  Words w = sync(&colour.r, 1);
  ASSERT_EQ(w.size(), 6u);
  // The mask drops bits 4 to 9, which carry the slot number, so the check holds for whichever slot
  // is picked. The last of 47 slots, 46, adds 0x2E0 and stays inside the mask.
  EXPECT_EQ(w[0] & ~0x3F0u, 0x25030800u);
  EXPECT_EQ(w[1], 0x200000u);
  EXPECT_EQ(w[5], 0x54000000u);
  EXPECT_EQ(sync(&colour.r, 0).size(), 5u);  // bound again, no wait asked

  // A paired target binds its second plane too.
  Res aux(3);
  aux.r.colourGroup = &aux.colour;
  aux.colour.autoClear = &aux.companion;
  colour.r.colourGroup->samples = &aux.r;
  colour.r.layout = 0x2;
  w = sync(&colour.r, 1);
  // Two runs of five words, one for each plane, and a single wait after both.
  ASSERT_EQ(w.size(), 11u);
  EXPECT_EQ(w[1], 0x200000u);
  EXPECT_EQ(w[6], 0x300000u);
  EXPECT_EQ(w[10], 0x54000000u);

  // Depth: the shadow with pending work wins over the resource; the partner
  // is looked at the same way.
  Res depth(4), shadow(5), partner(6);
  depth.r.usage = kCilUsageDepth;
  depth.r.depthGroup = &depth.depth;
  depth.depth.autoClear = &depth.companion;
  w = sync(&depth.r, 1);
  ASSERT_EQ(w.size(), 6u);
  EXPECT_EQ(w[1], 0x400000u);
  shadow.r.depthGroup = &shadow.depth;
  shadow.depth.autoClear = &shadow.companion;
  // The depth resource still has its own companion here, so the change of w[1] from 0x400000 to
  // 0x500000 comes from this link alone.
  depth.depth.samples = &shadow.r;
  partner.r.depthGroup = &partner.depth;
  partner.depth.autoClear = &partner.companion;
  depth.depth.stencil = &partner.r;
  w = sync(&depth.r, 1);
  ASSERT_EQ(w.size(), 11u);
  EXPECT_EQ(w[1], 0x500000u);
  EXPECT_EQ(w[6], 0x600000u);
}

TEST_F(CilCompanions, WrittenResourcesMarkTheirBindingsStale) {
  struct Row {
    const char* name;
    uint32_t group;          // 0 none, 1 colour, 2 depth
    uint32_t usage, layout;  // the resource's
    uint32_t ownFlags, linkedFlags, partnerFlags;
    uint8_t firstByte, secondByte;
    uint32_t mask0;
  };
  // Flag 0x2 counts as written and 0x1 does not. Usage 0x8 gates only the masks: the untracked
  // colour row still expects byte 0x5A, but mask 0.
  const Row rows[] = {
      {"colour written", 1, 0x8, 0, 0x2, 0, 0, 0x5A, 0, 0x0F},
      {"colour written, masks untracked", 1, 0, 0, 0x2, 0, 0, 0x5A, 0, 0},
      {"colour not written", 1, 0x8, 0, 0x1, 0x2, 0, 0, 0, 0},
      {"paired colour written through its plane", 1, 0x8, 0x2, 0, 0x2, 0, 0x5A, 0, 0x0F},
      {"depth written", 2, 0x8, 0, 0x2, 0, 0, 0, 0x5A, 0x0F},
      {"depth untouched, partner written", 2, 0x8, 0, 0, 0, 0x2, 0, 0x5A, 0xF0},
      {"depth and partner unwritten", 2, 0x8, 0, 0x1, 0, 0x1, 0, 0, 0},
      {"no links, written", 0, 0x8, 0, 0x2, 0, 0, 0, 0, 0x0F},
      {"no links, untracked", 0, 0, 0, 0x2, 0, 0, 0, 0, 0},
      {"no links, paired plane does not count", 0, 0x8, 0x2, 0, 0x2, 0, 0, 0, 0},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    // The device outlives each row, so marks left by the row before would hide a missing one.
    device->staleBindingBytes[0] = device->staleBindingBytes[1] = 0;
    for (uint32_t& m : device->staleBindingMasks) m = 0;
    Res main(1), linked(2), partner(3);
    main.r.usage = row.usage;
    main.r.layout = row.layout;
    main.r.bindingByte = 0x5A;
    main.r.bindingMasks[0] = 0x0F;
    main.r.bindingMasks[11] = 0x0F;
    // The flags go on subresource 1, the one passed to the call; subresource 0 stays zero, so
    // reading the wrong one would fail the written rows.
    main.subs[1].flags = row.ownFlags;
    linked.subs[1].flags = row.linkedFlags;
    partner.subs[1].flags = row.partnerFlags;
    partner.r.usage = 0x8;
    // This byte differs from 0x5A on purpose: when only the partner is written, the row expects
    // the main resource's byte but the partner's mask, 0xF0.
    partner.r.bindingByte = 0x81;
    partner.r.bindingMasks[0] = 0xF0;
    if (row.group == 1) {
      main.r.colourGroup = &main.colour;
      main.colour.samples = &linked.r;
    } else if (row.group == 2) {
      main.r.depthGroup = &main.depth;
      main.depth.samples = &linked.r;
      main.depth.stencil = &partner.r;
    }
    cilMarkResourceWritten(&main.r, 1, device.get());
    EXPECT_EQ(device->staleBindingBytes[0], row.firstByte);
    EXPECT_EQ(device->staleBindingBytes[1], row.secondByte);
    EXPECT_EQ(device->staleBindingMasks[0], row.mask0);
    // Only the main resource sets word 11, so the partner's 0xF0 in word 0 must leave it at zero.
    EXPECT_EQ(device->staleBindingMasks[11], row.mask0 == 0x0F ? 0x0Fu : 0u);
  }
}

}  // namespace
}  // namespace zticd
