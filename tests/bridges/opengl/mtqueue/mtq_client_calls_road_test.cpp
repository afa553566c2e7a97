// What a program sees of the queue's client-side state through opengl32:
// the queries answered without waiting for the render thread, and that
// those answers agree with the GL's own; names made on the calling thread;
// client memory (arrays, pixels, buffer data, indices, sources) that may
// change as soon as the call returns.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "gl_state_support.h"
#include "mtqueue/mtq_packets.h"
#include "mtqueue/mtq_queue.h"
#include "queued_gl_fixture.h"

namespace {

using mtqtest::QueuedGlTest;

template <typename F>
F proc(const char* name) {
  return reinterpret_cast<F>(reinterpret_cast<void*>(wglGetProcAddress(name)));
}

class ClientCallsTest : public QueuedGlTest {
 protected:
  // The producer's cursor and the queue still busy: the call waited for
  // nothing and queued nothing.
  void expectNoDrain(uint8_t* at) {
    EXPECT_EQ(cursor(), at) << "nothing queued";
    EXPECT_EQ(queue()->idle, zticd::kMtqBusy) << "no drain";
  }
};

// glGetIntegerv and glGetFloatv of the shadowed names answer at once, and
// what they answer is what the GL answers (glGetDoublev always asks it).
TEST_F(ClientCallsTest, ShadowAnswersComeWithoutADrainAndAgreeWithTheGl) {
  glViewport(1, 2, 3, 4);
  glScissor(5, 6, 7, 8);
  glClearColor(1.0f, 0.5f, 0.0f, 0.0f);
  glColorMask(GL_TRUE, GL_FALSE, GL_TRUE, GL_FALSE);
  glEnable(GL_LIGHTING);
  uint8_t* at = cursor();
  GLint viewport[4] = {}, scissor[4] = {}, clear[4] = {};
  GLboolean mask[4] = {}, lighting = GL_FALSE;
  glGetIntegerv(GL_VIEWPORT, viewport);
  glGetIntegerv(GL_SCISSOR_BOX, scissor);
  glGetIntegerv(GL_COLOR_CLEAR_VALUE, clear);
  glGetBooleanv(GL_COLOR_WRITEMASK, mask);
  glGetBooleanv(GL_LIGHTING, &lighting);
  expectNoDrain(at);
  EXPECT_EQ(std::vector<GLint>(viewport, viewport + 4), (std::vector<GLint>{1, 2, 3, 4}));
  EXPECT_EQ(std::vector<GLint>(scissor, scissor + 4), (std::vector<GLint>{5, 6, 7, 8}));
  EXPECT_EQ(std::vector<GLint>(clear, clear + 4), (std::vector<GLint>{2147483647, 1073741823, 0, 0}));
  EXPECT_EQ(std::vector<GLboolean>(mask, mask + 4), (std::vector<GLboolean>{1, 0, 1, 0}));
  EXPECT_EQ(lighting, GL_TRUE);

  GLdouble gl[4] = {};
  glGetDoublev(GL_VIEWPORT, gl);
  EXPECT_EQ(queue()->idle, zticd::kMtqIdle) << "glGetDoublev drains";
  EXPECT_EQ(std::vector<GLdouble>(gl, gl + 4), (std::vector<GLdouble>{1, 2, 3, 4}));
  glGetDoublev(GL_COLOR_CLEAR_VALUE, gl);
  EXPECT_EQ(std::vector<GLdouble>(gl, gl + 4), (std::vector<GLdouble>{1.0, 0.5, 0.0, 0.0}));
  EXPECT_EQ(glIsEnabled(GL_LIGHTING), GL_TRUE) << "asked of the GL";
}

// A clear colour above 1 reads back clamped on this fixed-point window.
TEST_F(ClientCallsTest, AClearColourAboveOneIsAnsweredClampedOnAFixedPointWindow) {
  glClearColor(2.0f, -1.0f, 0.25f, 1.0f);
  GLfloat shadow[4] = {};
  glGetFloatv(GL_COLOR_CLEAR_VALUE, shadow);
  EXPECT_EQ(std::vector<GLfloat>(shadow, shadow + 4), (std::vector<GLfloat>{1.0f, 0.0f, 0.25f, 1.0f}));
  GLdouble gl[4] = {};
  glGetDoublev(GL_COLOR_CLEAR_VALUE, gl);
  EXPECT_EQ(std::vector<GLdouble>(gl, gl + 4), (std::vector<GLdouble>{1.0, 0.0, 0.25, 1.0}));
}

// State the calling thread cannot follow is asked of the GL: what a popped
// attribute group, a display list and a refused value leave behind.
struct FollowCase {
  const char* name;
  void (*calls)();
};

const FollowCase kFollowCases[] = {
    {"pop_attrib_restores_the_viewport",
     [] {
       glPushAttrib(GL_VIEWPORT_BIT | GL_ENABLE_BIT | GL_COLOR_BUFFER_BIT | GL_SCISSOR_BIT);
       glViewport(9, 9, 9, 9);
       glScissor(9, 9, 9, 9);
       glEnable(GL_FOG);
       glClearColor(0.5f, 0.5f, 0.5f, 0.5f);
       glPopAttrib();
     }},
    {"compiled_calls_change_nothing",
     [] {
       glNewList(5, GL_COMPILE);
       glViewport(9, 9, 9, 9);
       glEnable(GL_FOG);
       glClearColor(0.5f, 0.5f, 0.5f, 0.5f);
       glEndList();
     }},
    {"a_called_list_changes_state",
     [] {
       glNewList(5, GL_COMPILE);
       glViewport(9, 8, 7, 6);
       glEnable(GL_FOG);
       glDisable(GL_DITHER);
       glEndList();
       glCallList(5);
     }},
    {"refused_viewport", [] { glViewport(1, 1, -4, 5); }},
    {"state_calls_inside_begin",
     [] {
       glBegin(GL_POINTS);
       glEnable(GL_FOG);
       glViewport(9, 9, 9, 9);
       glClearColor(0.5f, 0.5f, 0.5f, 0.5f);
       glEnd();
     }},
};

class FollowTest : public ClientCallsTest, public ::testing::WithParamInterface<FollowCase> {};

TEST_P(FollowTest, QueriesAgreeWithTheGl) {
  GetParam().calls();
  GLint viewport[4] = {}, scissor[4] = {};
  GLfloat clear[4] = {};
  glGetIntegerv(GL_VIEWPORT, viewport);
  glGetIntegerv(GL_SCISSOR_BOX, scissor);
  glGetFloatv(GL_COLOR_CLEAR_VALUE, clear);
  const GLboolean fog = glIsEnabled(GL_FOG), dither = glIsEnabled(GL_DITHER);
  // The GL's own answers.
  GLdouble glViewportValue[4] = {}, glScissorValue[4] = {}, glClear[4] = {};
  glGetDoublev(GL_VIEWPORT, glViewportValue);
  glGetDoublev(GL_SCISSOR_BOX, glScissorValue);
  glGetDoublev(GL_COLOR_CLEAR_VALUE, glClear);
  GLdouble glFog = 0, glDither = 0;
  glGetDoublev(GL_FOG, &glFog);
  glGetDoublev(GL_DITHER, &glDither);
  for (int i = 0; i < 4; ++i) {
    EXPECT_EQ(viewport[i], static_cast<GLint>(glViewportValue[i])) << i;
    EXPECT_EQ(scissor[i], static_cast<GLint>(glScissorValue[i])) << i;
    EXPECT_EQ(clear[i], static_cast<GLfloat>(glClear[i])) << i;
  }
  EXPECT_EQ(fog, glFog != 0 ? GL_TRUE : GL_FALSE);
  EXPECT_EQ(dither, glDither != 0 ? GL_TRUE : GL_FALSE);
  glGetError();
}

INSTANTIATE_TEST_SUITE_P(Cases, FollowTest, ::testing::ValuesIn(kFollowCases),
                         [](const ::testing::TestParamInfo<FollowCase>& info) { return std::string(info.param.name); });

// A second make-current keeps the program's viewport: the GL sets it from
// the window only the first time.
TEST_F(ClientCallsTest, ASecondMakeCurrentKeepsTheProgramsViewport) {
  glViewport(10, 20, 30, 40);
  ASSERT_TRUE(wglMakeCurrent(nullptr, nullptr));
  ASSERT_TRUE(wglMakeCurrent(hdc_, context_));
  GLint viewport[4] = {};
  glGetIntegerv(GL_VIEWPORT, viewport);
  EXPECT_EQ(std::vector<GLint>(viewport, viewport + 4), (std::vector<GLint>{10, 20, 30, 40}));
  GLdouble gl[4] = {};
  glGetDoublev(GL_VIEWPORT, gl);
  EXPECT_EQ(gl[2], 30.0);
}

TEST_F(ClientCallsTest, IsEnabledAnswersFogDitherAndScissorTestFromTheShadow) {
  glEnable(GL_FOG);
  glDisable(GL_DITHER);
  glEnable(GL_SCISSOR_TEST);
  uint8_t* at = cursor();
  EXPECT_EQ(glIsEnabled(GL_FOG), GL_TRUE);
  EXPECT_EQ(glIsEnabled(GL_DITHER), GL_FALSE);
  EXPECT_EQ(glIsEnabled(GL_SCISSOR_TEST), GL_TRUE);
  expectNoDrain(at);
  EXPECT_EQ(glIsEnabled(GL_BLEND), GL_FALSE);
  EXPECT_EQ(queue()->idle, zticd::kMtqIdle);
}

TEST_F(ClientCallsTest, GetStringIsFetchedOnceAndKept) {
  const GLubyte* first = glGetString(GL_EXTENSIONS);
  ASSERT_NE(first, nullptr);
  glColor3f(1.0f, 0.0f, 0.0f);
  uint8_t* at = cursor();
  EXPECT_EQ(glGetString(GL_EXTENSIONS), first);
  expectNoDrain(at);
}

// Names of lists, buffers, queries and vertex arrays come from this
// thread's ranges, without a packet; the GL accepts them when the first
// call that uses one runs.
TEST_F(ClientCallsTest, NamesAreMadeAndTestedWithoutThePacketsOrADrain) {
  auto genBuffers = proc<PFNGLGENBUFFERSPROC>("glGenBuffers");
  auto isBuffer = proc<PFNGLISBUFFERPROC>("glIsBuffer");
  auto bindBuffer = proc<PFNGLBINDBUFFERPROC>("glBindBuffer");
  auto deleteBuffers = proc<PFNGLDELETEBUFFERSPROC>("glDeleteBuffers");
  auto isQuery = proc<PFNGLISQUERYPROC>("glIsQuery");
  auto beginQuery = proc<PFNGLBEGINQUERYPROC>("glBeginQuery");
  auto endQuery = proc<PFNGLENDQUERYPROC>("glEndQuery");
  auto deleteQueries = proc<PFNGLDELETEQUERIESPROC>("glDeleteQueries");
  auto bindVertexArray = proc<PFNGLBINDVERTEXARRAYPROC>("glBindVertexArray");
  auto isVertexArray = proc<PFNGLISVERTEXARRAYPROC>("glIsVertexArray");
  ASSERT_TRUE(genBuffers && isBuffer && bindBuffer && deleteBuffers && isQuery && beginQuery && endQuery &&
              deleteQueries && bindVertexArray && isVertexArray);
  glColor3f(0.0f, 0.0f, 1.0f);
  uint8_t* at = cursor();
  EXPECT_EQ(glGenLists(3), 1u);
  EXPECT_EQ(glIsList(2), GL_TRUE) << "before any NewList";
  EXPECT_EQ(glGenLists(0), 0u);
  GLuint b[3] = {};
  genBuffers(3, b);
  EXPECT_EQ(std::vector<GLuint>(b, b + 3), (std::vector<GLuint>{1, 2, 3}));
  EXPECT_EQ(isBuffer(2), GL_TRUE);
  EXPECT_EQ(isBuffer(4), GL_FALSE);
  EXPECT_EQ(isQuery(42), GL_FALSE);
  expectNoDrain(at);

  bindBuffer(GL_ARRAY_BUFFER, 7);
  EXPECT_EQ(isBuffer(7), GL_TRUE);
  bindBuffer(GL_ARRAY_BUFFER, 0);
  const GLuint gone[2] = {0, 2};
  deleteBuffers(2, gone);
  EXPECT_EQ(isBuffer(2), GL_FALSE);
  EXPECT_EQ(isBuffer(3), GL_TRUE);
  beginQuery(GL_SAMPLES_PASSED, 42);
  endQuery(GL_SAMPLES_PASSED);
  EXPECT_EQ(isQuery(42), GL_TRUE);
  const GLuint q42 = 42;
  deleteQueries(1, &q42);
  EXPECT_EQ(isQuery(42), GL_FALSE);
  bindVertexArray(3);
  EXPECT_EQ(isVertexArray(3), GL_TRUE);
  EXPECT_NE(queue()->currentVertexArray, &queue()->defaultVertexArray);
  bindVertexArray(0);
  EXPECT_EQ(queue()->currentVertexArray, &queue()->defaultVertexArray);
  // The GL took every call without an error.
  EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
  glNewList(2, GL_COMPILE);
  glEndList();
  EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

// Generic attribute 16 is no array of the shadow: it changes nothing there.
TEST_F(ClientCallsTest, AnAttributePastTheLastChangesNoShadow) {
  auto vertexAttribPointer = proc<PFNGLVERTEXATTRIBPOINTERPROC>("glVertexAttribPointer");
  auto enableVertexAttribArray = proc<PFNGLENABLEVERTEXATTRIBARRAYPROC>("glEnableVertexAttribArray");
  ASSERT_TRUE(vertexAttribPointer && enableVertexAttribArray);
  const GLfloat data[4] = {};
  const zticd::MtVertexArrayShadow before = queue()->defaultVertexArray;
  vertexAttribPointer(16, 4, GL_FLOAT, GL_FALSE, 0, data);
  enableVertexAttribArray(16);
  const zticd::MtVertexArrayShadow& after = queue()->defaultVertexArray;
  EXPECT_EQ(after.enabledMask, before.enabledMask);
  EXPECT_EQ(after.bufferSourcedMask, before.bufferSourcedMask);
  EXPECT_EQ(after.arrayBuffer, before.arrayBuffer);
  EXPECT_EQ(after.elementArrayBuffer, before.elementArrayBuffer);
  EXPECT_EQ(std::memcmp(&after.arrays[31], &before.arrays[31], sizeof after.arrays[31]), 0);
  vertexAttribPointer(15, 3, GL_FLOAT, GL_TRUE, 0, data);
  EXPECT_EQ(after.arrays[31].size, 3);
  EXPECT_EQ(after.arrays[31].normalized, 1);
  glGetError();
}

// CallLists goes as one CallList packet per name, from the list base.
TEST_F(ClientCallsTest, CallListsGoesAsOneCallListPerName) {
  glListBase(10);
  uint8_t* at = cursor();
  const GLubyte twoBytes[4] = {1, 2, 0, 5};
  glCallLists(2, GL_2_BYTES, twoBytes);
  ASSERT_EQ(cursor(), at + 16);
  EXPECT_EQ(zticd::mtqGet<uint16_t>(at, 0), 11);
  EXPECT_EQ(zticd::mtqGet<GLuint>(at, 4), 268u);
  EXPECT_EQ(zticd::mtqGet<uint16_t>(at + 8, 0), 11);
  EXPECT_EQ(zticd::mtqGet<GLuint>(at + 8, 4), 15u);
  const GLfloat minus = -1.7f;
  glCallLists(1, GL_FLOAT, &minus);
  EXPECT_EQ(zticd::mtqGet<GLuint>(at + 16, 4), 9u);
  const GLubyte fourBytes[4] = {0, 0, 1, 2};
  glCallLists(1, GL_4_BYTES, fourBytes);
  EXPECT_EQ(zticd::mtqGet<GLuint>(at + 24, 4), 268u);
  const GLubyte threeBytes[3] = {0, 1, 3};
  glCallLists(1, GL_3_BYTES, threeBytes);
  EXPECT_EQ(zticd::mtqGet<GLuint>(at + 32, 4), 269u);
  uint8_t* end = cursor();
  glCallLists(0, GL_BYTE, twoBytes);
  glCallLists(1, GL_DOUBLE, twoBytes);
  EXPECT_EQ(cursor(), end) << "nothing for n 0 or an unknown type";
}

}  // namespace
