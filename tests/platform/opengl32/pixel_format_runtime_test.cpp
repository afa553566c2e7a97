// The runtime's pixel-format functions over the real client driver: the
// driver's formats, then the system's generic ones, GDI's choice, setting a
// DC's format once, and the driver's attribute functions on the same DC.
#include <windows.h>

#include <cstring>
#include <vector>

#include "runtime_test_support.h"

namespace {

// The adapter's lists on a 32-bit display: 360 formats GDI sees, then the
// generic formats, then 360 floating-point ones that only the attribute
// functions reach. The formats GDI sees run through the sample counts 0, 2,
// 4, 8 and 16 (72 formats each), within each through depth 24 without and
// with 8 stencil bits (36 each), accumulation 0, 64 and 128 bits (12 each),
// colour RGBA8, sRGB-capable RGBA8, RGB8 and sRGB-capable RGB8 (3 each), and
// last single-buffered, exchange- and copy-swapped.
constexpr int kDriverFormats = 360;
constexpr int kFirstGeneric = kDriverFormats + 1;
constexpr int kTotal = kDriverFormats + ZT_GENERIC_PIXEL_FORMAT_COUNT;
constexpr int kAllFormats = kTotal + 360;

using GetAttribiv = BOOL (*)(HDC, int, int, UINT, const int*, int*);
using ChooseArb = BOOL (*)(HDC, const int*, const FLOAT*, UINT, int*, UINT*);

class RuntimePixelFormat : public RuntimeTest {
 protected:
  void SetUp() override {
    RuntimeTest::SetUp();
    driver_ = ztplat::runtimeLoadDriver();
    ASSERT_NE(driver_, nullptr) << ztplat::runtimeLastLoadError();
    hdc_ = GetDC(nullptr);
    ASSERT_NE(hdc_, nullptr);
  }
  void TearDown() override {
    if (hdc_) ReleaseDC(nullptr, hdc_);
    RuntimeTest::TearDown();
  }
  // The driver's extension function as an application gets it.
  template <typename Fn>
  static Fn driverProc(const char* name) {
    return ztplat::runtimeProcAs<Fn>(wglGetProcAddress(name));
  }

  const ztplat::RuntimeDriver* driver_ = nullptr;
  HDC hdc_ = nullptr;
};

TEST_F(RuntimePixelFormat, DescribesDriverThenGenericFormats) {
  EXPECT_EQ(DescribePixelFormat(hdc_, 0, 0, nullptr), kTotal);
  int openGlDriverFormats = 0;
  for (int format = 1; format <= kTotal; ++format) {
    PIXELFORMATDESCRIPTOR pfd = {};
    ASSERT_EQ(DescribePixelFormat(hdc_, format, sizeof pfd, &pfd), kTotal) << format;
    const bool generic = format >= kFirstGeneric;
    EXPECT_EQ((pfd.dwFlags & PFD_GENERIC_FORMAT) != 0, generic) << format;
    // Multisample (73 on) and sRGB-capable formats (the second and fourth
    // run of three in every twelve) are hidden from GDI's choice.
    const bool openGl = generic ? pfd.iPixelType == PFD_TYPE_RGBA || pfd.iPixelType == PFD_TYPE_COLORINDEX
                                : format <= 72 && (format - 1) / 3 % 2 == 0;
    EXPECT_EQ((pfd.dwFlags & PFD_SUPPORT_OPENGL) != 0, openGl) << format;
    if (!generic && (pfd.dwFlags & PFD_SUPPORT_OPENGL)) ++openGlDriverFormats;
  }
  EXPECT_EQ(openGlDriverFormats, 36);

  // What GDI sees of single formats: 0x8000 is the composition flag every
  // adapter format carries.
  struct Case {
    int format;
    DWORD flags;
    BYTE pixelType, colour, alpha, accum, depth, stencil;
  };
  const Case cases[] = {
      {1, 0x8024, PFD_TYPE_RGBA, 32, 8, 0, 24, 0},    // window, OpenGL, single-buffered
      {2, 0x8225, PFD_TYPE_RGBA, 32, 8, 0, 24, 0},    // double-buffered, exchange
      {3, 0x8425, PFD_TYPE_RGBA, 32, 8, 0, 24, 0},    // double-buffered, copy
      {5, 0x8205, PFD_TYPE_RGBA, 32, 8, 0, 24, 0},    // sRGB-capable: no OpenGL for GDI
      {8, 0x8225, PFD_TYPE_RGBA, 24, 0, 0, 24, 0},    // RGB8
      {14, 0x8225, PFD_TYPE_RGBA, 32, 8, 64, 24, 0},  // 64 accumulation bits
      {36, 0x8405, PFD_TYPE_RGBA, 24, 0, 128, 24, 0},  // sRGB-capable; the last without stencil
      {37, 0x8024, PFD_TYPE_RGBA, 32, 8, 0, 24, 8},   // the first with stencil
      {74, 0x8205, PFD_TYPE_RGBA, 32, 8, 0, 24, 0},   // 2 samples: no OpenGL for GDI
      {360, 0x8405, PFD_TYPE_RGBA, 24, 0, 128, 24, 8},
      {361, 0x7C, PFD_TYPE_RGBA, 32, 0, 64, 32, 8},   // generic: window, bitmap, GDI
      {363, 0x465, PFD_TYPE_RGBA, 32, 8, 64, 32, 8},  // generic double-buffered
      {364, 0x7C, PFD_TYPE_COLORINDEX, 32, 0, 0, 32, 8},
  };
  for (const Case& c : cases) {
    PIXELFORMATDESCRIPTOR pfd = {};
    ASSERT_EQ(DescribePixelFormat(hdc_, c.format, sizeof pfd, &pfd), kTotal) << c.format;
    EXPECT_EQ(pfd.dwFlags, c.flags) << c.format;
    EXPECT_EQ(pfd.iPixelType, c.pixelType) << c.format;
    EXPECT_EQ(pfd.cColorBits, c.colour) << c.format;
    EXPECT_EQ(pfd.cAlphaBits, c.alpha) << c.format;
    EXPECT_EQ(pfd.cAccumBits, c.accum) << c.format;
    EXPECT_EQ(pfd.cDepthBits, c.depth) << c.format;
    EXPECT_EQ(pfd.cStencilBits, c.stencil) << c.format;
  }

  PIXELFORMATDESCRIPTOR pfd = {};
  SetLastError(0);
  EXPECT_EQ(DescribePixelFormat(hdc_, kTotal + 1, sizeof pfd, &pfd), 0);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
  EXPECT_EQ(DescribePixelFormat(reinterpret_cast<HDC>(0x5150), 1, sizeof pfd, &pfd), 0);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_HANDLE));
}

TEST_F(RuntimePixelFormat, NeverWritesMoreThanADescriptor) {
  unsigned char buffer[64];
  memset(buffer, 0xCC, sizeof buffer);
  ASSERT_EQ(DescribePixelFormat(hdc_, 1, sizeof buffer, reinterpret_cast<PIXELFORMATDESCRIPTOR*>(buffer)), kTotal);
  EXPECT_EQ(buffer[sizeof(PIXELFORMATDESCRIPTOR)], 0xCC);
}

TEST_F(RuntimePixelFormat, ChoosesTheClosestFormatWithTheFlags) {
  constexpr DWORD kWindowGl = PFD_DRAW_TO_WINDOW | PFD_SUPPORT_OPENGL;
  constexpr DWORD kDouble = kWindowGl | PFD_DOUBLEBUFFER;
  struct Case {
    const char* name;
    DWORD flags;
    BYTE pixelType, colour, alpha, accum, depth, stencil;
    int expected;
  };
  // Among equally close formats the first wins: the exchange-swapped one
  // before its copy-swapped twin.
  const Case cases[] = {
      {"double-buffered RGBA with alpha", kDouble, PFD_TYPE_RGBA, 32, 8, 0, 24, 8, 38},
      {"without alpha", kDouble, PFD_TYPE_RGBA, 24, 0, 0, 24, 8, 44},
      {"single-buffered, no stencil", kWindowGl, PFD_TYPE_RGBA, 32, 8, 0, 24, 0, 1},
      {"accumulation", kDouble, PFD_TYPE_RGBA, 32, 8, 64, 24, 8, 50},
      // No 16-bit depth: the closest is 24 bits, and no stencil.
      {"16-bit depth", kDouble, PFD_TYPE_RGBA, 32, 8, 0, 16, 0, 2},
      {"bitmaps: generic only", PFD_DRAW_TO_BITMAP | PFD_SUPPORT_OPENGL, PFD_TYPE_RGBA, 32, 0, 0, 24, 8,
       kFirstGeneric},
      {"colour index: generic only", kWindowGl, PFD_TYPE_COLORINDEX, 32, 0, 0, 24, 8, kFirstGeneric + 3},
      {"stereo: none", kWindowGl | PFD_STEREO, PFD_TYPE_RGBA, 32, 0, 0, 24, 8, 0},
  };
  for (const Case& c : cases) {
    PIXELFORMATDESCRIPTOR request = {};
    request.nSize = sizeof request;
    request.nVersion = 1;
    request.dwFlags = c.flags;
    request.iPixelType = c.pixelType;
    request.cColorBits = c.colour;
    request.cAlphaBits = c.alpha;
    request.cAccumBits = c.accum;
    request.cDepthBits = c.depth;
    request.cStencilBits = c.stencil;
    EXPECT_EQ(ChoosePixelFormat(hdc_, &request), c.expected) << c.name;
  }
  EXPECT_EQ(ChoosePixelFormat(hdc_, nullptr), 0);
}

TEST_F(RuntimePixelFormat, SetsAFormatOnce) {
  HDC memory = CreateCompatibleDC(hdc_);
  ASSERT_NE(memory, nullptr);
  SetLastError(0);
  EXPECT_EQ(GetPixelFormat(memory), 0);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PIXEL_FORMAT));
  EXPECT_FALSE(SetPixelFormat(memory, kTotal + 1, nullptr));
  EXPECT_FALSE(SetPixelFormat(memory, 0, nullptr));
  EXPECT_TRUE(SetPixelFormat(memory, 2, nullptr));
  EXPECT_EQ(GetPixelFormat(memory), 2);
  EXPECT_TRUE(SetPixelFormat(memory, 2, nullptr));
  SetLastError(0);
  EXPECT_FALSE(SetPixelFormat(memory, 3, nullptr));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PIXEL_FORMAT));
  EXPECT_EQ(GetPixelFormat(memory), 2);
  DeleteDC(memory);
  EXPECT_FALSE(SetPixelFormat(memory, 1, nullptr));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_HANDLE));
}

TEST_F(RuntimePixelFormat, AttributeFunctionsReachEveryNumber) {
  // The driver hands its extension functions out only while one of its
  // contexts is current.
  ASSERT_TRUE(SetPixelFormat(hdc_, 1, nullptr));
  HGLRC context = wglCreateContext(hdc_);
  ASSERT_NE(context, nullptr);
  ASSERT_TRUE(wglMakeCurrent(hdc_, context));
  auto getAttribs = driverProc<GetAttribiv>("wglGetPixelFormatAttribivARB");
  auto chooseArb = driverProc<ChooseArb>("wglChoosePixelFormatARB");
  ASSERT_NE(getAttribs, nullptr);
  ASSERT_NE(chooseArb, nullptr);
  const int attributes[] = {WGL_NUMBER_PIXEL_FORMATS_ARB, WGL_SUPPORT_OPENGL_ARB, WGL_DRAW_TO_BITMAP_ARB,
                            WGL_SAMPLES_ARB, WGL_PIXEL_TYPE_ARB, WGL_COLOR_BITS_ARB};
  constexpr int kAttributes = 6;
  struct Case {
    int format;
    int values[kAttributes];
  };
  const Case cases[] = {
      {146, {kAllFormats, 1, 0, 4, WGL_TYPE_RGBA_ARB, 32}},  // GDI's copy has SUPPORT_OPENGL cleared
      {kFirstGeneric, {kAllFormats, 1, 1, 0, WGL_TYPE_RGBA_ARB, 32}},
      {kTotal + 1, {kAllFormats, 1, 0, 0, WGL_TYPE_RGBA_FLOAT_ARB, 128}},
      {kAllFormats, {kAllFormats, 1, 0, 16, WGL_TYPE_RGBA_FLOAT_ARB, 64}},
  };
  for (const Case& c : cases) {
    int values[kAttributes] = {};
    ASSERT_TRUE(getAttribs(hdc_, c.format, 0, kAttributes, attributes, values)) << c.format;
    for (int i = 0; i < kAttributes; ++i)
      EXPECT_EQ(values[i], c.values[i]) << "format " << c.format << " attribute " << i;
  }
  // The choice reaches the formats GDI sees and the extra ones, least excess
  // first; with the array full a closer format displaces a worse one.
  const int twoSamples[] = {WGL_SAMPLE_BUFFERS_ARB, 1, WGL_SAMPLES_ARB, 2, 0};
  const int copySwapped16[] = {WGL_SAMPLE_BUFFERS_ARB, 1, WGL_SAMPLES_ARB, 16, WGL_COLOR_BITS_ARB, 32,
                               WGL_ALPHA_BITS_ARB, 8, WGL_ACCUM_BITS_ARB, 128, WGL_STENCIL_BITS_ARB, 8,
                               WGL_DOUBLE_BUFFER_ARB, 1, WGL_SWAP_METHOD_ARB, WGL_SWAP_COPY_ARB, 0};
  struct Choice {
    const char* name;
    const int* request;
    UINT room;
    std::vector<int> expected;
  };
  const Choice choices[] = {
      // Every 2-sample format matches exactly: the first eight.
      {"2 samples", twoSamples, 8, {73, 74, 75, 76, 77, 78, 79, 80}},
      // RGBA8 and its sRGB twin match exactly, RGBA16F has 40 bits and
      // RGBA32F 120 bits of excess colour and alpha.
      {"16 samples, copy-swapped", copySwapped16, 8, {351, 354, 721, 715}},
      {"16 samples, room for 3", copySwapped16, 3, {351, 354, 721}},
  };
  for (const Choice& c : choices) {
    int formats[8] = {};
    UINT count = 0;
    ASSERT_TRUE(chooseArb(hdc_, c.request, nullptr, c.room, formats, &count)) << c.name;
    EXPECT_EQ(std::vector<int>(formats, formats + count), c.expected) << c.name;
  }
  EXPECT_TRUE(wglMakeCurrent(nullptr, nullptr));
  EXPECT_TRUE(wglDeleteContext(context));
}

}  // namespace
