// Texture levels and sub-images given from a pixel unpack buffer on a GL
// context of the adapter opened over the built kernel driver: the texels
// each (format, type) pair leaves in video memory, whether the chip copies
// the buffer or the pixels are converted on the CPU, the buffer offset and
// the unpack state honoured, the buffer left as it was, and failed locks and
// allocations reported without a valid level. The CPU locks of the back end
// can be made to fail and the blits into a texture are recorded with the
// texels they carry (cilLockSubresource and cilBlt are wrapped at link
// time).
#include <gtest/gtest.h>

#include <GL/gl.h>
#include <GL/glext.h>

#include <cstring>
#include <vector>

#include "cil/cil_resource_lock.h"
#include "globjects/buffer_objects.h"
#include "globjects/texture_objects.h"
#include "hw/buffers/hw_buffer_objects.h"
#include "hw/device/hw_driver.h"
#include "hw/textures/hw_textures.h"
#include "bridges/opengl/hw/hw_draw_fixture.h"

namespace zticd_test {
namespace {
bool gFailBufferLocks = false;
// A blit while `gRecordBlits` is set: its target, subresource and boxes,
// and the 32-bit texels of the source box as the source's memory holds them.
struct BlitRecord {
  const zticd::CilResource* target;
  uint32_t subresource;
  zticd::CilBltBox sourceBox, targetBox;
  std::vector<uint8_t> texels;
};
bool gRecordBlits = false;
std::vector<BlitRecord> gBlits;
}  // namespace
}  // namespace zticd_test

extern "C" int __real__ZN5zticd6cilBltEPNS_9CilDeviceEPKNS_10CilBltDescE(zticd::CilDevice* device,
                                                                        const zticd::CilBltDesc* desc);
extern "C" int __wrap__ZN5zticd6cilBltEPNS_9CilDeviceEPKNS_10CilBltDescE(zticd::CilDevice* device,
                                                                        const zticd::CilBltDesc* desc) {
  if (zticd_test::gRecordBlits) {
    zticd_test::BlitRecord r = {desc->target, desc->targetSubresource, desc->sourceBox, desc->targetBox, {}};
    const zticd::CilSubresource& from = desc->source->subresources[desc->sourceSubresource];
    const auto* base = static_cast<const uint8_t*>(from.slices[0].cpuAddress);
    for (int32_t y = desc->sourceBox.top; base && y < desc->sourceBox.bottom; ++y)
      r.texels.insert(r.texels.end(), base + y * from.rowPitch + desc->sourceBox.left * 4,
                      base + y * from.rowPitch + desc->sourceBox.right * 4);
    zticd_test::gBlits.push_back(r);
  }
  return __real__ZN5zticd6cilBltEPNS_9CilDeviceEPKNS_10CilBltDescE(device, desc);
}

extern "C" HRESULT __real__ZN5zticd18cilLockSubresourceEPNS_9CilDeviceEPNS_14CilLockRequestE(
    zticd::CilDevice* device, zticd::CilLockRequest* request);
extern "C" HRESULT __wrap__ZN5zticd18cilLockSubresourceEPNS_9CilDeviceEPNS_14CilLockRequestE(
    zticd::CilDevice* device, zticd::CilLockRequest* request) {
  // The chip layer's own locks (a blit's copy through the CPU) go on.
  if (zticd_test::gFailBufferLocks && !(request->flags & zticd::kCilLockSelf)) return static_cast<HRESULT>(0x8007000Eu);
  return __real__ZN5zticd18cilLockSubresourceEPNS_9CilDeviceEPNS_14CilLockRequestE(device, request);
}

namespace zticd_test {
namespace {

using zticd::glBindBuffer;
using zticd::glBindTexture;
using zticd::glBufferData;
using zticd::glDeleteTextures;
using zticd::glGenBuffers;
using zticd::glGenTextures;
using zticd::glPixelStorei;
using zticd::glTexImage1D;
using zticd::glTexImage2D;
using zticd::glTexParameteri;
using zticd::glTexSubImage2D;

// The context's calloc fails once `gCallocsLeft` reaches 0 (-1: never).
int gCallocsLeft = -1;
void* limitedCalloc(GlContext* gc, uint32_t count, uint32_t size) {
  if (gCallocsLeft == 0) return nullptr;
  if (gCallocsLeft > 0) --gCallocsLeft;
  return countingCalloc(gc, count, size);
}

// 4 x 4 RGBA8 images as the chip holds them: one tile whose rows follow each
// other.
const std::vector<uint8_t> kSequence = {
    0x01, 0x02, 0x03, 0x04, 0x05, 0x06, 0x07, 0x08, 0x09, 0x0A, 0x0B, 0x0C, 0x0D, 0x0E, 0x0F, 0x10,
    0x11, 0x12, 0x13, 0x14, 0x15, 0x16, 0x17, 0x18, 0x19, 0x1A, 0x1B, 0x1C, 0x1D, 0x1E, 0x1F, 0x20,
    0x21, 0x22, 0x23, 0x24, 0x25, 0x26, 0x27, 0x28, 0x29, 0x2A, 0x2B, 0x2C, 0x2D, 0x2E, 0x2F, 0x30,
    0x31, 0x32, 0x33, 0x34, 0x35, 0x36, 0x37, 0x38, 0x39, 0x3A, 0x3B, 0x3C, 0x3D, 0x3E, 0x3F, 0x40};
const std::vector<uint8_t> kFromRgb = {
    0x01, 0x02, 0x03, 0xFF, 0x04, 0x05, 0x06, 0xFF, 0x07, 0x08, 0x09, 0xFF, 0x0A, 0x0B, 0x0C, 0xFF,
    0x0D, 0x0E, 0x0F, 0xFF, 0x10, 0x11, 0x12, 0xFF, 0x13, 0x14, 0x15, 0xFF, 0x16, 0x17, 0x18, 0xFF,
    0x19, 0x1A, 0x1B, 0xFF, 0x1C, 0x1D, 0x1E, 0xFF, 0x1F, 0x20, 0x21, 0xFF, 0x22, 0x23, 0x24, 0xFF,
    0x25, 0x26, 0x27, 0xFF, 0x28, 0x29, 0x2A, 0xFF, 0x2B, 0x2C, 0x2D, 0xFF, 0x2E, 0x2F, 0x30, 0xFF};
const std::vector<uint8_t> kFromBgra = {
    0x03, 0x02, 0x01, 0x04, 0x07, 0x06, 0x05, 0x08, 0x0B, 0x0A, 0x09, 0x0C, 0x0F, 0x0E, 0x0D, 0x10,
    0x13, 0x12, 0x11, 0x14, 0x17, 0x16, 0x15, 0x18, 0x1B, 0x1A, 0x19, 0x1C, 0x1F, 0x1E, 0x1D, 0x20,
    0x23, 0x22, 0x21, 0x24, 0x27, 0x26, 0x25, 0x28, 0x2B, 0x2A, 0x29, 0x2C, 0x2F, 0x2E, 0x2D, 0x30,
    0x33, 0x32, 0x31, 0x34, 0x37, 0x36, 0x35, 0x38, 0x3B, 0x3A, 0x39, 0x3C, 0x3F, 0x3E, 0x3D, 0x40};
// GL_RGB rows of 5 pixels (15 bytes, 16 with the alignment of 4).
const std::vector<uint8_t> kFromRgbRowLength5 = {
    0x01, 0x02, 0x03, 0xFF, 0x04, 0x05, 0x06, 0xFF, 0x07, 0x08, 0x09, 0xFF, 0x0A, 0x0B, 0x0C, 0xFF,
    0x11, 0x12, 0x13, 0xFF, 0x14, 0x15, 0x16, 0xFF, 0x17, 0x18, 0x19, 0xFF, 0x1A, 0x1B, 0x1C, 0xFF,
    0x21, 0x22, 0x23, 0xFF, 0x24, 0x25, 0x26, 0xFF, 0x27, 0x28, 0x29, 0xFF, 0x2A, 0x2B, 0x2C, 0xFF,
    0x31, 0x32, 0x33, 0xFF, 0x34, 0x35, 0x36, 0xFF, 0x37, 0x38, 0x39, 0xFF, 0x3A, 0x3B, 0x3C, 0xFF};

// What a level holds before it is given again: the bytes 0x80 to 0xBF (a
// single colour would be filled by the chip instead of copied).
const std::vector<uint8_t> kEarlier = {
    0x80, 0x81, 0x82, 0x83, 0x84, 0x85, 0x86, 0x87, 0x88, 0x89, 0x8A, 0x8B, 0x8C, 0x8D, 0x8E, 0x8F,
    0x90, 0x91, 0x92, 0x93, 0x94, 0x95, 0x96, 0x97, 0x98, 0x99, 0x9A, 0x9B, 0x9C, 0x9D, 0x9E, 0x9F,
    0xA0, 0xA1, 0xA2, 0xA3, 0xA4, 0xA5, 0xA6, 0xA7, 0xA8, 0xA9, 0xAA, 0xAB, 0xAC, 0xAD, 0xAE, 0xAF,
    0xB0, 0xB1, 0xB2, 0xB3, 0xB4, 0xB5, 0xB6, 0xB7, 0xB8, 0xB9, 0xBA, 0xBB, 0xBC, 0xBD, 0xBE, 0xBF};

class HwTexturePixelBufferTest : public HwDrawTest {
 protected:
  void SetUp() override {
    adapterValues_ = {{"ZTGDW_OGL_IMMRESIDENTUPLOADTEXTURE", 1}};
    HwDrawTest::SetUp();
    if (HasFatalFailure()) return;
    ASSERT_EQ(hw_->device.settings.ZTGDW_OGL_IMMRESIDENTUPLOADTEXTURE, 1u);
    gFailBufferLocks = false;
    gCallocsLeft = -1;
  }
  void TearDown() override {
    gFailBufferLocks = false;
    gCallocsLeft = -1;
    if (gc_) gc_->services.calloc = countingCalloc;
    HwDrawTest::TearDown();
  }
  uint32_t error() {
    const uint32_t e = gc_->errorLatch;
    gc_->errorLatch = 0;
    return e;
  }
  TextureObject* makeTexture(GLenum target) {
    GLuint name = 0;
    glGenTextures(1, &name);
    glBindTexture(target, name);
    glTexParameteri(target, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    return gcBoundTexture(gc_, gcTextureKindOfTarget(target));
  }
  // A bound unpack buffer of 256 bytes: 0xEE up to `offset`, then the bytes
  // 0x01, 0x02, ... in turn.
  HwBuffer* unpackBuffer(uint32_t offset) {
    std::vector<uint8_t> bytes(256, 0xEE);
    for (uint32_t i = offset; i < bytes.size(); ++i) bytes[i] = static_cast<uint8_t>(i - offset + 1);
    GLuint name = 0;
    glGenBuffers(1, &name);
    glBindBuffer(GL_PIXEL_UNPACK_BUFFER, name);
    bufferName_ = name;
    glBufferData(GL_PIXEL_UNPACK_BUFFER, 256, bytes.data(), GL_STATIC_DRAW);
    BufferObject* b = gc_->bufferObjects.bindings[gcBufferBindingIndex(GL_PIXEL_UNPACK_BUFFER)].object;
    EXPECT_NE(b, nullptr);
    HwBuffer** slot = b ? hwBufferObjectStorage(b) : nullptr;
    EXPECT_NE(slot, nullptr);
    return slot ? *slot : nullptr;
  }
  std::vector<uint8_t> bufferBytes(HwBuffer* h) {
    HwBufferLock lock = {h, 0, nullptr, 0};
    EXPECT_TRUE(hwLockBuffer(hw_, &lock));
    std::vector<uint8_t> out(256);
    if (lock.address) std::memcpy(out.data(), lock.address, out.size());
    const HwBufferUnlock unlock = {h, 0};
    hwUnlockBuffer(hw_, &unlock);
    return out;
  }
  void runChip() {
    gc_->hw.flush(gc_);
    probeRunChip();
    std::string text;
    EXPECT_EQ(probeChipStatus(&text), 0u) << text;
  }
  GLuint bufferName_ = 0;
  // The first `bytes` bytes of a subresource as video memory holds them.
  std::vector<uint8_t> videoBytes(const CilResource* r, uint32_t sub, uint32_t bytes) {
    const uint32_t index = (r->subresources[sub].flags >> kCilSubAllocationShift) & kCilSubAllocationMask;
    const CilAllocRecord* a = &r->allocations[index < r->allocationRecordCount ? index : 0];
    const uint64_t base = probeAllocationAddress(a->allocation->kernelHandle) + a->allocation->baseOffset +
                          r->subresources[sub].slices[0].byteOffset;
    std::vector<uint8_t> out(bytes);
    EXPECT_TRUE(probeChipRead(base, out.data(), bytes));
    return out;
  }
};

TEST_F(HwTexturePixelBufferTest, LevelsFromAnUnpackBufferHoldTheTexelsOfTheirPair) {
  struct Row {
    const char* name;
    GLenum format, type;
    uint32_t offset;
    int32_t rowLength;
    std::vector<uint8_t> texels;
  };
  const Row rows[] = {
      {"copied by the chip", GL_RGBA, GL_UNSIGNED_BYTE, 16, 0, kSequence},
      {"three bytes a pixel", GL_RGB, GL_UNSIGNED_BYTE, 16, 0, kFromRgb},
      {"red and blue exchanged", GL_BGRA, GL_UNSIGNED_BYTE, 16, 0, kFromBgra},
      {"at offset 0", GL_RGB, GL_UNSIGNED_BYTE, 0, 0, kFromRgb},
      {"with a row length", GL_RGB, GL_UNSIGNED_BYTE, 4, 5, kFromRgbRowLength5},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    TextureObject* t = makeTexture(GL_TEXTURE_2D);
    HwBuffer* buffer = unpackBuffer(row.offset);
    ASSERT_NE(buffer, nullptr);
    const std::vector<uint8_t> before = bufferBytes(buffer);
    glPixelStorei(GL_UNPACK_ROW_LENGTH, row.rowLength);
    void* offset = reinterpret_cast<void*>(uintptr_t{row.offset});
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, 4, 4, 0, row.format, row.type, offset);
    glPixelStorei(GL_UNPACK_ROW_LENGTH, 0);
    EXPECT_EQ(error(), 0u);
    HwTexture* h = hwTextureOf(t);
    ASSERT_NE(h, nullptr);
    ASSERT_NE(h->resource, nullptr);
    EXPECT_EQ(h->validLevels & 1u, 1u);
    EXPECT_EQ(h->levels[0][0].pendingSource, 0u);
    EXPECT_EQ(t->pendingUnpackBuffer, 0u);
    runChip();
    EXPECT_EQ(videoBytes(h->resource->resource, 0, 64), row.texels);
    EXPECT_EQ(bufferBytes(buffer), before);
  }
}

// A region goes to the chip as a blit of its box; the blit's source holds
// the region's texels.
TEST_F(HwTexturePixelBufferTest, SubImagesAndRowsFromAnUnpackBufferAreBlittedWithTheirTexels) {
  struct Row {
    const char* name;
    GLenum target;
    GLenum format;
    CilBltBox box;
    std::vector<uint8_t> texels;  // of the box, row after row
  };
  const Row rows[] = {
      {"copied by the chip", GL_TEXTURE_2D, GL_RGBA, {1, 2, 3, 4, 0, 1},
       {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16}},
      // Rows of 6 bytes start 8 bytes apart with the alignment of 4.
      {"three bytes a pixel", GL_TEXTURE_2D, GL_RGB, {1, 2, 3, 4, 0, 1},
       {1, 2, 3, 0xFF, 4, 5, 6, 0xFF, 9, 10, 11, 0xFF, 12, 13, 14, 0xFF}},
      {"red and blue exchanged", GL_TEXTURE_2D, GL_BGRA, {1, 2, 3, 4, 0, 1},
       {3, 2, 1, 4, 7, 6, 5, 8, 11, 10, 9, 12, 15, 14, 13, 16}},
      {"a cube face", GL_TEXTURE_CUBE_MAP, GL_RGB, {1, 2, 3, 4, 0, 1},
       {1, 2, 3, 0xFF, 4, 5, 6, 0xFF, 9, 10, 11, 0xFF, 12, 13, 14, 0xFF}},
      // A one-dimensional level: a whole row of four.
      {"a row", GL_TEXTURE_1D, GL_RGB, {0, 0, 4, 1, 0, 1},
       {1, 2, 3, 0xFF, 4, 5, 6, 0xFF, 7, 8, 9, 0xFF, 10, 11, 12, 0xFF}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    TextureObject* t = makeTexture(row.target);
    glBindBuffer(GL_PIXEL_UNPACK_BUFFER, 0);
    const bool cube = row.target == GL_TEXTURE_CUBE_MAP;
    if (row.target == GL_TEXTURE_1D)
      glTexImage1D(GL_TEXTURE_1D, 0, GL_RGBA8, 4, 0, GL_RGBA, GL_UNSIGNED_BYTE, kEarlier.data());
    for (GLenum image = cube ? GL_TEXTURE_CUBE_MAP_POSITIVE_X : GL_TEXTURE_2D;
         row.target != GL_TEXTURE_1D && image <= (cube ? GL_TEXTURE_CUBE_MAP_NEGATIVE_Z : GL_TEXTURE_2D); ++image)
      glTexImage2D(image, 0, GL_RGBA8, 4, 4, 0, GL_RGBA, GL_UNSIGNED_BYTE, kEarlier.data());
    HwTexture* h = hwTextureOf(t);
    ASSERT_NE(h, nullptr);
    ASSERT_NE(h->resource, nullptr);
    ASSERT_EQ(h->validLevels, 1u);
    HwBuffer* buffer = unpackBuffer(8);
    ASSERT_NE(buffer, nullptr);
    const std::vector<uint8_t> before = bufferBytes(buffer);
    gBlits.clear();
    gRecordBlits = true;
    if (row.target == GL_TEXTURE_1D)
      glTexImage1D(GL_TEXTURE_1D, 0, GL_RGBA8, 4, 0, row.format, GL_UNSIGNED_BYTE, reinterpret_cast<void*>(8));
    else
      glTexSubImage2D(cube ? GL_TEXTURE_CUBE_MAP_POSITIVE_Y : GL_TEXTURE_2D, 0, 1, 2, 2, 2, row.format,
                      GL_UNSIGNED_BYTE, reinterpret_cast<void*>(8));
    gRecordBlits = false;
    EXPECT_EQ(error(), 0u);
    EXPECT_EQ(h->validLevels, 1u);
    EXPECT_EQ(t->pendingUnpackBuffer, 0u);
    // Blits out of the texture (a read-back of the level) do not count.
    std::vector<BlitRecord> into;
    for (const BlitRecord& b : gBlits)
      if (b.target == h->resource->resource) into.push_back(b);
    ASSERT_EQ(into.size(), 1u);
    EXPECT_EQ(into[0].subresource, cube ? 2u : 0u);
    EXPECT_EQ(std::memcmp(&into[0].targetBox, &row.box, sizeof row.box), 0);
    EXPECT_EQ(into[0].texels, row.texels);
    EXPECT_EQ(bufferBytes(buffer), before);
  }
}

TEST_F(HwTexturePixelBufferTest, AFaceGivenBeforeTheCubeHasAResourceIsKeptUntilTheUpload) {
  TextureObject* t = makeTexture(GL_TEXTURE_CUBE_MAP);
  HwBuffer* buffer = unpackBuffer(16);
  ASSERT_NE(buffer, nullptr);
  const std::vector<uint8_t> before = bufferBytes(buffer);
  glTexImage2D(GL_TEXTURE_CUBE_MAP_POSITIVE_Y, 0, GL_RGBA8, 4, 4, 0, GL_RGB, GL_UNSIGNED_BYTE,
               reinterpret_cast<void*>(16));
  EXPECT_EQ(error(), 0u);
  HwTexture* h = hwTextureOf(t);
  ASSERT_NE(h, nullptr);
  EXPECT_EQ(h->resource, nullptr);
  EXPECT_EQ(h->validLevels, 0u);
  EXPECT_EQ(t->storedLevels & 1u, 1u);
  EXPECT_EQ(t->pendingUnpackBuffer, 0u);
  EXPECT_EQ(std::vector<uint8_t>(t->levels[2][0].storage, t->levels[2][0].storage + 64), kFromRgb);
  glBindBuffer(GL_PIXEL_UNPACK_BUFFER, 0);
  for (GLenum face : {GL_TEXTURE_CUBE_MAP_POSITIVE_X, GL_TEXTURE_CUBE_MAP_NEGATIVE_X, GL_TEXTURE_CUBE_MAP_NEGATIVE_Y,
                      GL_TEXTURE_CUBE_MAP_POSITIVE_Z, GL_TEXTURE_CUBE_MAP_NEGATIVE_Z})
    glTexImage2D(face, 0, GL_RGBA8, 4, 4, 0, GL_RGBA, GL_UNSIGNED_BYTE, kEarlier.data());
  gBlits.clear();
  gRecordBlits = true;
  ASSERT_NE(hwPrepareTextureForDraw(gc_, t), nullptr);
  gRecordBlits = false;
  EXPECT_EQ(error(), 0u);
  ASSERT_NE(h->resource, nullptr);
  EXPECT_EQ(h->validLevels, 1u);
  // The six faces go up from their client copies, face +Y with the
  // converted texels.
  ASSERT_EQ(gBlits.size(), 6u);
  for (uint32_t face = 0; face < 6; ++face) {
    SCOPED_TRACE(face);
    EXPECT_EQ(gBlits[face].target, h->resource->resource);
    EXPECT_EQ(gBlits[face].subresource, face);
    EXPECT_EQ(gBlits[face].texels, face == 2 ? kFromRgb : kEarlier);
  }
  EXPECT_EQ(bufferBytes(buffer), before);
}

// The back end fills one layer a level: every layer of a one-dimensional
// array comes from the buffer.
TEST_F(HwTexturePixelBufferTest, EveryLayerOfAOneDimensionalArrayComesFromTheBuffer) {
  struct Row {
    const char* name;
    GLenum format;
    std::vector<uint8_t> layers[2];
  };
  const Row rows[] = {
      {"four bytes a pixel", GL_RGBA,
       {{1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16},
        {17, 18, 19, 20, 21, 22, 23, 24, 25, 26, 27, 28, 29, 30, 31, 32}}},
      {"three bytes a pixel", GL_RGB,
       {{1, 2, 3, 0xFF, 4, 5, 6, 0xFF, 7, 8, 9, 0xFF, 10, 11, 12, 0xFF},
        {13, 14, 15, 0xFF, 16, 17, 18, 0xFF, 19, 20, 21, 0xFF, 22, 23, 24, 0xFF}}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    TextureObject* t = makeTexture(GL_TEXTURE_1D_ARRAY);
    HwBuffer* buffer = unpackBuffer(16);
    ASSERT_NE(buffer, nullptr);
    const std::vector<uint8_t> before = bufferBytes(buffer);
    gBlits.clear();
    gRecordBlits = true;
    glTexImage2D(GL_TEXTURE_1D_ARRAY, 0, GL_RGBA8, 4, 2, 0, row.format, GL_UNSIGNED_BYTE,
                 reinterpret_cast<void*>(16));
    gRecordBlits = false;
    EXPECT_EQ(error(), 0u);
    HwTexture* h = hwTextureOf(t);
    ASSERT_NE(h, nullptr);
    ASSERT_NE(h->resource, nullptr);
    EXPECT_EQ(h->validLevels, 1u);
    std::vector<BlitRecord> into;
    for (const BlitRecord& b : gBlits)
      if (b.target == h->resource->resource) into.push_back(b);
    ASSERT_EQ(into.size(), 2u);
    for (uint32_t layer = 0; layer < 2; ++layer) {
      SCOPED_TRACE(layer);
      EXPECT_EQ(into[layer].subresource, layer);
      EXPECT_EQ(into[layer].texels, row.layers[layer]);
    }
    EXPECT_EQ(bufferBytes(buffer), before);
  }
}

TEST_F(HwTexturePixelBufferTest, AFailedLockOrAllocationReportsOutOfMemoryWithoutAValidLevel) {
  // A first texture grows the name table's arrays for good.
  GLuint first = 0;
  glGenTextures(1, &first);
  glBindTexture(GL_TEXTURE_2D, first);
  glDeleteTextures(1, &first);
  HwBuffer* buffer = unpackBuffer(16);
  ASSERT_NE(buffer, nullptr);
  const std::vector<uint8_t> before = bufferBytes(buffer);
  // The level is on the chip already and is given again from the buffer.
  auto defined = [&](GLuint* name) {
    glGenTextures(1, name);
    glBindTexture(GL_TEXTURE_2D, *name);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    TextureObject* t = gcBoundTexture(gc_, kTexture2D);
    glBindBuffer(GL_PIXEL_UNPACK_BUFFER, 0);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, 4, 4, 0, GL_RGBA, GL_UNSIGNED_BYTE, kEarlier.data());
    glBindBuffer(GL_PIXEL_UNPACK_BUFFER, bufferName_);
    EXPECT_EQ(hwTextureOf(t)->validLevels, 1u);
    return t;
  };
  // Locks of the buffer fail: for the chip's copy and for the conversion.
  for (GLenum format : {GL_RGBA, GL_RGB}) {
    SCOPED_TRACE(format);
    const int live = gLiveBlocks;
    GLuint name = 0;
    TextureObject* t = defined(&name);
    gFailBufferLocks = true;
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, 4, 4, 0, format, GL_UNSIGNED_BYTE, reinterpret_cast<void*>(16));
    gFailBufferLocks = false;
    EXPECT_EQ(error(), uint32_t(GL_OUT_OF_MEMORY));
    EXPECT_EQ(hwTextureOf(t)->validLevels & 1u, 0u);
    EXPECT_EQ(t->pendingUnpackBuffer, 0u);
    glDeleteTextures(1, &name);
    EXPECT_EQ(gLiveBlocks, live);
  }
  // The n-th allocation fails, for every n until the level is filled.
  bool filled = false;
  for (int n = 0; n < 8 && !filled; ++n) {
    SCOPED_TRACE(n);
    const int live = gLiveBlocks;
    GLuint name = 0;
    TextureObject* t = defined(&name);
    gc_->services.calloc = limitedCalloc;
    gCallocsLeft = n;
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, 4, 4, 0, GL_RGB, GL_UNSIGNED_BYTE, reinterpret_cast<void*>(16));
    gCallocsLeft = -1;
    gc_->services.calloc = countingCalloc;
    HwTexture* h = hwTextureOf(t);
    if (h->validLevels & 1u) {
      filled = true;
      EXPECT_EQ(error(), 0u);
      EXPECT_GE(n, 2) << "the conversion's image and the staging resource";
      runChip();
      EXPECT_EQ(videoBytes(h->resource->resource, 0, 64), kFromRgb);
    } else {
      EXPECT_EQ(error(), uint32_t(GL_OUT_OF_MEMORY));
    }
    glDeleteTextures(1, &name);
    EXPECT_EQ(gLiveBlocks, live);
  }
  EXPECT_TRUE(filled);
  EXPECT_EQ(bufferBytes(buffer), before);

  // Nothing to fill: a texture without a resource, a level out of range.
  GLuint name = 0;
  TextureObject* t = defined(&name);
  EXPECT_FALSE(hwUploadLevelFromPixelBuffer(gc_, 40, t, nullptr, 0));
  EXPECT_FALSE(hwUploadLevelFromPixelBuffer(gc_, 0, t, nullptr, 6));
  TextureObject* bare = makeTexture(GL_TEXTURE_2D);
  EXPECT_FALSE(hwUploadLevelFromPixelBuffer(gc_, 0, bare, nullptr, 0));
  glDeleteTextures(1, &name);
}

}  // namespace
}  // namespace zticd_test
