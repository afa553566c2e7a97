// The command queue as a program meets it through opengl32: when the mode
// turns on, the packets the calls leave in the producer's buffer, the calls
// that wait for the render thread, and the commands a thread or a context
// leaves queued when it ends.
#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <string>
#include <vector>

#include "base/registry_store.h"
#include "gl_state_support.h"
#include "mtqueue/mtq_queue.h"
#include "win32/win32_control.h"
#include "queued_gl_fixture.h"

namespace {

using mtqtest::kWindowMtValue;
using mtqtest::QueuedGlTest;

TEST_F(QueuedGlTest, TheWindowSettingTurnsTheQueueOnAndItsThreadsRun) {
  ASSERT_NE(queue(), nullptr);
  EXPECT_EQ(icdContext()->clientTable, mtTable());
  EXPECT_EQ(queue()->threadsRunning, 1u);
  EXPECT_EQ(gc_->multithreadRunning, 1u);
}

// Without the window setting, or on a machine with one processor, a
// windowed context runs single-threaded.
struct OffCase {
  const char* name;
  bool windowSetting;
  DWORD processors;
  DWORD_PTR mask;
};

class QueueOffTest : public GlStateTest, public ::testing::WithParamInterface<OffCase> {
 protected:
  void beforeDriverLoad() override {
    const OffCase& c = GetParam();
    ztplat::win32SetProcessors(c.processors, c.mask);
    if (c.windowSetting) {
      const std::string key = ztplat::user32DefaultDisplay().deviceKey;
      ztplat::regCreateKey(key);
      ztplat::regSetDword(key, kWindowMtValue, 1);
    }
  }
  void TearDown() override {
    GlStateTest::TearDown();
    ztplat::regDeleteValue(ztplat::user32DefaultDisplay().deviceKey, kWindowMtValue);
    ztplat::win32SetProcessors(4, 0xF);
  }
};

TEST_P(QueueOffTest, AWindowedContextRunsSingleThreaded) {
  zticd::IcdContext* context = gc_->services.icdContext;
  EXPECT_EQ(context->commandQueue, nullptr);
  EXPECT_NE(context->clientTable, driverSymbol("_ZN5zticd16icdMtClientTableE"));
  EXPECT_EQ(gc_->multithreadRunning, 0u);
  // The calls still work.
  glClearColor(0.0f, 1.0f, 0.0f, 1.0f);
  glClear(GL_COLOR_BUFFER_BIT);
  unsigned char rgba[4] = {};
  glReadPixels(3, 3, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, rgba);
  EXPECT_EQ(rgba[1], 0xFF);
}

INSTANTIATE_TEST_SUITE_P(Cases, QueueOffTest,
                         ::testing::Values(OffCase{"no_window_setting", false, 4, 0xF},
                                           OffCase{"one_processor", true, 1, 0x1},
                                           OffCase{"processor_one_inactive", true, 2, 0x1}),
                         [](const ::testing::TestParamInfo<OffCase>& info) { return std::string(info.param.name); });

// What a call leaves in the producer's buffer: opcode (dispatch slot + 9),
// size, and the arguments each at a multiple of its own width; immediate
// forms travel as packets of their vector form.
struct PacketCase {
  const char* name;
  void (*call)();
  uint16_t opcode;
  uint16_t size;
  std::vector<std::pair<int, std::vector<unsigned char>>> bytes;  // offset, bytes there
};

template <typename T>
std::vector<unsigned char> bytesOf(T v) {
  std::vector<unsigned char> b(sizeof v);
  std::memcpy(b.data(), &v, sizeof v);
  return b;
}

const GLfloat kPosition[4] = {1.5f, -2.0f, 0.25f, 1.0f};
const GLdouble kPlane[4] = {0.5, -1.0, 2.0, 0.125};
// Single values: a copy of more than the parameter's count reads past them.
const GLfloat kDensity = 0.375f;
const GLfloat kSizeMin = 2.0f;

const PacketCase kPacketCases[] = {
    {"color3d_as_color3dv", [] { glColor3d(0.25, 0.5, 0.75); }, 21, 32,
     {{8, bytesOf(0.25)}, {16, bytesOf(0.5)}, {24, bytesOf(0.75)}}},
    {"color3b_as_color3bv", [] { glColor3b(1, 2, 3); }, 19, 8, {{4, {1, 2, 3}}}},
    {"line_stipple_pattern_at_8", [] { glLineStipple(3, 0xF0F0); }, 176, 16,
     {{4, bytesOf<GLint>(3)}, {8, {0xF0, 0xF0}}}},
    {"color_mask_packed_bytes", [] { glColorMask(GL_TRUE, GL_FALSE, GL_TRUE, GL_FALSE); }, 219, 8,
     {{4, {1, 0, 1, 0}}}},
    {"rectd_as_rectdv", [] { glRectd(1.0, 2.0, 3.0, 4.0); }, 96, 40,
     {{8, bytesOf(1.0)}, {16, bytesOf(2.0)}, {24, bytesOf(3.0)}, {32, bytesOf(4.0)}}},
    {"lightfv_position_four_values", [] { glLightfv(GL_LIGHT0, GL_POSITION, kPosition); }, 169, 32,
     {{4, bytesOf<GLenum>(GL_LIGHT0)},
      {8, bytesOf<GLenum>(GL_POSITION)},
      {12, bytesOf(1.5f)},
      {16, bytesOf(-2.0f)},
      {20, bytesOf(0.25f)},
      {24, bytesOf(1.0f)}}},
    {"texgendv_doubles_from_16", [] { glTexGendv(GL_S, GL_OBJECT_PLANE, kPlane); }, 198, 48,
     {{4, bytesOf<GLenum>(GL_S)},
      {8, bytesOf<GLenum>(GL_OBJECT_PLANE)},
      {16, bytesOf(0.5)},
      {24, bytesOf(-1.0)},
      {32, bytesOf(2.0)},
      {40, bytesOf(0.125)}}},
    {"fogfv_density_one_value", [] { glFogfv(GL_FOG_DENSITY, &kDensity); }, 163, 16,
     {{4, bytesOf<GLenum>(GL_FOG_DENSITY)}, {8, bytesOf(0.375f)}}},
    {"point_parameterfv_one_value", [] {
       auto pointParameterfv = reinterpret_cast<PFNGLPOINTPARAMETERFVPROC>(
           reinterpret_cast<void*>(wglGetProcAddress("glPointParameterfv")));
       ASSERT_NE(pointParameterfv, nullptr);
       pointParameterfv(GL_POINT_SIZE_MIN, &kSizeMin);
     }, 438, 16,
     {{4, bytesOf<GLenum>(GL_POINT_SIZE_MIN)}, {8, bytesOf(2.0f)}}},
    {"clear_color", [] { glClearColor(0.5f, 0.25f, 1.0f, 0.0f); }, 215, 24,
     {{4, bytesOf(0.5f)}, {8, bytesOf(0.25f)}, {12, bytesOf(1.0f)}, {16, bytesOf(0.0f)}}},
};

class QueuedPacketTest : public QueuedGlTest, public ::testing::WithParamInterface<PacketCase> {};

TEST_P(QueuedPacketTest, TheCallLeavesItsPacketInTheProducersBuffer) {
  const PacketCase& c = GetParam();
  ASSERT_NE(queue(), nullptr);
  uint8_t* at = cursor();
  c.call();
  ASSERT_EQ(cursor(), at + c.size) << "one packet, nothing handed over";
  EXPECT_EQ(queue()->idle, zticd::kMtqBusy);
  uint16_t opcode = 0, size = 0;
  std::memcpy(&opcode, at, 2);
  std::memcpy(&size, at + 2, 2);
  EXPECT_EQ(opcode, c.opcode);
  EXPECT_EQ(size, c.size);
  for (const auto& [offset, expected] : c.bytes)
    EXPECT_EQ(std::vector<unsigned char>(at + offset, at + offset + expected.size()), expected) << "offset " << offset;
  // The render thread executes it without an error.
  EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
  EXPECT_EQ(queue()->idle, zticd::kMtqIdle);
}

INSTANTIATE_TEST_SUITE_P(Calls, QueuedPacketTest, ::testing::ValuesIn(kPacketCases),
                         [](const ::testing::TestParamInfo<PacketCase>& info) { return std::string(info.param.name); });

// A query drains the queue and answers what the render thread set; a second
// query right after it queues no second sync.
TEST_F(QueuedGlTest, AQueryWaitsForTheRenderThreadAndSeesItsState) {
  glColor4f(0.125f, 0.25f, 0.5f, 1.0f);
  glLineWidth(3.0f);
  glEnable(GL_CULL_FACE);
  EXPECT_EQ(queue()->idle, zticd::kMtqBusy);
  GLfloat color[4] = {};
  glGetFloatv(GL_CURRENT_COLOR, color);
  EXPECT_EQ(std::vector<GLfloat>(color, color + 4), (std::vector<GLfloat>{0.125f, 0.25f, 0.5f, 1.0f}));
  EXPECT_EQ(queue()->idle, zticd::kMtqIdle);
  uint8_t* at = cursor();
  GLfloat width = 0;
  glGetFloatv(GL_LINE_WIDTH, &width);
  EXPECT_EQ(width, 3.0f);
  EXPECT_EQ(glIsEnabled(GL_CULL_FACE), GL_TRUE);
  EXPECT_EQ(cursor(), at) << "an idle queue is not drained again";
}

// Far more packets than one command buffer holds: the buffers are handed
// over as they fill, and every call runs in order.
TEST_F(QueuedGlTest, CallsThatFillSeveralBuffersAllRunInOrder) {
  const int kCalls = 200000;  // 16-byte packets: about three 1 MB buffers
  uint8_t* firstBuffer = *queue()->producerStart;
  for (int i = 0; i <= kCalls; ++i) glColor3f(static_cast<float>(i % 256) / 255.0f, 0.0f, static_cast<float>(i & 1));
  EXPECT_NE(*queue()->producerStart, firstBuffer) << "a buffer was handed over";
  GLfloat color[4] = {};
  glGetFloatv(GL_CURRENT_COLOR, color);
  EXPECT_EQ(color[0], static_cast<float>(kCalls % 256) / 255.0f);
  EXPECT_EQ(color[2], static_cast<float>(kCalls & 1));
}

// A packet that ends exactly at the buffer's limit hands the buffer over;
// the one before it, ending one packet below, does not.
TEST_F(QueuedGlTest, APacketEndingAtTheLimitHandsTheBufferOver) {
  ASSERT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));  // a fresh buffer after the drain
  uint8_t* buffer = *queue()->producerStart;
  ASSERT_EQ(cursor(), buffer);
  ASSERT_EQ(*queue()->producerLimit - buffer, 0x100000);
  // glColor3f travels as a 16-byte glColor3fv packet.
  for (int i = 0; i < 0x100000 / 16 - 1; ++i) glColor3f(0.0f, 0.5f, 1.0f);
  EXPECT_EQ(*queue()->producerStart, buffer);
  EXPECT_EQ(cursor(), buffer + 0x100000 - 16);
  glColor3f(1.0f, 0.5f, 0.0f);
  EXPECT_NE(*queue()->producerStart, buffer) << "the packet at the limit handed the buffer over";
  EXPECT_EQ(cursor(), *queue()->producerStart);
  GLfloat color[4] = {};
  glGetFloatv(GL_CURRENT_COLOR, color);
  EXPECT_EQ(std::vector<GLfloat>(color, color + 3), (std::vector<GLfloat>{1.0f, 0.5f, 0.0f}));
}

// A call whose data the GL reads from the application's memory waits until
// the render thread has run it: the memory may change as soon as it returns.
TEST_F(QueuedGlTest, APixelMapIsTakenBeforeTheCallReturns) {
  GLfloat values[4] = {0.0f, 0.25f, 0.75f, 1.0f};
  glPixelMapfv(GL_PIXEL_MAP_R_TO_R, 4, values);
  EXPECT_EQ(queue()->idle, zticd::kMtqIdle) << "the caller waited for the render thread";
  for (GLfloat& v : values) v = 0.5f;
  GLfloat read[4] = {};
  glGetPixelMapfv(GL_PIXEL_MAP_R_TO_R, read);
  EXPECT_EQ(std::vector<GLfloat>(read, read + 4), (std::vector<GLfloat>{0.0f, 0.25f, 0.75f, 1.0f}));
}

// Finish and Flush hand the buffer over without waiting for it to run; a
// second one with nothing queued since sends nothing.
TEST_F(QueuedGlTest, FinishHandsTheBufferOverAndASecondFinishSendsNothing) {
  glClearColor(0.0f, 0.0f, 1.0f, 1.0f);
  uint8_t* buffer = *queue()->producerStart;
  glFinish();
  EXPECT_EQ(queue()->idle, zticd::kMtqFlushed);
  EXPECT_NE(*queue()->producerStart, buffer) << "the buffer was handed over";
  uint8_t* at = cursor();
  glFlush();
  glFinish();
  EXPECT_EQ(cursor(), at);
  // Finish left the queue flushed, not idle: a query drains.
  EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
  EXPECT_EQ(queue()->idle, zticd::kMtqIdle);
  GLfloat clear[4] = {};
  glGetFloatv(GL_COLOR_CLEAR_VALUE, clear);
  EXPECT_EQ(clear[2], 1.0f);
}

// The render thread runs each Finish and Flush packet it reaches through the
// back end's own slot, once per packet sent: a Finish or Flush with nothing
// queued since the last one reaches the back end no more.
std::atomic<int> finishCalls{0}, flushCalls{0};
void countFinish(zticd::GlContext*) { finishCalls.fetch_add(1); }
void countFlush(zticd::GlContext*) { flushCalls.fetch_add(1); }

TEST_F(QueuedGlTest, TheRenderThreadRunsEachFinishAndFlushSentOnTheBackEnd) {
  // Drained first, so that the render thread is idle when the slots change.
  EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
  ASSERT_EQ(queue()->idle, zticd::kMtqIdle);
  void (*const finish)(zticd::GlContext*) = gc_->hw.finish;
  void (*const flush)(zticd::GlContext*) = gc_->hw.flush;
  gc_->hw.finish = countFinish;
  gc_->hw.flush = countFlush;
  finishCalls = 0;
  flushCalls = 0;
  struct Step {
    const char* what;
    void (*call)();
    int finishes, flushes;
  };
  const Step steps[] = {
      {"finish, finish, flush", [] { glFinish(); glFinish(); glFlush(); }, 1, 0},
      {"state, flush, flush", [] { glClearColor(0.5f, 0.0f, 0.0f, 1.0f); glFlush(); glFlush(); }, 1, 1},
      // After the query's wait the queue is idle, not flushed: the Finish goes.
      {"finish after a wait", [] { glFinish(); }, 2, 1},
      {"state, finish, flush", [] { glClearDepth(0.5); glFinish(); glFlush(); }, 3, 1},
  };
  for (const Step& step : steps) {
    step.call();
    // A query waits until the render thread has run everything queued.
    GLfloat depth = 0.0f;
    glGetFloatv(GL_DEPTH_CLEAR_VALUE, &depth);
    EXPECT_EQ(finishCalls.load(), step.finishes) << step.what;
    EXPECT_EQ(flushCalls.load(), step.flushes) << step.what;
  }
  gc_->hw.finish = finish;
  gc_->hw.flush = flush;
}

// A read of client memory (ReadPixels) runs on the render thread while the
// caller waits: the pixels are there when the call returns.
TEST_F(QueuedGlTest, ReadPixelsReturnsWithThePixelsOfTheQueuedClear) {
  glClearColor(1.0f, 0.0f, 0.0f, 1.0f);
  glClear(GL_COLOR_BUFFER_BIT);
  EXPECT_EQ(pixel(10, 10), (std::vector<unsigned char>{0xFF, 0x00, 0x00, 0xFF}));
  EXPECT_EQ(queue()->idle, zticd::kMtqIdle);
}

// SwapBuffers goes through the queue behind the frame's commands: the front
// buffer holds the frame once a later read has waited for the queue.
TEST_F(QueuedGlTest, SwapBuffersShowsTheQueuedFrame) {
  glClearColor(0.0f, 1.0f, 0.0f, 1.0f);
  glClear(GL_COLOR_BUFFER_BIT);
  ASSERT_TRUE(SwapBuffers(hdc_));
  glReadBuffer(GL_FRONT);
  EXPECT_EQ(pixel(5, 7), (std::vector<unsigned char>{0x00, 0xFF, 0x00, 0xFF}));
}

// A thread that ends with its context current and commands queued loses
// none of them: the clear it queued is in the window afterwards.
TEST_F(QueuedGlTest, AThreadThatEndsWithQueuedCommandsLosesNone) {
  ASSERT_TRUE(wglMakeCurrent(nullptr, nullptr));
  struct Work {
    HDC hdc;
    HGLRC context;
    BOOL current;
  } work = {hdc_, context_, FALSE};
  HANDLE worker = CreateThread(
      nullptr, 0,
      [](LPVOID p) -> DWORD {
        auto* w = static_cast<Work*>(p);
        w->current = wglMakeCurrent(w->hdc, w->context);
        glClearColor(1.0f, 1.0f, 0.0f, 1.0f);
        glClear(GL_COLOR_BUFFER_BIT);
        return 0;  // ends without a release and without a call that waits
      },
      &work, 0, nullptr);
  ASSERT_NE(worker, nullptr);
  WaitForSingleObject(worker, INFINITE);
  CloseHandle(worker);
  ASSERT_TRUE(work.current);
  ASSERT_TRUE(wglMakeCurrent(hdc_, context_));
  EXPECT_EQ(pixel(20, 20), (std::vector<unsigned char>{0xFF, 0xFF, 0x00, 0xFF}));
}

// Deleting a context whose queue holds commands runs them before the
// threads end: the clear is in the window for the next context.
TEST_F(QueuedGlTest, DeletingAContextWithQueuedCommandsLosesNone) {
  glClearColor(0.0f, 1.0f, 1.0f, 1.0f);
  glClear(GL_COLOR_BUFFER_BIT);
  ASSERT_TRUE(wglDeleteContext(context_));
  context_ = wglCreateContext(hdc_);
  ASSERT_NE(context_, nullptr);
  ASSERT_TRUE(wglMakeCurrent(hdc_, context_));
  gc_ = glContextOf(context_);
  EXPECT_EQ(pixel(30, 30), (std::vector<unsigned char>{0x00, 0xFF, 0xFF, 0xFF}));
}

}  // namespace
