// The draw state around the engine's own work, through the GL entry points
// on the adapter the process opened over the built kernel driver: a clear the
// back end draws in its clear mode, and the copies glDrawPixels and
// glCopyPixels make, leave the window read back with glReadPixels as GL
// defines it.
#include <gtest/gtest.h>
#include <GL/gl.h>
#include <GL/glext.h>

#include <cstdint>
#include <algorithm>
#include <cstring>
#include <vector>

#include "dispatch/gl_entry_decls.h"
#include "hw/device/hw_context.h"
#include "bridges/opengl/hw/hw_running_chip_fixture.h"
#include "kernel_submission_probe.h"

namespace zticd {
namespace {

// Little-endian RGBA as glReadPixels gives them.
constexpr uint32_t kGreen = 0xFF00FF00u;
constexpr uint32_t kRed = 0xFF0000FFu;
constexpr uint32_t kBlue = 0xFFFF0000u;
constexpr uint32_t kYellow = 0xFF00FFFFu;
constexpr uint32_t kMagenta = 0xFFFF00FFu;


// A window-filling quad at depth z in the current colour.
void quadAt(float z) {
  glBegin(GL_QUADS);
  glVertex3f(-1, -1, z);
  glVertex3f(1, -1, z);
  glVertex3f(1, 1, z);
  glVertex3f(-1, 1, z);
  glEnd();
}

// A blue quad over the 4 x 4 pixels at the origin (scissored), drawn on a
// green clear: blue there, green elsewhere.
void blueQuadAtTheOrigin() {
  glEnable(GL_SCISSOR_TEST);
  glScissor(0, 0, 4, 4);
  glColor4f(0, 0, 1, 1);
  quadAt(0.0f);
  glDisable(GL_SCISSOR_TEST);
}
void expectBlueCornerOnGreen(const std::vector<uint32_t>& pixels) {
  EXPECT_EQ(pixels[16 * 3 + 3], kBlue);
  EXPECT_EQ(pixels[16 * 4 + 8], kGreen);
  EXPECT_EQ(pixels[16 * 7 + 15], kGreen);
}

class HwStateAfterClears : public zticd_test::HwRunningChipTest {
 protected:
  // A window-filling yellow quad, run, then a green clear of every buffer.
  void yellowQuadThenGreenClear() {
    glColor4f(1, 1, 0, 1);
    quadAt(0.0f);
    glFinish();
    runChip();
    glClearColor(0.0f, 1.0f, 0.0f, 1.0f);
    glClear(GL_COLOR_BUFFER_BIT);
  }
};

// The same state draws a red quad, then a blue scissored clear of the 4 x 4
// pixels at the origin, then a yellow quad at depth 0.5 (window depth 0.75)
// that the state rejects: GL keeps the red outside the cleared pixels. The
// clear runs the back end in its clear mode over 6:0 (depth and stencil
// units), 7:1 (stencil references) and 22:1 (alpha test), which the draws'
// state image and dirty words alone would not write again.
TEST_F(HwStateAfterClears, ADrawAfterAScissoredClearKeepsItsState) {
  struct Case {
    const char* what;
    void (*state)();
    float alpha;  // the yellow quad's
  } const cases[] = {
      {"depth test GL_LESS",
       [] {
         glEnable(GL_DEPTH_TEST);
         glDepthFunc(GL_LESS);
       },
       1.0f},
      {"alpha test GL_GREATER 0.5",
       [] {
         glEnable(GL_ALPHA_TEST);
         glAlphaFunc(GL_GREATER, 0.5f);
       },
       0.25f},
      // The red quad writes 1 where the stencil held 0; the yellow one finds
      // 1 and fails GL_NOTEQUAL 1.
      {"stencil test GL_NOTEQUAL 1, GL_REPLACE",
       [] {
         glEnable(GL_STENCIL_TEST);
         glStencilFunc(GL_NOTEQUAL, 1, 0xFF);
         glStencilOp(GL_KEEP, GL_KEEP, GL_REPLACE);
       },
       1.0f},
  };
  ASSERT_GE(gc_->visual.depthBits, 16u);
  ASSERT_GE(gc_->visual.stencilBits, 8u);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    glDisable(GL_DEPTH_TEST);
    glDisable(GL_ALPHA_TEST);
    glDisable(GL_STENCIL_TEST);
    glDisable(GL_SCISSOR_TEST);
    glClearColor(0.0f, 1.0f, 0.0f, 1.0f);
    glClearDepth(1.0);
    glClearStencil(0);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT | GL_STENCIL_BUFFER_BIT);
    c.state();
    glColor4f(1, 0, 0, 1);
    quadAt(0.0f);
    glEnable(GL_SCISSOR_TEST);
    glScissor(0, 0, 4, 4);
    glClearColor(0.0f, 0.0f, 1.0f, 1.0f);
    glClear(GL_COLOR_BUFFER_BIT);
    glDisable(GL_SCISSOR_TEST);
    glColor4f(1, 1, 0, c.alpha);
    quadAt(0.5f);
    glFinish();
    runChip();
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
    const std::vector<uint32_t> pixels = readWindow();
    EXPECT_EQ(pixels[0], kBlue);
    EXPECT_EQ(pixels[16 * 3 + 3], kBlue);
    EXPECT_EQ(pixels[16 * 4 + 8], kRed);
    EXPECT_EQ(pixels[16 * 7 + 15], kRed);
    EXPECT_EQ(pixels[16 * 0 + 4], kRed);
  }
  glDisable(GL_DEPTH_TEST);
  glDisable(GL_ALPHA_TEST);
  glDisable(GL_STENCIL_TEST);
}

// A clear under glColorMask(1, 0, 1, 1) writes red, blue and alpha through
// the target's format word (22:105 bits 10-13); the next draw, all channels
// on again, writes every channel: a yellow quad over the magenta the masked
// clear left on green is yellow. A draw under the mask after an unmasked
// clear keeps the green of the clear.
TEST_F(HwStateAfterClears, TheColourMaskOfAClearIsNotTheNextDrawsMask) {
  glClearColor(0.0f, 1.0f, 0.0f, 1.0f);
  glClear(GL_COLOR_BUFFER_BIT);
  glColorMask(GL_TRUE, GL_FALSE, GL_TRUE, GL_TRUE);
  glClearColor(1.0f, 0.0f, 1.0f, 1.0f);
  glClear(GL_COLOR_BUFFER_BIT);
  glFinish();
  runChip();
  EXPECT_EQ(readWindow()[16 * 4 + 8], 0xFFFFFFFFu) << "red and blue cleared, green kept";
  glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
  glColor4f(1, 1, 0, 1);
  quadAt(0.0f);
  glFinish();
  runChip();
  EXPECT_EQ(readWindow()[16 * 4 + 8], kYellow);

  glClearColor(0.0f, 1.0f, 0.0f, 1.0f);
  glClear(GL_COLOR_BUFFER_BIT);
  glColorMask(GL_TRUE, GL_FALSE, GL_TRUE, GL_TRUE);
  glColor4f(1, 0, 1, 1);
  quadAt(0.0f);
  glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
  glFinish();
  runChip();
  EXPECT_EQ(readWindow()[16 * 4 + 8], 0xFFFFFFFFu) << "the draw kept the green of the clear";
}

// The window's back buffer cleared, then bound again before the next draw:
// glDrawBuffer to the front and back again, or a framebuffer object bound
// and drawn to between. A scissored quad over the 4 x 4 pixels at the
// origin; the rest keeps the clear's green.
TEST_F(HwStateAfterClears, TheWindowsTargetBoundAgainAfterItsClearKeepsTheClear) {
  struct Case {
    const char* what;
    bool framebufferObject;
  } const cases[] = {
      {"glDrawBuffer(GL_FRONT), then GL_BACK", false},
      {"a framebuffer object drawn to between", true},
  };
  GLuint texture = 0, framebuffer = 0;
  glGenTextures(1, &texture);
  glBindTexture(GL_TEXTURE_2D, texture);
  glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, 16, 8, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
  glBindTexture(GL_TEXTURE_2D, 0);
  glGenFramebuffers(1, &framebuffer);
  glBindFramebuffer(GL_FRAMEBUFFER, framebuffer);
  glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, texture, 0);
  glBindFramebuffer(GL_FRAMEBUFFER, 0);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    yellowQuadThenGreenClear();
    if (c.framebufferObject) {
      glBindFramebuffer(GL_FRAMEBUFFER, framebuffer);
      glColor4f(1, 0, 1, 1);
      quadAt(0.0f);
      glBindFramebuffer(GL_FRAMEBUFFER, 0);
    } else {
      glDrawBuffer(GL_FRONT);
      glDrawBuffer(GL_BACK);
    }
    blueQuadAtTheOrigin();
    glFinish();
    runChip();
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
    expectBlueCornerOnGreen(readWindow());
  }
  glDeleteFramebuffers(1, &framebuffer);
  glDeleteTextures(1, &texture);
}

// The window drawn through two draw buffers, front and back:
// glClearBuffer of draw buffer 1 clears the back buffer alone.
TEST_F(HwStateAfterClears, AClearOfOneWindowDrawBufferClearsItsBufferAlone) {
  glClearColor(0.0f, 1.0f, 0.0f, 1.0f);
  glDrawBuffer(GL_FRONT_AND_BACK);
  glClear(GL_COLOR_BUFFER_BIT);
  const GLenum both[2] = {GL_FRONT_LEFT, GL_BACK_LEFT};
  glDrawBuffers(2, both);
  const GLfloat red[4] = {1, 0, 0, 1};
  glClearBufferfv(GL_COLOR, 1, red);
  glDrawBuffer(GL_BACK);
  glFinish();
  runChip();
  EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
  for (GLenum buffer : {GL_BACK, GL_FRONT}) {
    glReadBuffer(buffer);
    const std::vector<uint32_t> pixels = readWindow();
    const uint32_t want = buffer == GL_BACK ? kRed : kGreen;
    EXPECT_EQ(pixels[0], want) << "buffer " << buffer;
    EXPECT_EQ(pixels[16 * 7 + 15], want) << "buffer " << buffer;
  }
  glReadBuffer(GL_BACK);
}

// glDrawPixels and glCopyPixels make fragments that the colour mask governs
// like a draw's: under glColorMask(1, 0, 1, 1) a yellow rectangle over the
// blue clear leaves red (green kept from the clear). With the mask all on
// again after a masked draw a magenta rectangle is magenta. The engine's
// copies of the image or of the window's pixels into the context's texture
// write every channel of target 0 (22:41 bits 10-13), whatever mask the last
// draw left there; the quad that draws the texture takes the GL mask.
// The drawable swaps a context asks for, by present mode, passed on to the
// swap the context was given.
void (*givenSwap)(GlContext*, uint8_t) = nullptr;
uint32_t frontPresents = 0;
void countFrontPresent(GlContext* gc, uint8_t mode) {
  if (mode == 1) ++frontPresents;
  givenSwap(gc, mode);
}

// A colour clear and a draw into the window each mark the drawable written
// since its last present; a depth-only clear does not.
TEST_F(HwStateAfterClears, AWindowDrawMarksTheDrawableWrittenAndADepthClearDoesNot) {
  ASSERT_NE(gc_->drawDevice, nullptr);
  EXPECT_EQ(gc_->drawDevice->writtenSincePresent, 0) << "nothing written yet";
  glClear(GL_DEPTH_BUFFER_BIT);
  EXPECT_EQ(gc_->drawDevice->writtenSincePresent, 0) << "a depth clear";
  glColor4f(1, 1, 0, 1);
  quadAt(0.0f);
  glFinish();
  EXPECT_EQ(gc_->drawDevice->writtenSincePresent, 1) << "a draw into the window";
}

TEST_F(HwStateAfterClears, AColourClearMarksTheDrawableWritten) {
  ASSERT_NE(gc_->drawDevice, nullptr);
  EXPECT_EQ(gc_->drawDevice->writtenSincePresent, 0);
  glClearColor(0.0f, 1.0f, 0.0f, 1.0f);
  glClear(GL_COLOR_BUFFER_BIT);
  EXPECT_EQ(gc_->drawDevice->writtenSincePresent, 1);
}

// Drawing into the window's front buffer is shown at the next glFlush:
// the operation marks the front written (an immediate quad when its batch
// is flushed), glFlush presents the front once and clears the mark, and a
// second glFlush presents nothing. Drawing into the back buffer marks
// nothing and its glFlush presents nothing; the front keeps its pixels.
TEST_F(HwStateAfterClears, FrontBufferDrawingIsPresentedAtTheNextFlush) {
  enum Operation { kClear, kQuad, kDrawPixels, kCopyPixels };
  struct Case {
    const char* what;
    GLenum buffer;
    Operation operation;
    uint8_t frontWritten;  // before the glFlush
    uint32_t presents;     // at the first glFlush
    uint32_t front;        // the front's pixel at (9, 5) afterwards
  } const cases[] = {
      {"glClear of the front", GL_FRONT, kClear, 1, 1, kRed},
      {"a quad into the front, its batch open", GL_FRONT, kQuad, 0, 1, kBlue},
      {"glDrawPixels into the front", GL_FRONT, kDrawPixels, 1, 1, kMagenta},
      {"glCopyPixels within the front", GL_FRONT, kCopyPixels, 1, 1, kYellow},
      {"a quad into the back", GL_BACK, kQuad, 0, 0, kYellow},
  };
  givenSwap = gc_->services.swapDrawable;
  gc_->services.swapDrawable = countFrontPresent;
  const std::vector<uint32_t> image(4 * 4, kMagenta);
  glReadBuffer(GL_FRONT);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // The front's 4 x 4 pixels at the origin yellow, the source of the copy.
    glDrawBuffer(GL_FRONT);
    glEnable(GL_SCISSOR_TEST);
    glScissor(0, 0, 4, 4);
    glColor4f(1, 1, 0, 1);
    quadAt(0.0f);
    glDisable(GL_SCISSOR_TEST);
    glFinish();
    runChip();
    glDrawBuffer(c.buffer);
    glRasterPos2f(0.0f, 0.0f);  // window (8, 4)
    switch (c.operation) {
      case kClear:
        glClearColor(1.0f, 0.0f, 0.0f, 1.0f);
        glClear(GL_COLOR_BUFFER_BIT);
        break;
      case kQuad:
        glColor4f(0, 0, 1, 1);
        quadAt(0.0f);
        break;
      case kDrawPixels: glDrawPixels(4, 4, GL_RGBA, GL_UNSIGNED_BYTE, image.data()); break;
      case kCopyPixels: glCopyPixels(0, 0, 4, 4, GL_COLOR); break;
    }
    ASSERT_NE(gc_->drawDevice->hwState, nullptr);
    EXPECT_EQ(gc_->drawDevice->hwState->frontDirty, c.frontWritten);
    frontPresents = 0;
    glFlush();
    EXPECT_EQ(frontPresents, c.presents);
    EXPECT_EQ(gc_->drawDevice->hwState->frontDirty, 0);
    glFlush();
    EXPECT_EQ(frontPresents, c.presents);
    runChip();
    EXPECT_EQ(readWindow()[5 * 16 + 9], c.front);
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
  }
  glReadBuffer(GL_BACK);
  glDrawBuffer(GL_BACK);
  gc_->services.swapDrawable = givenSwap;
}

TEST_F(HwStateAfterClears, PixelRectanglesFollowTheColourMaskAndOnlyIt) {
  struct Case {
    const char* what;
    bool copy;              // glCopyPixels of the 4 x 4 pixels at the origin
    bool maskedDrawBefore;  // a masked quad, then the mask all on again
    GLboolean green;        // the mask's green in force for the rectangle
    uint32_t source;        // the rectangle's pixels
    uint32_t want;          // its pixels in the window
    uint32_t copies;        // the engine's copies into the texture at least
  } const cases[] = {
      {"glDrawPixels under the mask", false, false, GL_FALSE, kYellow, kRed, 0},
      {"glDrawPixels after a masked draw", false, true, GL_TRUE, kMagenta, kMagenta, 1},
      {"glDrawPixels under the mask again", false, false, GL_FALSE, kYellow, kRed, 0},
      {"glCopyPixels under the mask", true, false, GL_FALSE, kYellow, kRed, 1},
      {"glCopyPixels after a masked draw", true, true, GL_TRUE, kMagenta, kMagenta, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::vector<uint32_t> image(4 * 4, c.source);
    glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
    glClearColor(0.0f, 0.0f, 1.0f, 1.0f);
    glClear(GL_COLOR_BUFFER_BIT);
    // The rectangle's colour at the origin: the copy's source.
    glEnable(GL_SCISSOR_TEST);
    glScissor(0, 0, 4, 4);
    glColor4ub(c.source & 0xFF, c.source >> 8 & 0xFF, c.source >> 16 & 0xFF, 0xFF);
    quadAt(0.0f);
    glDisable(GL_SCISSOR_TEST);
    if (c.maskedDrawBefore) {
      glColorMask(GL_TRUE, GL_FALSE, GL_TRUE, GL_TRUE);
      glEnable(GL_SCISSOR_TEST);
      glScissor(15, 0, 1, 1);
      glColor4f(1, 0, 1, 1);
      quadAt(0.0f);
      glDisable(GL_SCISSOR_TEST);
    }
    glColorMask(GL_TRUE, c.green, GL_TRUE, GL_TRUE);
    glRasterPos2f(0.0f, 0.0f);  // window (8, 4)
    glFinish();
    runChip();
    probeClearChipLogs();
    if (c.copy)
      glCopyPixels(0, 0, 4, 4, GL_COLOR);
    else
      glDrawPixels(4, 4, GL_RGBA, GL_UNSIGNED_BYTE, image.data());
    glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
    glFinish();
    runChip();
    // The engine's copies into the texture (draw packet 0x0900000D) with
    // every channel of target 0 on; the quad last, with the GL mask.
    const std::vector<ProbeDraw> draws = probeDraws();
    ASSERT_FALSE(draws.empty());
    uint32_t copies = 0;
    for (const ProbeDraw& d : draws) {
      if (d.word != 0x0900000Du) continue;
      ++copies;
      EXPECT_EQ(d.stop, "");
      EXPECT_EQ(d.registers[22 * 256 + 41] >> 10 & 0xF, 0xFu);
    }
    EXPECT_GE(copies, c.copies);
    EXPECT_EQ(draws.back().registers[22 * 256 + 41] >> 10 & 0xF, c.green ? 0xFu : 0xDu);
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
    const std::vector<uint32_t> pixels = readWindow();
    EXPECT_EQ(pixels[16 * 5 + 9], c.want);
    EXPECT_EQ(pixels[16 * 7 + 11], c.want);
    EXPECT_EQ(pixels[16 * 3 + 7], kBlue) << "outside the rectangle";
    EXPECT_EQ(pixels[16 * 1 + 1], c.source) << "the source";
  }
}


// A framebuffer object of two 16 x 8 RGBA8 colour textures, drawn through
// both (glDrawBuffers) by a fragment program that writes the fragment's
// colour to each.
class HwClearsOfTwoDrawBuffers : public HwStateAfterClears {
 protected:
  void SetUp() override {
    HwStateAfterClears::SetUp();
    glGenTextures(2, textures_);
    for (GLuint t : textures_) {
      glBindTexture(GL_TEXTURE_2D, t);
      glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
      glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
      glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, 16, 8, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
    }
    glBindTexture(GL_TEXTURE_2D, 0);
    glGenFramebuffers(2, framebuffers_);
    glBindFramebuffer(GL_FRAMEBUFFER, framebuffers_[0]);
    glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, textures_[0], 0);
    glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT1, GL_TEXTURE_2D, textures_[1], 0);
    ASSERT_EQ(glCheckFramebufferStatus(GL_FRAMEBUFFER), static_cast<GLenum>(GL_FRAMEBUFFER_COMPLETE));
    const GLenum both[2] = {GL_COLOR_ATTACHMENT0, GL_COLOR_ATTACHMENT1};
    glDrawBuffers(2, both);
    glViewport(0, 0, 16, 8);
    const char* text =
        "!!ARBfp1.0\nOPTION ARB_draw_buffers;\n"
        "MOV result.color[0], fragment.color;\nMOV result.color[1], fragment.color;\nEND\n";
    glGenProgramsARB(1, &program_);
    glBindProgramARB(GL_FRAGMENT_PROGRAM_ARB, program_);
    glProgramStringARB(GL_FRAGMENT_PROGRAM_ARB, GL_PROGRAM_FORMAT_ASCII_ARB, static_cast<GLsizei>(std::strlen(text)),
                       text);
    ASSERT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
    glEnable(GL_FRAGMENT_PROGRAM_ARB);
  }
  void TearDown() override {
    glDisable(GL_FRAGMENT_PROGRAM_ARB);
    glDeleteProgramsARB(1, &program_);
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    glDeleteFramebuffers(2, framebuffers_);
    glDeleteTextures(2, textures_);
    HwStateAfterClears::TearDown();
  }
  // A yellow quad over the blue clear of both buffers, each buffer through
  // its own colour mask.
  void yellowQuadThroughMasks(const GLboolean* mask0, const GLboolean* mask1) {
    glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
    glClearColor(0.0f, 0.0f, 1.0f, 1.0f);
    glClear(GL_COLOR_BUFFER_BIT);
    glColorMaski(0, mask0[0], mask0[1], mask0[2], mask0[3]);
    glColorMaski(1, mask1[0], mask1[1], mask1[2], mask1[3]);
    glColor4f(1, 1, 0, 1);
    quadAt(0.0f);
    glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
    glFinish();
    runChip();
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
  }
  // The pixels of colour attachment `attachment` of the bound framebuffer.
  std::vector<uint32_t> readAttachment(uint32_t attachment) {
    glReadBuffer(GL_COLOR_ATTACHMENT0 + attachment);
    return readWindow();
  }
  GLuint textures_[2] = {};
  GLuint framebuffers_[2] = {};
  GLuint program_ = 0;
};

// glClearBuffer of one draw buffer between two window-filling quads: the
// second quad covers both buffers, and a clear of buffer 1 alone leaves
// buffer 0 as the draw before it left it.
TEST_F(HwClearsOfTwoDrawBuffers, AClearOfOneDrawBufferIsKeptAndDrawnOver) {
  struct Case {
    const char* what;
    bool secondQuad;
    uint32_t want0, want1;
  } const cases[] = {
      {"clear of buffer 1 after a blue quad", false, kBlue, kRed},
      {"then a yellow quad", true, kYellow, kYellow},
  };
  const GLfloat red[4] = {1, 0, 0, 1};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    glClearColor(0.0f, 1.0f, 0.0f, 1.0f);
    glClear(GL_COLOR_BUFFER_BIT);
    glColor4f(0, 0, 1, 1);
    quadAt(0.0f);
    glClearBufferfv(GL_COLOR, 1, red);
    if (c.secondQuad) {
      glColor4f(1, 1, 0, 1);
      quadAt(0.0f);
    }
    glFinish();
    runChip();
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
    const std::vector<uint32_t> zero = readAttachment(0);
    const std::vector<uint32_t> one = readAttachment(1);
    for (uint32_t at : {0u, 16u * 4 + 8, 16u * 7 + 15}) {
      EXPECT_EQ(zero[at], c.want0) << "buffer 0, pixel " << at;
      EXPECT_EQ(one[at], c.want1) << "buffer 1, pixel " << at;
    }
  }
}

// A clear, then the target bound again before the next draw: another
// framebuffer object bound and this one again, or the draw buffers changed
// and changed back. A scissored quad over the 4 x 4 pixels at the origin;
// the rest of each buffer keeps the clear's colour.
TEST_F(HwClearsOfTwoDrawBuffers, ATargetBoundAgainAfterItsClearKeepsTheClear) {
  struct Case {
    const char* what;
    void (*between)(const GLuint* framebuffers);
  } const cases[] = {
      {"another framebuffer bound and this one again",
       [](const GLuint* f) {
         glBindFramebuffer(GL_FRAMEBUFFER, f[1]);
         glBindFramebuffer(GL_FRAMEBUFFER, f[0]);
       }},
      {"the default framebuffer drawn to between",
       [](const GLuint* f) {
         glBindFramebuffer(GL_FRAMEBUFFER, 0);
         glColor4f(1, 0, 1, 1);
         quadAt(0.0f);
         glBindFramebuffer(GL_FRAMEBUFFER, f[0]);
       }},
      {"glDrawBuffer of attachment 1, then both again",
       [](const GLuint*) {
         glDrawBuffer(GL_COLOR_ATTACHMENT1);
         const GLenum both[2] = {GL_COLOR_ATTACHMENT0, GL_COLOR_ATTACHMENT1};
         glDrawBuffers(2, both);
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    yellowQuadThenGreenClear();
    c.between(framebuffers_);
    blueQuadAtTheOrigin();
    glFinish();
    runChip();
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
    for (uint32_t attachment : {0u, 1u}) {
      SCOPED_TRACE(attachment ? "buffer 1" : "buffer 0");
      expectBlueCornerOnGreen(readAttachment(attachment));
    }
  }
}

// glColorMaski governs the target of its own draw buffer: with draw buffer
// 1 masked, a quad changes buffer 0 alone, and with red off in buffer 0
// only, a yellow quad leaves green there and yellow in buffer 1.
TEST_F(HwClearsOfTwoDrawBuffers, EachTargetTakesTheColourMaskOfItsDrawBuffer) {
  struct Case {
    const char* what;
    GLboolean mask0[4], mask1[4];
    uint32_t want0, want1;
  } const cases[] = {
      {"buffer 1 masked", {1, 1, 1, 1}, {0, 0, 0, 0}, kYellow, kBlue},
      {"red off in buffer 0", {0, 1, 1, 1}, {1, 1, 1, 1}, kGreen, kYellow},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    yellowQuadThroughMasks(c.mask0, c.mask1);
    EXPECT_EQ(readAttachment(0)[16 * 4 + 8], c.want0);
    EXPECT_EQ(readAttachment(1)[16 * 4 + 8], c.want1);
  }
}

// Without a fragment program the fragment's colour goes to every draw
// buffer, each through its own colour mask: a fixed-function yellow quad
// over the blue clear of both attachments.
TEST_F(HwClearsOfTwoDrawBuffers, AFixedFunctionQuadWritesItsColourToEveryDrawBuffer) {
  struct Case {
    const char* what;
    GLboolean mask0[4], mask1[4];
    uint32_t want0, want1;
  } const cases[] = {
      {"both buffers written", {1, 1, 1, 1}, {1, 1, 1, 1}, kYellow, kYellow},
      {"buffer 1 masked", {1, 1, 1, 1}, {0, 0, 0, 0}, kYellow, kBlue},
      {"red off in buffer 0", {0, 1, 1, 1}, {1, 1, 1, 1}, kGreen, kYellow},
      {"green off in buffer 1", {1, 1, 1, 1}, {1, 0, 1, 1}, kYellow, kRed},
  };
  glDisable(GL_FRAGMENT_PROGRAM_ARB);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    yellowQuadThroughMasks(c.mask0, c.mask1);
    const std::vector<uint32_t> zero = readAttachment(0);
    const std::vector<uint32_t> one = readAttachment(1);
    for (uint32_t at : {0u, 16u * 4 + 8, 16u * 7 + 15}) {
      EXPECT_EQ(zero[at], c.want0) << "buffer 0, pixel " << at;
      EXPECT_EQ(one[at], c.want1) << "buffer 1, pixel " << at;
    }
  }
}

// The double-buffered window drawn through both of its colour buffers
// (GL_FRONT_AND_BACK, or front and back as two draw buffers): a
// fixed-function yellow quad over the green clear lands in each.
TEST_F(HwStateAfterClears, AFixedFunctionQuadDrawsIntoFrontAndBack) {
  struct Case {
    const char* what;
    bool twoDrawBuffers;
  } const cases[] = {
      {"GL_FRONT_AND_BACK", false},
      {"front and back as two draw buffers", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    glDrawBuffer(GL_FRONT_AND_BACK);
    glClearColor(0.0f, 1.0f, 0.0f, 1.0f);
    glClear(GL_COLOR_BUFFER_BIT);
    if (c.twoDrawBuffers) {
      const GLenum both[2] = {GL_FRONT_LEFT, GL_BACK_LEFT};
      glDrawBuffers(2, both);
    }
    blueQuadAtTheOrigin();
    glDrawBuffer(GL_BACK);
    glFinish();
    runChip();
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
    for (GLenum buffer : {GL_BACK, GL_FRONT}) {
      SCOPED_TRACE(buffer == GL_BACK ? "back" : "front");
      glReadBuffer(buffer);
      expectBlueCornerOnGreen(readWindow());
    }
    glReadBuffer(GL_BACK);
  }
}

// An RGBA32F texture attached to a framebuffer object: the clear colour
// (0.25, -2, 1.5, 1) reaches it and glReadPixels of GL_FLOAT gives it back
// unclamped under the default GL_FIXED_ONLY clamps; GL_TRUE for the fragment
// clamp clamps what the clear writes, GL_TRUE for the read clamp what the
// read returns. A quad over the left half in (0.5, 0.25, 0.125, 0.75) writes
// those floats exactly (an 8-bit target holds no 0.125) and leaves the clear
// on the right half.
TEST_F(HwStateAfterClears, AFloatTextureTargetKeepsItsClearAndDrawsUnclamped) {
  GLuint texture = 0, framebuffer = 0;
  glGenTextures(1, &texture);
  glBindTexture(GL_TEXTURE_2D, texture);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
  glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA32F, 4, 4, 0, GL_RGBA, GL_FLOAT, nullptr);
  glBindTexture(GL_TEXTURE_2D, 0);
  glGenFramebuffers(1, &framebuffer);
  glBindFramebuffer(GL_FRAMEBUFFER, framebuffer);
  glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, texture, 0);
  ASSERT_EQ(glCheckFramebufferStatus(GL_FRAMEBUFFER), static_cast<GLenum>(0x8CD5));
  glViewport(0, 0, 4, 4);
  std::vector<float> pixels(4 * 16 + 1);
  auto readAll = [&] {
    std::fill(pixels.begin(), pixels.end(), 7.0f);
    glReadPixels(0, 0, 4, 4, GL_RGBA, GL_FLOAT, pixels.data());
    EXPECT_EQ(pixels[64], 7.0f);
  };
  struct ClampCase {
    const char* what;
    GLenum fragmentClamp, readClamp;
    float expected[4];
  };
  const ClampCase cases[] = {
      {"fixed-only clamps", GL_FIXED_ONLY, GL_FIXED_ONLY, {0.25f, -2.0f, 1.5f, 1.0f}},
      {"fragment clamp on", GL_TRUE, GL_FIXED_ONLY, {0.25f, 0.0f, 1.0f, 1.0f}},
      {"read clamp on", GL_FIXED_ONLY, GL_TRUE, {0.25f, 0.0f, 1.0f, 1.0f}},
      {"both clamps off", GL_FALSE, GL_FALSE, {0.25f, -2.0f, 1.5f, 1.0f}},
  };
  for (const ClampCase& c : cases) {
    SCOPED_TRACE(c.what);
    glClampColor(GL_CLAMP_FRAGMENT_COLOR, c.fragmentClamp);
    glClampColor(GL_CLAMP_READ_COLOR, c.readClamp);
    glClearColor(9.0f, 9.0f, 9.0f, 9.0f);
    glClear(GL_COLOR_BUFFER_BIT);
    glClearColor(0.25f, -2.0f, 1.5f, 1.0f);
    glClear(GL_COLOR_BUFFER_BIT);
    glFinish();
    runChip();
    readAll();
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
    for (int i = 0; i < 16; ++i)
      for (int k = 0; k < 4; ++k) ASSERT_EQ(pixels[4 * i + k], c.expected[k]) << "pixel " << i << " channel " << k;
  }
  glClampColor(GL_CLAMP_FRAGMENT_COLOR, GL_FIXED_ONLY);
  glClampColor(GL_CLAMP_READ_COLOR, GL_FIXED_ONLY);
  glColor4f(0.5f, 0.25f, 0.125f, 0.75f);
  glBegin(GL_QUADS);
  glVertex2f(-1, -1);
  glVertex2f(0, -1);
  glVertex2f(0, 1);
  glVertex2f(-1, 1);
  glEnd();
  glFinish();
  runChip();
  readAll();
  const float left[4] = {0.5f, 0.25f, 0.125f, 0.75f}, right[4] = {0.25f, -2.0f, 1.5f, 1.0f};
  for (int i = 0; i < 16; ++i)
    for (int k = 0; k < 4; ++k)
      ASSERT_EQ(pixels[4 * i + k], i % 4 < 2 ? left[k] : right[k]) << "pixel " << i << " channel " << k;
  EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
  glBindFramebuffer(GL_FRAMEBUFFER, 0);
  glDeleteFramebuffers(1, &framebuffer);
  glDeleteTextures(1, &texture);
  glViewport(0, 0, 16, 8);
}

}  // namespace
}  // namespace zticd
