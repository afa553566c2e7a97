// Support of the texture tests: a context made current on the test's
// thread, back-end texture slots that record what they are told, and
// helpers that read the unit change bits and fill level records the way the
// image paths will.
#pragma once

#include <GL/gl.h>
#include <GL/glext.h>

#include <atomic>
#include <cstring>

#include "bridges/opengl/context/gc_test_support.h"
#include "glcore/name_table.h"
#include "globjects/stub_globject_neighbours.h"
#include "globjects/texture_objects.h"

namespace zticd_test {

// The driver's client entry stubs, ahead of the system header's functions.
using zticd::glGenTextures;
using zticd::glDeleteTextures;
using zticd::glIsTexture;
using zticd::glBindTexture;
using zticd::glActiveTexture;
using zticd::glClientActiveTexture;
using zticd::glPrioritizeTextures;
using zticd::glAreTexturesResident;
using zticd::glGetIntegerv;
using zticd::glGetFloatv;
using zticd::glTexParameterf;
using zticd::glTexParameterfv;
using zticd::glTexParameteri;
using zticd::glTexParameteriv;
using zticd::glTexParameterIiv;
using zticd::glTexParameterIuiv;
using zticd::glGetTexParameterfv;
using zticd::glGetTexParameteriv;
using zticd::glGetTexParameterIiv;
using zticd::glGetTexParameterIuiv;
using zticd::glGetTexLevelParameterfv;
using zticd::glGetTexLevelParameteriv;
using zticd::glTexEnvf;
using zticd::glTexEnvfv;
using zticd::glTexEnvi;
using zticd::glTexEnviv;
using zticd::glGetTexEnvfv;
using zticd::glGetTexEnviv;
using zticd::glTexGend;
using zticd::glTexGendv;
using zticd::glTexGenf;
using zticd::glTexGenfv;
using zticd::glTexGeni;
using zticd::glTexGeniv;
using zticd::glGetTexGendv;
using zticd::glGetTexGenfv;
using zticd::glGetTexGeniv;
using zticd::glPushAttrib;
using zticd::glPopAttrib;
using zticd::glTranslatef;
using zticd::glLoadIdentity;
using zticd::glMatrixMode;

// What the back end's texture slots were told.
struct BackEndRecord {
  std::atomic<int> binds{0};
  std::atomic<int> releases{0};
  std::atomic<int> validates{0};
  std::atomic<int> residencyQueries{0};
  std::atomic<int> activeUnitCalls{0};
  std::atomic<uint32_t> lastActiveUnit{0xFFFFFFFFu};
  zticd::TextureObject* lastBound = nullptr;
  bool resident = true;
};
inline BackEndRecord gBackEnd;

inline void recordBind(zticd::GlContext*, zticd::TextureObject* t) {
  ++gBackEnd.binds;
  gBackEnd.lastBound = t;
}
inline void recordRelease(zticd::GlContext*, zticd::TextureObject*) { ++gBackEnd.releases; }
inline void recordValidate(zticd::GlContext*, zticd::TextureObject*) { ++gBackEnd.validates; }
inline int32_t answerResidency(zticd::GlContext*, zticd::TextureObject* t) {
  ++gBackEnd.residencyQueries;
  // A texture named 13 is never resident; the others follow the switch.
  return t->name == 13 ? 0 : (gBackEnd.resident ? 1 : 0);
}
inline void recordActiveUnit(zticd::GlContext*, uint32_t unit) {
  ++gBackEnd.activeUnitCalls;
  gBackEnd.lastActiveUnit = unit;
}

class TextureTest : public GlContextTest {
 protected:
  void SetUp() override {
    GlContextTest::SetUp();
    gBackEnd.binds = gBackEnd.releases = gBackEnd.validates = gBackEnd.residencyQueries = 0;
    gBackEnd.activeUnitCalls = 0;
    gBackEnd.lastBound = nullptr;
    gBackEnd.resident = true;
    zticd::gcStandInNeighbours = {};
    gc_ = makeContext();
    ASSERT_NE(gc_, nullptr);
  }

  // A context made current on this thread with the recording back end.
  zticd::GlContext* makeContext() {
    zticd::GlContext* gc = create();
    if (!gc) return nullptr;
    EXPECT_EQ(bindAndMakeCurrent(gc), 1);
    recordingBackEnd(gc);
    gc->errorLatch = 0;
    std::memset(&gc->dirty, 0, sizeof gc->dirty);
    return gc;
  }
  static void recordingBackEnd(zticd::GlContext* gc) {
    gc->hw.bindTexture = recordBind;
    gc->hw.releaseTexture = recordRelease;
    gc->hw.validateTexture = recordValidate;
    gc->hw.getTexParameter = answerResidency;
    gc->hw.activeTextureChanged = recordActiveUnit;
  }
  void makeCurrent(zticd::GlContext* gc) { ztCurrentTeb.glContext = gc; }

  uint32_t takeError(zticd::GlContext* gc = nullptr) {
    if (!gc) gc = gc_;
    const uint32_t e = gc->errorLatch;
    gc->errorLatch = 0;
    return e;
  }
  void clearDirty(zticd::GlContext* gc = nullptr) { std::memset(&(gc ? gc : gc_)->dirty, 0, sizeof gc_->dirty); }
  // The 64 change bits of a unit.
  uint64_t unitBits(uint32_t unit, zticd::GlContext* gc = nullptr) const {
    const zticd::GlContext* c = gc ? gc : gc_;
    return uint64_t{c->dirty.gl.unitWords[unit][0]} | (uint64_t{c->dirty.gl.unitWords[unit][1]} << 32);
  }
  zticd::TextureObject* object(uint32_t name, zticd::GlContext* gc = nullptr) const {
    return static_cast<zticd::TextureObject*>(
        zticd::gcNameTableLookup((gc ? gc : gc_)->names[zticd::kNamesTextures], name));
  }
  zticd::TextureObject* bound(uint32_t unit, int kind, zticd::GlContext* gc = nullptr) const {
    return (gc ? gc : gc_)->textureBindings[unit].objects[kind];
  }
  const zticd::TextureParams& slot(uint32_t unit, int kind) const { return gc_->textureUnits[unit].slots[kind].params; }
  // A pending immediate batch: the flush stand-in ends it, so a batch still
  // open afterwards means nothing flushed.
  void openBatch() { gc_->batch.DeferredMode = zticd::kDeferredImmediateOpen; }
  bool batchOpen() const { return gc_->batch.DeferredMode != zticd::kDeferredNone; }
  void enterBegin() { gc_->batch.DeferredMode = zticd::kDeferredInBegin; }
  void leaveBegin() { gc_->batch.DeferredMode = zticd::kDeferredNone; }

  // An image record as the image paths fill it: sizes without border, the
  // floor(log2) of each, one layer.
  static void setLevel(zticd::TextureObject* t, int face, int level, int32_t w, int32_t h, int32_t d = 1,
                       uint32_t internalFormat = GL_RGBA8, int32_t border = 0) {
    zticd::TextureLevel& l = t->levels[face][level];
    l.innerWidth = w;
    l.innerHeight = h;
    l.innerDepth = d;
    l.width = w + 2 * border;
    l.height = h + 2 * border;
    l.depth = d;
    l.border = border;
    l.internalFormat = internalFormat;
    l.layerCount = 1;
    auto lg = [](int32_t v) {
      int32_t r = 0;
      while (v > 1) v >>= 1, ++r;
      return r;
    };
    l.log2Width = lg(w);
    l.log2Height = lg(h);
    l.log2Depth = lg(d);
    t->flags &= ~(zticd::kTextureCompletenessKnown | zticd::kTextureComplete);
  }

  zticd::GlContext* gc_ = nullptr;
};

}  // namespace zticd_test
