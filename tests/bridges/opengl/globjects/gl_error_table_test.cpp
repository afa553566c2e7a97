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
  // The fields hold addresses looked up at run time, and the pointer types come from the GL
  // extension headers, so a call through a field is checked against the signature GL declares for
  // it.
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
// A global, so that the lambdas in the tables and the free state functions reach the entry points
// without capturing them. It starts out all null and SetUp fills it before each test body; nothing
// may call through it earlier.
Calls x;

// What a query of a refused call may not write: reset before each case.
GLint outInts[16];
// Sixteen elements match the largest answer of the plain glGet calls, a 4x4 matrix, so a query
// that GL wrongly accepts still writes inside the array and shows up as a changed value.
GLfloat outFloats[16];
GLdouble outDoubles[16];
GLboolean outBooleans[16];
void* outPointer;
// Wide enough for a GLboolean or a pointer, which lets one comparison with 0 in expectRefused
// serve both kinds of call. A case that returns nothing leaves it at 0 and passes that comparison.
uintptr_t answer;  // what a refused call returns: 0, GL_FALSE or null
// Fills the outputs with values that the queries in the tables would not plausibly return, so that
// any write is visible. It has to run before the first snapshot of a case, because the snapshots
// include these arrays.
void resetOutputs() {
  answer = 0;
  for (GLint& v : outInts) v = -7;
  for (GLfloat& v : outFloats) v = -7.0f;
  for (GLdouble& v : outDoubles) v = -7.0;
  // GLboolean is unsigned, so -7 is not available; 7 is neither GL_FALSE nor GL_TRUE, and a write
  // of either one changes it.
  for (GLboolean& v : outBooleans) v = 7;
  // Not null, so that a query that writes a null pointer is noticed as well as one that writes a
  // real address.
  outPointer = reinterpret_cast<void*>(uintptr_t{0x7777});
}

// One row of a table. The call is stored and not run until expectRefused reaches the row, so a
// table can be built before the GL state its rows depend on is set up.
struct Case {
  const char* what;
  // std::function lets rows without captures stand next to rows that capture an object name and
  // rows made by a wrapper such as `inside`.
  std::function<void()> call;
  // GL_NO_ERROR marks a call that must be accepted; its row still requires an unchanged state, but
  // its answer is not checked.
  GLenum error;
};

using State = std::vector<double>;

// The fixture brings the context into a known state and supplies the loop that the tables run
// through. Its readers append to a State in a fixed order, and two snapshots are compared element
// by element, so a state function has to read the same things in the same order both times.
class GlErrorTableTest : public GlStateTest {
 protected:
  // The base class goes first. A fatal failure inside it only returns from its own SetUp, so the
  // result is asked for here before any entry point is looked up or any GL call is made.
  void SetUp() override {
    GlStateTest::SetUp();
    if (HasFatalFailure()) return;
// Ties the field, its pointer type and the GL name together in one line, so that a new entry point
// needs one field in Calls and one line here. The type is repeated because proc takes it as a
// template argument.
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
    // The pointer type is the ARB one while the name looked up is the core one; both have the same
    // signature, one GLenum and no result. The glMultiTexCoord2f line below mixes them in the same
    // way.
    ZT_CALL(clientActiveTexture, PFNGLCLIENTACTIVETEXTUREARBPROC, "glClientActiveTexture");
    ZT_CALL(activeTexture, PFNGLACTIVETEXTUREPROC, "glActiveTexture");
    ZT_CALL(drawRangeElements, PFNGLDRAWRANGEELEMENTSPROC, "glDrawRangeElements");
    ZT_CALL(multiDrawArrays, PFNGLMULTIDRAWARRAYSPROC, "glMultiDrawArrays");
    ZT_CALL(multiDrawElements, PFNGLMULTIDRAWELEMENTSPROC, "glMultiDrawElements");
    // Here it is the other way round: the core pointer types are used with the ARB names of the
    // two instanced draws. The parameters are the same, so the calls are well typed.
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
    // Asks for any failure, not just a fatal one, so that a lookup that merely recorded a failure
    // still ends the test here instead of letting a table call through a pointer that was not
    // found.
    ASSERT_FALSE(HasFailure());
    // The viewport covers the same 8 by 8 pixels that pixels() reads back.
    glViewport(0, 0, 8, 8);
    // GL starts with an alignment of 4. The value 1 also differs from the 2 that the Begin/End
    // table tries to set, so that call would show if it took effect.
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    // A colour with different channels, neither black nor white: the tests set black or white as
    // the current colour, so pixels drawn with it would differ from this background.
    glClearColor(0.25f, 0.5f, 0.75f, 1.0f);
    glClear(GL_COLOR_BUFFER_BIT);
    // expectRefused needs a clear error flag at its first case, so an error from the setup is
    // reported here and not blamed on a table.
    ASSERT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
  }

  // Runs every case: the error it raises, and the state before and after.
  void expectRefused(const Case* cases, size_t count, const std::function<State()>& state) {
    // The order inside the loop matters: outputs are reset, the flag is shown to be clear, the
    // state is read, the call is made, its error is read, and only then is the state read again.
    for (size_t i = 0; i < count; ++i) {
      const Case& c = cases[i];
      // Adds the name of the row to each failure reported in this pass of the loop, which is how a
      // failing row is found in a long table.
      SCOPED_TRACE(c.what);
      resetOutputs();
      // GL keeps an error until it is read, so one left by an earlier row would be taken for this
      // row's. A failure here leaves this function and skips the remaining rows, but the test body
      // goes on to its cleanup.
      ASSERT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
      // The state function must not raise an error itself: one raised here would stay in the flag
      // and be read after the call as if the call had caused it.
      const State before = state();
      c.call();
      // Read before the second snapshot, because the readers are GL calls too, and an error of
      // theirs must not mix with the one being tested. Reading also clears the flag.
      EXPECT_EQ(glGetError(), c.error);
      // Covers the GL state and, where the state function appends them, the output arrays, so this
      // one comparison also proves that a refused query wrote nothing.
      EXPECT_EQ(state(), before);
      if (c.error != GL_NO_ERROR) EXPECT_EQ(answer, 0u) << "the refused call's answer";
      // A second read finds an error that the second snapshot raised, such as a reader that fails
      // because the call left an object in a different condition.
      EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
    }
  }

  // State readers, also for the tables' state functions.
 public:
  // Reads into 16 elements because glGetIntegerv writes as many values as the name defines,
  // whatever n says; n only chooses how many are kept and must not exceed 16. With GL_VIEWPORT and
  // n = 4, x, y, width and height are appended.
  static void ints(State& s, GLenum pname, int n = 1) {
    GLint v[16] = {};
    glGetIntegerv(pname, v);
    for (int k = 0; k < n; ++k) s.push_back(v[k]);
  }
  // As ints, for values that would be rounded if read as integers, such as line widths and matrix
  // elements. A float converts to double exactly, so equality is a fair test.
  static void floats(State& s, GLenum pname, int n = 1) {
    GLfloat v[16] = {};
    glGetFloatv(pname, v);
    for (int k = 0; k < n; ++k) s.push_back(v[k]);
  }
  static void pointer(State& s, GLenum pname) {
    // Starts as null so that the snapshot has a defined value even if the query writes nothing.
    void* p = nullptr;
    glGetPointerv(pname, &p);
    // A double holds integers exactly up to 2^53, which covers the user addresses of the usual
    // 64-bit platforms, so different array pointers stay different after the conversion.
    s.push_back(static_cast<double>(reinterpret_cast<uintptr_t>(p)));
  }
  // The outputs a refused query may not write.
  static void outputs(State& s) {
    // Appends 65 numbers, 16 from each of the four arrays and the pointer. The sentinels -7 and 7
    // convert exactly, so an untouched array compares equal.
    for (GLint v : outInts) s.push_back(v);
    for (GLfloat v : outFloats) s.push_back(v);
    for (GLdouble v : outDoubles) s.push_back(v);
    for (GLboolean v : outBooleans) s.push_back(v);
    s.push_back(static_cast<double>(reinterpret_cast<uintptr_t>(outPointer)));
  }
  // The frame's pixels: a refused draw or clear writes none.
  static void pixels(State& s) {
    // Waits until earlier drawing is complete, so that a draw that GL wrongly accepted has reached
    // the frame before it is read.
    glFinish();
    // 64 pixels of four bytes, one uint32_t for each pixel. The address is client memory only
    // while no buffer is bound to GL_PIXEL_PACK_BUFFER; with one bound, GL would take it as an
    // offset into that buffer.
    uint32_t p[64] = {};
    glReadPixels(0, 0, 8, 8, GL_RGBA, GL_UNSIGNED_BYTE, p);
    for (uint32_t v : p) s.push_back(v);
  }
};

// ---- glBegin/glEnd ----

// The state the calls of the Begin/End table would change.
State beginEndState() {
  // Has to run outside glBegin/glEnd, since nearly everything it calls is refused there. The
  // `inside` wrapper closes its glEnd before the second snapshot is taken.
  State s;
  // GL starts with dithering on and the other five off, so both the refused glDisable(GL_DITHER)
  // and the refused glEnable(GL_LIGHTING) would change an entry.
  for (GLenum cap : {GL_LIGHTING, GL_DITHER, GL_TEXTURE_2D, GL_BLEND, GL_FOG, GL_DEPTH_TEST})
    s.push_back(glIsEnabled(cap));
  // The names are chosen to match rows of the table: the list index would show glNewList, the
  // attribute stack depth glPushAttrib, the render mode glRenderMode, the matrix stack depth
  // glPushMatrix and the vertex array size glVertexPointer. A new row that changes something else
  // needs its state added here.
  for (GLenum pname : {GL_MATRIX_MODE, GL_SHADE_MODEL, GL_ACTIVE_TEXTURE, GL_TEXTURE_BINDING_2D, GL_ARRAY_BUFFER_BINDING,
                       GL_LIST_INDEX, GL_ATTRIB_STACK_DEPTH, GL_RENDER_MODE, GL_VERTEX_ARRAY_SIZE, GL_PACK_ALIGNMENT,
                       GL_FOG_MODE, GL_MODELVIEW_STACK_DEPTH})
    GlErrorTableTest::ints(s, pname);
  GlErrorTableTest::ints(s, GL_VIEWPORT, 4);
  GlErrorTableTest::floats(s, GL_LINE_WIDTH);
  GlErrorTableTest::floats(s, GL_POINT_SIZE);
  // Shows glTranslatef, which would alter the last column of the current matrix.
  GlErrorTableTest::floats(s, GL_MODELVIEW_MATRIX, 16);
  GLfloat shininess = 0;
  // The accepted glMaterialfv row sets this value to 0, which is also what GL starts with, so the
  // comparison holds for that row too.
  glGetMaterialfv(GL_FRONT, GL_SHININESS, &shininess);
  s.push_back(shininess);
  s.push_back(glIsList(1));
  GLint mode = 0;
  // GL starts with GL_MODULATE, so the GL_REPLACE of the glTexEnvi row would be visible.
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
  // The test first makes real objects, so that the queries about them inside glBegin/glEnd would
  // have something true to answer if they were accepted.
  GLuint texture = 0;
  glGenTextures(1, &texture);
  // A name other than 0 has to be bound, because the table tries to bind texture 0; the buffer
  // below is bound for the same reason.
  glBindTexture(GL_TEXTURE_2D, texture);
  static const uint8_t texel[4] = {1, 2, 3, 4};
  glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, 1, 1, 0, GL_RGBA, GL_UNSIGNED_BYTE, texel);
  GLuint buffer = 0;
  x.genBuffers(1, &buffer);
  x.bindBuffer(GL_ARRAY_BUFFER, buffer);
  // Only the size matters here: null data allocates the 16 bytes without filling them, and nothing
  // in this test reads them.
  x.bufferData(GL_ARRAY_BUFFER, 16, nullptr, GL_STATIC_DRAW);
  GLuint query = 0;
  // This reserves a name only. GL makes the query object at the first glBeginQuery, which this
  // test tries only where it must be refused.
  x.genQueries(1, &query);
  const GLuint list = glGenLists(1);
  // The list holds nothing but a colour, a command that is allowed between glBegin and glEnd, so
  // the glCallList row can be accepted without drawing.
  glNewList(list, GL_COMPILE);
  glColor3f(1, 1, 1);
  glEndList();
  // These arrays and flags are static because a lambda without captures can use them only with
  // static storage.
  static const float vertices[4] = {0, 0, 0.5f, 0.5f};
  static const GLint firsts[1] = {0};
  static const GLsizei counts[1] = {2};
  static uint8_t read[4];
  // Part of the state this test compares, so a refused query that answers something other than
  // zero changes it from false to true and fails its row.
  static bool answered;  // what a refused query answers
  // Turns a call into one made between glBegin and glEnd. The inner lambda holds its own copy of
  // the call, because the parameter is gone by the time the row runs. No vertex is given by the
  // wrapper, so the pair itself draws nothing.
  const auto inside = [](std::function<void()> call) {
    return [call] {
      glBegin(GL_POINTS);
      call();
      glEnd();
    };
  };
  const GLenum kOp = GL_INVALID_OPERATION;
  // Rows wrapped in `inside` have their error read after glEnd. The two rows about glEnd alone and
  // about a refused glBegin are not wrapped, since no primitive is open after either of them.
  // Object names are captured by value because they are plain locals.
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
         // Attribute 3 and not 0: in the compatibility profile setting attribute 0 between glBegin
         // and glEnd emits a vertex, which would draw a point and change the frame.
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
  // The flag is static and keeps its value if the test runs again in the same process, so it is
  // reset here and not only initialised.
  answered = false;
  expectRefused(cases, sizeof cases / sizeof cases[0], [] {
    State s = beginEndState();
    // Appended by this lambda because `answered` belongs to the test and beginEndState cannot see
    // it.
    s.push_back(answered);
    return s;
  });
  EXPECT_FALSE(answered) << "a refused query answers 0, GL_FALSE or null";
  // While a list is compiled, compiled only or also executed, the queries
  // between its glBegin and glEnd are refused as well.
  struct ListCase {
    // The mode for glNewList, the error expected after glEndList, and the answer expected from
    // glIsEnabled. Error 0 would stand for queries that are accepted.
    GLenum mode;
    GLenum error;
    GLboolean dither;
  } const listCases[] = {{GL_COMPILE_AND_EXECUTE, GL_INVALID_OPERATION, GL_FALSE},
                         {GL_COMPILE, GL_INVALID_OPERATION, GL_FALSE}};
  for (const ListCase& l : listCases) {
    SCOPED_TRACE(l.mode);
    // Compiles into the same list each time; the new contents replace the old ones at glEndList.
    glNewList(list, l.mode);
    // With GL_COMPILE this glBegin is only recorded and not executed, yet the table expects the
    // queries that follow to be refused just as with GL_COMPILE_AND_EXECUTE.
    glBegin(GL_POINTS);
    // GL does not compile queries into lists but runs them at once, so the answer comes back here.
    // Dithering is on by default, which makes GL_FALSE the sign of a refusal and not of the real
    // state.
    const GLboolean dither = glIsEnabled(GL_DITHER);
    // A value that is no matrix mode, so that an untouched variable can be told from an answer.
    GLint matrixMode = -7;
    glGetIntegerv(GL_MATRIX_MODE, &matrixMode);
    glEnd();
    glEndList();
    EXPECT_EQ(dither, l.dither);
    // For a row with an error the variable must still be -7; for one without, it would hold the
    // matrix mode GL starts with. Both rows here take the first branch.
    EXPECT_EQ(matrixMode, l.error ? -7 : GL_MODELVIEW);
    // Both queries of the pass raise the same error, and a single flag holds it until it is read,
    // so one read is enough to cover the two and leave the flag clear for the next pass.
    EXPECT_EQ(glGetError(), l.error);
  }
  glDeleteLists(list, 1);
  x.deleteQueries(1, &query);
  x.deleteBuffers(1, &buffer);
  glDeleteTextures(1, &texture);
}

// ---- queries ----

// Queries with a name, parameter or object GL does not know raise their
// error and write nothing; the query objects keep their state.
TEST_F(GlErrorTableTest, RefusedQueriesWriteNothing) {
  // Three names in three conditions: `query` gets an object with a finished result, `active` is
  // left running during the table, and `unused` is generated but not begun, so it has no object.
  GLuint query = 0, active = 0, unused = 0;
  x.genQueries(1, &query);
  x.genQueries(1, &unused);
  x.genQueries(1, &active);
  static GLuint q, a, u;
  // Assigned and not initialised, because a static initialiser runs once in the process and a
  // repeated run would go on using the names of the first.
  q = query, a = active, u = unused;
  const GLenum kEnum = GL_INVALID_ENUM, kValue = GL_INVALID_VALUE, kOp = GL_INVALID_OPERATION;
  // The rows may mention the active query although it is begun further down, as nothing here is
  // called yet. For the calls with a count of -1 the name array is outInts, so that names written
  // by mistake appear in the outputs.
  const Case cases[] = {
      {"glGetIntegerv of an unknown name", [] { glGetIntegerv(0x1234, outInts); }, kEnum},
      {"glGetFloatv of an unknown name", [] { glGetFloatv(0x1234, outFloats); }, kEnum},
      {"glGetDoublev of an unknown name", [] { glGetDoublev(0x1234, outDoubles); }, kEnum},
      {"glGetBooleanv of an unknown name", [] { glGetBooleanv(0x1234, outBooleans); }, kEnum},
      {"glIsEnabled of an unknown capability", [] { answer = glIsEnabled(0x1234); }, kEnum},
      {"glGetString of an unknown name", [] { answer = reinterpret_cast<uintptr_t>(glGetString(0x1234)); }, kEnum},
      {"glGetPointerv of an unknown name", [] { glGetPointerv(0x1234, &outPointer); }, kEnum},
      {"glGetLightfv of light 8", [] { glGetLightfv(GL_LIGHT0 + 8, GL_DIFFUSE, outFloats); }, kEnum},
      {"glGetLightfv of an unknown parameter", [] { glGetLightfv(GL_LIGHT0, 0x1234, outFloats); }, kEnum},
      {"glGetMaterialfv of GL_FRONT_AND_BACK", [] { glGetMaterialfv(GL_FRONT_AND_BACK, GL_DIFFUSE, outFloats); },
       kEnum},
      {"glGetMaterialfv of an unknown parameter", [] { glGetMaterialfv(GL_FRONT, 0x1234, outFloats); }, kEnum},
      {"glGetTexEnviv of an unknown target", [] { glGetTexEnviv(0x1234, GL_TEXTURE_ENV_MODE, outInts); }, kEnum},
      {"glGetTexEnviv of an unknown parameter", [] { glGetTexEnviv(GL_TEXTURE_ENV, 0x1234, outInts); }, kEnum},
      {"glGetTexGeniv of an unknown coordinate", [] { glGetTexGeniv(0x1234, GL_TEXTURE_GEN_MODE, outInts); }, kEnum},
      {"glGetTexGeniv of an unknown parameter", [] { glGetTexGeniv(GL_S, 0x1234, outInts); }, kEnum},
      {"glGetClipPlane of plane 6", [] { glGetClipPlane(GL_CLIP_PLANE0 + 6, outDoubles); }, kEnum},
      {"glGetMapdv of an unknown map", [] { glGetMapdv(0x1234, GL_ORDER, outDoubles); }, kEnum},
      {"glGetPixelMapfv of an unknown map", [] { glGetPixelMapfv(0x1234, outFloats); }, kEnum},
      {"glGenQueries of -1", [] { x.genQueries(-1, reinterpret_cast<GLuint*>(outInts)); }, kValue},
      {"glDeleteQueries of -1", [] { x.deleteQueries(-1, reinterpret_cast<GLuint*>(outInts)); }, kValue},
      {"glBeginQuery of an unknown target", [] { x.beginQuery(0x1234, q); }, kEnum},
      {"glBeginQuery of name 0", [] { x.beginQuery(GL_SAMPLES_PASSED, 0); }, kOp},
      {"glBeginQuery while another is active", [] { x.beginQuery(GL_SAMPLES_PASSED, q); }, kOp},
      {"glEndQuery of an unknown target", [] { x.endQuery(0x1234); }, kEnum},
      {"glGetQueryiv of an unknown target", [] { x.getQueryiv(0x1234, GL_CURRENT_QUERY, outInts); }, kEnum},
      {"glGetQueryiv of an unknown parameter", [] { x.getQueryiv(GL_SAMPLES_PASSED, 0x1234, outInts); }, kEnum},
      {"glGetQueryObjectiv of the active query", [] { x.getQueryObjectiv(a, GL_QUERY_RESULT, outInts); }, kOp},
      {"glGetQueryObjectiv of a name without object", [] { x.getQueryObjectiv(u, GL_QUERY_RESULT, outInts); }, kOp},
      {"glGetQueryObjectiv of name 0", [] { x.getQueryObjectiv(0, GL_QUERY_RESULT, outInts); }, kOp},
      {"glGetQueryObjectiv of an unknown parameter", [] { x.getQueryObjectiv(q, 0x1234, outInts); }, kEnum},
  };
  // q has an object with a result, `active` is the active query.
  x.beginQuery(GL_SAMPLES_PASSED, query);
  // Ends the query with nothing drawn in between. What matters is that the object now exists and
  // is no longer active, so that the row with an unknown parameter can fail on the parameter
  // alone.
  x.endQuery(GL_SAMPLES_PASSED);
  // Has to follow the glEndQuery above, since only one query at a time can be active on a target.
  // It stays active through the whole table, which the rows about an active query depend on.
  x.beginQuery(GL_SAMPLES_PASSED, active);
  ASSERT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
  expectRefused(cases, sizeof cases / sizeof cases[0], [] {
    State s;
    // GL answers 0 when no query is active, so -1 tells an unwritten variable from that answer.
    GLint current = -1;
    x.getQueryiv(GL_SAMPLES_PASSED, GL_CURRENT_QUERY, &current);
    s.push_back(current);
    s.push_back(x.isQuery(q));
    // Expected to stay GL_FALSE: if one of the refused calls had made an object for the unused
    // name, this entry would change.
    s.push_back(x.isQuery(u));
    outputs(s);
    return s;
  });
  // Accepted only if the query is still active, so this also confirms that the refused begin and
  // end calls left it running.
  x.endQuery(GL_SAMPLES_PASSED);
  EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
  x.endQuery(GL_SAMPLES_PASSED);  // none active now
  EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_INVALID_OPERATION));
  // The unused name goes into the same call, since a generated name stays reserved until it is
  // deleted, even without an object.
  const GLuint names[3] = {query, active, unused};
  x.deleteQueries(3, names);
}

// ---- vertex arrays ----

// The array state a program reads back, and the frame.
State arrayState() {
  // Reads state that belongs partly to the current client texture unit: the texture coordinate
  // entries are those of the unit that GL_CLIENT_ACTIVE_TEXTURE names, which is why that name is
  // in the list as well.
  State s;
  for (GLenum pname : {GL_VERTEX_ARRAY_SIZE, GL_VERTEX_ARRAY_TYPE, GL_VERTEX_ARRAY_STRIDE, GL_NORMAL_ARRAY_TYPE,
                       GL_NORMAL_ARRAY_STRIDE, GL_COLOR_ARRAY_SIZE, GL_COLOR_ARRAY_TYPE, GL_COLOR_ARRAY_STRIDE,
                       GL_SECONDARY_COLOR_ARRAY_SIZE, GL_SECONDARY_COLOR_ARRAY_TYPE, GL_FOG_COORD_ARRAY_TYPE,
                       GL_INDEX_ARRAY_TYPE, GL_EDGE_FLAG_ARRAY_STRIDE, GL_TEXTURE_COORD_ARRAY_SIZE,
                       GL_TEXTURE_COORD_ARRAY_TYPE, GL_CLIENT_ACTIVE_TEXTURE, GL_VERTEX_ARRAY_BINDING,
                       GL_ARRAY_BUFFER_BINDING})
    GlErrorTableTest::ints(s, pname);
  // Client arrays are switched with glEnableClientState but can be asked about with glIsEnabled,
  // so a refused enable or disable would show here.
  for (GLenum array : {GL_VERTEX_ARRAY, GL_NORMAL_ARRAY, GL_COLOR_ARRAY, GL_TEXTURE_COORD_ARRAY, GL_EDGE_FLAG_ARRAY,
                       GL_INDEX_ARRAY, GL_FOG_COORD_ARRAY, GL_SECONDARY_COLOR_ARRAY})
    s.push_back(glIsEnabled(array));
  for (GLenum pname : {GL_VERTEX_ARRAY_POINTER, GL_NORMAL_ARRAY_POINTER, GL_COLOR_ARRAY_POINTER,
                       GL_TEXTURE_COORD_ARRAY_POINTER, GL_EDGE_FLAG_ARRAY_POINTER})
    GlErrorTableTest::pointer(s, pname);
  // Attribute 1 is the one the test sets up and the one that the rows with a valid index aim at.
  // The integer flag is what tells a glVertexAttribIPointer that took effect from a
  // glVertexAttribPointer.
  for (GLenum pname : {GL_VERTEX_ATTRIB_ARRAY_SIZE, GL_VERTEX_ATTRIB_ARRAY_TYPE, GL_VERTEX_ATTRIB_ARRAY_NORMALIZED,
                       GL_VERTEX_ATTRIB_ARRAY_STRIDE, GL_VERTEX_ATTRIB_ARRAY_ENABLED, GL_VERTEX_ATTRIB_ARRAY_INTEGER}) {
    GLint v = -1;
    x.getVertexAttribiv(1, pname, &v);
    s.push_back(v);
  }
  GlErrorTableTest::outputs(s);
  // Taken last and with the arrays still enabled; the draws in the table would leave their traces
  // here.
  GlErrorTableTest::pixels(s);
  return s;
}

// Every pointer entry point with a size, type, stride or index GL refuses,
// client-state names it does not know, and draws with a mode, count, type
// or range it refuses: the error, and neither the arrays nor the frame
// change.
TEST_F(GlErrorTableTest, RefusedArrayCallsChangeNoArrayAndDrawNothing) {
  static float data[64];
  // Runs from -1 to 0.75 in steps of 0.25 and repeats every eight elements: k = 0 gives -1, k = 7
  // gives 0.75, and k = 9 gives -0.75. Static storage keeps the array pointers valid for as long
  // as GL holds them.
  for (int k = 0; k < 64; ++k) data[k] = 0.25f * static_cast<float>(k % 8) - 1.0f;
  static const GLushort indices[6] = {0, 1, 2, 3, 4, 5};
  // The starts and counts describe two draws of three vertices, 0 to 2 and 3 to 5, and `lists`
  // below points at the matching halves of the indices.
  static const GLint firsts[2] = {0, 3};
  static const GLsizei counts[2] = {3, 3};
  // The first count is valid and the second is not, so the call has to be refused as a whole: GL
  // may not draw the first three vertices before it finds the -1.
  static const GLsizei negative[2] = {3, -1};
  // Real addresses are right here because no element array buffer is bound; with one bound, GL
  // would read them as offsets.
  static const void* const lists[2] = {indices, indices + 3};
  // The arrays get strides that differ from one another and from 0, the stride that most of the
  // refused calls pass, so a call that took effect would be seen in the stride even though the
  // data pointer is the same.
  glVertexPointer(3, GL_FLOAT, 12, data);
  glNormalPointer(GL_FLOAT, 16, data);
  glColorPointer(4, GL_UNSIGNED_BYTE, 8, data);
  glTexCoordPointer(2, GL_FLOAT, 20, data);
  glEdgeFlagPointer(4, data);
  // Size 3, GL_SHORT, normalised and a stride of 10: each of the four differs from what the
  // refused attribute calls pass, so an update of even one of them is visible.
  x.vertexAttribPointer(1, 3, GL_SHORT, GL_TRUE, 10, data);
  // Vertices and colours are enabled so that the draw rows are refused for their arguments and not
  // for want of an array to draw from.
  for (GLenum array : {GL_VERTEX_ARRAY, GL_COLOR_ARRAY}) glEnableClientState(array);
  glColor3f(1, 1, 1);
  GLint maxAttribs = 0;
  glGetIntegerv(GL_MAX_VERTEX_ATTRIBS, &maxAttribs);
  static GLuint lastAttrib;
  // The count is itself the first index out of range: with 16 attributes, 0 to 15 are valid and 16
  // must be refused. It is read from GL because the limit differs between implementations.
  lastAttrib = static_cast<GLuint>(maxAttribs);
  const GLenum kEnum = GL_INVALID_ENUM, kValue = GL_INVALID_VALUE;
  // Each row spoils one argument and leaves the rest valid, so the expected error does not depend
  // on the order in which the implementation checks them. Keep to that when adding rows, or the
  // result may differ between drivers.
  const Case cases[] = {
      {"glVertexPointer of size 1", [] { glVertexPointer(1, GL_FLOAT, 0, data); }, kValue},
      {"glVertexPointer of size 5", [] { glVertexPointer(5, GL_FLOAT, 0, data); }, kValue},
      {"glVertexPointer of a negative stride", [] { glVertexPointer(3, GL_FLOAT, -4, data); }, kValue},
      {"glVertexPointer of GL_UNSIGNED_BYTE", [] { glVertexPointer(3, GL_UNSIGNED_BYTE, 0, data); }, kEnum},
      {"glNormalPointer of GL_UNSIGNED_BYTE", [] { glNormalPointer(GL_UNSIGNED_BYTE, 0, data); }, kEnum},
      {"glNormalPointer of a negative stride", [] { glNormalPointer(GL_FLOAT, -1, data); }, kValue},
      {"glColorPointer of size 2", [] { glColorPointer(2, GL_FLOAT, 0, data); }, kValue},
      {"glColorPointer of an unknown type", [] { glColorPointer(4, 0x1234, 0, data); }, kEnum},
      {"glSecondaryColorPointer of size 4", [] { x.secondaryColorPointer(4, GL_FLOAT, 0, data); }, kValue},
      {"glFogCoordPointer of GL_INT", [] { x.fogCoordPointer(GL_INT, 0, data); }, kEnum},
      {"glIndexPointer of GL_UNSIGNED_SHORT", [] { glIndexPointer(GL_UNSIGNED_SHORT, 0, data); }, kEnum},
      {"glEdgeFlagPointer of a negative stride", [] { glEdgeFlagPointer(-1, data); }, kValue},
      {"glTexCoordPointer of size 5", [] { glTexCoordPointer(5, GL_FLOAT, 0, data); }, kValue},
      {"glTexCoordPointer of GL_BYTE", [] { glTexCoordPointer(2, GL_BYTE, 0, data); }, kEnum},
      {"glVertexAttribPointer past the last attribute",
       [] { x.vertexAttribPointer(lastAttrib, 4, GL_FLOAT, GL_FALSE, 0, data); }, kValue},
      {"glVertexAttribPointer of size 5", [] { x.vertexAttribPointer(1, 5, GL_FLOAT, GL_FALSE, 0, data); }, kValue},
      {"glVertexAttribPointer of an unknown type",
       [] { x.vertexAttribPointer(1, 4, 0x1234, GL_FALSE, 0, data); }, kEnum},
      {"glVertexAttribIPointer of GL_FLOAT", [] { x.vertexAttribIPointer(1, 4, GL_FLOAT, 0, data); }, kEnum},
      {"glVertexAttribIPointer of a negative stride", [] { x.vertexAttribIPointer(1, 4, GL_INT, -4, data); },
       kValue},
      {"glInterleavedArrays of an unknown format", [] { glInterleavedArrays(0x1234, 0, data); }, kEnum},
      {"glInterleavedArrays of a negative stride", [] { glInterleavedArrays(GL_V3F, -4, data); }, kValue},
      {"glEnableClientState of an unknown array", [] { glEnableClientState(0x1234); }, kEnum},
      {"glDisableClientState of an unknown array", [] { glDisableClientState(0x1234); }, kEnum},
      {"glEnableVertexAttribArray past the last attribute", [] { x.enableVertexAttribArray(lastAttrib); }, kValue},
      {"glGetVertexAttribiv past the last attribute",
       [] { x.getVertexAttribiv(lastAttrib, GL_VERTEX_ATTRIB_ARRAY_SIZE, outInts); }, kValue},
      {"glGetVertexAttribiv of an unknown parameter", [] { x.getVertexAttribiv(1, 0x1234, outInts); }, kEnum},
      {"glClientActiveTexture past the last unit", [] { x.clientActiveTexture(GL_TEXTURE0 + 48); }, kEnum},
      {"glDrawArrays of mode 14", [] { glDrawArrays(14, 0, 3); }, kEnum},
      {"glDrawArrays of a negative count", [] { glDrawArrays(GL_TRIANGLES, 0, -1); }, kValue},
      {"glDrawElements of GL_FLOAT indices", [] { glDrawElements(GL_TRIANGLES, 3, GL_FLOAT, indices); }, kEnum},
      {"glDrawElements of a negative count",
       [] { glDrawElements(GL_TRIANGLES, -3, GL_UNSIGNED_SHORT, indices); }, kValue},
      {"glDrawElements of mode 14", [] { glDrawElements(14, 3, GL_UNSIGNED_SHORT, indices); }, kEnum},
      {"glDrawRangeElements with the end before the start",
       [] { x.drawRangeElements(GL_TRIANGLES, 5, 0, 3, GL_UNSIGNED_SHORT, indices); }, kValue},
      {"glDrawRangeElements of a negative count",
       [] { x.drawRangeElements(GL_TRIANGLES, 0, 5, -3, GL_UNSIGNED_SHORT, indices); }, kValue},
      {"glMultiDrawArrays of a negative count", [] { x.multiDrawArrays(GL_TRIANGLES, firsts, negative, 2); }, kValue},
      {"glMultiDrawArrays of a negative primcount", [] { x.multiDrawArrays(GL_TRIANGLES, firsts, counts, -1); },
       kValue},
      {"glMultiDrawArrays of mode 14", [] { x.multiDrawArrays(14, firsts, counts, 2); }, kEnum},
      {"glMultiDrawElements of a negative count",
       [] { x.multiDrawElements(GL_TRIANGLES, negative, GL_UNSIGNED_SHORT, lists, 2); }, kValue},
      {"glMultiDrawElements of a negative primcount",
       [] { x.multiDrawElements(GL_TRIANGLES, counts, GL_UNSIGNED_SHORT, lists, -1); }, kValue},
      {"glMultiDrawElements of GL_FLOAT indices",
       [] { x.multiDrawElements(GL_TRIANGLES, counts, GL_FLOAT, lists, 2); }, kEnum},
      {"glDrawArraysInstanced of a negative primcount", [] { x.drawArraysInstanced(GL_TRIANGLES, 0, 3, -1); },
       kValue},
      {"glDrawElementsInstanced of mode 14",
       [] { x.drawElementsInstanced(14, 3, GL_UNSIGNED_SHORT, indices, 2); }, kEnum},
  };
  expectRefused(cases, sizeof cases / sizeof cases[0], arrayState);
  // The pointers stay set, but disabled client arrays are not read, so nothing uses the data after
  // this.
  for (GLenum array : {GL_VERTEX_ARRAY, GL_COLOR_ARRAY}) glDisableClientState(array);
}

// ---- buffer objects ----

// The bindings, the bound buffer's parameters and its contents.
State bufferState() {
  // Looks at the buffer bound to GL_ARRAY_BUFFER, which must exist and hold at least 64 bytes;
  // otherwise the reads below would raise errors of their own and be blamed on the row.
  State s;
  for (GLenum pname : {GL_ARRAY_BUFFER_BINDING, GL_ELEMENT_ARRAY_BUFFER_BINDING, GL_PIXEL_PACK_BUFFER_BINDING,
                       GL_PIXEL_UNPACK_BUFFER_BINDING})
    GlErrorTableTest::ints(s, pname);
  GLint mapped = 0;
  for (GLenum pname : {GL_BUFFER_SIZE, GL_BUFFER_USAGE, GL_BUFFER_ACCESS, GL_BUFFER_MAPPED}) {
    GLint v = -1;
    x.getBufferParameteriv(GL_ARRAY_BUFFER, pname, &v);
    s.push_back(v);
    // Remembered because it decides whether the contents can be read at all.
    if (pname == GL_BUFFER_MAPPED) mapped = v;
  }
  // Reading a mapped buffer with glGetBufferSubData raises GL_INVALID_OPERATION, so the contents
  // are left out then. A refused call that mapped the buffer after all is still caught: the mapped
  // entry changes and the second snapshot is 64 entries shorter.
  if (!mapped) {
    uint8_t bytes[64] = {};
    x.getBufferSubData(GL_ARRAY_BUFFER, 0, 64, bytes);
    for (uint8_t b : bytes) s.push_back(b);
  }
  GlErrorTableTest::outputs(s);
  return s;
}

// Every buffer entry point with a target, size, range, usage or access GL
// refuses, without a buffer bound, and in the wrong mapped state: the error,
// and the bindings, parameters and contents stay.
TEST_F(GlErrorTableTest, RefusedBufferCallsKeepTheBuffers) {
  // The first buffer stays unmapped at GL_ARRAY_BUFFER and the second is mapped at
  // GL_ELEMENT_ARRAY_BUFFER, so a row picks the condition it needs by its target.
  GLuint names[2] = {};
  x.genBuffers(2, names);
  static GLuint mappedBuffer;
  mappedBuffer = names[1];
  uint8_t bytes[64];
  // Gives 1, 4, 7 and so on up to 190 at k = 63: all different, none of them 0, and all within a
  // byte. Both a shifted copy and an overwrite with zeros can be recognised.
  for (int k = 0; k < 64; ++k) bytes[k] = static_cast<uint8_t>(3 * k + 1);
  x.bindBuffer(GL_ARRAY_BUFFER, names[0]);
  // GL_DYNAMIC_DRAW differs from the GL_STATIC_DRAW that the refused glBufferData rows pass, so a
  // change of usage shows as well as a change of size.
  x.bufferData(GL_ARRAY_BUFFER, 64, bytes, GL_DYNAMIC_DRAW);
  // The element binding point holds the second buffer, mapped.
  x.bindBuffer(GL_ELEMENT_ARRAY_BUFFER, names[1]);
  x.bufferData(GL_ELEMENT_ARRAY_BUFFER, 16, bytes, GL_STATIC_DRAW);
  // Mapped for the whole table. glMapBuffer has no explicit flush mode, which is what the row
  // about flushing such a mapping needs. The test stops here if it fails, because the rows on
  // mapped buffers would mean nothing.
  ASSERT_NE(x.mapBuffer(GL_ELEMENT_ARRAY_BUFFER, GL_READ_ONLY), nullptr);
  // Left at zero, so that if one of the refused uploads went through, zeros would replace the
  // nonzero pattern.
  static uint8_t data[64];
  // Nothing is bound to the pixel pack and unpack targets in this test, and the rows "without a
  // buffer" use those two; binding a buffer there would change what they test.
  const GLenum kEnum = GL_INVALID_ENUM, kValue = GL_INVALID_VALUE, kOp = GL_INVALID_OPERATION;
  // The ranges are measured against 64 bytes: 62 + 4 ends at 66, 60 + 8 at 68, and the copy to
  // offset 63 of 2 bytes at 65. The overlapping copy reads bytes 0 to 3 and writes 2 to 5, so it
  // shares 2 and 3 while staying inside the buffer, which leaves the overlap as its only fault.
  const Case cases[] = {
      {"glGenBuffers of -1", [] { x.genBuffers(-1, reinterpret_cast<GLuint*>(outInts)); }, kValue},
      {"glDeleteBuffers of -1", [] { x.deleteBuffers(-1, reinterpret_cast<GLuint*>(outInts)); }, kValue},
      {"glBindBuffer of an unknown target", [] { x.bindBuffer(0x1234, 1); }, kEnum},
      {"glBufferData of an unknown target", [] { x.bufferData(0x1234, 4, data, GL_STATIC_DRAW); }, kEnum},
      {"glBufferData of a negative size", [] { x.bufferData(GL_ARRAY_BUFFER, -1, data, GL_STATIC_DRAW); }, kValue},
      {"glBufferData of an unknown usage", [] { x.bufferData(GL_ARRAY_BUFFER, 4, data, 0x1234); }, kEnum},
      {"glBufferData without a buffer", [] { x.bufferData(GL_PIXEL_PACK_BUFFER, 4, data, GL_STATIC_DRAW); }, kOp},
      {"glBufferSubData of an unknown target", [] { x.bufferSubData(0x1234, 0, 4, data); }, kEnum},
      {"glBufferSubData at a negative offset", [] { x.bufferSubData(GL_ARRAY_BUFFER, -1, 4, data); }, kValue},
      {"glBufferSubData past the end", [] { x.bufferSubData(GL_ARRAY_BUFFER, 62, 4, data); }, kValue},
      {"glBufferSubData of a negative size", [] { x.bufferSubData(GL_ARRAY_BUFFER, 0, -4, data); }, kValue},
      {"glBufferSubData without a buffer", [] { x.bufferSubData(GL_PIXEL_UNPACK_BUFFER, 0, 4, data); }, kOp},
      {"glBufferSubData of a mapped buffer", [] { x.bufferSubData(GL_ELEMENT_ARRAY_BUFFER, 0, 4, data); }, kOp},
      {"glGetBufferSubData past the end", [] { x.getBufferSubData(GL_ARRAY_BUFFER, 60, 8, outInts); }, kValue},
      {"glGetBufferSubData of a mapped buffer",
       [] { x.getBufferSubData(GL_ELEMENT_ARRAY_BUFFER, 0, 4, outInts); }, kOp},
      {"glMapBuffer of an unknown target", [] { answer = reinterpret_cast<uintptr_t>(x.mapBuffer(0x1234, GL_READ_ONLY)); }, kEnum},
      {"glMapBuffer of an unknown access", [] { answer = reinterpret_cast<uintptr_t>(x.mapBuffer(GL_ARRAY_BUFFER, 0x1234)); }, kEnum},
      {"glMapBuffer without a buffer", [] { answer = reinterpret_cast<uintptr_t>(x.mapBuffer(GL_PIXEL_PACK_BUFFER, GL_READ_ONLY)); }, kOp},
      {"glMapBuffer of a mapped buffer", [] { answer = reinterpret_cast<uintptr_t>(x.mapBuffer(GL_ELEMENT_ARRAY_BUFFER, GL_READ_ONLY)); },
       kOp},
      {"glMapBufferRange without read or write",
       [] { answer = reinterpret_cast<uintptr_t>(x.mapBufferRange(GL_ARRAY_BUFFER, 0, 4, GL_MAP_INVALIDATE_RANGE_BIT)); }, kOp},
      {"glMapBufferRange reading an invalidated range",
       [] { answer = reinterpret_cast<uintptr_t>(x.mapBufferRange(GL_ARRAY_BUFFER, 0, 4, GL_MAP_READ_BIT | GL_MAP_INVALIDATE_RANGE_BIT)); },
       kOp},
      {"glMapBufferRange reading unsynchronized",
       [] { answer = reinterpret_cast<uintptr_t>(x.mapBufferRange(GL_ARRAY_BUFFER, 0, 4, GL_MAP_READ_BIT | GL_MAP_UNSYNCHRONIZED_BIT)); }, kOp},
      {"glMapBufferRange flushing explicitly without writing",
       [] { answer = reinterpret_cast<uintptr_t>(x.mapBufferRange(GL_ARRAY_BUFFER, 0, 4, GL_MAP_READ_BIT | GL_MAP_FLUSH_EXPLICIT_BIT)); },
       kOp},
      {"glMapBufferRange past the end",
       [] { answer = reinterpret_cast<uintptr_t>(x.mapBufferRange(GL_ARRAY_BUFFER, 60, 8, GL_MAP_WRITE_BIT)); }, kValue},
      {"glMapBufferRange at a negative offset",
       [] { answer = reinterpret_cast<uintptr_t>(x.mapBufferRange(GL_ARRAY_BUFFER, -4, 4, GL_MAP_WRITE_BIT)); }, kValue},
      {"glMapBufferRange of a mapped buffer",
       [] { answer = reinterpret_cast<uintptr_t>(x.mapBufferRange(GL_ELEMENT_ARRAY_BUFFER, 0, 4, GL_MAP_READ_BIT)); }, kOp},
      {"glFlushMappedBufferRange of a buffer not mapped",
       [] { x.flushMappedBufferRange(GL_ARRAY_BUFFER, 0, 4); }, kOp},
      {"glFlushMappedBufferRange of a mapping without explicit flushes",
       [] { x.flushMappedBufferRange(GL_ELEMENT_ARRAY_BUFFER, 0, 4); }, kOp},
      {"glUnmapBuffer of a buffer not mapped", [] { answer = x.unmapBuffer(GL_ARRAY_BUFFER); }, kOp},
      {"glUnmapBuffer without a buffer", [] { answer = x.unmapBuffer(GL_PIXEL_PACK_BUFFER); }, kOp},
      {"glUnmapBuffer of an unknown target", [] { answer = x.unmapBuffer(0x1234); }, kEnum},
      {"glGetBufferParameteriv of an unknown parameter",
       [] { x.getBufferParameteriv(GL_ARRAY_BUFFER, 0x1234, outInts); }, kEnum},
      {"glGetBufferParameteriv without a buffer",
       [] { x.getBufferParameteriv(GL_PIXEL_PACK_BUFFER, GL_BUFFER_SIZE, outInts); }, kOp},
      {"glGetBufferPointerv of an unknown parameter",
       [] { x.getBufferPointerv(GL_ARRAY_BUFFER, 0x1234, &outPointer); }, kEnum},
      {"glCopyBufferSubData of an unknown target",
       [] { x.copyBufferSubData(0x1234, GL_ARRAY_BUFFER, 0, 0, 4); }, kEnum},
      {"glCopyBufferSubData without a buffer",
       [] { x.copyBufferSubData(GL_PIXEL_PACK_BUFFER, GL_ARRAY_BUFFER, 0, 0, 4); }, kOp},
      {"glCopyBufferSubData onto itself, overlapping",
       [] { x.copyBufferSubData(GL_ARRAY_BUFFER, GL_ARRAY_BUFFER, 0, 2, 4); }, kValue},
      {"glCopyBufferSubData past the end", [] { x.copyBufferSubData(GL_ARRAY_BUFFER, GL_ARRAY_BUFFER, 0, 63, 2); },
       kValue},
      {"glCopyBufferSubData from a mapped buffer",
       [] { x.copyBufferSubData(GL_ELEMENT_ARRAY_BUFFER, GL_ARRAY_BUFFER, 0, 0, 4); }, kOp},
  };
  expectRefused(cases, sizeof cases / sizeof cases[0], [] {
    State s = bufferState();
    GLint mapped = 0;
    // bufferState covers the array target only, so the mapped buffer is followed here through its
    // flag, its address and its existence. Its contents are left out because it stays mapped.
    x.getBufferParameteriv(GL_ELEMENT_ARRAY_BUFFER, GL_BUFFER_MAPPED, &mapped);
    s.push_back(mapped);
    void* p = nullptr;
    // The address must stay the same, not merely be non-null: a buffer unmapped and mapped again
    // by a refused call could come back elsewhere.
    x.getBufferPointerv(GL_ELEMENT_ARRAY_BUFFER, GL_BUFFER_MAP_POINTER, &p);
    s.push_back(static_cast<double>(reinterpret_cast<uintptr_t>(p)));
    s.push_back(x.isBuffer(mappedBuffer));
    return s;
  });
  // Succeeds only if the buffer is still mapped after the table, and GL_TRUE also says that its
  // contents were not lost while it was.
  EXPECT_EQ(x.unmapBuffer(GL_ELEMENT_ARRAY_BUFFER), GL_TRUE);
  x.bindBuffer(GL_ELEMENT_ARRAY_BUFFER, 0);
  x.bindBuffer(GL_ARRAY_BUFFER, 0);
  x.deleteBuffers(2, names);
}

// ---- textures ----

// The bound texture's images, parameters and texels, the unit's
// environment and coordinate generation.
State textureState() {
  // Reads the texture bound to GL_TEXTURE_2D and the environment of the active unit, so both have
  // to be the same before and after a row; the active unit and the bindings are recorded first for
  // that reason.
  State s;
  for (GLenum pname : {GL_ACTIVE_TEXTURE, GL_TEXTURE_BINDING_1D, GL_TEXTURE_BINDING_2D, GL_TEXTURE_BINDING_3D,
                       GL_TEXTURE_BINDING_CUBE_MAP})
    GlErrorTableTest::ints(s, pname);
  // The test gives level 0 an image and leaves level 1 without one, so an image that a refused
  // call created at the next level would change the zero sizes read there.
  for (GLint level : {0, 1})
    for (GLenum pname : {GL_TEXTURE_WIDTH, GL_TEXTURE_HEIGHT, GL_TEXTURE_INTERNAL_FORMAT, GL_TEXTURE_BORDER}) {
      GLint v = -1;
      glGetTexLevelParameteriv(GL_TEXTURE_2D, level, pname, &v);
      s.push_back(v);
    }
  for (GLenum pname : {GL_TEXTURE_MIN_FILTER, GL_TEXTURE_MAG_FILTER, GL_TEXTURE_WRAP_S, GL_TEXTURE_WRAP_T,
                       GL_TEXTURE_MAX_LEVEL}) {
    GLint v = -1;
    glGetTexParameteriv(GL_TEXTURE_2D, pname, &v);
    s.push_back(v);
  }
  // 4 by 4 texels of four bytes make 64. glGetTexImage writes the whole level and is told no
  // limit, so this array must grow along with the image if the test ever makes a larger one.
  uint8_t texels[4 * 4 * 4] = {};
  glGetTexImage(GL_TEXTURE_2D, 0, GL_RGBA, GL_UNSIGNED_BYTE, texels);
  for (uint8_t t : texels) s.push_back(t);
  GLint mode = -1;
  glGetTexEnviv(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, &mode);
  s.push_back(mode);
  // The coordinate generation is per unit and refused on a unit without texture coordinates, so
  // this reader works only while a unit that has them is active.
  glGetTexGeniv(GL_S, GL_TEXTURE_GEN_MODE, &mode);
  s.push_back(mode);
  s.push_back(glIsEnabled(GL_TEXTURE_GEN_S));
  s.push_back(glIsEnabled(GL_TEXTURE_2D));
  GlErrorTableTest::outputs(s);
  return s;
}

// Every texture entry point with a target, level, size, border, format,
// type, parameter or value GL refuses, and the coordinate generation of a
// unit without texture coordinates: the error, and the texture and the
// unit stay as they were.
TEST_F(GlErrorTableTest, RefusedTextureCallsKeepTheTextureAndTheUnit) {
  GLuint texture = 0;
  glGenTextures(1, &texture);
  // The first binding fixes the kind of the texture as 2D. That is why binding the same name to
  // GL_TEXTURE_1D in the table is an error of operation and not of a bad name.
  glBindTexture(GL_TEXTURE_2D, texture);
  static uint8_t texels[4 * 4 * 4];
  // Gives 2, 7, 12 and so on, and wraps in a byte: k = 50 gives 252 and k = 51 gives 257, stored
  // as 1. The 64 values are still all different, since 5 and 256 share no factor.
  for (int k = 0; k < 64; ++k) texels[k] = static_cast<uint8_t>(5 * k + 2);
  glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, 4, 4, 0, GL_RGBA, GL_UNSIGNED_BYTE, texels);
  // The value GL starts with is a mipmap filter, so this makes the texture complete with its
  // single level and gives the refused filter calls a known value to leave alone.
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
  GLint maxCoords = 0, maxSize = 0;
  glGetIntegerv(GL_MAX_TEXTURE_COORDS, &maxCoords);
  glGetIntegerv(GL_MAX_TEXTURE_SIZE, &maxSize);
  static GLenum pastCoords;
  static GLsizei tooLarge;
  // The first unit beyond those with texture coordinates: with 8 sets, units 0 to 7 have them and
  // this is GL_TEXTURE0 + 8. It must still be a valid image unit, or glActiveTexture would raise
  // GL_INVALID_ENUM before the tested call does anything.
  pastCoords = GL_TEXTURE0 + static_cast<GLenum>(maxCoords);
  // Twice the limit, so 16384 becomes 32768. The row that uses it passes null data, because no
  // source of that size exists.
  tooLarge = maxSize * 2;
  // On a unit without texture coordinates: the generation calls, then back.
  const auto onUnitPastCoordinates = [](std::function<void()> call) {
    return [call] {
      x.activeTexture(pastCoords);
      call();
      x.activeTexture(GL_TEXTURE0);
    };
  };
  static uint8_t* data = texels;
  const GLenum kEnum = GL_INVALID_ENUM, kValue = GL_INVALID_VALUE, kOp = GL_INVALID_OPERATION;
  // The partial updates are measured against the 4 by 4 image: offset 2 plus 4 reaches 6, and
  // offset 3 plus 4 reaches 7. GL_UNSIGNED_SHORT_5_6_5 packs three components, so pairing it with
  // the four of GL_RGBA is an error of operation although both names are known. The sphere map is
  // defined for s and t alone, which is why it is refused for r.
  const Case cases[] = {
      {"glGenTextures of -1", [] { glGenTextures(-1, reinterpret_cast<GLuint*>(outInts)); }, kValue},
      {"glBindTexture of an unknown target", [] { glBindTexture(0x1234, 1); }, kEnum},
      {"glBindTexture of a 2D texture as 1D", [texture] { glBindTexture(GL_TEXTURE_1D, texture); }, kOp},
      {"glTexParameteri of an unknown target", [] { glTexParameteri(0x1234, GL_TEXTURE_MIN_FILTER, GL_LINEAR); },
       kEnum},
      {"glTexParameteri of an unknown parameter", [] { glTexParameteri(GL_TEXTURE_2D, 0x1234, GL_LINEAR); }, kEnum},
      {"glTexParameteri of an unknown filter",
       [] { glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_REPEAT); }, kEnum},
      {"glTexParameteri of a mipmap magnification filter",
       [] { glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR_MIPMAP_LINEAR); }, kEnum},
      {"glTexParameteri of an unknown wrap mode", [] { glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_LINEAR); },
       kEnum},
      {"glTexParameteri of a negative maximum level",
       [] { glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAX_LEVEL, -1); }, kValue},
      {"glTexImage2D of an unknown target",
       [] { glTexImage2D(0x1234, 0, GL_RGBA, 4, 4, 0, GL_RGBA, GL_UNSIGNED_BYTE, data); }, kEnum},
      {"glTexImage2D of level -1",
       [] { glTexImage2D(GL_TEXTURE_2D, -1, GL_RGBA, 4, 4, 0, GL_RGBA, GL_UNSIGNED_BYTE, data); }, kValue},
      {"glTexImage2D of a negative width",
       [] { glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, -4, 4, 0, GL_RGBA, GL_UNSIGNED_BYTE, data); }, kValue},
      {"glTexImage2D larger than the maximum",
       [] { glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, tooLarge, 4, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr); }, kValue},
      {"glTexImage2D with a border of 2",
       [] { glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, 4, 4, 2, GL_RGBA, GL_UNSIGNED_BYTE, data); }, kValue},
      {"glTexImage2D of internal format 0",
       [] { glTexImage2D(GL_TEXTURE_2D, 0, 0, 4, 4, 0, GL_RGBA, GL_UNSIGNED_BYTE, data); }, kValue},
      {"glTexImage2D of an unknown format",
       [] { glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, 4, 4, 0, 0x1234, GL_UNSIGNED_BYTE, data); }, kEnum},
      {"glTexImage2D of an unknown type",
       [] { glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, 4, 4, 0, GL_RGBA, 0x1234, data); }, kEnum},
      {"glTexImage2D of a packed type with the wrong format",
       [] { glTexImage2D(GL_TEXTURE_2D, 0, GL_RGB, 4, 4, 0, GL_RGBA, GL_UNSIGNED_SHORT_5_6_5, data); }, kOp},
      {"glTexImage3D of a negative depth",
       [] { x.texImage3D(GL_TEXTURE_3D, 0, GL_RGBA, 4, 4, -1, 0, GL_RGBA, GL_UNSIGNED_BYTE, data); }, kValue},
      {"glTexSubImage2D past the image",
       [] { glTexSubImage2D(GL_TEXTURE_2D, 0, 2, 2, 4, 4, GL_RGBA, GL_UNSIGNED_BYTE, data); }, kValue},
      {"glTexSubImage2D at a negative offset",
       [] { glTexSubImage2D(GL_TEXTURE_2D, 0, -1, 0, 2, 2, GL_RGBA, GL_UNSIGNED_BYTE, data); }, kValue},
      {"glTexSubImage2D of an unknown format",
       [] { glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, 2, 2, 0x1234, GL_UNSIGNED_BYTE, data); }, kEnum},
      {"glCopyTexImage2D with a border of 2", [] { glCopyTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, 0, 0, 4, 4, 2); },
       kValue},
      {"glCopyTexSubImage2D past the image", [] { glCopyTexSubImage2D(GL_TEXTURE_2D, 0, 3, 3, 0, 0, 4, 4); }, kValue},
      {"glGetTexImage of level -1",
       [] { glGetTexImage(GL_TEXTURE_2D, -1, GL_RGBA, GL_UNSIGNED_BYTE, outInts); }, kValue},
      {"glGetTexImage of an unknown format", [] { glGetTexImage(GL_TEXTURE_2D, 0, 0x1234, GL_UNSIGNED_BYTE, outInts); },
       kEnum},
      {"glGetTexLevelParameteriv of level -1",
       [] { glGetTexLevelParameteriv(GL_TEXTURE_2D, -1, GL_TEXTURE_WIDTH, outInts); }, kValue},
      {"glGetTexLevelParameteriv of an unknown parameter",
       [] { glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, 0x1234, outInts); }, kEnum},
      {"glGetTexParameteriv of an unknown parameter", [] { glGetTexParameteriv(GL_TEXTURE_2D, 0x1234, outInts); },
       kEnum},
      {"glTexEnvi of an unknown target", [] { glTexEnvi(0x1234, GL_TEXTURE_ENV_MODE, GL_REPLACE); }, kEnum},
      {"glTexEnvi of an unknown parameter", [] { glTexEnvi(GL_TEXTURE_ENV, 0x1234, GL_REPLACE); }, kEnum},
      {"glTexEnvi of an unknown mode", [] { glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, 0x1234); }, kEnum},
      {"glTexGeni of an unknown coordinate", [] { glTexGeni(0x1234, GL_TEXTURE_GEN_MODE, GL_OBJECT_LINEAR); }, kEnum},
      {"glTexGeni of the sphere map for r", [] { glTexGeni(GL_R, GL_TEXTURE_GEN_MODE, GL_SPHERE_MAP); }, kEnum},
      {"glTexGeni of an unknown mode", [] { glTexGeni(GL_S, GL_TEXTURE_GEN_MODE, GL_LINEAR); }, kEnum},
      {"glEnable(GL_TEXTURE_GEN_S) on a unit without coordinates",
       onUnitPastCoordinates([] { glEnable(GL_TEXTURE_GEN_S); }), kOp},
      {"glDisable(GL_TEXTURE_GEN_Q) on a unit without coordinates",
       onUnitPastCoordinates([] { glDisable(GL_TEXTURE_GEN_Q); }), kOp},
      {"glIsEnabled(GL_TEXTURE_GEN_T) on a unit without coordinates",
       onUnitPastCoordinates([] { answer = glIsEnabled(GL_TEXTURE_GEN_T); }), kOp},
      {"glTexGeni on a unit without coordinates",
       onUnitPastCoordinates([] { glTexGeni(GL_S, GL_TEXTURE_GEN_MODE, GL_EYE_LINEAR); }), kOp},
      {"glGetTexGeniv on a unit without coordinates",
       onUnitPastCoordinates([] { glGetTexGeniv(GL_S, GL_TEXTURE_GEN_MODE, outInts); }), kOp},
      {"glActiveTexture past the last unit", [] { x.activeTexture(GL_TEXTURE0 + 48); }, kEnum},
      {"glGenerateMipmap of an unknown target", [] { x.generateMipmap(0x1234); }, kEnum},
      {"glCompressedTexImage2D of an uncompressed format",
       [] { x.compressedTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, 4, 4, 0, 64, data); }, kEnum},
      {"glAreTexturesResident of -1",
       [] {
         static const GLuint none[1] = {0};
         // 7 is neither GL_TRUE nor GL_FALSE, so a write of either can be noticed. The array is
         // local, so the state function cannot watch it and the row has to do so itself.
         GLboolean resident[1] = {7};
         answer = glAreTexturesResident(-1, none, resident);
         // Reports a written array through the same variable as the returned value: 2 is not 0, so
         // the check of the answer in expectRefused fails for either fault.
         if (resident[0] != 7) answer = 2;
       },
       kValue},
      {"glPrioritizeTextures of -1",
       [] {
         // The one name and priority are valid memory, which leaves the count of -1 as the only
         // thing to refuse.
         static const GLuint none[1] = {0};
         static const GLclampf priority[1] = {0};
         glPrioritizeTextures(-1, none, priority);
       },
       kValue},
  };
  expectRefused(cases, sizeof cases / sizeof cases[0], textureState);
  // Deleting a bound texture sets its binding back to 0, so no separate unbinding is needed.
  glDeleteTextures(1, &texture);
}

}  // namespace
