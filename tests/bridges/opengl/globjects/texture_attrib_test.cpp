// The texture group of the attribute stack and of the context copy: saved
// names are bound again, a pop writes the saved parameters back (also into a
// texture deleted and created again under the same name), the unit records
// come back, and the GL_TEXTURE_BUFFER binding is rebound when it differs.
#include "texture_test_support.h"
#include "glcore/client_attrib_stack.h"
#include "globjects/buffer_objects.h"

namespace zticd_test {
namespace {

using namespace zticd;

TEST_F(TextureTest, APopRebindsTheSavedNamesAndRestoresTheUnitRecords) {
  glBindTexture(GL_TEXTURE_2D, 1);
  glActiveTexture(GL_TEXTURE3);
  glBindTexture(GL_TEXTURE_CUBE_MAP, 2);
  glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_ADD);
  glTexParameteri(GL_TEXTURE_CUBE_MAP, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
  glActiveTexture(GL_TEXTURE9);
  glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_DECAL);
  glPushAttrib(GL_TEXTURE_BIT);

  glBindTexture(GL_TEXTURE_2D, 5);  // unit 9
  glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_BLEND);
  glActiveTexture(GL_TEXTURE3);
  glBindTexture(GL_TEXTURE_CUBE_MAP, 0);
  glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_REPLACE);
  glActiveTexture(GL_TEXTURE0);
  glBindTexture(GL_TEXTURE_2D, 6);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP);
  glBindTexture(GL_TEXTURE_2D, 0);
  glBindTexture(GL_TEXTURE_2D, 1);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
  glBindTexture(GL_TEXTURE_2D, 6);
  clearDirty();
  gBackEnd.activeUnitCalls = 0;

  glPopAttrib();
  EXPECT_EQ(takeError(), 0u);
  EXPECT_EQ(gc_->activeTextureUnit, 9u);
  EXPECT_EQ(gBackEnd.activeUnitCalls, 1);
  EXPECT_EQ(gBackEnd.lastActiveUnit, 9u);
  EXPECT_EQ(bound(0, 1), object(1));
  EXPECT_EQ(bound(3, 3), object(2));
  EXPECT_EQ(gc_->textureUnits[3].slots[3].boundName, 2u);
  EXPECT_EQ(gc_->textureUnits[3].envMode, static_cast<uint32_t>(GL_ADD));
  // The saved parameters are written back into the bound object.
  EXPECT_EQ(object(1)->params.magFilter, static_cast<uint32_t>(GL_LINEAR));
  EXPECT_EQ(slot(0, 1).magFilter, static_cast<uint32_t>(GL_LINEAR));
  EXPECT_EQ(slot(3, 3).minFilter, static_cast<uint32_t>(GL_LINEAR));
  // Units 8 to 47 keep their records and bindings.
  EXPECT_EQ(bound(9, 1), object(5));
  EXPECT_EQ(gc_->textureUnits[9].envMode, static_cast<uint32_t>(GL_BLEND));
  EXPECT_EQ(gc_->textureUnits[9].slots[1].boundName, 5u);
  // The references follow the bindings.
  EXPECT_EQ(object(1)->refCount, 1);
  EXPECT_EQ(object(6)->refCount, 0);
  EXPECT_EQ(object(2)->refCount, 1);
  for (uint32_t u = 0; u < 8; ++u) EXPECT_EQ(unitBits(u) & 0x3FFFFFFFFFFF6ull, 0x3FFFFFFFFFFF6ull) << u;
  EXPECT_EQ(unitBits(9), 0u);
}

TEST_F(TextureTest, APopWritesTheSavedParametersIntoATextureCreatedAgainUnderTheName) {
  glBindTexture(GL_TEXTURE_2D, 7);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
  glTexParameterf(GL_TEXTURE_2D, GL_TEXTURE_MAX_ANISOTROPY_EXT, 2.0f);
  glPushAttrib(GL_TEXTURE_BIT);
  const GLuint name = 7;
  glDeleteTextures(1, &name);
  glBindTexture(GL_TEXTURE_2D, 7);  // a new object under the old name
  TextureObject* fresh = object(7);
  EXPECT_EQ(fresh->params.minFilter, 0x2702u);
  glBindTexture(GL_TEXTURE_2D, 0);
  glPopAttrib();
  EXPECT_EQ(bound(0, 1), fresh);
  EXPECT_EQ(fresh->params.minFilter, static_cast<uint32_t>(GL_NEAREST));
  EXPECT_EQ(fresh->params.maxAnisotropy, 2.0f);
  EXPECT_EQ(fresh->refCount, 1);

  // A name that now names an object of another target cannot be bound
  // again: the binding and the unit's slot stay with the object bound.
  glPushAttrib(GL_TEXTURE_BIT);
  glDeleteTextures(1, &name);
  glBindTexture(GL_TEXTURE_3D, 7);
  glPopAttrib();
  EXPECT_EQ(takeError(), static_cast<uint32_t>(GL_INVALID_OPERATION));
  EXPECT_EQ(bound(0, 1), &gc_->defaultTextures[1]);
  EXPECT_EQ(gc_->textureUnits[0].slots[1].boundName, 0u);
}

TEST_F(TextureTest, APopRebindsADifferingTextureBufferBinding) {
  static int bufferBinds;
  bufferBinds = 0;
  gc_->hw.bindBuffer = [](zticd::GlContext*, zticd::BufferObject*, uint32_t) { ++bufferBinds; };
  zticd::gcBindBufferObject(gc_, 5, 4);
  ASSERT_EQ(bufferBinds, 1);
  glPushAttrib(GL_TEXTURE_BIT);
  glPopAttrib();
  EXPECT_EQ(bufferBinds, 1);  // the same binding: no rebind
  glPushAttrib(GL_TEXTURE_BIT);
  zticd::gcBindBufferObject(gc_, 5, 9);
  glPopAttrib();
  EXPECT_EQ(bufferBinds, 3);
  EXPECT_EQ(gc_->textureBufferBinding, 4u);
  ASSERT_NE(gc_->bufferObjects.bindings[5].object, nullptr);
  EXPECT_EQ(gc_->bufferObjects.bindings[5].object->name, 4u);
  // Another group leaves the texture state alone.
  glPushAttrib(GL_CURRENT_BIT);
  glBindTexture(GL_TEXTURE_2D, 3);
  glPopAttrib();
  EXPECT_EQ(bound(0, 1), object(3));
}

TEST_F(TextureTest, AContextCopyBindsTheSourceNamesAndTakesAllUnitRecords) {
  GlContext* source = makeContext();
  ASSERT_NE(source, nullptr);
  ASSERT_EQ(source->procs.shareLists(source, gc_), 1);
  makeCurrent(source);
  glBindTexture(GL_TEXTURE_2D, 1);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
  glActiveTexture(GL_TEXTURE20);
  glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_COMBINE);
  glBindTexture(GL_TEXTURE_2D, 2);  // unit 20: not rebound by a copy
  zticd::gcBindBufferObject(source, 5, 8);
  makeCurrent(gc_);
  glBindTexture(GL_TEXTURE_2D, 1);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);  // the object's own value
  glBindTexture(GL_TEXTURE_2D, 3);
  static int bufferBinds;
  bufferBinds = 0;
  gc_->hw.bindBuffer = [](zticd::GlContext*, zticd::BufferObject*, uint32_t) { ++bufferBinds; };

  ASSERT_EQ(gc_->procs.copyContextState(gc_, source, GL_TEXTURE_BIT), 1);
  EXPECT_EQ(bound(0, 1), object(1));
  EXPECT_EQ(object(1)->refCount, 2);
  EXPECT_EQ(object(3)->refCount, 0);
  EXPECT_EQ(object(1)->params.minFilter, static_cast<uint32_t>(GL_NEAREST));  // not written
  EXPECT_EQ(slot(0, 1).minFilter, static_cast<uint32_t>(GL_NEAREST));
  EXPECT_EQ(gc_->activeTextureUnit, 20u);
  EXPECT_EQ(gc_->textureUnits[20].envMode, static_cast<uint32_t>(GL_COMBINE));
  // Unit 20's binding is the receiver's own; its slot names what it binds.
  EXPECT_EQ(bound(20, 1), &gc_->defaultTextures[1]);
  EXPECT_EQ(gc_->textureUnits[20].slots[1].boundName, 0u);
  EXPECT_EQ(gc_->textureBufferBinding, 8u);
  EXPECT_EQ(bufferBinds, 0);  // a copy takes the word, it binds nothing
  makeCurrent(gc_);
}

}  // namespace
}  // namespace zticd_test
