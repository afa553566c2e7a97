// Framebuffer completeness through the runtime: each incomplete reason and
// the status it gives, the cache and what clears it, a framebuffer checked
// in a context that shares it, the check before drawing, the attachment
// queries, glGenerateMipmap and glBlitFramebuffer.
#include "framebuffer_fixture.h"

#include <functional>
#include <thread>

namespace {

using zticd::FramebufferObject;

// Test fixture for the cases below: it adds three extensions to the base set-up, for the packed
// depth-stencil, shared-exponent and integer formats that the tables use.
class CompletenessTest : public FramebufferTest {
 protected:
  void SetUp() override {
    FramebufferTest::SetUp();
    enable(zticd::kExt_GL_EXT_packed_depth_stencil);
    enable(zticd::kExt_GL_EXT_texture_shared_exponent);
    enable(zticd::kExt_GL_EXT_texture_integer);
  }
  // Despite its name this takes any attachment point and any format, so depth and stencil images
  // go through it too. Each call makes a new renderbuffer and attaches it at the point, replacing
  // whatever was there.
  void colorRenderbuffer(GLenum point, GLenum format, int w, int h, int samples = 0) {
    attachRenderbuffer_(0x8D40, point, 0x8D41, renderbuffer(format, w, h, samples));
  }
};

// Table-driven: each build step runs on a fresh framebuffer and may reuse texture names 21 and 22,
// since the loop drops the textures first. A new case must raise no GL error while building, and
// one that expects the complete status must come out 16 wide, because the loop checks both.
TEST_F(CompletenessTest, EachIncompleteReasonGivesItsStatus) {
  const struct {
    const char* what;
    std::function<void()> build;
    GLenum status;
  } cases[] = {
      {"no attachment", [] {}, 0x8CD7},
      {"only depth, draw buffer left at colour 0",
       [&] { colorRenderbuffer(0x8D00, 0x81A6, 16, 16); }, 0x8CDB},
      {"only depth, read buffer at colour 0",
       [&] {
         // Turning off the draw buffer alone moves the failure to the read buffer. The case before
         // leaves both at colour 0 and expects the draw buffer's status, so the two cases together
         // fix the order: draw buffer first, then read buffer.
         colorRenderbuffer(0x8D00, 0x81A6, 16, 16);
         const GLenum none = 0;
         drawBuffers_(1, &none);
       },
       0x8CDC},
      {"only depth, no draw or read buffer",
       [&] {
         // With neither buffer naming a colour attachment, depth alone is enough to be complete.
         colorRenderbuffer(0x8D00, 0x81A6, 16, 16);
         const GLenum none = 0;
         drawBuffers_(1, &none);
         glReadBuffer(0);
       },
       0x8CD5},
      {"GL_RGB9_E5 as colour", [&] { colorRenderbuffer(0x8CE0, 0x8C3D, 16, 16); }, 0x8CD6},
      {"colour format at the depth point", [&] { colorRenderbuffer(0x8D00, 0x8058, 16, 16); }, 0x8CD6},
      {"depth format at the stencil point", [&] {
         // The valid colour attachment leaves the stencil point as the one thing that can fail.
         colorRenderbuffer(0x8CE0, 0x8058, 16, 16);
         colorRenderbuffer(0x8D20, 0x81A6, 16, 16);
       }, 0x8CD6},
      {"renderbuffer without storage",
       [&] {
         // Generating only reserves the name; binding it creates the object, which the attach
         // needs. No storage call follows, so the object exists with no image.
         GLuint r = 0;
         genRenderbuffers_(1, &r);
         bindRenderbuffer_(0x8D41, r);
         attachRenderbuffer_(0x8D40, 0x8CE0, 0x8D41, r);
       },
       0x8CD6},
      {"sizes differ", [&] {
         // The heights agree, so a difference in width alone (64 against 32) must be enough.
         colorRenderbuffer(0x8CE0, 0x8058, 64, 64);
         colorRenderbuffer(0x8D00, 0x81A6, 32, 64);
       }, 0x8CD9},
      {"sample counts differ", [&] {
         // Equal sizes keep the size check out of it; only 2 against 4 samples is left to report.
         colorRenderbuffer(0x8CE0, 0x8058, 16, 16, 2);
         colorRenderbuffer(0x8D00, 0x81A6, 16, 16, 4);
       }, 0x8D56},
      {"texture gone from its name",
       [&] {
         // The order matters: the texture is attached while its name still finds it, and only then
         // hidden, so it is the later check that has to notice.
         texture(21, 0x0DE1, 0x8058, 16, 16);
         texture2D_(0x8D40, 0x8CE0, 0x0DE1, 21, 0);
         hideTexture(21);
       },
       0x8CD6},
      {"3D slice past the depth",
       [&] {
         // A depth of 4 gives slices 0 to 3, so 4 is the first one outside. Attaching it raises no
         // error; the mistake shows up in the status alone.
         texture(21, 0x806F, 0x8058, 16, 16, 4);
         textureLayer_(0x8D40, 0x8CE0, 21, 0, 4);
       },
       0x8CD6},
      {"array layer past the layers",
       [&] {
         // Three layers are numbered 0 to 2, which makes 3 the first one outside.
         texture(21, 0x8C1A, 0x8058, 16, 16, 1, 3);
         textureLayer_(0x8D40, 0x8CE0, 21, 0, 3);
       },
       0x8CD6},
      {"layered after a plain attachment",
       [&] {
         // Colour 0 is not layered and colour 1 is, which is a mismatch although sizes and formats
         // agree.
         colorRenderbuffer(0x8CE0, 0x8058, 16, 16);
         texture(21, 0x806F, 0x8058, 16, 16, 4);
         textureArb_(0x8D40, 0x8CE1, 21, 0);
       },
       0x8DA8},
      {"layered targets differ",
       [&] {
         // The 3D texture is 6 deep and the cube has 6 faces, so the layer counts are equal and
         // only the targets can differ.
         texture(21, 0x806F, 0x8058, 16, 16, 6);
         texture(22, 0x8513, 0x8058, 16, 16, 1, 6);
         textureArb_(0x8D40, 0x8CE0, 21, 0);
         textureArb_(0x8D40, 0x8CE1, 22, 0);
       },
       0x8DA8},
      {"layer counts differ",
       [&] {
         // Same target this time, with 4 layers against 5, so that the count is what fails.
         texture(21, 0x8C1A, 0x8058, 16, 16, 1, 4);
         texture(22, 0x8C1A, 0x8058, 16, 16, 1, 5);
         textureArb_(0x8D40, 0x8CE0, 21, 0);
         textureArb_(0x8D40, 0x8CE1, 22, 0);
       },
       0x8DA9},
      {"layered count checked before the format",
       [&] {
         // The second texture breaks two rules: 5 layers against 4, and GL_RGB9_E5, which an
         // earlier case shows giving 0x8CD6 as a colour format. Expecting 0x8DA9 fixes which of
         // the two is reported.
         texture(21, 0x8C1A, 0x8058, 16, 16, 1, 4);
         texture(22, 0x8C1A, 0x8C3D, 16, 16, 1, 5);
         textureArb_(0x8D40, 0x8CE0, 21, 0);
         textureArb_(0x8D40, 0x8CE1, 22, 0);
       },
       0x8DA9},
      {"a cube face",
       [&] {
         // One face attached by its own target is an ordinary 2D image, not a layered attachment,
         // so no layer rule applies.
         texture(21, 0x8513, 0x8058, 16, 16, 1, 6);
         texture2D_(0x8D40, 0x8CE0, 0x8518, 21, 0);
       },
       0x8CD5},
      {"integer colour texture with a float depth texture",
       [&] {
         texture(21, 0x0DE1, 0x8D70, 16, 16);
         texture(22, 0x0DE1, 0x8CAC, 16, 16);
         texture2D_(0x8D40, 0x8CE0, 0x0DE1, 21, 0);
         texture2D_(0x8D40, 0x8D00, 0x0DE1, 22, 0);
       },
       0x8CD5},
      {"colour texture and depth-stencil renderbuffer",
       [&] {
         // One packed renderbuffer at the combined point serves as both depth and stencil, next to
         // a colour image of another kind.
         texture(21, 0x0DE1, 0x8058, 16, 16);
         texture2D_(0x8D40, 0x8CE0, 0x0DE1, 21, 0);
         attachRenderbuffer_(0x8D40, 0x821A, 0x8D41, renderbuffer(0x88F0, 16, 16));
       },
       0x8CD5},
      {"a texture border counts in the size",
       [&] {
         // The size compared is 14 + 2 * 1 = 16 in each direction, which matches the 16x16 depth
         // buffer. Without the border the sizes would differ and the status would be 0x8CD9.
         texture(21, 0x0DE1, 0x8058, 14, 14, 1, 1, 1);  // border 1
         texture2D_(0x8D40, 0x8CE0, 0x0DE1, 21, 0);
         colorRenderbuffer(0x8D00, 0x81A6, 16, 16);
       },
       0x8CD5},
  };
  for (const auto& c : cases) {
    // The loop below puts back textures that a case hid, before they are dropped. It ends only
    // because restoreTexture takes its entry off hidden_.
    SCOPED_TRACE(c.what);
    while (!hidden_.empty()) restoreTexture(hidden_.back().first);
    dropTextures();
    framebuffer();
    c.build();
    // An incomplete framebuffer is not a GL error in itself, so a failure here means the build
    // step was wrong, not the status.
    ASSERT_EQ(takeError(), 0u);
    EXPECT_EQ(status_(0x8D40), c.status);
    EXPECT_EQ(status_(0x8CA9), c.status);
    EXPECT_EQ(draw()->status, c.status);
    // Both bits are set for a complete framebuffer and only 0x100 for an incomplete one. So 0x100
    // marks a stored result and 0x200 says that the result was complete.
    EXPECT_EQ(draw()->flags & 0x300u, c.status == 0x8CD5 ? 0x300u : 0x100u);
    // The values derived from the attachments must be zero when the check fails, so that nothing
    // can use the size or formats of a half-valid framebuffer.
    if (c.status != 0x8CD5) {
      EXPECT_EQ(draw()->width, 0);
      EXPECT_EQ(draw()->height, 0);
      EXPECT_EQ(draw()->integerFormat, 0);
      EXPECT_EQ(draw()->floatFormat, 0);
    }
    if (c.status == 0x8CD5) EXPECT_EQ(draw()->width, 16);
    // Leaves the window bound; the status checks after the loop rely on it.
    bindFramebuffer_(0x8D40, 0);
  }
  EXPECT_EQ(status_(0x8D40), 0x8CD5u) << "the window framebuffer";
  EXPECT_EQ(status_(0x8CA8), 0x8CD5u);
  // A target that is not a framebuffer target returns 0, which is no status at all, and records
  // the error.
  EXPECT_EQ(status_(0x0DE1), 0u);
  EXPECT_EQ(takeError(), 0x0500u);
  // Sets the mode by hand to stand for a call between glBegin and glEnd. It has to be put back
  // before the framebuffer calls that follow.
  gc_->batch.DeferredMode = zticd::kDeferredInBegin;
  EXPECT_EQ(status_(0x8D40), 0u);
  EXPECT_EQ(takeError(), 0x0502u);
  gc_->batch.DeferredMode = zticd::kDeferredNone;
  // The smallest storage is complete.
  framebuffer();
  colorRenderbuffer(0x8CE0, 0x8058, 1, 1);
  EXPECT_EQ(status_(0x8D40), 0x8CD5u);
}

TEST_F(CompletenessTest, TheQueriesReadTheFormatsOfTheBoundObject) {
  enable(zticd::kExt_GL_ARB_texture_rg);
  framebuffer();
  // Starts at -1 so that a query which writes nothing cannot pass for the expected 0.
  GLint v = -1;
  glGetIntegerv(0x0D52, &v);
  EXPECT_EQ(v, 0) << "no colour attachment: no red bits";
  // Queried colours are clamped for fixed-point buffers only
  // (GL_CLAMP_FRAGMENT_COLOR is GL_FIXED_ONLY).
  glClearColor(2.0f, 0.0f, 0.0f, 0.0f);
  // red is what the clear colour of 2.0 reads back as: 1.0 when the bound colour format is
  // fixed-point, and 2.0 unchanged for float and integer formats.
  const struct {
    const char* what;
    GLenum format;
    bool texture;
    float red;
    GLint srgb;
  } cases[] = {
      {"GL_RGBA8 renderbuffer", 0x8058, false, 1.0f, 0},
      {"GL_R16F renderbuffer", 0x822D, false, 2.0f, 0},
      {"GL_RG32F renderbuffer", 0x8230, false, 2.0f, 0},
      {"GL_RGBA16F renderbuffer", 0x881A, false, 2.0f, 0},
      {"GL_RGBA8UI renderbuffer", 0x8D7C, false, 2.0f, 0},
      {"GL_SRGB8_ALPHA8 texture", 0x8C43, true, 1.0f, 1},
      {"GL_RGBA32UI texture", 0x8D70, true, 2.0f, 0},
      {"GL_RGBA16F texture", 0x881A, true, 2.0f, 0},
      {"GL_RGBA8 texture", 0x8058, true, 1.0f, 0},
  };
  // Incremented before use, so the first texture is 31 and no name is used twice.
  GLuint name = 30;
  for (const auto& c : cases) {
    enable(zticd::kExt_GL_ARB_texture_float);
    if (c.texture) {
      // A new texture each time: the image paths tell the framebuffers of a
      // texture about a new image, filling its records here does not.
      texture(++name, 0x0DE1, c.format, 8, 8);
      texture2D_(0x8D40, 0x8CE0, 0x0DE1, name, 0);
    } else {
      colorRenderbuffer(0x8CE0, c.format, 8, 8);
    }
    ASSERT_EQ(takeError(), 0u) << c.what;
    // The test stops here if the framebuffer is incomplete, since the format queries below would
    // then say nothing about the format.
    ASSERT_EQ(status_(0x8D40), 0x8CD5u) << c.what;
    GLfloat color[4] = {};
    glGetFloatv(GL_COLOR_CLEAR_VALUE, color);
    EXPECT_EQ(color[0], c.red) << c.what;
    glGetIntegerv(0x8DBA, &v);  // GL_FRAMEBUFFER_SRGB_CAPABLE_EXT
    EXPECT_EQ(v, c.srgb) << c.what;
    // The integer formats cannot be drawn without a fragment shader.
    glClear(GL_COLOR_BUFFER_BIT);
    const bool integer = c.format == 0x8D7C || c.format == 0x8D70;
    EXPECT_EQ(takeError(), integer ? 0x0502u : 0u) << c.what;
  }
}

TEST_F(CompletenessTest, TheWindowFramebufferIsAlwaysComplete) {
  fbHw.blits = 0;
  // No framebuffer object is bound, so both sides are the window. The rectangles differ, which
  // keeps the call clear of the shortcut for identical rectangles on one framebuffer.
  blit_(0, 0, 8, 8, 8, 8, 16, 16, 0x4000, 0x2600);
  EXPECT_EQ(takeError(), 0u);
  EXPECT_EQ(fbHw.blits, 1);
  EXPECT_EQ(fbHw.blit[4], 8);
  EXPECT_EQ(fbHw.blit[7], 16);
}

TEST_F(CompletenessTest, TheCachedStatusHoldsUntilAnAttachmentChanges) {
  framebuffer();
  colorRenderbuffer(0x8CE0, 0x8058, 16, 16);
  ASSERT_EQ(status_(0x8D40), 0x8CD5u);
  // A change the check does not see (a direct write) stays unseen: cached.
  draw()->attachments[0].name = 999;
  EXPECT_EQ(status_(0x8D40), 0x8CD5u);
  // Works because the renderbuffer made last is still the bound one. It has to come before the
  // next attachment, which binds another.
  draw()->attachments[0].name = gc_->framebuffers.renderbuffer->name;
  colorRenderbuffer(0x8CE1, 0x8058, 32, 16);
  // Must be read before the next status query, which fills the cache again.
  EXPECT_EQ(draw()->flags & 0x300u, 0u) << "attaching cleared the cache";
  EXPECT_EQ(status_(0x8D40), 0x8CD9u);
  // GL_FRAMEBUFFER reports the draw framebuffer's failure first, then the
  // read framebuffer's.
  const GLuint drawName = draw()->name;
  GLuint readName = 0;
  genFramebuffers_(1, &readName);
  // Only the read side changes. The draw side keeps its two images of different width, so each
  // target now has a different reason to fail.
  bindFramebuffer_(0x8CA8, readName);
  EXPECT_EQ(status_(0x8D40), 0x8CD9u);
  EXPECT_EQ(status_(0x8CA8), 0x8CD7u);
  // Attaching name 0 detaches colour 1. Colour 0 alone is complete, which lets the read
  // framebuffer's missing attachment show through.
  attachRenderbuffer_(0x8CA9, 0x8CE1, 0x8D41, 0);
  EXPECT_EQ(status_(0x8D40), 0x8CD7u) << "draw complete, the read one is not";
  (void)drawName;
}

TEST_F(CompletenessTest, AFramebufferBuiltInOneContextIsCheckedInTheOtherThatSharesIt) {
  HGLRC other = wglCreateContext(hdc_);
  ASSERT_NE(other, nullptr);
  // Sharing is set up before either context makes objects in this test, so the framebuffer built
  // below is visible to both.
  ASSERT_TRUE(wglShareLists(context_, other));
  zticd::GlContext* otherGc = glContextOf(other);
  ASSERT_NE(otherGc, nullptr);
  installBackEnd(otherGc);
  const GLuint f = framebuffer();
  colorRenderbuffer(0x8CE0, 0x8058, 16, 16);
  const GLuint depth = renderbuffer(0x81A6, 8, 8);
  // Filled by the thread and compared after the join. An ASSERT inside the lambda leaves only the
  // lambda, in which case the entries not yet written stay 0 and the comparisons fail.
  GLenum seen[2] = {};
  std::thread t([&] {
    ASSERT_TRUE(wglMakeCurrent(hdc_, other));
    bindFramebuffer_(0x8D40, f);
    seen[0] = status_(0x8D40);
    attachRenderbuffer_(0x8D40, 0x8D00, 0x8D41, depth);
    seen[1] = status_(0x8D40);
    // The thread lets go of the framebuffer and of its context before it ends; a context still
    // current in another thread cannot be deleted.
    bindFramebuffer_(0x8D40, 0);
    wglMakeCurrent(nullptr, nullptr);
  });
  t.join();
  EXPECT_EQ(seen[0], 0x8CD5u);
  EXPECT_EQ(seen[1], 0x8CD9u);
  // The depth buffer was attached in the other context, yet the result stored here earlier, if
  // any, must not hide it: 8x8 depth against 16x16 colour.
  EXPECT_EQ(status_(0x8D40), 0x8CD9u) << "one object for both contexts";
  EXPECT_EQ(otherGc->errorLatch, 0u);
  wglDeleteContext(other);
}

TEST_F(CompletenessTest, TheCheckBeforeDrawingRecordsAndRemembersAnIncompleteFramebuffer) {
  framebuffer();
  colorRenderbuffer(0x8CE0, 0x8058, 16, 16);
  colorRenderbuffer(0x8D00, 0x81A6, 8, 8);
  fbHw.log.clear();
  glClear(GL_COLOR_BUFFER_BIT);
  EXPECT_EQ(takeError(), 0x0506u);
  // This context flag remembers that the bound framebuffer failed the check before drawing.
  EXPECT_NE(gc_->flags & 0x100000u, 0u);
  bindFramebuffer_(0x8D40, 0);
  EXPECT_EQ(gc_->flags & 0x100000u, 0u) << "the window framebuffer clears it";
  // Bound for drawing only, the read side being the window.
  GLuint drawOnly = 0;
  genFramebuffers_(1, &drawOnly);
  bindFramebuffer_(0x8CA9, drawOnly);
  glClear(GL_COLOR_BUFFER_BIT);
  EXPECT_EQ(takeError(), 0x0506u) << "no attachment";
  EXPECT_NE(gc_->flags & 0x100000u, 0u);
  bindFramebuffer_(0x8D40, 0);
  // A complete framebuffer whose images changed is set up again once.
  const GLuint f = framebuffer();
  colorRenderbuffer(0x8CE0, 0x8058, 16, 16);
  // Raises the flag for changed images by hand. The next draw must set the framebuffer up again
  // and clear the flag.
  gc_->flags |= 0x20000u;
  fbHw.log.clear();
  clearDirty();
  glClear(GL_COLOR_BUFFER_BIT);
  EXPECT_EQ(takeError(), 0u);
  EXPECT_EQ(gc_->flags & 0x120000u, 0u);
  const std::string name = std::to_string(f);
  // One entry for the draw side and one for the read side, in that order; a framebuffer named 5
  // gives "draw 5>5" and "read 5>5".
  EXPECT_EQ(fbHw.log, (std::vector<std::string>{"draw " + name + ">" + name, "read " + name + ">" + name}));
  fbHw.log.clear();
  glClear(GL_COLOR_BUFFER_BIT);
  EXPECT_TRUE(fbHw.log.empty()) << "nothing changed since";
  // An integer colour buffer without a fragment shader.
  colorRenderbuffer(0x8CE0, 0x8D7C, 16, 16);  // GL_RGBA8UI
  glClear(GL_COLOR_BUFFER_BIT);
  EXPECT_EQ(takeError(), 0x0502u);
  // Set directly, with no program made: the check looks at this field, and the same clear that
  // failed now passes.
  gc_->glslInUse.hasFragmentShader = 1;
  glClear(GL_COLOR_BUFFER_BIT);
  EXPECT_EQ(takeError(), 0u);
  gc_->glslInUse.hasFragmentShader = 0;
}

TEST_F(CompletenessTest, AttachmentQueriesOfAFramebufferObject) {
  texture(21, 0x8513, 0x8058, 16, 16, 1, 6);
  framebuffer();
  texture2D_(0x8D40, 0x8CE0, 0x8518, 21, 3);  // negative-Y face, level 3
  const GLuint ds = renderbuffer(0x88F0, 16, 16);
  attachRenderbuffer_(0x8D40, 0x821A, 0x8D41, ds);
  ASSERT_EQ(takeError(), 0u);
  // The value -7 stands for a query that wrote nothing; each row with it also expects an error.
  const struct {
    GLenum target, attachment, pname;
    GLint value;
    uint32_t error;
  } cases[] = {
      {0x8D40, 0x8CE0, 0x8CD0, 0x1702, 0},    // type: GL_TEXTURE
      {0x8CA9, 0x8CE0, 0x8CD1, 21, 0},        // name
      {0x8D40, 0x8CE0, 0x8CD2, 3, 0},         // level
      {0x8D40, 0x8CE0, 0x8CD3, 0x8518, 0},    // cube face
      {0x8D40, 0x8CE0, 0x8CD4, 0, 0},         // layer
      {0x8D40, 0x8CE0, 0x8DA7, 0, 0},         // layered
      {0x8D40, 0x8CE0, 0x8212, -7, 0x0500},   // red size: not for objects here
      {0x8D40, 0x8CE1, 0x8CD0, 0, 0},         // empty point: GL_NONE
      {0x8D40, 0x8CE1, 0x8CD2, 0, 0},
      {0x8D40, 0x8D00, 0x8CD0, 0x8D41, 0},    // GL_RENDERBUFFER
      {0x8D40, 0x821A, 0x8CD1, static_cast<GLint>(ds), 0},
      {0x8D40, 0x8D20, 0x8CD2, -7, 0x0500},   // level of a renderbuffer
      {0x8D40, 0x8CE8, 0x8CD0, -7, 0x0500},
      {0x0DE1, 0x8CE0, 0x8CD0, -7, 0x0500},
      {0x8CA8, 0x8CE0, 0x8CD0, 0x1702, 0},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(attachmentParam(c.target, c.attachment, c.pname), c.value)
        << std::hex << c.attachment << " " << c.pname;
    EXPECT_EQ(takeError(), c.error) << std::hex << c.attachment << " " << c.pname;
  }
  // Detaches stencil only. Depth keeps the packed renderbuffer, so the combined point no longer
  // has one answer to give.
  attachRenderbuffer_(0x8D40, 0x8D20, 0x8D41, 0);
  EXPECT_EQ(attachmentParam(0x8D40, 0x821A, 0x8CD0), -7);
  EXPECT_EQ(takeError(), 0x0502u) << "depth and stencil differ";
}

TEST_F(CompletenessTest, AttachmentQueriesOfTheWindowFollowItsVisual) {
  // The visual is overwritten field by field, so the answers depend on these values and not on the
  // pixel format of the machine.
  zticd::Visual& v = gc_->visual;
  v.doubleBuffer = 1;
  v.stereo = 0;
  v.auxBuffers = 1;
  v.depthBits = 24;
  v.stencilBits = 0;
  v.redBits = 8;
  v.alphaBits = 8;
  v.srgbCapable = 1;
  v.rgbaMode = 1;
  v.floatMode = 0;
  const struct {
    GLenum attachment, pname;
    GLint value;
    uint32_t error;
  } cases[] = {
      {0x0402, 0x8CD0, 0x8218, 0},   // GL_BACK_LEFT: GL_FRAMEBUFFER_DEFAULT
      {0x0400, 0x8CD1, 0, 0},
      {0x0401, 0x8CD0, -7, 0x0502},  // front right of a mono visual
      {0x0403, 0x8CD0, -7, 0x0502},
      {0x0409, 0x8CD0, 0x8218, 0},   // GL_AUX0
      {0x040A, 0x8CD0, -7, 0x0502},  // GL_AUX1
      {0x8223, 0x8216, 24, 0},       // depth size
      {0x8223, 0x8211, 0x8C17, 0},   // depth: GL_UNSIGNED_NORMALIZED
      {0x8224, 0x8CD0, -7, 0x0502},  // no stencil bits
      {0x0400, 0x8212, 8, 0},        // red size
      {0x0400, 0x8216, 0, 0},        // depth size of a colour buffer
      {0x0400, 0x8217, 0, 0},        // stencil size of a colour buffer
      {0x8223, 0x8212, 0, 0},        // red size of the depth buffer
      {0x0400, 0x8210, 0x8C40, 0},   // GL_SRGB
      {0x8223, 0x8210, 0x2601, 0},   // GL_LINEAR
      {0x0400, 0x8211, 0x8C17, 0},
      {0x0400, 0x8CD2, -7, 0x0500},
      {0x8CE0, 0x8CD0, -7, 0x0500},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(attachmentParam(0x8D40, c.attachment, c.pname), c.value) << std::hex << c.attachment << " " << c.pname;
    EXPECT_EQ(takeError(), c.error) << std::hex << c.attachment << " " << c.pname;
  }
  v.floatMode = 1;
  EXPECT_EQ(attachmentParam(0x8D40, 0x0400, 0x8211), 0x1406);  // GL_FLOAT
  // floatMode is still 1 here, so this also shows that colour index mode is considered ahead of
  // it.
  v.rgbaMode = 0;
  EXPECT_EQ(attachmentParam(0x8D40, 0x0400, 0x8211), 0x8222);  // GL_INDEX
  v.stencilBits = 8;
  EXPECT_EQ(attachmentParam(0x8D40, 0x8224, 0x8211), 0x1405);  // GL_UNSIGNED_INT
  EXPECT_EQ(attachmentParam(0x8D40, 0x8224, 0x8217), 8);
  v.doubleBuffer = 0;
  EXPECT_EQ(attachmentParam(0x8D40, 0x0402, 0x8CD0), -7);
  EXPECT_EQ(takeError(), 0x0502u) << "single-buffered";
}

TEST_F(CompletenessTest, GenerateMipmapMakesEachFaceOrLayer) {
  // faces: the faces or layers whose level 1 is made (half of 16 wide).
  const struct {
    const char* what;
    GLenum target;
    GLenum textureTarget;
    int layers;
    bool squareFaces;
    int faces;
    uint32_t error;
  } cases[] = {
      {"1D", 0x0DE0, 0x0DE0, 1, true, 1, 0},
      {"2D", 0x0DE1, 0x0DE1, 1, true, 1, 0},
      {"rectangle", 0x84F5, 0x84F5, 1, true, 1, 0},
      {"cube", 0x8513, 0x8513, 6, true, 6, 0},
      {"cube not square", 0x8513, 0x8513, 6, false, 0, 0x0502},
      {"2D array of 3", 0x8C1A, 0x8C1A, 3, true, 3, 0},
      {"proxy", 0x8064, 0x0DE1, 1, true, 0, 0x0500},
  };
  for (const auto& c : cases) {
    // Name 5 is used again by each case, so the old texture must go first.
    dropTextures();
    zticd::TextureObject* t = texture(5, c.textureTarget, 0x8058, 16, c.squareFaces ? 16 : 8, 1, c.layers);
    glBindTexture(c.textureTarget, 5);
    mipmap_(c.target);
    EXPECT_EQ(takeError(), c.error) << c.what;
    for (int f = 0; f < c.layers; ++f) {
      // Faces beyond the expected count must keep an untouched level 1: width 0 and internal
      // format 1. For the failing cases that is every face, so an error may leave nothing half
      // made.
      const zticd::TextureLevel& l = t->levels[f][1];
      EXPECT_EQ(l.innerWidth, f < c.faces ? 8 : 0) << c.what << " face " << f;
      EXPECT_EQ(l.internalFormat, f < c.faces ? 0x8058u : 1u) << c.what << " face " << f;
    }
  }
  // A cube whose faces differ in format is not complete at its base.
  dropTextures();
  zticd::TextureObject* cube = texture(5, 0x8513, 0x8058, 16, 16, 1, 6);
  // Only face 4 is changed. The loop below still expects no level 1 on any face, so the whole base
  // level must be checked before the first face is made.
  cube->levels[4][0].internalFormat = 0x1907;
  glBindTexture(0x8513, 5);
  mipmap_(0x8513);
  EXPECT_EQ(takeError(), 0x0502u);
  for (int f = 0; f < 6; ++f) EXPECT_EQ(cube->levels[f][1].innerWidth, 0) << "face " << f;
}

TEST_F(CompletenessTest, BlitChecksItsArgumentsAndClipsBothRectanglesTogether) {
  // The two sides differ in width on purpose: the read buffer is 32x64 and the draw buffer 64x64,
  // so each can cut a rectangle that fits the other.
  const GLuint read = framebuffer();
  colorRenderbuffer(0x8CE0, 0x8058, 32, 64);
  colorRenderbuffer(0x8D00, 0x88F0, 32, 64);
  GLuint drawName = 0;
  genFramebuffers_(1, &drawName);
  bindFramebuffer_(0x8CA9, drawName);
  attachRenderbuffer_(0x8CA9, 0x8CE0, 0x8D41, renderbuffer(0x8058, 64, 64));
  bindFramebuffer_(0x8CA8, read);
  ASSERT_EQ(takeError(), 0u);
  // Clipping one rectangle cuts the other in proportion. Source x -16..16 onto 0..32 loses 16 on
  // the left, leaving 0..16 onto 16..32. Source 0..32 onto 0..128 is scaled by 4, so stopping the
  // target at 64 stops the source at 16. Mirrored source 48..0 is cut to 32..0, which moves the
  // target's start from 0 to 16.
  const struct {
    const char* what;
    int32_t in[8];
    uint32_t mask;
    GLenum filter;
    uint32_t error;
    int blits;
    int32_t out[8];
  } cases[] = {
      {"inside both", {0, 0, 32, 64, 0, 0, 32, 64}, 0x4000, 0x2601, 0, 1, {0, 0, 32, 64, 0, 0, 32, 64}},
      {"depth with GL_LINEAR", {0, 0, 8, 8, 0, 0, 8, 8}, 0x4100, 0x2601, 0x0502, 0, {}},
      {"stencil with GL_LINEAR", {0, 0, 8, 8, 0, 0, 8, 8}, 0x0400, 0x2601, 0x0502, 0, {}},
      {"depth with GL_NEAREST", {0, 0, 8, 8, 0, 0, 8, 8}, 0x0100, 0x2600, 0, 1, {0, 0, 8, 8, 0, 0, 8, 8}},
      {"source left of the read buffer", {-16, 0, 16, 64, 0, 0, 32, 64}, 0x4000, 0x2600, 0, 1,
       {0, 0, 16, 64, 16, 0, 32, 64}},
      {"target past the draw buffer, scaled", {0, 0, 32, 32, 0, 0, 128, 64}, 0x4000, 0x2600, 0, 1,
       {0, 0, 16, 32, 0, 0, 64, 64}},
      {"mirrored source past the read buffer", {48, 0, 0, 64, 0, 0, 48, 64}, 0x4000, 0x2600, 0, 1,
       {32, 0, 0, 64, 16, 0, 48, 64}},
      {"nothing left", {40, 0, 48, 8, 0, 0, 8, 8}, 0x4000, 0x2600, 0, 0, {}},
  };
  for (const auto& c : cases) {
    fbHw.blits = 0;
    const int32_t* a = c.in;
    blit_(a[0], a[1], a[2], a[3], a[4], a[5], a[6], a[7], c.mask, c.filter);
    EXPECT_EQ(takeError(), c.error) << c.what;
    EXPECT_EQ(fbHw.blits, c.blits) << c.what;
    // Rows without a blit leave out empty, and the recorded rectangle would be left over from an
    // earlier row.
    if (c.blits)
      for (int i = 0; i < 8; ++i) EXPECT_EQ(fbHw.blit[i], c.out[i]) << c.what << " " << i;
  }
  // One framebuffer for both with identical rectangles: nothing is done.
  bindFramebuffer_(0x8CA8, drawName);
  fbHw.blits = 0;
  blit_(0, 0, 8, 8, 0, 0, 8, 8, 0x4000, 0x2600);
  EXPECT_EQ(takeError(), 0u);
  EXPECT_EQ(fbHw.blits, 0);
  // Different sample counts.
  bindFramebuffer_(0x8CA8, read);
  // Both read images are replaced with 2-sample ones, since a mix would make the read framebuffer
  // itself incomplete. What remains is 2 samples against 4 between the two sides.
  attachRenderbuffer_(0x8CA8, 0x8CE0, 0x8D41, renderbuffer(0x8058, 32, 64, 2));
  attachRenderbuffer_(0x8CA8, 0x821A, 0x8D41, renderbuffer(0x88F0, 32, 64, 2));
  GLuint msDraw = 0;
  genFramebuffers_(1, &msDraw);
  bindFramebuffer_(0x8CA9, msDraw);
  attachRenderbuffer_(0x8CA9, 0x8CE0, 0x8D41, renderbuffer(0x8058, 64, 64, 4));
  ASSERT_EQ(takeError(), 0u);
  blit_(0, 0, 8, 8, 0, 0, 8, 8, 0x4000, 0x2600);
  EXPECT_EQ(takeError(), 0x0502u);
  // An incomplete framebuffer.
  attachRenderbuffer_(0x8CA9, 0x8CE1, 0x8D41, renderbuffer(0x8058, 8, 8, 4));
  fbHw.blits = 0;
  blit_(0, 0, 8, 8, 0, 0, 8, 8, 0x4000, 0x2600);
  EXPECT_EQ(takeError(), 0x0506u);
  EXPECT_EQ(fbHw.blits, 0);
}

}  // namespace
