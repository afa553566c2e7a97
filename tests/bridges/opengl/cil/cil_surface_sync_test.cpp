// Surface sync of a written buffer resource: the engine-5 wait and flush,
// the bound slots' ranges, the cache invalidation, the state flags and the
// other GPUs' stale mask, over the recording kernel.
#include <gtest/gtest.h>

#include <vector>

#include "cil/cil_resource.h"
#include "cil/cil_resource_neighbours.h"
#include "cil_test_device.h"

namespace zticd {
namespace {

using Words = std::vector<uint32_t>;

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
  Words sync(uint32_t markOthers = 0) {
    uint32_t buffer[128] = {};
    uint32_t* cursor = buffer;
    cilEmitSurfaceSync(device.get(), &r, &cursor, markOthers);
    return Words(buffer, cursor);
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
    r.state = row.state | 0x1;
    r.bindingMasks[0] = row.mask;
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
    EXPECT_EQ(w[6], row.address);
  }
  device->clientKind = 0;
}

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
  device->settings.ZTGDW_D3D_BoxFilterCheck = 1;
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
  sync(0);
  EXPECT_EQ(perGpu.staleMask, 0x4u);
  sync(1);
  EXPECT_EQ(perGpu.staleMask, 0x5u);
  EXPECT_EQ(r.state, 0x14u);
  context.engineMask = 1;
}

TEST_F(CilSurfaceSync, OwnSpaceIsCommitted) {
  r.usage = 0x8;
  cilEmitSurfaceSync(device.get(), &r, nullptr, 0);
  cmSubmitBuffer(&context);
  const Words w = submitted();
  ASSERT_GE(w.size(), 7u);
  EXPECT_EQ(Words(w.begin(), w.begin() + 7),
            (Words{0x55000008, 1, 0x55360004, 1, 0x18040000, 0x55004802, 0x00123400}));
  context.engines[0].bufferSize = 8;
  r.state = 0x9;
  kernel.renders.clear();
  cilEmitSurfaceSync(device.get(), &r, nullptr, 0);
  EXPECT_EQ(r.state, 0x8u);  // stopped without touching the resource further
}

}  // namespace
}  // namespace zticd
