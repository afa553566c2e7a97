// The runtime's pixel-format functions over the real client driver: the
// driver's formats, then the system's generic ones, GDI's choice, setting a
// DC's format once, and the driver's attribute functions on the same DC.
#include <windows.h>

#include <cstring>
#include <vector>

#include "runtime_test_support.h"

namespace {

// The stand-in back end's table on every display source: 7 formats GDI sees
// (6 multisample, 7 sRGB-capable), then the generic formats, then 3 extra
// ones (the last with 8 samples).
constexpr int kDriverFormats = 7;
constexpr int kFirstGeneric = kDriverFormats + 1;
constexpr int kTotal = kDriverFormats + ZT_GENERIC_PIXEL_FORMAT_COUNT;
constexpr int kAllFormats = kTotal + 3;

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
  for (int format = 1; format <= kTotal; ++format) {
    PIXELFORMATDESCRIPTOR pfd = {};
    ASSERT_EQ(DescribePixelFormat(hdc_, format, sizeof pfd, &pfd), kTotal) << format;
    const bool generic = format >= kFirstGeneric;
    EXPECT_EQ((pfd.dwFlags & PFD_GENERIC_FORMAT) != 0, generic) << format;
    // Multisample (6) and sRGB (7) formats are hidden from GDI's choice.
    const bool openGl = generic ? pfd.iPixelType == PFD_TYPE_RGBA || pfd.iPixelType == PFD_TYPE_COLORINDEX
                                : format < 6;
    EXPECT_EQ((pfd.dwFlags & PFD_SUPPORT_OPENGL) != 0, openGl) << format;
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
  struct Case {
    const char* name;
    DWORD flags;
    BYTE pixelType, alpha, depth, stencil;
    int expected;
  };
  const Case cases[] = {
      {"double-buffered RGBA with alpha", PFD_DRAW_TO_WINDOW | PFD_SUPPORT_OPENGL | PFD_DOUBLEBUFFER, PFD_TYPE_RGBA, 8,
       24, 8, 1},
      {"without alpha", PFD_DRAW_TO_WINDOW | PFD_SUPPORT_OPENGL | PFD_DOUBLEBUFFER, PFD_TYPE_RGBA, 0, 24, 8, 3},
      {"16-bit depth", PFD_DRAW_TO_WINDOW | PFD_SUPPORT_OPENGL | PFD_DOUBLEBUFFER, PFD_TYPE_RGBA, 8, 16, 0, 4},
      {"bitmaps: generic only", PFD_DRAW_TO_BITMAP | PFD_SUPPORT_OPENGL, PFD_TYPE_RGBA, 0, 24, 8, kFirstGeneric},
      {"colour index: generic only", PFD_DRAW_TO_WINDOW | PFD_SUPPORT_OPENGL, PFD_TYPE_COLORINDEX, 0, 24, 8,
       kFirstGeneric + 3},
      {"stereo: none", PFD_DRAW_TO_WINDOW | PFD_SUPPORT_OPENGL | PFD_STEREO, PFD_TYPE_RGBA, 0, 24, 8, 0},
  };
  for (const Case& c : cases) {
    PIXELFORMATDESCRIPTOR request = {};
    request.nSize = sizeof request;
    request.nVersion = 1;
    request.dwFlags = c.flags;
    request.iPixelType = c.pixelType;
    request.cColorBits = 32;
    request.cAlphaBits = c.alpha;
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
                            WGL_SAMPLES_ARB, WGL_PIXEL_TYPE_ARB};
  struct Case {
    int format;
    int values[5];
  };
  const Case cases[] = {
      {6, {kAllFormats, 1, 0, 4, WGL_TYPE_RGBA_ARB}},  // GDI's copy has SUPPORT_OPENGL cleared
      {kFirstGeneric, {kAllFormats, 1, 1, 0, WGL_TYPE_RGBA_ARB}},
      {kTotal + 1, {kAllFormats, 1, 0, 0, WGL_TYPE_RGBA_FLOAT_ARB}},
      {kAllFormats, {kAllFormats, 1, 0, 8, WGL_TYPE_RGBA_ARB}},
  };
  for (const Case& c : cases) {
    int values[5] = {};
    ASSERT_TRUE(getAttribs(hdc_, c.format, 0, 5, attributes, values)) << c.format;
    for (int i = 0; i < 5; ++i) EXPECT_EQ(values[i], c.values[i]) << "format " << c.format << " attribute " << i;
  }
  const int request[] = {WGL_SAMPLE_BUFFERS_ARB, 1, WGL_SAMPLES_ARB, 2, 0};
  int formats[8] = {};
  UINT count = 0;
  ASSERT_TRUE(chooseArb(hdc_, request, nullptr, 8, formats, &count));
  EXPECT_EQ(std::vector<int>(formats, formats + count), (std::vector<int>{6, kAllFormats}));
  EXPECT_TRUE(wglMakeCurrent(nullptr, nullptr));
  EXPECT_TRUE(wglDeleteContext(context));
}

}  // namespace
