// Buffer-region copies on the built kernel driver and the chip: GPU copies
// (copy engine and 2D engine) run by the chip and CPU copies through locks
// read back byte-exact, the interleaved conversion places each word where
// the block layout says, and a copy whose lock fails reports it and leaves
// the target as it was.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <utility>
#include <vector>

#include "bridges/opengl/cil/alloc_kernel_fixture.h"
#include "cil/alloc_thunks.h"
#include "chip/cil_buffer_copy.h"
#include "cil/cil_device.h"
#include "cil/cil_device_open.h"
#include "cil/cil_packets.h"
#include "cil/cil_resource_destroy.h"
#include "cil/cil_resource_layout.h"
#include "cil/cil_resource_lock.h"
#include "cil/stub_cil_resource_neighbours.h"

namespace zticd {
namespace {

// A buffer resource laid out by the layout code, with its allocation.
struct Buffer {
  CilResource r{};
  CilSubresource sub{};
  CilSliceRecord slice{};
  CilAllocRecord alloc{};
  SvcResource owner{};
  Buffer(uint32_t format, uint32_t bytes) {
    r.owner = &owner;
    r.format = format;
    r.dimension = kCilDimBuffer;
    r.width = bytes;
    r.height = r.depth = r.mipLevels = r.arraySize = 1;
    r.usage = 0x20;
    r.creation = 0x4;
    r.sampleCount = r.instanceCount = 1;
    r.placement = 2;
    r.subresourceCount = 1;
    sub.slices = &slice;
    r.subresources = &sub;
    r.allocations = &alloc;
  }
};

// Chip runs what was submitted whenever a new buffer opens (the test's
// fences pass at once, so DMA memory may be handed on early).
uint32_t chipKeepsUp(CmContext* context, CmBufferEvent* event) {
  if (event->event == kCmBufferOpened) probeRunChip();
  return openingPackets(context, event);
}

class CilBufferCopyOnTheChip : public AllocKernelTest {
 protected:
  void SetUp() override {
    AllocKernelTest::SetUp();
    probePointChipAtGart();
    openCommandBuffer();
    context.bufferCallback = chipKeepsUp;
    device.cmContext = &context;
    device.gpuCount = 1;
    chip.memorySize = 0x10000000;
    chip.chipClass = kCilChipClass16;
    device.chipClass = &chip;
    device.inlineUploadLimit = 0x4000;
    cilFillControlWords(&device);
    cilResourceNeighbourCalls = CilResourceNeighbourCalls{};
  }
  void TearDown() override {
    for (auto& b : buffers)
      if (b->alloc.allocation) cilFreeGpuMemory(&b->alloc, &device);
    cilRetireResources(&device, 1);
    AllocKernelTest::TearDown();
  }
  Buffer& make(uint32_t format, uint32_t bytes) {
    buffers.push_back(std::make_unique<Buffer>(format, bytes));
    Buffer& b = *buffers.back();
    EXPECT_EQ(cilComputeResourceLayout(&b.r, &device, nullptr), 0u);
    CilAllocDesc desc = {b.alloc.size, kCilAllocDedicated, 2, 0, &b.r, nullptr, 1, 0};
    EXPECT_EQ(cilAllocGpuMemory(&desc, &device), 0);
    return b;
  }
  // Bytes as the chip sees them.
  void chipWrite(Buffer& b, const std::vector<uint8_t>& bytes) {
    ASSERT_TRUE(probeChipWrite(probeAllocationAddress(b.alloc.allocation->kernelHandle), bytes.data(),
                               static_cast<uint32_t>(bytes.size())));
  }
  std::vector<uint8_t> chipRead(Buffer& b, uint32_t size) {
    std::vector<uint8_t> out(size);
    EXPECT_TRUE(probeChipRead(probeAllocationAddress(b.alloc.allocation->kernelHandle), out.data(), size));
    return out;
  }
  // Bytes through a lock (the CPU's view).
  void write(Buffer& b, const std::vector<uint8_t>& bytes) {
    void* p = nullptr;
    CilLockRequest lock = {&b.r, 0, 0x2, nullptr, &p, nullptr, nullptr};
    ASSERT_EQ(cilLockSubresource(&device, &lock), 0);
    std::memcpy(p, bytes.data(), bytes.size());
    CilUnlockRequest unlock = {&b.r, 0, 0};
    ASSERT_EQ(cilUnlockSubresource(&device, &unlock), 0);
  }
  std::vector<uint8_t> read(Buffer& b, uint32_t size) {
    void* p = nullptr;
    CilLockRequest lock = {&b.r, 0, 0x1, nullptr, &p, nullptr, nullptr};
    EXPECT_EQ(cilLockSubresource(&device, &lock), 0);
    std::vector<uint8_t> out(size);
    if (p) std::memcpy(out.data(), p, size);
    CilUnlockRequest unlock = {&b.r, 0, 0};
    EXPECT_EQ(cilUnlockSubresource(&device, &unlock), 0);
    return out;
  }
  void runChip() {
    ASSERT_EQ(cmSubmitBuffer(&context), 0);
    probeRunChip();
    std::string text;
    EXPECT_EQ(probeChipStatus(&text), 0u) << text;
  }
  static std::vector<uint8_t> pattern(uint32_t size, uint32_t seed) {
    std::vector<uint8_t> v(size);
    for (uint32_t i = 0; i < size; ++i) v[i] = static_cast<uint8_t>(i * 11 + seed + (i >> 8));
    return v;
  }

  CilChipClassRecord chip = {};
  CilDevice device = {};
  std::vector<std::unique_ptr<Buffer>> buffers;
};

TEST_F(CilBufferCopyOnTheChip, CopiesReadBackByteExactOnEveryPath) {
  struct Row {
    const char* name;
    uint32_t sourceFormat, targetFormat;
    uint32_t from, to, count;
    bool byCpu;  // through locks, no GPU work
    uint32_t chipClass;
  };
  // Format 132 has 8-bit elements, 9 too. The chip runs the copy engine's
  // dword form, which chip class 14 writes.
  const Row rows[] = {
      {"copy engine, offsets agree in their low 5 bits", 132, 132, 64, 96, 1500, false, 14},
      {"copy engine, whole buffer", 132, 132, 0, 0, 4096, false, 14},
      {"offsets 3 and 4 differ in parity: CPU", 132, 132, 3, 4, 1000, true, 16},
      {"offsets 3 and 4 differ in parity on class 14: CPU, not the copy engine", 132, 132, 3, 4, 100, true, 14},
      {"offsets 4 and 4, 100 bytes on class 14: the copy engine", 132, 132, 4, 4, 100, false, 14},
      {"formats differ: CPU", 132, 9, 0, 0, 700, true, 16},
      {"copy engine, offsets 8 and 40", 132, 132, 8, 40, 3000, false, 14},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    chip.chipClass = row.chipClass;
    cilFillControlWords(&device);
    Buffer& s = make(row.sourceFormat, 4096);
    Buffer& t = make(row.targetFormat, 4096);
    const std::vector<uint8_t> source = pattern(4096, row.from), before(4096, 0xC3);
    chipWrite(s, source);
    chipWrite(t, before);
    const uint32_t locks = kernelCalls.lock;
    const size_t submissions = probeSubmissions().size();
    CilBufferCopyRequest q = {&s.r, &t.r, 0, 0, row.from, row.to, row.count};
    ASSERT_EQ(cilCopyBufferRegion(&device, &q), 0);
    if (row.byCpu) {
      EXPECT_GT(kernelCalls.lock, locks);
      // The source is locked for reading: its CPU-access state (subresource
      // flag bits 22-23) stays as it was; the target's records the write.
      EXPECT_EQ((s.sub.flags >> 22) & 3, 0u);
      EXPECT_NE((t.sub.flags >> 22) & 3, 0u);
    }
    runChip();
    if (!row.byCpu) EXPECT_GT(probeSubmissions().size(), submissions);
    std::vector<uint8_t> expected = before;
    std::memcpy(expected.data() + row.to, source.data() + row.from, row.count);
    EXPECT_EQ(chipRead(t, 4096), expected);
  }
}

// Offsets and lengths count elements: 128-bit elements (format 2) move 16
// bytes each; a CPU copy between element sizes takes the target offset in
// the target's elements and the length in the source's.
TEST_F(CilBufferCopyOnTheChip, WideElementsCountInTheirOwnBytes) {
  struct Row {
    const char* name;
    uint32_t sourceFormat, targetFormat;
    uint32_t from, to, count;
    uint32_t fromByte, toByte, bytes;
    uint32_t chipClass;
  };
  const Row rows[] = {
      {"copy engine, 128-bit elements 2 to 5, ten of them", 2, 2, 2, 5, 10, 32, 80, 160, 14},
      {"copy engine, 128-bit elements 0 to 2, whole blocks", 2, 2, 0, 2, 64, 0, 32, 1024, 14},
      {"CPU, 128-bit source element 1 to 8-bit target element 3", 2, 132, 1, 3, 4, 16, 3, 64, 16},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    chip.chipClass = row.chipClass;
    cilFillControlWords(&device);
    Buffer& s = make(row.sourceFormat, 4096);
    Buffer& t = make(row.targetFormat, 4096);
    const std::vector<uint8_t> source = pattern(4096, 3), before(4096, 0xC3);
    chipWrite(s, source);
    chipWrite(t, before);
    CilBufferCopyRequest q = {&s.r, &t.r, 0, 0, row.from, row.to, row.count};
    ASSERT_EQ(cilCopyBufferRegion(&device, &q), 0);
    runChip();
    std::vector<uint8_t> expected = before;
    std::memcpy(expected.data() + row.toByte, source.data() + row.fromByte, row.bytes);
    EXPECT_EQ(chipRead(t, 4096), expected);
  }
}

// An update request the copy engine refuses (its offsets differ in bit 0:
// the source's first slice starts at byte 1) is done once more by the CPU:
// the copy still succeeds (result 0) and reads back byte-exact.
TEST_F(CilBufferCopyOnTheChip, RefusedUpdateFallsBackToTheCpuCopy) {
  chip.chipClass = 14;
  cilFillControlWords(&device);
  Buffer& s = make(132, 4096);
  Buffer& t = make(132, 4096);
  const std::vector<uint8_t> source = pattern(4096, 7), before(4096, 0xC3);
  chipWrite(s, source);
  chipWrite(t, before);
  s.slice.byteOffset = 1;
  const uint32_t locks = kernelCalls.lock;
  CilBufferCopyRequest q = {&s.r, &t.r, 0, 0, 64, 64, 1000};
  ASSERT_EQ(cilCopyBufferRegion(&device, &q), 0);
  EXPECT_GT(kernelCalls.lock, locks);
  s.slice.byteOffset = 0;
  runChip();
  std::vector<uint8_t> expected = before;
  // The subresource starts at byte 1 of its allocation: element 64 is byte 65.
  std::memcpy(expected.data() + 64, source.data() + 65, 1000);
  EXPECT_EQ(chipRead(t, 4096), expected);
}

// Blocks of n = (level count + 3) / 4 elements: target element i of a block
// takes the block's source words i, n + i, 2n + i and 3n + i.
TEST_F(CilBufferCopyOnTheChip, InterleavedConversionPlacesWordsByBlock) {
  struct Row {
    const char* name;
    bool targetInterleaved;
    uint32_t levels;
    std::vector<uint32_t> firstTargetWords;  // from source words 0, 1, 2, ...
  };
  const Row rows[] = {
      {"into the interleaved layout, n = 2", true, 8, {0, 2, 4, 6, 1, 3, 5, 7, 8, 10, 12, 14}},
      {"out of it, n = 2", false, 8, {0, 4, 1, 5, 2, 6, 3, 7, 8, 12, 9, 13}},
      {"n = 3", true, 9, {0, 3, 6, 9, 1, 4, 7, 10, 2, 5, 8, 11}},
      {"level count 0: blocks of one", true, 0, {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    Buffer& s = make(2, 4096);  // 128-bit elements
    Buffer& t = make(2, 4096);
    Buffer& inter = row.targetInterleaved ? t : s;
    inter.r.layout |= kCilLayoutInterleaved;
    inter.r.mipLevels = row.levels;
    std::vector<uint8_t> words(4096);
    for (uint32_t i = 0; i < 1024; ++i) std::memcpy(words.data() + 4 * i, &i, 4);
    write(s, words);
    CilBufferCopyRequest q = {&s.r, &t.r, 0, 0, 0, 0, 256};
    ASSERT_EQ(cilCopyBufferRegion(&device, &q), 0);
    runChip();
    const std::vector<uint8_t> out = read(t, 4096);
    std::vector<uint32_t> first(row.firstTargetWords.size());
    std::memcpy(first.data(), out.data(), first.size() * 4);
    EXPECT_EQ(first, row.firstTargetWords);
  }
}

// The last block is converted whole: with n = 3 and B = 256 the 86th block
// (elements 255-257) still takes its words from across the block; only
// words past a buffer's end are left out.
TEST_F(CilBufferCopyOnTheChip, LastBlockIsConvertedWhole) {
  struct Row {
    const char* name;
    bool targetInterleaved;
    uint32_t sourceBytes, targetBytes;
    std::vector<std::pair<uint32_t, uint32_t>> targetWords;  // {index, value}
    uint32_t levels = 9;  // n = 3
  };
  const Row rows[] = {
      {"into the interleaved layout: source words 1020, 1023, 1026, 1029", true, 8192, 4096,
       {{1020, 1020}, {1021, 1023}, {1022, 1026}, {1023, 1029}}},
      {"out of it: element 255 goes to words 1020, 1023, 1026, 1029", false, 4096, 8192,
       {{1020, 1020}, {1023, 1021}, {1026, 1022}, {1029, 1023}}},
      {"out of it, n = 2: 128 blocks make the 256 elements, nothing past them", false, 4096, 8192,
       {{1022, 1019}, {1023, 1023}, {1024, 0xC3C3C3C3}, {1031, 0xC3C3C3C3}}, 8},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    Buffer& s = make(2, row.sourceBytes);  // 128-bit elements
    Buffer& t = make(2, row.targetBytes);
    Buffer& inter = row.targetInterleaved ? t : s;
    inter.r.layout |= kCilLayoutInterleaved;
    inter.r.mipLevels = row.levels;
    std::vector<uint8_t> words(row.sourceBytes);
    for (uint32_t i = 0; i < row.sourceBytes / 4; ++i) std::memcpy(words.data() + 4 * i, &i, 4);
    write(s, words);
    write(t, std::vector<uint8_t>(row.targetBytes, 0xC3));
    CilBufferCopyRequest q = {&s.r, &t.r, 0, 0, 0, 0, 256};
    ASSERT_EQ(cilCopyBufferRegion(&device, &q), 0);
    runChip();
    const std::vector<uint8_t> out = read(t, row.targetBytes);
    for (const auto& [index, value] : row.targetWords) {
      uint32_t word = 0;
      std::memcpy(&word, out.data() + 4 * index, 4);
      EXPECT_EQ(word, value) << "target word " << index;
    }
  }
}

TEST_F(CilBufferCopyOnTheChip, FailedLockIsReportedAndLeavesTheTargetAlone) {
  Buffer& s = make(132, 4096);
  Buffer& t = make(132, 4096);
  write(s, pattern(4096, 1));
  write(t, std::vector<uint8_t>(4096, 0xC3));
  const auto real = osKernelThunks.D3DKMTLock;
  osKernelThunks.D3DKMTLock = [](D3DKMT_LOCK*) -> NTSTATUS { return static_cast<NTSTATUS>(0xC0000017u); };
  CilBufferCopyRequest q = {&s.r, &t.r, 0, 0, 3, 4, 100};
  EXPECT_LT(cilCopyBufferRegion(&device, &q), 0);
  osKernelThunks.D3DKMTLock = real;
  runChip();
  EXPECT_EQ(read(t, 4096), std::vector<uint8_t>(4096, 0xC3));
  EXPECT_EQ(s.alloc.lockCount, 0u);
  EXPECT_EQ(t.alloc.lockCount, 0u);
}

// The source unlocks, the target does not: the copy reports the target's
// failure.
TEST_F(CilBufferCopyOnTheChip, FailedTargetUnlockIsReported) {
  Buffer& s = make(132, 4096);
  Buffer& t = make(132, 4096);
  const auto real = osKernelThunks.D3DKMTUnlock;
  static NTSTATUS (*passOn)(const D3DKMT_UNLOCK*);
  static int unlocks;
  passOn = real;
  unlocks = 0;
  osKernelThunks.D3DKMTUnlock = [](const D3DKMT_UNLOCK* u) -> NTSTATUS {
    return ++unlocks == 2 ? static_cast<NTSTATUS>(0xC0000017u) : passOn(u);
  };
  CilBufferCopyRequest q = {&s.r, &t.r, 0, 0, 3, 4, 100};
  EXPECT_LT(cilCopyBufferRegion(&device, &q), 0);
  osKernelThunks.D3DKMTUnlock = real;
  EXPECT_EQ(unlocks, 2);
}

}  // namespace
}  // namespace zticd
