// Client images compiled into display lists through the driver's GL entry
// stubs: bitmaps, the polygon stipple, pixel rectangles, colour tables and
// filters are copied tightly packed under the unpack state of compile time,
// read back exactly as stored when the list runs, and argument errors become
// error nodes or are raised at once as the commands' rules say.
#include <gtest/gtest.h>

#include <vector>

#include "bridges/opengl/dlist/dl_code_words.h"
#include "bridges/opengl/immediate/immediate_test_support.h"
#include "dlist/dl_execute.h"
#include "dlist/dl_lists.h"
#include "dlist/dl_playback.h"
#include "glcore/name_table.h"

namespace zticd_test {
namespace {

using namespace zticd;

constexpr size_t kPtr = sizeof(void*);

class DlSaveImagesTest : public ImmediateTest {
 protected:
  void SetUp() override {
    ImmediateTest::SetUp();
    gc_ = current();
    ASSERT_NE(gc_, nullptr);
    gc_->errorLatch = 0;
  }
  const uint8_t* code(GLuint name) { return dlLookupList(gc_->names[kNamesLists], name)->code; }
  static std::vector<uint8_t> bytes(const uint8_t* at, size_t n) { return std::vector<uint8_t>(at, at + n); }
  static std::vector<uint32_t> words(const uint8_t* at, int n) {
    std::vector<uint32_t> v;
    for (int i = 0; i < n; ++i) v.push_back(dlCodeWord(at + 4 * i));
    return v;
  }
  // Compiles one command into list 1 and answers its threaded code.
  template <typename F>
  const uint8_t* compile(F command, GLenum mode = GL_COMPILE) {
    zticd::glNewList(1, mode);
    command();
    zticd::glEndList();
    return code(1);
  }
  GlContext* gc_ = nullptr;
};

TEST_F(DlSaveImagesTest, NodesHoldTheCommandsFieldsAndThePackedImageSize) {
  const uint8_t image[64] = {0xA5, 0x5A, 0xFF, 0x0F, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12,
                             13, 14, 15, 16, 17, 18, 19, 20, 21, 22, 23, 24};
  zticd::glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
  struct Case {
    const char* what;
    void (*record)(const uint8_t*);
    uint16_t opcode;
    std::vector<uint32_t> fields;  // the payload words before the image
    uint32_t imageBytes;           // the image area, a multiple of 4
  };
  const float x = 1.5f;
  uint32_t xb;
  std::memcpy(&xb, &x, 4);
  const Case cases[] = {
      {"bitmap 10 x 3", [](const uint8_t* p) { zticd::glBitmap(10, 3, 1.5f, 0, 0, 0, p); }, 10,
       {10, 3, xb, 0, 0, 0, 8}, 8},
      {"draw pixels 3 x 2 RGB", [](const uint8_t* p) { zticd::glDrawPixels(3, 2, GL_RGB, GL_UNSIGNED_BYTE, p); }, 108,
       {3, 2, GL_RGB, GL_UNSIGNED_BYTE, 20}, 20},
      {"draw pixels 5-6-5", [](const uint8_t* p) { zticd::glDrawPixels(3, 1, GL_RGB, GL_UNSIGNED_SHORT_5_6_5, p); },
       108, {3, 1, GL_RGB, GL_UNSIGNED_SHORT_5_6_5, 8}, 8},
      {"draw pixels depth-stencil",
       [](const uint8_t* p) { zticd::glDrawPixels(2, 1, GL_DEPTH_STENCIL, GL_UNSIGNED_INT_24_8, p); }, 108,
       {2, 1, GL_DEPTH_STENCIL, GL_UNSIGNED_INT_24_8, 8}, 8},
      {"colour table", [](const uint8_t* p) { zticd::glColorTable(GL_COLOR_TABLE, GL_RGBA, 2, GL_RGB, GL_UNSIGNED_BYTE, p); },
       138, {GL_COLOR_TABLE, GL_RGBA, 2, GL_RGB, GL_UNSIGNED_BYTE, 8}, 8},
      {"colour sub-table",
       [](const uint8_t* p) { zticd::glColorSubTable(GL_COLOR_TABLE, 1, 3, GL_LUMINANCE, GL_UNSIGNED_BYTE, p); }, 142,
       {GL_COLOR_TABLE, 1, 3, GL_LUMINANCE, GL_UNSIGNED_BYTE, 4}, 4},
      {"convolution 1D",
       [](const uint8_t* p) { zticd::glConvolutionFilter1D(GL_CONVOLUTION_1D, GL_RGB, 3, GL_RGB, GL_UNSIGNED_BYTE, p); },
       144, {GL_CONVOLUTION_1D, GL_RGB, 3, GL_RGB, GL_UNSIGNED_BYTE, 12}, 12},
      {"convolution 1D of width 0",
       [](const uint8_t* p) { zticd::glConvolutionFilter1D(GL_CONVOLUTION_1D, GL_RGB, 0, GL_RGB, GL_UNSIGNED_BYTE, p); },
       144, {GL_CONVOLUTION_1D, GL_RGB, 0, GL_RGB, GL_UNSIGNED_BYTE, 0}, 0},
      {"convolution 2D",
       [](const uint8_t* p) {
         zticd::glConvolutionFilter2D(GL_CONVOLUTION_2D, GL_LUMINANCE, 3, 3, GL_LUMINANCE, GL_UNSIGNED_BYTE, p);
       },
       145, {GL_CONVOLUTION_2D, GL_LUMINANCE, 3, 3, GL_LUMINANCE, GL_UNSIGNED_BYTE}, 12},
      {"copy colour table", [](const uint8_t*) { zticd::glCopyColorTable(GL_COLOR_TABLE, GL_RGB, 4, 5, 8); }, 141,
       {GL_COLOR_TABLE, GL_RGB, 4, 5, 8}, 0},
      {"copy colour sub-table", [](const uint8_t*) { zticd::glCopyColorSubTable(GL_COLOR_TABLE, 2, 4, 5, 8); }, 143,
       {GL_COLOR_TABLE, 2, 4, 5, 8}, 0},
      {"copy convolution 1D",
       [](const uint8_t*) { zticd::glCopyConvolutionFilter1D(GL_CONVOLUTION_1D, GL_RGB, 1, 2, 3); }, 148,
       {GL_CONVOLUTION_1D, GL_RGB, 1, 2, 3}, 0},
      {"copy convolution 2D",
       [](const uint8_t*) { zticd::glCopyConvolutionFilter2D(GL_CONVOLUTION_2D, GL_RGB, 1, 2, 3, 4); }, 149,
       {GL_CONVOLUTION_2D, GL_RGB, 1, 2, 3, 4}, 0},
      {"histogram", [](const uint8_t*) { zticd::glHistogram(GL_HISTOGRAM, 16, GL_RGB, GL_TRUE); }, 151,
       {GL_HISTOGRAM, 16, GL_RGB, 1}, 0},
      {"minmax", [](const uint8_t*) { zticd::glMinmax(GL_MINMAX, GL_RGB, GL_FALSE); }, 152, {GL_MINMAX, GL_RGB, 0}, 0},
      {"reset histogram", [](const uint8_t*) { zticd::glResetHistogram(GL_HISTOGRAM); }, 153, {GL_HISTOGRAM}, 0},
      {"reset minmax", [](const uint8_t*) { zticd::glResetMinmax(GL_MINMAX); }, 154, {GL_MINMAX}, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const uint8_t* p = compile([&] { c.record(image); });
    EXPECT_EQ(gc_->errorLatch, 0u);
    EXPECT_EQ(dlCodePointer(p), dlExecuteTable[c.opcode]);
    const int n = static_cast<int>(c.fields.size());
    EXPECT_EQ(words(p + kPtr, n), c.fields);
    const size_t payload = 4u * c.fields.size() + (c.opcode == 145 ? 8 : c.opcode == 144 ? 4 : 0) + c.imageBytes;
    EXPECT_EQ(dlCodePointer(p + kPtr + payload), dlTerminator()) << "the next node follows the image area";
  }
}

TEST_F(DlSaveImagesTest, ImagesAreCopiedPackedUnderTheUnpackStateOfCompileTime) {
  // A 3 x 2 RGB image with rows of 12 bytes (alignment 4, row length 4) and
  // one skipped pixel: the node holds the 18 bytes of the 3 x 2 pixels.
  std::vector<uint8_t> client(32);
  for (size_t i = 0; i < client.size(); ++i) client[i] = static_cast<uint8_t>(i);
  zticd::glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
  zticd::glPixelStorei(GL_UNPACK_ROW_LENGTH, 4);
  zticd::glPixelStorei(GL_UNPACK_SKIP_PIXELS, 1);
  const uint8_t* p = compile([&] { zticd::glDrawPixels(3, 2, GL_RGB, GL_UNSIGNED_BYTE, client.data()); });
  EXPECT_EQ(dlCodeWord(p + kPtr + 16), 20u);
  EXPECT_EQ(bytes(p + kPtr + 20, 20),
            (std::vector<uint8_t>{3, 4, 5, 6, 7, 8, 9, 10, 11, 15, 16, 17, 18, 19, 20, 21, 22, 23, 0, 0}));

  // Byte swapping reverses each 16-bit packed pixel; it is one element.
  zticd::glPixelStorei(GL_UNPACK_ROW_LENGTH, 0);
  zticd::glPixelStorei(GL_UNPACK_SKIP_PIXELS, 0);
  zticd::glPixelStorei(GL_UNPACK_SWAP_BYTES, GL_TRUE);
  const uint16_t rgb565[2] = {0x1234, 0xABCD};
  p = compile([&] { zticd::glDrawPixels(2, 1, GL_RGB, GL_UNSIGNED_SHORT_5_6_5, rgb565); });
  EXPECT_EQ(dlCodeWord(p + kPtr + 16), 4u);
  EXPECT_EQ(bytes(p + kPtr + 20, 4), (std::vector<uint8_t>{0x12, 0x34, 0xAB, 0xCD}));
  zticd::glPixelStorei(GL_UNPACK_SWAP_BYTES, GL_FALSE);

  // A bitmap read least significant bit first is stored top bit first.
  zticd::glPixelStorei(GL_UNPACK_LSB_FIRST, GL_TRUE);
  zticd::glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
  const uint8_t bits[2] = {0x01, 0x03};
  p = compile([&] { zticd::glBitmap(8, 2, 0, 0, 0, 0, bits); });
  EXPECT_EQ(bytes(p + kPtr + 28, 4), (std::vector<uint8_t>{0x80, 0xC0, 0, 0}));

  // The separable filter's column of 5 RGB entries is read contiguously
  // whatever the alignment: 15 bytes in an area of 16.
  zticd::glPixelStorei(GL_UNPACK_LSB_FIRST, GL_FALSE);
  zticd::glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
  p = compile([&] {
    zticd::glSeparableFilter2D(GL_SEPARABLE_2D, GL_RGB, 2, 5, GL_RGB, GL_UNSIGNED_BYTE, client.data(),
                               client.data() + 8);
  });
  EXPECT_EQ(words(p + kPtr, 6),
            (std::vector<uint32_t>{GL_SEPARABLE_2D, GL_RGB, 2, 5, GL_RGB, GL_UNSIGNED_BYTE}));
  EXPECT_EQ(bytes(p + kPtr + 40, 8), (std::vector<uint8_t>{0, 1, 2, 3, 4, 5, 0, 0}));
  EXPECT_EQ(bytes(p + kPtr + 48, 16),
            (std::vector<uint8_t>{8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 20, 21, 22, 0}));
  EXPECT_EQ(dlCodePointer(p + kPtr + 64), dlTerminator());
  EXPECT_EQ(gc_->errorLatch, 0u);
}

TEST_F(DlSaveImagesTest, ArgumentErrorsAreErrorNodesOrRaisedAtOnce) {
  const uint8_t image[64] = {};
  struct Case {
    const char* what;
    void (*record)(const uint8_t*);
    GLenum atCompile;  // raised at compile time, nothing recorded
    int node;          // else the error node's opcode
  };
  const Case cases[] = {
      {"negative bitmap", [](const uint8_t* p) { zticd::glBitmap(-1, 2, 0, 0, 0, 0, p); }, 0, 1},
      {"negative draw", [](const uint8_t* p) { zticd::glDrawPixels(-1, 4, GL_RGB, GL_UNSIGNED_BYTE, p); }, 0, 1},
      {"draw format", [](const uint8_t* p) { zticd::glDrawPixels(1, 1, GL_TEXTURE_2D, GL_UNSIGNED_BYTE, p); }, 0, 2},
      {"draw type", [](const uint8_t* p) { zticd::glDrawPixels(1, 1, GL_RGB, GL_HALF_FLOAT, p); }, 0, 2},
      {"draw bitmap RGB", [](const uint8_t* p) { zticd::glDrawPixels(1, 1, GL_RGB, GL_BITMAP, p); }, 0, 2},
      {"draw 4-4-4-4 RGB",
       [](const uint8_t* p) { zticd::glDrawPixels(1, 1, GL_RGB, GL_UNSIGNED_SHORT_4_4_4_4, p); }, GL_INVALID_OPERATION,
       0},
      {"filter depth format",
       [](const uint8_t* p) {
         zticd::glConvolutionFilter1D(GL_CONVOLUTION_1D, GL_RGB, 1, GL_DEPTH_COMPONENT, GL_FLOAT, p);
       },
       0, 2},
      {"filter 24-8",
       [](const uint8_t* p) {
         zticd::glConvolutionFilter1D(GL_CONVOLUTION_1D, GL_RGB, 1, GL_RGBA, GL_UNSIGNED_INT_24_8, p);
       },
       0, 2},
      {"filter 3-3-2 RGBA",
       [](const uint8_t* p) {
         zticd::glConvolutionFilter2D(GL_CONVOLUTION_2D, GL_RGB, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE_3_3_2, p);
       },
       GL_INVALID_OPERATION, 0},
      {"negative separable",
       [](const uint8_t* p) { zticd::glSeparableFilter2D(GL_SEPARABLE_2D, GL_RGB, 1, -1, GL_RGB, GL_FLOAT, p, p); },
       0, 1},
      {"colour table target",
       [](const uint8_t* p) { zticd::glColorTable(GL_TEXTURE_3D, GL_RGBA, 2, GL_RGBA, GL_UNSIGNED_BYTE, p); }, 0, 2},
      {"colour table width 3 (a value verdict)",
       [](const uint8_t* p) { zticd::glColorTable(GL_COLOR_TABLE, GL_RGBA, 3, GL_RGBA, GL_UNSIGNED_BYTE, p); }, 0, 2},
      {"sub-table below the texture targets",
       [](const uint8_t* p) { zticd::glColorSubTable(GL_LIGHT0, 0, 1, GL_RGBA, GL_UNSIGNED_BYTE, p); }, 0, 2},
      {"reset histogram of minmax", [](const uint8_t*) { zticd::glResetHistogram(GL_MINMAX); }, 0, 2},
      {"reset minmax of histogram", [](const uint8_t*) { zticd::glResetMinmax(GL_HISTOGRAM); }, 0, 2},
      {"minmax of histogram", [](const uint8_t*) { zticd::glMinmax(GL_HISTOGRAM, GL_RGB, GL_FALSE); }, 0, 2},
  };
  const GLenum nodeError[3] = {0, GL_INVALID_VALUE, GL_INVALID_ENUM};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const uint8_t* p = compile([&] { c.record(image); });
    EXPECT_EQ(gc_->errorLatch, c.atCompile);
    gc_->errorLatch = 0;
    if (c.atCompile) {
      EXPECT_EQ(p, nullptr) << "nothing is recorded";
      zticd::glCallList(1);
      EXPECT_EQ(gc_->errorLatch, 0u);
      continue;
    }
    EXPECT_EQ(dlCodePointer(p), dlExecuteTable[c.node]);
    EXPECT_EQ(dlCodePointer(p + kPtr), dlTerminator()) << "the error node stands in for the command";
    zticd::glCallList(1);
    EXPECT_EQ(gc_->errorLatch, nodeError[c.node]);
    gc_->errorLatch = 0;
  }
}

TEST_F(DlSaveImagesTest, ReplayHandsTheStoredImageBackWhateverTheUnpackStateIsThen) {
  // The stipple compiled least significant bit first comes back as the
  // pattern; the colour table compiled with alignment 8 likewise.
  uint8_t stipple[128];
  for (int i = 0; i < 128; ++i) stipple[i] = static_cast<uint8_t>(i * 7);
  zticd::glPixelStorei(GL_UNPACK_LSB_FIRST, GL_TRUE);
  std::vector<uint8_t> table = {10, 20, 30, 40, 50, 60, 70, 80};
  zticd::glNewList(1, GL_COMPILE);
  zticd::glPolygonStipple(stipple);
  zticd::glPixelStorei(GL_UNPACK_ALIGNMENT, 8);
  zticd::glColorTable(GL_COLOR_TABLE, GL_RGBA, 2, GL_RGBA, GL_UNSIGNED_BYTE, table.data());
  zticd::glConvolutionFilter1D(GL_CONVOLUTION_1D, GL_LUMINANCE, 3, GL_LUMINANCE, GL_UNSIGNED_BYTE, table.data() + 2);
  zticd::glEndList();
  table.assign(8, 0);
  std::memset(stipple, 0, sizeof stipple);
  zticd::glPixelStorei(GL_UNPACK_LSB_FIRST, GL_FALSE);
  zticd::glPixelStorei(GL_UNPACK_ALIGNMENT, 2);
  zticd::glPixelStorei(GL_UNPACK_SKIP_PIXELS, 1);
  zticd::glCallList(1);
  EXPECT_EQ(gc_->errorLatch, 0u);
  zticd::glPixelStorei(GL_PACK_ALIGNMENT, 1);
  uint8_t back[128] = {};
  zticd::glGetPolygonStipple(back);
  for (int i = 0; i < 128; ++i) {
    uint8_t v = static_cast<uint8_t>(i * 7), r = 0;
    for (int b = 0; b < 8; ++b) r = static_cast<uint8_t>(r | ((v >> b) & 1) << (7 - b));
    ASSERT_EQ(back[i], r) << "byte " << i;
  }
  uint8_t entries[8] = {};
  zticd::glGetColorTable(GL_COLOR_TABLE, GL_RGBA, GL_UNSIGNED_BYTE, entries);
  EXPECT_EQ(std::vector<uint8_t>(entries, entries + 8), (std::vector<uint8_t>{10, 20, 30, 40, 50, 60, 70, 80}));
  uint8_t filter[3] = {};
  zticd::glGetConvolutionFilter(GL_CONVOLUTION_1D, GL_LUMINANCE, GL_UNSIGNED_BYTE, filter);
  EXPECT_EQ(std::vector<uint8_t>(filter, filter + 3), (std::vector<uint8_t>{30, 40, 50}));
  EXPECT_EQ(gc_->errorLatch, 0u);
}

TEST_F(DlSaveImagesTest, ProxiesRunAtOnceAndCompileAndExecuteRunsOnceBeforeRecording) {
  const uint8_t table[8] = {1, 2, 3, 4, 5, 6, 7, 8};
  const uint8_t* p = compile([&] {
    zticd::glColorTable(GL_PROXY_COLOR_TABLE, GL_RGBA, 4, GL_RGBA, GL_UNSIGNED_BYTE, table);
    zticd::glHistogram(GL_PROXY_HISTOGRAM, 32, GL_RGB, GL_FALSE);
  });
  EXPECT_EQ(p, nullptr) << "proxy targets add no node";
  GLint width = 0;
  zticd::glGetColorTableParameteriv(GL_PROXY_COLOR_TABLE, GL_COLOR_TABLE_WIDTH, &width);
  EXPECT_EQ(width, 4);
  zticd::glGetHistogramParameteriv(GL_PROXY_HISTOGRAM, GL_HISTOGRAM_WIDTH, &width);
  EXPECT_EQ(width, 32);

  // A sub-table in compile-and-execute mode updates the entries at once.
  zticd::glColorTable(GL_COLOR_TABLE, GL_RGBA, 2, GL_RGBA, GL_UNSIGNED_BYTE, table);
  const uint8_t one[4] = {90, 91, 92, 93};
  p = compile([&] { zticd::glColorSubTable(GL_COLOR_TABLE, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, one); },
              GL_COMPILE_AND_EXECUTE);
  EXPECT_EQ(dlCodePointer(p), dlExecuteTable[142]);
  uint8_t entries[8] = {};
  zticd::glPixelStorei(GL_PACK_ALIGNMENT, 1);
  zticd::glGetColorTable(GL_COLOR_TABLE, GL_RGBA, GL_UNSIGNED_BYTE, entries);
  EXPECT_EQ(std::vector<uint8_t>(entries, entries + 8), (std::vector<uint8_t>{1, 2, 3, 4, 90, 91, 92, 93}));
  EXPECT_EQ(gc_->errorLatch, 0u);
}

TEST_F(DlSaveImagesTest, AnEmptyBitmapStillMovesTheRasterPosition) {
  zticd::glRasterPos2f(0, 0);
  const uint8_t* p = compile([] { zticd::glBitmap(0, 0, 0, 0, 5, 0, nullptr); });
  EXPECT_EQ(dlCodePointer(p), dlExecuteTable[10]);
  EXPECT_EQ(dlCodeWord(p + kPtr + 24), 0u) << "no image";
  EXPECT_EQ(dlCodePointer(p + kPtr + 28), dlTerminator());
  GLfloat before[4] = {}, after[4] = {};
  zticd::glGetFloatv(GL_CURRENT_RASTER_POSITION, before);
  zticd::glCallList(1);
  zticd::glGetFloatv(GL_CURRENT_RASTER_POSITION, after);
  EXPECT_EQ(after[0], before[0] + 5);
  EXPECT_EQ(after[1], before[1]);
}


TEST_F(DlSaveImagesTest, EachReplayGivesTheImmediateCommandItsFieldsAndTheNextNodeRuns) {
  // Every case compiles its command followed by glLineWidth, calls the list
  // and reads the state the command leaves; the line width shows that the
  // replay stepped over exactly the command's payload.
  uint8_t image[64];
  for (int i = 0; i < 64; ++i) image[i] = static_cast<uint8_t>(3 * i + 1);
  zticd::glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
  zticd::glPixelStorei(GL_PACK_ALIGNMENT, 1);
  struct Case {
    const char* what;
    void (*record)(const uint8_t*);
    std::vector<int> (*read)();
    std::vector<int> want;
  };
  const Case cases[] = {
      {"bitmap",
       [](const uint8_t* p) {
         zticd::glRasterPos2f(1, 1);
         zticd::glBitmap(10, 3, 1.5f, 0.5f, 2.0f, 7.0f, p);
       },
       [] {
         GLfloat v[4];
         zticd::glGetFloatv(GL_CURRENT_RASTER_POSITION, v);
         return std::vector<int>{static_cast<int>(v[0] * 4), static_cast<int>(v[1] * 4)};
       },
       {}},
      {"colour table",
       [](const uint8_t* p) { zticd::glColorTable(GL_COLOR_TABLE, GL_RGB, 4, GL_LUMINANCE, GL_UNSIGNED_BYTE, p); },
       [] {
         GLint width = 0, format = 0;
         zticd::glGetColorTableParameteriv(GL_COLOR_TABLE, GL_COLOR_TABLE_WIDTH, &width);
         zticd::glGetColorTableParameteriv(GL_COLOR_TABLE, GL_COLOR_TABLE_FORMAT, &format);
         uint8_t e[4] = {};
         zticd::glGetColorTable(GL_COLOR_TABLE, GL_RED, GL_UNSIGNED_BYTE, e);
         return std::vector<int>{width, format, e[0], e[1], e[2], e[3]};
       },
       {4, GL_RGB, 1, 4, 7, 10}},
      {"convolution 2D",
       [](const uint8_t* p) {
         zticd::glConvolutionFilter2D(GL_CONVOLUTION_2D, GL_LUMINANCE, 3, 2, GL_LUMINANCE, GL_UNSIGNED_BYTE, p);
       },
       [] {
         GLint width = 0, height = 0;
         zticd::glGetConvolutionParameteriv(GL_CONVOLUTION_2D, GL_CONVOLUTION_WIDTH, &width);
         zticd::glGetConvolutionParameteriv(GL_CONVOLUTION_2D, GL_CONVOLUTION_HEIGHT, &height);
         uint8_t e[6] = {};
         zticd::glGetConvolutionFilter(GL_CONVOLUTION_2D, GL_LUMINANCE, GL_UNSIGNED_BYTE, e);
         return std::vector<int>{width, height, e[0], e[1], e[2], e[3], e[4], e[5]};
       },
       {3, 2, 1, 4, 7, 10, 13, 16}},
      {"separable",
       [](const uint8_t* p) {
         zticd::glSeparableFilter2D(GL_SEPARABLE_2D, GL_LUMINANCE, 2, 3, GL_LUMINANCE, GL_UNSIGNED_BYTE, p, p + 10);
       },
       [] {
         GLint width = 0, height = 0;
         zticd::glGetConvolutionParameteriv(GL_SEPARABLE_2D, GL_CONVOLUTION_WIDTH, &width);
         zticd::glGetConvolutionParameteriv(GL_SEPARABLE_2D, GL_CONVOLUTION_HEIGHT, &height);
         uint8_t row[2] = {}, column[3] = {};
         zticd::glGetSeparableFilter(GL_SEPARABLE_2D, GL_LUMINANCE, GL_UNSIGNED_BYTE, row, column, nullptr);
         return std::vector<int>{width, height, row[0], row[1], column[0], column[1], column[2]};
       },
       {2, 3, 1, 4, 31, 34, 37}},
      {"copy colour table", [](const uint8_t*) { zticd::glCopyColorTable(GL_COLOR_TABLE, GL_LUMINANCE, 0, 0, 8); },
       [] {
         GLint width = 0, format = 0;
         zticd::glGetColorTableParameteriv(GL_COLOR_TABLE, GL_COLOR_TABLE_WIDTH, &width);
         zticd::glGetColorTableParameteriv(GL_COLOR_TABLE, GL_COLOR_TABLE_FORMAT, &format);
         return std::vector<int>{width, format};
       },
       {8, GL_LUMINANCE}},
      {"copy convolution 2D",
       [](const uint8_t*) { zticd::glCopyConvolutionFilter2D(GL_CONVOLUTION_2D, GL_ALPHA, 1, 2, 2, 3); },
       [] {
         GLint width = 0, height = 0, format = 0;
         zticd::glGetConvolutionParameteriv(GL_CONVOLUTION_2D, GL_CONVOLUTION_WIDTH, &width);
         zticd::glGetConvolutionParameteriv(GL_CONVOLUTION_2D, GL_CONVOLUTION_HEIGHT, &height);
         zticd::glGetConvolutionParameteriv(GL_CONVOLUTION_2D, GL_CONVOLUTION_FORMAT, &format);
         return std::vector<int>{width, height, format};
       },
       {2, 3, GL_ALPHA}},
      {"histogram", [](const uint8_t*) { zticd::glHistogram(GL_HISTOGRAM, 16, GL_LUMINANCE, GL_TRUE); },
       [] {
         GLint width = 0, format = 0, sink = 0;
         zticd::glGetHistogramParameteriv(GL_HISTOGRAM, GL_HISTOGRAM_WIDTH, &width);
         zticd::glGetHistogramParameteriv(GL_HISTOGRAM, GL_HISTOGRAM_FORMAT, &format);
         zticd::glGetHistogramParameteriv(GL_HISTOGRAM, GL_HISTOGRAM_SINK, &sink);
         return std::vector<int>{width, format, sink};
       },
       {16, GL_LUMINANCE, 1}},
      {"minmax", [](const uint8_t*) { zticd::glMinmax(GL_MINMAX, GL_ALPHA, GL_TRUE); },
       [] {
         GLint format = 0, sink = 0;
         zticd::glGetMinmaxParameteriv(GL_MINMAX, GL_MINMAX_FORMAT, &format);
         zticd::glGetMinmaxParameteriv(GL_MINMAX, GL_MINMAX_SINK, &sink);
         return std::vector<int>{format, sink};
       },
       {GL_ALPHA, 1}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    zticd::glLineWidth(1);
    zticd::glNewList(1, GL_COMPILE);
    c.record(image);
    zticd::glLineWidth(7);
    zticd::glEndList();
    zticd::glCallList(1);
    EXPECT_EQ(gc_->errorLatch, 0u);
    GLfloat width = 0;
    zticd::glGetFloatv(GL_LINE_WIDTH, &width);
    EXPECT_EQ(width, 7.0f);
    if (!c.want.empty()) EXPECT_EQ(c.read(), c.want);
    gc_->errorLatch = 0;
  }
  // The bitmap moved the raster position by (2, 7) from where glRasterPos
  // put it in the list.
  GLfloat start[4], moved[4];
  zticd::glRasterPos2f(1, 1);
  zticd::glGetFloatv(GL_CURRENT_RASTER_POSITION, start);
  zticd::glNewList(2, GL_COMPILE);
  zticd::glBitmap(10, 3, 1.5f, 0.5f, 2.0f, 7.0f, image);
  zticd::glEndList();
  zticd::glCallList(2);
  zticd::glGetFloatv(GL_CURRENT_RASTER_POSITION, moved);
  EXPECT_EQ(moved[0] - start[0], 2.0f);
  EXPECT_EQ(moved[1] - start[1], 7.0f);
}

}  // namespace
}  // namespace zticd_test
