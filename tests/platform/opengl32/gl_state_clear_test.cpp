// glFinish, glFlush, the clears and the rectangles through the runtime:
// argument errors as a table, what reaches the back-end slots, and the
// rectangle spelled out through the active dispatch copy.
#include "gl_state_support.h"

#include <functional>
#include <vector>

#include "context/drawable_device.h"

namespace {

using ClearBufferivFn = void(APIENTRY*)(GLenum, GLint, const GLint*);
using ClearBufferfvFn = void(APIENTRY*)(GLenum, GLint, const GLfloat*);
using ClearBufferfiFn = void(APIENTRY*)(GLenum, GLint, GLfloat, GLint);

// One shape serves the five recorders below. A recorder writes 0 into a field its slot has no
// value for, so a table row can compare a and b whichever slot was called; f and s carry the depth
// and stencil of clearBufferfi.
struct SlotCall {
  const char* slot;
  uint32_t a;
  int32_t b;
  float f;
  int32_t s;
};
// Global because the hw slots take plain functions, which have no fixture to write to. SetUp
// empties it, so a test starts without the calls of the one before.
std::vector<SlotCall> slotCalls;

void recordFinish(zticd::GlContext*) { slotCalls.push_back({"finish", 0, 0, 0, 0}); }
void recordFlush(zticd::GlContext*) { slotCalls.push_back({"flush", 0, 0, 0, 0}); }
void recordClear(zticd::GlContext*, uint32_t mask) { slotCalls.push_back({"clear", mask, 0, 0, 0}); }
void recordClearBuffer(zticd::GlContext*, uint32_t buffer, int32_t drawbuffer, const void*) {
  slotCalls.push_back({"clearBuffer", buffer, drawbuffer, 0, 0});
}
void recordClearBufferfi(zticd::GlContext*, uint32_t buffer, int32_t drawbuffer, float depth, int32_t stencil) {
  slotCalls.push_back({"clearBufferfi", buffer, drawbuffer, depth, stencil});
}

// Dispatch slots of glBegin, glEnd and glVertex2f.
constexpr int kSlotBegin = 7;
constexpr int kSlotEnd = 43;
constexpr int kSlotVertex2f = 128;

struct DispatchCall {
  const char* what;
  float x, y;
};
std::vector<DispatchCall> dispatchCalls;
void APIENTRY recordBegin(GLenum mode) { dispatchCalls.push_back({"begin", static_cast<float>(mode), 0}); }
void APIENTRY recordVertex2f(GLfloat x, GLfloat y) { dispatchCalls.push_back({"vertex", x, y}); }
void APIENTRY recordEnd() { dispatchCalls.push_back({"end", 0, 0}); }

class ClearTest : public GlStateTest {
 protected:
  // The base set-up runs first because the lines after it write through gc_. The recorders replace
  // five back-end slots, and the remaining values put the context in a state where a valid clear
  // gets as far as a slot.
  void SetUp() override {
    GlStateTest::SetUp();
    clearBufferiv_ = entry<ClearBufferivFn>("glClearBufferiv", "_ZN5zticd15glClearBufferivEiiPKi");
    clearBufferfv_ = entry<ClearBufferfvFn>("glClearBufferfv", "_ZN5zticd15glClearBufferfvEjiPKf");
    clearBufferfi_ = entry<ClearBufferfiFn>("glClearBufferfi", "_ZN5zticd15glClearBufferfiEjifi");
    gc_->hw.finish = recordFinish;
    gc_->hw.flush = recordFlush;
    gc_->hw.clear = recordClear;
    gc_->hw.clearBuffer = recordClearBuffer;
    gc_->hw.clearBufferfi = recordClearBufferfi;
    // Makes 7 the last colour buffer index accepted and 8 the first refused; both edges are in the
    // tables below.
    gc_->limits.maxDrawBuffers = 8;
    // Accumulation bits must exist for 0x4700 to arrive whole, since glClear drops the
    // accumulation bit from the mask when this is 0.
    gc_->visual.accumBits = 32;
    slotCalls.clear();
    ASSERT_NE(gc_->drawDevice, nullptr);
    // A drawable of zero area turns a clear into a silent no-op, which would make the later checks
    // fail for a reason unrelated to them.
    ASSERT_GT(gc_->drawDevice->lastWidth * gc_->drawDevice->lastHeight, 0);
  }
  template <typename Fn>
  static Fn entry(const char* name, const char* symbol) {
    // Asks the runtime first and falls back to the driver's own symbol when that returns null. The
    // check is an EXPECT because gtest's ASSERT macros can't be used in a function that returns a
    // value; a null is reported by name and still returned.
    Fn fn = ztplat::runtimeProcAs<Fn>(wglGetProcAddress(name));
    if (!fn) fn = reinterpret_cast<Fn>(driverSymbol(symbol));
    EXPECT_NE(fn, nullptr) << name;
    return fn;
  }
  ClearBufferivFn clearBufferiv_ = nullptr;
  ClearBufferfvFn clearBufferfv_ = nullptr;
  ClearBufferfiFn clearBufferfi_ = nullptr;
};

TEST_F(ClearTest, RefusedCallsRecordTheirErrorAndReachNoSlot) {
  const GLint iv[4] = {1, 2, 3, 4};
  // The rows rely on the limits from SetUp: colour index 8 equals maxDrawBuffers and is refused,
  // while depth and stencil already refuse index 1. Through clearBufferiv the combined
  // depth-stencil buffer is an enum error, and clearBufferfi refuses the colour buffer likewise.
  const struct {
    const char* what;
    std::function<void()> call;
    uint32_t error;
  } cases[] = {
      {"clear 0x8000", [] { glClear(0x8000); }, GL_INVALID_VALUE},
      {"clear 0x1", [] { glClear(GL_COLOR_BUFFER_BIT | 0x1); }, GL_INVALID_VALUE},
      {"buffer depth-stencil", [this, &iv] { clearBufferiv_(0x84F9, 0, iv); }, GL_INVALID_ENUM},
      {"buffer 0x1803", [this, &iv] { clearBufferiv_(0x1803, 0, iv); }, GL_INVALID_ENUM},
      {"colour -1", [this, &iv] { clearBufferiv_(0x1800, -1, iv); }, GL_INVALID_VALUE},
      {"colour 8", [this, &iv] { clearBufferiv_(0x1800, 8, iv); }, GL_INVALID_VALUE},
      {"depth 1", [this, &iv] { clearBufferiv_(0x1801, 1, iv); }, GL_INVALID_VALUE},
      {"stencil 1", [this, &iv] { clearBufferiv_(0x1802, 1, iv); }, GL_INVALID_VALUE},
      {"fi colour", [this] { clearBufferfi_(0x1800, 0, 1.0f, 0); }, GL_INVALID_ENUM},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    openBatch();
    c.call();
    EXPECT_EQ(takeError(), c.error);
    EXPECT_TRUE(batchOpen());
    EXPECT_TRUE(slotCalls.empty());
  }
  gc_->forwardCompatible = 1;
  glClear(GL_ACCUM_BUFFER_BIT);
  EXPECT_EQ(takeError(), static_cast<uint32_t>(GL_INVALID_OPERATION));
  gc_->forwardCompatible = 0;
  // Index 0 is within range, so the error comes from the visual and not from the arguments.
  gc_->visual.rgbaMode = 0;
  clearBufferiv_(0x1800, 0, iv);
  EXPECT_EQ(takeError(), static_cast<uint32_t>(GL_INVALID_OPERATION));
  gc_->visual.rgbaMode = 1;
  gc_->batch.DeferredMode = zticd::kDeferredInBegin;
  glClear(GL_COLOR_BUFFER_BIT);
  glFinish();
  glFlush();
  EXPECT_EQ(takeError(), static_cast<uint32_t>(GL_INVALID_OPERATION));
  gc_->batch.DeferredMode = zticd::kDeferredNone;
  EXPECT_TRUE(slotCalls.empty());
}

TEST_F(ClearTest, WhatReachesTheSlots) {
  const GLfloat one[4] = {1, 1, 1, 1};
  const struct {
    const char* what;
    std::function<void()> call;
    const char* slot;
    uint32_t a;
    int32_t b;
  } cases[] = {
      {"colour and depth", [] { glClear(0x4100); }, "clear", 0x4100, 0},
      {"all four", [] { glClear(0x4700); }, "clear", 0x4700, 0},
      {"finish", [] { glFinish(); }, "finish", 0, 0},
      {"flush", [] { glFlush(); }, "flush", 0, 0},
      {"colour buffer 7", [this, &one] { clearBufferfv_(0x1800, 7, one); }, "clearBuffer", 0x1800, 7},
      {"stencil buffer", [this, &one] { clearBufferfv_(0x1802, 0, one); }, "clearBuffer", 0x1802, 0},
      {"depth-stencil 5", [this] { clearBufferfi_(0x84F9, 5, 0.5f, 3); }, "clearBufferfi", 0x84F9, 5},
  };
  // Here the batch must be closed by the call, the reverse of the refused calls, and exactly one
  // slot call must come out of each row.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    slotCalls.clear();
    openBatch();
    c.call();
    EXPECT_EQ(takeError(), 0u);
    EXPECT_FALSE(batchOpen());
    ASSERT_EQ(slotCalls.size(), 1u);
    EXPECT_STREQ(slotCalls[0].slot, c.slot);
    EXPECT_EQ(slotCalls[0].a, c.a);
    EXPECT_EQ(slotCalls[0].b, c.b);
  }
  // After the loop slotCalls still holds the call of the last row, so these two lines check the
  // 0.5 and 3 given to clearBufferfi. A different row added after it would break them.
  EXPECT_EQ(slotCalls[0].f, 0.5f);
  EXPECT_EQ(slotCalls[0].s, 3);
}

TEST_F(ClearTest, MasksDroppedAndCallsThatDoNothing) {
  // No accumulation bits: the accumulation bit is dropped, the slot still called.
  gc_->visual.accumBits = 0;
  glClear(GL_ACCUM_BUFFER_BIT);
  ASSERT_EQ(slotCalls.size(), 1u);
  EXPECT_EQ(slotCalls[0].a, 0u);
  // Depth write mask off: the depth bit is dropped; a depth clear-buffer does nothing.
  glDepthMask(GL_FALSE);
  slotCalls.clear();
  glClear(GL_DEPTH_BUFFER_BIT | GL_COLOR_BUFFER_BIT);
  ASSERT_EQ(slotCalls.size(), 1u);
  EXPECT_EQ(slotCalls[0].a, 0x4000u);
  slotCalls.clear();
  const GLfloat depth[1] = {1.0f};
  clearBufferfv_(0x1801, 0, depth);
  EXPECT_TRUE(slotCalls.empty());
  clearBufferfi_(0x84F9, 0, 1.0f, 0);  // the mask is not consulted here
  EXPECT_EQ(slotCalls.size(), 1u);
  glDepthMask(GL_TRUE);
  // Outside GL_RENDER nothing happens and nothing is recorded.
  slotCalls.clear();
  gc_->renderMode = GL_SELECT;
  // 0x8000 is an invalid value in the table above. No error here shows that the render mode is
  // tested before the arguments.
  glClear(0x8000);
  clearBufferfv_(0x1805, 0, depth);
  EXPECT_EQ(takeError(), 0u);
  EXPECT_TRUE(slotCalls.empty());
  gc_->renderMode = GL_RENDER;
  // A drawable of zero area: nothing.
  const int32_t width = gc_->drawDevice->lastWidth;
  gc_->drawDevice->lastWidth = 0;
  glClear(GL_COLOR_BUFFER_BIT);
  EXPECT_TRUE(slotCalls.empty());
  gc_->drawDevice->lastWidth = width;
  // No drawable to render to: everything but the slot, for the clear-buffer
  // forms too.
  gc_->flags |= 0x100000;
  glClear(GL_COLOR_BUFFER_BIT);
  const GLfloat colour[4] = {1, 1, 1, 1};
  clearBufferfv_(0x1800, 0, colour);
  clearBufferfi_(0x84F9, 0, 1.0f, 0);
  EXPECT_EQ(takeError(), 0u);
  EXPECT_TRUE(slotCalls.empty());
  gc_->flags &= ~0x100000u;
}

TEST_F(ClearTest, RectanglesAreQuadrilateralsThroughTheActiveDispatch) {
  // The recorders go into copy A, so the test depends on A being the active copy while the
  // rectangles are drawn. The real entries are saved first and put back at the end in the same
  // order: begin, vertex, end.
  zticd::GlProc* slots = gc_->dispatch[zticd::kDispatchA].slots;
  const zticd::GlProc saved[3] = {slots[kSlotBegin], slots[kSlotVertex2f], slots[kSlotEnd]};
  slots[kSlotBegin] = reinterpret_cast<zticd::GlProc>(&recordBegin);
  slots[kSlotVertex2f] = reinterpret_cast<zticd::GlProc>(&recordVertex2f);
  slots[kSlotEnd] = reinterpret_cast<zticd::GlProc>(&recordEnd);
  const GLshort s1[2] = {-3, 4};
  const GLshort s2[2] = {5, -6};
  // Coordinates are narrowed to float before they reach glVertex2f. 16777217 is 2^24 + 1, which
  // float can't hold, so 16777216 is expected; the shorts include both ends of their range.
  const struct {
    const char* what;
    std::function<void()> call;
    float x1, y1, x2, y2;
  } cases[] = {
      {"f", [] { glRectf(0, 0, 1, 1); }, 0, 0, 1, 1},
      {"d", [] { glRectd(0.1, 0.2, 1e40, -2.5); }, 0.1f, 0.2f, static_cast<float>(1e40), -2.5f},
      {"i", [] { glRecti(-7, 8, 16777217, 2); }, -7, 8, 16777216.0f, 2},
      {"s", [] { glRects(-32768, 1, 32767, -1); }, -32768, 1, 32767, -1},
      {"sv", [&s1, &s2] { glRectsv(s1, s2); }, -3, 4, 5, -6},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    dispatchCalls.clear();
    c.call();
    ASSERT_EQ(dispatchCalls.size(), 6u);
    EXPECT_STREQ(dispatchCalls[0].what, "begin");
    EXPECT_EQ(dispatchCalls[0].x, 7.0f);  // GL_QUADS
    // The corners go round the rectangle, x changing first. For the sv row they are (-3, 4), (5,
    // 4), (5, -6), (-3, -6).
    const float want[4][2] = {{c.x1, c.y1}, {c.x2, c.y1}, {c.x2, c.y2}, {c.x1, c.y2}};
    for (int i = 0; i < 4; ++i) {
      EXPECT_STREQ(dispatchCalls[1 + i].what, "vertex");
      EXPECT_EQ(dispatchCalls[1 + i].x, want[i][0]) << i;
      EXPECT_EQ(dispatchCalls[1 + i].y, want[i][1]) << i;
    }
    EXPECT_STREQ(dispatchCalls[5].what, "end");
  }
  slots[kSlotBegin] = saved[0];
  slots[kSlotVertex2f] = saved[1];
  slots[kSlotEnd] = saved[2];
}

}  // namespace
