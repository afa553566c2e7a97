// The errors GL defines for the entry points of vertex arrays, buffer
// objects, textures, queries and glBegin/glEnd, as programs read them
// through the runtime on the installed machine: each refused call of a table
// raises its error, and the state a program can read back (and what a query
// writes) is the same after the call as before it.
#include "gl_state_support.h"

#include <cstdint>
#include <cstring>
#include <functional>
#include <vector>

namespace {

// The entry points beyond GL 1.1.
struct Calls {
  PFNGLGENBUFFERSPROC genBuffers;
  PFNGLDELETEBUFFERSPROC deleteBuffers;
  PFNGLBINDBUFFERPROC bindBuffer;
  PFNGLBUFFERDATAPROC bufferData;
  PFNGLBUFFERSUBDATAPROC bufferSubData;
  PFNGLGETBUFFERSUBDATAPROC getBufferSubData;
  PFNGLMAPBUFFERPROC mapBuffer;
  PFNGLMAPBUFFERRANGEPROC mapBufferRange;
  PFNGLFLUSHMAPPEDBUFFERRANGEPROC flushMappedBufferRange;
  PFNGLUNMAPBUFFERPROC unmapBuffer;
  PFNGLGETBUFFERPARAMETERIVPROC getBufferParameteriv;
  PFNGLGETBUFFERPOINTERVPROC getBufferPointerv;
  PFNGLCOPYBUFFERSUBDATAPROC copyBufferSubData;
  PFNGLISBUFFERPROC isBuffer;
  PFNGLGENVERTEXARRAYSPROC genVertexArrays;
  PFNGLVERTEXATTRIBPOINTERPROC vertexAttribPointer;
  PFNGLVERTEXATTRIBIPOINTERPROC vertexAttribIPointer;
  PFNGLENABLEVERTEXATTRIBARRAYPROC enableVertexAttribArray;
  PFNGLGETVERTEXATTRIBIVPROC getVertexAttribiv;
  PFNGLSECONDARYCOLORPOINTERPROC secondaryColorPointer;
  PFNGLFOGCOORDPOINTERPROC fogCoordPointer;
  PFNGLCLIENTACTIVETEXTUREARBPROC clientActiveTexture;
  PFNGLACTIVETEXTUREPROC activeTexture;
  PFNGLDRAWRANGEELEMENTSPROC drawRangeElements;
  PFNGLMULTIDRAWARRAYSPROC multiDrawArrays;
  PFNGLMULTIDRAWELEMENTSPROC multiDrawElements;
  PFNGLDRAWARRAYSINSTANCEDPROC drawArraysInstanced;
  PFNGLDRAWELEMENTSINSTANCEDPROC drawElementsInstanced;
  PFNGLTEXIMAGE3DPROC texImage3D;
  PFNGLCOMPRESSEDTEXIMAGE2DPROC compressedTexImage2D;
  PFNGLGENERATEMIPMAPPROC generateMipmap;
  PFNGLGENQUERIESPROC genQueries;
  PFNGLDELETEQUERIESPROC deleteQueries;
  PFNGLBEGINQUERYPROC beginQuery;
  PFNGLENDQUERYPROC endQuery;
  PFNGLGETQUERYIVPROC getQueryiv;
  PFNGLGETQUERYOBJECTIVPROC getQueryObjectiv;
  PFNGLISQUERYPROC isQuery;
  PFNGLMULTITEXCOORD2FARBPROC multiTexCoord2f;
  PFNGLVERTEXATTRIB4FPROC vertexAttrib4f;
};
Calls x;

// What a query of a refused call may not write: reset before each case.
GLint outInts[16];
GLfloat outFloats[16];
GLdouble outDoubles[16];
GLboolean outBooleans[16];
void* outPointer;
void resetOutputs() {
  for (GLint& v : outInts) v = -7;
  for (GLfloat& v : outFloats) v = -7.0f;
  for (GLdouble& v : outDoubles) v = -7.0;
  for (GLboolean& v : outBooleans) v = 7;
  outPointer = reinterpret_cast<void*>(uintptr_t{0x7777});
}

struct Case {
  const char* what;
  std::function<void()> call;
  GLenum error;
};

using State = std::vector<double>;

class GlErrorTableTest : public GlStateTest {
 protected:
  void SetUp() override {
    GlStateTest::SetUp();
    if (HasFatalFailure()) return;
#define ZT_CALL(field, type, name) x.field = proc<type>(name)
    ZT_CALL(genBuffers, PFNGLGENBUFFERSPROC, "glGenBuffers");
    ZT_CALL(deleteBuffers, PFNGLDELETEBUFFERSPROC, "glDeleteBuffers");
    ZT_CALL(bindBuffer, PFNGLBINDBUFFERPROC, "glBindBuffer");
    ZT_CALL(bufferData, PFNGLBUFFERDATAPROC, "glBufferData");
    ZT_CALL(bufferSubData, PFNGLBUFFERSUBDATAPROC, "glBufferSubData");
    ZT_CALL(getBufferSubData, PFNGLGETBUFFERSUBDATAPROC, "glGetBufferSubData");
    ZT_CALL(mapBuffer, PFNGLMAPBUFFERPROC, "glMapBuffer");
    ZT_CALL(mapBufferRange, PFNGLMAPBUFFERRANGEPROC, "glMapBufferRange");
    ZT_CALL(flushMappedBufferRange, PFNGLFLUSHMAPPEDBUFFERRANGEPROC, "glFlushMappedBufferRange");
    ZT_CALL(unmapBuffer, PFNGLUNMAPBUFFERPROC, "glUnmapBuffer");
    ZT_CALL(getBufferParameteriv, PFNGLGETBUFFERPARAMETERIVPROC, "glGetBufferParameteriv");
    ZT_CALL(getBufferPointerv, PFNGLGETBUFFERPOINTERVPROC, "glGetBufferPointerv");
    ZT_CALL(copyBufferSubData, PFNGLCOPYBUFFERSUBDATAPROC, "glCopyBufferSubData");
    ZT_CALL(isBuffer, PFNGLISBUFFERPROC, "glIsBuffer");
    ZT_CALL(genVertexArrays, PFNGLGENVERTEXARRAYSPROC, "glGenVertexArrays");
    ZT_CALL(vertexAttribPointer, PFNGLVERTEXATTRIBPOINTERPROC, "glVertexAttribPointer");
    ZT_CALL(vertexAttribIPointer, PFNGLVERTEXATTRIBIPOINTERPROC, "glVertexAttribIPointer");
    ZT_CALL(enableVertexAttribArray, PFNGLENABLEVERTEXATTRIBARRAYPROC, "glEnableVertexAttribArray");
    ZT_CALL(getVertexAttribiv, PFNGLGETVERTEXATTRIBIVPROC, "glGetVertexAttribiv");
    ZT_CALL(secondaryColorPointer, PFNGLSECONDARYCOLORPOINTERPROC, "glSecondaryColorPointer");
    ZT_CALL(fogCoordPointer, PFNGLFOGCOORDPOINTERPROC, "glFogCoordPointer");
    ZT_CALL(clientActiveTexture, PFNGLCLIENTACTIVETEXTUREARBPROC, "glClientActiveTexture");
    ZT_CALL(activeTexture, PFNGLACTIVETEXTUREPROC, "glActiveTexture");
    ZT_CALL(drawRangeElements, PFNGLDRAWRANGEELEMENTSPROC, "glDrawRangeElements");
    ZT_CALL(multiDrawArrays, PFNGLMULTIDRAWARRAYSPROC, "glMultiDrawArrays");
    ZT_CALL(multiDrawElements, PFNGLMULTIDRAWELEMENTSPROC, "glMultiDrawElements");
    ZT_CALL(drawArraysInstanced, PFNGLDRAWARRAYSINSTANCEDPROC, "glDrawArraysInstancedARB");
    ZT_CALL(drawElementsInstanced, PFNGLDRAWELEMENTSINSTANCEDPROC, "glDrawElementsInstancedARB");
    ZT_CALL(texImage3D, PFNGLTEXIMAGE3DPROC, "glTexImage3D");
    ZT_CALL(compressedTexImage2D, PFNGLCOMPRESSEDTEXIMAGE2DPROC, "glCompressedTexImage2D");
    ZT_CALL(generateMipmap, PFNGLGENERATEMIPMAPPROC, "glGenerateMipmap");
    ZT_CALL(genQueries, PFNGLGENQUERIESPROC, "glGenQueries");
    ZT_CALL(deleteQueries, PFNGLDELETEQUERIESPROC, "glDeleteQueries");
    ZT_CALL(beginQuery, PFNGLBEGINQUERYPROC, "glBeginQuery");
    ZT_CALL(endQuery, PFNGLENDQUERYPROC, "glEndQuery");
    ZT_CALL(getQueryiv, PFNGLGETQUERYIVPROC, "glGetQueryiv");
    ZT_CALL(getQueryObjectiv, PFNGLGETQUERYOBJECTIVPROC, "glGetQueryObjectiv");
    ZT_CALL(isQuery, PFNGLISQUERYPROC, "glIsQuery");
    ZT_CALL(multiTexCoord2f, PFNGLMULTITEXCOORD2FARBPROC, "glMultiTexCoord2f");
    ZT_CALL(vertexAttrib4f, PFNGLVERTEXATTRIB4FPROC, "glVertexAttrib4f");
#undef ZT_CALL
    ASSERT_FALSE(HasFailure());
    glViewport(0, 0, 8, 8);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    glClearColor(0.25f, 0.5f, 0.75f, 1.0f);
    glClear(GL_COLOR_BUFFER_BIT);
    ASSERT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
  }

  // Runs every case: the error it raises, and the state before and after.
  void expectRefused(const Case* cases, size_t count, const std::function<State()>& state) {
    for (size_t i = 0; i < count; ++i) {
      const Case& c = cases[i];
      SCOPED_TRACE(c.what);
      resetOutputs();
      ASSERT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
      const State before = state();
      c.call();
      EXPECT_EQ(glGetError(), c.error);
      EXPECT_EQ(state(), before);
      EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
    }
  }

  // State readers, also for the tables' state functions.
 public:
  static void ints(State& s, GLenum pname, int n = 1) {
    GLint v[16] = {};
    glGetIntegerv(pname, v);
    for (int k = 0; k < n; ++k) s.push_back(v[k]);
  }
  static void floats(State& s, GLenum pname, int n = 1) {
    GLfloat v[16] = {};
    glGetFloatv(pname, v);
    for (int k = 0; k < n; ++k) s.push_back(v[k]);
  }
  static void pointer(State& s, GLenum pname) {
    void* p = nullptr;
    glGetPointerv(pname, &p);
    s.push_back(static_cast<double>(reinterpret_cast<uintptr_t>(p)));
  }
  // The outputs a refused query may not write.
  static void outputs(State& s) {
    for (GLint v : outInts) s.push_back(v);
    for (GLfloat v : outFloats) s.push_back(v);
    for (GLdouble v : outDoubles) s.push_back(v);
    for (GLboolean v : outBooleans) s.push_back(v);
    s.push_back(static_cast<double>(reinterpret_cast<uintptr_t>(outPointer)));
  }
  // The frame's pixels: a refused draw or clear writes none.
  static void pixels(State& s) {
    glFinish();
    uint32_t p[64] = {};
    glReadPixels(0, 0, 8, 8, GL_RGBA, GL_UNSIGNED_BYTE, p);
    for (uint32_t v : p) s.push_back(v);
  }
};

// ---- glBegin/glEnd ----

// The state the calls of the Begin/End table would change.
State beginEndState() {
  State s;
  for (GLenum cap : {GL_LIGHTING, GL_DITHER, GL_TEXTURE_2D, GL_BLEND, GL_FOG, GL_DEPTH_TEST})
    s.push_back(glIsEnabled(cap));
  for (GLenum pname : {GL_MATRIX_MODE, GL_SHADE_MODEL, GL_ACTIVE_TEXTURE, GL_TEXTURE_BINDING_2D, GL_ARRAY_BUFFER_BINDING,
                       GL_LIST_INDEX, GL_ATTRIB_STACK_DEPTH, GL_RENDER_MODE, GL_VERTEX_ARRAY_SIZE, GL_PACK_ALIGNMENT,
                       GL_FOG_MODE, GL_MODELVIEW_STACK_DEPTH})
    GlErrorTableTest::ints(s, pname);
  GlErrorTableTest::ints(s, GL_VIEWPORT, 4);
  GlErrorTableTest::floats(s, GL_LINE_WIDTH);
  GlErrorTableTest::floats(s, GL_POINT_SIZE);
  GlErrorTableTest::floats(s, GL_MODELVIEW_MATRIX, 16);
  GLfloat shininess = 0;
  glGetMaterialfv(GL_FRONT, GL_SHININESS, &shininess);
  s.push_back(shininess);
  s.push_back(glIsList(1));
  GLint mode = 0;
  glGetTexEnviv(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, &mode);
  s.push_back(mode);
  GlErrorTableTest::outputs(s);
  GlErrorTableTest::pixels(s);
  return s;
}

// Inside glBegin/glEnd only the vertex attributes, materials, edge flags,
// evaluations, array elements and lists are accepted; every other entry
// point raises GL_INVALID_OPERATION (read after glEnd: glGetError itself is
// refused there) and changes nothing, and the queries write nothing.
TEST_F(GlErrorTableTest, InsideBeginAndEndOnlyTheVertexCallsAreAccepted) {
  GLuint texture = 0;
  glGenTextures(1, &texture);
  glBindTexture(GL_TEXTURE_2D, texture);
  static const uint8_t texel[4] = {1, 2, 3, 4};
  glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, 1, 1, 0, GL_RGBA, GL_UNSIGNED_BYTE, texel);
  GLuint buffer = 0;
  x.genBuffers(1, &buffer);
  x.bindBuffer(GL_ARRAY_BUFFER, buffer);
  x.bufferData(GL_ARRAY_BUFFER, 16, nullptr, GL_STATIC_DRAW);
  GLuint query = 0;
  x.genQueries(1, &query);
  const GLuint list = glGenLists(1);
  glNewList(list, GL_COMPILE);
  glColor3f(1, 1, 1);
  glEndList();
  static const float vertices[4] = {0, 0, 0.5f, 0.5f};
  static const GLint firsts[1] = {0};
  static const GLsizei counts[1] = {2};
  static uint8_t read[4];
  static bool answered;  // what a refused query answers
  const auto inside = [](std::function<void()> call) {
    return [call] {
      glBegin(GL_POINTS);
      call();
      glEnd();
    };
  };
  const GLenum kOp = GL_INVALID_OPERATION;
  const Case cases[] = {
      {"glEnable", inside([] { glEnable(GL_LIGHTING); }), kOp},
      {"glDisable", inside([] { glDisable(GL_DITHER); }), kOp},
      {"glIsEnabled", inside([] { answered = glIsEnabled(GL_DITHER) != GL_FALSE; }), kOp},
      {"glGetIntegerv", inside([] { glGetIntegerv(GL_MATRIX_MODE, outInts); }), kOp},
      {"glGetFloatv", inside([] { glGetFloatv(GL_LINE_WIDTH, outFloats); }), kOp},
      {"glGetDoublev", inside([] { glGetDoublev(GL_POINT_SIZE, outDoubles); }), kOp},
      {"glGetBooleanv", inside([] { glGetBooleanv(GL_DITHER, outBooleans); }), kOp},
      {"glGetString", inside([] { answered = glGetString(GL_VENDOR) != nullptr; }), kOp},
      {"glGetError", inside([] { answered = glGetError() != GL_NO_ERROR; }), kOp},
      {"glGetLightfv", inside([] { glGetLightfv(GL_LIGHT0, GL_DIFFUSE, outFloats); }), kOp},
      {"glGetMaterialfv", inside([] { glGetMaterialfv(GL_FRONT, GL_DIFFUSE, outFloats); }), kOp},
      {"glGetTexParameteriv", inside([] { glGetTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, outInts); }), kOp},
      {"glGetTexLevelParameteriv",
       inside([] { glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_WIDTH, outInts); }), kOp},
      {"glGetTexEnviv", inside([] { glGetTexEnviv(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, outInts); }), kOp},
      {"glGetTexGeniv", inside([] { glGetTexGeniv(GL_S, GL_TEXTURE_GEN_MODE, outInts); }), kOp},
      {"glGetTexImage", inside([] { glGetTexImage(GL_TEXTURE_2D, 0, GL_RGBA, GL_UNSIGNED_BYTE, outInts); }), kOp},
      {"glGetPointerv", inside([] { glGetPointerv(GL_VERTEX_ARRAY_POINTER, &outPointer); }), kOp},
      {"glGetClipPlane", inside([] { glGetClipPlane(GL_CLIP_PLANE0, outDoubles); }), kOp},
      {"glIsTexture", inside([texture] { answered = glIsTexture(texture) != GL_FALSE; }), kOp},
      {"glIsList", inside([list] { answered = glIsList(list) != GL_FALSE; }), kOp},
      {"glIsBuffer", inside([buffer] { answered = x.isBuffer(buffer) != GL_FALSE; }), kOp},
      {"glIsQuery", inside([query] { answered = x.isQuery(query) != GL_FALSE; }), kOp},
      {"glGenTextures", inside([] { glGenTextures(1, reinterpret_cast<GLuint*>(outInts)); }), kOp},
      {"glBindTexture", inside([] { glBindTexture(GL_TEXTURE_2D, 0); }), kOp},
      {"glTexParameteri", inside([] { glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST); }), kOp},
      {"glTexImage2D",
       inside([] { glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, 1, 1, 0, GL_RGBA, GL_UNSIGNED_BYTE, read); }), kOp},
      {"glTexEnvi", inside([] { glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_REPLACE); }), kOp},
      {"glActiveTexture", inside([] { x.activeTexture(GL_TEXTURE1); }), kOp},
      {"glGenBuffers", inside([] { x.genBuffers(1, reinterpret_cast<GLuint*>(outInts)); }), kOp},
      {"glBindBuffer", inside([] { x.bindBuffer(GL_ARRAY_BUFFER, 0); }), kOp},
      {"glBufferData", inside([] { x.bufferData(GL_ARRAY_BUFFER, 4, nullptr, GL_STREAM_DRAW); }), kOp},
      {"glMapBuffer", inside([] { answered = x.mapBuffer(GL_ARRAY_BUFFER, GL_READ_ONLY) != nullptr; }), kOp},
      {"glGetBufferParameteriv", inside([] { x.getBufferParameteriv(GL_ARRAY_BUFFER, GL_BUFFER_SIZE, outInts); }),
       kOp},
      {"glVertexPointer", inside([] { glVertexPointer(2, GL_FLOAT, 0, vertices); }), kOp},
      {"glDrawArrays", inside([] { glDrawArrays(GL_POINTS, 0, 1); }), kOp},
      {"glMultiDrawArrays", inside([] { x.multiDrawArrays(GL_POINTS, firsts, counts, 1); }), kOp},
      {"glBeginQuery", inside([query] { x.beginQuery(GL_SAMPLES_PASSED, query); }), kOp},
      {"glGenQueries", inside([] { x.genQueries(1, reinterpret_cast<GLuint*>(outInts)); }), kOp},
      {"glPushAttrib", inside([] { glPushAttrib(GL_ENABLE_BIT); }), kOp},
      {"glMatrixMode", inside([] { glMatrixMode(GL_PROJECTION); }), kOp},
      {"glTranslatef", inside([] { glTranslatef(1, 2, 3); }), kOp},
      {"glPushMatrix", inside([] { glPushMatrix(); }), kOp},
      {"glViewport", inside([] { glViewport(1, 1, 2, 2); }), kOp},
      {"glLineWidth", inside([] { glLineWidth(3); }), kOp},
      {"glShadeModel", inside([] { glShadeModel(GL_FLAT); }), kOp},
      {"glFogi", inside([] { glFogi(GL_FOG_MODE, GL_LINEAR); }), kOp},
      {"glPixelStorei", inside([] { glPixelStorei(GL_PACK_ALIGNMENT, 2); }), kOp},
      {"glGenLists", inside([] { answered = glGenLists(1) != 0; }), kOp},
      {"glNewList", inside([] { glNewList(5, GL_COMPILE); }), kOp},
      {"glRenderMode", inside([] { answered = glRenderMode(GL_SELECT) != 0; }), kOp},
      {"glClear", inside([] { glClear(GL_COLOR_BUFFER_BIT); }), kOp},
      {"glReadPixels", inside([] { glReadPixels(0, 0, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, outInts); }), kOp},
      {"glFinish", inside([] { glFinish(); }), kOp},
      {"glBegin again", inside([] { glBegin(GL_LINES); }), kOp},
      {"glEnd without glBegin", [] { glEnd(); }, kOp},
      {"glBegin of an unknown mode", [] { glBegin(14); }, GL_INVALID_ENUM},
      // Accepted inside: attributes, materials, edge flags, lists.
      {"vertex attributes", inside([] {
         glColor3f(0, 0, 0);
         glNormal3f(0, 0, 1);
         glTexCoord2f(0, 0);
         x.multiTexCoord2f(GL_TEXTURE1, 0, 0);
         x.vertexAttrib4f(3, 0, 0, 0, 1);
         glEdgeFlag(GL_TRUE);
         glIndexi(0);
       }), GL_NO_ERROR},
      {"glMaterialfv", inside([] {
         const GLfloat shininess = 0;
         glMaterialfv(GL_FRONT, GL_SHININESS, &shininess);
       }), GL_NO_ERROR},
      {"glCallList", inside([list] { glCallList(list); }), GL_NO_ERROR},
  };
  // Lists to show that glGenLists and glNewList made none; the current
  // values the accepted calls set are not part of the state compared.
  glColor3f(0, 0, 0);
  answered = false;
  expectRefused(cases, sizeof cases / sizeof cases[0], [] {
    State s = beginEndState();
    s.push_back(answered);
    return s;
  });
  EXPECT_FALSE(answered) << "a refused query answers 0, GL_FALSE or null";
  // While a list is compiled, compiled only or also executed, the queries
  // between its glBegin and glEnd are refused as well.
  struct ListCase {
    GLenum mode;
    GLenum error;
    GLboolean dither;
  } const listCases[] = {{GL_COMPILE_AND_EXECUTE, GL_INVALID_OPERATION, GL_FALSE},
                         {GL_COMPILE, GL_INVALID_OPERATION, GL_FALSE}};
  for (const ListCase& l : listCases) {
    SCOPED_TRACE(l.mode);
    glNewList(list, l.mode);
    glBegin(GL_POINTS);
    const GLboolean dither = glIsEnabled(GL_DITHER);
    GLint matrixMode = -7;
    glGetIntegerv(GL_MATRIX_MODE, &matrixMode);
    glEnd();
    glEndList();
    EXPECT_EQ(dither, l.dither);
    EXPECT_EQ(matrixMode, l.error ? -7 : GL_MODELVIEW);
    EXPECT_EQ(glGetError(), l.error);
  }
  glDeleteLists(list, 1);
  x.deleteQueries(1, &query);
  x.deleteBuffers(1, &buffer);
  glDeleteTextures(1, &texture);
}

}  // namespace
