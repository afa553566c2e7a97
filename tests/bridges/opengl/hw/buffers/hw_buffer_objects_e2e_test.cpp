// Buffer objects on a GL context of the adapter opened over the built kernel
// driver, driven through the GL entry points: storage by usage, data and
// sub-data, reads, copies on the chip, maps and map ranges, the array-element
// fetch and a draw from a buffer. Every CPU lock of a buffer is recorded
// (cilLockSubresource is wrapped at link time) so the lock flags show, and
// every blit (cilBlt is wrapped too).
#include <gtest/gtest.h>

#include <GL/gl.h>
#include <GL/glext.h>

#include <cstring>
#include <string>
#include <vector>

#include "chip/cil_blt.h"
#include "cil/cil_resource_lock.h"
#include "globjects/buffer_objects.h"
#include "hw/buffers/hw_buffer_objects.h"
#include "hw/device/hw_driver.h"
#include "bridges/opengl/hw/hw_draw_fixture.h"

namespace zticd_test {
namespace {

struct LockRecord {
  zticd::CilResource* resource;
  uint32_t flags;
};
std::vector<LockRecord> gLocks;
bool gFailLocks = false;

}  // namespace
}  // namespace zticd_test

std::vector<zticd::CilBltDesc> gBlts;

extern "C" int __real__ZN5zticd6cilBltEPNS_9CilDeviceEPKNS_10CilBltDescE(zticd::CilDevice* device,
                                                                        const zticd::CilBltDesc* desc);
extern "C" int __wrap__ZN5zticd6cilBltEPNS_9CilDeviceEPKNS_10CilBltDescE(zticd::CilDevice* device,
                                                                        const zticd::CilBltDesc* desc) {
  gBlts.push_back(*desc);
  return __real__ZN5zticd6cilBltEPNS_9CilDeviceEPKNS_10CilBltDescE(device, desc);
}

extern "C" HRESULT __real__ZN5zticd18cilLockSubresourceEPNS_9CilDeviceEPNS_14CilLockRequestE(
    zticd::CilDevice* device, zticd::CilLockRequest* request);
extern "C" HRESULT __wrap__ZN5zticd18cilLockSubresourceEPNS_9CilDeviceEPNS_14CilLockRequestE(
    zticd::CilDevice* device, zticd::CilLockRequest* request) {
  // The chip layer's own locks (a blit's copy through the CPU) are not the
  // back end's.
  if (!(request->flags & zticd::kCilLockSelf)) zticd_test::gLocks.push_back({request->resource, request->flags});
  if (zticd_test::gFailLocks) return static_cast<HRESULT>(0x8007000Eu);
  return __real__ZN5zticd18cilLockSubresourceEPNS_9CilDeviceEPNS_14CilLockRequestE(device, request);
}

namespace zticd_test {
namespace {

using zticd::glBindBuffer;
using zticd::glBufferData;
using zticd::glBufferSubData;
using zticd::glCopyBufferSubData;
using zticd::glDeleteBuffers;
using zticd::glFlushMappedBufferRange;
using zticd::glGenBuffers;
using zticd::glGetBufferSubData;
using zticd::glMapBuffer;
using zticd::glMapBufferRange;
using zticd::glUnmapBuffer;

// The context's realloc, counted as the fixture counts its other blocks (the
// flushed-range list grows through it).
void* countingRealloc(GlContext* gc, void* block, uint32_t bytes) {
  void* p = zticd::icdRealloc(gc, block, bytes);
  if (p && !block) ++gLiveBlocks;
  return p;
}

class HwBufferObjectsTest : public HwDrawTest {
 protected:
  void SetUp() override {
    HwDrawTest::SetUp();
    gc_->services.realloc = countingRealloc;
    gLocks.clear();
    gFailLocks = false;
  }
  void TearDown() override {
    gFailLocks = false;
    if (gc_ && !names_.empty()) glDeleteBuffers(static_cast<GLsizei>(names_.size()), names_.data());
    HwDrawTest::TearDown();
  }
  // A new buffer bound to `target` holding `bytes` with `usage`.
  GLuint make(GLenum target, const std::vector<uint8_t>& bytes, GLenum usage = GL_STATIC_DRAW) {
    GLuint name = 0;
    glGenBuffers(1, &name);
    names_.push_back(name);
    glBindBuffer(target, name);
    glBufferData(target, static_cast<GLsizeiptr>(bytes.size()), bytes.empty() ? nullptr : bytes.data(), usage);
    return name;
  }
  BufferObject* bound(uint32_t index) { return gc_->bufferObjects.bindings[index].object; }
  HwBuffer* hwOf(uint32_t index) { return static_cast<HwBuffer*>(bound(index)->backEnd); }
  std::vector<uint8_t> contents(GLenum target, size_t size) {
    std::vector<uint8_t> out(size, 0xEE);
    glGetBufferSubData(target, 0, static_cast<GLsizeiptr>(size), out.data());
    return out;
  }
  // The chip runs what the context has queued.
  void runChip() {
    gc_->hw.flush(gc_);
    probeRunChip();
    std::string text;
    ASSERT_EQ(probeChipStatus(&text), 0u) << text;
  }
  uint32_t takeError() {
    const uint32_t e = gc_->errorLatch;
    gc_->errorLatch = 0;
    return e;
  }
  // The flags of the locks taken since the last call.
  std::vector<uint32_t> lockFlags() {
    std::vector<uint32_t> flags;
    for (const LockRecord& l : gLocks) flags.push_back(l.flags);
    gLocks.clear();
    return flags;
  }

  std::vector<GLuint> names_;
};

const std::vector<uint8_t> kBytes = {0x10, 0x21, 0x32, 0x43, 0x54, 0x65, 0x76, 0x87, 0x98, 0xA9, 0xBA, 0xCB,
                                     0xDC, 0xED, 0xFE, 0x0F, 0x11, 0x22, 0x33, 0x44, 0x55, 0x66, 0x77, 0x88};
const std::vector<uint8_t> kOther = {0xC0, 0xC1, 0xC2, 0xC3, 0xC4, 0xC5, 0xC6, 0xC7, 0xC8, 0xC9, 0xCA, 0xCB,
                                     0xCC, 0xCD, 0xCE, 0xCF, 0xD0, 0xD1, 0xD2, 0xD3, 0xD4, 0xD5, 0xD6, 0xD7};

TEST(HwBufferBindKinds, EveryBindingIndexHasItsBindKind) {
  const struct {
    uint32_t binding;
    uint16_t kind;
  } cases[] = {{0, 0x1}, {1, 0x2},  {2, 0x8},  {3, 0x8},  {4, 0x4},  {5, 0x20},
               {6, 0x10}, {7, 0x4}, {8, 0x40}, {9, 0x40}, {10, 0}, {0xFFFFFFFF, 0}};
  for (const auto& c : cases) EXPECT_EQ(hwBufferBindKind(c.binding), c.kind) << c.binding;
}

TEST_F(HwBufferObjectsTest, DataRoundTripsThroughMapsAndReadsForEveryUsage) {
  ASSERT_EQ(hw_->engineCount, 1u);
  struct Case {
    GLenum usage;
    uint16_t dynamicFlag;
    uint32_t placementCode;
  };
  // Only GL_STATIC_DRAW on one engine is placed statically.
  const Case cases[] = {
      {0x88E0, 1, 2}, {0x88E1, 1, 2}, {0x88E2, 1, 2},  // STREAM_DRAW, _READ, _COPY
      {0x88E4, 0, 4}, {0x88E5, 1, 2}, {0x88E6, 1, 2},  // STATIC_DRAW, _READ, _COPY
      {0x88E8, 1, 2}, {0x88E9, 1, 2}, {0x88EA, 1, 2},  // DYNAMIC_DRAW, _READ, _COPY
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << std::hex << c.usage);
    make(GL_ARRAY_BUFFER, kBytes, c.usage);
    ASSERT_EQ(takeError(), 0u);
    HwBuffer* h = hwOf(0);
    ASSERT_NE(h, nullptr);
    ASSERT_NE(hwBufferResource(h), nullptr);
    EXPECT_EQ(h->storageSize, 40u);  // 24 + 16
    EXPECT_EQ(h->allocatedSize, 40u);
    EXPECT_EQ(h->written, 1);
    EXPECT_EQ(h->dynamicFlag, c.dynamicFlag);
    EXPECT_EQ(h->placementCode, c.placementCode);
    EXPECT_EQ(hwBufferResource(h)->width, 40u);
    EXPECT_EQ(contents(GL_ARRAY_BUFFER, 24), kBytes);
    // A read map shows the data through the shadow copy, filled by one blit
    // of the storage's 24 bytes as one row into a resource over the shadow.
    gBlts.clear();
    auto* read = static_cast<const uint8_t*>(glMapBuffer(GL_ARRAY_BUFFER, GL_READ_ONLY));
    ASSERT_NE(read, nullptr);
    ASSERT_EQ(gBlts.size(), 1u);
    const CilBltDesc& blt = gBlts[0];
    EXPECT_EQ(blt.source, hwBufferResource(h));
    ASSERT_NE(blt.target, nullptr);
    EXPECT_NE(blt.target, blt.source);
    EXPECT_EQ(blt.sourceSubresource, 0u);
    EXPECT_EQ(blt.targetSubresource, 0u);
    const CilBltBox box = {0, 0, 24, 1, 0, 1};
    EXPECT_EQ(std::memcmp(&blt.sourceBox, &box, sizeof box), 0);
    EXPECT_EQ(std::memcmp(&blt.targetBox, &box, sizeof box), 0);
    EXPECT_EQ(read, bound(0)->shadow);
    EXPECT_EQ(std::vector<uint8_t>(read, read + 24), kBytes);
    EXPECT_EQ(h->mappedFlag, 1);
    EXPECT_EQ(glUnmapBuffer(GL_ARRAY_BUFFER), GL_TRUE);
    EXPECT_EQ(h->mappedFlag, 0);
    // A write map reaches the storage at unmap.
    auto* write = static_cast<uint8_t*>(glMapBuffer(GL_ARRAY_BUFFER, GL_WRITE_ONLY));
    ASSERT_NE(write, nullptr);
    std::memcpy(write, kOther.data(), kOther.size());
    EXPECT_EQ(glUnmapBuffer(GL_ARRAY_BUFFER), GL_TRUE);
    EXPECT_EQ(contents(GL_ARRAY_BUFFER, 24), kOther);
    EXPECT_EQ(takeError(), 0u);
  }
}

TEST_F(HwBufferObjectsTest, SubDataKeepsTheRestAndTakesFreshStorageOnlyForAWholeStreamRefill) {
  struct Case {
    GLenum usage;
    int32_t offset, size;
    uint32_t lockFlags;
  };
  const Case cases[] = {
      {0x88E0, 0, 4, 0x2},    // STREAM_DRAW from the start, short of the end: waits, no discard
      {0x88E0, 0, 24, 0xE},   // STREAM_DRAW over every byte: fresh storage
      {0x88E0, 8, 4, 0x2},    // STREAM_DRAW inside: waits for the draws that read it
      {0x88E4, 0, 4, 0x2},    // STATIC_DRAW
      {0x88E8, 20, 4, 0x2},   // DYNAMIC_DRAW at the end
      {0x88E1, 0, 4, 0x2},    // STREAM_READ
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << std::hex << c.usage << " at " << std::dec << c.offset << " size " << c.size);
    make(GL_ARRAY_BUFFER, kBytes, c.usage);
    gLocks.clear();
    glBufferSubData(GL_ARRAY_BUFFER, c.offset, c.size, kOther.data() + c.offset);
    ASSERT_EQ(takeError(), 0u);
    EXPECT_EQ(lockFlags(), std::vector<uint32_t>{c.lockFlags});
    EXPECT_EQ(bound(0)->storageValid, 1);
    std::vector<uint8_t> want = kBytes;
    std::memcpy(want.data() + c.offset, kOther.data() + c.offset, static_cast<size_t>(c.size));
    EXPECT_EQ(contents(GL_ARRAY_BUFFER, 24), want);
    EXPECT_EQ(lockFlags(), std::vector<uint32_t>{0x1});  // the read
  }
}

TEST_F(HwBufferObjectsTest, StorageIsCreatedGrownAndKeptBySize) {
  struct Step {
    GLsizeiptr size;
    bool withData;
    uint32_t storageSize, width;
    bool sameRecord;                   // the HwBuffer of the step before stays
    std::vector<uint32_t> lockFlags;  // of the write
    GLenum usage = GL_STATIC_DRAW;
    uint32_t creation = 0;  // 0x4: dynamic placement
  };
  struct Case {
    const char* what;
    GLenum target;
    std::vector<Step> steps;
  };
  const Case cases[] = {
      {"size 0 on a buffer with storage leaves 16 bytes",
       GL_ARRAY_BUFFER,
       {{24, true, 40, 40, false, {0xE}}, {0, false, 16, 16, true, {}}}},
      {"size 0 on a new buffer makes 16 bytes", GL_ARRAY_BUFFER, {{0, false, 16, 16, false, {}}}},
      {"a smaller size keeps the storage and writes with discard",
       GL_ARRAY_BUFFER,
       {{24, true, 40, 40, false, {0xE}}, {8, true, 40, 40, true, {0xE}}}},
      {"the same size keeps the storage and writes with discard",
       GL_ARRAY_BUFFER,
       {{24, true, 40, 40, false, {0xE}}, {24, true, 40, 40, true, {0xE}}}},
      {"a larger size makes the resource again in its block, written without discard",
       GL_ARRAY_BUFFER,
       {{8, true, 24, 24, false, {0xE}}, {24, true, 40, 40, true, {0x6}}}},
      {"growing from static to dynamic use changes the placement in place",
       GL_ARRAY_BUFFER,
       {{8, true, 24, 24, false, {0xE}}, {24, true, 40, 40, true, {0x6}, GL_DYNAMIC_DRAW, 0x4}}},
      {"growing from dynamic to static use changes the placement in place",
       GL_ARRAY_BUFFER,
       {{8, true, 24, 24, false, {0xE}, GL_STREAM_DRAW, 0x4}, {24, true, 40, 40, true, {0x6}}}},
      {"a pixel-unpack buffer grows by a whole chunk", GL_PIXEL_UNPACK_BUFFER,
       {{0x1DFF0, false, 0x1E000, 0x3C000, false, {}}}},
      {"a pixel-pack buffer off a chunk multiple", GL_PIXEL_PACK_BUFFER, {{100, false, 116, 0x1E000, false, {}}}},
  };
  std::vector<uint8_t> data(0x1E000);
  for (size_t i = 0; i < data.size(); ++i) data[i] = static_cast<uint8_t>(i * 7 + 3);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    GLuint name = 0;
    glGenBuffers(1, &name);
    names_.push_back(name);
    glBindBuffer(c.target, name);
    const uint32_t index = static_cast<uint32_t>(gcBufferBindingIndex(c.target));
    HwBuffer* before = hwOf(index);
    for (const Step& s : c.steps) {
      gLocks.clear();
      glBufferData(c.target, s.size, s.withData ? data.data() : nullptr, s.usage);
      ASSERT_EQ(takeError(), 0u);
      HwBuffer* h = hwOf(index);
      ASSERT_NE(hwBufferResource(h), nullptr);
      EXPECT_EQ(h == before, s.sameRecord);
      before = h;
      EXPECT_EQ(h->storageSize, s.storageSize);
      EXPECT_EQ(h->allocatedSize, s.storageSize);
      EXPECT_EQ(h->written, 1);
      EXPECT_EQ(hwBufferResource(h)->width, s.width);
      EXPECT_EQ(hwBufferResource(h)->creation & 0x4, s.creation);
      EXPECT_EQ(lockFlags(), s.lockFlags);
      if (s.withData && s.size > 0)
        EXPECT_EQ(contents(c.target, static_cast<size_t>(s.size)),
                  std::vector<uint8_t>(data.begin(), data.begin() + s.size));
    }
  }
}

TEST_F(HwBufferObjectsTest, StorageThatCannotBeMadeAgainLeavesTheBufferWithoutStorageUntilTheNextData) {
  make(GL_ARRAY_BUFFER, kBytes);
  HwBuffer* h = hwOf(0);
  // Far more than the adapter's memory: the resource made again in its
  // block fails, and the buffer has no storage and a size of 0.
  glBufferData(GL_ARRAY_BUFFER, 0x7FFFFF00, nullptr, GL_STATIC_DRAW);
  EXPECT_EQ(takeError(), static_cast<uint32_t>(GL_OUT_OF_MEMORY));
  EXPECT_EQ(hwOf(0), h);
  EXPECT_EQ(h->resource, nullptr);
  EXPECT_EQ(h->storageSize, 0u);
  EXPECT_EQ(hwBufferObjectStorage(bound(0)), nullptr);
  EXPECT_EQ(bound(0)->size, 0);
  // A range of the empty buffer cannot be mapped: nothing is locked, and
  // nothing is mapped to end.
  gLocks.clear();
  EXPECT_EQ(glMapBufferRange(GL_ARRAY_BUFFER, 0, 16, 0xA), nullptr);
  EXPECT_EQ(takeError(), static_cast<uint32_t>(GL_INVALID_VALUE));
  EXPECT_TRUE(gLocks.empty());
  EXPECT_EQ(glUnmapBuffer(GL_ARRAY_BUFFER), GL_FALSE);
  EXPECT_EQ(takeError(), static_cast<uint32_t>(GL_INVALID_OPERATION));
  // The next data gets storage again.
  glBufferData(GL_ARRAY_BUFFER, 24, kOther.data(), GL_STATIC_DRAW);
  EXPECT_EQ(takeError(), 0u);
  ASSERT_NE(hwBufferResource(hwOf(0)), nullptr);
  EXPECT_EQ(hwOf(0)->storageSize, 40u);
  EXPECT_EQ(contents(GL_ARRAY_BUFFER, 24), kOther);
}

TEST_F(HwBufferObjectsTest, BindingKindsWidenOrMoveTheStorageAndKeepItsContents) {
  make(GL_ARRAY_BUFFER, kBytes);
  HwBuffer* first = hwOf(0);
  EXPECT_EQ(first->bindKind, 0x1);
  EXPECT_EQ(first->placementCode, 4u);
  EXPECT_EQ(hwBufferResource(first)->usage, 0x20u);
  const CilResource* resource = hwBufferResource(first);
  // As index data: the same storage, with the index bind flag and usage code.
  glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, names_.back());
  EXPECT_EQ(hwOf(1), first);
  EXPECT_EQ(hwBufferResource(first), resource);
  EXPECT_EQ(first->bindKind, 0x2);
  EXPECT_EQ(hwBufferResource(first)->usage, 0x60u);
  EXPECT_EQ(hwBufferResource(first)->allocations->classCode, 16u);
  glBindBuffer(GL_ARRAY_BUFFER, 0);
  glBindBuffer(GL_ARRAY_BUFFER, names_.back());
  EXPECT_EQ(hwOf(0), first);
  EXPECT_EQ(first->bindKind, 0x1);
  EXPECT_EQ(hwBufferResource(first)->allocations->classCode, 14u);
  // Any other kind: new storage for it, the contents copied on the chip.
  struct Case {
    GLenum target;
    uint16_t bindKind;
    uint32_t width;
  };
  const Case cases[] = {{GL_TEXTURE_BUFFER, 0x20, 40},  {GL_UNIFORM_BUFFER, 0x4, 40},
                        {GL_TRANSFORM_FEEDBACK_BUFFER, 0x10, 40}, {GL_COPY_READ_BUFFER, 0x40, 40},
                        {GL_PIXEL_PACK_BUFFER, 0x8, 0x1E000}, {GL_COPY_WRITE_BUFFER, 0x40, 40}};
  HwBuffer* last = first;
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << std::hex << c.target);
    glBindBuffer(c.target, names_.back());
    const uint32_t index = static_cast<uint32_t>(gcBufferBindingIndex(c.target));
    HwBuffer* moved = hwOf(index);
    EXPECT_EQ(moved->bindKind, c.bindKind);
    EXPECT_EQ(hwBufferResource(moved)->width, c.width);
    EXPECT_EQ(moved->storageSize, 40u);
    if (c.target != GL_COPY_WRITE_BUFFER) EXPECT_NE(moved, last);
    last = moved;
    runChip();
    EXPECT_EQ(contents(c.target, 24), kBytes);
  }
}

TEST_F(HwBufferObjectsTest, CopyOnTheChipMovesTheRangeAndNeedsStorageOnBothSides) {
  make(GL_COPY_READ_BUFFER, kBytes);
  make(GL_COPY_WRITE_BUFFER, kOther, GL_DYNAMIC_DRAW);
  glCopyBufferSubData(GL_COPY_READ_BUFFER, GL_COPY_WRITE_BUFFER, 4, 12, 8);
  ASSERT_EQ(takeError(), 0u);
  EXPECT_EQ(bound(9)->storageValid, 1);
  runChip();
  std::vector<uint8_t> want = kOther;
  std::memcpy(want.data() + 12, kBytes.data() + 4, 8);
  EXPECT_EQ(contents(GL_COPY_WRITE_BUFFER, 24), want);
  EXPECT_EQ(contents(GL_COPY_READ_BUFFER, 24), kBytes);
  // Offsets of different parity, which the chip does not copy: the copy
  // still happens, through CPU locks of both buffers.
  struct Odd {
    int32_t from, to, size;
    std::vector<uint32_t> locks;
  };
  const Odd odd[] = {{0, 23, 1, {0x1, 0x2}}, {3, 0, 5, {0x1, 0x2}}};
  for (const Odd& o : odd) {
    SCOPED_TRACE(testing::Message() << o.from << " to " << o.to);
    gLocks.clear();
    glCopyBufferSubData(GL_COPY_READ_BUFFER, GL_COPY_WRITE_BUFFER, o.from, o.to, o.size);
    EXPECT_EQ(takeError(), 0u);
    EXPECT_EQ(lockFlags(), o.locks);
    EXPECT_EQ(bound(9)->storageValid, 1);
    runChip();
    std::memcpy(want.data() + o.to, kBytes.data() + o.from, static_cast<size_t>(o.size));
    EXPECT_EQ(contents(GL_COPY_WRITE_BUFFER, 24), want);
  }
  // A CPU copy whose locks fail is no copy.
  gFailLocks = true;
  glCopyBufferSubData(GL_COPY_READ_BUFFER, GL_COPY_WRITE_BUFFER, 1, 0, 2);
  gFailLocks = false;
  EXPECT_EQ(takeError(), 0u);
  EXPECT_EQ(bound(9)->storageValid, 0);
  EXPECT_EQ(contents(GL_COPY_WRITE_BUFFER, 24), want);
  // Within one buffer, ranges apart.
  glBindBuffer(GL_COPY_READ_BUFFER, names_.back());
  glCopyBufferSubData(GL_COPY_READ_BUFFER, GL_COPY_WRITE_BUFFER, 0, 13, 4);
  EXPECT_EQ(takeError(), 0u);
  runChip();
  std::memcpy(want.data() + 13, std::vector<uint8_t>(want).data(), 4);
  EXPECT_EQ(contents(GL_COPY_WRITE_BUFFER, 24), want);
  // A target that never received storage: no error, the copy failed.
  GLuint bare = 0;
  glGenBuffers(1, &bare);
  names_.push_back(bare);
  glBindBuffer(GL_COPY_WRITE_BUFFER, bare);
  glCopyBufferSubData(GL_COPY_READ_BUFFER, GL_COPY_WRITE_BUFFER, 0, 0, 0);
  EXPECT_EQ(takeError(), 0u);
  EXPECT_EQ(bound(9)->storageValid, 0);
  EXPECT_EQ(hwCopyBufferSubData(gc_, bound(9), bound(8), 0, 0, 0), 0);
}

// The back end checks the offsets it is handed against the object's size
// before any lock or copy, whoever calls it.
TEST_F(HwBufferObjectsTest, OffsetsOutsideTheBufferAreRefusedBeforeAnyLock) {
  make(GL_COPY_READ_BUFFER, kBytes);
  make(GL_COPY_WRITE_BUFFER, kOther);
  BufferObject* r = bound(8);
  BufferObject* w = bound(9);
  struct Case {
    int32_t offset, size;
  };
  const Case cases[] = {{-1, 4}, {20, 8}, {24, 1}, {0, 25}, {4, -1}, {0x7FFFFFF0, 0x20}};
  uint8_t memory[32] = {};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.offset << " + " << c.size);
    gLocks.clear();
    EXPECT_EQ(hwBufferSubData(gc_, w, 9, c.offset, c.size, kOther.data()), 0);
    hwGetBufferSubData(gc_, r, c.offset, c.size, memory);
    EXPECT_EQ(hwCopyBufferSubData(gc_, r, w, c.offset, 0, c.size), 0);
    EXPECT_EQ(hwCopyBufferSubData(gc_, r, w, 0, c.offset, c.size), 0);
    EXPECT_TRUE(gLocks.empty());
  }
  // Nothing at the very end, and the last byte, are inside.
  EXPECT_EQ(hwBufferSubData(gc_, w, 9, 24, 0, kBytes.data()), 1);
  EXPECT_EQ(hwCopyBufferSubData(gc_, r, w, 24, 24, 0), 1);
  EXPECT_EQ(hwBufferSubData(gc_, w, 9, 23, 1, kBytes.data() + 23), 1);
  hwGetBufferSubData(gc_, w, 23, 1, memory);
  EXPECT_EQ(memory[0], 0x88);
  // A buffer of one byte holds that byte.
  make(GL_ARRAY_BUFFER, {0x42});
  EXPECT_EQ(hwBufferSubData(gc_, bound(0), 0, 0, 1, kBytes.data()), 1);
  hwGetBufferSubData(gc_, bound(0), 0, 1, memory);
  EXPECT_EQ(memory[0], 0x10);
  // Bytes to write need their data.
  EXPECT_EQ(hwBufferSubData(gc_, bound(0), 0, 0, 1, nullptr), 0);
  // Nothing to write needs no data.
  EXPECT_EQ(hwBufferSubData(gc_, bound(0), 0, 0, 0, nullptr), 1);
  // A shadow of a buffer without storage has nothing to catch up with.
  uint8_t shadow[4] = {};
  BufferObject bare = {};
  bare.size = 4;
  bare.shadow = shadow;
  bare.shadowCapacity = 4;
  hwSyncBufferForMap(gc_, &bare);
  EXPECT_EQ(bare.shadowCurrent, 1);
  // A size the record cannot hold makes no storage.
  w->size = -1;
  EXPECT_EQ(hwBufferData(gc_, w, 9, kBytes.data()), 0);
  w->size = 24;
}

TEST_F(HwBufferObjectsTest, MapRangesGoThroughTheShadowOrLockDirectlyAndWriteBackOnlyWhatWasMapped) {
  struct Case {
    const char* what;
    GLbitfield access;
    int32_t offset, length;
    int32_t flushOffset, flushLength;  // -1: no flush
    bool throughShadow;
    std::vector<uint32_t> mapLocks, unmapLocks;
    int32_t changedFrom, changedTo;  // bytes that take kOther
  };
  const Case cases[] = {
      {"write inside", 0x2, 4, 8, -1, 0, true, {}, {0x2}, 4, 12},
      {"write everything", 0x2, 0, 24, -1, 0, true, {}, {0xA}, 0, 24},
      {"read and write inside", 0x3, 8, 8, -1, 0, true, {}, {0x2}, 8, 16},
      {"read", 0x1, 0, 24, -1, 0, true, {}, {0xA}, 0, 0},
      {"explicit flush, nothing flushed", 0x12, 0, 24, -1, 0, true, {}, {}, 0, 0},
      {"explicit flush of 4 bytes", 0x12, 4, 16, 2, 4, true, {}, {0x2}, 6, 10},
      {"invalidate the buffer", 0xA, 0, 24, -1, 0, false, {0xA}, {}, 0, 24},
      {"invalidate the range", 0x6, 4, 8, -1, 0, false, {0x2}, {}, 4, 12},
      {"invalidate a range that is the whole buffer", 0x6, 0, 24, -1, 0, false, {0xA}, {}, 0, 24},
      {"unsynchronized", 0x22, 4, 8, -1, 0, false, {0x6}, {}, 4, 12},
      {"unsynchronized explicit flush", 0x32, 0, 8, 0, 8, false, {0x6}, {}, 0, 8},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    make(GL_ARRAY_BUFFER, kBytes, GL_DYNAMIC_DRAW);
    BufferObject* b = bound(0);
    gLocks.clear();
    auto* p = static_cast<uint8_t*>(glMapBufferRange(GL_ARRAY_BUFFER, c.offset, c.length, c.access));
    ASSERT_EQ(takeError(), 0u);
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(b->mapThroughShadow, c.throughShadow ? 1 : 0);
    if (c.throughShadow) EXPECT_EQ(p, b->shadow + c.offset);
    EXPECT_EQ(lockFlags(), c.mapLocks);
    EXPECT_EQ(hwOf(0)->mappedFlag, 1);
    if (c.access & GL_MAP_READ_BIT) EXPECT_EQ(std::vector<uint8_t>(p, p + c.length),
                                              std::vector<uint8_t>(kBytes.begin() + c.offset,
                                                                   kBytes.begin() + c.offset + c.length));
    if (c.access & GL_MAP_WRITE_BIT) std::memcpy(p, kOther.data() + c.offset, static_cast<size_t>(c.length));
    if (c.flushOffset >= 0) glFlushMappedBufferRange(GL_ARRAY_BUFFER, c.flushOffset, c.flushLength);
    ASSERT_EQ(takeError(), 0u);
    EXPECT_EQ(glUnmapBuffer(GL_ARRAY_BUFFER), GL_TRUE);
    EXPECT_EQ(lockFlags(), c.unmapLocks);
    EXPECT_EQ(hwOf(0)->mappedFlag, 0);
    EXPECT_EQ(b->flushedRangeCount, 0);
    std::vector<uint8_t> want = kBytes;
    for (int32_t i = c.changedFrom; i < c.changedTo; ++i) want[static_cast<size_t>(i)] = kOther[static_cast<size_t>(i)];
    EXPECT_EQ(contents(GL_ARRAY_BUFFER, 24), want);
  }
}

// The flushed-range list stays with the object between mappings: only the
// ranges flushed in this mapping are written back.
TEST_F(HwBufferObjectsTest, ExplicitFlushWritesBackOnlyThisMappingsRanges) {
  make(GL_ARRAY_BUFFER, kBytes, GL_DYNAMIC_DRAW);
  auto* p = static_cast<uint8_t*>(glMapBufferRange(GL_ARRAY_BUFFER, 0, 24, 0x12));
  ASSERT_NE(p, nullptr);
  std::memcpy(p, kOther.data(), 24);
  glFlushMappedBufferRange(GL_ARRAY_BUFFER, 0, 4);
  glFlushMappedBufferRange(GL_ARRAY_BUFFER, 8, 4);
  EXPECT_EQ(glUnmapBuffer(GL_ARRAY_BUFFER), GL_TRUE);
  std::vector<uint8_t> want = kBytes;
  std::memcpy(want.data(), kOther.data(), 4);
  std::memcpy(want.data() + 8, kOther.data() + 8, 4);
  EXPECT_EQ(contents(GL_ARRAY_BUFFER, 24), want);
  // The second mapping writes everything but flushes only 16-20.
  p = static_cast<uint8_t*>(glMapBufferRange(GL_ARRAY_BUFFER, 0, 24, 0x12));
  ASSERT_NE(p, nullptr);
  std::memcpy(p, kOther.data(), 24);
  glFlushMappedBufferRange(GL_ARRAY_BUFFER, 16, 4);
  gLocks.clear();
  EXPECT_EQ(glUnmapBuffer(GL_ARRAY_BUFFER), GL_TRUE);
  EXPECT_EQ(lockFlags(), std::vector<uint32_t>{0x2});
  std::memcpy(want.data() + 16, kOther.data() + 16, 4);
  EXPECT_EQ(contents(GL_ARRAY_BUFFER, 24), want);
  // A single flushed byte.
  p = static_cast<uint8_t*>(glMapBufferRange(GL_ARRAY_BUFFER, 0, 24, 0x12));
  ASSERT_NE(p, nullptr);
  std::memcpy(p, kOther.data(), 24);
  glFlushMappedBufferRange(GL_ARRAY_BUFFER, 20, 1);
  EXPECT_EQ(glUnmapBuffer(GL_ARRAY_BUFFER), GL_TRUE);
  want[20] = kOther[20];
  EXPECT_EQ(contents(GL_ARRAY_BUFFER, 24), want);
  EXPECT_EQ(takeError(), 0u);
}

// Without a shadow copy (its block could not be had) every map range locks
// the storage: the lock takes the read and write bits but not the explicit
// flush.
TEST_F(HwBufferObjectsTest, MapRangesWithoutAShadowLockTheStorageWithTheirAccessBits) {
  const struct {
    GLbitfield access;
    uint32_t lockFlags;
  } cases[] = {{0x1, 0x1}, {0x2, 0x2}, {0x3, 0x0}, {0x12, 0x2}, {0x13, 0x0}};
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << std::hex << c.access);
    make(GL_ARRAY_BUFFER, kBytes);
    gc_->services.calloc = +[](GlContext*, uint32_t, uint32_t) -> void* { return nullptr; };
    gLocks.clear();
    auto* p = static_cast<const uint8_t*>(glMapBufferRange(GL_ARRAY_BUFFER, 4, 8, c.access));
    gc_->services.calloc = countingCalloc;
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(bound(0)->shadow, nullptr);
    EXPECT_EQ(lockFlags(), std::vector<uint32_t>{c.lockFlags});
    if (c.access & GL_MAP_READ_BIT)
      EXPECT_EQ(std::vector<uint8_t>(p, p + 8), std::vector<uint8_t>(kBytes.begin() + 4, kBytes.begin() + 12));
    EXPECT_EQ(glUnmapBuffer(GL_ARRAY_BUFFER), GL_TRUE);
    EXPECT_TRUE(gLocks.empty());
    EXPECT_EQ(takeError(), 0u);
  }
}

TEST_F(HwBufferObjectsTest, MapRangeErrorsTakeNoLock) {
  make(GL_ARRAY_BUFFER, kBytes);
  struct Case {
    GLbitfield access;
    GLintptr offset;
    GLsizeiptr length;
    uint32_t error;
  };
  const Case cases[] = {
      {0x0, 0, 4, 0x502},   // neither read nor write
      {0x5, 0, 4, 0x502},   // read with invalidate range
      {0x9, 0, 4, 0x502},   // read with invalidate buffer
      {0x21, 0, 4, 0x502},  // read unsynchronized
      {0x11, 0, 4, 0x502},  // explicit flush without write
      {0x2, 20, 8, 0x501},  // past the end
      {0x2, -1, 4, 0x501},  // before the start
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << std::hex << c.access << " " << std::dec << c.offset << " " << c.length);
    gLocks.clear();
    EXPECT_EQ(glMapBufferRange(GL_ARRAY_BUFFER, c.offset, c.length, c.access), nullptr);
    EXPECT_EQ(takeError(), c.error);
    EXPECT_TRUE(gLocks.empty());
    EXPECT_EQ(bound(0)->mapped, 0);
    EXPECT_EQ(hwOf(0)->mappedFlag, 0);
  }
  // A mapped buffer cannot be mapped again.
  ASSERT_NE(glMapBufferRange(GL_ARRAY_BUFFER, 0, 4, 0xA), nullptr);
  gLocks.clear();
  EXPECT_EQ(glMapBufferRange(GL_ARRAY_BUFFER, 0, 4, 0x2), nullptr);
  EXPECT_EQ(takeError(), 0x502u);
  EXPECT_TRUE(gLocks.empty());
  EXPECT_EQ(glUnmapBuffer(GL_ARRAY_BUFFER), GL_TRUE);
}

TEST_F(HwBufferObjectsTest, FailedLocksReportFailureAndKeepTheStorage) {
  make(GL_ARRAY_BUFFER, kBytes);
  HwBuffer* h = hwOf(0);
  gFailLocks = true;
  // A direct map: null, not mapped on the chip side.
  EXPECT_EQ(glMapBufferRange(GL_ARRAY_BUFFER, 0, 24, 0xA), nullptr);
  EXPECT_EQ(h->mappedFlag, 0);
  gFailLocks = false;
  EXPECT_EQ(glUnmapBuffer(GL_ARRAY_BUFFER), GL_TRUE);
  // A write-back that cannot lock: GL_FALSE, the map still open on the chip side.
  auto* p = static_cast<uint8_t*>(glMapBuffer(GL_ARRAY_BUFFER, GL_WRITE_ONLY));
  ASSERT_NE(p, nullptr);
  p[0] = 0x99;
  gFailLocks = true;
  EXPECT_EQ(glUnmapBuffer(GL_ARRAY_BUFFER), GL_FALSE);
  EXPECT_EQ(h->mappedFlag, 1);
  EXPECT_EQ(bound(0)->storageValid, 0);
  // Sub-data and data: failure, storage kept.
  glBufferSubData(GL_ARRAY_BUFFER, 0, 4, kOther.data());
  EXPECT_EQ(takeError(), 0u);
  EXPECT_EQ(bound(0)->storageValid, 0);
  glBufferData(GL_ARRAY_BUFFER, 24, kOther.data(), GL_STATIC_DRAW);
  EXPECT_EQ(takeError(), static_cast<uint32_t>(GL_OUT_OF_MEMORY));
  EXPECT_EQ(hwOf(0), h);
  EXPECT_NE(hwBufferResource(h), nullptr);
  EXPECT_EQ(hwBufferObjectStorage(bound(0)), nullptr);  // its data is not valid
  gFailLocks = false;
  glBufferData(GL_ARRAY_BUFFER, 24, kOther.data(), GL_STATIC_DRAW);
  EXPECT_EQ(takeError(), 0u);
  EXPECT_EQ(hwBufferObjectStorage(bound(0)), reinterpret_cast<HwBuffer**>(&bound(0)->backEnd));
  EXPECT_EQ(contents(GL_ARRAY_BUFFER, 24), kOther);
}

TEST_F(HwBufferObjectsTest, AShadowThatCannotBeBroughtUpToDateGivesWayToADirectMap) {
  make(GL_ARRAY_BUFFER, kBytes);
  ASSERT_NE(glMapBuffer(GL_ARRAY_BUFFER, GL_READ_ONLY), nullptr);
  EXPECT_EQ(glUnmapBuffer(GL_ARRAY_BUFFER), GL_TRUE);
  glBufferSubData(GL_ARRAY_BUFFER, 0, 24, kOther.data());  // the shadow is stale now
  // No block for the copy into the shadow.
  gc_->services.calloc = +[](GlContext*, uint32_t, uint32_t) -> void* { return nullptr; };
  gLocks.clear();
  auto* p = static_cast<uint8_t*>(glMapBuffer(GL_ARRAY_BUFFER, GL_READ_WRITE));
  gc_->services.calloc = countingCalloc;
  ASSERT_NE(p, nullptr);
  EXPECT_NE(p, bound(0)->shadow);
  EXPECT_EQ(bound(0)->mapThroughShadow, 0);
  EXPECT_EQ(lockFlags(), std::vector<uint32_t>{0x0});
  EXPECT_EQ(std::vector<uint8_t>(p, p + 24), kOther);
  p[0] = 0x5A;
  EXPECT_EQ(glUnmapBuffer(GL_ARRAY_BUFFER), GL_TRUE);
  EXPECT_TRUE(lockFlags().empty());  // a direct map only unlocks
  std::vector<uint8_t> want = kOther;
  want[0] = 0x5A;
  EXPECT_EQ(contents(GL_ARRAY_BUFFER, 24), want);
  // With the block to be had again, the shadow is brought up to date.
  auto* q = static_cast<const uint8_t*>(glMapBuffer(GL_ARRAY_BUFFER, GL_READ_ONLY));
  ASSERT_EQ(q, bound(0)->shadow);
  EXPECT_EQ(std::vector<uint8_t>(q, q + 24), want);
  EXPECT_EQ(glUnmapBuffer(GL_ARRAY_BUFFER), GL_TRUE);
}

TEST_F(HwBufferObjectsTest, ArrayElementFetchReadsTheBuffersData) {
  const float colours[8] = {0.25f, 0.5f, 0.75f, 1.0f, 0.125f, 0.375f, 0.625f, 0.875f};
  std::vector<uint8_t> bytes(sizeof colours);
  std::memcpy(bytes.data(), colours, sizeof colours);
  make(GL_ARRAY_BUFFER, bytes);
  zticd::glColorPointer(4, GL_FLOAT, 0, nullptr);
  zticd::glEnableClientState(GL_COLOR_ARRAY);
  gLocks.clear();
  zticd::glArrayElement(1);
  EXPECT_EQ(takeError(), 0u);
  GLfloat current[4] = {};
  zticd::glGetFloatv(GL_CURRENT_COLOR, current);
  EXPECT_EQ(std::vector<float>(current, current + 4), (std::vector<float>{0.125f, 0.375f, 0.625f, 0.875f}));
  // One read-write lock for the element, given up after the read.
  EXPECT_EQ(lockFlags(), std::vector<uint32_t>{0x0});
  EXPECT_EQ(hwOf(0)->mappedFlag, 0);
  zticd::glDisableClientState(GL_COLOR_ARRAY);
}

class HwBufferObjectsDrawTest : public HwBufferObjectsTest {
 protected:
  HwBufferObjectsDrawTest() { withSurfaces_ = true; }
};

TEST_F(HwBufferObjectsDrawTest, VertexArrayInABufferReachesTheDrawFromTheBuffersStorage) {
  const float positions[9] = {0, 0, 0, 1, 0, 0, 0, 1, 0};
  std::vector<uint8_t> bytes(sizeof positions);
  std::memcpy(bytes.data(), positions, sizeof positions);
  make(GL_ARRAY_BUFFER, bytes);
  zticd::glVertexPointer(3, GL_FLOAT, 0, nullptr);
  zticd::glEnableClientState(GL_VERTEX_ARRAY);
  probeClearChipLogs();
  zticd::glDrawArrays(GL_TRIANGLES, 0, 3);
  ASSERT_EQ(takeError(), 0u);
  runChip();
  // Stream 0 is the buffer's own storage: its base, its last byte, and the
  // three positions read from it as three floats of stride 12.
  const uint64_t base = addressOf(hwOf(0));
  ASSERT_NE(base, 0u);
  const uint32_t low = static_cast<uint32_t>(base);
  EXPECT_EQ(probeChipRegister(23, 48), low);
  EXPECT_EQ(probeChipRegister(23, 16), 0u);  // the position at offset 0
  EXPECT_EQ(probeChipRegister(23, 80) & 0xFFFF, 0x800Cu);  // bound, 12 bytes a vertex
  EXPECT_EQ(probeChipRegister(23, 8) & 0xFFFF, 0x0806u);
  const uint32_t offset = probeChipRegister(23, 64);
  EXPECT_EQ(offset, 0u);
  float fetched[9] = {};
  ASSERT_TRUE(probeChipRead(base + offset, fetched, sizeof fetched));
  EXPECT_EQ(std::memcmp(fetched, positions, sizeof fetched), 0);
  const std::vector<ProbeDraw> draws = probeDraws();
  ASSERT_FALSE(draws.empty());
  EXPECT_EQ(draws.back().count, 3u);
  zticd::glDisableClientState(GL_VERTEX_ARRAY);
  // Storage that is made again, or moves, takes its stream binding with it:
  // no binding is left on the old storage.
  ASSERT_EQ(hw_->streamBindings[0].buffer, &hwOf(0)->binding);
  glBufferData(GL_ARRAY_BUFFER, 64, nullptr, GL_STATIC_DRAW);
  EXPECT_EQ(hw_->streamBindings[0].buffer, nullptr);
  zticd::glEnableClientState(GL_VERTEX_ARRAY);
  glBufferSubData(GL_ARRAY_BUFFER, 0, sizeof positions, positions);
  zticd::glDrawArrays(GL_TRIANGLES, 0, 3);
  runChip();
  zticd::glDisableClientState(GL_VERTEX_ARRAY);
  ASSERT_EQ(hw_->streamBindings[0].buffer, &hwOf(0)->binding);
  EXPECT_EQ(probeChipRegister(23, 48), static_cast<uint32_t>(addressOf(hwOf(0))));
  glBindBuffer(GL_TEXTURE_BUFFER, names_.back());
  EXPECT_EQ(hw_->streamBindings[0].buffer, nullptr);
}

}  // namespace
}  // namespace zticd_test
