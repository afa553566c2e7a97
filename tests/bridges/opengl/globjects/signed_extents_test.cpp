// Sizes and rectangles at the ends of the 32-bit range, through the runtime
// on the adapter the process opened: a texture border of INT_MAX, an
// unpack-buffer image whose row length and skipped rows reach 2^30, and
// buffer-region rectangles from INT_MIN to INT_MAX are refused or clipped
// without an overflow, and change nothing they should not.
#include "gl_state_support.h"

#include <climits>
#include <vector>

namespace {

using GenFn = void(APIENTRY*)(GLsizei, GLuint*);
using DeleteFn = void(APIENTRY*)(GLsizei, const GLuint*);
using BindFn = void(APIENTRY*)(GLenum, GLuint);
using DataFn = void(APIENTRY*)(GLenum, GLsizeiptr, const void*, GLenum);
using TexImage3DFn = void(APIENTRY*)(GLenum, GLint, GLint, GLsizei, GLsizei, GLsizei, GLint, GLenum, GLenum,
                                     const void*);
using CreateRegionFn = HANDLE(WINAPI*)(HDC, int, UINT);
using DeleteRegionFn = VOID(WINAPI*)(HANDLE);
using SaveRegionFn = BOOL(WINAPI*)(HANDLE, int, int, int, int);
using RestoreRegionFn = BOOL(WINAPI*)(HANDLE, int, int, int, int, int, int);

class SignedExtentsTest : public GlStateTest {};

// A border of INT_MAX (or INT_MIN) is GL_INVALID_VALUE in every dimension,
// and the level keeps its size.
TEST_F(SignedExtentsTest, ABorderAtTheEndsOfTheRangeIsRefused) {
  auto texImage3D = proc<TexImage3DFn>("glTexImage3D");
  ASSERT_NE(texImage3D, nullptr);
  const GLubyte texel[4] = {1, 2, 3, 4};
  struct Case {
    int dims;
    GLint border;
  } const cases[] = {
      {1, INT_MAX}, {2, INT_MAX}, {3, INT_MAX}, {1, INT_MIN}, {2, INT_MIN}, {3, INT_MIN}, {2, 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.border);
    const GLenum target = c.dims == 1 ? GL_TEXTURE_1D : c.dims == 2 ? GL_TEXTURE_2D : GL_TEXTURE_3D;
    glTexImage1D(GL_TEXTURE_1D, 0, GL_RGBA8, 1, 0, GL_RGBA, GL_UNSIGNED_BYTE, texel);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, 1, 1, 0, GL_RGBA, GL_UNSIGNED_BYTE, texel);
    texImage3D(GL_TEXTURE_3D, 0, GL_RGBA8, 1, 1, 1, 0, GL_RGBA, GL_UNSIGNED_BYTE, texel);
    ASSERT_EQ(takeError(), 0u);
    if (c.dims == 1) glTexImage1D(target, 0, GL_RGBA8, 4, c.border, GL_RGBA, GL_UNSIGNED_BYTE, texel);
    if (c.dims == 2) glTexImage2D(target, 0, GL_RGBA8, 4, 4, c.border, GL_RGBA, GL_UNSIGNED_BYTE, texel);
    if (c.dims == 3) texImage3D(target, 0, GL_RGBA8, 4, 4, 4, c.border, GL_RGBA, GL_UNSIGNED_BYTE, texel);
    EXPECT_EQ(takeError(), static_cast<uint32_t>(GL_INVALID_VALUE));
    GLint width = -1;
    glGetTexLevelParameteriv(target, 0, GL_TEXTURE_WIDTH, &width);
    EXPECT_EQ(width, 1);
  }
}

// An unpack-buffer image whose extent under the store state does not fit
// the buffer, also when the count would wrap in 32 or 64 bits.
TEST_F(SignedExtentsTest, AnUnpackExtentThatWouldWrapIsRefused) {
  auto genBuffers = proc<GenFn>("glGenBuffers");
  auto deleteBuffers = proc<DeleteFn>("glDeleteBuffers");
  auto bindBuffer = proc<BindFn>("glBindBuffer");
  auto bufferData = proc<DataFn>("glBufferData");
  GLuint b = 0;
  genBuffers(1, &b);
  bindBuffer(GL_PIXEL_UNPACK_BUFFER, b);
  const std::vector<GLubyte> bytes(64, 9);
  bufferData(GL_PIXEL_UNPACK_BUFFER, 64, bytes.data(), GL_STATIC_DRAW);
  struct Case {
    GLint rowLength, skipRows, skipPixels;
    uint32_t error;
  } const cases[] = {
      {0, 0, 0, 0},                                   // 2 x 2 RGBA: 16 bytes
      {4, 2, 0, 0},                                   // rows of 16 bytes from row 2: 32 + 16 + 8
      {4, 3, 0, GL_INVALID_OPERATION},                // 48 + 16 + 8 = 72
      {1 << 30, 1 << 30, 0, GL_INVALID_OPERATION},    // 2^32 x 2^30 bytes
      {0x7FFFFFFF, 0x7FFFFFFF, 0x7FFFFFFF, GL_INVALID_OPERATION},
      {0, 0, 0x40000000, GL_INVALID_OPERATION},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.rowLength);
    glPixelStorei(GL_UNPACK_ROW_LENGTH, c.rowLength);
    glPixelStorei(GL_UNPACK_SKIP_ROWS, c.skipRows);
    glPixelStorei(GL_UNPACK_SKIP_PIXELS, c.skipPixels);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, 2, 2, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
    EXPECT_EQ(takeError(), c.error);
    glPolygonStipple(nullptr);
    takeError();
  }
  glPixelStorei(GL_UNPACK_ROW_LENGTH, 0);
  glPixelStorei(GL_UNPACK_SKIP_ROWS, 0);
  glPixelStorei(GL_UNPACK_SKIP_PIXELS, 0);
  bindBuffer(GL_PIXEL_UNPACK_BUFFER, 0);
  deleteBuffers(1, &b);
}

// Buffer-region rectangles that reach from INT_MIN to INT_MAX are clipped
// to the window (or found empty) without an overflow.
TEST_F(SignedExtentsTest, BufferRegionRectanglesAtTheEndsOfTheRangeAreClipped) {
  auto create = ztplat::runtimeProcAs<CreateRegionFn>(wglGetProcAddress("wglCreateBufferRegionARB"));
  auto destroy = ztplat::runtimeProcAs<DeleteRegionFn>(wglGetProcAddress("wglDeleteBufferRegionARB"));
  auto save = ztplat::runtimeProcAs<SaveRegionFn>(wglGetProcAddress("wglSaveBufferRegionARB"));
  auto restore = ztplat::runtimeProcAs<RestoreRegionFn>(wglGetProcAddress("wglRestoreBufferRegionARB"));
  ASSERT_TRUE(create && destroy && save && restore);
  HANDLE region = create(hdc_, 0, 0x2);  // WGL_BACK_COLOR_BUFFER_BIT_ARB
  ASSERT_NE(region, nullptr);
  struct Case {
    int x, y, width, height, xSource, ySource;
  } const cases[] = {
      {0, 0, 16, 16, 0, 0},
      {INT_MIN, INT_MIN, INT_MAX, INT_MAX, 0, 0},
      {0, 0, INT_MAX, INT_MAX, INT_MIN, INT_MIN},
      {INT_MAX, INT_MAX, INT_MAX, INT_MAX, INT_MIN, INT_MIN},
      {INT_MIN, 0, INT_MAX, 10, INT_MAX, 0},
      {-5, -5, 10, 10, INT_MIN + 1, INT_MAX - 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.x);
    save(region, c.x, c.y, c.width, c.height);
    restore(region, c.x, c.y, c.width, c.height, c.xSource, c.ySource);
    glFinish();
  }
  destroy(region);
  EXPECT_EQ(takeError(), 0u);
}

}  // namespace
