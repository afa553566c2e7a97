// Object buffers, array objects and element arrays of the ATI vertex-array
// extensions through the runtime: buffers made and queried, arrays set
// through a buffer bound only for the call, their queries, the element
// array's draws, and the refused calls; an object buffer whose storage
// cannot be made leaves nothing behind.
#include "gl_state_support.h"

#include <functional>

#include "dispatch/gl_extension_table.h"
#include "globjects/client_arrays.h"
#include "array_draw_recorder.h"
#include "immediate/stub_immediate_neighbours.h"

namespace {

using NewFn = GLuint(APIENTRY*)(GLsizei, const void*, GLenum);
using IsFn = GLboolean(APIENTRY*)(GLuint);
using UpdateFn = void(APIENTRY*)(GLuint, GLuint, GLsizei, const void*, GLenum);
using GetBufferivFn = void(APIENTRY*)(GLuint, GLenum, GLint*);
using GetBufferfvFn = void(APIENTRY*)(GLuint, GLenum, GLfloat*);
using FreeFn = void(APIENTRY*)(GLuint);
using ArrayObjectFn = void(APIENTRY*)(GLenum, GLint, GLenum, GLsizei, GLuint, GLuint);
using GetArrayivFn = void(APIENTRY*)(GLenum, GLenum, GLint*);
using GetArrayfvFn = void(APIENTRY*)(GLenum, GLenum, GLfloat*);
using AttribArrayObjectFn = void(APIENTRY*)(GLuint, GLint, GLenum, GLboolean, GLsizei, GLuint, GLuint);
using GetAttribArrayivFn = void(APIENTRY*)(GLuint, GLenum, GLint*);
using VariantArrayObjectFn = void(APIENTRY*)(GLuint, GLenum, GLsizei, GLuint, GLuint);
using GetVariantArrayivFn = void(APIENTRY*)(GLuint, GLenum, GLint*);
using ElementPointerFn = void(APIENTRY*)(GLenum, const void*);
using DrawElementArrayFn = void(APIENTRY*)(GLenum, GLsizei);
using DrawRangeElementArrayFn = void(APIENTRY*)(GLenum, GLuint, GLuint, GLsizei);
using BindBufferFn = void(APIENTRY*)(GLenum, GLuint);
using GenFn = void(APIENTRY*)(GLsizei, GLuint*);
using BindArrayFn = void(APIENTRY*)(GLuint);

// A back end whose storage can be refused.
bool refuseStorage = false;
// Stands in for the storage hook in gc_->hw. It reads only refuseStorage and ignores its
// arguments, so a return of 1 reports success without allocating or copying anything. Sizes and
// usages the tests read back therefore come from what the runtime recorded, not from here. A
// return of 0 is the failure that glNewObjectBufferATI has to turn into GL_OUT_OF_MEMORY and name
// 0.
uint8_t hwData(zticd::GlContext*, zticd::BufferObject*, uint32_t, const void*) { return refuseStorage ? 0 : 1; }

// Fixture that switches the needed extensions on for one test, routes storage through hwData and
// draws into a recorder, and looks up the entry points by name. Tests then check a call from two
// sides: through GL queries and through the context's own records.
class AtiObjectBuffersTest : public GlStateTest {
 protected:
  // The base SetUp comes first because the rest works on gc_. Extension flags are saved as they
  // are changed, so TearDown can undo exactly what was done.
  void SetUp() override {
    GlStateTest::SetUp();
    // The table is a global inside the driver, found by its mangled C++ name and indexed by the
    // kExt_ constants. Writes to it outlast the test unless they are put back.
    extensions_ = static_cast<zticd::GlExtensionRecord*>(driverSymbol("_ZN5zticd16gcExtensionTableE"));
    // A failure here leaves SetUp while saved_ is still empty, so the loop in TearDown, which
    // still runs, never indexes the null table.
    ASSERT_NE(extensions_, nullptr);
    *drawLog_ = array_draw_recorder::Record{};
    // The record is cleared before it is handed over, so draw counts in a test start at 0.
    array_draw_recorder::install(gc_, drawLog_);
    for (int e : {zticd::kExt_GL_ATI_vertex_array_object, zticd::kExt_GL_ATI_element_array,
                  zticd::kExt_GL_ATI_vertex_attrib_array_object, zticd::kExt_GL_EXT_vertex_shader}) {
      // The old value must be stored before the next line overwrites it.
      saved_.push_back({e, extensions_[e].enabled});
      extensions_[e].enabled = 1;
    }
    // The flag lives outside the fixture, so a test that stopped while it was true would otherwise
    // make later tests fail to get storage.
    refuseStorage = false;
    gc_->hw.bufferData = hwData;
    new_ = proc<NewFn>("glNewObjectBufferATI");
    isObject_ = proc<IsFn>("glIsObjectBufferATI");
    update_ = proc<UpdateFn>("glUpdateObjectBufferATI");
    getBufferiv_ = proc<GetBufferivFn>("glGetObjectBufferivATI");
    getBufferfv_ = proc<GetBufferfvFn>("glGetObjectBufferfvATI");
    free_ = proc<FreeFn>("glFreeObjectBufferATI");
    arrayObject_ = proc<ArrayObjectFn>("glArrayObjectATI");
    getArrayiv_ = proc<GetArrayivFn>("glGetArrayObjectivATI");
    getArrayfv_ = proc<GetArrayfvFn>("glGetArrayObjectfvATI");
    attribArrayObject_ = proc<AttribArrayObjectFn>("glVertexAttribArrayObjectATI");
    getAttribArrayiv_ = proc<GetAttribArrayivFn>("glGetVertexAttribArrayObjectivATI");
    variantArrayObject_ = proc<VariantArrayObjectFn>("glVariantArrayObjectATI");
    getVariantArrayiv_ = proc<GetVariantArrayivFn>("glGetVariantArrayObjectivATI");
    elementPointer_ = proc<ElementPointerFn>("glElementPointerATI");
    drawElementArray_ = proc<DrawElementArrayFn>("glDrawElementArrayATI");
    drawRangeElementArray_ = proc<DrawRangeElementArrayFn>("glDrawRangeElementArrayATI");
    bindBuffer_ = proc<BindBufferFn>("glBindBuffer");
    // The core query, used beside glIsObjectBufferATI to show that an ATI name is also an ordinary
    // buffer object.
    isBuffer_ = proc<IsFn>("glIsBuffer");
    genArrays_ = proc<GenFn>("glGenVertexArrays");
    bindArray_ = proc<BindArrayFn>("glBindVertexArray");
    // Starts the test with no pending error, so the first takeError in its body reports that
    // body's own calls.
    ASSERT_EQ(takeError(), 0u);
  }
  // Puts back the saved values rather than writing 0, so an extension that was on before the test
  // stays on.
  void TearDown() override {
    for (const auto& s : saved_) extensions_[s.first].enabled = s.second;
    GlStateTest::TearDown();
  }
  // Starts from -7, which no test here expects, so a query that fails to write its result shows up
  // as a mismatch.
  GLint integer(GLenum pname) {
    GLint v = -7;
    glGetIntegerv(pname, &v);
    return v;
  }
  // Looks the record up in the vertex array object in force at the time of the call, so binding
  // another one changes what the same number refers to. In the numbers used below, 0 is the vertex
  // array, 9 the texture coordinates of unit 1, and generic attribute n is 16 + n: attribute 3 is
  // record 19.
  const zticd::ClientArray& record(int n) { return gc_->clientArrays.inForce->arrays[n]; }

  zticd::GlExtensionRecord* extensions_ = nullptr;
  array_draw_recorder::Record recorded_ = {};
  // Points at recorded_ above, which belongs to the fixture; the tests read the draws through it.
  array_draw_recorder::Record* drawLog_ = &recorded_;
  // Pairs of an index into extensions_ and the enabled value found there before SetUp changed it.
  std::vector<std::pair<int, uint8_t>> saved_;
  NewFn new_ = nullptr;
  IsFn isObject_ = nullptr;
  UpdateFn update_ = nullptr;
  GetBufferivFn getBufferiv_ = nullptr;
  GetBufferfvFn getBufferfv_ = nullptr;
  FreeFn free_ = nullptr;
  ArrayObjectFn arrayObject_ = nullptr;
  GetArrayivFn getArrayiv_ = nullptr;
  GetArrayfvFn getArrayfv_ = nullptr;
  AttribArrayObjectFn attribArrayObject_ = nullptr;
  GetAttribArrayivFn getAttribArrayiv_ = nullptr;
  VariantArrayObjectFn variantArrayObject_ = nullptr;
  GetVariantArrayivFn getVariantArrayiv_ = nullptr;
  ElementPointerFn elementPointer_ = nullptr;
  DrawElementArrayFn drawElementArray_ = nullptr;
  DrawRangeElementArrayFn drawRangeElementArray_ = nullptr;
  BindBufferFn bindBuffer_ = nullptr;
  IsFn isBuffer_ = nullptr;
  GenFn genArrays_ = nullptr;
  BindArrayFn bindArray_ = nullptr;
};

// Creation, queries, refusals, an update and a free, all with another buffer bound, whose binding
// must come through untouched.
TEST_F(AtiObjectBuffersTest, ObjectBuffersAreBufferObjectsMadeWithoutTouchingTheBinding) {
  // A nonzero binding is needed here: with 0 bound, a call that reset the binding instead of
  // restoring it would go unnoticed.
  bindBuffer_(GL_ARRAY_BUFFER, 77);
  const GLuint a = new_(64, nullptr, GL_STATIC_ATI);
  const GLuint b = new_(32, nullptr, GL_DYNAMIC_ATI);
  ASSERT_EQ(takeError(), 0u);
  EXPECT_NE(a, 0u);
  EXPECT_NE(b, a);
  EXPECT_EQ(integer(GL_ARRAY_BUFFER_BINDING), 77);
  EXPECT_EQ(isObject_(a), GL_TRUE);
  EXPECT_EQ(isBuffer_(a), GL_TRUE);
  struct Query {
    GLuint buffer;
    GLenum pname;
    GLint value;
  };
  const Query queries[] = {
      {a, GL_OBJECT_BUFFER_SIZE_ATI, 64},
      {a, GL_OBJECT_BUFFER_USAGE_ATI, GL_STATIC_ATI},
      {b, GL_OBJECT_BUFFER_SIZE_ATI, 32},
      {b, GL_OBJECT_BUFFER_USAGE_ATI, GL_DYNAMIC_ATI},
  };
  // Both query forms must agree. Each result starts at -1, which matches no expected value, and
  // the enum values are small enough for a float to hold exactly.
  for (const Query& q : queries) {
    GLint v = -1;
    GLfloat f = -1.0f;
    getBufferiv_(q.buffer, q.pname, &v);
    getBufferfv_(q.buffer, q.pname, &f);
    EXPECT_EQ(v, q.value) << q.pname;
    EXPECT_EQ(f, static_cast<GLfloat>(q.value)) << q.pname;
  }
  EXPECT_EQ(takeError(), 0u);
  struct Refused {
    const char* what;
    std::function<void()> call;
    uint32_t error;
  };
  // Captured by reference in the refused queries; it must still be -1 after the loop, which proves
  // that they wrote nothing.
  GLint v = -1;
  const Refused refused[] = {
      {"size 0", [&] { EXPECT_EQ(new_(0, nullptr, GL_STATIC_ATI), 0u); }, GL_INVALID_VALUE},
      {"usage", [&] { EXPECT_EQ(new_(16, nullptr, GL_STATIC_DRAW), 0u); }, GL_INVALID_VALUE},
      {"query pname", [&] { getBufferiv_(a, GL_BUFFER_ACCESS, &v); }, GL_INVALID_VALUE},
      {"query of no object", [&] { getBufferiv_(999, GL_OBJECT_BUFFER_SIZE_ATI, &v); }, GL_INVALID_VALUE},
  };
  // The error is taken after each call because GL keeps the first error until it is read;
  // otherwise one refusal would hide the next.
  for (const Refused& r : refused) {
    SCOPED_TRACE(r.what);
    r.call();
    EXPECT_EQ(takeError(), r.error);
  }
  EXPECT_EQ(v, -1);
  // Updates go through a binding made for the call.
  const uint8_t bytes[4] = {1, 2, 3, 4};
  // Writes bytes 8 to 11 of a 64-byte buffer, so the range is well inside it.
  update_(a, 8, 4, bytes, GL_PRESERVE_ATI);
  EXPECT_EQ(takeError(), 0u);
  EXPECT_EQ(integer(GL_ARRAY_BUFFER_BINDING), 77);
  free_(a);
  EXPECT_EQ(isObject_(a), GL_FALSE);
}

// Fails one creation, then succeeds with another, and uses the second name to see whether the
// first attempt left a name or an object.
TEST_F(AtiObjectBuffersTest, AnObjectBufferWithoutStorageLeavesNothingBehind) {
  refuseStorage = true;
  const GLuint name = new_(64, nullptr, GL_STATIC_ATI);
  EXPECT_EQ(name, 0u);
  EXPECT_EQ(takeError(), static_cast<uint32_t>(GL_OUT_OF_MEMORY));
  // The failure path has to undo the temporary binding as well, not only the name.
  EXPECT_EQ(integer(GL_ARRAY_BUFFER_BINDING), 0);
  // The name it reserved is free again: the next buffer gets it.
  refuseStorage = false;
  const GLuint next = new_(64, nullptr, GL_STATIC_ATI);
  EXPECT_EQ(takeError(), 0u);
  EXPECT_EQ(isObject_(next), GL_TRUE);
  // With nothing made before in this test, the first name is 1. Had the failed call kept its name,
  // next would be 2.
  EXPECT_EQ(isObject_(next + 1), GL_FALSE);
  EXPECT_EQ(next, 1u);
}

// Sets each kind of array through a buffer and compares the stored record with the queries, then
// covers the refusals, generic attributes and variants.
TEST_F(AtiObjectBuffersTest, ArrayObjectsAreBufferBackedArrays) {
  const GLuint buffer = new_(256, nullptr, GL_STATIC_ATI);
  // Selects unit 1 so that the texture coordinate case must land in record 9, which shows that the
  // client active unit is honoured.
  proc<void(APIENTRY*)(GLenum)>("glClientActiveTexture")(GL_TEXTURE1);
  struct Case {
    GLenum array;
    int record;
    int32_t size;
  };
  const Case cases[] = {
      {GL_VERTEX_ARRAY, 0, 3},         {GL_NORMAL_ARRAY, 2, 3},     {GL_COLOR_ARRAY, 3, 4},
      {GL_SECONDARY_COLOR_ARRAY, 4, 3}, {GL_FOG_COORDINATE_ARRAY, 5, 1}, {GL_EDGE_FLAG_ARRAY, 6, 1},
      {GL_TEXTURE_COORD_ARRAY, 9, 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.array);
    // Edge flags are single bytes, so that case cannot use the float type of the others.
    const GLenum type = c.array == GL_EDGE_FLAG_ARRAY ? GL_UNSIGNED_BYTE : GL_FLOAT;
    // The offset 0x20 is kept in the record's pointer field, as glVertexPointer does with a buffer
    // bound, and the float query returns it as 32.0.
    arrayObject_(c.array, c.size, type, 16, buffer, 0x20);
    ASSERT_EQ(takeError(), 0u);
    EXPECT_EQ(record(c.record).bufferName, buffer);
    EXPECT_EQ(record(c.record).pointer, reinterpret_cast<const void*>(0x20));
    EXPECT_EQ(record(c.record).size, c.size);
    EXPECT_EQ(record(c.record).stride, 16);
    GLint v = -1;
    getArrayiv_(c.array, GL_ARRAY_OBJECT_BUFFER_ATI, &v);
    EXPECT_EQ(v, static_cast<GLint>(buffer));
    GLfloat f = -1.0f;
    getArrayfv_(c.array, GL_ARRAY_OBJECT_OFFSET_ATI, &f);
    EXPECT_EQ(f, 32.0f);
  }
  EXPECT_EQ(integer(GL_ARRAY_BUFFER_BINDING), 0);
  // A client-memory array reports 0; other arrays read 0 without error.
  glColorPointer(4, GL_FLOAT, 0, reinterpret_cast<const void*>(0x5000));
  // The loop had left the colour array backed by the buffer. The glColorPointer call, made with no
  // array buffer bound, replaces that, and the query must give 0 rather than the address 0x5000.
  GLint v = -1;
  getArrayiv_(GL_COLOR_ARRAY, GL_ARRAY_OBJECT_OFFSET_ATI, &v);
  EXPECT_EQ(v, 0);
  // Set back to -1 so that the 0 expected next has to be written by the query itself.
  v = -1;
  getArrayiv_(GL_LIGHTING, GL_ARRAY_OBJECT_BUFFER_ATI, &v);
  EXPECT_EQ(v, 0);
  EXPECT_EQ(takeError(), 0u);
  // A bad pname is GL_INVALID_ENUM here, whereas the object buffer queries answer GL_INVALID_VALUE
  // for the same one.
  getArrayiv_(GL_VERTEX_ARRAY, GL_BUFFER_ACCESS, &v);
  EXPECT_EQ(takeError(), static_cast<uint32_t>(GL_INVALID_ENUM));
  // The client-array checks run, and the binding is restored either way.
  bindBuffer_(GL_ARRAY_BUFFER, 5);
  arrayObject_(GL_VERTEX_ARRAY, 7, GL_FLOAT, 0, buffer, 0);
  EXPECT_EQ(takeError(), static_cast<uint32_t>(GL_INVALID_VALUE));
  arrayObject_(GL_LIGHTING, 3, GL_FLOAT, 0, buffer, 0);
  EXPECT_EQ(takeError(), static_cast<uint32_t>(GL_INVALID_ENUM));
  // The index array is accepted without an error but not stored: record 7 still names no buffer.
  arrayObject_(GL_INDEX_ARRAY, 1, GL_FLOAT, 0, buffer, 0);
  EXPECT_EQ(takeError(), 0u);
  EXPECT_EQ(record(7).bufferName, 0u);
  EXPECT_EQ(integer(GL_ARRAY_BUFFER_BINDING), 5);
  // With a vertex array object bound, buffer 0 is glVertexPointer's error.
  GLuint vao = 0;
  genArrays_(1, &vao);
  bindArray_(vao);
  arrayObject_(GL_VERTEX_ARRAY, 3, GL_FLOAT, 0, 0, 0);
  EXPECT_EQ(takeError(), static_cast<uint32_t>(GL_INVALID_OPERATION));
  EXPECT_EQ(integer(GL_ARRAY_BUFFER_BINDING), 5);
  // Back to the default object, so that record() below reads the arrays set from here on.
  bindArray_(0);

  // Generic attributes: the type and stride checks come first.
  attribArrayObject_(3, 2, GL_SHORT, GL_TRUE, 8, buffer, 0x40);
  ASSERT_EQ(takeError(), 0u);
  // Attribute 3 is record 16 + 3 = 19.
  EXPECT_EQ(record(19).bufferName, buffer);
  EXPECT_EQ(record(19).normalized, 1);
  getAttribArrayiv_(3, GL_ARRAY_OBJECT_OFFSET_ATI, &v);
  EXPECT_EQ(v, 0x40);
  // Two matrix variants, as a program generates them: the second starts at
  // attribute 5.
  auto genSymbols = proc<GLuint(APIENTRY*)(GLenum, GLenum, GLenum, GLuint)>("glGenSymbolsEXT");
  // The ids used below are written out as literals, so the test stops if the first is not
  // 0x20000000; the second is then 0x20000001.
  ASSERT_EQ(genSymbols(GL_MATRIX_EXT, GL_VARIANT_EXT, GL_FULL_RANGE_EXT, 2), 0x20000000u);
  variantArrayObject_(0x20000001u, GL_FLOAT, 12, buffer, 0x60);
  ASSERT_EQ(takeError(), 0u);
  // Attribute 5 is record 16 + 5 = 21.
  EXPECT_EQ(record(21).bufferName, buffer);
  getVariantArrayiv_(0x20000001u, GL_ARRAY_OBJECT_OFFSET_ATI, &v);
  EXPECT_EQ(v, 0x60);
  auto getAttribArrayfv = proc<void(APIENTRY*)(GLuint, GLenum, GLfloat*)>("glGetVertexAttribArrayObjectfvATI");
  auto getVariantArrayfv = proc<void(APIENTRY*)(GLuint, GLenum, GLfloat*)>("glGetVariantArrayObjectfvATI");
  GLfloat f = -1.0f;
  getVariantArrayfv(0x20000001u, GL_ARRAY_OBJECT_BUFFER_ATI, &f);
  EXPECT_EQ(f, static_cast<GLfloat>(buffer));
  // Cleared again after the successful query so that the check after the loop can tell whether a
  // refused one wrote to it.
  f = -1.0f;
  struct Refused {
    const char* what;
    std::function<void()> call;
    uint32_t error;
  };
  const Refused refused[] = {
      {"type", [&] { attribArrayObject_(3, 2, GL_HALF_FLOAT, 0, 8, buffer, 0); }, GL_INVALID_ENUM},
      {"stride", [&] { attribArrayObject_(3, 2, GL_SHORT, 0, -8, buffer, 0); }, GL_INVALID_VALUE},
      {"index", [&] { attribArrayObject_(16, 2, GL_SHORT, 0, 8, buffer, 0); }, GL_INVALID_VALUE},
      {"query index", [&] { getAttribArrayiv_(16, GL_ARRAY_OBJECT_OFFSET_ATI, &v); }, GL_INVALID_VALUE},
      {"variant id", [&] { variantArrayObject_(0x40000000u, GL_FLOAT, 0, buffer, 0); }, GL_INVALID_VALUE},
      {"variant type", [&] { variantArrayObject_(0x20000000u, GL_HALF_FLOAT, 0, buffer, 0); }, GL_INVALID_ENUM},
      {"variant query id", [&] { getVariantArrayiv_(0x60000000u, GL_ARRAY_OBJECT_BUFFER_ATI, &v); }, GL_INVALID_VALUE},
      {"variant not generated", [&] { getVariantArrayiv_(0x20000002u, GL_ARRAY_OBJECT_BUFFER_ATI, &v); },
       GL_INVALID_VALUE},
      {"variant query pname", [&] { getVariantArrayiv_(0x20000001u, GL_BUFFER_ACCESS, &v); }, GL_INVALID_ENUM},
      {"float query index", [&] { getAttribArrayfv(16, GL_ARRAY_OBJECT_OFFSET_ATI, &f); }, GL_INVALID_VALUE},
      {"float query pname", [&] { getAttribArrayfv(3, GL_BUFFER_ACCESS, &f); }, GL_INVALID_ENUM},
      {"float variant query pname", [&] { getVariantArrayfv(0x20000001u, GL_BUFFER_ACCESS, &f); }, GL_INVALID_ENUM},
  };
  // The id 0x20000002 in the table is one past the two generated, so it has the form of a variant
  // but names none.
  for (const Refused& r : refused) {
    SCOPED_TRACE(r.what);
    r.call();
    EXPECT_EQ(takeError(), r.error);
  }
  // The refused half-float call aimed at this same attribute, so finding GL_SHORT shows that the
  // type is checked before anything is stored.
  EXPECT_EQ(record(19).type, static_cast<uint32_t>(GL_SHORT));
  EXPECT_EQ(f, -1.0f);  // the refused float queries wrote nothing
  EXPECT_EQ(integer(GL_ARRAY_BUFFER_BINDING), 5);
}

// Sets the element array through a buffer, then draws with it and compares the recorded draws with
// what was set.
TEST_F(AtiObjectBuffersTest, TheElementArrayDrawsThroughTheElementDraws) {
  const GLuint indices = new_(64, nullptr, GL_STATIC_ATI);
  arrayObject_(GL_ELEMENT_ARRAY_ATI, 0, GL_UNSIGNED_SHORT, 0, indices, 0x10);
  ASSERT_EQ(takeError(), 0u);
  // This pointer stays good for the whole test because no other vertex array object is bound in
  // it.
  const zticd::VertexArrayObject* v = gc_->clientArrays.inForce;
  EXPECT_EQ(v->elementArrayType, static_cast<uint32_t>(GL_UNSIGNED_SHORT));
  EXPECT_EQ(v->elementArrayPointer, reinterpret_cast<const void*>(0x10));
  EXPECT_EQ(v->elementArrayBufferName, indices);
  // The buffer is remembered with the element array and does not become the general element buffer
  // binding.
  EXPECT_EQ(integer(GL_ELEMENT_ARRAY_BUFFER_BINDING), 0);
  elementPointer_(GL_FLOAT, nullptr);
  EXPECT_EQ(takeError(), static_cast<uint32_t>(GL_INVALID_ENUM));
  // The refused type must not replace the earlier one, since the draws below rely on it.
  EXPECT_EQ(v->elementArrayType, static_cast<uint32_t>(GL_UNSIGNED_SHORT));

  // Not enabled: refused, nothing drawn.
  glVertexPointer(3, GL_FLOAT, 0, reinterpret_cast<const void*>(0x9000));
  glEnableClientState(GL_VERTEX_ARRAY);
  drawElementArray_(GL_TRIANGLES, 6);
  EXPECT_EQ(takeError(), static_cast<uint32_t>(GL_INVALID_OPERATION));
  EXPECT_EQ(drawLog_->draws, 0);
  glEnableClientState(GL_ELEMENT_ARRAY_ATI);
  drawElementArray_(GL_TRIANGLES, 6);
  drawRangeElementArray_(GL_POINTS, 2, 9, 4);
  EXPECT_EQ(takeError(), 0u);
  // The count is asserted because the first two recorded calls are read next.
  ASSERT_EQ(drawLog_->draws, 2);
  const array_draw_recorder::Call& first = drawLog_->calls[0];
  EXPECT_EQ(first.mode, static_cast<uint32_t>(GL_TRIANGLES));
  EXPECT_EQ(first.indexCount, 6u);
  EXPECT_EQ(first.indexType, static_cast<uint32_t>(GL_UNSIGNED_SHORT));
  // The recorded index pointer is the offset 0x10 into the element buffer, not a memory address.
  EXPECT_EQ(first.indices, reinterpret_cast<const void*>(0x10));
  const array_draw_recorder::Call& second = drawLog_->calls[1];
  EXPECT_EQ(second.first, 2u);
  // The range is given with an inclusive end, 2 to 9, but recorded with an exclusive one: 9 + 1 =
  // 10.
  EXPECT_EQ(second.end, 10u);
  EXPECT_EQ(second.indexCount, 4u);
  // The element buffer was bound only for the draws.
  EXPECT_EQ(integer(GL_ELEMENT_ARRAY_BUFFER_BINDING), 0);
}

// Every call in the table runs between its own glBegin and glEnd; the outputs, records and draw
// log are checked once at the end.
TEST_F(AtiObjectBuffersTest, InsideBeginEndEveryEntryRefusesAndWritesNothing) {
  const GLuint buffer = new_(16, nullptr, GL_STATIC_ATI);
  auto getAttribArrayfv = proc<void(APIENTRY*)(GLuint, GLenum, GLfloat*)>("glGetVertexAttribArrayObjectfvATI");
  auto getVariantArrayfv = proc<void(APIENTRY*)(GLuint, GLenum, GLfloat*)>("glGetVariantArrayObjectfvATI");
  GLint v = -1;
  GLfloat f = -1.0f;
  // The glIsObjectBufferATI entry turns its answer into v: a refused call returns false and leaves
  // -1, while a true answer would store 1 and fail the check below.
  const std::function<void()> calls[] = {
      [&] { arrayObject_(GL_VERTEX_ARRAY, 3, GL_FLOAT, 0, buffer, 0); },
      [&] { getArrayiv_(GL_VERTEX_ARRAY, GL_ARRAY_OBJECT_BUFFER_ATI, &v); },
      [&] { getArrayfv_(GL_VERTEX_ARRAY, GL_ARRAY_OBJECT_BUFFER_ATI, &f); },
      [&] { getAttribArrayfv(0, GL_ARRAY_OBJECT_BUFFER_ATI, &f); },
      [&] { getVariantArrayfv(0x20000000u, GL_ARRAY_OBJECT_BUFFER_ATI, &f); },
      [&] { getBufferiv_(buffer, GL_OBJECT_BUFFER_SIZE_ATI, &v); },
      [&] { getBufferfv_(buffer, GL_OBJECT_BUFFER_SIZE_ATI, &f); },
      [&] { v = isObject_(buffer) ? 1 : -1; },
      [&] { elementPointer_(GL_UNSIGNED_BYTE, nullptr); },
      [&] { drawElementArray_(GL_POINTS, 1); },
      [&] { attribArrayObject_(0, 3, GL_FLOAT, GL_FALSE, 0, buffer, 0); },
  };
  for (size_t k = 0; k < std::size(calls); ++k) {
    SCOPED_TRACE(k);
    glBegin(GL_POINTS);
    calls[k]();
    // Taken before glEnd so that it can only come from the call under test, and compared once the
    // primitive is closed.
    const uint32_t error = takeError();
    glEnd();
    EXPECT_EQ(error, static_cast<uint32_t>(GL_INVALID_OPERATION));
  }
  EXPECT_EQ(v, -1);
  EXPECT_EQ(f, -1.0f);
  EXPECT_EQ(record(0).bufferName, 0u);
  // Record 16 is generic attribute 0, the target of the last call in the table.
  EXPECT_EQ(record(16).bufferName, 0u);
  EXPECT_EQ(drawLog_->draws, 0);
}

}  // namespace
