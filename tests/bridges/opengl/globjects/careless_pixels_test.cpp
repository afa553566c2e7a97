// Careless and hostile pixel calls through the runtime on the adapter the
// process opened: reads and draws through pixel-pack and pixel-unpack
// buffers of exact and too-small sizes, colour tables at their limits,
// pixel maps and colour-index images, and row lengths shorter than the
// image.
#include "gl_state_support.h"

#include <cstring>
#include <vector>

namespace {

using GenFn = void(APIENTRY*)(GLsizei, GLuint*);
using DeleteFn = void(APIENTRY*)(GLsizei, const GLuint*);
using BindFn = void(APIENTRY*)(GLenum, GLuint);
using DataFn = void(APIENTRY*)(GLenum, GLsizeiptr, const void*, GLenum);
using GetSubDataFn = void(APIENTRY*)(GLenum, GLintptr, GLsizeiptr, void*);
using ColorTableFn = void(APIENTRY*)(GLenum, GLenum, GLsizei, GLenum, GLenum, const void*);
using GetColorTableFn = void(APIENTRY*)(GLenum, GLenum, GLenum, void*);
using GetColorTableParameterFn = void(APIENTRY*)(GLenum, GLenum, GLint*);

class CarelessPixelsTest : public GlStateTest {
 protected:
  // Depth and stencil images need both buffers in the window.
  BYTE windowStencilBits() const override { return 8; }
  void SetUp() override {
    GlStateTest::SetUp();
    gen_ = proc<GenFn>("glGenBuffers");
    del_ = proc<DeleteFn>("glDeleteBuffers");
    bind_ = proc<BindFn>("glBindBuffer");
    data_ = proc<DataFn>("glBufferData");
    getSubData_ = proc<GetSubDataFn>("glGetBufferSubData");
    ASSERT_NE(getSubData_, nullptr);
  }
  GLuint buffer(GLenum target, GLsizeiptr size, const void* bytes) {
    GLuint name = 0;
    gen_(1, &name);
    bind_(target, name);
    data_(target, size, bytes, GL_STREAM_COPY);
    return name;
  }
  std::vector<uint8_t> contents(GLenum target, size_t size) {
    std::vector<uint8_t> out(size, 0);
    getSubData_(target, 0, static_cast<GLsizeiptr>(size), out.data());
    return out;
  }
  GenFn gen_ = nullptr;
  DeleteFn del_ = nullptr;
  BindFn bind_ = nullptr;
  DataFn data_ = nullptr;
  GetSubDataFn getSubData_ = nullptr;
};

// Reads into a pixel-pack buffer: an exact size works on every kind of
// data (the bytes are those glReadPixels writes to client memory); one byte
// short is GL_INVALID_OPERATION and the buffer keeps its bytes.
TEST_F(CarelessPixelsTest, ReadsIntoAPackBufferOfExactAndShortSizes) {
  glClearColor(0.2f, 0.4f, 0.6f, 0.8f);
  glClearDepth(0.25);
  glClearStencil(0x5A);
  glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT | GL_STENCIL_BUFFER_BIT);
  struct Case {
    GLenum format, type;
    GLint alignment;
    GLsizei width, height;
    size_t bytes;     // what GL packs, rows padded to the alignment
    size_t row, stride;  // bytes of one row's pixels, and between rows
  } const cases[] = {
      {GL_RGB, GL_UNSIGNED_BYTE, 8, 5, 3, 16 * 2 + 15, 15, 16},
      {GL_RGB, GL_UNSIGNED_BYTE, 1, 5, 3, 45, 15, 15},
      {GL_RGBA, GL_UNSIGNED_BYTE, 4, 7, 2, 56, 28, 28},
      {GL_BGRA, GL_UNSIGNED_BYTE, 4, 3, 3, 36, 12, 12},
      {GL_DEPTH_COMPONENT, GL_FLOAT, 4, 4, 2, 32, 16, 16},
      {GL_DEPTH_COMPONENT, GL_UNSIGNED_SHORT, 8, 3, 2, 14, 6, 8},
      {GL_STENCIL_INDEX, GL_UNSIGNED_BYTE, 4, 6, 2, 14, 6, 8},
      {GL_STENCIL_INDEX, GL_BITMAP, 1, 16, 2, 4, 2, 2},
      {GL_RGBA, GL_FLOAT, 4, 2, 2, 64, 32, 32},
  };
  GLint stencilBits = 0;
  glGetIntegerv(GL_STENCIL_BITS, &stencilBits);
  for (const Case& c : cases) {
    if (c.format == GL_STENCIL_INDEX && stencilBits == 0) continue;
    SCOPED_TRACE(c.format);
    SCOPED_TRACE(c.type);
    SCOPED_TRACE(c.alignment);
    glPixelStorei(GL_PACK_ALIGNMENT, c.alignment);
    std::vector<uint8_t> client(c.bytes + 64, 0xEE);
    glReadPixels(0, 0, c.width, c.height, c.format, c.type, client.data());
    ASSERT_EQ(takeError(), 0u);

    const std::vector<uint8_t> marks(c.bytes, 0xC3);
    const GLuint exact = buffer(GL_PIXEL_PACK_BUFFER, static_cast<GLsizeiptr>(c.bytes), marks.data());
    glReadPixels(0, 0, c.width, c.height, c.format, c.type, nullptr);
    EXPECT_EQ(takeError(), 0u);
    const std::vector<uint8_t> packed = contents(GL_PIXEL_PACK_BUFFER, c.bytes);
    // The padding at the end of a row is not part of the image: the pack
    // buffer keeps its bytes there.
    for (size_t i = 0; i < c.bytes; ++i) {
      const bool pixel = i % c.stride < c.row;
      const uint8_t want = pixel ? client[i] : 0xC3;
      if (packed[i] != want) {
        ADD_FAILURE() << "byte " << i << ": " << int(packed[i]) << " != " << int(want);
        break;
      }
    }
    EXPECT_EQ(client[c.bytes], 0xEE);
    del_(1, &exact);

    const GLuint shortBuffer = buffer(GL_PIXEL_PACK_BUFFER, static_cast<GLsizeiptr>(c.bytes - 1), marks.data());
    glReadPixels(0, 0, c.width, c.height, c.format, c.type, nullptr);
    EXPECT_EQ(takeError(), static_cast<uint32_t>(GL_INVALID_OPERATION));
    EXPECT_EQ(contents(GL_PIXEL_PACK_BUFFER, c.bytes - 1), std::vector<uint8_t>(c.bytes - 1, 0xC3));
    del_(1, &shortBuffer);
    bind_(GL_PIXEL_PACK_BUFFER, 0);
  }
  glPixelStorei(GL_PACK_ALIGNMENT, 4);
}

// Draws from a pixel-unpack buffer leave what the same draw from client
// memory leaves; a buffer one byte short is GL_INVALID_OPERATION and draws
// nothing.
TEST_F(CarelessPixelsTest, DrawsFromAnUnpackBufferOfExactAndShortSizes) {
  struct Case {
    GLenum format, type;
    GLint alignment;
    GLsizei width, height;
    size_t bytes;
    bool bitmap;  // glBitmap instead of glDrawPixels
  } const cases[] = {
      {GL_RGB, GL_UNSIGNED_BYTE, 8, 5, 3, 47, false},     {GL_RGBA, GL_UNSIGNED_BYTE, 4, 4, 4, 64, false},
      {GL_DEPTH_COMPONENT, GL_FLOAT, 4, 3, 3, 36, false}, {GL_STENCIL_INDEX, GL_UNSIGNED_BYTE, 1, 5, 2, 10, false},
      {GL_COLOR_INDEX, GL_BITMAP, 1, 16, 2, 4, false},    {GL_NONE, GL_BITMAP, 1, 16, 3, 6, true},
  };
  const GLfloat ramp[2] = {0.0f, 1.0f};
  for (GLenum map : {GL_PIXEL_MAP_I_TO_R, GL_PIXEL_MAP_I_TO_G, GL_PIXEL_MAP_I_TO_B, GL_PIXEL_MAP_I_TO_A})
    glPixelMapfv(map, 2, ramp);
  glEnable(GL_DEPTH_TEST);
  glDepthFunc(GL_ALWAYS);
  GLint stencilBits = 0;
  glGetIntegerv(GL_STENCIL_BITS, &stencilBits);
  for (const Case& c : cases) {
    if (c.format == GL_STENCIL_INDEX && stencilBits == 0) continue;
    SCOPED_TRACE(c.format);
    SCOPED_TRACE(c.type);
    std::vector<uint8_t> bytes(c.bytes);
    for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<uint8_t>(i * 37 + 11);
    if (c.format == GL_DEPTH_COMPONENT)
      for (size_t i = 0; i < bytes.size() / 4; ++i) {
        const float d = 0.125f * static_cast<float>(i % 8);
        std::memcpy(&bytes[i * 4], &d, 4);
      }
    glPixelStorei(GL_UNPACK_ALIGNMENT, c.alignment);
    auto draw = [&](const void* p) {
      glClearColor(0, 0, 0, 0);
      glClearDepth(1.0);
      glClearStencil(0);
      glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT | GL_STENCIL_BUFFER_BIT);
      glColor4ub(200, 100, 50, 255);
      glRasterPos2i(-1, -1);  // the window's lower left corner
      if (c.bitmap)
        glBitmap(c.width, c.height, 0, 0, 0, 0, static_cast<const GLubyte*>(p));
      else
        glDrawPixels(c.width, c.height, c.format, c.type, p);
    };
    auto frame = [&] {
      std::vector<uint8_t> out(20 * 8 * 4 + 20 * 8 * 4 + 20 * 8);
      glReadPixels(0, 0, 20, 8, GL_RGBA, GL_UNSIGNED_BYTE, out.data());
      glReadPixels(0, 0, 20, 8, GL_DEPTH_COMPONENT, GL_UNSIGNED_BYTE, out.data() + 640);
      if (stencilBits) glReadPixels(0, 0, 20, 8, GL_STENCIL_INDEX, GL_UNSIGNED_BYTE, out.data() + 1280);
      return out;
    };
    const std::vector<uint8_t> nothing(c.bytes, 0);
    draw(nothing.data());
    const std::vector<uint8_t> blank = frame();
    draw(bytes.data());
    ASSERT_EQ(takeError(), 0u);
    const std::vector<uint8_t> expected = frame();
    EXPECT_NE(expected, blank);  // the client-memory draw left pixels

    const GLuint exact = buffer(GL_PIXEL_UNPACK_BUFFER, static_cast<GLsizeiptr>(c.bytes), bytes.data());
    draw(nullptr);
    EXPECT_EQ(takeError(), 0u);
    bind_(GL_PIXEL_UNPACK_BUFFER, 0);
    EXPECT_EQ(frame(), expected);
    del_(1, &exact);

    const GLuint shortBuffer = buffer(GL_PIXEL_UNPACK_BUFFER, static_cast<GLsizeiptr>(c.bytes - 1), bytes.data());
    draw(nullptr);
    EXPECT_EQ(takeError(), static_cast<uint32_t>(GL_INVALID_OPERATION));
    bind_(GL_PIXEL_UNPACK_BUFFER, 0);
    del_(1, &shortBuffer);
  }
  glDisable(GL_DEPTH_TEST);
  glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
}

// A pixel map read into a pack buffer too small for it is
// GL_INVALID_OPERATION; the largest map of GL_PIXEL_MAP_S_TO_S is accepted
// and read back whole.
TEST_F(CarelessPixelsTest, PixelMapsAtTheirLimitsAndIntoPackBuffers) {
  GLint maxTable = 0;
  glGetIntegerv(GL_MAX_PIXEL_MAP_TABLE, &maxTable);
  ASSERT_GE(maxTable, 32);
  std::vector<GLuint> values(static_cast<size_t>(maxTable));
  for (GLint i = 0; i < maxTable; ++i) values[i] = static_cast<GLuint>(maxTable - 1 - i);
  glPixelMapuiv(GL_PIXEL_MAP_S_TO_S, maxTable, values.data());
  EXPECT_EQ(takeError(), 0u);
  GLint size = 0;
  glGetIntegerv(GL_PIXEL_MAP_S_TO_S_SIZE, &size);
  EXPECT_EQ(size, maxTable);
  std::vector<GLuint> back(static_cast<size_t>(maxTable) + 1, 0xDEAD);
  glGetPixelMapuiv(GL_PIXEL_MAP_S_TO_S, back.data());
  EXPECT_EQ(back[0], static_cast<GLuint>(maxTable - 1));
  EXPECT_EQ(back[maxTable - 1], 0u);
  EXPECT_EQ(back[maxTable], 0xDEADu);

  const GLfloat ramp[4] = {0.0f, 0.25f, 0.5f, 1.0f};
  glPixelMapfv(GL_PIXEL_MAP_I_TO_R, 4, ramp);
  const GLuint small = buffer(GL_PIXEL_PACK_BUFFER, 15, nullptr);
  glGetPixelMapfv(GL_PIXEL_MAP_I_TO_R, nullptr);
  EXPECT_EQ(takeError(), static_cast<uint32_t>(GL_INVALID_OPERATION));
  del_(1, &small);
  const GLuint fits = buffer(GL_PIXEL_PACK_BUFFER, 16, nullptr);
  glGetPixelMapfv(GL_PIXEL_MAP_I_TO_R, nullptr);
  EXPECT_EQ(takeError(), 0u);
  const std::vector<uint8_t> packed = contents(GL_PIXEL_PACK_BUFFER, 16);
  EXPECT_EQ(std::memcmp(packed.data(), ramp, 16), 0);
  bind_(GL_PIXEL_PACK_BUFFER, 0);
  del_(1, &fits);
}

// Colour-index pixels drawn through the index-to-colour maps: index i of
// the image becomes the colour the maps give it.
TEST_F(CarelessPixelsTest, ColourIndexPixelsDrawThroughTheirMaps) {
  const GLfloat red[4] = {0.0f, 1.0f, 0.0f, 1.0f};
  const GLfloat green[4] = {1.0f, 0.0f, 0.0f, 1.0f};
  const GLfloat blue[4] = {0.0f, 0.0f, 1.0f, 1.0f};
  const GLfloat alpha[4] = {1.0f, 1.0f, 1.0f, 1.0f};
  glPixelMapfv(GL_PIXEL_MAP_I_TO_R, 4, red);
  glPixelMapfv(GL_PIXEL_MAP_I_TO_G, 4, green);
  glPixelMapfv(GL_PIXEL_MAP_I_TO_B, 4, blue);
  glPixelMapfv(GL_PIXEL_MAP_I_TO_A, 4, alpha);
  const GLubyte indices[4] = {0, 1, 2, 3};
  glClearColor(0, 0, 0, 0);
  glClear(GL_COLOR_BUFFER_BIT);
  glRasterPos2i(-1, -1);  // the window's lower left corner
  glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
  glDrawPixels(4, 1, GL_COLOR_INDEX, GL_UNSIGNED_BYTE, indices);
  EXPECT_EQ(takeError(), 0u);
  uint32_t row[4] = {};
  glReadPixels(0, 0, 4, 1, GL_RGBA, GL_UNSIGNED_BYTE, row);
  EXPECT_EQ(row[0], 0xFF00FF00u);
  EXPECT_EQ(row[1], 0xFF0000FFu);
  EXPECT_EQ(row[2], 0xFFFF0000u);
  EXPECT_EQ(row[3], 0xFFFFFFFFu);
  glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
}

// A pack row length shorter than the width: rows start the row length
// apart as GL defines, so each row overwrites the start of the one before,
// and nothing is written past the last row's end.
TEST_F(CarelessPixelsTest, APackRowLengthShorterThanTheWidth) {
  glEnable(GL_SCISSOR_TEST);
  for (int y = 0; y < 3; ++y)
    for (int x = 0; x < 4; ++x) {
      glScissor(150 + x, 100 + y, 1, 1);
      glClearColor(static_cast<float>(x * 40 + 10) / 255.0f, static_cast<float>(y * 60 + 20) / 255.0f, 0, 1);
      glClear(GL_COLOR_BUFFER_BIT);
    }
  glDisable(GL_SCISSOR_TEST);
  std::vector<uint32_t> plain(12, 0), shortRows(12, 0xABABABAB);
  glReadPixels(150, 100, 4, 3, GL_RGBA, GL_UNSIGNED_BYTE, plain.data());
  EXPECT_EQ(plain[5], 0xFF005032u);  // x 1, y 1: (50, 80, 0, 255)
  glPixelStorei(GL_PACK_ROW_LENGTH, 2);
  glReadPixels(150, 100, 4, 3, GL_RGBA, GL_UNSIGNED_BYTE, shortRows.data());
  glPixelStorei(GL_PACK_ROW_LENGTH, 0);
  EXPECT_EQ(takeError(), 0u);
  // Row y starts at pixel 2y: rows 0 and 1 keep their first two pixels.
  const std::vector<uint32_t> expected = {plain[0], plain[1], plain[4], plain[5],    plain[8],    plain[9],
                                          plain[10], plain[11], 0xABABABAB, 0xABABABAB, 0xABABABAB, 0xABABABAB};
  EXPECT_EQ(shortRows, expected);
}

// Colour tables: a table of 8192 float entries (the largest that fits)
// reads only its own data and reads back what it was given; a proxy and
// then a real table of other sizes both work.
TEST_F(CarelessPixelsTest, ColourTablesAtTheirLimits) {
  auto colorTable = proc<ColorTableFn>("glColorTable");
  auto getColorTable = proc<GetColorTableFn>("glGetColorTable");
  auto getParameter = proc<GetColorTableParameterFn>("glGetColorTableParameteriv");
  ASSERT_NE(colorTable, nullptr);
  ASSERT_NE(getColorTable, nullptr);
  ASSERT_NE(getParameter, nullptr);

  std::vector<GLfloat> big(8192 * 4, 0.5f);
  colorTable(GL_COLOR_TABLE, GL_RGBA, 8192, GL_RGBA, GL_FLOAT, big.data());
  EXPECT_EQ(takeError(), 0u);
  std::vector<GLfloat> back(8192 * 4 + 4, -1.0f);
  getColorTable(GL_COLOR_TABLE, GL_RGBA, GL_FLOAT, back.data());
  EXPECT_EQ(back[0], 0.5f);
  EXPECT_EQ(back[8192 * 4 - 1], 0.5f);
  EXPECT_EQ(back[8192 * 4], -1.0f);
  colorTable(GL_COLOR_TABLE, GL_RGBA, 8193, GL_RGBA, GL_FLOAT, big.data());
  EXPECT_EQ(takeError(), static_cast<uint32_t>(GL_INVALID_VALUE));  // not a power of two

  colorTable(GL_PROXY_COLOR_TABLE, GL_RGBA8, 64, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
  GLint width = -1;
  getParameter(GL_PROXY_COLOR_TABLE, GL_COLOR_TABLE_WIDTH, &width);
  EXPECT_EQ(width, 64);
  std::vector<GLubyte> rgba(32 * 4, 9);
  colorTable(GL_COLOR_TABLE, GL_RGBA8, 32, GL_RGBA, GL_UNSIGNED_BYTE, rgba.data());
  getParameter(GL_COLOR_TABLE, GL_COLOR_TABLE_WIDTH, &width);
  EXPECT_EQ(width, 32);
  EXPECT_EQ(takeError(), 0u);
}

}  // namespace
