// The pixel calls that take a pointer, with a pixel buffer bound, through
// the runtime on the adapter the process opened: the pointer is an offset
// into the buffer, the range the store state gives must lie inside the
// buffer's store and the buffer must not be mapped (GL_INVALID_OPERATION,
// nothing read or written), and what a call reads or writes there is what
// it reads or writes in client memory. Without a buffer a null pointer is
// refused without a crash, and the packed reads write no byte past the
// program's buffer.
#include "gl_state_support.h"

#include <cstring>
#include <functional>
#include <memory>
#include <vector>

namespace {

using GenFn = void(APIENTRY*)(GLsizei, GLuint*);
using DeleteFn = void(APIENTRY*)(GLsizei, const GLuint*);
using BindFn = void(APIENTRY*)(GLenum, GLuint);
using DataFn = void(APIENTRY*)(GLenum, GLsizeiptr, const void*, GLenum);
using GetSubDataFn = void(APIENTRY*)(GLenum, GLintptr, GLsizeiptr, void*);
using MapFn = void*(APIENTRY*)(GLenum, GLenum);
using UnmapFn = GLboolean(APIENTRY*)(GLenum);
using ColorTableFn = void(APIENTRY*)(GLenum, GLenum, GLsizei, GLenum, GLenum, const void*);
using GetColorTableFn = void(APIENTRY*)(GLenum, GLenum, GLenum, void*);
using Filter2DFn = void(APIENTRY*)(GLenum, GLenum, GLsizei, GLsizei, GLenum, GLenum, const void*);
using GetFilterFn = void(APIENTRY*)(GLenum, GLenum, GLenum, void*);
using SeparableFn = void(APIENTRY*)(GLenum, GLenum, GLsizei, GLsizei, GLenum, GLenum, const void*, const void*);
using GetSeparableFn = void(APIENTRY*)(GLenum, GLenum, GLenum, void*, void*, void*);
using HistogramFn = void(APIENTRY*)(GLenum, GLsizei, GLenum, GLboolean);
using GetHistogramFn = void(APIENTRY*)(GLenum, GLboolean, GLenum, GLenum, void*);
using MinmaxFn = void(APIENTRY*)(GLenum, GLenum, GLboolean);

constexpr GLsizeiptr kBufferBytes = 256;

const void* at(uintptr_t offset) { return reinterpret_cast<const void*>(offset); }
void* atOut(uintptr_t offset) { return reinterpret_cast<void*>(offset); }

class PixelBufferOffsetsTest : public GlStateTest {
 protected:
  void SetUp() override {
    GlStateTest::SetUp();
    genBuffers = proc<GenFn>("glGenBuffers");
    deleteBuffers = proc<DeleteFn>("glDeleteBuffers");
    bindBuffer = proc<BindFn>("glBindBuffer");
    bufferData = proc<DataFn>("glBufferData");
    getBufferSubData = proc<GetSubDataFn>("glGetBufferSubData");
    mapBuffer = proc<MapFn>("glMapBuffer");
    unmapBuffer = proc<UnmapFn>("glUnmapBuffer");
    colorTable = proc<ColorTableFn>("glColorTable");
    getColorTable = proc<GetColorTableFn>("glGetColorTable");
    filter2D = proc<Filter2DFn>("glConvolutionFilter2D");
    getFilter = proc<GetFilterFn>("glGetConvolutionFilter");
    separable = proc<SeparableFn>("glSeparableFilter2D");
    getSeparable = proc<GetSeparableFn>("glGetSeparableFilter");
    histogram = proc<HistogramFn>("glHistogram");
    getHistogram = proc<GetHistogramFn>("glGetHistogram");
    minmax = proc<MinmaxFn>("glMinmax");
    getMinmax = proc<GetHistogramFn>("glGetMinmax");
    genBuffers(1, &buffer_);
  }
  void TearDown() override {
    if (deleteBuffers && buffer_) deleteBuffers(1, &buffer_);
    GlStateTest::TearDown();
  }
  // The buffer bound at target with kBufferBytes of `fill`, then bytes at
  // offset.
  void fillBuffer(GLenum target, uint8_t fill, const std::vector<uint8_t>& bytes = {}, size_t offset = 0) {
    std::vector<uint8_t> all(kBufferBytes, fill);
    if (!bytes.empty()) std::memcpy(all.data() + offset, bytes.data(), bytes.size());
    bindBuffer(target, buffer_);
    bufferData(target, kBufferBytes, all.data(), GL_STATIC_DRAW);
  }
  std::vector<uint8_t> bufferBytes(GLenum target) {
    std::vector<uint8_t> all(kBufferBytes, 0);
    bindBuffer(target, buffer_);
    getBufferSubData(target, 0, kBufferBytes, all.data());
    return all;
  }

 public:
  GenFn genBuffers = nullptr;
  DeleteFn deleteBuffers = nullptr;
  BindFn bindBuffer = nullptr;
  DataFn bufferData = nullptr;
  GetSubDataFn getBufferSubData = nullptr;
  MapFn mapBuffer = nullptr;
  UnmapFn unmapBuffer = nullptr;
  ColorTableFn colorTable = nullptr;
  GetColorTableFn getColorTable = nullptr;
  Filter2DFn filter2D = nullptr;
  GetFilterFn getFilter = nullptr;
  SeparableFn separable = nullptr;
  GetSeparableFn getSeparable = nullptr;
  HistogramFn histogram = nullptr;
  GetHistogramFn getHistogram = nullptr;
  MinmaxFn minmax = nullptr;
  GetHistogramFn getMinmax = nullptr;
  GLuint buffer_ = 0;
};

// A call that reads its image from the pointer (an unpack call), and what
// it set, read back into client memory.
struct UnpackCase {
  const char* name;
  int64_t bytes;  // the range the default store state gives
  std::function<void(PixelBufferOffsetsTest*, const void* image)> call;
  std::function<std::vector<uint8_t>(PixelBufferOffsetsTest*)> state;
};

std::vector<uint8_t> asBytes(const void* p, size_t n) {
  const auto* b = static_cast<const uint8_t*>(p);
  return std::vector<uint8_t>(b, b + n);
}

const UnpackCase kUnpackCases[] = {
    {"glPixelMapfv", 16,
     [](PixelBufferOffsetsTest*, const void* image) {
       glPixelMapfv(GL_PIXEL_MAP_R_TO_R, 4, static_cast<const GLfloat*>(image));
     },
     [](PixelBufferOffsetsTest*) {
       GLint size = 0;
       glGetIntegerv(GL_PIXEL_MAP_R_TO_R_SIZE, &size);
       std::vector<GLfloat> values(static_cast<size_t>(size) + 1, -1.0f);
       glGetPixelMapfv(GL_PIXEL_MAP_R_TO_R, values.data());
       return asBytes(values.data(), values.size() * sizeof(GLfloat));
     }},
    {"glPixelMapusv", 8,
     [](PixelBufferOffsetsTest*, const void* image) {
       glPixelMapusv(GL_PIXEL_MAP_I_TO_I, 4, static_cast<const GLushort*>(image));
     },
     [](PixelBufferOffsetsTest*) {
       GLushort values[33] = {};
       glGetPixelMapusv(GL_PIXEL_MAP_I_TO_I, values);
       return asBytes(values, sizeof values);
     }},
    {"glPolygonStipple", 128,
     [](PixelBufferOffsetsTest*, const void* image) { glPolygonStipple(static_cast<const GLubyte*>(image)); },
     [](PixelBufferOffsetsTest*) {
       GLubyte mask[128] = {};
       glGetPolygonStipple(mask);
       return asBytes(mask, sizeof mask);
     }},
    {"glColorTable", 32,
     [](PixelBufferOffsetsTest* t, const void* image) {
       t->colorTable(GL_COLOR_TABLE, GL_RGBA8, 8, GL_RGBA, GL_UNSIGNED_BYTE, image);
     },
     [](PixelBufferOffsetsTest* t) {
       GLubyte table[32] = {};
       t->getColorTable(GL_COLOR_TABLE, GL_RGBA, GL_UNSIGNED_BYTE, table);
       return asBytes(table, sizeof table);
     }},
    {"glConvolutionFilter2D", 36,
     [](PixelBufferOffsetsTest* t, const void* image) {
       t->filter2D(GL_CONVOLUTION_2D, GL_RGBA, 3, 3, GL_RGBA, GL_UNSIGNED_BYTE, image);
     },
     [](PixelBufferOffsetsTest* t) {
       GLfloat filter[36] = {};
       t->getFilter(GL_CONVOLUTION_2D, GL_RGBA, GL_FLOAT, filter);
       return asBytes(filter, sizeof filter);
     }},
    {"glSeparableFilter2D", 12,
     [](PixelBufferOffsetsTest* t, const void* image) {
       // The column filter reads the same range as the row filter.
       t->separable(GL_SEPARABLE_2D, GL_RGBA, 3, 3, GL_RGBA, GL_UNSIGNED_BYTE, image, image);
     },
     [](PixelBufferOffsetsTest* t) {
       GLfloat row[12] = {}, column[12] = {};
       t->getSeparable(GL_SEPARABLE_2D, GL_RGBA, GL_FLOAT, row, column, nullptr);
       std::vector<uint8_t> bytes = asBytes(row, sizeof row);
       const std::vector<uint8_t> more = asBytes(column, sizeof column);
       bytes.insert(bytes.end(), more.begin(), more.end());
       return bytes;
     }},
};

class UnpackOffsets : public PixelBufferOffsetsTest, public ::testing::WithParamInterface<UnpackCase> {};

TEST_P(UnpackOffsets, ReadTheBufferRangeOrAreRefusedWithNothingChanged) {
  const UnpackCase& c = GetParam();
  std::vector<uint8_t> image(static_cast<size_t>(c.bytes));
  for (size_t i = 0; i < image.size(); ++i) image[i] = static_cast<uint8_t>(0x31 + 7 * i);
  // The pattern from client memory: what the buffer must give.
  c.call(this, image.data());
  ASSERT_EQ(takeError(), 0u);
  const std::vector<uint8_t> fromClient = c.state(this);
  const std::vector<uint8_t> zeros(image.size(), 0);
  c.call(this, zeros.data());
  ASSERT_EQ(takeError(), 0u);
  const std::vector<uint8_t> before = c.state(this);
  ASSERT_NE(before, fromClient);

  // Refused: one byte past the store, an offset past it, a mapped buffer.
  const uintptr_t last = static_cast<uintptr_t>(kBufferBytes - c.bytes);
  fillBuffer(GL_PIXEL_UNPACK_BUFFER, 0x5A, image, last);
  for (uintptr_t offset : {last + 1, uintptr_t{kBufferBytes}, uintptr_t{0x7FFFFFFF}}) {
    SCOPED_TRACE(offset);
    c.call(this, at(offset));
    EXPECT_EQ(takeError(), static_cast<uint32_t>(GL_INVALID_OPERATION));
    bindBuffer(GL_PIXEL_UNPACK_BUFFER, 0);
    EXPECT_EQ(c.state(this), before);
    bindBuffer(GL_PIXEL_UNPACK_BUFFER, buffer_);
  }
  ASSERT_NE(mapBuffer(GL_PIXEL_UNPACK_BUFFER, GL_READ_ONLY), nullptr);
  c.call(this, at(last));
  EXPECT_EQ(takeError(), static_cast<uint32_t>(GL_INVALID_OPERATION));
  unmapBuffer(GL_PIXEL_UNPACK_BUFFER);
  bindBuffer(GL_PIXEL_UNPACK_BUFFER, 0);
  EXPECT_EQ(c.state(this), before);

  // Accepted at the last offset that fits: the buffer's bytes, as from
  // client memory.
  bindBuffer(GL_PIXEL_UNPACK_BUFFER, buffer_);
  c.call(this, at(last));
  EXPECT_EQ(takeError(), 0u);
  bindBuffer(GL_PIXEL_UNPACK_BUFFER, 0);
  EXPECT_EQ(c.state(this), fromClient);
}

INSTANTIATE_TEST_SUITE_P(Calls, UnpackOffsets, ::testing::ValuesIn(kUnpackCases),
                         [](const ::testing::TestParamInfo<UnpackCase>& i) { return std::string(i.param.name + 2); });

// A call that writes its image at the pointer (a pack call), after the
// state it reads was set.
struct PackCase {
  const char* name;
  int64_t bytes;  // the range the default store state gives
  std::function<void(PixelBufferOffsetsTest*)> setUp;
  std::function<void(PixelBufferOffsetsTest*, void* image)> call;
};

const GLubyte kEntries[36] = {10, 20,  30,  40,  50,  60,  70,  80,  90,  100, 110, 120,
                              130, 140, 150, 160, 170, 180, 190, 200, 210, 220, 230, 240,
                              250, 5,   15,  25,  35,  45,  55,  65,  75,  85,  95,  105};

const PackCase kPackCases[] = {
    {"glGetPixelMapfv", 16,
     [](PixelBufferOffsetsTest*) {
       const GLfloat values[4] = {0.25f, 0.5f, 0.75f, 1.0f};
       glPixelMapfv(GL_PIXEL_MAP_G_TO_G, 4, values);
     },
     [](PixelBufferOffsetsTest*, void* image) { glGetPixelMapfv(GL_PIXEL_MAP_G_TO_G, static_cast<GLfloat*>(image)); }},
    {"glGetPixelMapuiv", 16,
     [](PixelBufferOffsetsTest*) {
       const GLuint values[4] = {3, 1, 4, 1};
       glPixelMapuiv(GL_PIXEL_MAP_S_TO_S, 4, values);
     },
     [](PixelBufferOffsetsTest*, void* image) { glGetPixelMapuiv(GL_PIXEL_MAP_S_TO_S, static_cast<GLuint*>(image)); }},
    {"glGetPolygonStipple", 128,
     [](PixelBufferOffsetsTest*) {
       GLubyte mask[128];
       for (int i = 0; i < 128; ++i) mask[i] = static_cast<GLubyte>(i * 5 + 1);
       glPolygonStipple(mask);
     },
     [](PixelBufferOffsetsTest*, void* image) { glGetPolygonStipple(static_cast<GLubyte*>(image)); }},
    {"glGetColorTable", 32,
     [](PixelBufferOffsetsTest* t) { t->colorTable(GL_COLOR_TABLE, GL_RGBA8, 8, GL_RGBA, GL_UNSIGNED_BYTE, kEntries); },
     [](PixelBufferOffsetsTest* t, void* image) { t->getColorTable(GL_COLOR_TABLE, GL_RGBA, GL_UNSIGNED_BYTE, image); }},
    {"glGetConvolutionFilter", 36,
     [](PixelBufferOffsetsTest* t) {
       t->filter2D(GL_CONVOLUTION_2D, GL_RGBA, 3, 3, GL_RGBA, GL_UNSIGNED_BYTE, kEntries);
     },
     [](PixelBufferOffsetsTest* t, void* image) { t->getFilter(GL_CONVOLUTION_2D, GL_RGBA, GL_UNSIGNED_BYTE, image); }},
    {"glGetSeparableFilter", 12,
     [](PixelBufferOffsetsTest* t) {
       t->separable(GL_SEPARABLE_2D, GL_RGBA, 3, 3, GL_RGBA, GL_UNSIGNED_BYTE, kEntries, kEntries + 12);
     },
     [](PixelBufferOffsetsTest* t, void* image) {
       // The column goes to the same range: it is what the range holds after.
       t->getSeparable(GL_SEPARABLE_2D, GL_RGBA, GL_UNSIGNED_BYTE, image, image, nullptr);
     }},
    {"glGetHistogram", 32,
     [](PixelBufferOffsetsTest* t) {
       t->histogram(GL_HISTOGRAM, 8, GL_RGBA8, GL_FALSE);
       glEnable(GL_HISTOGRAM);
       glDrawPixels(2, 2, GL_RGBA, GL_UNSIGNED_BYTE, kEntries);
       glDisable(GL_HISTOGRAM);
     },
     [](PixelBufferOffsetsTest* t, void* image) {
       t->getHistogram(GL_HISTOGRAM, GL_FALSE, GL_RGBA, GL_UNSIGNED_BYTE, image);
     }},
    {"glGetMinmax", 8,
     [](PixelBufferOffsetsTest* t) {
       t->minmax(GL_MINMAX, GL_RGBA8, GL_FALSE);
       glEnable(GL_MINMAX);
       glDrawPixels(2, 2, GL_RGBA, GL_UNSIGNED_BYTE, kEntries);
       glDisable(GL_MINMAX);
     },
     [](PixelBufferOffsetsTest* t, void* image) { t->getMinmax(GL_MINMAX, GL_FALSE, GL_RGBA, GL_UNSIGNED_BYTE, image); }},
};

class PackOffsets : public PixelBufferOffsetsTest, public ::testing::WithParamInterface<PackCase> {};

TEST_P(PackOffsets, WriteTheBufferRangeOrAreRefusedWithTheBufferUnchanged) {
  const PackCase& c = GetParam();
  c.setUp(this);
  ASSERT_EQ(takeError(), 0u);
  // What the call writes into client memory, with a guard byte behind.
  std::vector<uint8_t> client(static_cast<size_t>(c.bytes) + 1, 0xEE);
  c.call(this, client.data());
  ASSERT_EQ(takeError(), 0u);
  EXPECT_EQ(client.back(), 0xEE) << "one byte past the image";
  client.pop_back();

  const uintptr_t last = static_cast<uintptr_t>(kBufferBytes - c.bytes);
  fillBuffer(GL_PIXEL_PACK_BUFFER, 0xC3);
  const std::vector<uint8_t> untouched = bufferBytes(GL_PIXEL_PACK_BUFFER);
  for (uintptr_t offset : {last + 1, uintptr_t{kBufferBytes}, uintptr_t{0x7FFFFFFF}}) {
    SCOPED_TRACE(offset);
    c.call(this, atOut(offset));
    EXPECT_EQ(takeError(), static_cast<uint32_t>(GL_INVALID_OPERATION));
    EXPECT_EQ(bufferBytes(GL_PIXEL_PACK_BUFFER), untouched);
  }
  ASSERT_NE(mapBuffer(GL_PIXEL_PACK_BUFFER, GL_WRITE_ONLY), nullptr);
  c.call(this, atOut(0));
  EXPECT_EQ(takeError(), static_cast<uint32_t>(GL_INVALID_OPERATION));
  unmapBuffer(GL_PIXEL_PACK_BUFFER);
  EXPECT_EQ(bufferBytes(GL_PIXEL_PACK_BUFFER), untouched);

  // Accepted at the last offset that fits: the client image there, the
  // rest of the buffer as it was.
  c.call(this, atOut(last));
  EXPECT_EQ(takeError(), 0u);
  std::vector<uint8_t> expected = untouched;
  std::memcpy(expected.data() + last, client.data(), client.size());
  EXPECT_EQ(bufferBytes(GL_PIXEL_PACK_BUFFER), expected);
  bindBuffer(GL_PIXEL_PACK_BUFFER, 0);
}

INSTANTIATE_TEST_SUITE_P(Calls, PackOffsets, ::testing::ValuesIn(kPackCases),
                         [](const ::testing::TestParamInfo<PackCase>& i) { return std::string(i.param.name + 2); });

// The range follows the store state: rows of a longer row length and
// skipped rows count, and a range that would wrap in 64 bits is refused.
TEST_F(PixelBufferOffsetsTest, TheRangeFollowsTheStoreState) {
  struct Case {
    GLint rowLength, skipRows, alignment;
    uintptr_t offset;
    uint32_t error;
  } const cases[] = {
      {0, 0, 4, 128, 0},                      // 128 bytes of stipple fit from 128
      {0, 0, 4, 129, GL_INVALID_OPERATION},   // one byte past
      {64, 0, 4, 0, 0},                       // 8-byte rows: 31 x 8 + 4 = 252 bytes
      {64, 1, 4, 0, GL_INVALID_OPERATION},    // one row more: 260 bytes
      {40, 0, 8, 0, 0},                       // 5 bytes a row, aligned to 8: 31 x 8 + 4
      {1 << 30, 1 << 30, 4, 0, GL_INVALID_OPERATION},
      {0x7FFFFFFF, 0x7FFFFFFF, 8, 0, GL_INVALID_OPERATION},
  };
  fillBuffer(GL_PIXEL_UNPACK_BUFFER, 0xFF);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.rowLength);
    glPixelStorei(GL_UNPACK_ROW_LENGTH, c.rowLength);
    glPixelStorei(GL_UNPACK_SKIP_ROWS, c.skipRows);
    glPixelStorei(GL_UNPACK_ALIGNMENT, c.alignment);
    glPolygonStipple(static_cast<const GLubyte*>(at(c.offset)));
    EXPECT_EQ(takeError(), c.error);
  }
  glPixelStorei(GL_UNPACK_ROW_LENGTH, 0);
  glPixelStorei(GL_UNPACK_SKIP_ROWS, 0);
  glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
  bindBuffer(GL_PIXEL_UNPACK_BUFFER, 0);
}

// Without a pixel buffer a null image is refused without a crash: nothing
// is read or written and no state changes.
TEST_F(PixelBufferOffsetsTest, ANullImageWithoutABufferIsRefused) {
  GLubyte defaultStipple[128];
  std::memset(defaultStipple, 0xFF, sizeof defaultStipple);  // all ones
  GLubyte mask[128] = {};
  struct Case {
    const char* name;
    std::function<void(PixelBufferOffsetsTest*)> call;
  } const cases[] = {
      {"glPolygonStipple", [](PixelBufferOffsetsTest*) { glPolygonStipple(nullptr); }},
      {"glGetPolygonStipple", [](PixelBufferOffsetsTest*) { glGetPolygonStipple(nullptr); }},
      {"glPixelMapfv", [](PixelBufferOffsetsTest*) { glPixelMapfv(GL_PIXEL_MAP_R_TO_R, 4, nullptr); }},
      {"glGetPixelMapfv", [](PixelBufferOffsetsTest*) { glGetPixelMapfv(GL_PIXEL_MAP_R_TO_R, nullptr); }},
      {"glColorTable",
       [](PixelBufferOffsetsTest* t) { t->colorTable(GL_COLOR_TABLE, GL_RGBA8, 8, GL_RGBA, GL_UNSIGNED_BYTE, nullptr); }},
      {"glGetColorTable", [](PixelBufferOffsetsTest* t) { t->getColorTable(GL_COLOR_TABLE, GL_RGBA, GL_UNSIGNED_BYTE, nullptr); }},
      {"glReadPixels", [](PixelBufferOffsetsTest*) { glReadPixels(0, 0, 4, 4, GL_RGBA, GL_UNSIGNED_BYTE, nullptr); }},
      {"glDrawPixels", [](PixelBufferOffsetsTest*) { glDrawPixels(4, 4, GL_RGBA, GL_UNSIGNED_BYTE, nullptr); }},
      {"glBitmap", [](PixelBufferOffsetsTest*) { glBitmap(8, 8, 0, 0, 1, 1, nullptr); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    c.call(this);
    glFinish();
    EXPECT_EQ(takeError(), 0u);
  }
  glGetPolygonStipple(mask);
  EXPECT_EQ(std::memcmp(mask, defaultStipple, sizeof mask), 0);
  GLint size = 0;
  glGetIntegerv(GL_PIXEL_MAP_R_TO_R_SIZE, &size);
  EXPECT_EQ(size, 1);
}

// Reads whose packed size is below four bytes a pixel write no byte past
// a buffer of exactly the size GL's pack rules give; the histogram's counts
// cannot be packed into packed types and are refused before anything is
// written.
TEST_F(PixelBufferOffsetsTest, PackedReadsWriteNoBytePastTheProgramsBuffer) {
  histogram(GL_HISTOGRAM, 8, GL_RGB8, GL_FALSE);
  ASSERT_EQ(takeError(), 0u);
  struct Case {
    const char* name;
    size_t bytes;  // exactly what the pack rules give (alignment 1)
    uint32_t error;
    std::function<void(PixelBufferOffsetsTest*, void*)> call;
  } const cases[] = {
      {"glGetHistogram GL_RGB GL_UNSIGNED_SHORT_5_6_5", 16, GL_INVALID_OPERATION,
       [](PixelBufferOffsetsTest* t, void* out) {
         t->getHistogram(GL_HISTOGRAM, GL_FALSE, GL_RGB, GL_UNSIGNED_SHORT_5_6_5, out);
       }},
      {"glGetHistogram GL_RGB GL_UNSIGNED_BYTE_3_3_2", 8, GL_INVALID_OPERATION,
       [](PixelBufferOffsetsTest* t, void* out) {
         t->getHistogram(GL_HISTOGRAM, GL_FALSE, GL_RGB, GL_UNSIGNED_BYTE_3_3_2, out);
       }},
  };
  glPixelStorei(GL_PACK_ALIGNMENT, 1);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // An allocation of exactly that size: the sanitizer sees any byte past.
    std::unique_ptr<uint8_t[]> out(new uint8_t[c.bytes]);
    std::memset(out.get(), 0xA5, c.bytes);
    c.call(this, out.get());
    glFinish();
    EXPECT_EQ(takeError(), c.error);
    if (c.error != 0) EXPECT_EQ(out[0], 0xA5) << "nothing written";
  }
  glPixelStorei(GL_PACK_ALIGNMENT, 4);
}

// Stencil reads on a window with a stencil buffer, into a buffer of exactly
// the bytes the pack rules give: 1 bit a pixel for GL_BITMAP.
TEST_F(PixelBufferOffsetsTest, StencilReadsWriteNoBytePastTheProgramsBuffer) {
  WNDCLASSA wc = {};
  wc.lpfnWndProc = DefWindowProcA;
  wc.lpszClassName = "ZtStencilRead";
  RegisterClassA(&wc);
  HWND window = CreateWindowExA(0, wc.lpszClassName, wc.lpszClassName, WS_OVERLAPPEDWINDOW | WS_VISIBLE, 0, 0, 64,
                                32, nullptr, nullptr, nullptr, nullptr);
  ASSERT_NE(window, nullptr);
  HDC hdc = GetDC(window);
  PIXELFORMATDESCRIPTOR request = {};
  request.nSize = sizeof request;
  request.nVersion = 1;
  request.dwFlags = PFD_DRAW_TO_WINDOW | PFD_SUPPORT_OPENGL | PFD_DOUBLEBUFFER;
  request.iPixelType = PFD_TYPE_RGBA;
  request.cColorBits = 32;
  request.cDepthBits = 24;
  request.cStencilBits = 8;
  const int format = ChoosePixelFormat(hdc, &request);
  ASSERT_GT(format, 0);
  ASSERT_TRUE(SetPixelFormat(hdc, format, &request));
  HGLRC context = wglCreateContext(hdc);
  ASSERT_NE(context, nullptr);
  ASSERT_TRUE(wglMakeCurrent(hdc, context));
  GLint stencilBits = 0;
  glGetIntegerv(GL_STENCIL_BITS, &stencilBits);
  EXPECT_GT(stencilBits, 0);
  glClearStencil(0x5);
  glClear(GL_STENCIL_BUFFER_BIT);
  glPixelStorei(GL_PACK_ALIGNMENT, 1);
  struct Case {
    GLsizei width, height;
    GLenum type;
    size_t bytes;
  } const cases[] = {
      {16, 2, GL_BITMAP, 4},
      {3, 3, GL_BITMAP, 3},
      {9, 1, GL_BITMAP, 2},
      {3, 3, GL_UNSIGNED_BYTE, 9},
      {5, 1, GL_UNSIGNED_SHORT, 10},
  };
  // The stencil values as bytes: a bitmap holds their low bits, first
  // pixel in the high bit.
  uint8_t values[16 * 3] = {};
  glReadPixels(0, 0, 16, 3, GL_STENCIL_INDEX, GL_UNSIGNED_BYTE, values);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.width);
    std::unique_ptr<uint8_t[]> out(new uint8_t[c.bytes]);
    std::memset(out.get(), 0, c.bytes);
    glReadPixels(0, 0, c.width, c.height, GL_STENCIL_INDEX, c.type, out.get());
    glFinish();
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
    if (c.type != GL_BITMAP) continue;
    const size_t rowBytes = (static_cast<size_t>(c.width) + 7) / 8;
    for (GLsizei y = 0; y < c.height; ++y)
      for (GLsizei x = 0; x < c.width; ++x)
        EXPECT_EQ((out[y * rowBytes + x / 8] >> (7 - x % 8)) & 1, values[y * 16 + x] & 1) << x << "," << y;
  }
  wglMakeCurrent(hdc_, context_);
  wglDeleteContext(context);
  ReleaseDC(window, hdc);
  DestroyWindow(window);
}

}  // namespace
