// Calls a careless program makes, through the GL entry points on a window of
// the adapter the process opened over the built kernel driver: each refused
// call latches the error GL gives it and leaves the object it names as it
// was; the neighbouring calls that GL accepts go through.
#include <gtest/gtest.h>

#include <GL/gl.h>
#include <GL/glext.h>

#include <cstdint>
#include <vector>

#include "dispatch/gl_entry_decls.h"
#include "icd/icd_context.h"
#include "bridges/opengl/hw/hw_window_context_fixture.h"

namespace zticd {
namespace {

using GlRefusals = zticd_test::HwWindowContextTest;

// Renderbuffer storage: nothing bound, or a negative sample count, is
// refused and no renderbuffer takes a size; a size below 1 does nothing.
TEST_F(GlRefusals, RenderbufferStorageWithNothingBoundOrNegativeSamplesIsRefused) {
  // One call and its outcome. Because samples doubles as the choice of entry point, -100 has to
  // stay distinct from -1 and INT32_MIN, which are real arguments for the multisample call.
  struct Row {
    const char* what;
    bool bound;
    GLsizei samples;  // -100: glRenderbufferStorage
    GLsizei width, height;
    GLenum error;
    GLint width_after;
  };
  const Row rows[] = {
      {"nothing bound", false, -100, 16, 8, GL_INVALID_OPERATION, 0},
      {"nothing bound, multisample", false, 0, 16, 8, GL_INVALID_OPERATION, 0},
      {"samples -1", true, -1, 16, 8, GL_INVALID_VALUE, 0},
      {"samples INT_MIN", true, INT32_MIN, 16, 8, GL_INVALID_VALUE, 0},
      {"width -1 does nothing", true, -100, -1, 8, GL_NO_ERROR, 0},
      {"16 x 8", true, -100, 16, 8, GL_NO_ERROR, 16},
      {"16 x 8, no samples", true, 0, 16, 8, GL_NO_ERROR, 16},
  };
  // A new renderbuffer per row starts with width 0, so an expected width of 0 means the call
  // stored nothing, not that an earlier row's size was overwritten.
  for (const Row& r : rows) {
    SCOPED_TRACE(r.what);
    GLuint renderbuffer = 0;
    glGenRenderbuffers(1, &renderbuffer);
    // In the unbound rows the generated name stays aside while 0 is bound, so the storage call has
    // no object to work on although a name exists.
    glBindRenderbuffer(GL_RENDERBUFFER, r.bound ? renderbuffer : 0);
    if (r.samples == -100)
      glRenderbufferStorage(GL_RENDERBUFFER, GL_RGBA8, r.width, r.height);
    else
      glRenderbufferStorageMultisample(GL_RENDERBUFFER, r.samples, GL_RGBA8, r.width, r.height);
    // Reading the error also clears it: after a refused row the check at the end of the loop body
    // expects GL_NO_ERROR with no other reset between.
    EXPECT_EQ(latched(), r.error);
    // The default renderbuffer never takes storage.
    EXPECT_EQ(gc_->framebuffers.renderbuffer->name == 0 ? gc_->framebuffers.renderbuffer->width : 0, 0);
    // The width query answers for the bound renderbuffer, so the unbound rows must bind theirs
    // here, after the call under test. Binding earlier would give that call a target.
    glBindRenderbuffer(GL_RENDERBUFFER, renderbuffer);
    // Starts at -1 so that a query that writes nothing cannot pass for the expected 0.
    GLint width = -1;
    glGetRenderbufferParameteriv(GL_RENDERBUFFER, GL_RENDERBUFFER_WIDTH, &width);
    EXPECT_EQ(width, r.width_after);
    glBindRenderbuffer(GL_RENDERBUFFER, 0);
    glDeleteRenderbuffers(1, &renderbuffer);
    EXPECT_EQ(latched(), static_cast<GLenum>(GL_NO_ERROR));
  }
}

// glFramebufferTextureLayer: a layer at or past the largest array (512
// layers) or the largest 3D texture (8192 slices) is GL_INVALID_VALUE and
// the attachment point stays empty.
TEST_F(GlRefusals, TextureLayersPastTheLimitsAreRefused) {
  // The error also settles the attachment check: GL_NO_ERROR expects a texture attached, another
  // value expects an empty attachment point.
  struct Row {
    const char* what;
    GLenum target;
    GLint layer;
    GLenum error;
  };
  // The limits are pinned from both sides: 511 passes and 512 fails for arrays, 8191 passes and
  // 8192 fails for 3D. The images made below have only 4 layers, so the accepted 511 and 8191 show
  // that the layer is measured against the limit and not against the image's own depth.
  const Row rows[] = {
      {"array layer 3", GL_TEXTURE_2D_ARRAY, 3, GL_NO_ERROR},
      {"array layer 511", GL_TEXTURE_2D_ARRAY, 511, GL_NO_ERROR},
      {"array layer 512", GL_TEXTURE_2D_ARRAY, 512, GL_INVALID_VALUE},
      {"array layer 100000", GL_TEXTURE_2D_ARRAY, 100000, GL_INVALID_VALUE},
      {"array layer -1", GL_TEXTURE_2D_ARRAY, -1, GL_INVALID_VALUE},
      {"1D array layer 512", GL_TEXTURE_1D_ARRAY, 512, GL_INVALID_VALUE},
      {"3D slice 8191", GL_TEXTURE_3D, 8191, GL_NO_ERROR},
      {"3D slice 8192", GL_TEXTURE_3D, 8192, GL_INVALID_VALUE},
      {"3D slice 100000", GL_TEXTURE_3D, 100000, GL_INVALID_VALUE},
  };
  // One framebuffer object serves the whole table, so each row has to leave its colour attachment
  // empty for the next.
  GLuint framebuffer = 0;
  glGenFramebuffers(1, &framebuffer);
  glBindFramebuffer(GL_FRAMEBUFFER, framebuffer);
  for (const Row& r : rows) {
    SCOPED_TRACE(r.what);
    GLuint texture = 0;
    glGenTextures(1, &texture);
    glBindTexture(r.target, texture);
    // GL specifies a 1D array through the 2D call, with the height as layer count: 4 x 4 here
    // means 4 texels by 4 layers. The 2D array and 3D targets take their 4 layers or slices from
    // the depth argument.
    if (r.target == GL_TEXTURE_1D_ARRAY)
      glTexImage2D(r.target, 0, GL_RGBA8, 4, 4, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
    else
      glTexImage3D(r.target, 0, GL_RGBA8, 4, 4, 4, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
    // Stops the test if creating the image failed; otherwise its error would be taken for that of
    // the attach call below.
    ASSERT_EQ(latched(), static_cast<GLenum>(GL_NO_ERROR));
    glFramebufferTextureLayer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, texture, 0, r.layer);
    EXPECT_EQ(latched(), r.error);
    GLint type = -1;
    glGetFramebufferAttachmentParameteriv(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0,
                                          GL_FRAMEBUFFER_ATTACHMENT_OBJECT_TYPE, &type);
    // Checks the effect as well as the error: a refused call that still attached the texture would
    // report GL_TEXTURE here.
    EXPECT_EQ(type, r.error == GL_NO_ERROR ? GL_TEXTURE : GL_NONE);
    // Texture 0 detaches. Without an empty point at the start of the next row, a refused layer
    // could find the previous row's texture still attached and miss its GL_NONE.
    glFramebufferTextureLayer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, 0, 0, 0);
    glBindTexture(r.target, 0);
    glDeleteTextures(1, &texture);
    EXPECT_EQ(latched(), static_cast<GLenum>(GL_NO_ERROR));
  }
  glBindFramebuffer(GL_FRAMEBUFFER, 0);
  glDeleteFramebuffers(1, &framebuffer);
}

// glTexImage2D: a rectangle texture has level 0 only and no border; a
// proxy answers "cannot" without an error of its own.
TEST_F(GlRefusals, RectangleTexturesTakeLevelZeroWithoutBorderOnly) {
  struct Row {
    const char* what;
    GLenum target;
    GLint level, border;
    GLenum error;
    GLint width_after;  // GL_TEXTURE_WIDTH of the level afterwards
  };
  // The order of the two proxy rows matters. Proxy state belongs to the context and not to the
  // texture made per row, so the accepted row leaves width 6 behind and the border row must bring
  // it back to 0. The 2D border row expects 6 because GL_TEXTURE_WIDTH counts the border: 4
  // interior texels plus 1 on each side.
  const Row rows[] = {
      {"rectangle, level 0", GL_TEXTURE_RECTANGLE, 0, 0, GL_NO_ERROR, 6},
      {"rectangle, level 1", GL_TEXTURE_RECTANGLE, 1, 0, GL_INVALID_VALUE, 0},
      {"rectangle, border 1", GL_TEXTURE_RECTANGLE, 0, 1, GL_INVALID_VALUE, 0},
      {"proxy rectangle, level 0", GL_PROXY_TEXTURE_RECTANGLE, 0, 0, GL_NO_ERROR, 6},
      {"proxy rectangle, border 1", GL_PROXY_TEXTURE_RECTANGLE, 0, 1, GL_NO_ERROR, 0},
      {"2D, level 1", GL_TEXTURE_2D, 1, 0, GL_NO_ERROR, 6},
      {"2D, border 1", GL_TEXTURE_2D, 0, 1, GL_NO_ERROR, 6},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.what);
    GLuint texture = 0;
    glGenTextures(1, &texture);
    // Proxy targets cannot be bound, so the proxy rows bind their texture to the real rectangle
    // target.
    const GLenum binding = r.target == GL_TEXTURE_2D ? GL_TEXTURE_2D : GL_TEXTURE_RECTANGLE;
    glBindTexture(binding, texture);
    glTexImage2D(r.target, r.level, GL_RGBA8, 6, 4, r.border, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
    EXPECT_EQ(latched(), r.error);
    GLint width = -1;
    // Queries r.target rather than the binding, so the proxy rows read the proxy's answer and not
    // the bound rectangle texture, which has no image.
    glGetTexLevelParameteriv(r.target, r.level, GL_TEXTURE_WIDTH, &width);
    EXPECT_EQ(width, r.width_after);
    glBindTexture(binding, 0);
    glDeleteTextures(1, &texture);
    // Drops what the query or the clean-up may have latched, so the next row's check sees only its
    // own glTexImage2D error.
    latched();
  }
}

// glGetTexImage reads depth only from a depth image, depth and stencil only
// from a depth-stencil image: GL_INVALID_OPERATION with the client buffer
// untouched.
TEST_F(GlRefusals, TextureReadbackAsDepthNeedsADepthImage) {
  // The first three formats create the image; format and type are what the readback asks for.
  struct Row {
    const char* what;
    GLenum internalFormat, imageFormat, imageType;
    GLenum format, type;
    GLenum error;
  };
  // The rule is one-sided: a depth-stencil image can be read as depth alone since it has a depth
  // part, while a depth image read as depth-stencil is refused for lack of stencil.
  const Row rows[] = {
      {"RGBA8 as RGBA", GL_RGBA8, GL_RGBA, GL_UNSIGNED_BYTE, GL_RGBA, GL_UNSIGNED_BYTE, GL_NO_ERROR},
      {"RGBA8 as depth", GL_RGBA8, GL_RGBA, GL_UNSIGNED_BYTE, GL_DEPTH_COMPONENT, GL_UNSIGNED_INT,
       GL_INVALID_OPERATION},
      {"RGBA8 as depth-stencil", GL_RGBA8, GL_RGBA, GL_UNSIGNED_BYTE, GL_DEPTH_STENCIL, GL_UNSIGNED_INT_24_8,
       GL_INVALID_OPERATION},
      {"depth as depth", GL_DEPTH_COMPONENT24, GL_DEPTH_COMPONENT, GL_UNSIGNED_INT, GL_DEPTH_COMPONENT,
       GL_UNSIGNED_INT, GL_NO_ERROR},
      {"depth as depth-stencil", GL_DEPTH_COMPONENT24, GL_DEPTH_COMPONENT, GL_UNSIGNED_INT, GL_DEPTH_STENCIL,
       GL_UNSIGNED_INT_24_8, GL_INVALID_OPERATION},
      {"depth-stencil as depth-stencil", GL_DEPTH24_STENCIL8, GL_DEPTH_STENCIL, GL_UNSIGNED_INT_24_8,
       GL_DEPTH_STENCIL, GL_UNSIGNED_INT_24_8, GL_NO_ERROR},
      {"depth-stencil as depth", GL_DEPTH24_STENCIL8, GL_DEPTH_STENCIL, GL_UNSIGNED_INT_24_8, GL_DEPTH_COMPONENT,
       GL_UNSIGNED_INT, GL_NO_ERROR},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.what);
    GLuint texture = 0;
    glGenTextures(1, &texture);
    glBindTexture(GL_TEXTURE_2D, texture);
    // With a null pointer the texels are undefined, so the accepted rows can check only the error
    // and not the values read.
    glTexImage2D(GL_TEXTURE_2D, 0, r.internalFormat, 2, 2, 0, r.imageFormat, r.imageType, nullptr);
    ASSERT_EQ(latched(), static_cast<GLenum>(GL_NO_ERROR));
    // The largest readback needs 2 x 2 pixels of 4 bytes, 16 in total, so 64 bytes leave room. The
    // 0xEE fill makes a stray write by a refused call visible.
    std::vector<uint8_t> out(64, 0xEE);
    glGetTexImage(GL_TEXTURE_2D, 0, r.format, r.type, out.data());
    EXPECT_EQ(latched(), r.error);
    if (r.error != GL_NO_ERROR) EXPECT_EQ(out, std::vector<uint8_t>(64, 0xEE));
    glBindTexture(GL_TEXTURE_2D, 0);
    glDeleteTextures(1, &texture);
  }
}

// Array draws while a buffer they read is mapped: GL_INVALID_OPERATION and
// nothing drawn; a mapped buffer the draw does not read is no obstacle.
TEST_F(GlRefusals, DrawsFromAMappedBufferAreRefused) {
  enum Draw { kArrays, kElements, kRangeElements, kArraysInstanced, kElementsInstanced, kMultiArrays };
  struct Row {
    const char* what;
    Draw draw;
    bool mapVertices, mapIndices;
    GLenum error;
  };
  // A mapped index buffer blocks the element draws but not glDrawArrays, which never reads it; a
  // mapped vertex buffer blocks both kinds.
  const Row rows[] = {
      {"arrays", kArrays, false, false, GL_NO_ERROR},
      {"elements", kElements, false, false, GL_NO_ERROR},
      {"arrays, vertex buffer mapped", kArrays, true, false, GL_INVALID_OPERATION},
      {"arrays, index buffer mapped", kArrays, false, true, GL_NO_ERROR},
      {"elements, vertex buffer mapped", kElements, true, false, GL_INVALID_OPERATION},
      {"elements, index buffer mapped", kElements, false, true, GL_INVALID_OPERATION},
      {"range elements, index buffer mapped", kRangeElements, false, true, GL_INVALID_OPERATION},
      {"range elements, vertex buffer mapped", kRangeElements, true, false, GL_INVALID_OPERATION},
      {"instanced arrays, vertex buffer mapped", kArraysInstanced, true, false, GL_INVALID_OPERATION},
      {"instanced elements, index buffer mapped", kElementsInstanced, false, true, GL_INVALID_OPERATION},
      {"multi-draw arrays, vertex buffer mapped", kMultiArrays, true, false, GL_INVALID_OPERATION},
  };
  const GLfloat vertices[9] = {0, 0, 0, 1, 0, 0, 0, 1, 0};
  const GLushort indices[3] = {0, 1, 2};
  GLuint buffers[2] = {};
  glGenBuffers(2, buffers);
  glBindBuffer(GL_ARRAY_BUFFER, buffers[0]);
  glBufferData(GL_ARRAY_BUFFER, sizeof vertices, vertices, GL_STATIC_DRAW);
  glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, buffers[1]);
  glBufferData(GL_ELEMENT_ARRAY_BUFFER, sizeof indices, indices, GL_STATIC_DRAW);
  // Captures the buffer bound to GL_ARRAY_BUFFER at this moment, so the bind above must come
  // first. The null pointer is then byte offset 0 into that buffer, as it is for the indices in
  // the element draws.
  glVertexPointer(3, GL_FLOAT, 0, nullptr);
  glEnableClientState(GL_VERTEX_ARRAY);
  ASSERT_EQ(latched(), static_cast<GLenum>(GL_NO_ERROR));
  for (const Row& r : rows) {
    SCOPED_TRACE(r.what);
    if (r.mapVertices) ASSERT_NE(glMapBuffer(GL_ARRAY_BUFFER, GL_READ_WRITE), nullptr);
    if (r.mapIndices) ASSERT_NE(glMapBuffer(GL_ELEMENT_ARRAY_BUFFER, GL_READ_WRITE), nullptr);
    // The count runs on from row to row, so it is sampled just before the draw and compared
    // relative to that: unchanged when refused, larger when accepted.
    const uint32_t draws = gc_->batch.drawCount;
    const GLint firsts[2] = {0, 0};
    const GLsizei counts[2] = {3, 3};
    switch (r.draw) {
      case kArrays: glDrawArrays(GL_TRIANGLES, 0, 3); break;
      case kElements: glDrawElements(GL_TRIANGLES, 3, GL_UNSIGNED_SHORT, nullptr); break;
      case kRangeElements: glDrawRangeElements(GL_TRIANGLES, 0, 2, 3, GL_UNSIGNED_SHORT, nullptr); break;
      case kArraysInstanced: glDrawArraysInstancedARB(GL_TRIANGLES, 0, 3, 2); break;
      case kElementsInstanced: glDrawElementsInstancedARB(GL_TRIANGLES, 3, GL_UNSIGNED_SHORT, nullptr, 2); break;
      case kMultiArrays: glMultiDrawArrays(GL_TRIANGLES, firsts, counts, 2); break;
    }
    EXPECT_EQ(latched(), r.error);
    if (r.error != GL_NO_ERROR) EXPECT_EQ(gc_->batch.drawCount, draws);
    else EXPECT_GT(gc_->batch.drawCount, draws);
    // Unmapping restores the state the next row starts from; a buffer left mapped would make its
    // draw fail for the wrong reason.
    if (r.mapVertices) EXPECT_EQ(glUnmapBuffer(GL_ARRAY_BUFFER), GL_TRUE);
    if (r.mapIndices) EXPECT_EQ(glUnmapBuffer(GL_ELEMENT_ARRAY_BUFFER), GL_TRUE);
    EXPECT_EQ(latched(), static_cast<GLenum>(GL_NO_ERROR));
  }
  // The array is switched off before its buffer is deleted, so no enabled array is left sourcing
  // from a deleted name.
  glDisableClientState(GL_VERTEX_ARRAY);
  glBindBuffer(GL_ARRAY_BUFFER, 0);
  glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, 0);
  glDeleteBuffers(2, buffers);
}

// glBlitFramebuffer: a multisampled source resolves only onto the same
// rectangle, integer colour goes only to integer colour and never through
// GL_LINEAR; each refusal is GL_INVALID_OPERATION.
TEST_F(GlRefusals, BlitsThatCannotResolveOrMixIntegerColourAreRefused) {
  enum Image { kRgba8, kRgba8Samples4, kRgba8ui };
  // Rectangles are corner pairs x0, y0, x1, y1, in the order glBlitFramebuffer takes them.
  struct Row {
    const char* what;
    Image source, target;
    GLint src[4], dst[4];
    GLenum filter;
    GLenum error;
  };
  // Equal size is not enough for a resolve: {0, 0, 4, 4} onto {1, 1, 5, 5} keeps 4 x 4 but moves
  // by one pixel and is refused. The first row shows that scaling with GL_LINEAR is fine when the
  // source is single-sampled.
  const Row rows[] = {
      {"plain copy, scaled, linear", kRgba8, kRgba8, {0, 0, 4, 4}, {0, 0, 8, 8}, GL_LINEAR, GL_NO_ERROR},
      {"resolve onto the same rectangle", kRgba8Samples4, kRgba8, {0, 0, 8, 8}, {0, 0, 8, 8}, GL_NEAREST,
       GL_NO_ERROR},
      {"resolve onto a moved rectangle", kRgba8Samples4, kRgba8, {0, 0, 4, 4}, {1, 1, 5, 5}, GL_NEAREST,
       GL_INVALID_OPERATION},
      {"resolve onto a scaled rectangle", kRgba8Samples4, kRgba8, {0, 0, 4, 4}, {0, 0, 8, 8}, GL_NEAREST,
       GL_INVALID_OPERATION},
      // Without a fragment shader nothing writes integer colour, blits included.
      {"integer to integer, nearest", kRgba8ui, kRgba8ui, {0, 0, 4, 4}, {0, 0, 8, 8}, GL_NEAREST,
       GL_INVALID_OPERATION},
      {"integer to integer, linear", kRgba8ui, kRgba8ui, {0, 0, 4, 4}, {0, 0, 8, 8}, GL_LINEAR, GL_INVALID_OPERATION},
      {"integer to normalised", kRgba8ui, kRgba8, {0, 0, 4, 4}, {0, 0, 4, 4}, GL_NEAREST, GL_INVALID_OPERATION},
      {"normalised to integer", kRgba8, kRgba8ui, {0, 0, 4, 4}, {0, 0, 4, 4}, GL_NEAREST, GL_INVALID_OPERATION},
  };
  // A framebuffer object with one 8 x 8 colour image of the kind asked for.
  auto makeFramebuffer = [&](Image image, GLuint* framebuffer, GLuint* object) {
    // Binding to GL_FRAMEBUFFER sets the read and the draw binding together, so after two calls
    // the second object holds both; the caller must bind the pair apart before blitting.
    glGenFramebuffers(1, framebuffer);
    glBindFramebuffer(GL_FRAMEBUFFER, *framebuffer);
    if (image == kRgba8Samples4) {
      glGenRenderbuffers(1, object);
      glBindRenderbuffer(GL_RENDERBUFFER, *object);
      glRenderbufferStorageMultisample(GL_RENDERBUFFER, 4, GL_RGBA8, 8, 8);
      glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, *object);
    } else {
      glGenTextures(1, object);
      glBindTexture(GL_TEXTURE_2D, *object);
      // An integer internal format needs the matching _INTEGER client format even with no data
      // passed; plain GL_RGBA would be an error.
      if (image == kRgba8ui)
        glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8UI, 8, 8, 0, GL_RGBA_INTEGER, GL_UNSIGNED_BYTE, nullptr);
      else
        glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, 8, 8, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
      glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, *object, 0);
    }
    // An incomplete framebuffer would make the blit fail with GL_INVALID_FRAMEBUFFER_OPERATION and
    // hide the rule under test.
    EXPECT_EQ(glCheckFramebufferStatus(GL_FRAMEBUFFER), static_cast<GLenum>(GL_FRAMEBUFFER_COMPLETE));
  };
  // Renderbuffers and textures have separate name spaces, so the image kind must be the one the
  // object was made with, or the delete goes to an unrelated name.
  auto dropFramebuffer = [&](Image image, GLuint framebuffer, GLuint object) {
    glDeleteFramebuffers(1, &framebuffer);
    if (image == kRgba8Samples4) glDeleteRenderbuffers(1, &object);
    else glDeleteTextures(1, &object);
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.what);
    GLuint read = 0, readObject = 0, draw = 0, drawObject = 0;
    makeFramebuffer(r.source, &read, &readObject);
    makeFramebuffer(r.target, &draw, &drawObject);
    glBindFramebuffer(GL_READ_FRAMEBUFFER, read);
    glBindFramebuffer(GL_DRAW_FRAMEBUFFER, draw);
    ASSERT_EQ(latched(), static_cast<GLenum>(GL_NO_ERROR));
    glBlitFramebuffer(r.src[0], r.src[1], r.src[2], r.src[3], r.dst[0], r.dst[1], r.dst[2], r.dst[3],
                      GL_COLOR_BUFFER_BIT, r.filter);
    EXPECT_EQ(latched(), r.error);
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    dropFramebuffer(r.source, read, readObject);
    dropFramebuffer(r.target, draw, drawObject);
    latched();
  }
}

// The imaging copies read one colour per pixel: from a multisampled read
// framebuffer object they are GL_INVALID_FRAMEBUFFER_OPERATION, from a
// single-sampled one they go through and the table takes the copied width.
TEST_F(GlRefusals, ImagingCopiesFromAMultisampledReadFramebufferAreRefused) {
  struct Row {
    const char* what;
    GLsizei samples;  // -1: an RGBA8 texture
    GLenum error;
    GLint width_after;
  };
  // The colour table belongs to the context and outlives a row. Once the texture row has copied 4
  // entries, the refused row would read width 4 instead of 0.
  const Row rows[] = {
      // First, while the colour table is still empty.
      {"renderbuffer, 4 samples", 4, GL_INVALID_FRAMEBUFFER_OPERATION, 0},
      {"RGBA8 texture", -1, GL_NO_ERROR, 4},
      {"renderbuffer, 0 samples", 0, GL_NO_ERROR, 4},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.what);
    GLuint framebuffer = 0, object = 0;
    glGenFramebuffers(1, &framebuffer);
    glBindFramebuffer(GL_FRAMEBUFFER, framebuffer);
    // The row with 0 samples takes the same path as the one with 4, which shows that the sample
    // count causes the refusal and not the use of a renderbuffer.
    if (r.samples >= 0) {
      glGenRenderbuffers(1, &object);
      glBindRenderbuffer(GL_RENDERBUFFER, object);
      glRenderbufferStorageMultisample(GL_RENDERBUFFER, r.samples, GL_RGBA8, 8, 8);
      glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, object);
    } else {
      glGenTextures(1, &object);
      glBindTexture(GL_TEXTURE_2D, object);
      glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, 8, 8, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
      glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, object, 0);
    }
    // Must hold before the copies: an incomplete framebuffer raises the very error the
    // multisampled row expects, and that row would pass without testing its rule.
    ASSERT_EQ(glCheckFramebufferStatus(GL_FRAMEBUFFER), static_cast<GLenum>(GL_FRAMEBUFFER_COMPLETE));
    ASSERT_EQ(latched(), static_cast<GLenum>(GL_NO_ERROR));
    glCopyColorTable(GL_COLOR_TABLE, GL_RGBA, 0, 0, 4);
    EXPECT_EQ(latched(), r.error);
    // A second copy with its own error check, as the first read has cleared the latch. Its width
    // of 3 is not queried; only the colour table's 4 is checked below.
    glCopyConvolutionFilter1D(GL_CONVOLUTION_1D, GL_RGBA, 0, 0, 3);
    EXPECT_EQ(latched(), r.error);
    GLint width = -1;
    glGetColorTableParameteriv(GL_COLOR_TABLE, GL_COLOR_TABLE_WIDTH, &width);
    EXPECT_EQ(width, r.width_after);
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    glDeleteFramebuffers(1, &framebuffer);
    if (r.samples >= 0) glDeleteRenderbuffers(1, &object);
    else glDeleteTextures(1, &object);
    latched();
  }
}

}  // namespace
}  // namespace zticd
