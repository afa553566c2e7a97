// Support of the readback, buffer-texture and drawable-image tests: buffer
// stores kept by a recording back end, back-end texture-image slots that
// record what they were told, and level records seeded with literal bytes
// the way glTexImage leaves them.
#pragma once

#include <map>
#include <vector>

#include "texture_test_support.h"
#include "globjects/buffer_objects.h"
#include "pixel/texture_formats.h"

namespace zticd_test {

using zticd::glGenBuffers;
using zticd::glBindBuffer;
using zticd::glBufferData;
using zticd::glDeleteBuffers;
using zticd::glMapBuffer;
using zticd::glUnmapBuffer;
using zticd::glPixelStorei;
using zticd::glGetTexImage;
using zticd::glGetCompressedTexImage;
using zticd::glTexBufferARB;
using zticd::glLineWidth;

// What the back end's image and buffer slots were told.
struct ImageBackEnd {
  std::map<const zticd::BufferObject*, std::vector<uint8_t>> stores;
  int updates = 0;
  int lastUpdateLevel = -1;
  std::vector<int32_t> texBufferCalls;  // attach flags in call order
  int bindImages = 0;
  int releaseImages = 0;
  std::vector<const zticd::TextureObject*> released;  // releaseTexImage's textures in call order
  zticd::DrawableDevice* lastDrawable = nullptr;
  zticd::DrawableBuffer* lastRecord = nullptr;
  zticd::TextureObject* lastTexture = nullptr;
};
inline ImageBackEnd gImages;

inline uint8_t storeData(zticd::GlContext*, zticd::BufferObject* b, uint32_t, const void* data) {
  auto& s = gImages.stores[b];
  s.assign(static_cast<size_t>(b->size), 0);
  if (data) std::memcpy(s.data(), data, s.size());
  return 1;
}
inline uint8_t storeSubData(zticd::GlContext*, zticd::BufferObject* b, uint32_t, int32_t offset, int32_t size,
                            const void* data) {
  auto& s = gImages.stores[b];
  EXPECT_LE(static_cast<size_t>(offset) + static_cast<size_t>(size), s.size()) << "write past the store";
  if (static_cast<size_t>(offset) + static_cast<size_t>(size) <= s.size()) std::memcpy(s.data() + offset, data, size);
  return 1;
}
inline void readSubData(zticd::GlContext*, zticd::BufferObject* b, int32_t offset, int32_t size, void* data) {
  auto& s = gImages.stores[b];
  EXPECT_LE(static_cast<size_t>(offset) + static_cast<size_t>(size), s.size()) << "read past the store";
  if (static_cast<size_t>(offset) + static_cast<size_t>(size) <= s.size()) std::memcpy(data, s.data() + offset, size);
}
inline void* mapStore(zticd::GlContext*, zticd::BufferObject* b) { return gImages.stores[b].data(); }
inline uint8_t unmapStore(zticd::GlContext*, zticd::BufferObject*) { return 1; }
inline void dropStore(zticd::GlContext*, zticd::BufferObject* b) { gImages.stores.erase(b); }
inline void recordUpdate(zticd::GlContext*, zticd::TextureObject*, int32_t level) {
  ++gImages.updates;
  gImages.lastUpdateLevel = level;
}
inline void recordTexBuffer(zticd::GlContext*, zticd::TextureObject* t, int32_t attach) {
  gImages.texBufferCalls.push_back(attach);
  gImages.lastTexture = t;
}
inline int32_t recordBindImage(zticd::GlContext*, zticd::DrawableDevice* d, zticd::DrawableBuffer* r,
                               zticd::TextureObject* t) {
  ++gImages.bindImages;
  gImages.lastDrawable = d;
  gImages.lastRecord = r;
  gImages.lastTexture = t;
  return 1;
}
inline int32_t recordReleaseImage(zticd::GlContext*, zticd::TextureObject* t) {
  ++gImages.releaseImages;
  gImages.released.push_back(t);
  gImages.lastTexture = t;
  return 1;
}

class TextureImageTest : public TextureTest {
 protected:
  void SetUp() override {
    TextureTest::SetUp();
    gImages = ImageBackEnd{};
    zticd::HwFunctionTable& hw = gc_->hw;
    hw.bufferData = storeData;
    hw.bufferSubData = storeSubData;
    hw.getBufferSubData = readSubData;
    hw.mapBuffer = mapStore;
    hw.unmapBuffer = unmapStore;
    hw.deleteBuffer = dropStore;
    hw.texImageUpdate = recordUpdate;
    hw.texBuffer = recordTexBuffer;
    hw.bindTexImage = recordBindImage;
    hw.releaseTexImage = recordReleaseImage;
    gc_->limits.maxTextureLevels = 13;
  }

  // A 2D-style level of the RGBA8 record (id 69) holding `bytes`.
  void seedRgba8(zticd::TextureObject* t, int face, int level, int32_t w, int32_t h,
                 const std::vector<uint8_t>& bytes, int32_t layers = 1) {
    setLevel(t, face, level, w, h);
    zticd::TextureLevel& l = t->levels[face][level];
    l.formatInfo = &zticd::textureFormatTable[69];
    l.baseFormat = GL_RGBA;
    l.layerCount = layers;
    l.storageSize = w * h * 4;
    seedStorage(l, bytes);
  }
  void seedStorage(zticd::TextureLevel& l, const std::vector<uint8_t>& bytes) {
    l.storage = static_cast<uint8_t*>(gc_->services.alloc(gc_, static_cast<uint32_t>(bytes.size())));
    ASSERT_NE(l.storage, nullptr);
    std::memcpy(l.storage, bytes.data(), bytes.size());
  }
  // A buffer object of `size` bytes bound to target, its store filled with
  // `fill`.
  GLuint makeBuffer(GLenum target, int32_t size, uint8_t fill = 0) {
    GLuint name = 0;
    glGenBuffers(1, &name);
    glBindBuffer(target, name);
    std::vector<uint8_t> data(static_cast<size_t>(size), fill);
    glBufferData(target, size, data.data(), GL_STATIC_DRAW);
    return name;
  }
  zticd::BufferObject* bufferObject(GLuint name) const {
    return static_cast<zticd::BufferObject*>(zticd::gcNameTableLookup(gc_->names[zticd::kNamesBuffers], name));
  }
  std::vector<uint8_t>& store(GLuint name) { return gImages.stores[bufferObject(name)]; }
};

}  // namespace zticd_test
