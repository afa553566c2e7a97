// Linear buffers on a GL context of the adapter opened over the built
// kernel driver: the resource each description makes, ring sub-allocation
// in both pool modes, growth, the end of CPU writes, the copy of a moved
// buffer on the chip and the stream buffers of a thread slot.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <vector>

#include "cil/cil_resource_lock.h"
#include "cil/os/os_memory.h"
#include "hw/surfaces/hw_render_surfaces.h"
#include "bridges/opengl/hw/hw_draw_fixture.h"
#include "icd/wgl_make_current.h"

namespace zticd_test {
namespace {

class HwBuffersTest : public HwDrawTest {
 protected:
  void TearDown() override {
    for (HwBuffer*& b : made_) hwDestroyBuffer(hw_, &b);
    HwDrawTest::TearDown();
  }
  // A created buffer of the description; null when creation failed.
  HwBuffer* make(uint32_t storage, uint16_t bindKind, uint16_t dynamicFlag = 0, uint32_t placement = 2) {
    void* block = nullptr;
    if (osAllocMem(sizeof(HwBuffer), 0, &block) != kOsMemOk) return nullptr;
    auto* b = static_cast<HwBuffer*>(block);
    std::memset(b, 0, sizeof(HwBuffer));
    b->storageSize = storage;
    b->bindKind = bindKind;
    b->dynamicFlag = dynamicFlag;
    b->placementCode = placement;
    if (!hwCreateBufferResource(hw_, &b)) {
      osFreeMem(b);
      return nullptr;
    }
    made_.push_back(b);
    return made_.back();
  }
  HwBuffer*& slotOf(HwBuffer* b) {
    for (HwBuffer*& m : made_)
      if (m == b) return m;
    return made_.front();
  }
  std::vector<HwBuffer*> made_;
};

TEST(HwBufferPlacement, PlacementCodesChooseTheMemoryKind) {
  const uint32_t want[] = {1, 2, 4, 2, 6, 1, 1};
  for (uint32_t code = 0; code < 7; ++code) EXPECT_EQ(hwMapSurfaceModeCode(code), want[code]) << code;
  EXPECT_EQ(hwMapSurfaceModeCode(0xFFFFFFFFu), 1u);
}

TEST_F(HwBuffersTest, DescriptionGivesTheResourceItsBindWordsAndWidth) {
  struct Case {
    uint32_t storage;
    uint16_t bindKind, dynamicFlag;
    uint32_t placement;
    uint32_t usage, creation, state, width;
  };
  const Case cases[] = {
      {0x1000, 0x1, 0, 2, 0x20, 0, 0, 0x1000},
      {0x1000, 0x2, 1, 1, 0x40, 0x4, 0, 0x1000},
      {0x1000, 0x4, 2, 4, 0x80, 0, 0x4000, 0x1000},
      {0x1000, 0x10, 0, 0, 0x10, 0, 0, 0x1000},
      {0x1000, 0x60, 0, 2, 0, 0, 0, 0x1000},
      // Pixel transfer: a whole chunk of 0x1E000 more, also on a multiple.
      {0x1E000, 0x8, 0, 2, 0x8, 0, 0, 0x3C000},
      {0x1E001, 0x8, 0, 2, 0x8, 0, 0, 0x3C000},
      {0x1000, 0x9, 3, 2, 0x28, 0x4, 0x4000, 0x1E000},
  };
  for (const Case& c : cases) {
    HwBuffer* b = make(c.storage, c.bindKind, c.dynamicFlag, c.placement);
    ASSERT_NE(b, nullptr) << std::hex << c.bindKind;
    const CilResource* r = hwBufferResource(b);
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(r->dimension, 1u);
    EXPECT_EQ(r->instanceCount, 1u);
    EXPECT_EQ(r->sampleCount, 0u);
    EXPECT_EQ(r->subresourceCount, 1u);
    EXPECT_EQ(r->usage, c.usage) << std::hex << c.bindKind;
    EXPECT_EQ(r->creation & 0x4, c.creation) << std::hex << c.bindKind;
    EXPECT_EQ(r->state & 0x4000, c.state) << std::hex << c.bindKind;
    EXPECT_EQ(r->width, c.width) << std::hex << c.storage;
    EXPECT_EQ(b->written, 1);
    EXPECT_EQ(b->writeCursor, 0u);
    EXPECT_EQ(b->remaining, c.storage);
    // The header sits behind the record, the resource behind the header.
    EXPECT_EQ(reinterpret_cast<const uint8_t*>(b->resource), reinterpret_cast<const uint8_t*>(b) + sizeof(HwBuffer));
    EXPECT_EQ(b->resource->listHead[0], static_cast<void*>(b->resource->listHead));
  }
}

TEST_F(HwBuffersTest, RingPlacesInTheDefaultMode) {
  struct Case {
    const char* what;
    uint32_t overlap, storage;
    std::vector<uint32_t> sizes, offsets;
  };
  const Case cases[] = {
      {"sizes round up to 4", 0, 4096, {5, 5, 4, 1}, {0, 8, 16, 20}},
      {"a gap of 512 before each but the first", 1, 4096, {5, 5, 8}, {0, 520, 1040}},
      {"a ring without room restarts at 0", 0, 64, {40, 40, 20, 4}, {0, 0, 40, 0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    hw_->device.settings.ZTGDW_AvoidMemoryOverlap = c.overlap;
    HwBuffer* b = make(c.storage, kHwBindVertexData, 1);
    ASSERT_NE(b, nullptr);
    HwBuffer*& slot = slotOf(b);
    for (size_t k = 0; k < c.sizes.size(); ++k) {
      HwBufferAllocRequest request = {&slot, c.sizes[k], 0xFFFFFFFF, nullptr};
      ASSERT_TRUE(hwAllocFromBuffer(hw_, &request));
      EXPECT_EQ(request.offset, c.offsets[k]) << k;
      ASSERT_NE(slot->mappedAddress, nullptr);
      EXPECT_EQ(request.address, static_cast<uint8_t*>(slot->mappedAddress) + request.offset);
    }
    hw_->device.settings.ZTGDW_AvoidMemoryOverlap = 0;
    HwBufferUnlock unlock = {slot, 0};
    hwUnlockBuffer(hw_, &unlock);
    slot->mappedAddress = nullptr;
  }
}

TEST_F(HwBuffersTest, RequestLargerThanTheStorageReplacesTheBuffer) {
  const int32_t bound = icdMakeCurrentCount;
  for (uint32_t contexts : {1u, 2u}) {
    icdMakeCurrentCount = static_cast<int32_t>(contexts);
    HwBuffer* b = make(64, kHwBindVertexData, 1);
    ASSERT_NE(b, nullptr);
    HwBuffer*& slot = slotOf(b);
    HwBufferAllocRequest request = {&slot, 99, 0xFFFFFFFF, nullptr};
    ASSERT_TRUE(hwAllocFromBuffer(hw_, &request));
    EXPECT_NE(slot, b);
    // Twice the request, or exactly the request while several contexts are bound.
    EXPECT_EQ(slot->storageSize, contexts == 1 ? 200u : 100u);
    EXPECT_EQ(hwBufferResource(slot)->width, slot->storageSize);
    EXPECT_EQ(slot->bindKind, kHwBindVertexData);
    EXPECT_EQ(slot->dynamicFlag, 1);
    EXPECT_EQ(request.offset, 0u);
    EXPECT_EQ(slot->writeCursor, 100u);
  }
  icdMakeCurrentCount = bound;
}

// The locked-pool mode as the installed settings give it: the device reads
// the pool setting and the overlap gap from the adapter key when it is made.
class HwBuffersLockedPoolTest : public HwBuffersTest {
 protected:
  void SetUp() override {
    // The gap of the overlap setting belongs to the default mode only.
    adapterValues_ = {{"ZTGDW_DefaultPoolSettings", 1}, {"ZTGDW_AvoidMemoryOverlap", 1}};
    HwBuffersTest::SetUp();
    if (HasFatalFailure()) return;
    ASSERT_EQ(hw_->device.settings.ZTGDW_DefaultPoolSettings, 1u);
    ASSERT_EQ(hw_->device.settings.ZTGDW_AvoidMemoryOverlap, 1u);
  }
};

TEST_F(HwBuffersLockedPoolTest, LockedPoolModeAppendsWithoutDiscardUntilTheRingIsFull) {
  HwBuffer* b = make(64, kHwBindVertexData, 1);
  ASSERT_NE(b, nullptr);
  HwBuffer*& slot = slotOf(b);
  const uint32_t sizes[] = {5, 40, 20, 12};
  const uint32_t offsets[] = {0, 8, 0, 20};
  for (int k = 0; k < 4; ++k) {
    HwBufferAllocRequest request = {&slot, sizes[k], 0xFFFFFFFF, nullptr};
    ASSERT_TRUE(hwAllocFromBuffer(hw_, &request));
    EXPECT_EQ(request.offset, offsets[k]) << k;
    HwBufferUnlock unlock = {slot, 0};
    hwUnlockBuffer(hw_, &unlock);
  }
  EXPECT_EQ(slot->writeCursor, 32u);
  EXPECT_EQ(slot->remaining, 32u);
  // The end of CPU writes unmaps, and writes no command words.
  slot->mappedAddress = &slot;
  CmEngine& e = hw_->cmContext->engines[hw_->cmContext->currentEngine];
  const uint32_t* before = e.cursor;
  hwFinishBufferWrites(hw_, &slot);
  EXPECT_EQ(slot->mappedAddress, nullptr);
  EXPECT_EQ(e.cursor, before);
}

TEST_F(HwBuffersTest, EndOfCpuWritesInTheDefaultMode) {
  struct Case {
    uint16_t bindKind;
    uint32_t words;
    uint32_t first;
  };
  const Case cases[] = {{kHwBindIndexData, 1, 0x54005C01}, {kHwBindVertexData, 3, 0x56002820}};
  for (const Case& c : cases) {
    HwBuffer* b = make(4096, c.bindKind, 1);
    ASSERT_NE(b, nullptr);
    HwBuffer*& slot = slotOf(b);
    CmEngine& e = hw_->cmContext->engines[hw_->cmContext->currentEngine];
    hwReserveCommandSpace(hw_, 1);
    hwCommitCommandSpace(hw_);
    const uint32_t* before = e.cursor;
    const uint32_t patches = e.patchCount;
    hwFinishBufferWrites(hw_, &slot);
    ASSERT_EQ(e.cursor - before, c.words) << std::hex << c.bindKind;
    EXPECT_EQ(before[0], c.first);
    if (c.words == 3) {
      EXPECT_EQ(before[2], 0u);
      // The address and range words are patched by the kernel (kinds 62, 63):
      // the buffer's first byte and its storage size + 1 bytes further on
      // less one, slot 0 of each kind.
      ASSERT_EQ(e.patchCount, patches + 2);
      const PatchLocation& base = e.patchList[patches];
      const PatchLocation& range = e.patchList[patches + 1];
      EXPECT_EQ(base.DriverId, 62u);
      EXPECT_EQ(range.DriverId, 63u);
      EXPECT_EQ(base.Value, cmSlotBase(62));
      EXPECT_EQ(range.Value, cmSlotBase(63));
      EXPECT_EQ(base.AllocationIndex, range.AllocationIndex);
      EXPECT_EQ(range.AllocationOffset - base.AllocationOffset, 4096u);
      EXPECT_EQ(range.PatchOffset, base.PatchOffset + 4);
    } else {
      EXPECT_EQ(e.patchCount, patches);
    }
  }
}

TEST_F(HwBuffersTest, DiscardMapMarksTheBufferWrittenUnlessTheVmiSettingDropsIt) {
  HwBuffer* b = make(256, kHwBindVertexData, 1);
  ASSERT_NE(b, nullptr);
  for (uint8_t vmi : {uint8_t{0}, uint8_t{1}}) {
    hw_->vmiSetting = vmi;
    b->written = 0;
    HwBufferLock lock = {b, kCilLockWriteOnly | kCilLockDiscard, nullptr, 0};
    ASSERT_TRUE(hwLockBuffer(hw_, &lock));
    EXPECT_NE(lock.address, nullptr);
    EXPECT_EQ(b->written, vmi ? 0 : 1);
    EXPECT_EQ(hwBufferResource(b)->lockCount, 1u);
    HwBufferUnlock unlock = {b, 0};
    hwUnlockBuffer(hw_, &unlock);
    EXPECT_EQ(hwBufferResource(b)->lockCount, 0u);
  }
  hw_->vmiSetting = 0;
  // A buffer without a resource locks nothing.
  HwBuffer bare = {};
  HwBufferLock none = {&bare, kCilLockReadOnly, nullptr, 0};
  EXPECT_FALSE(hwLockBuffer(hw_, &none));
}

TEST_F(HwBuffersTest, MovedBufferIsCopiedOnTheChipFromTheOldStorage) {
  HwBuffer* b = make(256, kHwBindVertexData, 0, 0);
  ASSERT_NE(b, nullptr);
  HwBuffer*& slot = slotOf(b);
  const uint64_t from = addressOf(slot);
  const size_t before = probeSubmissions().size();
  slot->bindKind = kHwBindVertexData | kHwBindCopy;
  ASSERT_TRUE(hwMoveBufferResource(hw_, &slot));
  EXPECT_NE(slot, b);
  EXPECT_EQ(slot->bindKind, kHwBindVertexData | kHwBindCopy);
  EXPECT_EQ(slot->storageSize, 256u);
  EXPECT_EQ(hwBufferResource(slot)->usage, 0x20u);
  const uint64_t to = addressOf(slot);
  ASSERT_NE(from, to);
  // The copy packet of 256 bytes reads the old storage and writes the new
  // one, both addresses patched by the kernel (the old storage's release
  // may already have submitted it).
  gc_->hw.flush(gc_);
  const std::vector<KernelSubmission> subs = probeSubmissions();
  ASSERT_GT(subs.size(), before);
  std::vector<uint32_t> words;
  for (size_t k = before; k < subs.size(); ++k) {
    const size_t at = words.size();
    words.resize(at + subs[k].dma.size() / 4);
    std::memcpy(words.data() + at, subs[k].dma.data(), (words.size() - at) * 4);
  }
  const auto copy = std::find(words.begin(), words.end(), 0x30001000u);
  ASSERT_NE(copy, words.end());
  ASSERT_LT(copy + 2, words.end());
  EXPECT_EQ(copy[1], static_cast<uint32_t>(from));
  EXPECT_EQ(copy[2], static_cast<uint32_t>(to));
}

TEST_F(HwBuffersTest, StreamBuffersOfAThreadSlotAreMadeOnceAndReleasedWithTheSlot) {
  HwStreamBufferPair* pair = hwOpenAdapters[0]->info->streamBuffers[0];
  ASSERT_NE(pair, nullptr);
  ASSERT_TRUE(hwCreateStreamBuffers(gc_, hw_));
  EXPECT_EQ(hwOpenAdapters[0]->info->streamBuffers[0], pair);
  const struct {
    HwBuffer* buffer;
    uint16_t bindKind;
  } both[] = {{pair->vertexBuffer, 0x1}, {pair->indexBuffer, 0x2}};
  for (const auto& s : both) {
    ASSERT_NE(s.buffer, nullptr);
    EXPECT_EQ(s.buffer->storageSize, 0x3FFC00u);
    EXPECT_EQ(s.buffer->placementCode, 2u);
    EXPECT_EQ(s.buffer->dynamicFlag, 1);
    EXPECT_EQ(s.buffer->bindKind, s.bindKind);
    EXPECT_EQ(hwBufferResource(s.buffer)->placement, 4u);
  }
  static int frees = 0;
  frees = 0;
  hwReleaseStreamBuffers(hwOpenAdapters[0], 0, [](void* block) {
    ++frees;
    osFreeMem(block);
  });
  EXPECT_EQ(frees, 1);
  EXPECT_EQ(hwOpenAdapters[0]->info->streamBuffers[0], nullptr);
  // Nothing to release the second time; the next creation makes a new pair.
  hwReleaseStreamBuffers(hwOpenAdapters[0], 0, [](void*) { ++frees; });
  EXPECT_EQ(frees, 1);
  ASSERT_TRUE(hwCreateStreamBuffers(gc_, hw_));
  EXPECT_NE(hwOpenAdapters[0]->info->streamBuffers[0], nullptr);
}

}  // namespace
}  // namespace zticd_test
