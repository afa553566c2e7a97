// Buffer objects on a GL context of the adapter opened over the built kernel
// driver, driven through the GL entry points: storage by usage, data and
// sub-data, reads, copies on the chip, maps and map ranges, the array-element
// fetch and a draw from a buffer. Every CPU lock of a buffer is recorded
// (cilLockSubresource is wrapped at link time) so the lock flags show.
#include <gtest/gtest.h>

#include <GL/gl.h>
#include <GL/glext.h>

#include <cstring>
#include <string>
#include <vector>

#include "cil/cil_resource_lock.h"
#include "globjects/buffer_objects.h"
#include "hw/hw_buffer_objects.h"
#include "hw/hw_driver.h"
#include "hw_draw_fixture.h"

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

extern "C" HRESULT __real__ZN5zticd18cilLockSubresourceEPNS_9CilDeviceEPNS_14CilLockRequestE(
    zticd::CilDevice* device, zticd::CilLockRequest* request);
extern "C" HRESULT __wrap__ZN5zticd18cilLockSubresourceEPNS_9CilDeviceEPNS_14CilLockRequestE(
    zticd::CilDevice* device, zticd::CilLockRequest* request) {
  zticd_test::gLocks.push_back({request->resource, request->flags});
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

class HwBufferObjectsTest : public HwDrawTest {
 protected:
  void SetUp() override {
    HwDrawTest::SetUp();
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
    EXPECT_EQ(h->dynamicFlag, c.dynamicFlag);
    EXPECT_EQ(h->placementCode, c.placementCode);
    EXPECT_EQ(hwBufferResource(h)->width, 40u);
    EXPECT_EQ(contents(GL_ARRAY_BUFFER, 24), kBytes);
    // A read map shows the data through the shadow copy.
    auto* read = static_cast<const uint8_t*>(glMapBuffer(GL_ARRAY_BUFFER, GL_READ_ONLY));
    ASSERT_NE(read, nullptr);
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

}  // namespace
}  // namespace zticd_test
