// The specialised array routines on a context with the draw-slot stand-in:
// the routines chosen for each active set of arrays, glArrayElement routines
// that call the attribute entries in order, and copying glDrawArrays and
// glDrawElements routines that join the immediate batch with their records,
// split a batch that fills up, and in later frames compare instead of copying.
#include <cstring>
#include <functional>
#include <vector>

#include "bridges/opengl/immediate/immediate_test_support.h"
#include "globjects/array_draw_fast_paths.h"
#include "globjects/client_arrays.h"

namespace zticd_test {
namespace {

using zticd::VcStreamRecord;

// A record as the tests compare it: opcode, offset, the third word (the
// pointer field) and the fourth.
struct Rec {
  uint32_t opcode;
  // Offsets of begin and end records count 32-bit words written to the batch so far, so six
  // vertices of three words give 18. In a pointer record this field holds the array's stride in
  // bytes instead, 12 for packed float positions.
  uint32_t offset;
  // Held as an integer because the field carries an address in some records and a plain number in
  // others: a begin record has the first element here for an array draw, but the address of the
  // indices for an element draw.
  uintptr_t third;
  uint32_t fourth;
  // Member-wise equality lets a whole vector of records be compared in one expectation.
  bool operator==(const Rec&) const = default;
};
// The base set on a stream persists, so std::dec has to follow the address; without it the fourth
// word, usually a vertex count, would print in hexadecimal.
std::ostream& operator<<(std::ostream& os, const Rec& r) {
  return os << "{" << r.opcode << ", " << r.offset << ", 0x" << std::hex << r.third << std::dec << ", " << r.fourth
            << "}";
}
uintptr_t at(const void* p) { return reinterpret_cast<uintptr_t>(p); }

// Copies the bit pattern rather than converting the value, so 1.0f becomes 0x3F800000. Batch words
// are compared this way because one vertex mixes attributes in a plain array of 32-bit words.
uint32_t bits(float f) {
  uint32_t w;
  std::memcpy(&w, &f, 4);
  return w;
}

// Shared base of these tests. Its helpers copy out what the open batch holds, so a test can look
// at records and vertices before a flush draws them, and can move the vertex cache on by a frame.
class ArrayDrawFastPathsTest : public ImmediateTest {
 protected:
  void SetUp() override {
    ImmediateTest::SetUp();
    current(true);
    // The copying draws are chosen only while the vertex cache is allowed, and the tests read the
    // records it keeps. A fatal failure here stops the test before its body runs.
    ASSERT_EQ(batch().vertexCacheAllowed, 1);
    ASSERT_NE(batch().recordBuffer, nullptr);
  }
  std::vector<Rec> records() {
    std::vector<Rec> out;
    // The cursor points one past the last record written, so the range is half open and a batch
    // without records gives an empty vector.
    for (const VcStreamRecord* r = batch().recordStart; r < batch().recordCursor; ++r)
      out.push_back({r->opcode, r->offset, at(r->pointer), r->extra});
    return out;
  }
  // Empties the cache and starts the frame position at entry 0 again.
  void resetCache() {
    // The cache is emptied before the batch is started, so that the new batch begins against the
    // empty cache. The current permission is passed on unchanged.
    zticd::gcResetVertexCache(gc_);
    zticd::vcStartBatch(gc_, batch().vertexCacheAllowed);
  }
  // A difference of record pointers, so the result counts records and not bytes. It is meaningful
  // while a replay compares; after a matched draw with a begin, a pointer and an end record it is
  // 3.
  int64_t vcReplayCursorOffset() const { return zticd::vcReplayCursor - gc_->batch.recordStart; }
  // The size is vertices times the current stride in words: twelve vertices of layout P are 36
  // words. The caller must not ask for more vertices than the batch holds.
  std::vector<uint32_t> batchWords(uint32_t vertices) {
    return std::vector<uint32_t>(batch().vertexStart, batch().vertexStart + vertices * batch().stride);
  }
  // Ends a frame. The flush comes first so that the open batch still belongs to the frame being
  // closed; the swap notification then moves the cache on to the next frame. Two such frames are
  // what the replay tests need before a third one can compare.
  void swap() {
    zticd::glFlush();
    gc_->procs.notify(gc_, zticd::kGcChangeSwap, 1);
  }
  // Every array disabled and every consumer of normals, colours and texture
  // set 0 on: the active set is the enabled arrays.
  void consumeEverything() {
    // Tests call this between table rows on one context, so an array left enabled by the row
    // before would otherwise add its bit to the next active mask.
    for (GLenum a : {GL_VERTEX_ARRAY, GL_NORMAL_ARRAY, GL_COLOR_ARRAY, GL_TEXTURE_COORD_ARRAY})
      zticd::glDisableClientState(a);
    zticd::glEnable(GL_LIGHTING);
    // With lighting on, GL uses the current colour only through colour material. Without this line
    // a colour array would be enabled but not consumed, and the masks with bit 8 would not come
    // about.
    zticd::glEnable(GL_COLOR_MATERIAL);
    zticd::glEnable(GL_TEXTURE_2D);
  }
};

// Positions (i, 2i, 3i + 0.5), normals (0, 0, i), texture (i, -i); the
// arrays the draws read lie in one 4096-byte block.
struct alignas(4096) Arrays {
  // The field order matters. Positions take bytes 0 to 767, normals 1792 to 2559 and the
  // two-component texture coordinates 2560 to 3071, so the three arrays that the copying draws
  // read stay inside the first 4096 bytes. The float colours begin beyond them.
  float position[64][3];
  float position4[64][4];
  float normal[64][3];
  float tex[64][2];
  float tex4[64][4];
  float colour3[64][3];
  float colour4[64][4];
  uint8_t colourBytes[64][4];
  Arrays() {
    for (int i = 0; i < 64; ++i) {
      const float f = static_cast<float>(i);
      // The added 0.5 tells array vertices from those of the glBegin helper, whose third
      // coordinate is 3i: element 3 has 9.5 here and 9 there.
      position[i][0] = f, position[i][1] = 2 * f, position[i][2] = 3 * f + 0.5f;
      for (int k = 0; k < 4; ++k) position4[i][k] = f + k, tex4[i][k] = -f - k, colour4[i][k] = 0.25f * k;
      normal[i][0] = 0, normal[i][1] = 0, normal[i][2] = f;
      tex[i][0] = f, tex[i][1] = -f;
      for (int k = 0; k < 3; ++k) colour3[i][k] = 0.5f;
      // The largest value is 10 * 3 + 63 = 93, so the narrowing cast loses nothing.
      for (int k = 0; k < 4; ++k) colourBytes[i][k] = static_cast<uint8_t>(10 * k + i);
    }
  }
};
// Static storage keeps the addresses fixed while records and the context's array pointers refer to
// them.
Arrays gArrays;

// Sets up one combination of arrays per row and reads back which routines the validator picked. In
// the active mask, position counts 1, normal 4, colour 8 and texture set 0 256, so position,
// normal, colour and texture together give 1 + 4 + 8 + 256 = 269.
TEST_F(ArrayDrawFastPathsTest, TheChoiceFollowsTheActiveArraysTheirSizesAndTypes) {
  using zticd::ArrayElementProc;
  using zticd::DrawArraysProc;
  using zticd::DrawElementsProc;
  struct Case {
    const char* name;
    std::function<void()> set;
    uint32_t activeMask;
    DrawArraysProc drawArrays;
    DrawElementsProc drawElements;
    ArrayElementProc arrayElement;
  };
  Arrays& a = gArrays;
  // Sizes 2 and 3 share the three-component array. That is enough because the rows are validated
  // with a count of 0, so no element is read; just the size, type and enabled state matter.
  auto pos = [&](int size) {
    zticd::glVertexPointer(size, GL_FLOAT, 0, size == 4 ? &a.position4[0][0] : &a.position[0][0]);
    zticd::glEnableClientState(GL_VERTEX_ARRAY);
  };
  auto nrm = [&] {
    zticd::glNormalPointer(GL_FLOAT, 0, a.normal);
    zticd::glEnableClientState(GL_NORMAL_ARRAY);
  };
  auto tex = [&](int size) {
    zticd::glTexCoordPointer(size, GL_FLOAT, 0, size == 4 ? &a.tex4[0][0] : &a.tex[0][0]);
    zticd::glEnableClientState(GL_TEXTURE_COORD_ARRAY);
  };
  // The three colour arrays have different types, so each branch is cast to const void* to give
  // the conditional expression one common type.
  auto col = [&](int size, GLenum type) {
    const void* p = type == GL_UNSIGNED_BYTE ? static_cast<const void*>(a.colourBytes)
                    : size == 3             ? static_cast<const void*>(a.colour3)
                                            : static_cast<const void*>(a.colour4);
    zticd::glColorPointer(size, type, 0, p);
    zticd::glEnableClientState(GL_COLOR_ARRAY);
  };
  const DrawArraysProc genericArrays = zticd::imDrawArrays;
  const DrawElementsProc genericElements = zticd::imDrawElements;
  const ArrayElementProc genericElement = zticd::imArrayElement;
  // In this table just three layouts get copying draws: position 3 alone, with a normal, and with
  // a normal and two texture coordinates. Many other rows keep the generic draws but still get
  // their own glArrayElement routine, since the two choices are separate. One unsuitable size or
  // type, such as colour bytes in mask 269, makes even that one generic.
  const Case cases[] = {
      {"1: position float 2", [&] { pos(2); }, 1, genericArrays, genericElements, zticd::gcArrayElementVertex2},
      {"1: position float 3", [&] { pos(3); }, 1, zticd::gcDrawArraysVertex3Select, zticd::gcDrawElementsVertex3,
       zticd::gcArrayElementVertex3},
      {"1: position float 4", [&] { pos(4); }, 1, genericArrays, genericElements, genericElement},
      {"1: position short 3",
       [&] {
         // The data behind the pointer is float; the row needs the GL_SHORT type alone, which must
         // turn the choice back to the generic routines.
         zticd::glVertexPointer(3, GL_SHORT, 0, a.position);
         zticd::glEnableClientState(GL_VERTEX_ARRAY);
       },
       1, genericArrays, genericElements, genericElement},
      {"5: position 3, normal 3", [&] { pos(3), nrm(); }, 5, zticd::gcDrawArraysVertex3Normal3,
       zticd::gcDrawElementsVertex3Normal3, zticd::gcArrayElementNormal3Vertex3},
      {"9: position 2, colour 4 bytes", [&] { pos(2), col(4, GL_UNSIGNED_BYTE); }, 9, genericArrays, genericElements,
       zticd::gcArrayElementColour4ubVertex2},
      {"9: position 3, colour 4 bytes", [&] { pos(3), col(4, GL_UNSIGNED_BYTE); }, 9, genericArrays, genericElements,
       zticd::gcArrayElementColour4ubVertex3},
      {"9: position 3, colour float 3", [&] { pos(3), col(3, GL_FLOAT); }, 9, genericArrays, genericElements,
       zticd::gcArrayElementColour3Vertex3},
      {"9: position 3, colour float 4", [&] { pos(3), col(4, GL_FLOAT); }, 9, genericArrays, genericElements,
       genericElement},
      {"13: position 3, colour float 4, normal", [&] { pos(3), col(4, GL_FLOAT), nrm(); }, 13, genericArrays,
       genericElements, zticd::gcArrayElementColour4Normal3Vertex3},
      {"257: position 3, texture 2", [&] { pos(3), tex(2); }, 257, genericArrays, genericElements,
       zticd::gcArrayElementTexCoord2Vertex3},
      {"257: position 4, texture 4", [&] { pos(4), tex(4); }, 257, genericArrays, genericElements,
       zticd::gcArrayElementTexCoord4Vertex4},
      {"257: position 3, texture 4", [&] { pos(3), tex(4); }, 257, genericArrays, genericElements, genericElement},
      {"261: position 3, texture 2, normal", [&] { pos(3), tex(2), nrm(); }, 261,
       zticd::gcDrawArraysVertex3Normal3TexCoord2, zticd::gcDrawElementsVertex3Normal3TexCoord2,
       zticd::gcArrayElementTexCoord2Normal3Vertex3},
      {"265: position 3, texture 2, colour 4 bytes", [&] { pos(3), tex(2), col(4, GL_UNSIGNED_BYTE); }, 265,
       genericArrays, genericElements, zticd::gcArrayElementTexCoord2Colour4ubVertex3},
      {"265: position 3, texture 2, colour float 3", [&] { pos(3), tex(2), col(3, GL_FLOAT); }, 265, genericArrays,
       genericElements, zticd::gcArrayElementTexCoord2Colour3Vertex3},
      {"269: position 3, texture 2, colour 4, normal", [&] { pos(3), tex(2), col(4, GL_FLOAT), nrm(); }, 269,
       genericArrays, genericElements, zticd::gcArrayElementTexCoord2Colour4Normal3Vertex3},
      {"269: position 4, texture 4, colour 4, normal", [&] { pos(4), tex(4), col(4, GL_FLOAT), nrm(); }, 269,
       genericArrays, genericElements, zticd::gcArrayElementTexCoord4Colour4Normal3Vertex4},
      {"269: position 3, texture 2, colour bytes, normal", [&] { pos(3), tex(2), col(4, GL_UNSIGNED_BYTE), nrm(); },
       269, genericArrays, genericElements, genericElement},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    consumeEverything();
    c.set();
    // The validator chooses; nothing is drawn (and the glDrawArrays
    // selector, when chosen, is not run).
    zticd::glDrawElements(GL_POINTS, 0, GL_UNSIGNED_BYTE, nullptr);
    ASSERT_EQ(takeError(), 0u);
    const zticd::ChosenArrayRoutines& chosen = gc_->clientArrays.chosen;
    EXPECT_EQ(gc_->clientArrays.inForce->activeMask, c.activeMask);
    // For position 3 alone the expected routine is a selector, not a copying routine. It decides
    // at the draw whether a waiting colour or normal has to go into the vertices as well.
    EXPECT_EQ(chosen.drawArrays, c.drawArrays);
    EXPECT_EQ(chosen.drawElements, c.drawElements);
    EXPECT_EQ(chosen.arrayElement, c.arrayElement);
    // Instanced draws have no specialised form here, so these two expectations are the same for
    // the whole table.
    EXPECT_EQ(chosen.drawArraysInstanced, zticd::imDrawArraysInstancedARB);
    EXPECT_EQ(chosen.drawElementsInstanced, zticd::imDrawElementsInstancedARB);
  }

  // While a replay compares, the comparing twins are chosen.
  consumeEverything();
  pos(3), tex(2), nrm();
  zticd::glDrawElements(GL_POINTS, 0, GL_UNSIGNED_BYTE, nullptr);
  // The flag is set by hand with no recorded batch behind it, so the choice is made by a direct
  // call and not by a draw. It is cleared before anything else can run as if a replay were under
  // way.
  batch().comparing = 1;
  zticd::gcSelectArrayPaths(gc_);
  batch().comparing = 0;
  EXPECT_EQ(gc_->clientArrays.chosen.drawArrays, zticd::gcCompareDrawArraysVertex3Normal3TexCoord2);
  EXPECT_EQ(gc_->clientArrays.chosen.drawElements, zticd::gcCompareDrawElementsVertex3Normal3TexCoord2);

  // Without the vertex cache the draws are generic; glArrayElement stays.
  consumeEverything();
  pos(3), nrm();
  // The permission has to be off while the glDrawElements call validates, because that is when the
  // choice is made. It is restored at once so that the later steps run with the cache again.
  batch().vertexCacheAllowed = 0;
  zticd::glDrawElements(GL_POINTS, 0, GL_UNSIGNED_BYTE, nullptr);
  batch().vertexCacheAllowed = 1;
  EXPECT_EQ(gc_->clientArrays.chosen.drawArrays, genericArrays);
  EXPECT_EQ(gc_->clientArrays.chosen.drawElements, genericElements);
  EXPECT_EQ(gc_->clientArrays.chosen.arrayElement, zticd::gcArrayElementNormal3Vertex3);

  // An active array in a buffer object: everything generic.
  consumeEverything();
  // The normal pointer is given before a buffer is bound, so normals stay in client memory. One
  // array of the two in a buffer is enough to make everything generic: the buffer mask is 1 while
  // the active mask is 5.
  nrm();
  GLuint buffer = 0;
  zticd::glGenBuffers(1, &buffer);
  zticd::glBindBuffer(GL_ARRAY_BUFFER, buffer);
  // With a buffer bound, the pointer argument is a byte offset into it, here 12.
  zticd::glVertexPointer(3, GL_FLOAT, 0, reinterpret_cast<const void*>(12));
  zticd::glEnableClientState(GL_VERTEX_ARRAY);
  // glVertexPointer has already attached the buffer to the array, so unbinding it from
  // GL_ARRAY_BUFFER does not turn the position array back into client data.
  zticd::glBindBuffer(GL_ARRAY_BUFFER, 0);
  zticd::glDrawElements(GL_POINTS, 0, GL_UNSIGNED_BYTE, nullptr);
  EXPECT_EQ(gc_->clientArrays.inForce->bufferMask, 1u);
  EXPECT_EQ(gc_->clientArrays.inForce->activeMask, 5u);
  EXPECT_EQ(gc_->clientArrays.chosen.drawArrays, genericArrays);
  EXPECT_EQ(gc_->clientArrays.chosen.drawElements, genericElements);
  EXPECT_EQ(gc_->clientArrays.chosen.arrayElement, genericElement);
  // The array is disabled before its buffer is deleted, so no enabled array is left with offset 12
  // and no storage behind it.
  zticd::glDisableClientState(GL_VERTEX_ARRAY);
  zticd::glDeleteBuffers(1, &buffer);
  EXPECT_EQ(takeError(), 0u);
}

// glArrayElement routines: each attribute entry gets the element's address.
struct EntryCall {
  int slot;
  const void* at;
  bool operator==(const EntryCall&) const = default;
};
std::ostream& operator<<(std::ostream& os, const EntryCall& c) { return os << "{slot " << c.slot << ", " << c.at << "}"; }
// The attribute entries take just a pointer, with no room for a context, so the watchers report
// into a global list that must be cleared before each routine.
std::vector<EntryCall> gEntryCalls;
// One instantiation per slot: the entry receives only the data address, so the slot number has to
// be part of the function itself.
template <int Slot>
void APIENTRY watchEntry(const void* p) {
  gEntryCalls.push_back({Slot, p});
}

// Replaces the attribute entries with watchers and runs each routine on element 3. The position
// comes last because in GL the vertex call completes the vertex with the attributes given before
// it; an attribute sent later would land in the next vertex.
TEST_F(ArrayDrawFastPathsTest, ArrayElementRoutinesCallTheAttributeEntriesInOrderWithThePositionLast) {
  using namespace zticd;
  Arrays& a = gArrays;
  // Strides: positions 16 bytes apart, the rest packed.
  zticd::glVertexPointer(3, GL_FLOAT, 16, a.position4);
  zticd::glNormalPointer(GL_FLOAT, 0, a.normal);
  zticd::glColorPointer(4, GL_FLOAT, 0, a.colour4);
  zticd::glTexCoordPointer(2, GL_FLOAT, 0, a.tex);
  // Expected address of element 3, which is the base plus three strides: 48 bytes for positions
  // and colours, 36 for normals and 24 for texture coordinates. The position stride of 16 differs
  // from the 12 bytes that three floats take, so a routine that assumed packed data would be
  // caught.
  const uint8_t* p = reinterpret_cast<const uint8_t*>(a.position4) + 3 * 16;
  const uint8_t* n = reinterpret_cast<const uint8_t*>(a.normal) + 3 * 12;
  // The same address is expected from the byte and three-component colour routines. They step by
  // the array's stride and leave the type to whoever chose them, so one pointer setup serves the
  // whole table; the texture address is shared in the same way.
  const uint8_t* c4 = reinterpret_cast<const uint8_t*>(a.colour4) + 3 * 16;
  const uint8_t* t2 = reinterpret_cast<const uint8_t*>(a.tex) + 3 * 8;
  GlProc* slots = gc_->dispatch[kDispatchA].slots;
  const int watched[] = {kGlSlotVertex2fv, kGlSlotVertex3fv,  kGlSlotVertex4fv,  kGlSlotColor4ubv, kGlSlotColor3fv,
                         kGlSlotColor4fv,  kGlSlotNormal3fv,  kGlSlotTexCoord2fv, kGlSlotTexCoord4fv};
  GlProc saved[9];
  // The real entries are kept so that they can go back after the table. The count of 9 must match
  // the slots watched: three vertex, three colour, one normal and two texture entries.
  for (int i = 0; i < 9; ++i) saved[i] = slots[watched[i]];
  slots[kGlSlotVertex2fv] = reinterpret_cast<GlProc>(&watchEntry<kGlSlotVertex2fv>);
  slots[kGlSlotVertex3fv] = reinterpret_cast<GlProc>(&watchEntry<kGlSlotVertex3fv>);
  slots[kGlSlotVertex4fv] = reinterpret_cast<GlProc>(&watchEntry<kGlSlotVertex4fv>);
  slots[kGlSlotColor4ubv] = reinterpret_cast<GlProc>(&watchEntry<kGlSlotColor4ubv>);
  slots[kGlSlotColor3fv] = reinterpret_cast<GlProc>(&watchEntry<kGlSlotColor3fv>);
  slots[kGlSlotColor4fv] = reinterpret_cast<GlProc>(&watchEntry<kGlSlotColor4fv>);
  slots[kGlSlotNormal3fv] = reinterpret_cast<GlProc>(&watchEntry<kGlSlotNormal3fv>);
  slots[kGlSlotTexCoord2fv] = reinterpret_cast<GlProc>(&watchEntry<kGlSlotTexCoord2fv>);
  slots[kGlSlotTexCoord4fv] = reinterpret_cast<GlProc>(&watchEntry<kGlSlotTexCoord4fv>);
  struct Case {
    const char* name;
    void (*routine)(GLint);
    std::vector<EntryCall> calls;
  };
  const Case cases[] = {
      {"vertex 2", gcArrayElementVertex2, {{kGlSlotVertex2fv, p}}},
      {"vertex 3", gcArrayElementVertex3, {{kGlSlotVertex3fv, p}}},
      {"colour 4ub, vertex 2", gcArrayElementColour4ubVertex2, {{kGlSlotColor4ubv, c4}, {kGlSlotVertex2fv, p}}},
      {"colour 4ub, vertex 3", gcArrayElementColour4ubVertex3, {{kGlSlotColor4ubv, c4}, {kGlSlotVertex3fv, p}}},
      {"colour 3, vertex 3", gcArrayElementColour3Vertex3, {{kGlSlotColor3fv, c4}, {kGlSlotVertex3fv, p}}},
      {"normal, vertex 3", gcArrayElementNormal3Vertex3, {{kGlSlotNormal3fv, n}, {kGlSlotVertex3fv, p}}},
      {"colour 4, normal, vertex 3", gcArrayElementColour4Normal3Vertex3,
       {{kGlSlotColor4fv, c4}, {kGlSlotNormal3fv, n}, {kGlSlotVertex3fv, p}}},
      {"texture 2, vertex 3", gcArrayElementTexCoord2Vertex3, {{kGlSlotTexCoord2fv, t2}, {kGlSlotVertex3fv, p}}},
      {"texture 4, vertex 4", gcArrayElementTexCoord4Vertex4, {{kGlSlotTexCoord4fv, t2}, {kGlSlotVertex4fv, p}}},
      {"texture 2, colour 4ub, vertex 3", gcArrayElementTexCoord2Colour4ubVertex3,
       {{kGlSlotTexCoord2fv, t2}, {kGlSlotColor4ubv, c4}, {kGlSlotVertex3fv, p}}},
      {"texture 2, colour 3, vertex 3", gcArrayElementTexCoord2Colour3Vertex3,
       {{kGlSlotTexCoord2fv, t2}, {kGlSlotColor3fv, c4}, {kGlSlotVertex3fv, p}}},
      {"texture 2, normal, vertex 3", gcArrayElementTexCoord2Normal3Vertex3,
       {{kGlSlotTexCoord2fv, t2}, {kGlSlotNormal3fv, n}, {kGlSlotVertex3fv, p}}},
      {"texture 2, colour 4, normal, vertex 3", gcArrayElementTexCoord2Colour4Normal3Vertex3,
       {{kGlSlotTexCoord2fv, t2}, {kGlSlotColor4fv, c4}, {kGlSlotNormal3fv, n}, {kGlSlotVertex3fv, p}}},
      {"texture 4, colour 4, normal, vertex 4", gcArrayElementTexCoord4Colour4Normal3Vertex4,
       {{kGlSlotTexCoord4fv, t2}, {kGlSlotColor4fv, c4}, {kGlSlotNormal3fv, n}, {kGlSlotVertex4fv, p}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    gEntryCalls.clear();
    c.routine(3);
    EXPECT_EQ(gEntryCalls, c.calls);
  }
  // Later calls on this context go through the same dispatch table, so the watchers must not stay
  // in it.
  for (int i = 0; i < 9; ++i) slots[watched[i]] = saved[i];
  EXPECT_EQ(takeError(), 0u);
}

// Draws elements 0 to 5 and 6 to 11 with each copying layout and checks the one batch they form,
// first while it is open and again as the draw made by the flush.
TEST_F(ArrayDrawFastPathsTest, CopiedDrawsJoinTheOpenBatchWithTheirLayoutAndRecords) {
  Arrays& a = gArrays;
  const uintptr_t pos = at(a.position), nrm = at(a.normal), tex = at(a.tex);
  struct Case {
    const char* name;
    std::function<void()> set;
    uint32_t stride;
    uint64_t signature;
    // Uses the bits of the active mask: 0x1 for position, 0x5 with a normal, and 0x105, which is
    // 261, with texture coordinates too.
    uint32_t attributeMask;
    uint64_t layoutMask;
    // A draw writes a begin record, one record per array and an end record. The begin opcode is
    // 256 plus the primitive mode, so triangles give 260, and it carries the first element and the
    // count. The end offset is the words written so far: with a stride of 8, 48 after six vertices
    // and 96 after twelve.
    std::vector<Rec> records;           // of two draws (0, 6) and (6, 6)
    // Words run texture, normal, position. For TNP element 7 this is (7, -7), (0, 0, 7), (7, 14,
    // 21.5). A vertex of the second draw is taken because it also shows that the draw was appended
    // at the right place.
    std::vector<uint32_t> vertex7;      // the words of the batch's vertex 7 (element 7 of the second draw)
  };
  const float f7 = 7.0f;
  // The rows build on one another, as nothing is disabled between them: normals are added to the
  // positions, then texture coordinates to both. Their order therefore matters.
  const Case cases[] = {
      {"P",
       [&] {
         zticd::glVertexPointer(3, GL_FLOAT, 0, a.position);
         zticd::glEnableClientState(GL_VERTEX_ARRAY);
       },
       3, 0x1, 0x1, 0x2,
       {{260, 0, 0, 6}, {268, 12, pos, 0}, {266, 18, 0, 0}, {260, 18, 6, 6}, {268, 12, pos, 0}, {266, 36, 0, 0}},
       {bits(f7), bits(2 * f7), bits(3 * f7 + 0.5f)}},
      {"NP",
       [&] {
         zticd::glEnable(GL_LIGHTING);
         zticd::glVertexPointer(3, GL_FLOAT, 0, a.position);
         zticd::glNormalPointer(GL_FLOAT, 0, a.normal);
         zticd::glEnableClientState(GL_VERTEX_ARRAY);
         zticd::glEnableClientState(GL_NORMAL_ARRAY);
       },
       6, 0x181, 0x5, 0x42,
       {{260, 0, 0, 6}, {273, 12, nrm, 0}, {268, 12, pos, 0}, {266, 36, 0, 0},
        {260, 36, 6, 6}, {273, 12, nrm, 0}, {268, 12, pos, 0}, {266, 72, 0, 0}},
       {0, 0, bits(f7), bits(f7), bits(2 * f7), bits(3 * f7 + 0.5f)}},
      {"TNP",
       [&] {
         zticd::glEnable(GL_LIGHTING);
         zticd::glEnable(GL_TEXTURE_2D);
         zticd::glVertexPointer(3, GL_FLOAT, 0, a.position);
         zticd::glNormalPointer(GL_FLOAT, 0, a.normal);
         zticd::glTexCoordPointer(2, GL_FLOAT, 0, a.tex);
         for (GLenum e : {GL_VERTEX_ARRAY, GL_NORMAL_ARRAY, GL_TEXTURE_COORD_ARRAY}) zticd::glEnableClientState(e);
       },
       8, 0x7181, 0x105, 0xC2,
       {{260, 0, 0, 6}, {274, 8, tex, 0}, {273, 12, nrm, 0}, {268, 12, pos, 0}, {266, 48, 0, 0},
        {260, 48, 6, 6}, {274, 8, tex, 0}, {273, 12, nrm, 0}, {268, 12, pos, 0}, {266, 96, 0, 0}},
       {bits(f7), bits(-f7), 0, 0, bits(f7), bits(f7), bits(2 * f7), bits(3 * f7 + 0.5f)}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    c.set();
    zticd::glDrawArrays(GL_TRIANGLES, 0, 6);
    zticd::glDrawArrays(GL_TRIANGLES, 6, 6);
    ASSERT_EQ(takeError(), 0u);
    // One open batch of twelve vertices, not drawn yet.
    EXPECT_EQ(draws(), 0u);
    EXPECT_EQ(batch().DeferredMode, zticd::kDeferredImmediateOpen);
    EXPECT_EQ(batch().batchMode, static_cast<uint32_t>(GL_TRIANGLES));
    EXPECT_EQ(vertexCount(), 12u);
    EXPECT_EQ(batch().stride, c.stride);
    EXPECT_EQ(batch().signature, c.signature);
    EXPECT_EQ(batch().attributeMask, c.attributeMask);
    EXPECT_EQ(batch().layoutMask, c.layoutMask);
    EXPECT_EQ(records(), c.records);
    std::vector<uint32_t> words = batchWords(12);
    EXPECT_EQ(std::vector<uint32_t>(words.begin() + 7 * c.stride, words.begin() + 8 * c.stride), c.vertex7);
    // The flush draws them as one draw.
    zticd::glFlush();
    ASSERT_EQ(draws(), 1u);
    EXPECT_EQ(lastDraw().vertexCount, 12u);
    EXPECT_EQ(lastDraw().mode, static_cast<uint32_t>(GL_TRIANGLES));
    EXPECT_EQ(std::vector<uint32_t>(lastDraw().words + 7 * c.stride, lastDraw().words + 8 * c.stride), c.vertex7);
    // The next row again expects no draw before its flush and one after it, so the count has to
    // start from zero.
    vcDrawLog.draws = 0;
  }
}

TEST_F(ArrayDrawFastPathsTest, ArrayDrawsAndGlBeginPrimitivesShareABatchWhenTheLayoutsAgree) {
  Arrays& a = gArrays;
  zticd::glVertexPointer(3, GL_FLOAT, 0, a.position);
  zticd::glEnableClientState(GL_VERTEX_ARRAY);
  primitive(GL_TRIANGLES, 3);  // (i, 2i, 3i): layout P
  zticd::glDrawArrays(GL_TRIANGLES, 1, 3);
  primitive(GL_TRIANGLES, 3);
  EXPECT_EQ(vertexCount(), 9u);
  EXPECT_EQ(batch().signature, 0x1u);
  // Vertices 3 to 5 of the batch are array elements 1 to 3, so vertex 3 starts with 1.0 and vertex
  // 5 ends with 3 * 3 + 0.5 = 9.5. Vertex 6 is the first of the second glBegin primitive, with
  // second coordinate 0.
  EXPECT_EQ(stored(3, 0), 1.0f);
  EXPECT_EQ(stored(5, 2), 9.5f);
  EXPECT_EQ(stored(6, 1), 0.0f);
  // A strip draw after triangles becomes indices of one strip batch.
  zticd::glDrawArrays(GL_TRIANGLE_STRIP, 0, 4);
  EXPECT_EQ(batch().batchMode, static_cast<uint32_t>(GL_TRIANGLE_STRIP));
  EXPECT_EQ(vertexCount(), 13u);
  EXPECT_EQ(batch().indexed, 1);
  // The nine triangle vertices become indices 0 to 8. The strip's four vertices are 9 to 12 and
  // give two triangles; the second is written 11, 10, 12 because every other strip triangle swaps
  // its first two vertices to keep the winding.
  EXPECT_EQ(std::vector<uint16_t>(batch().indexList, batch().indexList + batch().indexCount),
            (std::vector<uint16_t>{0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 11, 10, 12}));
  // A strip batch takes a filled list draw as more indices.
  zticd::glDrawArrays(GL_TRIANGLES, 0, 3);
  EXPECT_EQ(batch().batchMode, static_cast<uint32_t>(GL_TRIANGLE_STRIP));
  EXPECT_EQ(vertexCount(), 16u);
  EXPECT_EQ(batch().indexCount, 18u);
  // The three new vertices are numbered 13 to 15 and referenced once each, taking the indices from
  // 15 to 18.
  EXPECT_EQ(batch().indexList[15], 13u);
  EXPECT_EQ(batch().indexList[17], 15u);
  zticd::glFlush();
  ASSERT_EQ(draws(), 1u);
  EXPECT_EQ(lastDraw().vertexCount, 16u);
  EXPECT_EQ(lastDraw().indexCount, 18u);
  EXPECT_EQ(takeError(), 0u);
}

TEST_F(ArrayDrawFastPathsTest, TheCurrentValueRoutinesPutTheLatchedValueIntoEveryVertex) {
  Arrays& a = gArrays;
  zticd::glVertexPointer(3, GL_FLOAT, 0, a.position);
  zticd::glEnableClientState(GL_VERTEX_ARRAY);
  // Lighting off: the colour is consumed. A colour given between two
  // draws makes the selector take the current-colour routine.
  zticd::glDrawArrays(GL_POINTS, 0, 1);
  // The selector found no waiting value, drew with the position-only routine and left that routine
  // in the dispatch slot, so later draws reach it directly.
  EXPECT_EQ(gc_->dispatch[zticd::kDispatchA].slots[zticd::kGlSlotDrawArrays],
            reinterpret_cast<zticd::GlProc>(&zticd::gcDrawArraysVertex3));
  zticd::glFlush();
  zticd::glColor4f(0.25f, 0.5f, 0.75f, 1.0f);
  // Bit 8 marks a colour that waits to be taken into vertices; bit 4 does the same for a normal.
  EXPECT_EQ(batch().pendingStateFlags & 0x8u, 0x8u);
  // The selector in the slot, as a new choice leaves it.
  gc_->dispatch[zticd::kDispatchA].slots[zticd::kGlSlotDrawArrays] =
      reinterpret_cast<zticd::GlProc>(&zticd::gcDrawArraysVertex3Select);
  zticd::glDrawArrays(GL_POINTS, 2, 2);
  EXPECT_EQ(gc_->dispatch[zticd::kDispatchA].slots[zticd::kGlSlotDrawArrays],
            reinterpret_cast<zticd::GlProc>(&zticd::gcDrawArraysVertex3Colour));
  EXPECT_EQ(batch().fastPathCurrent, 0x8u);
  // The draw has taken the colour, so it no longer waits, while the same bit in fastPathCurrent
  // records that the current colour now goes into vertices.
  EXPECT_EQ(batch().pendingStateFlags & 0x8u, 0u);
  EXPECT_EQ(batch().signature, 0x101u);
  EXPECT_EQ(batch().stride, 7u);
  // The colour comes from the current state and has no pointer record; the position's record has
  // opcode 278 here instead of 268. Two vertices of four colour and three position words make the
  // end offset 14.
  EXPECT_EQ(records(), (std::vector<Rec>{{256, 0, 2, 2}, {278, 12, at(a.position), 0}, {266, 14, 0, 0}}));
  EXPECT_EQ(batchWords(2), (std::vector<uint32_t>{bits(0.25f), bits(0.5f), bits(0.75f), bits(1.0f), bits(2.0f),
                                                  bits(4.0f), bits(6.5f), bits(0.25f), bits(0.5f), bits(0.75f),
                                                  bits(1.0f), bits(3.0f), bits(6.0f), bits(9.5f)}));
  // Bit 8 keeps the colour layout for later selections, with no new colour.
  zticd::glFlush();
  gc_->dispatch[zticd::kDispatchA].slots[zticd::kGlSlotDrawArrays] =
      reinterpret_cast<zticd::GlProc>(&zticd::gcDrawArraysVertex3Select);
  zticd::glDrawArrays(GL_POINTS, 0, 1);
  EXPECT_EQ(batch().signature, 0x101u);
  // Word 1 is the green component of the latched colour. Without the colour layout it would be the
  // second coordinate of element 0, which is 0.
  EXPECT_EQ(stored(0, 1), 0.5f);
  zticd::glFlush();

  // Lighting on without a normal array: a normal held back for the batch
  // makes the selector take the current-normal routine.
  zticd::glEnable(GL_LIGHTING);
  zticd::glBegin(GL_POINTS);  // the primitive start finds what is consumed
  zticd::glEnd();
  zticd::glNormal3f(0.0f, 1.0f, 0.0f);
  EXPECT_EQ(batch().pendingStateFlags & 0x4u, 0x4u);
  gc_->dispatch[zticd::kDispatchA].slots[zticd::kGlSlotDrawArrays] =
      reinterpret_cast<zticd::GlProc>(&zticd::gcDrawArraysVertex3Select);
  zticd::glDrawArrays(GL_LINES, 4, 2);
  EXPECT_EQ(gc_->dispatch[zticd::kDispatchA].slots[zticd::kGlSlotDrawArrays],
            reinterpret_cast<zticd::GlProc>(&zticd::gcDrawArraysVertex3Normal));
  // Bit 4 joins bit 8, which stays from the colour draws. The signature still equals that of a
  // normal array with positions, so the layout holds a normal and no colour.
  EXPECT_EQ(batch().fastPathCurrent, 0xCu);
  EXPECT_EQ(batch().signature, 0x181u);
  // (The empty glBegin/glEnd pair left its records in the batch.)
  EXPECT_EQ(records(), (std::vector<Rec>{{16, 0, 0, 0}, {26, 0, 0, 0}, {257, 0, 4, 2}, {277, 12, at(a.position), 0},
                                         {266, 12, 0, 0}}));
  // The latched normal (0, 1, 0) comes first, then element 4 as (4, 8, 12.5).
  EXPECT_EQ(batchWords(1), (std::vector<uint32_t>{0, bits(1.0f), 0, bits(4.0f), bits(8.0f), bits(12.5f)}));
  // The normal no longer consumed: the selector goes back into the slot.
  zticd::glDisable(GL_LIGHTING);
  zticd::glBegin(GL_POINTS);  // the primitive start finds what is consumed
  zticd::glEnd();
  EXPECT_EQ(gc_->clientArrays.chosen.drawArrays, zticd::gcDrawArraysVertex3Select);
  EXPECT_EQ(takeError(), 0u);
}

TEST_F(ArrayDrawFastPathsTest, AHeldBackCurrentValueKeepsTheBatchOpenOnlyWhileItEqualsTheCurrentOne) {
  // The position-only routine stays in the slot while a normal or colour
  // waits: the open batch has no such attribute, so the waiting value must
  // equal the current one for the next draw to join the batch.
  Arrays& a = gArrays;
  struct Case {
    const char* name;
    bool lighting;
    std::function<void()> give;
    uint32_t drawsAtTheSecondDraw;
    uint32_t vertices;  // in the open batch after it
  };
  // The values given "again" are GL's initial normal (0, 0, 1) and initial white. An equal value
  // lets the second draw join, giving no draw and six vertices. A different one forces the first
  // three vertices out as a draw and leaves three in the new batch.
  const Case cases[] = {
      {"the current normal again", true, [] { zticd::glNormal3f(0.0f, 0.0f, 1.0f); }, 0, 6},
      {"another normal", true, [] { zticd::glNormal3f(0.0f, 1.0f, 0.0f); }, 1, 3},
      {"the current colour again", false, [] { zticd::glColor4f(1.0f, 1.0f, 1.0f, 1.0f); }, 0, 6},
      {"another alpha", false, [] { zticd::glColor4f(1.0f, 1.0f, 1.0f, 0.5f); }, 1, 3},
  };
  zticd::glVertexPointer(3, GL_FLOAT, 0, a.position);
  zticd::glEnableClientState(GL_VERTEX_ARRAY);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Lighting decides which value matters: the normal is consumed with it on, the colour with it
    // off.
    if (c.lighting) zticd::glEnable(GL_LIGHTING);
    else zticd::glDisable(GL_LIGHTING);
    vcDrawLog.draws = 0;
    zticd::glDrawArrays(GL_TRIANGLES, 0, 3);
    ASSERT_EQ(gc_->dispatch[zticd::kDispatchA].slots[zticd::kGlSlotDrawArrays],
              reinterpret_cast<zticd::GlProc>(&zticd::gcDrawArraysVertex3));
    c.give();
    ASSERT_NE(batch().pendingStateFlags & 0xCu, 0u);
    zticd::glDrawArrays(GL_TRIANGLES, 3, 3);
    EXPECT_EQ(draws(), c.drawsAtTheSecondDraw);
    EXPECT_EQ(vertexCount(), c.vertices);
    EXPECT_EQ(batch().pendingStateFlags & 0xCu, 0u);
    zticd::glFlush();
    // Back to the starting values.
    zticd::glNormal3f(0.0f, 0.0f, 1.0f);
    zticd::glColor4f(1.0f, 1.0f, 1.0f, 1.0f);
    zticd::glFlush();
  }
  EXPECT_EQ(takeError(), 0u);
}

TEST_F(ArrayDrawFastPathsTest, ANormalArrayDrawLatchesItsLastNormalOnceTheCurrentNormalWentIntoVertices) {
  Arrays& a = gArrays;
  zticd::glEnable(GL_LIGHTING);
  zticd::glVertexPointer(3, GL_FLOAT, 0, a.position);
  zticd::glNormalPointer(GL_FLOAT, 0, a.normal);
  zticd::glEnableClientState(GL_VERTEX_ARRAY);
  zticd::glEnableClientState(GL_NORMAL_ARRAY);
  // Without bit 4 the latched normal stays.
  batch().pendingNormal[2] = -1.0f;
  // The -1 written above is a marker. Element 5 has the normal (0, 0, 5), so a draw that latched
  // its last normal would have replaced it.
  zticd::glDrawArrays(GL_POINTS, 5, 1);
  EXPECT_EQ(batch().pendingNormal[2], -1.0f);
  // Set by hand in place of an earlier draw that put the current normal into vertices. From then
  // on the last normal of an array draw must be kept, here (0, 0, 9) from element 9.
  batch().fastPathCurrent = 0x4;
  zticd::glDrawArrays(GL_POINTS, 9, 1);
  EXPECT_EQ(batch().pendingNormal[0], 0.0f);
  EXPECT_EQ(batch().pendingNormal[1], 0.0f);
  EXPECT_EQ(batch().pendingNormal[2], 9.0f);
  EXPECT_EQ(takeError(), 0u);
}

TEST_F(ArrayDrawFastPathsTest, ElementDrawsCopyEveryIndexAndNameTheIndexData) {
  Arrays& a = gArrays;
  zticd::glVertexPointer(3, GL_FLOAT, 0, a.position);
  zticd::glEnableClientState(GL_VERTEX_ARRAY);
  // Three equal indices show that copied element draws do not share vertices: element 5 is written
  // three times, which makes nine words.
  static const uint16_t same[3] = {5, 5, 5};
  zticd::glDrawElements(GL_TRIANGLES, 3, GL_UNSIGNED_SHORT, same);
  ASSERT_EQ(takeError(), 0u);
  // Here the begin record carries the address of the indices instead of a first element. Record
  // 279 names the index data too, so that a later frame can notice changed indices as well as
  // changed positions.
  EXPECT_EQ(records(),
            (std::vector<Rec>{{260, 0, at(same), 3}, {279, 0, at(same), 0}, {268, 12, at(a.position), 0}, {266, 9, 0, 0}}));
  const uint32_t v5[3] = {bits(5.0f), bits(10.0f), bits(15.5f)};
  EXPECT_EQ(batchWords(3), (std::vector<uint32_t>{v5[0], v5[1], v5[2], v5[0], v5[1], v5[2], v5[0], v5[1], v5[2]}));
  zticd::glFlush();

  // 2,400 unsigned-int indices are 9,600 bytes: three 4096-byte stretches.
  static uint32_t many[2400];
  // The remainder keeps the indices inside the 64 elements of the position array.
  for (int i = 0; i < 2400; ++i) many[i] = static_cast<uint32_t>(i % 64);
  zticd::glDrawElements(GL_POINTS, 2400, GL_UNSIGNED_INT, many);
  std::vector<Rec> r = records();
  // A begin record, three index stretches and an end record are the least there can be. The
  // position records between them are not pinned down, which is why the end is read from the back.
  ASSERT_GE(r.size(), 5u);
  EXPECT_EQ(r[0], (Rec{256, 0, at(many), 2400}));
  EXPECT_EQ(r[1], (Rec{279, 0, at(many), 0}));
  EXPECT_EQ(r[2], (Rec{279, 0, at(many) + 4096, 0}));
  EXPECT_EQ(r[3], (Rec{279, 0, at(many) + 8192, 0}));
  EXPECT_EQ(r.back(), (Rec{266, 7200, 0, 0}));
  EXPECT_EQ(vertexCount(), 2400u);
  EXPECT_EQ(stored(2399, 0), 31.0f);  // 2399 % 64
  // Refused element draws write nothing.
  const size_t before = records().size();
  zticd::glDrawElements(GL_POINTS, 3, GL_FLOAT, same);
  EXPECT_EQ(takeError(), static_cast<uint32_t>(GL_INVALID_ENUM));
  zticd::glDrawElements(GL_POINTS, -1, GL_UNSIGNED_SHORT, same);
  EXPECT_EQ(takeError(), static_cast<uint32_t>(GL_INVALID_VALUE));
  zticd::glDrawElements(14, 3, GL_UNSIGNED_SHORT, same);
  EXPECT_EQ(takeError(), static_cast<uint32_t>(GL_INVALID_ENUM));
  // Wrong type, negative count and unknown mode are all refused before a record or vertex is
  // written, so the open batch of 2,400 points stays usable.
  EXPECT_EQ(records().size(), before);
  EXPECT_EQ(vertexCount(), 2400u);
}

TEST_F(ArrayDrawFastPathsTest, RefusedArrayDrawsWriteNothing) {
  Arrays& a = gArrays;
  zticd::glVertexPointer(3, GL_FLOAT, 0, a.position);
  zticd::glEnableClientState(GL_VERTEX_ARRAY);
  zticd::glDrawArrays(GL_TRIANGLES, 0, 3);
  ASSERT_EQ(vertexCount(), 3u);
  struct Case {
    const char* name;
    std::function<void()> call;
    // Zero marks the row whose draw is dropped without an error: two vertices cannot make a
    // triangle, which GL does not treat as a mistake.
    uint32_t error;
  };
  // These rows call the routines directly and not through the dispatch slot, so the checks are
  // shown to be in the copying routines themselves.
  const Case cases[] = {
      {"negative first", [] { zticd::gcDrawArraysVertex3(GL_TRIANGLES, -1, 3); }, GL_INVALID_VALUE},
      {"negative count", [] { zticd::gcDrawArraysVertex3(GL_TRIANGLES, 0, -3); }, GL_INVALID_VALUE},
      {"mode 14", [] { zticd::gcDrawArraysVertex3(14, 0, 3); }, GL_INVALID_ENUM},
      {"below the minimum", [] { zticd::gcDrawArraysVertex3(GL_TRIANGLES, 0, 2); }, 0},
      {"inside glBegin",
       [this] {
         // The mode is set by hand instead of with glBegin, which would itself touch the batch. It
         // must go back to the open state, because the three vertices drawn before the table still
         // wait there.
         batch().DeferredMode = zticd::kDeferredInBegin;
         zticd::gcDrawArraysVertex3Normal3(GL_TRIANGLES, 0, 3);
         batch().DeferredMode = zticd::kDeferredImmediateOpen;
       },
       GL_INVALID_OPERATION},
      {"elements inside glBegin",
       [this] {
         static const uint8_t i[3] = {0, 1, 2};
         batch().DeferredMode = zticd::kDeferredInBegin;
         zticd::gcDrawElementsVertex3(GL_TRIANGLES, 3, GL_UNSIGNED_BYTE, i);
         batch().DeferredMode = zticd::kDeferredImmediateOpen;
       },
       GL_INVALID_OPERATION},
  };
  const size_t before = records().size();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    c.call();
    EXPECT_EQ(takeError(), c.error);
    EXPECT_EQ(records().size(), before);
    EXPECT_EQ(vertexCount(), 3u);
  }
}

TEST_F(ArrayDrawFastPathsTest, ADrawThatFillsTheBatchWritesAnEndRecordAndGoesOnInTheNextBatch) {
  // Static because 9,000 positions take 108,000 bytes, and because the context keeps pointing at
  // them after the draw.
  static float positions[9000][3];
  for (int i = 0; i < 9000; ++i) positions[i][0] = static_cast<float>(i), positions[i][1] = 1, positions[i][2] = 2;
  zticd::glVertexPointer(3, GL_FLOAT, 0, positions);
  zticd::glEnableClientState(GL_VERTEX_ARRAY);
  zticd::glDrawArrays(GL_POINTS, 0, 9000);
  ASSERT_EQ(takeError(), 0u);
  // The 8191st vertex filled the batch: the end record, then the draw.
  ASSERT_EQ(draws(), 1u);
  EXPECT_EQ(draw(0).vertexCount, 8191u);
  EXPECT_EQ(word(draw(0), 8190, 0), 8190.0f);
  // The second batch holds the 809 vertices left, with their own records.
  EXPECT_EQ(vertexCount(), 809u);
  EXPECT_EQ(stored(0, 0), 8191.0f);
  EXPECT_EQ(stored(808, 0), 8999.0f);
  const std::vector<Rec> r = records();
  ASSERT_FALSE(r.empty());
  // A split list of points goes on without a new begin record, so the batch opens with a pointer
  // record. A split line strip differs: it begins again from the vertex carried over.
  EXPECT_EQ(r.front(), (Rec{268, 12, at(positions), 0}));  // a new block for the next element
  EXPECT_EQ(r.back(), (Rec{266, 809 * 3, 0, 0}));
  zticd::glFlush();
  EXPECT_EQ(draws(), 2u);
  EXPECT_EQ(lastDraw().vertexCount, 809u);
}

TEST_F(ArrayDrawFastPathsTest, TheFirstBatchOfASplitDrawKeepsItsEndRecord) {
  // The records of the first batch are seen in the cache entry it is kept in.
  static float positions[9000][3];
  for (int i = 0; i < 9000; ++i) positions[i][0] = static_cast<float>(i);
  zticd::glVertexPointer(3, GL_FLOAT, 0, positions);
  zticd::glEnableClientState(GL_VERTEX_ARRAY);
  // The first frame makes the entry known to the cache and the second records the batch into it;
  // state 4 below confirms that.
  for (int frame = 0; frame < 2; ++frame) {
    zticd::glDrawArrays(GL_POINTS, 0, 9000);
    swap();
  }
  const zticd::VcCacheEntry& e = batch().firstCacheBlock->entries[0];
  ASSERT_EQ(e.state, 4u);
  const uint32_t n = e.recordBytes / sizeof(VcStreamRecord);
  ASSERT_GE(n, 3u);
  EXPECT_EQ(e.records[0].opcode, 256u);
  // The begin record holds the count of the whole draw, although this batch took just 8191 of the
  // 9,000 vertices.
  EXPECT_EQ(e.records[0].extra, 9000u);
  // The split record: 8191 vertices of three words, element 8191 next, 809 left.
  const VcStreamRecord* split = nullptr;
  // Searched for by opcode, since the number of pointer records between the begin and the split
  // depends on how much data the batch covers.
  for (uint32_t i = 0; i < n && !split; ++i)
    if (e.records[i].opcode == 27) split = &e.records[i];
  ASSERT_NE(split, nullptr);
  // The split record reuses the fields: 8191 * 3 = 24573 words written, the next element in the
  // pointer field, and 9000 - 8191 = 809 vertices still to draw.
  EXPECT_EQ(split->offset, 24573u);
  EXPECT_EQ(at(split->pointer), 8191u);
  EXPECT_EQ(split->extra, 809u);
}

TEST_F(ArrayDrawFastPathsTest, LaterFramesCompareTheRecordsAndDataAndMissWhenTheDataChanged) {
  // The three arrays in one 4096-byte block: an element draw names the
  // block once (in the first array's record), an array draw per array.
  struct alignas(4096) Data {
    // The three arrays take 480, 480 and 320 bytes, 1280 together, so the alignment keeps them
    // inside one block.
    float positions[40][3];
    float normals[40][3];
    float tex[40][2];
  };
  static Data data;
  auto& positions = data.positions;
  auto& normals = data.normals;
  auto& tex = data.tex;
  static uint16_t first36[36];
  static const uint16_t last3[3] = {36, 37, 38};
  for (int i = 0; i < 36; ++i) first36[i] = static_cast<uint16_t>(i);
  struct Case {
    const char* name;
    std::function<void()> draw1;  // elements 0 .. 35
    std::function<void()> draw2;  // elements 36 .. 38
    // The cursor must have advanced by this number once the first draw has matched. With texture,
    // normal and position an array draw has 5 records, but an element draw has 4: begin, indices,
    // one record for the shared block, end.
    int recordsOfDraw1;           // begin, (index stretch,) pointer records, end
    uint32_t stride;
    // Equals the words placed before the position: none for positions alone, four for a colour,
    // and five for two texture words plus three normal words.
    uint32_t positionWord;        // the position's first word in the vertex
    std::function<void()> change;  // new contents behind the second draw's element 37
    uint32_t changedWord;          // the word of the vertex that changes
  };
  auto changePosition = [&] { positions[37][1] = 100.0f; };
  auto withNormalsAndTexture = [&] {
    zticd::glEnable(GL_LIGHTING);
    zticd::glEnable(GL_TEXTURE_2D);
    zticd::glNormalPointer(GL_FLOAT, 0, normals);
    zticd::glTexCoordPointer(2, GL_FLOAT, 0, tex);
    zticd::glEnableClientState(GL_NORMAL_ARRAY);
    zticd::glEnableClientState(GL_TEXTURE_COORD_ARRAY);
  };
  // Rows with positions alone come first, because the lighting, texture and extra arrays switched
  // on by the later rows stay on.
  const Case cases[] = {
      {"glDrawArrays", [] { zticd::glDrawArrays(GL_TRIANGLES, 0, 36); },
       [] { zticd::glDrawArrays(GL_TRIANGLES, 36, 3); }, 3, 3, 0, changePosition, 1},
      {"glDrawElements", [] { zticd::glDrawElements(GL_TRIANGLES, 36, GL_UNSIGNED_SHORT, first36); },
       [] { zticd::glDrawElements(GL_TRIANGLES, 3, GL_UNSIGNED_SHORT, last3); }, 4, 3, 0, changePosition, 1},
      {"glDrawArrays, the current colour and position",
       [] {
         zticd::glColor4f(0.5f, 0.25f, 0.125f, 1.0f);
         zticd::glDrawArrays(GL_TRIANGLES, 0, 36);
       },
       [] { zticd::glDrawArrays(GL_TRIANGLES, 36, 3); }, 3, 7, 4, changePosition, 5},
      {"glDrawArrays, texture, normal and position",
       [&] {
         withNormalsAndTexture();
         zticd::glDrawArrays(GL_TRIANGLES, 0, 36);
       },
       [] { zticd::glDrawArrays(GL_TRIANGLES, 36, 3); }, 5, 8, 5, [&] { tex[37][1] = 100.0f; }, 1},
      {"glDrawElements, texture, normal and position",
       [&] {
         withNormalsAndTexture();
         zticd::glDrawElements(GL_TRIANGLES, 36, GL_UNSIGNED_SHORT, first36);
       },
       [] { zticd::glDrawElements(GL_TRIANGLES, 3, GL_UNSIGNED_SHORT, last3); }, 4, 8, 5, [&] { tex[37][1] = 100.0f; }, 1},
  };
  zticd::glVertexPointer(3, GL_FLOAT, 0, positions);
  zticd::glEnableClientState(GL_VERTEX_ARRAY);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The row before left 100 behind element 37, so the data is written again before new frames
    // are recorded.
    for (int i = 0; i < 40; ++i) {
      positions[i][0] = static_cast<float>(i), positions[i][1] = 2.0f * i, positions[i][2] = 0.5f;
      normals[i][0] = normals[i][1] = 0.0f, normals[i][2] = 1.0f;
      tex[i][0] = 0.5f, tex[i][1] = static_cast<float>(i);
    }
    resetCache();
    vcDrawLog.draws = 0;
    for (int f = 0; f < 2; ++f) {  // keyed, then recorded
      c.draw1();
      c.draw2();
      swap();
    }
    const zticd::VcCacheEntry& e = batch().firstCacheBlock->entries[0];
    ASSERT_EQ(e.state, 4u);
    ASSERT_EQ(batch().comparing, 1);

    // Frame 3: both draws are met by their records; nothing is copied, and
    // the end of the recorded batch after the second draw draws the kept copy.
    c.draw1();
    EXPECT_EQ(batch().comparing, 1);
    // While the replay matches, the batch points at the vertices kept in the cache entry; nothing
    // has been written to the batch's own buffer.
    EXPECT_EQ(batch().vertexStart, e.vertices);
    EXPECT_EQ(vcReplayCursorOffset(), c.recordsOfDraw1);
    // Both draws counted here belong to the two recording frames. The matched first draw has not
    // drawn anything, as the recorded batch goes on into the second one.
    EXPECT_EQ(draws(), 2u);
    c.draw2();
    ASSERT_EQ(draws(), 3u);
    EXPECT_EQ(lastDraw().vertexCount, 39u);
    EXPECT_EQ(lastDraw().stride, c.stride);
    EXPECT_EQ(word(lastDraw(), 38, c.positionWord), 38.0f);
    swap();
    EXPECT_NE(batch().statusFlags & 0x8u, 0u);  // the frame hit the cache

    // Frame 4: the same pointer, new contents behind the second draw's
    // data: it misses, the first draw's matched vertices are kept and the
    // second is copied again.
    ASSERT_EQ(batch().comparing, 1);
    // The change is made before the first draw but lies behind element 37, so the first draw must
    // still match and the miss must come in the second.
    c.change();
    c.draw1();
    EXPECT_EQ(batch().comparing, 1);
    c.draw2();
    EXPECT_EQ(batch().comparing, 0);
    // After the miss the batch is back in its own buffer and holds 36 vertices taken over from the
    // match plus 3 copied anew, which makes 39.
    EXPECT_EQ(batch().vertexStart, batch().vertexBuffer);
    EXPECT_EQ(vertexCount(), 39u);
    EXPECT_EQ(stored(35, c.positionWord), 35.0f);
    EXPECT_EQ(stored(37, c.changedWord), 100.0f);
    swap();
    EXPECT_EQ(draws(), 4u);
    EXPECT_EQ(lastDraw().vertexCount, 39u);
    EXPECT_EQ(word(lastDraw(), 37, c.changedWord), 100.0f);
    // Element 34 belongs to the matched part: its second coordinate 2 * 34 = 68 shows that the
    // vertices taken over are complete.
    EXPECT_EQ(word(lastDraw(), 34, c.positionWord + 1), 68.0f);
    EXPECT_EQ(takeError(), 0u);
  }
}

// A strip needs its last vertex again at the start of the next batch, so the 809 vertices left
// become 810. The frames cover a full match over both cache entries and a match that breaks off in
// the second.
TEST_F(ArrayDrawFastPathsTest, ASplitDrawIsComparedAcrossBothBatchesAndAChangeInTheSecondIsCopiedAgain) {
  static float positions[9000][3];
  for (int i = 0; i < 9000; ++i) positions[i][0] = static_cast<float>(i), positions[i][1] = 1, positions[i][2] = 2;
  zticd::glVertexPointer(3, GL_FLOAT, 0, positions);
  zticd::glEnableClientState(GL_VERTEX_ARRAY);
  for (int f = 0; f < 2; ++f) {
    zticd::glDrawArrays(GL_LINE_STRIP, 0, 9000);
    swap();
  }
  ASSERT_EQ(batch().firstCacheBlock->entries[0].state, 4u);
  ASSERT_EQ(batch().firstCacheBlock->entries[1].state, 4u);
  ASSERT_EQ(batch().comparing, 1);
  vcDrawLog.draws = 0;
  // Frame 3: the first batch to its split record, then the second after the
  // vertex the strip carried into it: both drawn from the cache.
  zticd::glDrawArrays(GL_LINE_STRIP, 0, 9000);
  EXPECT_EQ(takeError(), 0u);
  // Both draws come from the glDrawArrays call itself, with no flush, because the matched records
  // reach the end of each recorded batch.
  ASSERT_EQ(draws(), 2u);
  EXPECT_EQ(draw(0).vertexCount, 8191u);
  EXPECT_EQ(draw(1).vertexCount, 810u);
  EXPECT_EQ(word(draw(1), 0, 0), 8190.0f);  // the carried vertex
  EXPECT_EQ(word(draw(1), 809, 0), 8999.0f);
  EXPECT_EQ(batch().comparing, 0);
  swap();

  // Frame 4: a change in the second batch's data: the first batch is still
  // drawn from the cache, the rest of the strip is copied again from the
  // carried vertex on.
  ASSERT_EQ(batch().comparing, 1);
  // Element 8500 lies in the second batch, which starts at the carried element 8190, so it is
  // vertex 8500 - 8190 = 310 there.
  positions[8500][1] = -1.0f;
  zticd::glDrawArrays(GL_LINE_STRIP, 0, 9000);
  EXPECT_EQ(takeError(), 0u);
  // The count goes on from frame 3: two draws then and one now for the first batch. The second
  // batch is open with its 810 vertices until the swap flushes it.
  ASSERT_EQ(draws(), 3u);
  EXPECT_EQ(draw(2).vertexCount, 8191u);
  EXPECT_EQ(batch().comparing, 0);
  EXPECT_EQ(vertexCount(), 810u);
  EXPECT_EQ(stored(0, 0), 8190.0f);
  EXPECT_EQ(stored(310, 1), -1.0f);
  // The recopied part has its own begin record, with first element 8190 and count 810, as if it
  // were a separate strip draw from the carried vertex.
  EXPECT_EQ(records().front(), (Rec{259, 0, 8190, 810}));
  swap();
  EXPECT_EQ(lastDraw().vertexCount, 810u);
  EXPECT_EQ(word(lastDraw(), 310, 1), -1.0f);
}

}  // namespace
}  // namespace zticd_test
