// glArrayElement over real client arrays: what the attribute entry points
// receive for each array kind and type (normalised or not), the fixed order
// with the position last, the edge-flag stream, arrays in buffer objects
// (mapped by the application, mapped for the read and unmapped again,
// elements outside the buffer), and the fetch's own streams: opcodes, value
// slots, the edge-flag cursor and the bounding box.
#include <cmath>
#include <initializer_list>
#include <ostream>
#include <string>
#include <vector>

#include "dispatch/gl_extension_table.h"
#include "globjects/buffer_objects.h"
#include "globjects/client_arrays.h"
#include "immediate/vc_array_element_fetch.h"
#include "immediate_test_support.h"

namespace zticd_test {
namespace {

using namespace zticd;

// One call an attribute entry point received: its name, the texture unit or
// attribute index it was given (0 for the others), and its values as words
// (float bits; the packed colour's bytes and the edge flag as one word each).
struct Call {
  std::string entry;
  uint32_t target;
  std::vector<uint32_t> words;
  // Comparison is on bits, not on float values: 0.0f and -0.0f count as different, and a NaN
  // equals itself when its bits match.
  bool operator==(const Call&) const = default;
};
// GoogleTest finds this by argument-dependent lookup and prints a readable call when a comparison
// fails. The target is in hex too, so GL_TEXTURE3 shows as 84c3.
void PrintTo(const Call& c, std::ostream* os) {
  *os << c.entry << "(" << std::hex << c.target << ":";
  for (uint32_t w : c.words) *os << " 0x" << w;
  *os << ")";
}
// The log is a global because the spies are plain functions, called with the GL arguments alone
// and no place for a test object. Its order is the order in which the entry points were called.
std::vector<Call> gCalls;

// The copy goes through memcpy because reading a float through an integer pointer breaks the
// aliasing rules. For example, 1.0f gives 0x3F800000.
uint32_t bitsOf(float f) {
  uint32_t w;
  std::memcpy(&w, &f, 4);
  return w;
}
// Builds an expected call from float literals. It suits values that a literal states exactly;
// results of a conversion that rounds, such as 1/255, are given to words() as bit patterns
// instead.
Call fv(const char* entry, std::initializer_list<float> values, uint32_t target = 0) {
  Call c{entry, target, {}};
  for (float f : values) c.words.push_back(bitsOf(f));
  return c;
}
Call words(const char* entry, std::initializer_list<uint32_t> w, uint32_t target = 0) { return Call{entry, target, w}; }
Call packed(uint32_t r, uint32_t g, uint32_t b, uint32_t a) { return Call{"glColor4ubv", 0, {r, g, b, a}}; }

// Copies the n values into the log during the call, so the log does not depend on how long the
// caller's memory lives. n has to match the component count of the entry point, since v points at
// no more than that.
void seen(const char* entry, uint32_t target, const GLfloat* v, int n) {
  Call c{entry, target, {}};
  for (int i = 0; i < n; ++i) c.words.push_back(bitsOf(v[i]));
  gCalls.push_back(c);
}
void spyVertex2fv(const GLfloat* v) { seen("glVertex2fv", 0, v, 2); }
void spyVertex3fv(const GLfloat* v) { seen("glVertex3fv", 0, v, 3); }
void spyVertex4fv(const GLfloat* v) { seen("glVertex4fv", 0, v, 4); }
void spyColor3fv(const GLfloat* v) { seen("glColor3fv", 0, v, 3); }
void spyColor4fv(const GLfloat* v) { seen("glColor4fv", 0, v, 4); }
// Each byte gets a word of its own, so the expected colour reads r, g, b, a without regard to byte
// order.
void spyColor4ubv(const GLubyte* c) { gCalls.push_back(Call{"glColor4ubv", 0, {c[0], c[1], c[2], c[3]}}); }
void spyNormal3fv(const GLfloat* v) { seen("glNormal3fv", 0, v, 3); }
void spyTexCoord2fv(const GLfloat* v) { seen("glTexCoord2fv", 0, v, 2); }
void spyTexCoord3fv(const GLfloat* v) { seen("glTexCoord3fv", 0, v, 3); }
void spyTexCoord4fv(const GLfloat* v) { seen("glTexCoord4fv", 0, v, 4); }
void spyMultiTexCoord2fv(GLenum t, const GLfloat* v) { seen("glMultiTexCoord2fv", t, v, 2); }
void spyMultiTexCoord3fv(GLenum t, const GLfloat* v) { seen("glMultiTexCoord3fv", t, v, 3); }
void spyMultiTexCoord4fv(GLenum t, const GLfloat* v) { seen("glMultiTexCoord4fv", t, v, 4); }
// The flag is stored unreduced, which lets a test tell a stored 7 from a 1.
void spyEdgeFlag(GLboolean e) { gCalls.push_back(Call{"glEdgeFlag", 0, {e}}); }
void spySecondaryColor3fv(const GLfloat* v) { seen("glSecondaryColor3fv", 0, v, 3); }
void spyFogCoordfv(const GLfloat* v) { seen("glFogCoordfv", 0, v, 1); }
void spyVertexAttrib4fv(GLuint i, const GLfloat* v) { seen("glVertexAttrib4fv", i, v, 4); }

// The back end's buffer operations: a store per buffer object, mappings
// counted, and a switch that makes the mapping fail.
struct BufferBackEnd {
  // Counts attempts, refused ones included, because mapStore increments it before it decides
  // whether to fail.
  int maps;
  int unmaps;
  bool refuseMap;
};
BufferBackEnd gBuffers;
// Allocates the store on the first upload and reuses it afterwards. The length comes from b->size,
// so that field has to be set before the hook runs. The zero fill gives defined contents when data
// is null.
uint8_t storeData(GlContext*, BufferObject* b, uint32_t, const void* data) {
  auto* store = static_cast<std::vector<uint8_t>*>(b->backEnd);
  if (!store) b->backEnd = store = new std::vector<uint8_t>();
  store->assign(static_cast<size_t>(b->size), 0);
  if (data) std::memcpy(store->data(), data, store->size());
  return 1;
}
// Returns the store's own memory, so the pointer holds until the store is resized by another
// upload or deleted by dropStore. A null result stands for a failed mapping, either on request or
// because nothing was uploaded yet.
void* mapStore(GlContext*, BufferObject* b) {
  ++gBuffers.maps;
  if (gBuffers.refuseMap || !b->backEnd) return nullptr;
  return static_cast<std::vector<uint8_t>*>(b->backEnd)->data();
}
// The store stays addressable all the time, so ending a mapping has nothing to undo and is just
// counted.
uint8_t unmapStore(GlContext*, BufferObject*) {
  ++gBuffers.unmaps;
  return 1;
}
// Deleting a null pointer does nothing, so an object without an upload is fine here. Clearing the
// field lets a later storeData allocate afresh instead of writing to freed memory.
void dropStore(GlContext*, BufferObject* b) {
  delete static_cast<std::vector<uint8_t>*>(b->backEnd);
  b->backEnd = nullptr;
}

// Fixture that puts spies into the dispatch copies and a memory-backed store behind the buffer
// hooks. A test sets up client arrays, calls glArrayElement or the fetch itself, and then compares
// gCalls, gBuffers and the GL error with what it expects.
class ArrayElementFetchTest : public ImmediateTest {
 protected:
  void SetUp() override {
    ImmediateTest::SetUp();
    ASSERT_NE(current(), nullptr);
    // The extension table is a global and not part of the context, so the old setting is kept here
    // and put back in TearDown. Otherwise the change would carry over into later tests.
    halfFloat_ = gcExtensionTable[kExt_GL_ARB_half_float_vertex].enabled;
    gcExtensionTable[kExt_GL_ARB_half_float_vertex].enabled = 1;
    // Log and counters are globals as well and would still hold what the previous test left in
    // them.
    gCalls.clear();
    gBuffers = BufferBackEnd{};
    HwFunctionTable& hw = gc_->hw;
    hw.bufferData = storeData;
    hw.mapBuffer = mapStore;
    hw.unmapBuffer = unmapStore;
    hw.deleteBuffer = dropStore;
    hw.bindBuffer = [](GlContext*, BufferObject*, uint32_t) {};
    hw.syncBufferForMap = nullptr;
    // Every copy glArrayElement may replay through logs what it is handed.
    for (int copy : {kDispatchA, kDispatchB, kDispatchC}) {
      // The slots share one generic function type, so the casts switch off the compiler's
      // signature check. Each spy must have exactly the signature of the entry point its slot
      // stands for, because calling through a different type is undefined.
      GlProc* s = gc_->dispatch[copy].slots;
      s[kGlSlotVertex2fv] = reinterpret_cast<GlProc>(&spyVertex2fv);
      s[kGlSlotVertex3fv] = reinterpret_cast<GlProc>(&spyVertex3fv);
      s[kGlSlotVertex4fv] = reinterpret_cast<GlProc>(&spyVertex4fv);
      s[kGlSlotColor3fv] = reinterpret_cast<GlProc>(&spyColor3fv);
      s[kGlSlotColor4fv] = reinterpret_cast<GlProc>(&spyColor4fv);
      s[kGlSlotColor4ubv] = reinterpret_cast<GlProc>(&spyColor4ubv);
      s[kGlSlotNormal3fv] = reinterpret_cast<GlProc>(&spyNormal3fv);
      s[kGlSlotTexCoord2fv] = reinterpret_cast<GlProc>(&spyTexCoord2fv);
      s[kGlSlotTexCoord3fv] = reinterpret_cast<GlProc>(&spyTexCoord3fv);
      s[kGlSlotTexCoord4fv] = reinterpret_cast<GlProc>(&spyTexCoord4fv);
      s[kGlSlotMultiTexCoord2fv] = reinterpret_cast<GlProc>(&spyMultiTexCoord2fv);
      s[kGlSlotMultiTexCoord3fv] = reinterpret_cast<GlProc>(&spyMultiTexCoord3fv);
      s[kGlSlotMultiTexCoord4fv] = reinterpret_cast<GlProc>(&spyMultiTexCoord4fv);
      s[kGlSlotEdgeFlag] = reinterpret_cast<GlProc>(&spyEdgeFlag);
      s[kGlSlotSecondaryColor3fv] = reinterpret_cast<GlProc>(&spySecondaryColor3fv);
      s[kGlSlotFogCoordfv] = reinterpret_cast<GlProc>(&spyFogCoordfv);
      s[kGlSlotVertexAttrib4fv] = reinterpret_cast<GlProc>(&spyVertexAttrib4fv);
    }
  }
  void TearDown() override {
    gcExtensionTable[kExt_GL_ARB_half_float_vertex].enabled = halfFloat_;
    ImmediateTest::TearDown();
  }

  // Every array disabled, client unit 0, nothing logged.
  void reset() {
    for (GLenum a : {GL_VERTEX_ARRAY, GL_NORMAL_ARRAY, GL_COLOR_ARRAY, GL_SECONDARY_COLOR_ARRAY, GL_FOG_COORD_ARRAY,
                     GL_EDGE_FLAG_ARRAY, GL_INDEX_ARRAY})
      zticd::glDisableClientState(a);
    // Texture coordinate arrays are enabled per client unit, so each unit has to be selected
    // before its array can be disabled. The loop relies on the GL_TEXTUREi values being
    // consecutive.
    for (GLenum unit = GL_TEXTURE0; unit <= GL_TEXTURE7; ++unit) {
      zticd::glClientActiveTexture(unit);
      zticd::glDisableClientState(GL_TEXTURE_COORD_ARRAY);
    }
    // Later glTexCoordPointer calls act on the selected client unit, so the selection must not
    // stay at unit 7.
    zticd::glClientActiveTexture(GL_TEXTURE0);
    for (GLuint j = 0; j < 16; ++j) zticd::glDisableVertexAttribArray(j);
    // The log and the pending error are cleared last, so that nothing from the previous case or
    // from the calls above is counted against the next one.
    gCalls.clear();
    takeError();
  }
  // Selects the unit around the pointer and enable calls, since both act on the client active
  // unit, and leaves unit 0 selected for the caller. A stride of 0 means tightly packed elements.
  // It is static so that the captureless setup lambdas can call it.
  static void texCoords(GLenum unit, GLint size, GLenum type, const void* data, GLsizei stride = 0) {
    zticd::glClientActiveTexture(unit);
    zticd::glTexCoordPointer(size, type, stride, data);
    zticd::glEnableClientState(GL_TEXTURE_COORD_ARRAY);
    zticd::glClientActiveTexture(GL_TEXTURE0);
  }
  static void generic(GLuint j, GLint size, GLenum type, GLboolean normalized, const void* data,
                      GLsizei stride = 0) {
    // The pointer call also records the buffer bound to GL_ARRAY_BUFFER at this moment: with one
    // bound, data is a byte offset into it, and with none it is a client address.
    zticd::glVertexAttribPointer(j, size, type, normalized, stride, data);
    zticd::glEnableVertexAttribArray(j);
  }
  // A buffer object bound to GL_ARRAY_BUFFER holding `bytes`.
  GLuint arrayBuffer(const void* bytes, GLsizeiptr size) {
    // The buffer is still bound on return, so pointer calls that follow take offsets into it. The
    // caller unbinds and deletes it.
    GLuint name = 0;
    zticd::glGenBuffers(1, &name);
    zticd::glBindBuffer(GL_ARRAY_BUFFER, name);
    zticd::glBufferData(GL_ARRAY_BUFFER, size, bytes, GL_STATIC_DRAW);
    return name;
  }

  uint8_t halfFloat_ = 0;
};

// Element 1 of each array is what the entry points receive; element 0 holds
// other values so that a wrong element shows.
const GLubyte kUbyte3[] = {9, 9, 9, 1, 2, 3};
// Element 1 has no negative component, so as a colour it can be packed into bytes: 127, 0, 5, 64
// become 255, 1, 11, 129.
const GLbyte kByte4[] = {0, 0, 0, 0, 127, 0, 5, 64};
// Signed bytes normalise as (2c + 1) / 255: -128 gives -1, 0 gives 1/255 (0x3B808081) and 127
// gives 1. The -1 does not fit an unsigned byte, hence the float entry point for this colour.
const GLbyte kByteNegative[] = {0, 0, 0, -128, 0, 127};
// Unsigned shorts divide by 65535, so 32768 lands just above one half (0x3F000080) and 1 gives
// 0x37800080.
const GLushort kUshort4[] = {0, 0, 0, 0, 65535, 0, 32768, 1};
const GLshort kShort3[] = {0, 0, 0, -32768, 32767, 0};
// The minimum is written as a subtraction because 2147483648 does not fit an int before the minus
// sign applies. Normalised as (2c + 1) / (2^32 - 1), 0 gives about 2^-32 (0x2F800000) and -5 about
// -9 x 2^-32 (0xB1100000).
const GLint kInt4[] = {0, 0, 0, 0, -2147483647 - 1, 2147483647, 0, -5};
const GLuint kUint4[] = {0, 0, 0, 0, 0xFFFFFFFFu, 0, 0x80000000u, 1};
const GLfloat kFloat4[] = {0, 0, 0, 0, 0.5f, -0.25f, 2.0f, 8.0f};
// 0.1 has to round to the nearest float, 0x3DCCCCCD, and 1e300 exceeds the float range and is
// expected as infinity, 0x7F800000.
const GLdouble kDouble4[] = {0, 0, 0, 0, 0.1, -2.0, 1e300, 0.5};
// As half floats, element 1 is 1, -2, the smallest subnormal 2^-24 (0x33800000 as a float) and
// infinity.
const GLushort kHalf4[] = {0, 0, 0, 0, 0x3C00, 0xC000, 0x0001, 0x7C00};

// Runs a table of setups, each from a clean state, and compares the complete log. Where a case
// uses fewer components than its table has, the pointer or the stride is adjusted so that element
// 1 still starts at the same value: kFloat4 + 1 with three components gives 1 + 3 = 4, and + 3
// with one component gives 3 + 1 = 4.
TEST_F(ArrayElementFetchTest, EachArrayKindAndTypeReachesItsEntryConverted) {
  struct Case {
    const char* name;
    // A plain function pointer, so the lambdas capture nothing and reach their data through the
    // constant arrays above.
    void (*set)();
    std::vector<Call> calls;
  };
  // Unnormalised integers are expected after rounding to float: 2147483647 arrives as 2147483648
  // and 0xFFFFFFFF as 4294967296.
  const Case cases[] = {
      // Colour: the byte types as one packed word, the others as floats.
      {"colour ubyte 3", [] { zticd::glColorPointer(3, GL_UNSIGNED_BYTE, 0, kUbyte3); zticd::glEnableClientState(GL_COLOR_ARRAY); },
       {packed(1, 2, 3, 255)}},
      {"colour byte 4: 2c + 1", [] { zticd::glColorPointer(4, GL_BYTE, 0, kByte4); zticd::glEnableClientState(GL_COLOR_ARRAY); },
       {packed(255, 1, 11, 129)}},
      {"colour byte 3 with a negative component: floats",
       [] { zticd::glColorPointer(3, GL_BYTE, 0, kByteNegative); zticd::glEnableClientState(GL_COLOR_ARRAY); },
       {words("glColor3fv", {0xBF800000, 0x3B808081, 0x3F800000})}},
      {"colour ushort 4", [] { zticd::glColorPointer(4, GL_UNSIGNED_SHORT, 0, kUshort4); zticd::glEnableClientState(GL_COLOR_ARRAY); },
       {words("glColor4fv", {0x3F800000, 0, 0x3F000080, 0x37800080})}},
      {"colour short 3", [] { zticd::glColorPointer(3, GL_SHORT, 0, kShort3); zticd::glEnableClientState(GL_COLOR_ARRAY); },
       {words("glColor3fv", {0xBF800000, 0x3F800000, 0x37800080})}},
      {"colour int 4", [] { zticd::glColorPointer(4, GL_INT, 0, kInt4); zticd::glEnableClientState(GL_COLOR_ARRAY); },
       {words("glColor4fv", {0xBF800000, 0x3F800000, 0x2F800000, 0xB1100000})}},
      {"colour uint 4", [] { zticd::glColorPointer(4, GL_UNSIGNED_INT, 0, kUint4); zticd::glEnableClientState(GL_COLOR_ARRAY); },
       {words("glColor4fv", {0x3F800000, 0, 0x3F000000, 0x2F800000})}},
      {"colour float 4", [] { zticd::glColorPointer(4, GL_FLOAT, 0, kFloat4); zticd::glEnableClientState(GL_COLOR_ARRAY); },
       {fv("glColor4fv", {0.5f, -0.25f, 2.0f, 8.0f})}},
      {"colour double 3", [] { zticd::glColorPointer(3, GL_DOUBLE, 0, kDouble4 + 1); zticd::glEnableClientState(GL_COLOR_ARRAY); },
       {words("glColor3fv", {0x3DCCCCCD, 0xC0000000, 0x7F800000})}},
      {"colour half 4", [] { zticd::glColorPointer(4, GL_HALF_FLOAT, 0, kHalf4); zticd::glEnableClientState(GL_COLOR_ARRAY); },
       {words("glColor4fv", {0x3F800000, 0xC0000000, 0x33800000, 0x7F800000})}},
      // Normal and secondary colour: normalised floats.
      {"normal byte", [] { zticd::glNormalPointer(GL_BYTE, 0, kByteNegative); zticd::glEnableClientState(GL_NORMAL_ARRAY); },
       {words("glNormal3fv", {0xBF800000, 0x3B808081, 0x3F800000})}},
      {"normal short", [] { zticd::glNormalPointer(GL_SHORT, 0, kShort3); zticd::glEnableClientState(GL_NORMAL_ARRAY); },
       {words("glNormal3fv", {0xBF800000, 0x3F800000, 0x37800080})}},
      {"normal float", [] { zticd::glNormalPointer(GL_FLOAT, 0, kFloat4 + 1); zticd::glEnableClientState(GL_NORMAL_ARRAY); },
       {fv("glNormal3fv", {0.5f, -0.25f, 2.0f})}},
      {"secondary colour ubyte",
       [] { zticd::glSecondaryColorPointer(3, GL_UNSIGNED_BYTE, 0, kUbyte3); zticd::glEnableClientState(GL_SECONDARY_COLOR_ARRAY); },
       {words("glSecondaryColor3fv", {0x3B808081, 0x3C008081, 0x3C40C0C2})}},
      {"secondary colour int",
       [] { zticd::glSecondaryColorPointer(3, GL_INT, 16, kInt4); zticd::glEnableClientState(GL_SECONDARY_COLOR_ARRAY); },
       {words("glSecondaryColor3fv", {0xBF800000, 0x3F800000, 0x2F800000})}},
      // Fog coordinate: one float.
      {"fog float", [] { zticd::glFogCoordPointer(GL_FLOAT, 16, kFloat4); zticd::glEnableClientState(GL_FOG_COORD_ARRAY); },
       {fv("glFogCoordfv", {0.5f})}},
      {"fog double", [] { zticd::glFogCoordPointer(GL_DOUBLE, 32, kDouble4); zticd::glEnableClientState(GL_FOG_COORD_ARRAY); },
       {words("glFogCoordfv", {0x3DCCCCCD})}},
      // Texture coordinates: not normalised; one component gets t = 0.
      {"texture 0 half 2", [] { texCoords(GL_TEXTURE0, 2, GL_HALF_FLOAT, kHalf4 + 2); },
       {fv("glTexCoord2fv", {1.0f, -2.0f})}},
      {"texture 3 short 1", [] { texCoords(GL_TEXTURE3, 1, GL_SHORT, kShort3 + 2); },
       {fv("glMultiTexCoord2fv", {-32768.0f, 0.0f}, GL_TEXTURE3)}},
      {"texture 0 int 3", [] { texCoords(GL_TEXTURE0, 3, GL_INT, kInt4 + 1); },
       {fv("glTexCoord3fv", {-2147483648.0f, 2147483648.0f, 0.0f})}},
      {"texture 0 float 4", [] { texCoords(GL_TEXTURE0, 4, GL_FLOAT, kFloat4); },
       {fv("glTexCoord4fv", {0.5f, -0.25f, 2.0f, 8.0f})}},
      {"texture 7 double 4", [] { texCoords(GL_TEXTURE7, 4, GL_DOUBLE, kDouble4); },
       {words("glMultiTexCoord4fv", {0x3DCCCCCD, 0xC0000000, 0x7F800000, 0x3F000000}, GL_TEXTURE7)}},
      {"texture 1 float 3", [] { texCoords(GL_TEXTURE1, 3, GL_FLOAT, kFloat4 + 1); },
       {fv("glMultiTexCoord3fv", {0.5f, -0.25f, 2.0f}, GL_TEXTURE1)}},
      // Generic attributes: always four floats, y and z 0 and w 1 when missing.
      {"generic 5 float 1", [] { generic(5, 1, GL_FLOAT, GL_FALSE, kFloat4 + 3); },
       {fv("glVertexAttrib4fv", {0.5f, 0.0f, 0.0f, 1.0f}, 5)}},
      {"generic 3 ubyte 2 normalised", [] { generic(3, 2, GL_UNSIGNED_BYTE, GL_TRUE, kUbyte3 + 1); },
       {words("glVertexAttrib4fv", {0x3B808081, 0x3C008081, 0, 0x3F800000}, 3)}},
      {"generic 3 ubyte 2 as integers", [] { generic(3, 2, GL_UNSIGNED_BYTE, GL_FALSE, kUbyte3 + 1); },
       {fv("glVertexAttrib4fv", {1.0f, 2.0f, 0.0f, 1.0f}, 3)}},
      {"generic 2 uint 3 as integers", [] { generic(2, 3, GL_UNSIGNED_INT, GL_FALSE, kUint4 + 1); },
       {fv("glVertexAttrib4fv", {4294967296.0f, 0.0f, 2147483648.0f, 1.0f}, 2)}},
      {"generic 2 uint 4 normalised", [] { generic(2, 4, GL_UNSIGNED_INT, GL_TRUE, kUint4); },
       {words("glVertexAttrib4fv", {0x3F800000, 0, 0x3F000000, 0x2F800000}, 2)}},
      {"generic 9 short normalised", [] { generic(9, 3, GL_SHORT, GL_TRUE, kShort3); },
       {words("glVertexAttrib4fv", {0xBF800000, 0x3F800000, 0x37800080, 0x3F800000}, 9)}},
      {"generic 15 integer attribute int 4",
       [] { zticd::glVertexAttribIPointer(15, 4, GL_INT, 0, kInt4); zticd::glEnableVertexAttribArray(15); },
       {fv("glVertexAttrib4fv", {-2147483648.0f, 2147483648.0f, 0.0f, -5.0f}, 15)}},
      // The position: the vertex array, or generic attribute 0 in its place.
      {"vertex short 2", [] { zticd::glVertexPointer(2, GL_SHORT, 0, kShort3 + 1); zticd::glEnableClientState(GL_VERTEX_ARRAY); },
       {fv("glVertex2fv", {-32768.0f, 32767.0f})}},
      {"vertex int 3", [] { zticd::glVertexPointer(3, GL_INT, 16, kInt4); zticd::glEnableClientState(GL_VERTEX_ARRAY); },
       {fv("glVertex3fv", {-2147483648.0f, 2147483648.0f, 0.0f})}},
      {"vertex double 4", [] { zticd::glVertexPointer(4, GL_DOUBLE, 0, kDouble4); zticd::glEnableClientState(GL_VERTEX_ARRAY); },
       {words("glVertex4fv", {0x3DCCCCCD, 0xC0000000, 0x7F800000, 0x3F000000})}},
      {"vertex half 3", [] { zticd::glVertexPointer(3, GL_HALF_FLOAT, 8, kHalf4); zticd::glEnableClientState(GL_VERTEX_ARRAY); },
       {words("glVertex3fv", {0x3F800000, 0xC0000000, 0x33800000})}},
      {"generic 0 of one component over the vertex array",
       [] {
         // Both position sources are enabled. Element 1 of the vertex array would be 0, 0.5,
         // -0.25, whereas generic attribute 0 gives 0.5 with y filled in as 0, so the single
         // expected call shows which source was used.
         zticd::glVertexPointer(3, GL_FLOAT, 0, kFloat4);
         zticd::glEnableClientState(GL_VERTEX_ARRAY);
         generic(0, 1, GL_FLOAT, GL_FALSE, kFloat4 + 3);
       },
       {fv("glVertex2fv", {0.5f, 0.0f})}},
      {"generic 0 of four components", [] { generic(0, 4, GL_FLOAT, GL_FALSE, kFloat4); },
       {fv("glVertex4fv", {0.5f, -0.25f, 2.0f, 8.0f})}},
      // The colour-index array is never fetched.
      {"colour index", [] { zticd::glIndexPointer(GL_FLOAT, 0, kFloat4); zticd::glEnableClientState(GL_INDEX_ARRAY); }, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    reset();
    c.set();
    // Checked apart from the fetch, so that a rejected pointer call is not mistaken for a fetch
    // error. A failure here ends the whole test, not just the case.
    ASSERT_EQ(takeError(), 0u);
    zticd::glArrayElement(1);
    EXPECT_EQ(takeError(), 0u);
    // Comparing the whole log also catches an extra call, a missing one or a wrong order.
    EXPECT_EQ(gCalls, c.calls);
  }
}

// Enables many arrays together, calls glArrayElement once and compares the complete sequence of
// calls. The setup order differs from the expected order, so the result cannot come from the order
// of enabling.
TEST_F(ArrayElementFetchTest, TheArraysArriveInTheirFixedOrderWithThePositionLast) {
  // Rows 1 and 2 are equal here and in the colours, so elements 1 and 2 differ in their edge flag
  // alone.
  static const GLfloat values[3][4] = {{0, 0, 0, 0}, {0.5f, 0.25f, 2.0f, 4.0f}, {0.5f, 0.25f, 2.0f, 4.0f}};
  static const GLubyte colour[3][4] = {{0, 0, 0, 0}, {10, 20, 30, 40}, {10, 20, 30, 40}};
  static const GLubyte edges[3] = {1, 0, 7};
  // Set up in the reverse of the fetch order. A four-float position with
  // four-byte colours has no specialised routine: the generic walk runs.
  zticd::glVertexPointer(4, GL_FLOAT, 16, values);
  zticd::glEnableClientState(GL_VERTEX_ARRAY);
  // Two components out of a 16-byte row: the fetch has to fill in 0 and 1 and must not read on
  // into the 2 and 4 that follow in memory.
  generic(15, 2, GL_FLOAT, GL_FALSE, values, 16);
  generic(1, 4, GL_FLOAT, GL_FALSE, values);
  zticd::glEdgeFlagPointer(0, edges);
  zticd::glEnableClientState(GL_EDGE_FLAG_ARRAY);
  texCoords(GL_TEXTURE5, 2, GL_FLOAT, values, 16);
  // Unit 0 is expected through glTexCoord3fv, while unit 5 goes through the multitexture entry
  // with its unit as the target.
  texCoords(GL_TEXTURE0, 3, GL_FLOAT, values, 16);
  zticd::glFogCoordPointer(GL_FLOAT, 16, values);
  zticd::glEnableClientState(GL_FOG_COORD_ARRAY);
  zticd::glSecondaryColorPointer(3, GL_FLOAT, 16, values);
  zticd::glEnableClientState(GL_SECONDARY_COLOR_ARRAY);
  zticd::glColorPointer(4, GL_UNSIGNED_BYTE, 0, colour);
  zticd::glEnableClientState(GL_COLOR_ARRAY);
  zticd::glNormalPointer(GL_FLOAT, 16, values);
  zticd::glEnableClientState(GL_NORMAL_ARRAY);
  ASSERT_EQ(takeError(), 0u);
  zticd::glArrayElement(1);
  EXPECT_EQ(takeError(), 0u);
  const std::vector<Call> expected = {
      fv("glNormal3fv", {0.5f, 0.25f, 2.0f}),
      packed(10, 20, 30, 40),
      fv("glSecondaryColor3fv", {0.5f, 0.25f, 2.0f}),
      fv("glFogCoordfv", {0.5f}),
      fv("glTexCoord3fv", {0.5f, 0.25f, 2.0f}),
      fv("glMultiTexCoord2fv", {0.5f, 0.25f}, GL_TEXTURE5),
      words("glEdgeFlag", {0}),
      fv("glVertexAttrib4fv", {0.5f, 0.25f, 2.0f, 4.0f}, 1),
      fv("glVertexAttrib4fv", {0.5f, 0.25f, 0.0f, 1.0f}, 15),
      fv("glVertex4fv", {0.5f, 0.25f, 2.0f, 4.0f}),
  };
  EXPECT_EQ(gCalls, expected);
  // The edge flag is the element's byte as stored.
  gCalls.clear();
  zticd::glArrayElement(2);
  // Has to stop the test on a mismatch, because the next line indexes the log. Entry 6 is the edge
  // flag, after the normal, two colours, fog and two texture units.
  ASSERT_EQ(gCalls.size(), expected.size());
  EXPECT_EQ(gCalls[6], words("glEdgeFlag", {7}));
}

// Places two arrays in one buffer and a third in client memory, then drives the same normal array
// through range errors, a refused mapping and a mapping held by the application. The stages share
// the array setup, so their order matters.
TEST_F(ArrayElementFetchTest, ArraysInBufferObjectsAreReadThroughAMappingThatIsEndedAgain) {
  // Normals at offset 4 with a stride of 12, positions at offset 40.
  static const GLfloat data[16] = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15};
  // Each float equals its own index, so a value read back tells its byte offset: element 1 of the
  // normals starts at 4 + 12 = 16 bytes, which is float 4, and element 1 of the positions at 40 +
  // 8 = 48, float 12.
  const GLuint buffer = arrayBuffer(data, sizeof data);
  zticd::glNormalPointer(GL_FLOAT, 12, reinterpret_cast<const void*>(4));
  zticd::glEnableClientState(GL_NORMAL_ARRAY);
  zticd::glVertexPointer(2, GL_FLOAT, 0, reinterpret_cast<const void*>(40));
  zticd::glEnableClientState(GL_VERTEX_ARRAY);
  static const GLubyte colour[2][4] = {{0, 0, 0, 0}, {5, 6, 7, 8}};
  // Unbinding affects the pointer calls that follow and leaves the two arrays above attached to
  // the buffer. Without it the colour address would be taken as an offset.
  zticd::glBindBuffer(GL_ARRAY_BUFFER, 0);
  zticd::glColorPointer(4, GL_UNSIGNED_BYTE, 0, colour);  // client memory beside them
  zticd::glEnableClientState(GL_COLOR_ARRAY);
  ASSERT_EQ(takeError(), 0u);
  zticd::glArrayElement(1);
  EXPECT_EQ(takeError(), 0u);
  EXPECT_EQ(gCalls, (std::vector<Call>{fv("glNormal3fv", {4, 5, 6}), packed(5, 6, 7, 8), fv("glVertex2fv", {12, 13})}));
  EXPECT_EQ(gBuffers.maps, 2);  // one per array read from the buffer
  EXPECT_EQ(gBuffers.unmaps, 2);

  // Elements that do not lie wholly inside the buffer's 64 bytes are not
  // read: the call records GL_INVALID_OPERATION and replays nothing.
  struct Row {
    const char* name;
    GLint index;
    uint32_t error;
  };
  // The wrapping row works out as 12 x 0x15555556 = 2^32 + 8, plus 4 gives 2^32 + 12. Cut to 32
  // bits that would be offset 12, well inside the buffer, so the range check has to use a wider
  // sum.
  const Row rows[] = {
      {"last whole normal", 4, 0},                          // bytes 52 to 63
      {"normal past the end", 5, GL_INVALID_OPERATION},     // bytes 64 to 75
      {"negative element", -1, GL_INVALID_OPERATION},
      {"offset that wraps in 32 bits", 0x15555556, GL_INVALID_OPERATION},  // 4 + 12 x i = 2^32 + 12
  };
  // Bound again for the glMapBuffer and glUnmapBuffer calls further down, which act on the bound
  // buffer. With the other two arrays disabled, a successful call maps exactly once.
  zticd::glBindBuffer(GL_ARRAY_BUFFER, buffer);
  zticd::glDisableClientState(GL_VERTEX_ARRAY);
  zticd::glDisableClientState(GL_COLOR_ARRAY);
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    gCalls.clear();
    gBuffers = BufferBackEnd{};
    zticd::glArrayElement(r.index);
    EXPECT_EQ(takeError(), r.error);
    EXPECT_EQ(gCalls.size(), r.error ? 0u : 1u);
    // An element out of range is rejected before the buffer is mapped, so the count stays at 0 and
    // there is no mapping to end.
    EXPECT_EQ(gBuffers.maps, r.error ? 0 : 1);
    EXPECT_EQ(gBuffers.unmaps, gBuffers.maps);
  }
  gCalls.clear();
  zticd::glArrayElement(4);
  EXPECT_EQ(gCalls, (std::vector<Call>{fv("glNormal3fv", {13, 14, 15})}));

  // No address for the buffer's data: nothing read, GL_OUT_OF_MEMORY.
  gCalls.clear();
  // The third member makes mapStore return null. Element 0 lies inside the buffer, so the refusal
  // is the one reason left for the call to fail.
  gBuffers = BufferBackEnd{0, 0, true};
  zticd::glArrayElement(0);
  EXPECT_EQ(takeError(), static_cast<uint32_t>(GL_OUT_OF_MEMORY));
  EXPECT_TRUE(gCalls.empty());

  // Mapped by the application: GL_INVALID_OPERATION before any mapping.
  gBuffers = BufferBackEnd{};
  ASSERT_NE(zticd::glMapBuffer(GL_ARRAY_BUFFER, GL_READ_ONLY), nullptr);
  // The application's own mapping has been counted too, so the later check compares with this
  // figure and not with 0.
  const int mapsByApplication = gBuffers.maps;
  zticd::glArrayElement(0);
  EXPECT_EQ(takeError(), static_cast<uint32_t>(GL_INVALID_OPERATION));
  EXPECT_TRUE(gCalls.empty());
  EXPECT_EQ(gBuffers.maps, mapsByApplication);
  EXPECT_EQ(zticd::glUnmapBuffer(GL_ARRAY_BUFFER), GL_TRUE);
  // The arrays were not touched in between: once the mapping has ended the same call succeeds, and
  // element 0 at offset 4 reads floats 1, 2, 3.
  zticd::glArrayElement(0);
  EXPECT_EQ(takeError(), 0u);
  EXPECT_EQ(gCalls, (std::vector<Call>{fv("glNormal3fv", {1, 2, 3})}));
  zticd::glBindBuffer(GL_ARRAY_BUFFER, 0);
  zticd::glDeleteBuffers(1, &buffer);
}

// The fetch's own streams, called as the display-list compiler calls it.
struct Streams {
  float values[128];
  // Zeroed before each fetch, so a 0 after the expected opcodes shows that no further opcode was
  // written.
  uint32_t opcodes[32];
  uint8_t edges[4];
  // Advanced by the fetch in whole float slots, so its distance from values is the number of slots
  // used.
  float* valueCursor;
  // May be null, in which case the fetch leaves the edge-flag array out.
  uint8_t* edgeCursor;
};

// Calls the fetch directly and checks its raw output in four steps: a lone colour, a mix of
// arrays, the same mix without an edge-flag stream, and an array whose buffer is mapped. Array
// state carries over from step to step, while the streams are reset.
TEST_F(ArrayElementFetchTest, TheFetchWritesOpcodesValueSlotsAndTheEdgeFlagStream) {
  static const GLubyte colour[2][3] = {{1, 2, 3}, {1, 2, 3}};
  static const GLubyte edges[2] = {0, 5};
  static const GLfloat floats[8] = {1, 2, 3, 4, 5, 6, 7, 8};
  zticd::glColorPointer(3, GL_UNSIGNED_BYTE, 0, colour);
  zticd::glEnableClientState(GL_COLOR_ARRAY);
  Streams s = {};
  s.valueCursor = s.values;
  s.edgeCursor = s.edges;
  // Only a three-byte colour: one slot 1, 2, 3, 255 and opcode 0x405.
  EXPECT_EQ(vcFetchArrayElement(gc_, 0, nullptr, &s.valueCursor, &s.edgeCursor, s.opcodes), 0u);
  EXPECT_EQ(s.valueCursor - s.values, 1);
  uint32_t word;
  // The slot holds four colour bytes and not a float, so it is compared as a word. The bytes 1, 2,
  // 3, 255 in memory read as 0xFF030201 on a little-endian machine.
  std::memcpy(&word, s.values, 4);
  EXPECT_EQ(word, 0xFF030201u);
  EXPECT_EQ(s.opcodes[0], 0x405u);
  EXPECT_EQ(s.opcodes[1], 0u);
  // Texture unit 3 of one component, generic 5 of one, the edge flag and a
  // position from generic 0 beside the vertex array.
  texCoords(GL_TEXTURE3, 1, GL_FLOAT, floats);
  generic(5, 1, GL_FLOAT, GL_FALSE, floats + 1);
  // Element 1 starts at floats[2 + 3], giving 6, 7, 8. The vertex array enabled below would give
  // 3, 4, so the values show that generic 0 supplies the position.
  generic(0, 3, GL_FLOAT, GL_FALSE, floats + 2);
  zticd::glVertexPointer(2, GL_FLOAT, 0, floats);
  zticd::glEnableClientState(GL_VERTEX_ARRAY);
  zticd::glEdgeFlagPointer(0, edges);
  zticd::glEnableClientState(GL_EDGE_FLAG_ARRAY);
  ASSERT_EQ(takeError(), 0u);
  s = Streams{};
  s.valueCursor = s.values;
  s.edgeCursor = s.edges;
  EXPECT_EQ(vcFetchArrayElement(gc_, 1, nullptr, &s.valueCursor, &s.edgeCursor, s.opcodes), 0u);
  // In order: colour, texture unit 3, edge flag, generic 5 and position, followed by the 0 of the
  // cleared array.
  EXPECT_EQ(std::vector<uint32_t>(s.opcodes, s.opcodes + 6), (std::vector<uint32_t>{0x405, 0x40A, 0x41F, 0x427, 0x401, 0}));
  EXPECT_EQ(s.edgeCursor - s.edges, 1);
  EXPECT_EQ(s.edges[0], 5);
  ASSERT_EQ(s.valueCursor - s.values, 10);  // 1 + 2 + 4 + 3
  // Starts after the packed colour in slot 0. The rest is 2, 0 for the texture coordinate, 3, 0,
  // 0, 1 for generic 5 and 6, 7, 8 for the position. The edge flag takes no slot here because it
  // has its own stream.
  EXPECT_EQ(std::vector<float>(s.values + 1, s.values + 10),
            (std::vector<float>{2, 0, 3, 0, 0, 1, 6, 7, 8}));
  // No edge-flag stream: no edge flag and no 0x41F.
  s = Streams{};
  // edgeCursor stays null from the reset, which is the condition under test.
  s.valueCursor = s.values;
  EXPECT_EQ(vcFetchArrayElement(gc_, 1, nullptr, &s.valueCursor, &s.edgeCursor, s.opcodes), 0u);
  EXPECT_EQ(s.edgeCursor, nullptr);
  EXPECT_EQ(std::vector<uint32_t>(s.opcodes, s.opcodes + 5), (std::vector<uint32_t>{0x405, 0x40A, 0x427, 0x401, 0}));
  // A mapped buffer behind a later array: the earlier groups stay written,
  // with the cursors advanced, and the position is not reached.
  const GLuint buffer = arrayBuffer(floats, sizeof floats);
  // Moves generic 5, which is still enabled, to offset 0 of the buffer just bound. The other
  // arrays stay in client memory and can still be read.
  zticd::glVertexAttribPointer(5, 1, GL_FLOAT, GL_FALSE, 0, nullptr);
  ASSERT_NE(zticd::glMapBuffer(GL_ARRAY_BUFFER, GL_READ_ONLY), nullptr);
  s = Streams{};
  s.valueCursor = s.values;
  s.edgeCursor = s.edges;
  EXPECT_EQ(vcFetchArrayElement(gc_, 1, nullptr, &s.valueCursor, &s.edgeCursor, s.opcodes),
            static_cast<uint32_t>(GL_INVALID_OPERATION));
  EXPECT_EQ(std::vector<uint32_t>(s.opcodes, s.opcodes + 4), (std::vector<uint32_t>{0x405, 0x40A, 0x41F, 0}));
  // One slot for the colour and two for the texture coordinate; the failing generic attribute adds
  // none.
  EXPECT_EQ(s.valueCursor - s.values, 3);
  EXPECT_EQ(s.edgeCursor - s.edges, 1);
  EXPECT_EQ(gc_->errorLatch, 0u);  // the caller records the error
  // Has to come before the unbinding, since glUnmapBuffer acts on the buffer bound to the target.
  zticd::glUnmapBuffer(GL_ARRAY_BUFFER);
  zticd::glBindBuffer(GL_ARRAY_BUFFER, 0);
  zticd::glDeleteBuffers(1, &buffer);
}

// Fetches one position per case into a box with known limits and checks the six limits afterwards,
// then repeats the fetch without any position array.
TEST_F(ArrayElementFetchTest, ThePositionWidensTheBoundingBox) {
  // The largest finite float. A box with kBig as minimum and -kBig as maximum is empty, so the
  // first point becomes both limits on each axis.
  constexpr float kBig = 3.40282347e38f;
  struct Case {
    const char* name;
    GLint size;
    bool generic0;
    std::vector<GLfloat> position;  // element 0
    std::vector<float> before;      // min x, max x, min y, max y, min z, max z
    std::vector<float> after;
  };
  const float nan = std::nanf("");
  // With fewer than three components the z range is replaced and not merged: 5 to 6 becomes 0 to
  // 0. Four components are divided first, so 2, 4, 6 with w = 2 give the point 1, 2, 3. A NaN
  // compares false with everything, so x keeps its limits while y and z still widen.
  const Case cases[] = {
      {"two components: z is exactly 0 to 0", 2, false, {3, -4}, {kBig, -kBig, kBig, -kBig, -9, 9},
       {3, 3, -4, -4, 0, 0}},
      {"two components merge x and y", 2, false, {3, -4}, {-1, 1, -1, 1, 5, 6}, {-1, 3, -4, 1, 0, 0}},
      {"three components", 3, false, {-2, 0.5f, 7}, {-1, 1, -1, 1, -1, 1}, {-2, 1, -1, 1, -1, 7}},
      {"four components divide by w", 4, false, {2, 4, 6, 2}, {kBig, -kBig, kBig, -kBig, kBig, -kBig},
       {1, 1, 2, 2, 3, 3}},
      {"a NaN replaces nothing", 3, false, {nan, 2, -3}, {-1, 1, -1, 1, -1, 1}, {-1, 1, -1, 2, -3, 1}},
      {"generic 0 of one component: y is 0", 1, true, {5}, {-1, 1, -1, 1, -1, 1}, {-1, 5, -1, 1, 0, 0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    reset();
    if (c.generic0) generic(0, c.size, GL_FLOAT, GL_FALSE, c.position.data());
    else zticd::glVertexPointer(c.size, GL_FLOAT, 0, c.position.data());
    // Enabled for the generic 0 case too, where generic attribute 0 takes precedence over the
    // vertex array.
    zticd::glEnableClientState(GL_VERTEX_ARRAY);
    ASSERT_EQ(takeError(), 0u);
    // The fetch updates the box in place, so it works on a copy of the constant table entry.
    std::vector<float> box = c.before;
    Streams s = {};
    s.valueCursor = s.values;
    EXPECT_EQ(vcFetchArrayElement(gc_, 0, box.data(), &s.valueCursor, &s.edgeCursor, s.opcodes), 0u);
    // A single component is widened to x and y, so it takes two slots; the other sizes take one
    // slot per component.
    EXPECT_EQ(s.valueCursor - s.values, c.size == 1 ? 2 : c.size);
    for (int k = 0; k < 6; ++k) EXPECT_EQ(box[k], c.after[k]) << "entry " << k;
  }
  // No position: the box stays as it was and no position opcode is written.
  reset();
  // A box with real limits, so that any write by the fetch, even of zeros, would show.
  std::vector<float> box = {-1, 1, -1, 1, -1, 1};
  Streams s = {};
  s.valueCursor = s.values;
  EXPECT_EQ(vcFetchArrayElement(gc_, 0, box.data(), &s.valueCursor, &s.edgeCursor, s.opcodes), 0u);
  EXPECT_EQ(box, (std::vector<float>{-1, 1, -1, 1, -1, 1}));
  EXPECT_EQ(s.opcodes[0], 0u);
}

}  // namespace
}  // namespace zticd_test
