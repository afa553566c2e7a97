// Draw-time address registers over the recording kernel: the words of each
// run, the patch locations of referenced allocations, the surface-slot
// registers and the per-draw counter.
#include "chip/cil_draw_bindings.h"

#include <gtest/gtest.h>

#include <vector>

#include "chip/cil_surface_slots.h"
#include "bridges/opengl/cil/cil_test_device.h"

namespace zticd {
namespace {

using Words = std::vector<uint32_t>;

class CilDrawBindings : public CilDeviceTest {
 protected:
  void SetUp() override {
    CilDeviceTest::SetUp();
    table.assign(cmSlotBase(61) + 64, CilBindingEntry{});
    for (uint32_t i = 0; i < 3; ++i) {
      SvcAllocation& a = allocations[i];
      a = {};
      a.allocationId = a.kernelHandle = 0x40000100 + i;
      for (int k = 0; k < 4; ++k) a.listIndex[k] = a.referenceIndex[k] = -1;
      a.listIndexArray = a.listIndex;
      records[i].allocation = &a;
    }
  }
  void bind(uint32_t kind, uint32_t index, CilAllocRecord* record, uint32_t offset) {
    table[cmSlotBase(kind) + index] = {record, offset, {0, 0}};
  }
  // The words of the draw's bindings, written into reserved room and
  // submitted so that the patch locations can be read.
  Words draw() {
    uint32_t* start = nullptr;
    CmSpaceRequest request = {0, 1500, 8, 64, &start, {0, 0}};
    EXPECT_EQ(cmReserveSpace(&context, &request), 0);
    uint32_t* cursor = start;
    cilEmitDrawBindings(device.get(), table.data(), &cursor);
    const Words words(start, cursor);
    CmSpaceRequest commit = {0, static_cast<uint32_t>(cursor - start), 0, 0, nullptr, {0, 0}};
    EXPECT_EQ(cmCommitSpace(&context, &commit), 0);
    if (!words.empty()) EXPECT_EQ(cmSubmitBuffer(&context), 0);
    return words;
  }
  const Words control = {0x54001408, 0x54001803, 0x54001808, 0x54001C03};
  const Words control2 = {0x54001C04, 0x54001804};

  std::vector<CilBindingEntry> table;
  SvcAllocation allocations[3];
  CilAllocRecord records[3] = {};
};

Words cat(std::initializer_list<Words> parts) {
  Words all;
  for (const Words& p : parts) all.insert(all.end(), p.begin(), p.end());
  return all;
}

TEST_F(CilDrawBindings, RunsCutTrailingEmptiesAndReferenceWhatIsBound) {
  // Nothing bound, no pending sync: the control words only.
  EXPECT_EQ(draw(), cat({control, control2}));

  // Kind 14 entry 3 only: a header of count 4, three zero dwords, then the
  // dword the kernel patches. Kind 18 (one register) with a fixed address:
  // address + offset, no patch location. Kind 31 entry 1 (written by the GPU).
  bind(14, 3, &records[0], 0x100);
  CilAllocRecord fixed = {};
  fixed.addressWord = 0x00A00000;
  bind(18, 0, &fixed, 0x20);
  bind(31, 1, &records[1], 0x40);
  bind(55, 0, &records[2], 0);
  kernel.renders.clear();
  EXPECT_EQ(draw(), cat({{0x25035CC0, 0, 0, 0, 0},
                         {0x25002948, 0x00A00020},
                         {0x25012C14, 0, 0},
                         control,
                         control2,
                         {0x2500591C, 0}}));
  const RenderCall& call = kernel.renders.back();
  ASSERT_EQ(call.patchCount, 3u);
  struct Patch {
    uint32_t kind, slot, dword, offset;
  };
  const Patch patches[] = {{14, 3, 4, 0x100}, {31, 1, 9, 0x40}, {55, 0, 17, 0}};
  for (uint32_t i = 0; i < 3; ++i) {
    SCOPED_TRACE(patches[i].kind);
    EXPECT_EQ(call.patches[i].DriverId, patches[i].kind);
    EXPECT_EQ(call.patches[i].Value, cmSlotBase(patches[i].kind) + patches[i].slot);
    EXPECT_EQ(call.patches[i].PatchOffset, patches[i].dword * 4);
    EXPECT_EQ(call.patches[i].AllocationOffset, patches[i].offset);
  }
  EXPECT_EQ(call.allocations.size(), 3u + 1) << "list entry 0 is never used";
}

TEST_F(CilDrawBindings, EveryRunHasItsRegisterAndKind) {
  struct Row {
    uint32_t kind, index, header;
  };
  // The first register of each run, one entry bound at its first index.
  const Row rows[] = {
      {14, 0, 0x25005CC0}, {15, 0, 0x25005D60}, {14, 16, 0x25005EA0}, {15, 16, 0x25005F40},
      {16, 0, 0x25005C0C}, {17, 0, 0x25005DA0}, {18, 0, 0x25002948}, {19, 0, 0x250029E0},
      {21, 0, 0x25002A00}, {22, 0, 0x25002950}, {24, 0, 0x25002A78}, {25, 0, 0x25002B10},
      {27, 0, 0x25002B30}, {28, 0, 0x25002A80}, {31, 0, 0x25002C14}, {33, 0, 0x25003438},
      {34, 0, 0x250034B0}, {36, 0, 0x250034D0}, {37, 0, 0x25003440}, {48, 0, 0x2500587C},
      {49, 0, 0x250058BC}, {50, 0, 0x25001C2C}, {52, 0, 0x25001C1C}, {54, 0, 0x2500181C},
      {55, 0, 0x2500591C}, {56, 0, 0x25002BA0},
  };
  CilAllocRecord fixed = {};
  fixed.addressWord = 0x00B00000;
  for (const Row& r : rows) {
    SCOPED_TRACE(r.kind * 100 + r.index);
    table.assign(table.size(), CilBindingEntry{});
    bind(r.kind, r.index, &fixed, 4);
    const Words words = draw();
    const auto at = std::find(words.begin(), words.end(), r.header);
    ASSERT_NE(at, words.end());
    EXPECT_EQ(*(at + 1), 0x00B00004u);
    EXPECT_EQ(words.size(), 6u + 2);
  }
  // The class-14 runs only on class 14.
  table.assign(table.size(), CilBindingEntry{});
  bind(23, 0, &fixed, 0);
  bind(29, 0, &fixed, 0);
  bind(38, 0, &fixed, 0);
  EXPECT_EQ(draw(), cat({control, control2}));
  useClass(14);
  EXPECT_EQ(draw(), cat({{0x25003900, 0x00B00000, 0x25003A00, 0x00B00000, 0x25004650, 0x00B00000}, control,
                         control2}));
}

TEST_F(CilDrawBindings, TheDrawSynchronisationComesFirstWhenPending) {
  device->syncPending = 1;
  EXPECT_EQ(draw(), cat({{0x43005800, 0x40, 1, 0, 0x54001408, 0x54001802, 0x43005800, 0x60, 1, 0, 0x54001804},
                         control, control2}));
  EXPECT_EQ(device->syncPending, 1u) << "left for its owner to clear";
  useClass(14);
  EXPECT_EQ(draw(), cat({{0x54005808, 0x54001C40}, control, control2}));
}

TEST_F(CilDrawBindings, SurfaceSlotRegisters) {
  device->surfaceSlotCount = 3;
  CilAllocRecord fixed = {};
  fixed.addressWord = 0x00C00000;
  bind(58, 1, &fixed, 0);
  bind(57, 1, &fixed, 0x10);
  bind(59, 1, &fixed, 0x20);
  // Other classes: 0x800, 0x808 and 0x804 of each slot whose entries are bound.
  EXPECT_EQ(draw(), cat({control, control2, {0x25000810, 0x00C00000, 0x25000818, 0x00C00010, 0x25000814, 0x00C00020}}));

  // Class 14, slot 1 without an owner: 0x800 and 0x804 only.
  useClass(14);
  EXPECT_EQ(draw(), cat({control, control2, {0x25000810, 0x00C00000, 0x25000814, 0x00C00020}}));

  // With an owner whose resource has a depth companion: the companion
  // register, and the low bits of the two patched registers.
  bind(58, 1, &records[0], 0);
  bind(60, 1, &records[1], 0);
  CilResource owner = {};
  CilSubresource sub = {};
  sub.flags = 0x100;
  owner.subresources = &sub;
  owner.subresourceCount = 1;
  owner.sampleCount = 4;  // mode index 3
  owner.layout = 0x2;
  CilDepthGroup depth = {};
  depth.samplePattern = 2;
  owner.depthGroup = &depth;
  records[0].resource = &owner;
  device->surfaceSlotOwners[1] = &records[0];
  kernel.renders.clear();
  EXPECT_EQ(draw(), cat({control, control2,
                         {0x25000818, 0x00C00010, 0x25000810, 0x1E, 0x2500081C, 3, 0x25000814, 0x00C00020}}));
  // Both patched registers are listed as written by the GPU.
  ASSERT_FALSE(kernel.renders.empty());
  uint32_t written = 0;
  for (const D3DDDI_ALLOCATIONLIST& a : kernel.renders.back().allocations)
    if ((a.hAllocation == 0x40000100 || a.hAllocation == 0x40000101) && (a.Value & 1)) ++written;
  EXPECT_EQ(written, 2u);
  // An owner without a depth companion: no low bits; its first subresource
  // without flag 0x100: 1 in the last register.
  owner.depthGroup = nullptr;
  sub.flags = 0;
  EXPECT_EQ(draw(), cat({control, control2,
                         {0x25000818, 0x00C00010, 0x25000810, 0, 0x2500081C, 1, 0x25000814, 0x00C00020}}));
  device->surfaceSlotOwners[1] = nullptr;
}

TEST_F(CilDrawBindings, PerDrawCounter) {
  EXPECT_EQ(emit([&](uint32_t** c) { cilEmitPerDrawCounter(device.get(), c); }), Words{});
  EXPECT_EQ(device->perDrawCounter, 0u);
  readSettings({{"ZTGDW_SendPerDrawCounter", 1}});
  device->perDrawCounter = 0x100000005ull;
  EXPECT_EQ(emit([&](uint32_t** c) { cilEmitPerDrawCounter(device.get(), c); }),
            Words({0x43000001, 8, 5, 0xFFFFFFFF}));
  EXPECT_EQ(device->perDrawCounter, 0x100000006ull);
  useClass(14);
  EXPECT_EQ(emit([&](uint32_t** c) { cilEmitPerDrawCounter(device.get(), c); }),
            Words({0x43005801, 8, 6, 0xFFFFFFFF}));
}

}  // namespace
}  // namespace zticd
