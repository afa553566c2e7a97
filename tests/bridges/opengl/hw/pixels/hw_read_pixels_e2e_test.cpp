// glReadPixels of a window on the adapter the process opened over the built
// kernel driver, through the GL entry points: the window is painted by
// scissored clears on the processor, and the bytes that reach the
// application's memory or a pixel-pack buffer are checked for each format,
// type and pack state, and at the window's edges; pixel buffers that are
// mapped or too small, and integer formats on the window, are refused.
#include <gtest/gtest.h>

#include <GL/gl.h>
#include <GL/glext.h>

#include <cstdint>
#include <cstring>
#include <vector>

#include "base/registry_store.h"
#include "cil/cm_context.h"
#include "dispatch/gl_entry_decls.h"
#include "hw/device/hw_context.h"
#include "icd/icd_context.h"
#include "bridges/opengl/hw/hw_window_context_fixture.h"
#include "win32/user32_control.h"

namespace zticd {
namespace {

constexpr uint8_t S = 0xEE;  // the client buffer's sentinel

// The window's colours (R, G, B, A bytes): A everywhere, B in the
// bottom-left 8 x 4 pixels, C in the top-right 8 x 4 pixels.
#define PX_A 255, 127, 0, 255
#define PX_B 0, 0, 255, 0
#define PX_C 51, 102, 153, 204
// The same in B, G, R, A order.
#define BX_A 0, 127, 255, 255
#define BX_B 255, 0, 0, 0
#define BX_C 153, 102, 51, 204

class HwReadPixels : public zticd_test::HwWindowContextTest {
 protected:
  // Clears that leave pixels: the context's device reads the setting from
  // the adapter key when the context is made.
  void beforeContext() override {
    const DWORD one = 1;
    ztplat::regSetValue(ztplat::user32DefaultDisplay().deviceKey, "ZTGDW_UseCPUClearViews", REG_DWORD, &one,
                        sizeof one);
  }
  void SetUp() override {
    zticd_test::HwWindowContextTest::SetUp();
    HwContext* hw = gc_->hw.device.hwContext;
    ASSERT_NE(hw, nullptr);
    ASSERT_EQ(hw->device.settings.ZTGDW_UseCPUClearViews, 1u);
    ASSERT_EQ(gc_->visual.alphaBits, 8u);
    glClearColor(1.0f, 0.5f, 0.0f, 1.0f);
    glClear(GL_COLOR_BUFFER_BIT);
    glEnable(GL_SCISSOR_TEST);
    glScissor(0, 0, 8, 4);
    glClearColor(0.0f, 0.0f, 1.0f, 0.0f);
    glClear(GL_COLOR_BUFFER_BIT);
    glScissor(8, 4, 8, 4);
    glClearColor(0.2f, 0.4f, 0.6f, 0.8f);
    glClear(GL_COLOR_BUFFER_BIT);
    glDisable(GL_SCISSOR_TEST);
    ASSERT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
  }
  // A pixel-unpack buffer of `bytes` bytes of `fill`, bound, mapped when
  // asked, with the unpack row length set; and its removal.
  struct UnpackRow {
    const char* what;
    GLint rowLength;
    GLsizeiptr bytes;
    bool mapped;
    GLenum error;
  };
  GLuint bindUnpackBuffer(const UnpackRow& r, uint8_t fill) {
    GLuint buffer = 0;
    glGenBuffers(1, &buffer);
    glBindBuffer(GL_PIXEL_UNPACK_BUFFER, buffer);
    const std::vector<uint8_t> bytes(static_cast<size_t>(r.bytes), fill);
    glBufferData(GL_PIXEL_UNPACK_BUFFER, r.bytes, bytes.data(), GL_STREAM_DRAW);
    if (r.mapped) EXPECT_NE(glMapBuffer(GL_PIXEL_UNPACK_BUFFER, GL_WRITE_ONLY), nullptr);
    glPixelStorei(GL_UNPACK_ROW_LENGTH, r.rowLength);
    return buffer;
  }
  void dropUnpackBuffer(const UnpackRow& r, GLuint buffer) {
    if (r.mapped) EXPECT_EQ(glUnmapBuffer(GL_PIXEL_UNPACK_BUFFER), GL_TRUE);
    glBindBuffer(GL_PIXEL_UNPACK_BUFFER, 0);
    glDeleteBuffers(1, &buffer);
    glPixelStorei(GL_UNPACK_ROW_LENGTH, 0);
  }
  // Reads into a buffer of `bytes` sentinel bytes.
  std::vector<uint8_t> read(GLint x, GLint y, GLsizei w, GLsizei h, GLenum format, GLenum type, size_t bytes) {
    std::vector<uint8_t> out(bytes, S);
    glReadPixels(x, y, w, h, format, type, out.data());
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
    return out;
  }
};

// The 2 x 2 pixels from (7, 3): row 0 is B A, row 1 is A C.
TEST_F(HwReadPixels, EachFormatAndTypeGetsTheWindowsPixels) {
  struct Row {
    const char* what;
    GLenum format, type;
    GLint alignment;
    std::vector<uint8_t> want;  // followed by one sentinel byte
  };
  const Row rows[] = {
      {"RGBA", GL_RGBA, GL_UNSIGNED_BYTE, 4, {PX_B, PX_A, PX_A, PX_C}},
      {"BGRA", GL_BGRA, GL_UNSIGNED_BYTE, 4, {255, 0, 0, 0, 0, 127, 255, 255, 0, 127, 255, 255, 153, 102, 51, 204}},
      // The same bytes in memory as B, G, R, A words with blue lowest.
      {"BGRA 8-8-8-8 reversed", GL_BGRA, GL_UNSIGNED_INT_8_8_8_8_REV, 4,
       {255, 0, 0, 0, 0, 127, 255, 255, 0, 127, 255, 255, 153, 102, 51, 204}},
      // Six bytes a row, padded to eight.
      {"RGB, alignment 4", GL_RGB, GL_UNSIGNED_BYTE, 4, {0, 0, 255, 255, 127, 0, S, S, 255, 127, 0, 51, 102, 153}},
      {"RGB, alignment 1", GL_RGB, GL_UNSIGNED_BYTE, 1, {0, 0, 255, 255, 127, 0, 255, 127, 0, 51, 102, 153}},
      // The average of red, green and blue: 85, 127.33 and 102.
      {"LUMINANCE", GL_LUMINANCE, GL_UNSIGNED_BYTE, 1, {85, 127, 127, 102}},
      {"ALPHA, alignment 4", GL_ALPHA, GL_UNSIGNED_BYTE, 4, {0, 255, S, S, 255, 204}},
      // Little-endian 16-bit words 0x001F, 0xFBE0 / 0xFBE0, 0x3332: packed
      // fields are truncated (blue 0.6 x 31 = 18.6 gives 18).
      {"RGB 5-6-5", GL_RGB, GL_UNSIGNED_SHORT_5_6_5, 4, {0x1F, 0x00, 0xE0, 0xFB, 0xE0, 0xFB, 0x32, 0x33}},
      // Red in the top byte of each word.
      {"RGBA 8-8-8-8", GL_RGBA, GL_UNSIGNED_INT_8_8_8_8, 4,
       {0, 255, 0, 0, 255, 0, 127, 255, 255, 0, 127, 255, 204, 153, 102, 51}},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.what);
    glPixelStorei(GL_PACK_ALIGNMENT, r.alignment);
    std::vector<uint8_t> want = r.want;
    want.push_back(S);
    EXPECT_EQ(read(7, 3, 2, 2, r.format, r.type, want.size()), want);
  }
}

TEST_F(HwReadPixels, FloatsAreTheStoredBytesOver255) {
  std::vector<float> out(17, -1.0f);
  glReadPixels(7, 3, 2, 2, GL_RGBA, GL_FLOAT, out.data());
  EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
  const float want[16] = {0, 0, 1, 0, 1, 127 / 255.0f, 0, 1, 1, 127 / 255.0f, 0, 1, 0.2f, 0.4f, 0.6f, 0.8f};
  for (int i = 0; i < 16; ++i) EXPECT_FLOAT_EQ(out[i], want[i]) << "element " << i;
  EXPECT_EQ(out[16], -1.0f);
}

TEST_F(HwReadPixels, ThePackRowLengthAndSkipsPlaceTheRows) {
  glPixelStorei(GL_PACK_ROW_LENGTH, 3);
  glPixelStorei(GL_PACK_SKIP_PIXELS, 1);
  glPixelStorei(GL_PACK_SKIP_ROWS, 1);
  // Rows of 12 bytes; the image starts at row 1, pixel 1.
  EXPECT_EQ(read(7, 3, 2, 2, GL_RGBA, GL_UNSIGNED_BYTE, 40),
            (std::vector<uint8_t>{S, S, S, S, S, S, S, S, S, S, S, S, S, S, S, S, PX_B, PX_A,
                                  S, S, S, S, PX_A, PX_C, S, S, S, S}));
}

TEST_F(HwReadPixels, ReadsAtTheEdgesLeaveThePixelsOutsideTheWindowUntouched) {
  // From (15, 7) only the window's top-right pixel is inside: client pixel 0.
  EXPECT_EQ(read(15, 7, 2, 2, GL_RGBA, GL_UNSIGNED_BYTE, 16),
            (std::vector<uint8_t>{PX_C, S, S, S, S, S, S, S, S, S, S, S, S}));
  // From (-1, -1) only the bottom-left pixel is inside: client pixel 3.
  EXPECT_EQ(read(-1, -1, 2, 2, GL_RGBA, GL_UNSIGNED_BYTE, 16),
            (std::vector<uint8_t>{S, S, S, S, S, S, S, S, S, S, S, S, PX_B}));
  // A whole row across the window from x = -2: columns 2..17 of the client
  // row hold the window's bottom row, the two on either side stay.
  std::vector<uint8_t> row = read(-2, 0, 20, 1, GL_RGBA, GL_UNSIGNED_BYTE, 80);
  const std::vector<uint8_t> b = {PX_B}, a = {PX_A}, s(4, S);
  for (int i = 0; i < 20; ++i) {
    const std::vector<uint8_t>& want = i < 2 || i >= 18 ? s : (i < 10 ? b : a);
    EXPECT_EQ(std::vector<uint8_t>(row.begin() + 4 * i, row.begin() + 4 * i + 4), want) << "pixel " << i;
  }
}

// The bytes of floats as they lie in memory.
std::vector<uint8_t> floatBytes(std::initializer_list<float> values) {
  std::vector<uint8_t> out;
  for (float v : values) {
    uint8_t b[4];
    std::memcpy(b, &v, 4);
    out.insert(out.end(), b, b + 4);
  }
  return out;
}
constexpr float k127 = 127.0f * (1.0f / 255.0f);  // a stored 127 read as a float

struct PackRow {
  const char* what;
  GLint x, y;
  GLsizei w, h;
  GLenum format, type;
  GLint alignment, rowLength, skipPixels, skipRows, swapBytes;
  GLfloat redScale;
  std::vector<uint8_t> want;  // followed by one sentinel byte
};

void setPackState(const PackRow& r) {
  glPixelStorei(GL_PACK_ALIGNMENT, r.alignment);
  glPixelStorei(GL_PACK_ROW_LENGTH, r.rowLength);
  glPixelStorei(GL_PACK_SKIP_PIXELS, r.skipPixels);
  glPixelStorei(GL_PACK_SKIP_ROWS, r.skipRows);
  glPixelStorei(GL_PACK_SWAP_BYTES, r.swapBytes);
  glPixelTransferf(GL_RED_SCALE, r.redScale);
}

// Reads the pixel path would only copy (8-bit colour as RGBA or BGRA bytes
// or RGB floats, no transfer work, the rectangle on the window) go from the
// surface straight into the application's memory: no read image is made.
// Runs of four columns and single columns, both byte orders, padding,
// row length and skips.
TEST_F(HwReadPixels, ReadsThePixelPathWouldOnlyCopyGoStraightIntoTheApplicationsMemory) {
  const std::vector<uint8_t> s20(20, S), s8(8, S);
  std::vector<uint8_t> skipped = s20;
  for (uint8_t b : {PX_B}) skipped.push_back(b);
  skipped.insert(skipped.end(), s8.begin(), s8.end());
  for (uint8_t b : {PX_A}) skipped.push_back(b);
  std::vector<uint8_t> floatsPadded = floatBytes({0, 0, 1});
  floatsPadded.resize(40, S);  // a 12-byte row padded to 40 by row length 3 and alignment 8
  const std::vector<uint8_t> secondRow = floatBytes({1, k127, 0});
  floatsPadded.insert(floatsPadded.end(), secondRow.begin(), secondRow.end());
  const PackRow rows[] = {
      {"RGBA 2 x 2", 7, 3, 2, 2, GL_RGBA, GL_UNSIGNED_BYTE, 4, 0, 0, 0, 0, 1.0f, {PX_B, PX_A, PX_A, PX_C}},
      {"RGBA, two runs of four columns", 4, 3, 8, 1, GL_RGBA, GL_UNSIGNED_BYTE, 4, 0, 0, 0, 0, 1.0f,
       {PX_B, PX_B, PX_B, PX_B, PX_A, PX_A, PX_A, PX_A}},
      {"RGBA, rows padded to 8 bytes", 0, 3, 1, 2, GL_RGBA, GL_UNSIGNED_BYTE, 8, 0, 0, 0, 0, 1.0f,
       {PX_B, S, S, S, S, PX_A}},
      {"RGBA, row length 3, two pixels and a row skipped", 7, 3, 1, 2, GL_RGBA, GL_UNSIGNED_BYTE, 4, 3, 2, 1, 0, 1.0f,
       skipped},
      {"BGRA 3 x 2, rows padded to 16 bytes", 6, 3, 3, 2, GL_BGRA, GL_UNSIGNED_BYTE, 8, 0, 0, 0, 0, 1.0f,
       {BX_B, BX_B, BX_A, S, S, S, S, BX_A, BX_A, BX_C}},
      {"BGRA, five columns from an odd one", 5, 4, 5, 1, GL_BGRA, GL_UNSIGNED_BYTE, 4, 0, 0, 0, 0, 1.0f,
       {BX_A, BX_A, BX_A, BX_C, BX_C}},
      {"RGB floats 2 x 2", 7, 3, 2, 2, GL_RGB, GL_FLOAT, 4, 0, 0, 0, 0, 1.0f,
       floatBytes({0, 0, 1, 1, k127, 0, 1, k127, 0, 51.0f * (1.0f / 255.0f), 102.0f * (1.0f / 255.0f),
                   153.0f * (1.0f / 255.0f)})},
      {"RGB floats, row length 3, alignment 8", 7, 3, 1, 2, GL_RGB, GL_FLOAT, 8, 3, 0, 0, 0, 1.0f, floatsPadded},
  };
  for (const PackRow& r : rows) {
    SCOPED_TRACE(r.what);
    setPackState(r);
    std::vector<uint8_t> want = r.want;
    want.push_back(S);
    EXPECT_EQ(read(r.x, r.y, r.w, r.h, r.format, r.type, want.size()), want);
    EXPECT_EQ(gc_->hw.device.hwContext->readImages[0], nullptr);
  }
}

// Reads with work for the pixel path, partly off the window or with rows
// that overlap take the read image of the clipped rectangle (its kept size
// grows to 4, 8 and 16 bytes in turn) and give what the path computes.
TEST_F(HwReadPixels, ReadsWithTransferWorkOrPartlyOffTheWindowTakeTheReadImage) {
  struct Row {
    PackRow read;
    uint32_t imageBytes;
  };
  const Row rows[] = {
      {{"RGBA partly off the window", 15, 7, 2, 1, GL_RGBA, GL_UNSIGNED_BYTE, 4, 0, 0, 0, 0, 1.0f, {PX_C, S, S, S, S}},
       4},
      // The pixel path does not honour byte swapping; the swap only makes
      // the target's addressing not plain.
      {{"RGB floats, bytes swapped", 7, 3, 2, 1, GL_RGB, GL_FLOAT, 4, 0, 0, 0, 1, 1.0f, floatBytes({0, 0, 1, 1, k127, 0})},
       8},
      // Row 1 starts at pixel 1 and overwrites row 0's second pixel.
      {{"RGBA, row length 1 under a width of 2", 7, 3, 2, 2, GL_RGBA, GL_UNSIGNED_BYTE, 4, 1, 0, 0, 0, 1.0f,
        {PX_B, PX_A, PX_C}},
       16},
      {{"RGBA, red scaled by 0", 7, 3, 2, 2, GL_RGBA, GL_UNSIGNED_BYTE, 4, 0, 0, 0, 0, 0.0f,
        {0, 0, 255, 0, 0, 127, 0, 255, 0, 127, 0, 255, 0, 102, 153, 204}},
       16},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.read.what);
    setPackState(r.read);
    std::vector<uint8_t> want = r.read.want;
    want.push_back(S);
    EXPECT_EQ(read(r.read.x, r.read.y, r.read.w, r.read.h, r.read.format, r.read.type, want.size()), want);
    EXPECT_EQ(gc_->hw.device.hwContext->readImageBytes[0], r.imageBytes);
  }
}

// Reads of a window nothing has drawn to since the last finish hand the
// chip no work: the read locks only read, so their unlocks leave no
// surface sync behind for the next read's lock to submit and wait for.
TEST_F(HwReadPixels, ReadsOfAnUnchangedWindowSubmitNothing) {
  glFinish();
  CmContext* cm = gc_->hw.device.hwContext->device.cmContext;
  ASSERT_NE(cm, nullptr);
  const uint64_t fence = cm->fenceValues[0];
  for (GLenum format : {GL_RGBA, GL_BGRA, GL_RGB, GL_LUMINANCE}) read(0, 0, 4, 4, format, GL_UNSIGNED_BYTE, 64);
  read(0, 0, 4, 4, GL_RGBA, GL_UNSIGNED_BYTE, 64);
  EXPECT_EQ(cm->fenceValues[0], fence);
}

// A framebuffer object larger than the chip's 64 x 64 tiles, read straight
// (top row first there) across tile edges: the whole of it, and an odd
// column run across one edge into its last column.
TEST_F(HwReadPixels, StraightReadsOfAFramebufferObjectCrossItsTiles) {
  constexpr int kW = 130, kH = 70;
  GLuint texture = 0, framebuffer = 0;
  glGenTextures(1, &texture);
  glBindTexture(GL_TEXTURE_2D, texture);
  glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, kW, kH, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
  glBindTexture(GL_TEXTURE_2D, 0);
  glGenFramebuffers(1, &framebuffer);
  glBindFramebuffer(GL_FRAMEBUFFER, framebuffer);
  glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, texture, 0);
  ASSERT_EQ(glCheckFramebufferStatus(GL_FRAMEBUFFER), static_cast<GLenum>(GL_FRAMEBUFFER_COMPLETE));
  glClearColor(1.0f, 0.5f, 0.0f, 1.0f);
  glClear(GL_COLOR_BUFFER_BIT);
  // C over columns 60..69 and rows 60..67: across the tile edges at 64.
  glEnable(GL_SCISSOR_TEST);
  glScissor(60, 60, 10, 8);
  glClearColor(0.2f, 0.4f, 0.6f, 0.8f);
  glClear(GL_COLOR_BUFFER_BIT);
  glDisable(GL_SCISSOR_TEST);
  const uint8_t a[4] = {PX_A}, c[4] = {PX_C}, ba[4] = {BX_A}, bc[4] = {BX_C};
  auto inC = [](int x, int y) { return x >= 60 && x < 70 && y >= 60 && y < 68; };
  const std::vector<uint8_t> all = read(0, 0, kW, kH, GL_RGBA, GL_UNSIGNED_BYTE, size_t{kW} * kH * 4 + 1);
  for (int y = 0; y < kH; ++y)
    for (int x = 0; x < kW; ++x)
      ASSERT_EQ(std::memcmp(&all[4 * (static_cast<size_t>(y) * kW + x)], inC(x, y) ? c : a, 4), 0) << x << "," << y;
  EXPECT_EQ(all.back(), S);
  // Columns 3..129 of rows 5..69, as B, G, R, A (a read starting past the
  // window's 16 x 8 returns nothing, so the corner stays inside it).
  const std::vector<uint8_t> part = read(3, 5, 127, 65, GL_BGRA, GL_UNSIGNED_BYTE, size_t{127} * 65 * 4 + 1);
  for (int y = 0; y < 65; ++y)
    for (int x = 0; x < 127; ++x)
      ASSERT_EQ(std::memcmp(&part[4 * (static_cast<size_t>(y) * 127 + x)], inC(x + 3, y + 5) ? bc : ba, 4), 0)
          << x << "," << y;
  EXPECT_EQ(part.back(), S);
  EXPECT_EQ(gc_->hw.device.hwContext->readImages[0], nullptr);
  glBindFramebuffer(GL_FRAMEBUFFER, 0);
  glDeleteFramebuffers(1, &framebuffer);
  glDeleteTextures(1, &texture);
}

// The same framebuffer object read from (-1, -1), a pixel past each edge:
// the read goes through the read image, filled across the tile edges; the
// client pixels off the object stay as they were, in both byte orders.
TEST_F(HwReadPixels, ReadsOfAFramebufferObjectPartlyOffItTakeTheReadImageAcrossItsTiles) {
  constexpr int kW = 130, kH = 70, kCw = kW + 2, kCh = kH + 2;
  GLuint texture = 0, framebuffer = 0;
  glGenTextures(1, &texture);
  glBindTexture(GL_TEXTURE_2D, texture);
  glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, kW, kH, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
  glBindTexture(GL_TEXTURE_2D, 0);
  glGenFramebuffers(1, &framebuffer);
  glBindFramebuffer(GL_FRAMEBUFFER, framebuffer);
  glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, texture, 0);
  ASSERT_EQ(glCheckFramebufferStatus(GL_FRAMEBUFFER), static_cast<GLenum>(GL_FRAMEBUFFER_COMPLETE));
  glClearColor(1.0f, 0.5f, 0.0f, 1.0f);
  glClear(GL_COLOR_BUFFER_BIT);
  glEnable(GL_SCISSOR_TEST);
  glScissor(60, 60, 10, 8);
  glClearColor(0.2f, 0.4f, 0.6f, 0.8f);
  glClear(GL_COLOR_BUFFER_BIT);
  glDisable(GL_SCISSOR_TEST);
  const uint8_t s[4] = {S, S, S, S};
  const uint8_t rgba[2][4] = {{PX_A}, {PX_C}}, bgra[2][4] = {{BX_A}, {BX_C}};
  for (GLenum format : {GL_RGBA, GL_BGRA}) {
    SCOPED_TRACE(format);
    const std::vector<uint8_t> all = read(-1, -1, kCw, kCh, format, GL_UNSIGNED_BYTE, size_t{kCw} * kCh * 4 + 1);
    EXPECT_EQ(gc_->hw.device.hwContext->readImageBytes[0], uint32_t{kW} * kH * 4);
    for (int y = 0; y < kCh; ++y)
      for (int x = 0; x < kCw; ++x) {
        const int fx = x - 1, fy = y - 1;
        const bool off = fx < 0 || fy < 0 || fx >= kW || fy >= kH;
        const bool c = fx >= 60 && fx < 70 && fy >= 60 && fy < 68;
        const uint8_t* want = off ? s : (format == GL_RGBA ? rgba[c] : bgra[c]);
        ASSERT_EQ(std::memcmp(&all[4 * (static_cast<size_t>(y) * kCw + x)], want, 4), 0) << x << "," << y;
      }
    EXPECT_EQ(all.back(), S);
  }
  glBindFramebuffer(GL_FRAMEBUFFER, 0);
  glDeleteFramebuffers(1, &framebuffer);
  glDeleteTextures(1, &texture);
}

// The same 2 x 2 pixels from (7, 3) read into a pixel-pack buffer of
// sentinel bytes: the pack state places the rows in the buffer as it places
// them in client memory, and a rectangle that does not fit from the offset
// on, or a mapped buffer, gets GL_INVALID_OPERATION with the buffer as it
// was.
TEST_F(HwReadPixels, ThePackStatePlacesTheRowsInAPackBufferAndRefusesWhatDoesNotFit) {
  struct Row {
    const char* what;
    GLint rowLength, skipPixels, skipRows;
    GLsizeiptr bytes;
    uintptr_t offset;
    bool mapped;
    GLenum error;
    std::vector<uint8_t> want;  // the whole buffer afterwards
  };
  const std::vector<uint8_t> untouched16(16, S), untouched35(35, S);
  const Row rows[] = {
      {"tight at offset 4", 0, 0, 0, 24, 4, false, GL_NO_ERROR, {S, S, S, S, PX_B, PX_A, PX_A, PX_C, S, S, S, S}},
      // Rows of 12 bytes; the image starts at row 1, pixel 1.
      {"row length 3, one row and one pixel skipped", 3, 1, 1, 40, 0, false, GL_NO_ERROR,
       {S, S, S, S, S, S, S, S, S, S, S, S, S, S, S, S, PX_B, PX_A, S, S, S, S, PX_A, PX_C, S, S, S, S}},
      {"row length 3: one byte past a 35-byte buffer", 3, 1, 1, 35, 0, false, GL_INVALID_OPERATION, untouched35},
      {"tight: one byte past a 15-byte buffer", 0, 0, 0, 15, 0, false, GL_INVALID_OPERATION,
       std::vector<uint8_t>(15, S)},
      {"offset past the end", 0, 0, 0, 16, 17, false, GL_INVALID_OPERATION, untouched16},
      {"mapped", 0, 0, 0, 16, 0, true, GL_INVALID_OPERATION, untouched16},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.what);
    GLuint buffer = 0;
    glGenBuffers(1, &buffer);
    glBindBuffer(GL_PIXEL_PACK_BUFFER, buffer);
    const std::vector<uint8_t> sentinels(static_cast<size_t>(r.bytes), S);
    glBufferData(GL_PIXEL_PACK_BUFFER, r.bytes, sentinels.data(), GL_STREAM_READ);
    if (r.mapped) ASSERT_NE(glMapBuffer(GL_PIXEL_PACK_BUFFER, GL_READ_ONLY), nullptr);
    glPixelStorei(GL_PACK_ROW_LENGTH, r.rowLength);
    glPixelStorei(GL_PACK_SKIP_PIXELS, r.skipPixels);
    glPixelStorei(GL_PACK_SKIP_ROWS, r.skipRows);
    glReadPixels(7, 3, 2, 2, GL_RGBA, GL_UNSIGNED_BYTE, reinterpret_cast<void*>(r.offset));
    EXPECT_EQ(latched(), r.error);
    if (r.mapped) EXPECT_EQ(glUnmapBuffer(GL_PIXEL_PACK_BUFFER), GL_TRUE);
    std::vector<uint8_t> got(static_cast<size_t>(r.bytes), 0);
    glGetBufferSubData(GL_PIXEL_PACK_BUFFER, 0, r.bytes, got.data());
    std::vector<uint8_t> want = r.want;
    want.resize(got.size(), S);
    EXPECT_EQ(got, want);
    glBindBuffer(GL_PIXEL_PACK_BUFFER, 0);
    glDeleteBuffers(1, &buffer);
    EXPECT_EQ(latched(), static_cast<GLenum>(GL_NO_ERROR));
  }
}

// Unpacks from a pixel-unpack buffer that is mapped, or too small for the
// rectangle under the unpack state: GL_INVALID_OPERATION, and the texture
// level and the window keep what they had.
TEST_F(HwReadPixels, UnpacksFromAMappedOrTooSmallUnpackBufferAreRefused) {
  GLuint texture = 0;
  glGenTextures(1, &texture);
  glBindTexture(GL_TEXTURE_2D, texture);
  glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, 1, 1, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
  ASSERT_EQ(latched(), static_cast<GLenum>(GL_NO_ERROR));
  // A 2 x 2 RGBA image: 16 bytes tight, 20 with rows of 3 pixels.
  const UnpackRow rows[] = {
      {"fits", 0, 16, false, GL_NO_ERROR},
      {"mapped", 0, 16, true, GL_INVALID_OPERATION},
      {"one byte short", 0, 15, false, GL_INVALID_OPERATION},
      {"row length 3, one byte short", 3, 19, false, GL_INVALID_OPERATION},
      {"row length 3", 3, 20, false, GL_NO_ERROR},
  };
  for (const UnpackRow& r : rows) {
    SCOPED_TRACE(r.what);
    const GLuint buffer = bindUnpackBuffer(r, 0x40);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, 2, 2, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
    EXPECT_EQ(latched(), r.error) << "glTexImage2D";
    GLint width = 0;
    glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_WIDTH, &width);
    EXPECT_EQ(width, r.error == GL_NO_ERROR ? 2 : 1);
    glBindBuffer(GL_PIXEL_UNPACK_BUFFER, 0);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, 1, 1, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
    const std::vector<uint8_t> before = read(0, 0, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, 4);
    glBindBuffer(GL_PIXEL_UNPACK_BUFFER, buffer);
    glRasterPos2i(0, 0);
    glDrawPixels(2, 2, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
    // An accepted rectangle the chip cannot take straight from the buffer
    // is drawn from a staging copy of the buffer's range.
    EXPECT_EQ(latched(), r.error) << "glDrawPixels";
    dropUnpackBuffer(r, buffer);
    // A refused draw left the window's bottom-left pixel as it was; an
    // accepted one wrote the buffer's bytes at the raster position.
    if (r.error != GL_NO_ERROR) EXPECT_EQ(read(0, 0, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, 4), before);
    if (r.error == GL_NO_ERROR) {
      GLfloat at[4] = {};
      glGetFloatv(GL_CURRENT_RASTER_POSITION, at);
      EXPECT_EQ(read(static_cast<GLint>(at[0]), static_cast<GLint>(at[1]), 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, 4),
                std::vector<uint8_t>(4, 0x40));
    }
    EXPECT_EQ(latched(), static_cast<GLenum>(GL_NO_ERROR));
  }
  glDeleteTextures(1, &texture);
}

// Integer formats against the window, whose colour buffers never hold
// integers: glReadPixels and glDrawPixels get GL_INVALID_OPERATION, the
// client buffer and the window keep what they had.
TEST_F(HwReadPixels, IntegerFormatsOnTheWindowAreRefused) {
  struct Row {
    const char* what;
    GLenum format, type;
    GLenum error;
  };
  const Row rows[] = {
      {"RGBA", GL_RGBA, GL_UNSIGNED_BYTE, GL_NO_ERROR},
      {"RGBA_INTEGER", GL_RGBA_INTEGER, GL_UNSIGNED_BYTE, GL_INVALID_OPERATION},
      {"RED_INTEGER, int", GL_RED_INTEGER, GL_INT, GL_INVALID_OPERATION},
      {"BGRA_INTEGER, unsigned short", GL_BGRA_INTEGER, GL_UNSIGNED_SHORT, GL_INVALID_OPERATION},
      // A float integer pair is the wrong type before anything else.
      {"RGBA_INTEGER, float", GL_RGBA_INTEGER, GL_FLOAT, GL_INVALID_ENUM},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.what);
    std::vector<uint8_t> out(64, S);
    glReadPixels(7, 3, 2, 2, r.format, r.type, out.data());
    EXPECT_EQ(latched(), r.error) << "glReadPixels";
    if (r.error != GL_NO_ERROR) EXPECT_EQ(out, std::vector<uint8_t>(64, S));
    const std::vector<uint8_t> before = read(0, 0, 2, 2, GL_RGBA, GL_UNSIGNED_BYTE, 16);
    const std::vector<uint8_t> pixels(64, 0x11);
    glRasterPos2i(0, 0);
    glDrawPixels(2, 2, r.format, r.type, pixels.data());
    EXPECT_EQ(latched(), r.error) << "glDrawPixels";
    if (r.error != GL_NO_ERROR) EXPECT_EQ(read(0, 0, 2, 2, GL_RGBA, GL_UNSIGNED_BYTE, 16), before);
  }
}

// glBitmap from a pixel-unpack buffer: a 2 x 2 bitmap takes 2 rows of
// 4 bytes (alignment 4), the last one byte; a buffer too small for that
// under the unpack state, or a mapped one, gets GL_INVALID_OPERATION and
// the raster position stays where it was.
TEST_F(HwReadPixels, BitmapsFromAMappedOrTooSmallUnpackBufferAreRefused) {
  const UnpackRow rows[] = {
      {"5 bytes", 0, 5, false, GL_NO_ERROR},
      {"one byte short", 0, 4, false, GL_INVALID_OPERATION},
      {"mapped", 0, 16, true, GL_INVALID_OPERATION},
      {"row length 64: rows 8 bytes apart", 64, 9, false, GL_NO_ERROR},
      {"row length 64, one byte short", 64, 8, false, GL_INVALID_OPERATION},
  };
  for (const UnpackRow& r : rows) {
    SCOPED_TRACE(r.what);
    const GLuint buffer = bindUnpackBuffer(r, 0xFF);
    glRasterPos2i(1, 1);
    GLfloat before[4] = {};
    glGetFloatv(GL_CURRENT_RASTER_POSITION, before);
    glBitmap(2, 2, 0, 0, 3, 0, nullptr);
    EXPECT_EQ(latched(), r.error);
    GLfloat after[4] = {};
    glGetFloatv(GL_CURRENT_RASTER_POSITION, after);
    EXPECT_EQ(after[0], before[0] + (r.error == GL_NO_ERROR ? 3.0f : 0.0f));
    dropUnpackBuffer(r, buffer);
    EXPECT_EQ(latched(), static_cast<GLenum>(GL_NO_ERROR));
  }
}

}  // namespace
}  // namespace zticd
