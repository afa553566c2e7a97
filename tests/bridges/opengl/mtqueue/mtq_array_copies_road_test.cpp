// Draws from client arrays with the queue on, through opengl32: the
// vertices are copied into the command stream at the call (literal packet
// opcodes, sizes, strides and places in the packed vertex), the render
// thread's arrays are aimed back at the program's afterwards, the program
// may overwrite its arrays as soon as the call returns, and glArrayElement
// travels as immediate-mode calls.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "gl_state_support.h"
#include "mtqueue/mtq_packets.h"
#include "mtqueue/mtq_queue.h"
#include "queued_gl_fixture.h"

namespace {

using mtqtest::QueuedGlTest;
using zticd::mtqGet;

template <typename F>
F proc(const char* name) {
  return reinterpret_cast<F>(reinterpret_cast<void*>(wglGetProcAddress(name)));
}

// Opcodes of the packets a copied draw queues.
constexpr uint16_t kNormalPointer = 327;
constexpr uint16_t kColorPointer = 317;
constexpr uint16_t kSecondaryColorPointer = 457;
constexpr uint16_t kFogCoordPointer = 434;
constexpr uint16_t kTexCoordPointer = 329;
constexpr uint16_t kEdgeFlagPointer = 321;
constexpr uint16_t kVertexPointer = 330;
constexpr uint16_t kVertexAttribPointer = 585;
constexpr uint16_t kClientActiveTexture = 384;
constexpr uint16_t kDrawArrays = 319;

// Where a pointer packet keeps its stride and pointer.
struct PointerFields {
  size_t stride, pointer;
};
PointerFields fieldsOf(uint16_t op) {
  switch (op) {
    case kNormalPointer:
    case kFogCoordPointer:
      return {8, 16};
    case kEdgeFlagPointer:
      return {4, 8};
    case kVertexAttribPointer:
      return {20, 24};
    default:
      return {12, 16};
  }
}

class ArrayCopyTest : public QueuedGlTest {
 protected:
  uint8_t* payloadCursor() const { return *queue()->payloadCursor; }
  void windowSpace() {
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    glOrtho(0, 300, 0, 200, -1, 1);
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    glClearColor(0, 0, 0, 1);
    glClear(GL_COLOR_BUFFER_BIT);
  }
};

// One packet of the aiming run: its opcode and, for a pointer packet, the
// array's place in the packed vertex and its element bytes (compared with
// the copy), for glClientActiveTexture the unit's enum.
struct Aim {
  uint16_t opcode;
  uint32_t value;
  uint32_t bytes;
};

// Arrays of two elements each, enough for every row.
struct ClientArrays {
  GLfloat position2f[4] = {10, 20, 30, 40};
  GLfloat position3f[6] = {1, 2, 3, 4, 5, 6};
  GLdouble position3d[6] = {1, 2, 3, 4, 5, 6};
  GLshort position2s[4] = {7, 8, 9, 10};
  GLfloat normal3f[6] = {0, 0, 1, 0, 1, 0};
  GLbyte normal3b[6] = {1, 2, 3, 4, 5, 6};
  GLubyte color4ub[8] = {1, 2, 3, 4, 5, 6, 7, 8};
  GLfloat tex2f[4] = {0.25f, 0.5f, 0.75f, 1.0f};
  GLfloat fog1f[2] = {0.5f, 0.25f};
  GLboolean edge[2] = {GL_TRUE, GL_FALSE};
  GLubyte attrib4ub[8] = {9, 10, 11, 12, 13, 14, 15, 16};
  GLushort secondary3us[6] = {1, 2, 3, 4, 5, 6};
};

struct LayoutCase {
  const char* name;
  void (*arrays)(ClientArrays& a);
  uint32_t vertexSize;
  std::vector<Aim> aims;
};

PFNGLVERTEXATTRIBPOINTERPROC attribPointer() { return proc<PFNGLVERTEXATTRIBPOINTERPROC>("glVertexAttribPointer"); }
PFNGLENABLEVERTEXATTRIBARRAYPROC enableAttrib() {
  return proc<PFNGLENABLEVERTEXATTRIBARRAYPROC>("glEnableVertexAttribArray");
}

const LayoutCase kLayoutCases[] = {
    {"position_only",
     [](ClientArrays& a) {
       glVertexPointer(2, GL_FLOAT, 0, a.position2f);
       glEnableClientState(GL_VERTEX_ARRAY);
     },
     8,
     {{kVertexPointer, 0, 8}}},
    {"normal_first_then_position",
     [](ClientArrays& a) {
       glVertexPointer(3, GL_FLOAT, 0, a.position3f);
       glNormalPointer(GL_FLOAT, 0, a.normal3f);
       glEnableClientState(GL_VERTEX_ARRAY);
       glEnableClientState(GL_NORMAL_ARRAY);
     },
     24,
     {{kNormalPointer, 0, 12}, {kVertexPointer, 12, 12}}},
    {"a_double_position_starts_at_a_multiple_of_8",
     [](ClientArrays& a) {
       glVertexPointer(3, GL_DOUBLE, 0, a.position3d);
       glColorPointer(4, GL_UNSIGNED_BYTE, 0, a.color4ub);
       glTexCoordPointer(2, GL_FLOAT, 0, a.tex2f);
       glEnableClientState(GL_VERTEX_ARRAY);
       glEnableClientState(GL_COLOR_ARRAY);
       glEnableClientState(GL_TEXTURE_COORD_ARRAY);
     },
     40,
     {{kColorPointer, 0, 4}, {kTexCoordPointer, 4, 8}, {kVertexPointer, 16, 24}}},
    {"edge_flag_byte_after_the_texture_units",
     [](ClientArrays& a) {
       glVertexPointer(2, GL_SHORT, 0, a.position2s);
       glEdgeFlagPointer(0, a.edge);
       proc<PFNGLFOGCOORDPOINTERPROC>("glFogCoordPointer")(GL_FLOAT, 0, a.fog1f);
       glNormalPointer(GL_BYTE, 0, a.normal3b);
       glEnableClientState(GL_VERTEX_ARRAY);
       glEnableClientState(GL_EDGE_FLAG_ARRAY);
       glEnableClientState(GL_FOG_COORDINATE_ARRAY);
       glEnableClientState(GL_NORMAL_ARRAY);
     },
     16,
     {{kNormalPointer, 0, 3}, {kFogCoordPointer, 4, 4}, {kEdgeFlagPointer, 8, 1}, {kVertexPointer, 12, 4}}},
    {"texture_unit_1_is_framed_by_client_active_texture",
     [](ClientArrays& a) {
       glVertexPointer(2, GL_FLOAT, 0, a.position2f);
       proc<PFNGLCLIENTACTIVETEXTUREARBPROC>("glClientActiveTexture")(GL_TEXTURE1);
       glTexCoordPointer(2, GL_FLOAT, 0, a.tex2f);
       glEnableClientState(GL_TEXTURE_COORD_ARRAY);
       proc<PFNGLCLIENTACTIVETEXTUREARBPROC>("glClientActiveTexture")(GL_TEXTURE0);
       glEnableClientState(GL_VERTEX_ARRAY);
     },
     16,
     {{kClientActiveTexture, 0x84C1, 0}, {kTexCoordPointer, 0, 8}, {kClientActiveTexture, 0x84C0, 0},
      {kVertexPointer, 8, 8}}},
    {"generic_attribute_0_is_the_position_and_goes_last",
     [](ClientArrays& a) {
       attribPointer()(1, 4, GL_UNSIGNED_BYTE, GL_TRUE, 0, a.attrib4ub);
       attribPointer()(0, 3, GL_FLOAT, GL_FALSE, 0, a.position3f);
       proc<PFNGLSECONDARYCOLORPOINTERPROC>("glSecondaryColorPointer")(3, GL_UNSIGNED_SHORT, 0, a.secondary3us);
       enableAttrib()(1);
       enableAttrib()(0);
       glEnableClientState(GL_SECONDARY_COLOR_ARRAY);
     },
     24,
     {{kSecondaryColorPointer, 0, 6}, {kVertexAttribPointer, 8, 4}, {kVertexAttribPointer, 12, 12}}},
};

class LayoutTest : public ArrayCopyTest, public ::testing::WithParamInterface<LayoutCase> {};

// Two vertices drawn: the aiming packets, the draw of the copy from 0, the
// restoring packets with the program's own pointers and strides; the copy
// holds both elements at their places.
TEST_P(LayoutTest, TheVerticesAreCopiedAndTheArraysAimedAtTheCopyAndBack) {
  const LayoutCase& c = GetParam();
  ASSERT_TRUE(attribPointer() && enableAttrib());
  ClientArrays arrays;
  c.arrays(arrays);
  uint8_t* at = cursor();
  uint8_t* payload = payloadCursor();
  glDrawArrays(GL_POINTS, 0, 2);
  EXPECT_EQ(queue()->idle, zticd::kMtqBusy) << "no wait";
  EXPECT_EQ(payloadCursor(), payload + 2 * c.vertexSize);
  std::vector<const uint8_t*> restored;
  uint8_t* p = at;
  for (const Aim& aim : c.aims) {
    ASSERT_EQ(mtqGet<uint16_t>(p, 0), aim.opcode);
    if (aim.opcode == kClientActiveTexture) {
      EXPECT_EQ(mtqGet<GLenum>(p, 4), aim.value);
    } else {
      const PointerFields f = fieldsOf(aim.opcode);
      EXPECT_EQ(mtqGet<GLsizei>(p, f.stride), static_cast<GLsizei>(c.vertexSize)) << aim.opcode;
      EXPECT_EQ(mtqGet<const uint8_t*>(p, f.pointer), payload + aim.value) << aim.opcode;
    }
    p += mtqGet<uint16_t>(p, 2);
  }
  ASSERT_EQ(mtqGet<uint16_t>(p, 0), kDrawArrays);
  EXPECT_EQ(mtqGet<uint16_t>(p, 2), 24);
  EXPECT_EQ(mtqGet<uint16_t>(p, 4), 0) << "mustFree";
  EXPECT_EQ(mtqGet<uint16_t>(p, 6), GL_POINTS);
  EXPECT_EQ(mtqGet<GLint>(p, 8), 0);
  EXPECT_EQ(mtqGet<GLsizei>(p, 12), 2);
  EXPECT_EQ(mtqGet<const uint8_t*>(p, 16), payload);
  p += 24;
  for (const Aim& aim : c.aims) {
    ASSERT_EQ(mtqGet<uint16_t>(p, 0), aim.opcode);
    if (aim.opcode != kClientActiveTexture) {
      const PointerFields f = fieldsOf(aim.opcode);
      EXPECT_EQ(mtqGet<GLsizei>(p, f.stride), 0) << "the program's stride";
      const uint8_t* from = mtqGet<const uint8_t*>(p, f.pointer);
      for (uint32_t k = 0; k < 2; ++k)
        EXPECT_EQ(std::memcmp(payload + k * c.vertexSize + aim.value, from + k * aim.bytes, aim.bytes), 0)
            << "element " << k << " of opcode " << aim.opcode;
    }
    p += mtqGet<uint16_t>(p, 2);
  }
  EXPECT_EQ(p, cursor()) << "nothing else queued";
}

INSTANTIATE_TEST_SUITE_P(Cases, LayoutTest, ::testing::ValuesIn(kLayoutCases),
                         [](const ::testing::TestParamInfo<LayoutCase>& info) { return std::string(info.param.name); });

// A copied element draw: six indices become six copied vertices drawn from
// 0; the program clears its arrays at once and the quad keeps its colours;
// the GL reports the program's pointer and stride afterwards.
TEST_F(ArrayCopyTest, AnElementDrawFromClientArraysIsCopiedAndDrawnAsArrays) {
  windowSpace();
  GLfloat triangles[12] = {10, 10, 40, 10, 25, 40, 60, 10, 90, 10, 75, 40};
  GLubyte colors[24] = {255, 0, 0, 255, 255, 0, 0, 255, 255, 0, 0, 255,
                        0, 0, 255, 255, 0, 0, 255, 255, 0, 0, 255, 255};
  GLubyte indices[6] = {3, 4, 5, 0, 1, 2};
  glVertexPointer(2, GL_FLOAT, 0, triangles);
  glColorPointer(4, GL_UNSIGNED_BYTE, 0, colors);
  glEnableClientState(GL_VERTEX_ARRAY);
  glEnableClientState(GL_COLOR_ARRAY);
  uint8_t* at = cursor();
  uint8_t* payload = payloadCursor();
  glDrawElements(GL_TRIANGLES, 6, GL_UNSIGNED_BYTE, indices);
  EXPECT_EQ(queue()->idle, zticd::kMtqBusy) << "no wait";
  // Colour 0..4, position 4..12, 16 bytes a vertex.
  EXPECT_EQ(payloadCursor(), payload + 6 * 16);
  uint8_t* draw = at + 24 + 24;
  ASSERT_EQ(mtqGet<uint16_t>(draw, 0), kDrawArrays);
  EXPECT_EQ(mtqGet<GLint>(draw, 8), 0);
  EXPECT_EQ(mtqGet<GLsizei>(draw, 12), 6);
  GLfloat fourth[2];
  std::memcpy(fourth, payload + 3 * 16 + 4, sizeof fourth);  // index 0
  EXPECT_EQ(fourth[0], 10.0f);
  EXPECT_EQ(fourth[1], 10.0f);
  EXPECT_EQ(mtqGet<uint32_t>(payload, 0), 0xFFFF0000u) << "index 3's colour first";
  std::memset(triangles, 0, sizeof triangles);
  std::memset(colors, 0, sizeof colors);
  std::memset(indices, 0, sizeof indices);
  EXPECT_EQ(pixel(25, 20), (std::vector<unsigned char>{0xFF, 0x00, 0x00, 0xFF}));
  EXPECT_EQ(pixel(75, 20), (std::vector<unsigned char>{0x00, 0x00, 0xFF, 0xFF}));
  GLvoid* pointer = nullptr;
  glGetPointerv(GL_VERTEX_ARRAY_POINTER, &pointer);
  EXPECT_EQ(pointer, static_cast<GLvoid*>(triangles));
  GLint stride = -1;
  glGetIntegerv(GL_VERTEX_ARRAY_STRIDE, &stride);
  EXPECT_EQ(stride, 0);
  // Client arrays with an element buffer bound: in place, and the caller
  // waits.
  auto genBuffers = proc<PFNGLGENBUFFERSPROC>("glGenBuffers");
  auto bindBuffer = proc<PFNGLBINDBUFFERPROC>("glBindBuffer");
  auto bufferData = proc<PFNGLBUFFERDATAPROC>("glBufferData");
  ASSERT_TRUE(genBuffers && bindBuffer && bufferData);
  const GLubyte bufferIndices[3] = {0, 1, 2};
  GLuint b = 0;
  genBuffers(1, &b);
  bindBuffer(GL_ELEMENT_ARRAY_BUFFER, b);
  bufferData(GL_ELEMENT_ARRAY_BUFFER, sizeof bufferIndices, bufferIndices, GL_STATIC_DRAW);
  const GLfloat triangle[6] = {100, 100, 140, 100, 120, 140};
  glVertexPointer(2, GL_FLOAT, 0, triangle);
  glDisableClientState(GL_COLOR_ARRAY);
  glColor3f(0.0f, 1.0f, 0.0f);
  glDrawElements(GL_TRIANGLES, 3, GL_UNSIGNED_BYTE, nullptr);
  EXPECT_EQ(queue()->idle, zticd::kMtqIdle) << "the caller waited";
  EXPECT_EQ(pixel(120, 110), (std::vector<unsigned char>{0x00, 0xFF, 0x00, 0xFF}));
}

// A copy larger than the payload buffer (2 MB) comes from the heap: the
// draw packet says so (mustFree 1) and its decoder frees it.
TEST_F(ArrayCopyTest, ACopyBeyondThePayloadBufferComesFromTheHeap) {
  windowSpace();
  // 99,999 empty triangles, then one that covers (150, 80).
  std::vector<GLfloat> points(2 * 300000, 0.0f);
  const GLfloat last[6] = {50, 50, 250, 50, 150, 150};
  std::copy(last, last + 6, points.end() - 6);
  glColor3f(1.0f, 1.0f, 1.0f);
  glVertexPointer(2, GL_FLOAT, 0, points.data());
  glEnableClientState(GL_VERTEX_ARRAY);
  uint8_t* payload = payloadCursor();
  uint8_t* at = cursor();
  glDrawArrays(GL_TRIANGLES, 0, 300000);
  EXPECT_EQ(payloadCursor(), payload) << "the payload buffer was not used";
  uint8_t* draw = at + 24;
  ASSERT_EQ(mtqGet<uint16_t>(draw, 0), kDrawArrays);
  EXPECT_EQ(mtqGet<uint16_t>(draw, 4), 1) << "mustFree";
  EXPECT_EQ(mtqGet<GLsizei>(draw, 12), 300000);
  std::fill(points.begin(), points.end(), 0.0f);
  EXPECT_EQ(pixel(150, 80), (std::vector<unsigned char>{0xFF, 0xFF, 0xFF, 0xFF}));
}

// A buffer bound to GL_ARRAY_BUFFER while the arrays are client arrays: the
// copy is aimed at with no buffer bound, and the binding comes back.
TEST_F(ArrayCopyTest, ABoundArrayBufferIsSetAsideAroundTheCopiedDraw) {
  auto genBuffers = proc<PFNGLGENBUFFERSPROC>("glGenBuffers");
  auto bindBuffer = proc<PFNGLBINDBUFFERPROC>("glBindBuffer");
  ASSERT_TRUE(genBuffers && bindBuffer);
  windowSpace();
  GLfloat triangle[6] = {50, 50, 250, 50, 150, 150};
  glColor3f(0.0f, 1.0f, 0.0f);
  glVertexPointer(2, GL_FLOAT, 0, triangle);
  glEnableClientState(GL_VERTEX_ARRAY);
  GLuint b = 0;
  genBuffers(1, &b);
  bindBuffer(GL_ARRAY_BUFFER, b);
  uint8_t* at = cursor();
  glDrawArrays(GL_TRIANGLES, 0, 3);
  // glBindBuffer (482) to 0, aim, draw, restore, glBindBuffer back.
  EXPECT_EQ(mtqGet<uint16_t>(at, 0), 482);
  EXPECT_EQ(mtqGet<GLuint>(at, 8), 0u);
  EXPECT_EQ(mtqGet<uint16_t>(at + 16, 0), kVertexPointer);
  EXPECT_EQ(mtqGet<uint16_t>(at + 40, 0), kDrawArrays);
  EXPECT_EQ(mtqGet<uint16_t>(at + 64, 0), kVertexPointer);
  EXPECT_EQ(mtqGet<uint16_t>(at + 88, 0), 482);
  EXPECT_EQ(mtqGet<GLuint>(at + 88, 8), b);
  EXPECT_EQ(cursor(), at + 104);
  std::memset(triangle, 0, sizeof triangle);
  EXPECT_EQ(pixel(150, 80), (std::vector<unsigned char>{0x00, 0xFF, 0x00, 0xFF}));
  GLint binding = 0;
  glGetIntegerv(GL_ARRAY_BUFFER_BINDING, &binding);
  EXPECT_EQ(static_cast<GLuint>(binding), b);
}

// glArrayElement from client arrays: immediate-mode packets of the
// elements' values on the calling thread, nothing else.
TEST_F(ArrayCopyTest, ArrayElementsTravelAsImmediateModeCalls) {
  windowSpace();
  GLfloat triangle[6] = {50, 50, 250, 50, 150, 150};
  GLubyte colors[12] = {0, 0, 255, 255, 0, 0, 255, 255, 0, 0, 255, 255};
  glVertexPointer(2, GL_FLOAT, 0, triangle);
  glColorPointer(4, GL_UNSIGNED_BYTE, 0, colors);
  glEnableClientState(GL_VERTEX_ARRAY);
  glEnableClientState(GL_COLOR_ARRAY);
  glBegin(GL_TRIANGLES);
  uint8_t* at = cursor();
  glArrayElement(1);
  // glColor4ubv (45, 8 bytes), then glVertex2fv (138, 16 bytes).
  EXPECT_EQ(mtqGet<uint16_t>(at, 0), 45);
  EXPECT_EQ(mtqGet<uint16_t>(at, 2), 8);
  EXPECT_EQ(mtqGet<uint32_t>(at, 4), 0xFFFF0000u);
  EXPECT_EQ(mtqGet<uint16_t>(at + 8, 0), 138);
  EXPECT_EQ(mtqGet<uint16_t>(at + 8, 2), 16);
  EXPECT_EQ(mtqGet<GLfloat>(at + 8, 4), 250.0f);
  EXPECT_EQ(mtqGet<GLfloat>(at + 8, 8), 50.0f);
  EXPECT_EQ(cursor(), at + 24);
  glArrayElement(0);
  glArrayElement(2);
  glEnd();
  EXPECT_EQ(queue()->idle, zticd::kMtqBusy) << "no wait";
  std::memset(triangle, 0, sizeof triangle);
  EXPECT_EQ(pixel(150, 80), (std::vector<unsigned char>{0x00, 0x00, 0xFF, 0xFF}));
  // No array enabled: nothing is queued.
  glDisableClientState(GL_VERTEX_ARRAY);
  glDisableClientState(GL_COLOR_ARRAY);
  at = cursor();
  glArrayElement(0);
  EXPECT_EQ(cursor(), at);
  // Generic attribute 0 of normalised unsigned bytes, size 4, beside
  // attribute 1 of floats: glVertexAttrib4fv (578, 24 bytes) on 1, then
  // glVertexAttrib4Nubv (571) on 0 last.
  ASSERT_TRUE(attribPointer() && enableAttrib());
  const GLubyte attrib0[8] = {1, 2, 3, 4, 5, 6, 7, 8};
  const GLfloat attrib1[8] = {0.5f, 1.5f, 2.5f, 3.5f, 4.5f, 5.5f, 6.5f, 7.5f};
  attribPointer()(0, 4, GL_UNSIGNED_BYTE, GL_TRUE, 0, attrib0);
  attribPointer()(1, 4, GL_FLOAT, GL_FALSE, 0, attrib1);
  enableAttrib()(0);
  enableAttrib()(1);
  at = cursor();
  glArrayElement(1);
  EXPECT_EQ(mtqGet<uint16_t>(at, 0), 578);
  EXPECT_EQ(mtqGet<uint16_t>(at, 2), 24);
  EXPECT_EQ(mtqGet<GLuint>(at, 4), 1u);
  EXPECT_EQ(mtqGet<GLfloat>(at, 8), 4.5f);
  EXPECT_EQ(mtqGet<GLfloat>(at, 20), 7.5f);
  const uint8_t* last = at + mtqGet<uint16_t>(at, 2);
  EXPECT_EQ(mtqGet<uint16_t>(last, 0), 571);
  EXPECT_EQ(mtqGet<uint16_t>(last, 2), 16);
  EXPECT_EQ(mtqGet<GLuint>(last, 4), 0u);
  EXPECT_EQ(mtqGet<uint32_t>(last, 8), 0x08070605u);
  EXPECT_EQ(cursor(), last + 16);
}

// Arrays a copy cannot carry keep the draw in place: the colour-index
// array, an integer attribute, a vertex array beside generic attribute 0,
// a half-float colour.
struct InPlaceCase {
  const char* name;
  void (*arrays)(const GLfloat* position);
};

const InPlaceCase kInPlaceCases[] = {
    {"colour_index_array",
     [](const GLfloat*) {
       static const GLfloat index[3] = {1, 2, 3};
       glIndexPointer(GL_FLOAT, 0, index);
       glEnableClientState(GL_INDEX_ARRAY);
     }},
    {"integer_attribute",
     [](const GLfloat*) {
       static const GLint values[12] = {};
       proc<PFNGLVERTEXATTRIBIPOINTERPROC>("glVertexAttribIPointer")(2, 4, GL_INT, 0, values);
       enableAttrib()(2);
     }},
    {"vertex_array_beside_attribute_0",
     [](const GLfloat* position) {
       attribPointer()(0, 2, GL_FLOAT, GL_FALSE, 0, position);
       enableAttrib()(0);
     }},
    {"half_float_colour",
     [](const GLfloat*) {
       static const GLushort halves[12] = {};
       glColorPointer(4, GL_HALF_FLOAT, 0, halves);
       glEnableClientState(GL_COLOR_ARRAY);
     }},
    // The GL refuses size 5 and keeps the array it had; the shadow cannot
    // tell what the GL holds.
    {"refused_vertex_size_5", [](const GLfloat* position) { glVertexPointer(5, GL_FLOAT, 0, position); }},
    // A colour array in a buffer object beside the client positions.
    {"colour_from_a_buffer",
     [](const GLfloat*) {
       static const GLubyte colours[12] = {};
       auto genBuffers = proc<PFNGLGENBUFFERSPROC>("glGenBuffers");
       auto bindBuffer = proc<PFNGLBINDBUFFERPROC>("glBindBuffer");
       auto bufferData = proc<PFNGLBUFFERDATAPROC>("glBufferData");
       GLuint b = 0;
       genBuffers(1, &b);
       bindBuffer(GL_ARRAY_BUFFER, b);
       bufferData(GL_ARRAY_BUFFER, sizeof colours, colours, GL_STATIC_DRAW);
       glColorPointer(4, GL_UNSIGNED_BYTE, 0, nullptr);
       glEnableClientState(GL_COLOR_ARRAY);
       bindBuffer(GL_ARRAY_BUFFER, 0);
     }},
};

class InPlaceTest : public ArrayCopyTest, public ::testing::WithParamInterface<InPlaceCase> {};

TEST_P(InPlaceTest, TheDrawWaits) {
  ASSERT_TRUE(attribPointer() && enableAttrib());
  const GLfloat position[6] = {50, 50, 250, 50, 150, 150};
  glVertexPointer(2, GL_FLOAT, 0, position);
  glEnableClientState(GL_VERTEX_ARRAY);
  GetParam().arrays(position);
  glGetError();
  glDrawArrays(GL_TRIANGLES, 0, 3);
  EXPECT_EQ(queue()->idle, zticd::kMtqIdle) << "the draw waited";
  glBegin(GL_POINTS);
  glArrayElement(1);
  EXPECT_EQ(queue()->idle, zticd::kMtqIdle) << "the element waited";
  glEnd();
}

// glMultiDrawArrays skips the entries whose count is 0 or negative: one
// copied draw (aim, draw, restore) for the counts 3, 0 and -1.
TEST_F(ArrayCopyTest, MultiDrawArraysSkipsEmptyEntries) {
  auto multiDrawArrays = proc<PFNGLMULTIDRAWARRAYSPROC>("glMultiDrawArrays");
  ASSERT_TRUE(multiDrawArrays);
  const GLfloat position[6] = {50, 50, 250, 50, 150, 150};
  glVertexPointer(2, GL_FLOAT, 0, position);
  glEnableClientState(GL_VERTEX_ARRAY);
  const GLint first[3] = {0, 0, 0};
  const GLsizei count[3] = {3, 0, -1};
  uint8_t* at = cursor();
  multiDrawArrays(GL_TRIANGLES, first, count, 3);
  EXPECT_EQ(mtqGet<uint16_t>(at + 24, 0), kDrawArrays);
  EXPECT_EQ(mtqGet<GLsizei>(at + 24, 12), 3);
  EXPECT_EQ(cursor(), at + 72);
}

INSTANTIATE_TEST_SUITE_P(Cases, InPlaceTest, ::testing::ValuesIn(kInPlaceCases),
                         [](const ::testing::TestParamInfo<InPlaceCase>& info) { return std::string(info.param.name); });

}  // namespace
