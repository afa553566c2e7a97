// Client arrays through the runtime: pointer, enable and vertex array object
// state read back through glGet*, glGetPointerv, glIsEnabled and
// glIsVertexArray; refused calls as a table; the array dirty bits and the
// validators they install; glInterleavedArrays; the client attribute
// stack's vertex-array group.
#include "gl_state_support.h"

#include <functional>
#include <string>
#include <vector>

#include "dispatch/gl_extension_table.h"
#include "dispatch/gl_entry_decls.h"
#include "globjects/client_arrays.h"
#include "array_draw_recorder.h"
#include "glcore/name_table.h"
#include "immediate/stub_immediate_neighbours.h"

namespace {

using zticd::GlContext;
using zticd::GlProc;

using AttribPointerFn = void(APIENTRY*)(GLuint, GLint, GLenum, GLboolean, GLsizei, const void*);
using AttribIPointerFn = void(APIENTRY*)(GLuint, GLint, GLenum, GLsizei, const void*);
using TypedPointerFn = void(APIENTRY*)(GLenum, GLsizei, const void*);
using SizedPointerFn = void(APIENTRY*)(GLint, GLenum, GLsizei, const void*);
using GenFn = void(APIENTRY*)(GLsizei, GLuint*);
using DeleteFn = void(APIENTRY*)(GLsizei, const GLuint*);
using IsFn = GLboolean(APIENTRY*)(GLuint);
using BindFn = void(APIENTRY*)(GLuint);
using BindBufferFn = void(APIENTRY*)(GLenum, GLuint);
using IndexFn = void(APIENTRY*)(GLuint);
using LockFn = void(APIENTRY*)(GLint, GLsizei);
using ActiveFn = void(APIENTRY*)(GLenum);
using VariantPointerFn = void(APIENTRY*)(GLuint, GLenum, GLuint, const void*);

// A routine of the driver, by its mangled name.
GlProc entry(const char* symbol) { return reinterpret_cast<GlProc>(driverSymbol(symbol)); }

// The addresses made here are plain numbers to store and compare, and no memory is set up behind
// them. With a buffer bound to GL_ARRAY_BUFFER the same value is a byte offset into that buffer.
const void* at(uintptr_t address) { return reinterpret_cast<const void*>(address); }

// Fixture for the client array tests. It reads the driver's state directly through gc_ as well as
// through the GL queries. Arrays are numbered: 0 position, 1 weight, 2 normal, 3 colour, 4
// secondary colour, 5 fog coordinate, 6 edge flag, 7 colour index, from 8 the texture sets and
// from 16 the generic attributes. Bit n of enabledMask and bufferMask belongs to array n, so
// generic attribute 7 is array 23 and bit 0x800000.
class ClientArraysTest : public GlStateTest {
 protected:
  // The base SetUp has to come first, because the lines after it use gc_.
  void SetUp() override {
    GlStateTest::SetUp();
    // This is the driver's own table and not a copy, so a flag written through it changes which
    // calls the driver accepts.
    extensions_ = static_cast<zticd::GlExtensionRecord*>(driverSymbol("_ZN5zticd16gcExtensionTableE"));
    ASSERT_NE(extensions_, nullptr);
    *drawLog_ = array_draw_recorder::Record{};
    // The recorder is handed a pointer to recorded_, a member of the fixture, so the record lasts
    // as long as the test does.
    array_draw_recorder::install(gc_, drawLog_);
    // Saved before a test can change the flag, so that TearDown can put it back.
    halfFloat_ = extensions_[zticd::kExt_GL_ARB_half_float_vertex].enabled;
    attribPointer_ = proc<AttribPointerFn>("glVertexAttribPointer");
    attribIPointer_ = proc<AttribIPointerFn>("glVertexAttribIPointer");
    secondaryPointer_ = proc<SizedPointerFn>("glSecondaryColorPointer");
    fogPointer_ = proc<TypedPointerFn>("glFogCoordPointer");
    genArrays_ = proc<GenFn>("glGenVertexArrays");
    deleteArrays_ = proc<DeleteFn>("glDeleteVertexArrays");
    isArray_ = proc<IsFn>("glIsVertexArray");
    bindArray_ = proc<BindFn>("glBindVertexArray");
    genBuffers_ = proc<GenFn>("glGenBuffers");
    bindBuffer_ = proc<BindBufferFn>("glBindBuffer");
    deleteBuffers_ = proc<DeleteFn>("glDeleteBuffers");
    enableAttrib_ = proc<IndexFn>("glEnableVertexAttribArray");
    lock_ = proc<LockFn>("glLockArraysEXT");
    clientActive_ = proc<ActiveFn>("glClientActiveTexture");
    // An error left over from the lookups would otherwise be blamed on the first call a test
    // checks.
    ASSERT_EQ(takeError(), 0u);
  }
  // GoogleTest runs this even after a failed ASSERT in the test body, so a test that switches the
  // half-float flag need not restore it itself.
  void TearDown() override {
    extensions_[zticd::kExt_GL_ARB_half_float_vertex].enabled = halfFloat_;
    GlStateTest::TearDown();
  }

  // The start value -7 is one that no test expects, so a query that writes nothing cannot pass for
  // a real answer of 0.
  GLint integer(GLenum pname) {
    GLint v = -7;
    glGetIntegerv(pname, &v);
    return v;
  }
  // Starts from a non-null marker for the same reason: an expected null pointer must have been
  // written by the query.
  void* pointer(GLenum pname) {
    void* p = reinterpret_cast<void*>(0x5A5A);
    glGetPointerv(pname, &p);
    return p;
  }
  // Returns the live state. The object behind inForce changes with glBindVertexArray, so it is
  // read again for each check.
  zticd::ClientArrayState& arrays() { return gc_->clientArrays; }
  // The buffer object stored under a name (the buffer table's direct array).
  void* bufferObject(GLuint name) const {
    // Gives null for a context without a direct array, for a name past its end and for an empty
    // entry. The deletion checks rely on the last case.
    const zticd::NameTable* t = gc_->names[zticd::kNamesBuffers];
    return t->directObjects && name < t->directSize ? t->directObjects[name] : nullptr;
  }
  // Looks in the vertex array object in force at the time of the call. A reference kept across a
  // bind goes on naming the array of the earlier object.
  const zticd::ClientArray& record(int n) { return arrays().inForce->arrays[n]; }
  // The validators are in the array draw slots (checked by the ArrayElement
  // slot of the outside copy and the DrawArrays slot).
  bool validatorsInstalled() const {
    const GlProc* a = gc_->dispatch[zticd::kDispatchA].slots;
    // The slots are compared by address with the driver's routines. Both must match, so false
    // means that at least one of the two slots holds something else.
    return a[zticd::kGlSlotArrayElement] == entry("_ZN5zticd28gcValidateArraysArrayElementEi") &&
           a[zticd::kGlSlotDrawArrays] == entry("_ZN5zticd26gcValidateArraysDrawArraysEjii");
  }
  // Runs one array draw so that the generic routines sit in the slots and
  // every dirty bit is consumed.
  void settle() {
    // Zero vertices are enough to go through the DrawArrays slot, where an installed validator
    // runs and gives way to the generic routines. No array data is needed for it.
    glDrawArrays(GL_POINTS, 0, 0);
    // The bits are cleared by hand because later checks compare dirty as a whole value, so a
    // leftover bit would fail them.
    gc_->clientArrays.dirty = 0;
    gc_->clientArrays.dirtySeen = 0;
    gc_->clientArraysChanged = 0;
    // A fatal assertion in a helper leaves only the helper. The calling test is marked as failed
    // but carries on.
    ASSERT_FALSE(validatorsInstalled());
  }

  array_draw_recorder::Record recorded_ = {};
  array_draw_recorder::Record* drawLog_ = &recorded_;
  zticd::GlExtensionRecord* extensions_ = nullptr;
  uint8_t halfFloat_ = 0;
  AttribPointerFn attribPointer_ = nullptr;
  AttribIPointerFn attribIPointer_ = nullptr;
  SizedPointerFn secondaryPointer_ = nullptr;
  TypedPointerFn fogPointer_ = nullptr;
  GenFn genArrays_ = nullptr;
  DeleteFn deleteArrays_ = nullptr;
  IsFn isArray_ = nullptr;
  BindFn bindArray_ = nullptr;
  GenFn genBuffers_ = nullptr;
  BindBufferFn bindBuffer_ = nullptr;
  DeleteFn deleteBuffers_ = nullptr;
  IndexFn enableAttrib_ = nullptr;
  LockFn lock_ = nullptr;
  ActiveFn clientActive_ = nullptr;
};

// Walks a table of pointer calls, one for each kind of array, and checks each twice: in the
// driver's record and through the GL queries. The rows share one context without a reset, which
// works because each row writes a different array.
TEST_F(ClientArraysTest, EveryPointerEntryStoresItsRecordAndTheQueriesReadItBack) {
  // A never-specified array reports size 0, type GL_FLOAT and a null pointer.
  EXPECT_EQ(integer(GL_VERTEX_ARRAY_SIZE), 0);
  EXPECT_EQ(integer(GL_VERTEX_ARRAY_TYPE), GL_FLOAT);
  EXPECT_EQ(pointer(GL_VERTEX_ARRAY_POINTER), nullptr);
  // Sends glTexCoordPointer to texture set 2, which is array 8 + 2 = 10, the number its row
  // expects.
  clientActive_(GL_TEXTURE2);
  // stride is the value passed in, and effectiveStride is the real distance between elements.
  // Three shorts with stride 0 give elementBytes 6 and effectiveStride 6; three doubles with
  // stride 40 give 24 and 40.
  struct Case {
    const char* what;
    std::function<void()> call;
    int array;
    int32_t size;
    uint32_t type;
    int32_t stride;
    uint32_t elementBytes;
    uint32_t effectiveStride;
    uint8_t normalized;
    uint8_t integer;
    uintptr_t pointer;
    // A zero here means that the row has no such query and the loop skips it. Edge flags have no
    // size or type query, and the generic rows are checked through the record alone.
    GLenum sizeQuery, typeQuery, strideQuery, pointerQuery;
  };
  // For the fixed-function arrays normalized follows the kind of array and not the type: secondary
  // colours given as GL_DOUBLE still record 1, while positions given as GL_SHORT record 0. For
  // glVertexAttribPointer it is the caller's argument.
  const Case cases[] = {
      {"vertex", [] { glVertexPointer(3, GL_SHORT, 0, at(0x1000)); }, 0, 3, GL_SHORT, 0, 6, 6, 0, 0, 0x1000,
       GL_VERTEX_ARRAY_SIZE, GL_VERTEX_ARRAY_TYPE, GL_VERTEX_ARRAY_STRIDE, GL_VERTEX_ARRAY_POINTER},
      {"normal", [] { glNormalPointer(GL_BYTE, 16, at(0x2000)); }, 2, 3, GL_BYTE, 16, 3, 16, 1, 0, 0x2000, 0,
       GL_NORMAL_ARRAY_TYPE, GL_NORMAL_ARRAY_STRIDE, GL_NORMAL_ARRAY_POINTER},
      {"colour", [] { glColorPointer(4, GL_UNSIGNED_BYTE, 0, at(0x3000)); }, 3, 4, GL_UNSIGNED_BYTE, 0, 4, 4, 1, 0,
       0x3000, GL_COLOR_ARRAY_SIZE, GL_COLOR_ARRAY_TYPE, GL_COLOR_ARRAY_STRIDE, GL_COLOR_ARRAY_POINTER},
      {"secondary colour", [this] { secondaryPointer_(3, GL_DOUBLE, 40, at(0x4000)); }, 4, 3, GL_DOUBLE, 40, 24, 40, 1,
       0, 0x4000, GL_SECONDARY_COLOR_ARRAY_SIZE, GL_SECONDARY_COLOR_ARRAY_TYPE, GL_SECONDARY_COLOR_ARRAY_STRIDE,
       GL_SECONDARY_COLOR_ARRAY_POINTER},
      {"fog coordinate", [this] { fogPointer_(GL_FLOAT, 0, at(0x5000)); }, 5, 1, GL_FLOAT, 0, 4, 4, 0, 0, 0x5000, 0,
       GL_FOG_COORD_ARRAY_TYPE, GL_FOG_COORD_ARRAY_STRIDE, GL_FOG_COORD_ARRAY_POINTER},
      {"edge flag", [] { glEdgeFlagPointer(0, at(0x6000)); }, 6, 1, GL_UNSIGNED_BYTE, 0, 1, 1, 0, 0, 0x6000, 0, 0,
       GL_EDGE_FLAG_ARRAY_STRIDE, GL_EDGE_FLAG_ARRAY_POINTER},
      {"colour index", [] { glIndexPointer(GL_SHORT, 8, at(0x7000)); }, 7, 1, GL_SHORT, 8, 2, 8, 0, 0, 0x7000, 0,
       GL_INDEX_ARRAY_TYPE, GL_INDEX_ARRAY_STRIDE, GL_INDEX_ARRAY_POINTER},
      {"texture set 2", [] { glTexCoordPointer(1, GL_INT, 0, at(0x8000)); }, 10, 1, GL_INT, 0, 4, 4, 0, 0, 0x8000,
       GL_TEXTURE_COORD_ARRAY_SIZE, GL_TEXTURE_COORD_ARRAY_TYPE, GL_TEXTURE_COORD_ARRAY_STRIDE,
       GL_TEXTURE_COORD_ARRAY_POINTER},
      {"generic 5", [this] { attribPointer_(5, 2, GL_UNSIGNED_SHORT, GL_TRUE, 12, at(0x9000)); }, 21, 2,
       GL_UNSIGNED_SHORT, 12, 4, 12, 1, 0, 0x9000, 0, 0, 0, 0},
      {"generic 15 integer", [this] { attribIPointer_(15, 4, GL_INT, 0, at(0xA000)); }, 31, 4, GL_INT, 0, 16, 16, 0,
       1, 0xA000, 0, 0, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    c.call();
    ASSERT_EQ(takeError(), 0u);
    const zticd::ClientArray& r = record(c.array);
    EXPECT_EQ(r.size, c.size);
    EXPECT_EQ(r.type, c.type);
    EXPECT_EQ(r.stride, c.stride);
    EXPECT_EQ(r.elementBytes, c.elementBytes);
    EXPECT_EQ(r.effectiveStride, c.effectiveStride);
    EXPECT_EQ(r.normalized, c.normalized);
    EXPECT_EQ(r.integer, c.integer);
    EXPECT_EQ(r.pointer, at(c.pointer));
    // No buffer is bound in this test, so each pointer is a client address and its record names
    // buffer 0.
    EXPECT_EQ(r.bufferName, 0u);
    if (c.sizeQuery) EXPECT_EQ(integer(c.sizeQuery), c.size);
    if (c.typeQuery) EXPECT_EQ(integer(c.typeQuery), static_cast<GLint>(c.type));
    if (c.strideQuery) EXPECT_EQ(integer(c.strideQuery), c.stride);
    if (c.pointerQuery) EXPECT_EQ(pointer(c.pointerQuery), at(c.pointer));
  }
  // The texture queries follow the client active set.
  clientActive_(GL_TEXTURE0);
  // Set 0 was never specified, while set 2 now has size 1 and pointer 0x8000. Reading 0 and null
  // shows that the query moved to the other set.
  EXPECT_EQ(integer(GL_TEXTURE_COORD_ARRAY_SIZE), 0);
  EXPECT_EQ(pointer(GL_TEXTURE_COORD_ARRAY_POINTER), nullptr);
  EXPECT_EQ(takeError(), 0u);
}

// Gives arrays 0 and 4 known contents, then makes calls that must fail. The refused calls pass
// 0x200 where the stored pointers are 0x100, so a record written in spite of the error shows up.
TEST_F(ClientArraysTest, RefusedPointerCallsRecordTheirErrorAndChangeNothing) {
  glVertexPointer(4, GL_FLOAT, 0, at(0x100));
  secondaryPointer_(3, GL_FLOAT, 0, at(0x100));
  ASSERT_EQ(takeError(), 0u);
  // Switched off here so that the half-float row is refused whatever the adapter supports.
  extensions_[zticd::kExt_GL_ARB_half_float_vertex].enabled = 0;
  struct Case {
    const char* what;
    std::function<void()> call;
    uint32_t error;
  };
  // The row with stride -4 and an unsigned byte type breaks two rules and expects
  // GL_INVALID_VALUE, so the stride has to be tested before the type. With the checks swapped it
  // would give GL_INVALID_ENUM.
  const Case cases[] = {
      {"vertex size 1", [] { glVertexPointer(1, GL_FLOAT, 0, at(0x200)); }, GL_INVALID_VALUE},
      {"vertex size 5", [] { glVertexPointer(5, GL_FLOAT, 0, at(0x200)); }, GL_INVALID_VALUE},
      {"negative stride", [] { glVertexPointer(3, GL_FLOAT, -4, at(0x200)); }, GL_INVALID_VALUE},
      {"stride before type", [] { glVertexPointer(3, GL_UNSIGNED_BYTE, -4, at(0x200)); }, GL_INVALID_VALUE},
      {"vertex unsigned byte", [] { glVertexPointer(3, GL_UNSIGNED_BYTE, 0, at(0x200)); }, GL_INVALID_ENUM},
      {"vertex half float, extension off", [] { glVertexPointer(3, GL_HALF_FLOAT, 0, at(0x200)); }, GL_INVALID_ENUM},
      {"normal unsigned byte", [] { glNormalPointer(GL_UNSIGNED_BYTE, 0, at(0x200)); }, GL_INVALID_ENUM},
      {"colour size 2", [] { glColorPointer(2, GL_FLOAT, 0, at(0x200)); }, GL_INVALID_VALUE},
      {"secondary colour size 4", [this] { secondaryPointer_(4, GL_FLOAT, 0, at(0x200)); }, GL_INVALID_VALUE},
      {"index unsigned short", [] { glIndexPointer(GL_UNSIGNED_SHORT, 0, at(0x200)); }, GL_INVALID_ENUM},
      {"fog coordinate int", [this] { fogPointer_(GL_INT, 0, at(0x200)); }, GL_INVALID_ENUM},
      {"texture size 0", [] { glTexCoordPointer(0, GL_FLOAT, 0, at(0x200)); }, GL_INVALID_VALUE},
      {"edge flag negative stride", [] { glEdgeFlagPointer(-1, at(0x200)); }, GL_INVALID_VALUE},
      {"attribute index 16", [this] { attribPointer_(16, 4, GL_FLOAT, 0, 0, at(0x200)); }, GL_INVALID_VALUE},
      {"index before size", [this] { attribPointer_(16, 9, GL_FLOAT, 0, 0, at(0x200)); }, GL_INVALID_VALUE},
      {"attribute bad type", [this] { attribPointer_(0, 4, GL_2_BYTES, 0, 0, at(0x200)); }, GL_INVALID_ENUM},
      {"integer attribute float", [this] { attribIPointer_(0, 4, GL_FLOAT, 0, at(0x200)); }, GL_INVALID_ENUM},
      {"interleaved negative stride", [] { glInterleavedArrays(GL_V3F, -1, at(0x200)); }, GL_INVALID_VALUE},
      {"interleaved bad format", [] { glInterleavedArrays(GL_RGBA, 0, at(0x200)); }, GL_INVALID_ENUM},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    c.call();
    EXPECT_EQ(takeError(), c.error);
    // The same records are checked after each row, whichever array the row aimed at. Arrays 2 and
    // 16 were never specified, so their size must stay 0.
    EXPECT_EQ(record(0).size, 4);
    EXPECT_EQ(record(0).pointer, at(0x100));
    EXPECT_EQ(record(4).size, 3);
    EXPECT_EQ(record(2).size, 0);
    EXPECT_EQ(record(16).size, 0);
  }
  // Half floats are accepted while the extension is enabled.
  extensions_[zticd::kExt_GL_ARB_half_float_vertex].enabled = 1;
  glVertexPointer(3, GL_HALF_FLOAT, 0, at(0x300));
  EXPECT_EQ(takeError(), 0u);
  EXPECT_EQ(record(0).elementBytes, 6u);
  // Inside glBegin/glEnd every entry refuses and sets nothing.
  glBegin(GL_POINTS);
  // Size 2 differs from the 3 stored just before, so the later check of record(0).size shows
  // whether this call got through.
  glVertexPointer(2, GL_FLOAT, 0, at(0x400));
  const uint32_t inBegin = takeError();
  glEnableClientState(GL_VERTEX_ARRAY);
  const uint32_t enableInBegin = takeError();
  // A refused glIsVertexArray still has to return a value, and GL_FALSE is the one expected.
  const GLboolean isArray = isArray_(0);
  const uint32_t isInBegin = takeError();
  glEnd();
  EXPECT_EQ(inBegin, static_cast<uint32_t>(GL_INVALID_OPERATION));
  EXPECT_EQ(enableInBegin, static_cast<uint32_t>(GL_INVALID_OPERATION));
  EXPECT_EQ(isInBegin, static_cast<uint32_t>(GL_INVALID_OPERATION));
  EXPECT_EQ(isArray, GL_FALSE);
  EXPECT_EQ(record(0).size, 3);
  EXPECT_EQ(arrays().inForce->enabledMask, 0u);
}

// Pins down which changes put the validators back in the draw slots. From the steps, dirty bit 0x2
// marks the layout, 0x4 the buffer and 0x8 the pointer. The pointer bit alone must not install
// them, so a program that only moves its array between draws keeps the generic routines.
TEST_F(ClientArraysTest, OnlyLayoutChangesInstallTheValidators) {
  // Starts from generic routines and clear bits; otherwise the first step could pass on state left
  // by the context's creation.
  settle();
  struct Step {
    const char* what;
    std::function<void()> call;
    // The exact value of dirty after the call, not a mask. An enable expects 0x0 and still
    // installs the validators, so the two columns are independent.
    uint32_t dirty;
    bool installs;
  };
  GLuint buffer = 0;
  genBuffers_(1, &buffer);
  // Each step builds on the array the one before left, so the order matters. The stride step, for
  // example, repeats pointer 0x140 so that only the layout bit is set: the effective stride goes
  // from 12 to 16.
  const Step steps[] = {
      {"first pointer", [] { glVertexPointer(3, GL_FLOAT, 0, at(0x100)); }, 0x2 | 0x8, true},
      {"the same again", [] { glVertexPointer(3, GL_FLOAT, 0, at(0x100)); }, 0x0, false},
      {"pointer only", [] { glVertexPointer(3, GL_FLOAT, 0, at(0x140)); }, 0x8, false},
      {"stride", [] { glVertexPointer(3, GL_FLOAT, 16, at(0x140)); }, 0x2, true},
      {"into a buffer",
       [&] {
         // The pointer call is what ties the array to the buffer; the bind only chooses which
         // buffer that call will pick up.
         bindBuffer_(GL_ARRAY_BUFFER, buffer);
         glVertexPointer(3, GL_FLOAT, 16, at(0x0));
       },
       0x2 | 0x4 | 0x8, true},
      {"back to client memory",
       [&] {
         // Size, type, stride and pointer value are the same as in the step before, yet three bits
         // are expected. Moving between a buffer and client memory counts as a change of layout
         // and pointer too, since 0 now means an address and not an offset.
         bindBuffer_(GL_ARRAY_BUFFER, 0);
         glVertexPointer(3, GL_FLOAT, 16, at(0x0));
       },
       0x2 | 0x4 | 0x8, true},
      {"enable", [] { glEnableClientState(GL_VERTEX_ARRAY); }, 0x0, true},
      {"enable again", [] { glEnableClientState(GL_VERTEX_ARRAY); }, 0x0, false},
  };
  for (const Step& s : steps) {
    SCOPED_TRACE(s.what);
    s.call();
    ASSERT_EQ(takeError(), 0u);
    EXPECT_EQ(arrays().dirty, s.dirty);
    EXPECT_EQ(validatorsInstalled(), s.installs);
    EXPECT_EQ(gc_->clientArraysChanged, s.installs ? 1 : 0);
    // Also run after steps that changed nothing, so that the bits of each step are its own.
    settle();
  }
  deleteBuffers_(1, &buffer);
}

// Enables arrays that the first format does not use, so that glInterleavedArrays has something to
// switch off.
TEST_F(ClientArraysTest, InterleavedFormatsSetTheirArraysAndDisableTheRest) {
  glEnableClientState(GL_EDGE_FLAG_ARRAY);
  glEnableClientState(GL_INDEX_ARRAY);
  glEnableClientState(GL_FOG_COORD_ARRAY);
  glEnableClientState(GL_SECONDARY_COLOR_ARRAY);
  glEnableClientState(GL_TEXTURE_COORD_ARRAY);
  glEnableClientState(GL_NORMAL_ARRAY);
  // Four colour bytes followed by three floats make 4 + 12 = 16 bytes, so the positions start at
  // 0x1004 and both arrays step by 16.
  glInterleavedArrays(GL_C4UB_V3F, 0, at(0x1000));
  ASSERT_EQ(takeError(), 0u);
  EXPECT_EQ(arrays().inForce->enabledMask, 0x9u);  // position and colour
  EXPECT_EQ(record(3).size, 4);
  EXPECT_EQ(record(3).type, static_cast<uint32_t>(GL_UNSIGNED_BYTE));
  EXPECT_EQ(record(3).normalized, 1);
  EXPECT_EQ(record(3).effectiveStride, 16u);
  EXPECT_EQ(record(3).pointer, at(0x1000));
  EXPECT_EQ(record(0).size, 3);
  EXPECT_EQ(record(0).type, static_cast<uint32_t>(GL_FLOAT));
  EXPECT_EQ(record(0).effectiveStride, 16u);
  EXPECT_EQ(record(0).pointer, at(0x1004));
  for (GLenum cap : {GL_TEXTURE_COORD_ARRAY, GL_NORMAL_ARRAY, GL_EDGE_FLAG_ARRAY, GL_INDEX_ARRAY, GL_FOG_COORD_ARRAY,
                     GL_SECONDARY_COLOR_ARRAY})
    EXPECT_EQ(glIsEnabled(cap), GL_FALSE) << std::hex << cap;
  EXPECT_EQ(glIsEnabled(GL_COLOR_ARRAY), GL_TRUE);

  // Every format: sizes, the colour type, offsets from 0x2000 and the
  // stride a zero stride stands for (0 = the array is off).
  struct Format {
    GLenum format;
    int32_t tex, color;
    uint32_t colorType;
    // The sizes tex and color use 0 for an array that is off, but normalAt uses -1, because 0 is a
    // real offset for GL_N3F_V3F. colorAt means something only when color is not 0. Texture
    // coordinates start at the base address in each format that has them.
    int32_t colorAt, normalAt, vertex, vertexAt, stride;
  };
  // The offsets are running sums of 4-byte components. GL_T2F_C4F_N3F_V3F has 2 floats of texture,
  // so colour is at 8, the normal at 8 + 16 = 24, the position at 24 + 12 = 36, and the stride is
  // 36 + 12 = 48.
  const Format formats[] = {
      {GL_V2F, 0, 0, 0, 0, -1, 2, 0, 8},
      {GL_V3F, 0, 0, 0, 0, -1, 3, 0, 12},
      {GL_C4UB_V2F, 0, 4, GL_UNSIGNED_BYTE, 0, -1, 2, 4, 12},
      {GL_C4UB_V3F, 0, 4, GL_UNSIGNED_BYTE, 0, -1, 3, 4, 16},
      {GL_C3F_V3F, 0, 3, GL_FLOAT, 0, -1, 3, 12, 24},
      {GL_N3F_V3F, 0, 0, 0, 0, 0, 3, 12, 24},
      {GL_C4F_N3F_V3F, 0, 4, GL_FLOAT, 0, 16, 3, 28, 40},
      {GL_T2F_V3F, 2, 0, 0, 0, -1, 3, 8, 20},
      {GL_T4F_V4F, 4, 0, 0, 0, -1, 4, 16, 32},
      {GL_T2F_C4UB_V3F, 2, 4, GL_UNSIGNED_BYTE, 8, -1, 3, 12, 24},
      {GL_T2F_C3F_V3F, 2, 3, GL_FLOAT, 8, -1, 3, 20, 32},
      {GL_T2F_N3F_V3F, 2, 0, 0, 0, 8, 3, 20, 32},
      {GL_T2F_C4F_N3F_V3F, 2, 4, GL_FLOAT, 8, 24, 3, 36, 48},
      {GL_T4F_C4F_N3F_V4F, 4, 4, GL_FLOAT, 16, 32, 4, 44, 60},
  };
  for (const Format& f : formats) {
    SCOPED_TRACE(f.format);
    glInterleavedArrays(f.format, 0, at(0x2000));
    ASSERT_EQ(takeError(), 0u);
    // Texture set 0 is array 8 and so bit 0x100. GL_T2F_N3F_V3F gives 0x1 + 0x100 + 0x4 = 0x105.
    // The mask is compared for equality, so an array left on by the previous format also fails.
    const uint32_t mask = 0x1u | (f.tex ? 0x100u : 0u) | (f.color ? 0x8u : 0u) | (f.normalAt >= 0 ? 0x4u : 0u);
    EXPECT_EQ(arrays().inForce->enabledMask, mask);
    EXPECT_EQ(record(0).size, f.vertex);
    EXPECT_EQ(record(0).pointer, at(0x2000 + f.vertexAt));
    EXPECT_EQ(record(0).effectiveStride, static_cast<uint32_t>(f.stride));
    EXPECT_EQ(record(0).normalized, 0);
    if (f.tex) {
      EXPECT_EQ(record(8).size, f.tex);
      EXPECT_EQ(record(8).pointer, at(0x2000));
      EXPECT_EQ(record(8).effectiveStride, static_cast<uint32_t>(f.stride));
    }
    if (f.color) {
      EXPECT_EQ(record(3).size, f.color);
      EXPECT_EQ(record(3).type, f.colorType);
      // Holds for float colours as well as bytes, as with glColorPointer.
      EXPECT_EQ(record(3).normalized, 1);
      EXPECT_EQ(record(3).pointer, at(0x2000 + f.colorAt));
      EXPECT_EQ(record(3).effectiveStride, static_cast<uint32_t>(f.stride));
    }
    if (f.normalAt >= 0) {
      EXPECT_EQ(record(2).size, 3);
      EXPECT_EQ(record(2).pointer, at(0x2000 + f.normalAt));
      EXPECT_EQ(record(2).effectiveStride, static_cast<uint32_t>(f.stride));
    }
  }
  // A stride of its own replaces the format's.
  glInterleavedArrays(GL_T4F_C4F_N3F_V4F, 64, at(0x2000));
  // The format's own stride is 60, so 64 can only come from the argument.
  EXPECT_EQ(record(0).stride, 64);
  EXPECT_EQ(record(3).stride, 64);

  // Formats of the same arrays with another size install the validators.
  glInterleavedArrays(GL_V3F, 0, at(0x3000));
  // Consumes the changes made by GL_V3F. What the validators answer to afterwards is the size
  // going from 3 to 2, since both formats enable just the position array.
  settle();
  glInterleavedArrays(GL_V2F, 0, at(0x3000));
  EXPECT_TRUE(validatorsInstalled());
  EXPECT_EQ(record(0).size, 2);
  EXPECT_EQ(record(0).effectiveStride, 8u);
  EXPECT_EQ(takeError(), 0u);
}

TEST_F(ClientArraysTest, ClientStateEnablesAreBitsOfTheObjectInForce) {
  // With set 3 active GL_TEXTURE_COORD_ARRAY means array 8 + 3 = 11, which is bit 0x800 in the
  // table.
  clientActive_(GL_TEXTURE3);
  struct Case {
    GLenum cap;
    uint32_t bit;
  };
  const Case cases[] = {
      {GL_VERTEX_ARRAY, 0x1},      {GL_WEIGHT_ARRAY_ARB, 0x2},      {GL_NORMAL_ARRAY, 0x4},
      {GL_COLOR_ARRAY, 0x8},       {GL_SECONDARY_COLOR_ARRAY, 0x10}, {GL_FOG_COORD_ARRAY, 0x20},
      {GL_EDGE_FLAG_ARRAY, 0x40},  {GL_INDEX_ARRAY, 0x80},          {GL_TEXTURE_COORD_ARRAY, 0x800},
  };
  // Each row switches its array off again, so the mask must equal that one bit and not just
  // contain it.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.cap);
    glEnableClientState(c.cap);
    EXPECT_EQ(arrays().inForce->enabledMask, c.bit);
    EXPECT_EQ(glIsEnabled(c.cap), GL_TRUE);
    glDisableClientState(c.cap);
    EXPECT_EQ(arrays().inForce->enabledMask, 0u);
    EXPECT_EQ(glIsEnabled(c.cap), GL_FALSE);
  }
  ASSERT_EQ(takeError(), 0u);
  // glEnable reaches the same bits; glGetBooleanv answers as glIsEnabled.
  glEnable(GL_NORMAL_ARRAY);
  GLboolean b = GL_FALSE;
  glGetBooleanv(GL_NORMAL_ARRAY, &b);
  EXPECT_EQ(b, GL_TRUE);
  enableAttrib_(7);
  // Attribute 7 is array 16 + 7 = 23, bit 0x800000, next to the normal array's 0x4 from glEnable.
  EXPECT_EQ(arrays().inForce->enabledMask, 0x4u | 0x800000u);
  // Attributes run from 0 to 15, so 16 is the first index that must be refused.
  enableAttrib_(16);
  EXPECT_EQ(takeError(), static_cast<uint32_t>(GL_INVALID_VALUE));
  // The element array is a flag of its own.
  glEnableClientState(GL_ELEMENT_ARRAY_ATI);
  EXPECT_EQ(arrays().inForce->elementArrayEnabled, 1);
  EXPECT_EQ(glIsEnabled(GL_ELEMENT_ARRAY_ATI), GL_TRUE);
  // The mask is the same as before, so the element array has no bit in it.
  EXPECT_EQ(arrays().inForce->enabledMask, 0x4u | 0x800000u);
  glEnableClientState(GL_LIGHTING);
  EXPECT_EQ(takeError(), static_cast<uint32_t>(GL_INVALID_ENUM));
  // The lock takes any range and no flush.
  openBatch();
  lock_(0, 0);
  EXPECT_TRUE(batchOpen());
  EXPECT_EQ(arrays().locked, 1);
  EXPECT_EQ(takeError(), 0u);
}

// Follows one application object, name 7, through creation, buffer references, a failed allocation
// and deletion, with the default object as the control that must not change. The checks share one
// sequence, so each relies on the reference counts and bindings left by those before.
TEST_F(ClientArraysTest, VertexArrayObjectsKeepTheirOwnArraysAndBuffers) {
  GLuint names[2] = {};
  genArrays_(2, names);
  ASSERT_EQ(takeError(), 0u);
  // Expects the first names to be 1 and 2, which needs a context where no vertex array name has
  // been handed out.
  EXPECT_EQ(names[0], 1u);
  EXPECT_EQ(names[1], 2u);
  EXPECT_EQ(isArray_(1), GL_FALSE);  // generated, never bound
  // Fills the default object before the switch, so that its size 2 and pointer 0x100 can be looked
  // for after binding back.
  glVertexPointer(2, GL_FLOAT, 0, at(0x100));
  glEnableClientState(GL_VERTEX_ARRAY);

  // A name never generated is created by its bind.
  bindArray_(7);
  ASSERT_EQ(takeError(), 0u);
  EXPECT_EQ(isArray_(7), GL_TRUE);
  EXPECT_EQ(integer(GL_VERTEX_ARRAY_BINDING), 7);
  EXPECT_EQ(integer(GL_VERTEX_ARRAY_SIZE), 0);
  EXPECT_EQ(glIsEnabled(GL_VERTEX_ARRAY), GL_FALSE);
  // A bind swaps the whole set of arrays, so the layout and buffer bits are set although no
  // pointer call was made.
  EXPECT_EQ(arrays().dirty & 0x7u, 0x7u);
  EXPECT_TRUE(validatorsInstalled());

  // An application object needs a buffer, whatever the pointer.
  glVertexPointer(3, GL_FLOAT, 0, nullptr);
  EXPECT_EQ(takeError(), static_cast<uint32_t>(GL_INVALID_OPERATION));
  glInterleavedArrays(GL_V3F, 0, nullptr);
  EXPECT_EQ(takeError(), static_cast<uint32_t>(GL_INVALID_OPERATION));
  GLuint buffer = 0;
  genBuffers_(1, &buffer);
  bindBuffer_(GL_ARRAY_BUFFER, buffer);
  // The object is fetched from the binding point to read its reference count, which no GL query
  // gives. The pointer must not be used after the buffer is deleted further down.
  zticd::BufferObject* object = gc_->bufferObjects.bindings[zticd::kBufferBindingArray].object;
  ASSERT_NE(object, nullptr);
  EXPECT_EQ(object->refCount, 1);
  glVertexPointer(3, GL_FLOAT, 12, at(0x18));
  glColorPointer(4, GL_UNSIGNED_BYTE, 12, at(0x24));
  ASSERT_EQ(takeError(), 0u);
  EXPECT_EQ(object->refCount, 3);  // the binding and the two arrays
  ASSERT_NE(object->vertexArrayUsers, nullptr);
  // Two arrays of the same vertex array object share one user node. The references count arrays,
  // while the list counts vertex array objects.
  EXPECT_EQ(object->vertexArrayUsers->next, nullptr);  // listed once
  EXPECT_EQ(arrays().inForce->bufferMask, 0x9u);
  EXPECT_EQ(integer(GL_VERTEX_ARRAY_BUFFER_BINDING), static_cast<GLint>(buffer));
  EXPECT_EQ(integer(GL_COLOR_ARRAY_BUFFER_BINDING), static_cast<GLint>(buffer));
  EXPECT_EQ(pointer(GL_VERTEX_ARRAY_POINTER), at(0x18));

  // Back to the default object: its arrays are as they were.
  bindArray_(0);
  EXPECT_EQ(integer(GL_VERTEX_ARRAY_BINDING), 0);
  EXPECT_EQ(integer(GL_VERTEX_ARRAY_SIZE), 2);
  EXPECT_EQ(pointer(GL_VERTEX_ARRAY_POINTER), at(0x100));
  EXPECT_EQ(glIsEnabled(GL_VERTEX_ARRAY), GL_TRUE);
  bindArray_(7);
  EXPECT_EQ(integer(GL_VERTEX_ARRAY_SIZE), 3);

  // Without room for the buffer's user node nothing changes.
  GLuint second = 0;
  genBuffers_(1, &second);
  // A buffer that object 7 does not use yet is needed here, since one already listed has its node.
  // It is bound before the allocator is replaced, so that only the pointer call meets the failure.
  bindBuffer_(GL_ARRAY_BUFFER, second);
  auto* const realCalloc = gc_->services.calloc;
  gc_->services.calloc = [](GlContext*, uint32_t, uint32_t) -> void* { return nullptr; };
  glNormalPointer(GL_FLOAT, 0, at(0x30));
  // Put back before the checks, so that the rest of the test and the teardown can allocate again.
  gc_->services.calloc = realCalloc;
  EXPECT_EQ(takeError(), static_cast<uint32_t>(GL_OUT_OF_MEMORY));
  EXPECT_EQ(record(2).bufferName, 0u);
  EXPECT_EQ(record(2).size, 0);
  EXPECT_EQ(arrays().inForce->bufferMask, 0x9u);
  // Only the binding holds the second buffer. A count of 2 would mean that the failed call kept a
  // reference.
  EXPECT_EQ(gc_->bufferObjects.bindings[zticd::kBufferBindingArray].object->refCount, 1);
  // Moves the binding off the second buffer before deleting it, and sets up the next case, where
  // the first buffer is held by the binding and by two arrays.
  bindBuffer_(GL_ARRAY_BUFFER, buffer);
  deleteBuffers_(1, &second);

  // Deleting the buffer while its object is bound: the arrays of the bound
  // object let go of it (their bindings read 0) and it is freed at once.
  deleteBuffers_(1, &buffer);
  EXPECT_EQ(bufferObject(buffer), nullptr);
  EXPECT_EQ(integer(GL_VERTEX_ARRAY_BUFFER_BINDING), 0);
  EXPECT_EQ(integer(GL_COLOR_ARRAY_BUFFER_BINDING), 0);
  EXPECT_EQ(arrays().inForce->bufferMask, 0u);
  // Deleting the bound object rebinds the default one. n = -1 and name 0
  // do nothing.
  const GLuint zero = 0;
  deleteArrays_(-1, names);
  deleteArrays_(1, &zero);
  ASSERT_EQ(takeError(), 0u);
  EXPECT_EQ(integer(GL_VERTEX_ARRAY_BINDING), 7);
  const GLuint seven = 7;
  deleteArrays_(1, &seven);
  EXPECT_EQ(takeError(), 0u);
  EXPECT_EQ(integer(GL_VERTEX_ARRAY_BINDING), 0);
  EXPECT_EQ(isArray_(7), GL_FALSE);
  // The default object is a member of the context's state and not an entry found by name, so the
  // addresses are compared.
  EXPECT_EQ(arrays().inForce, &arrays().defaultArray);
  EXPECT_EQ(bufferObject(buffer), nullptr);
  // Deleting an object returns its name alone.
  GLuint pair[2] = {};
  genArrays_(2, pair);
  // Each name is bound once because glIsVertexArray answers true only after a bind. Binding 0
  // afterwards makes the deletion below one of an object not in force.
  bindArray_(pair[0]);
  bindArray_(pair[1]);
  bindArray_(0);
  deleteArrays_(1, pair);
  EXPECT_EQ(isArray_(pair[0]), GL_FALSE);
  EXPECT_EQ(isArray_(pair[1]), GL_TRUE);
  deleteArrays_(1, pair + 1);
  // glGenVertexArrays refuses a negative count; zero names is no error.
  genArrays_(-1, names);
  EXPECT_EQ(takeError(), static_cast<uint32_t>(GL_INVALID_VALUE));
  genArrays_(0, names);
  EXPECT_EQ(takeError(), 0u);
}

// Changes pointers, enables and both buffer bindings between push and pop, then checks that all of
// them come back. The position array lives in buffers[0] and the colour array in client memory, so
// both kinds are restored.
TEST_F(ClientArraysTest, ThePushedVertexArrayGroupComesBackWithItsBuffers) {
  GLuint buffers[2] = {};
  genBuffers_(2, buffers);
  bindBuffer_(GL_ARRAY_BUFFER, buffers[0]);
  glVertexPointer(3, GL_FLOAT, 0, at(0x40));
  bindBuffer_(GL_ARRAY_BUFFER, 0);
  glColorPointer(4, GL_FLOAT, 0, at(0x2000));
  glEnableClientState(GL_VERTEX_ARRAY);
  // Both bindings use buffers[1] while the position array uses buffers[0], so a restored binding
  // cannot be mistaken for the array's own buffer.
  bindBuffer_(GL_ELEMENT_ARRAY_BUFFER, buffers[1]);
  bindBuffer_(GL_ARRAY_BUFFER, buffers[1]);
  ASSERT_EQ(takeError(), 0u);

  glPushClientAttrib(GL_CLIENT_VERTEX_ARRAY_BIT);
  glVertexPointer(2, GL_SHORT, 8, at(0x80));
  glColorPointer(3, GL_UNSIGNED_BYTE, 0, at(0x3000));
  glDisableClientState(GL_VERTEX_ARRAY);
  glEnableClientState(GL_NORMAL_ARRAY);
  bindBuffer_(GL_ELEMENT_ARRAY_BUFFER, 0);
  bindBuffer_(GL_ARRAY_BUFFER, 0);
  // Clears the traces of the calls above, so that the dirty bits and validators found after the
  // pop come from the pop itself.
  settle();
  glPopClientAttrib();
  ASSERT_EQ(takeError(), 0u);

  EXPECT_EQ(integer(GL_VERTEX_ARRAY_SIZE), 3);
  EXPECT_EQ(integer(GL_VERTEX_ARRAY_TYPE), GL_FLOAT);
  EXPECT_EQ(pointer(GL_VERTEX_ARRAY_POINTER), at(0x40));
  EXPECT_EQ(integer(GL_VERTEX_ARRAY_BUFFER_BINDING), static_cast<GLint>(buffers[0]));
  EXPECT_EQ(integer(GL_COLOR_ARRAY_SIZE), 4);
  EXPECT_EQ(pointer(GL_COLOR_ARRAY_POINTER), at(0x2000));
  EXPECT_EQ(integer(GL_COLOR_ARRAY_BUFFER_BINDING), 0);
  // Position is on again and the normal array, enabled after the push, is off.
  EXPECT_EQ(arrays().defaultArray.enabledMask, 0x1u);
  // Each array holds the object its saved name has now.
  EXPECT_EQ(arrays().defaultArray.buffers[0], bufferObject(buffers[0]));
  EXPECT_EQ(arrays().defaultArray.buffers[3], nullptr);
  EXPECT_EQ(integer(GL_ARRAY_BUFFER_BINDING), static_cast<GLint>(buffers[1]));
  EXPECT_EQ(integer(GL_ELEMENT_ARRAY_BUFFER_BINDING), static_cast<GLint>(buffers[1]));
  EXPECT_EQ(arrays().dirty & 0x7u, 0x7u);
  EXPECT_TRUE(validatorsInstalled());

  // A pixel-store push leaves the arrays alone.
  glPushClientAttrib(GL_CLIENT_PIXEL_STORE_BIT);
  glVertexPointer(4, GL_FLOAT, 0, at(0x90));
  glPopClientAttrib();
  // The size set between push and pop stays 4, since this push saved no arrays.
  EXPECT_EQ(integer(GL_VERTEX_ARRAY_SIZE), 4);
  EXPECT_EQ(takeError(), 0u);
  deleteBuffers_(2, buffers);
}

TEST_F(ClientArraysTest, VariantPointersNameAGeneratedVariant) {
  // Two full-range vectors (attributes 1 and 2), a normalized vector
  // (attribute 3) and a matrix (attributes 4 to 7), as a program generates them.
  auto genSymbols = proc<GLuint(APIENTRY*)(GLenum, GLenum, GLenum, GLuint)>("glGenSymbolsEXT");
  // The table below uses these ids as constants, so a different answer ends the test here. A
  // matrix takes one id but four attributes, which is why 0x20000004 is still free after it.
  ASSERT_EQ(genSymbols(GL_VECTOR_EXT, GL_VARIANT_EXT, GL_FULL_RANGE_EXT, 2), 0x20000000u);
  ASSERT_EQ(genSymbols(GL_VECTOR_EXT, GL_VARIANT_EXT, GL_NORMALIZED_RANGE_EXT, 1), 0x20000002u);
  ASSERT_EQ(genSymbols(GL_MATRIX_EXT, GL_VARIANT_EXT, GL_FULL_RANGE_EXT, 1), 0x20000003u);
  auto variantPointer = proc<VariantPointerFn>("glVariantPointerEXT");
  struct Case {
    GLuint id;
    GLenum type;
    uint32_t error;
  };
  // Only the last row is accepted, so record(19) read after the loop holds that call. Its id
  // 0x20000002 is attribute 3, which is array 16 + 3 = 19.
  const Case cases[] = {
      {0x40000002u, GL_FLOAT, GL_INVALID_VALUE},  // top bits not 001
      {0x20000004u, GL_FLOAT, GL_INVALID_VALUE},  // not generated yet
      {0x20000002u, GL_HALF_FLOAT, GL_INVALID_ENUM},
      {0x20000002u, GL_2_BYTES, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.id);
    variantPointer(c.id, c.type, 0, at(0x700));
    EXPECT_EQ(takeError(), c.error);
  }
  const zticd::ClientArray& r = record(19);
  EXPECT_EQ(r.size, 4);
  EXPECT_EQ(r.type, static_cast<uint32_t>(GL_2_BYTES));
  // GL_2_BYTES is accepted here but given no element size, so with stride 0 the effective stride
  // is 0 as well.
  EXPECT_EQ(r.elementBytes, 0u);
  EXPECT_EQ(r.effectiveStride, 0u);
  EXPECT_EQ(r.normalized, 1);
  EXPECT_EQ(r.integer, 0);
  EXPECT_EQ(r.pointer, at(0x700));
  // A matrix variant's first attribute takes four components; a variant
  // without the normalized bit is not normalized.
  variantPointer(0x20000003u, GL_SHORT, 8, at(0x900));
  EXPECT_EQ(takeError(), 0u);
  // Id 0x20000003 starts at attribute 4, so array 20 is the one written. Four shorts make the 8
  // element bytes.
  EXPECT_EQ(record(20).size, 4);
  EXPECT_EQ(record(20).normalized, 0);
  EXPECT_EQ(record(20).elementBytes, 8u);
  EXPECT_EQ(record(20).stride, 8);
  EXPECT_EQ(record(20).pointer, at(0x900));
}

}  // namespace
