// Buffer-region and cross-GPU copies over the recording kernel: how a GPU
// copy is cut into update requests, the 16 KB requests of a CPU source, the
// temporary upload buffer, and the routing of cross-GPU copies.
#include "chip/cil_buffer_copy.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <vector>

#include "cil/alloc_thunks.h"
#include "chip/cil_resource_update.h"
#include "cil/stub_cil_copy_neighbours.h"
#include "cil_link_doubles.h"
#include "bridges/opengl/cil/cil_test_device.h"

namespace zticd {
namespace {

using Words = std::vector<uint32_t>;

struct Buf {
  CilResource r{};
  CilSubresource subs[2]{};
  CilSliceRecord slices[2]{};
  CilAllocRecord alloc[2]{};
  Buf() {
    r.format = 132;
    r.bitsPerElement = 8;
    r.dimension = kCilDimBuffer;
    r.placement = 2;
    r.subresourceCount = 1;
    r.subresources = subs;
    r.allocations = alloc;
    r.allocationRecordCount = 1;
    subs[0].slices = &slices[0];
    subs[1].slices = &slices[1];
  }
};

size_t countRun(const Words& w, const Words& run) {
  size_t n = 0;
  for (size_t i = 0; i + run.size() <= w.size(); ++i) n += std::equal(run.begin(), run.end(), w.begin() + i);
  return n;
}

const Words kKind8Wait = {0x55000008, 8, 0x55220004, 8};

class CilBufferCopy : public CilDeviceTest {
 protected:
  void SetUp() override {
    CilDeviceTest::SetUp();
    cilCopyNeighbourCalls = CilCopyNeighbourCalls{};
    device->inlineUploadLimit = 0x4000;
  }
  void TearDown() override {
    releaseAll();
    CilDeviceTest::TearDown();
  }
  void releaseAll() {
    for (CilAllocRecord* r : owned)
      if (r->allocation) cilFreeGpuMemory(r, device.get());
    owned.clear();
  }
  // Frees the row's allocations before its records go.
  struct RowScope {
    CilBufferCopy* test;
    ~RowScope() { test->releaseAll(); }
  };
  // Gives a record a kernel allocation; the record claims `size` bytes.
  void allocate(CilAllocRecord* record, uint32_t size) {
    CilAllocDesc desc = {0x1000, kCilAllocDedicated, 2, 0, nullptr, record, 1, 0};
    ASSERT_EQ(cilAllocGpuMemory(&desc, device.get()), 0);
    record->size = size;
    owned.push_back(record);
  }
  // A locked system-memory source, read through its user memory, and a
  // target, each with an allocation of `size` bytes.
  void lockedUserSource(Buf* s, Buf* t, std::vector<uint8_t>* user, uint32_t size) {
    allocate(&s->alloc[0], size);
    allocate(&t->alloc[0], size);
    s->r.placement = 1;
    s->alloc[0].lockCount = 1;
    s->slices[0].cpuAddress = user->data();
  }
  Words submit() {
    kernel.renders.clear();
    cmSubmitBuffer(&context);
    return submitted();
  }
  std::vector<CilAllocRecord*> owned;
};

// A GPU source goes in one request, or, when the byte offsets differ in
// their low 5 bits and the copy is at least 0x6FDAF8 bytes, in requests of
// 0x6F0000 bytes (offsets differing in bit 1) or 0xE00000 bytes.
TEST_F(CilBufferCopy, GpuCopiesAreCutByOffsetsAndLength) {
  struct Row {
    const char* name;
    uint32_t from, to, count;
    size_t requests;
  };
  const Row rows[] = {
      {"8,000,000 bytes from 0 to 16: pieces of 0xE00000, one request", 0, 16, 8000000, 1},
      {"8,000,000 bytes from 0 to 2: pieces of 0x6F0000, two requests", 0, 2, 8000000, 2},
      {"offsets agreeing in their low 5 bits: one request", 0, 32, 8000000, 1},
      {"0x6FDAF7 bytes from 0 to 2: one request", 0, 2, 0x6FDAF7, 1},
      {"0xE00001 bytes from 0 to 16: two requests", 0, 16, 0xE00001, 2},
      {"0x6FDAF8 bytes from 0 to 2: 0x6F0000 and 0xDAF8", 0, 2, 0x6FDAF8, 2},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    Buf s, t;
    RowScope scope{this};
    allocate(&s.alloc[0], 0x1000000);
    allocate(&t.alloc[0], 0x1000000);
    CilBufferCopyRequest q = {&s.r, &t.r, 0, 0, row.from, row.to, row.count};
    ASSERT_EQ(cilCopyBufferRegion(device.get(), &q), 0);
    EXPECT_EQ(countRun(submit(), kKind8Wait), row.requests);
  }
}

// A copy of 0x7000000 bytes or more goes through the CPU, unless either
// buffer is kept on the GPU (state 0x40 or 0x80) or the chip is of the
// 0x40002 family; one byte less stays on the GPU.
TEST_F(CilBufferCopy, CopiesOfAtLeast0x7000000BytesGoThroughTheCpu) {
  struct Row {
    const char* name;
    uint32_t count;
    uint32_t sourceState, targetState, family;
    bool cpu;
  };
  const Row rows[] = {
      {"0x7000000 bytes: the CPU", 0x7000000, 0, 0, 0, true},
      {"0x6FFFFFF bytes: the GPU", 0x6FFFFFF, 0, 0, 0, false},
      {"the source kept on the GPU (0x40)", 0x7000000, 0x40, 0, 0, false},
      {"the target kept on the GPU (0x80)", 0x7000000, 0, 0x80, 0, false},
      {"the 0x40002 family", 0x7000000, 0, 0, 0x40002, false},
  };
  constexpr uint32_t kBytes = 0x7000000;
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    Buf s, t;
    RowScope scope{this};
    for (CilAllocRecord* r : {&s.alloc[0], &t.alloc[0]}) {
      CilAllocDesc desc = {kBytes, kCilAllocDedicated, 2, 0, nullptr, r, 1, 0};
      ASSERT_EQ(cilAllocGpuMemory(&desc, device.get()), 0);
      r->size = kBytes;
      owned.push_back(r);
    }
    s.r.state = row.sourceState;
    t.r.state = row.targetState;
    device->familyIdWord = row.family;
    uint8_t* from = memoryOf(&s.alloc[0]);
    uint8_t* to = memoryOf(&t.alloc[0]);
    ASSERT_TRUE(from && to);
    const uint32_t probes[] = {0, 1, 0x3800000, row.count - 1};
    for (uint32_t at : probes) from[at] = static_cast<uint8_t>(0x5A + (at & 0x7F));
    CilBufferCopyRequest q = {&s.r, &t.r, 0, 0, 0, 0, row.count};
    ASSERT_EQ(cilCopyBufferRegion(device.get(), &q), 0);
    device->familyIdWord = 0;
    const Words w = submit();
    EXPECT_EQ(countRun(w, kKind8Wait) == 0, row.cpu);
    if (row.cpu)
      for (uint32_t at : probes) EXPECT_EQ(to[at], from[at]) << "byte " << at;
  }
}

// The target's usage picks the request kind: a buffer kind (usage with any
// of 0x8F) asks for 0x116, which the update sends through the 2D engine;
// others ask for 0x10A, the copy engine. The per-draw flush setting puts the
// pipeline flush first; on the 0x40002 family both offsets start at the first
// slice, and the source's, as a GPU source, once more.
TEST_F(CilBufferCopy, SideFlagsFlushAndFirstSliceOffsets) {
  struct Row {
    const char* name;
    uint32_t targetUsage, family, flushPerDraw;
    bool copyEngine;
    uint32_t sourceAt, targetAt;  // byte offsets of the copy engine's addresses
  };
  const Row rows[] = {
      {"usage 0x80: 0x116, the 2D engine", 0x80, 0, 0, false, 0, 0},
      {"usage 0x10: 0x10A, the copy engine", 0x10, 0, 0, true, 0x100, 0},
      {"usage 0x10, flush per draw", 0x10, 0, 1, true, 0x100, 0},
      {"family 0x40002: first slice offsets", 0x10, 0x40002, 0, true, 0x200, 0x200},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    Buf s, t;
    RowScope scope{this};
    allocate(&s.alloc[0], 0x1000);
    allocate(&t.alloc[0], 0x1000);
    s.slices[0].byteOffset = 0x100;
    t.slices[0].byteOffset = 0x200;
    t.r.usage = row.targetUsage;
    device->familyIdWord = row.family;
    readSettings({{"ZTGDW_FlushPipePerDraw", row.flushPerDraw}});
    CilBufferCopyRequest q = {&s.r, &t.r, 0, 0, 0, 0, 256};
    ASSERT_EQ(cilCopyBufferRegion(device.get(), &q), 0);
    const Words w = submit();
    device->familyIdWord = 0;
    const size_t header = std::find_if(w.begin(), w.end(), [](uint32_t x) { return (x & ~4u) == 0x30001000; }) - w.begin();
    ASSERT_EQ(header < w.size(), row.copyEngine);
    EXPECT_EQ(countRun(w, {0x25006804}) > 0, !row.copyEngine) << "the 2D engine's byte mask";
    EXPECT_EQ(countRun(w, {0x54001408, 0x54001803, 0x54001804}), row.flushPerDraw);
    if (!row.copyEngine) continue;
    ASSERT_LT(header + 2, w.size());
    EXPECT_EQ(w[header + 1], s.alloc[0].addressWord + row.sourceAt);
    EXPECT_EQ(w[header + 2], t.alloc[0].addressWord + row.targetAt);
  }
}

// On chip class 14 the copy engine moves bytes in pairs: offsets of equal
// parity go as one copy packet (header 0x30000000 | bytes << 4 | 4, then
// the source and target addresses), offsets of differing parity are copied
// by the CPU through locks and send none.
TEST_F(CilBufferCopy, OffsetParityChoosesTheCopyEngineOrTheCpu) {
  struct Row {
    const char* name;
    uint32_t from, to, count;
    uint32_t header;  // 0: no copy packet
  };
  const Row rows[] = {
      {"offsets 4 and 4, 100 bytes: one copy packet", 4, 4, 100, 0x30000644},
      {"offsets 0 and 0, 4096 bytes: one copy packet", 0, 0, 4096, 0x30010004},
      {"offsets 3 and 4, 100 bytes: the CPU, no copy packet", 3, 4, 100, 0},
  };
  useClass(14);
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    Buf s, t;
    RowScope scope{this};
    allocate(&s.alloc[0], 0x1000);
    allocate(&t.alloc[0], 0x1000);
    s.subs[0].sliceSize = t.subs[0].sliceSize = 0x1000;
    uint8_t* from = memoryOf(&s.alloc[0]);
    uint8_t* to = memoryOf(&t.alloc[0]);
    ASSERT_TRUE(from && to);
    for (uint32_t i = 0; i < 0x1000; ++i) from[i] = static_cast<uint8_t>(i * 7 + 1);
    std::fill(to, to + 0x1000, uint8_t{0xC3});
    CilBufferCopyRequest q = {&s.r, &t.r, 0, 0, row.from, row.to, row.count};
    ASSERT_EQ(cilCopyBufferRegion(device.get(), &q), 0);
    const Words w = submit();
    const size_t copies = std::count_if(w.begin(), w.end(), [](uint32_t x) { return (x & 0xFFF0000Fu) == 0x30000004; });
    if (row.header) {
      EXPECT_EQ(copies, 1u);
      EXPECT_EQ(countRun(w, {row.header, s.alloc[0].addressWord + row.from, t.alloc[0].addressWord + row.to}), 1u);
      continue;
    }
    EXPECT_EQ(copies, 0u);
    // Target bytes 4..103 hold source bytes 3..102; the bytes around stay.
    EXPECT_TRUE(std::equal(from + 3, from + 103, to + 4));
    EXPECT_EQ(to[3], 0xC3);
    EXPECT_EQ(to[104], 0xC3);
  }
}

TEST_F(CilBufferCopy, CpuSourceGoesIn16KBRequests) {
  struct Row {
    const char* name;
    uint32_t count;
    size_t requests;
  };
  const Row rows[] = {
      {"40,000 bytes: 16,384 + 16,384 + 7,232", 40000, 3},
      {"16,384 bytes: one", 16384, 1},
      {"16,385 bytes: two", 16385, 2},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    Buf s, t;
    RowScope scope{this};
    std::vector<uint8_t> user(row.count, 0x3C);
    lockedUserSource(&s, &t, &user, 0x10000);
    CilBufferCopyRequest q = {&s.r, &t.r, 0, 0, 0, 0, row.count};
    ASSERT_EQ(cilCopyBufferRegion(device.get(), &q), 0);
    const Words w = submit();
    EXPECT_EQ(countRun(w, kKind8Wait), row.requests);
    EXPECT_EQ(countRun(w, {0x414403FF}), row.count / 4096);
  }
}

// On chips with any of the capability bits 0x3030300 the request carries a
// repeat length of 32: the inline write sends the first 32 bytes once more
// (a packet of 8 dwords, 0x41440007).
TEST_F(CilBufferCopy, RepeatLengthFollowsTheCapabilityBits) {
  struct Row {
    const char* name;
    uint32_t capsFlags;
    size_t repeats;
  };
  const Row rows[] = {
      {"caps 0x3030300", 0x3030300, 1},
      {"caps 0x100 alone", 0x100, 1},
      {"caps 0x1000000 alone", 0x1000000, 1},
      {"caps 0x400: none", 0x400, 0},
      {"no caps bits", 0, 0},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    CilChipCaps caps = {};
    caps.flags = row.capsFlags;
    device->caps = &caps;
    Buf s, t;
    RowScope scope{this};
    std::vector<uint8_t> user(96, 0x5A);
    lockedUserSource(&s, &t, &user, 0x1000);
    CilBufferCopyRequest q = {&s.r, &t.r, 0, 0, 0, 0, 96};
    ASSERT_EQ(cilCopyBufferRegion(device.get(), &q), 0);
    const Words w = submit();
    EXPECT_EQ(countRun(w, {0x41440017}), 1u) << "the 96 bytes";
    EXPECT_EQ(countRun(w, {0x41440007}), row.repeats);
    device->caps = nullptr;
  }
}

TEST_F(CilBufferCopy, MissingSourcesAreRefused) {
  Buf s, t;
  RowScope scope{this};
  allocate(&s.alloc[0], 0x1000);
  allocate(&t.alloc[0], 0x1000);
  // A locked system-memory source without its user memory.
  s.r.placement = 1;
  s.alloc[0].lockCount = 1;
  CilBufferCopyRequest q = {&s.r, &t.r, 0, 0, 0, 0, 64};
  EXPECT_EQ(cilCopyBufferRegion(device.get(), &q), static_cast<HRESULT>(0x80004005u));
  // Subresource 1 of a source that has one: no user memory either, though
  // the record past the count has some.
  std::vector<uint8_t> user(64, 0x11);
  s.slices[1].cpuAddress = user.data();
  CilBufferCopyRequest past = {&s.r, &t.r, 1, 0, 0, 0, 64};
  EXPECT_EQ(cilCopyBufferRegion(device.get(), &past), static_cast<HRESULT>(0x80004005u));
  // A cross-GPU copy of a subresource the source does not have.
  CilCrossGpuCopyRequest x = {&s.r, &t.r, 1, 0, 0x10, nullptr, nullptr};
  EXPECT_EQ(cilCopyAcrossGpus(device.get(), &x), static_cast<HRESULT>(0x80070057u));
  EXPECT_EQ(countRun(submit(), {0x414403FF}), 0u);
}

TEST_F(CilBufferCopy, SystemMemorySourceUsesTheTemporaryUploadBuffer) {
  struct Row {
    const char* name;
    uint32_t setting;
    HRESULT reserve;
    size_t reserves;
    uint32_t releases;
    bool copied;
    uint32_t from, to;
  };
  const Row rows[] = {
      {"ZTGDW_D3D_EnableTMPBuffer 1", 1, 0, 1, 1, true, 64, 64},
      {"reservation fails: the source allocation", 1, static_cast<HRESULT>(0x80004005u), 1, 0, false, 64, 64},
      {"setting 0: the source allocation", 0, 0, 0, 0, false, 64, 64},
      {"offsets 63 and 64 differ in parity: the CPU copies, nothing reserved", 1, 0, 0, 0, false, 63, 64},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    cilCopyNeighbourCalls = CilCopyNeighbourCalls{};
    Buf s, t;
    RowScope scope{this};
    CilAllocRecord temp = {};
    RowScope tempScope{this};
    std::vector<uint8_t> tempBytes(0x2000, 0), user(0x1000);
    for (size_t i = 0; i < user.size(); ++i) user[i] = static_cast<uint8_t>(i * 5 + 1);
    allocate(&s.alloc[0], 0x1000);
    allocate(&t.alloc[0], 0x1000);
    allocate(&temp, 0x2000);
    s.r.placement = 1;
    s.slices[0].cpuAddress = user.data();
    cilCopyNeighbourCalls.tempRecord = &temp;
    cilCopyNeighbourCalls.tempBase = tempBytes.data();
    cilCopyNeighbourCalls.tempStatus = row.reserve;
    readSettings({{"ZTGDW_D3D_EnableTMPBuffer", row.setting}});
    CilBufferCopyRequest q = {&s.r, &t.r, 0, 0, row.from, row.to, 256};
    ASSERT_EQ(cilCopyBufferRegion(device.get(), &q), 0);
    ASSERT_EQ(cilCopyNeighbourCalls.tempReserves.size(), row.reserves);
    if (row.reserves) {
      EXPECT_EQ(cilCopyNeighbourCalls.tempReserves[0].length, 256u);
      EXPECT_EQ(cilCopyNeighbourCalls.tempReserves[0].flags, 4u);
    }
    EXPECT_EQ(cilCopyNeighbourCalls.tempReleases, row.releases);
    EXPECT_EQ(std::equal(user.begin() + 64, user.begin() + 320, tempBytes.begin()), row.copied);
    submit();
  }
}

TEST_F(CilBufferCopy, CrossGpuCopiesRouteToTheTargetGpu) {
  struct Row {
    const char* name;
    uint32_t routing;
    uint32_t subFlags;
    uint64_t bltFlags;     // with a fast-cleared source: the 3D-engine blit's routing bits
    uint32_t targetKind;   // otherwise the copy's target slot kind
  };
  const Row rows[] = {
      {"GPU 0 to GPU 0: target GPU << 1, bit 0 clear", 0x00, 0, 0, 2},
      {"GPU 0 to GPU 1: kind 0x70 | 1", 0x10, 0, 0, 0x71},
      {"GPU 0 to GPU 3", 0x30, 0, 0, 0x73},
      {"fast-cleared, GPU 1 to GPU 1", 0x11, 0x1, 0x1000000, 0},
      {"fast-cleared, GPU 0 to GPU 1", 0x10, 0x1, 0x1800000, 0},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    chip.chipClass = kCilChipClass14;  // the copy engine's dword form
    cilFillControlWords(device.get());
    Buf s, t;
    RowScope scope{this};
    allocate(&s.alloc[0], 0x4000);
    allocate(&t.alloc[0], 0x4000);
    s.subs[0].width = 32;
    s.subs[0].height = 16;
    s.subs[0].sliceCount = 2;
    s.subs[0].sliceSize = 0x800;
    s.subs[0].flags = row.subFlags;
    s.slices[0].byteOffset = 0x100;
    const uint32_t mask = context.engineMask;
    // A second record per subresource: the records at the subresource index.
    s.r.allocationRecordCount = t.r.allocationRecordCount = 2;
    s.r.subresourceCount = 2;
    CilCrossGpuCopyRequest missing = {&s.r, &t.r, 1, 2, row.routing, nullptr, nullptr};
    EXPECT_EQ(cilCopyAcrossGpus(device.get(), &missing), static_cast<HRESULT>(0x80070057u)) << "no third record";
    s.r.allocationRecordCount = t.r.allocationRecordCount = 1;
    s.r.subresourceCount = 1;
    CilCrossGpuCopyRequest q = {&s.r, &t.r, 0, 0, row.routing, nullptr, nullptr};
    if (row.subFlags & 0x1) {
      // A fast-cleared source goes to the 3D engine (whose draws the blit's
      // own tests check), never to the copy engine.
      cilLinkDoubles = CilLinkDoubles{};
      EXPECT_EQ(cilCopyAcrossGpus(device.get(), &q), 0);
      ASSERT_EQ(cilLinkDoubles.blt3ds.size(), 1u);
      const CilBltDesc& d = cilLinkDoubles.blt3ds[0];
      EXPECT_EQ(d.flags, row.bltFlags);
      EXPECT_EQ(d.source, &s.r);
      EXPECT_EQ(d.target, &t.r);
      EXPECT_EQ(d.sourceBox.right, 32);
      EXPECT_EQ(d.sourceBox.bottom, 16);
      EXPECT_EQ(d.sourceBox.back, 2);
      EXPECT_EQ(d.targetBox.back, 2);
      EXPECT_EQ(context.engineMask, mask);
      kernel.renders.clear();
      cmSubmitBuffer(&context);
      const Words w = kernel.renders.empty() ? Words{} : submitted();
      EXPECT_EQ(countRun(w, {0x30010004}), 0u);
      continue;
    }
    ASSERT_EQ(cilCopyAcrossGpus(device.get(), &q), 0);
    EXPECT_EQ(context.engineMask, mask);
    kernel.renders.clear();
    cmSubmitBuffer(&context);
    ASSERT_FALSE(kernel.renders.empty());
    const Words w = submitted();
    // One copy of slice size x depth bytes from and to the first slice's
    // offset.
    EXPECT_EQ(countRun(w, {0x30010004}), 1u);
    uint32_t kinds = 0;
    // The copy's own reference (the null one after it names no allocation).
    for (const PatchLocation& p : kernel.renders.back().patches)
      kinds += p.DriverId == row.targetKind && p.AllocationIndex != 0;
    EXPECT_EQ(kinds, 1u);
  }
}

}  // namespace
}  // namespace zticd
