// A Windows program presents through gdi32.dll's thunks on the built
// driver: a window's back buffer, cleared through a lock, lands on the
// primary surface in the window's rectangle; a flip moves the scan-out at
// the next vertical blank; GDI copies between windows run through RenderKm;
// a DMA buffer too small for all sub-rectangles is continued; hostile
// present arguments are refused with nothing drawn; a stretched present is
// drawn by the 3D engine, and a stretched or linear-to-sRGB present into a
// second surface leaves the source's pixels there, scaled or encoded.
#include <gtest/gtest.h>
#include <windows.h>
#include <win/d3dkmthk.h>

#include <cmath>
#include <cstring>
#include <vector>

#include "allocation_private_data.h"
#include "d3dkmt_boot_fixture.h"

namespace {

constexpr NTSTATUS kInvalidParameter = static_cast<NTSTATUS>(0xC000000D);
constexpr NTSTATUS kInvalidHandle = static_cast<NTSTATUS>(0xC0000008);
constexpr uint32_t kWidth = 1024;

template <typename Fn>
Fn bind(HMODULE module, const char* name) {
  return reinterpret_cast<Fn>(reinterpret_cast<void (*)()>(GetProcAddress(module, name)));
}

class PresentE2E : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(d3dkmtBootDriver());
    gdi_ = LoadLibraryA("gdi32.dll");
    ASSERT_NE(gdi_, nullptr);
    openFromHdc_ = bind<decltype(openFromHdc_)>(gdi_, "D3DKMTOpenAdapterFromHdc");
    createDevice_ = bind<decltype(createDevice_)>(gdi_, "D3DKMTCreateDevice");
    createContext_ = bind<decltype(createContext_)>(gdi_, "D3DKMTCreateContext");
    createAllocation_ = bind<decltype(createAllocation_)>(gdi_, "D3DKMTCreateAllocation");
    lock_ = bind<decltype(lock_)>(gdi_, "D3DKMTLock");
    unlock_ = bind<decltype(unlock_)>(gdi_, "D3DKMTUnlock");
    present_ = bind<decltype(present_)>(gdi_, "D3DKMTPresent");
    ASSERT_NE(present_, nullptr);
    WNDCLASSA wc{};
    wc.lpfnWndProc = DefWindowProcA;
    wc.lpszClassName = "ZtPresentE2E";
    RegisterClassA(&wc);
    window_ = CreateWindowExA(0, "ZtPresentE2E", "", WS_POPUP, 100, 50, 64, 48, nullptr, nullptr, nullptr, nullptr);
    ASSERT_NE(window_, nullptr);
    HDC dc = GetDC(window_);
    D3DKMT_OPENADAPTERFROMHDC open{};
    open.hDc = dc;
    ASSERT_EQ(openFromHdc_(&open), 0);
    ReleaseDC(window_, dc);
    D3DKMT_CREATEDEVICE device{};
    device.hAdapter = open.hAdapter;
    ASSERT_EQ(createDevice_(&device), 0);
    device_ = device.hDevice;
    context_.hDevice = device_;
    context_.EngineAffinity = 1;
    context_.ClientHint = D3DKMT_CLIENTHINT_OPENGL;
    ASSERT_EQ(createContext_(&context_), 0);
  }
  void TearDown() override {
    if (window_) DestroyWindow(window_);
    if (gdi_) FreeLibrary(gdi_);
    d3dkmtShutDownDriver();
  }

  // A linear 32-bit surface in local memory, filled with `colour` through a lock.
  D3DKMT_HANDLE surface(uint32_t width, uint32_t height, uint32_t colour) {
    return surface(width, height, 81, std::vector<uint32_t>(static_cast<size_t>(width) * height, colour), 0x1000);
  }
  // The same of format `format`, its pixels (rows top down) given; a
  // surface the 3D engine samples starts on 16 KB (its texture word holds
  // the address >> 14).
  D3DKMT_HANDLE surface(uint32_t width, uint32_t height, uint32_t format, const std::vector<uint32_t>& pixels,
                        uint32_t alignment = 0x4000) {
    ResourcePrivateData resource = {kResourcePrivateMarker, 0};
    AllocationPrivateData data{};
    data.alignment = alignment;
    data.size = width * 4 * height;
    data.preferredSegment = 0x1;
    data.readSegmentSet = data.writeSegmentSet = 0x1;
    data.flags = 0x1;
    data.format = format;
    data.width = width;
    data.height = height;
    data.pitch = width * 4;
    data.bitsPerElement = 32;
    data.kind = 1;
    D3DDDI_ALLOCATIONINFO info{};
    info.pPrivateDriverData = &data;
    info.PrivateDriverDataSize = sizeof(data);
    D3DKMT_CREATEALLOCATION create{};
    create.hDevice = device_;
    create.pPrivateDriverData = &resource;
    create.PrivateDriverDataSize = sizeof(resource);
    create.NumAllocations = 1;
    create.pAllocationInfo = &info;
    EXPECT_EQ(createAllocation_(&create), 0);
    D3DKMT_LOCK l{};
    l.hDevice = device_;
    l.hAllocation = info.hAllocation;
    EXPECT_EQ(lock_(&l), 0);
    if (l.pData) std::memcpy(l.pData, pixels.data(), pixels.size() * 4);
    D3DKMT_UNLOCK u{device_, 1, &info.hAllocation};
    EXPECT_EQ(unlock_(&u), 0);
    return info.hAllocation;
  }
  // A surface's pixels read back through a lock.
  std::vector<uint32_t> pixelsOf(D3DKMT_HANDLE allocation, uint32_t count) {
    EXPECT_TRUE(d3dkmtWaitIdle());
    D3DKMT_LOCK l{};
    l.hDevice = device_;
    l.hAllocation = allocation;
    EXPECT_EQ(lock_(&l), 0);
    std::vector<uint32_t> out(count);
    if (l.pData) std::memcpy(out.data(), l.pData, count * 4);
    D3DKMT_UNLOCK u{device_, 1, &allocation};
    EXPECT_EQ(unlock_(&u), 0);
    return out;
  }
  D3DKMT_PRESENT blt(D3DKMT_HANDLE source) {
    D3DKMT_PRESENT p{};
    p.hContext = context_.hContext;
    p.hWindow = window_;
    p.hSource = source;
    p.Flags = D3DKMT_PRESENT_BLT;
    return p;
  }
  std::vector<uint32_t> screen() {
    std::vector<uint32_t> pixels;
    uint32_t w = 0, h = 0;
    EXPECT_TRUE(d3dkmtWaitIdle());
    EXPECT_TRUE(d3dkmtReadDisplay(0, &w, &h, &pixels));
    EXPECT_EQ(w, kWidth);
    EXPECT_EQ(h, 768u);
    return pixels;
  }
  // Pixels of `r` equal to `inside`, everything else of `area` to `outside`.
  static uint32_t mismatches(const std::vector<uint32_t>& s, RECT r, uint32_t inside, RECT area, uint32_t outside) {
    uint32_t bad = 0;
    for (LONG y = area.top; y < area.bottom; ++y)
      for (LONG x = area.left; x < area.right; ++x) {
        const bool in = x >= r.left && x < r.right && y >= r.top && y < r.bottom;
        bad += s[static_cast<size_t>(y) * kWidth + static_cast<size_t>(x)] != (in ? inside : outside);
      }
    return bad;
  }

  HMODULE gdi_ = nullptr;
  NTSTATUS (*openFromHdc_)(D3DKMT_OPENADAPTERFROMHDC*) = nullptr;
  NTSTATUS (*createDevice_)(D3DKMT_CREATEDEVICE*) = nullptr;
  NTSTATUS (*createContext_)(D3DKMT_CREATECONTEXT*) = nullptr;
  NTSTATUS (*createAllocation_)(D3DKMT_CREATEALLOCATION*) = nullptr;
  NTSTATUS (*lock_)(D3DKMT_LOCK*) = nullptr;
  NTSTATUS (*unlock_)(const D3DKMT_UNLOCK*) = nullptr;
  NTSTATUS (*present_)(const D3DKMT_PRESENT*) = nullptr;
  HWND window_ = nullptr;
  D3DKMT_HANDLE device_ = 0;
  D3DKMT_CREATECONTEXT context_{};
};

TEST_F(PresentE2E, AClearedBackBufferLandsInTheWindowsRectangle) {
  const D3DKMT_HANDLE back = surface(64, 48, 0x00336699);
  const D3DKMT_PRESENT p = blt(back);
  ASSERT_EQ(present_(&p), 0);
  const std::vector<uint32_t> s = screen();
  EXPECT_EQ(mismatches(s, RECT{100, 50, 164, 98}, 0x00336699, RECT{90, 40, 180, 110}, 0), 0u);
  // Sub-rectangles of the source go only where they name.
  const D3DKMT_HANDLE red = surface(64, 48, 0x00FF0000);
  const RECT subs[2] = {{0, 0, 8, 4}, {60, 40, 64, 48}};
  D3DKMT_PRESENT q = blt(red);
  q.SubRectCnt = 2;
  q.pSrcSubRects = subs;
  ASSERT_EQ(present_(&q), 0);
  const std::vector<uint32_t> t = screen();
  EXPECT_EQ(t[50 * kWidth + 100], 0x00FF0000u);
  EXPECT_EQ(t[53 * kWidth + 107], 0x00FF0000u);
  EXPECT_EQ(t[54 * kWidth + 107], 0x00336699u);
  EXPECT_EQ(t[97 * kWidth + 163], 0x00FF0000u);
  EXPECT_EQ(t[89 * kWidth + 159], 0x00336699u);
}

TEST_F(PresentE2E, AFlipMovesTheScanOutAtTheNextVerticalBlank) {
  const uint32_t primarySurface = d3dkmtPrimarySurface(0);
  ASSERT_NE(primarySurface, 0u);
  const uint64_t primary = d3dkmtScanoutAddress(0);
  EXPECT_EQ(primary, d3dkmtGpuAddress(primarySurface));
  const D3DKMT_HANDLE next = surface(kWidth, 768, 0x0000FF00);
  D3DKMT_PRESENT flip{};
  flip.hContext = context_.hContext;
  flip.hSource = next;
  flip.FlipInterval = 1;
  flip.Flags = D3DKMT_PRESENT_FLIP;
  ASSERT_EQ(present_(&flip), 0);
  const uint64_t target = d3dkmtGpuAddress(next);
  ASSERT_NE(target, 0u);
  // Until the vertical blank the old surface shows.
  EXPECT_EQ(d3dkmtScanoutAddress(0), primary);
  d3dkmtAdvanceClock(17);
  EXPECT_EQ(d3dkmtScanoutAddress(0), target);
  const std::vector<uint32_t> s = screen();
  EXPECT_EQ(s[0], 0x0000FF00u);
  EXPECT_EQ(s[767 * kWidth + 1023], 0x0000FF00u);
  // An immediate flip back shows the primary at once.
  flip.hSource = next;
  flip.FlipInterval = 0;
  ASSERT_EQ(present_(&flip), 0);
  EXPECT_EQ(d3dkmtScanoutAddress(0), target);
  // A surface smaller than the mode cannot be flipped to.
  flip.hSource = surface(64, 48, 0);
  EXPECT_EQ(present_(&flip), kInvalidParameter);
  EXPECT_EQ(d3dkmtScanoutAddress(0), target);
}

TEST_F(PresentE2E, GdiCopiesBetweenWindowsRunThroughRenderKm) {
  HWND a = CreateWindowExA(0, "ZtPresentE2E", "", WS_POPUP, 300, 200, 32, 16, nullptr, nullptr, nullptr, nullptr);
  HWND b = CreateWindowExA(0, "ZtPresentE2E", "", WS_POPUP, 400, 300, 32, 16, nullptr, nullptr, nullptr, nullptr);
  HDC da = GetDC(a);
  HDC db = GetDC(b);
  const uint32_t calls = d3dkmtRenderKmCalls();
  ASSERT_TRUE(BitBlt(da, 0, 0, 32, 16, nullptr, 0, 0, WHITENESS));
  ASSERT_TRUE(BitBlt(db, 4, 2, 32, 16, da, 0, 0, SRCCOPY));
  EXPECT_GE(d3dkmtRenderKmCalls(), calls + 2);
  const std::vector<uint32_t> s = screen();
  EXPECT_EQ(mismatches(s, RECT{300, 200, 332, 216}, 0x00FFFFFF, RECT{290, 190, 340, 220}, 0), 0u);
  // The copy is clipped to window b's client area.
  EXPECT_EQ(mismatches(s, RECT{404, 302, 432, 316}, 0x00FFFFFF, RECT{396, 296, 440, 320}, 0), 0u);
  ReleaseDC(a, da);
  ReleaseDC(b, db);
  DestroyWindow(a);
  DestroyWindow(b);
}

TEST_F(PresentE2E, ATooSmallDmaBufferIsContinued) {
  RECT subs[32];
  for (LONG i = 0; i < 32; ++i) subs[i] = RECT{2 * i, i, 2 * i + 1, i + 1};  // a diagonal of 32 pixels
  struct Row {
    uint32_t dmaBytes;
    uint32_t submissions;  // 40 bytes a rectangle, 0x90 of room before each
  } rows[] = {{0, 1}, {0x90 + 1, 32}, {0x90 + 40 * 3 + 1, 8}, {0x90 + 40 * 31 + 1, 1}, {0x90 + 40 * 15 + 1, 2}};
  uint32_t colour = 0x10;
  for (const Row& r : rows) {
    SCOPED_TRACE(r.dmaBytes);
    ASSERT_TRUE(d3dkmtLimitPresentDma(context_.hContext, r.dmaBytes));
    const D3DKMT_HANDLE src = surface(64, 48, colour);
    D3DKMT_PRESENT p = blt(src);
    p.SubRectCnt = 32;
    p.pSrcSubRects = subs;
    const uint32_t before = d3dkmtSubmittedFence();
    ASSERT_EQ(present_(&p), 0);
    EXPECT_EQ(d3dkmtSubmittedFence() - before, r.submissions);
    const std::vector<uint32_t> s = screen();
    uint32_t drawn = 0;
    for (LONG i = 0; i < 32; ++i) drawn += s[static_cast<size_t>(50 + i) * kWidth + static_cast<size_t>(100 + 2 * i)] == colour;
    EXPECT_EQ(drawn, 32u);
    EXPECT_EQ(s[50 * kWidth + 101], 0u);
    ++colour;
  }
}

TEST_F(PresentE2E, HostilePresentArgumentsAreRefusedWithNothingDrawn) {
  const D3DKMT_HANDLE back = surface(64, 48, 0x00ABCDEF);
  RECT many[33];
  for (RECT& r : many) r = RECT{0, 0, 1, 1};
  struct Row {
    const char* name;
    uint32_t flags;
    RECT dst, src;
    uint32_t subCount;
    const RECT* subs;
    D3DKMT_HANDLE source;
    NTSTATUS status;
  };
  const RECT outside[1] = {{60, 40, 65, 48}};
  const Row rows[] = {
      {"target past the primary", D3DKMT_PRESENT_BLT | D3DKMT_PRESENT_DSTRECTVALID | D3DKMT_PRESENT_SRCRECTVALID,
       {1000, 0, 1064, 48}, {0, 0, 64, 48}, 0, nullptr, back, kInvalidParameter},
      {"negative target", D3DKMT_PRESENT_BLT | D3DKMT_PRESENT_DSTRECTVALID | D3DKMT_PRESENT_SRCRECTVALID,
       {-8, 0, 56, 48}, {0, 0, 64, 48}, 0, nullptr, back, kInvalidParameter},
      {"source past its surface", D3DKMT_PRESENT_BLT | D3DKMT_PRESENT_DSTRECTVALID | D3DKMT_PRESENT_SRCRECTVALID,
       {0, 0, 64, 49}, {0, 0, 64, 49}, 0, nullptr, back, kInvalidParameter},
      {"inverted rectangle", D3DKMT_PRESENT_BLT | D3DKMT_PRESENT_DSTRECTVALID | D3DKMT_PRESENT_SRCRECTVALID,
       {64, 0, 0, 48}, {0, 0, 64, 48}, 0, nullptr, back, kInvalidParameter},
      {"33 sub-rectangles", D3DKMT_PRESENT_BLT, {}, {}, 33, many, back, kInvalidParameter},
      {"sub-rectangle past the source", D3DKMT_PRESENT_BLT, {}, {}, 1, outside, back, kInvalidParameter},
      {"sub-rectangles without their array", D3DKMT_PRESENT_BLT, {}, {}, 2, nullptr, back, kInvalidParameter},
      {"no operation", 0, {}, {}, 0, nullptr, back, kInvalidParameter},
      {"fill and copy at once", D3DKMT_PRESENT_BLT | D3DKMT_PRESENT_COLORFILL, {}, {}, 0, nullptr, back,
       kInvalidParameter},
      {"unknown source", D3DKMT_PRESENT_BLT, {}, {}, 0, nullptr, 0x1234, kInvalidHandle},
      {"a context as source", D3DKMT_PRESENT_BLT, {}, {}, 0, nullptr, context_.hContext, kInvalidHandle},
      {"a device as source", D3DKMT_PRESENT_BLT, {}, {}, 0, nullptr, device_, kInvalidHandle},
  };
  const uint32_t fence = d3dkmtSubmittedFence();
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    D3DKMT_PRESENT p = blt(r.source);
    p.Flags = r.flags;
    p.DstRect = r.dst;
    p.SrcRect = r.src;
    p.SubRectCnt = r.subCount;
    p.pSrcSubRects = r.subs;
    EXPECT_EQ(present_(&p), r.status);
  }
  EXPECT_EQ(d3dkmtSubmittedFence(), fence);
  const std::vector<uint32_t> s = screen();
  uint32_t drawn = 0;
  for (uint32_t v : s) drawn += v != 0;
  EXPECT_EQ(drawn, 0u);
  D3DKMT_PRESENT wrongContext = blt(back);
  wrongContext.hContext = 0x4444;
  EXPECT_EQ(present_(&wrongContext), kInvalidHandle);
  EXPECT_EQ(present_(nullptr), kInvalidParameter);
}

// A present the 2D engine cannot do exactly (a stretch) is drawn by the 3D
// engine: one draw onto the primary; an exact copy stays a 2D copy.
TEST_F(PresentE2E, AStretchedPresentIsDrawnByThe3DEngine) {
  const D3DKMT_HANDLE back = surface(64, 48, 0x00445566);
  const uint64_t primary = d3dkmtGpuAddress(d3dkmtPrimarySurface(0));
  ASSERT_NE(primary, 0u);
  const size_t before = d3dkmtDraws().size();
  D3DKMT_PRESENT exact = blt(back);
  ASSERT_EQ(present_(&exact), 0);
  ASSERT_TRUE(d3dkmtWaitIdle());
  EXPECT_EQ(d3dkmtDraws().size(), before) << "an exact copy draws nothing in 3D";
  const std::vector<uint32_t> s = screen();
  EXPECT_EQ(s[50 * kWidth + 100], 0x00445566u);
  D3DKMT_PRESENT stretched = blt(back);
  stretched.Flags |= D3DKMT_PRESENT_DSTRECTVALID | D3DKMT_PRESENT_SRCRECTVALID;
  stretched.DstRect = RECT{200, 300, 328, 396};
  stretched.SrcRect = RECT{0, 0, 64, 48};
  ASSERT_EQ(present_(&stretched), 0);
  ASSERT_TRUE(d3dkmtWaitIdle());
  EXPECT_EQ(d3dkmtEngineStatus(), 0u) << "the blit program runs to its end";
  const std::vector<D3dkmtDraw> draws = d3dkmtDraws();
  ASSERT_EQ(draws.size(), before + 1);
  EXPECT_EQ(draws.back().vertices, 3u);
  EXPECT_EQ(draws.back().colourTarget, primary);
  EXPECT_TRUE(draws.back().colourTargetLocal);
}

// GDI's AlphaBlend with a constant and a per-pixel alpha, or stretched, is
// drawn by RenderKm's 3D engine: its blit program runs to its end on the
// engine as one draw onto the primary; a plain constant-alpha blend stays
// with the 2D engine.
TEST_F(PresentE2E, GdiAlphaBlendsTheTwoDEngineCannotDoAreDrawnByThe3DEngine) {
  surface(64, 48, 0x00445566);  // local memory's first surface, so that the primary lies above 0
  struct Row {
    const char* name;
    int32_t from[4], to[4];
    uint8_t constantAlpha, alphaFormat;
    bool threeD;
  } rows[] = {
      {"constant and per-pixel alpha", {0, 0, 64, 48}, {100, 100, 164, 148}, 128, 1, true},
      {"stretched", {0, 0, 64, 48}, {200, 100, 328, 196}, 255, 1, true},
      {"constant alpha alone", {0, 0, 64, 48}, {100, 200, 164, 248}, 128, 0, false},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    const size_t before = d3dkmtDraws().size();
    const uint32_t calls = d3dkmtRenderKmCalls();
    ASSERT_TRUE(d3dkmtGdiAlphaBlend(r.from, r.to, r.constantAlpha, r.alphaFormat));
    ASSERT_TRUE(d3dkmtWaitIdle());
    EXPECT_GT(d3dkmtRenderKmCalls(), calls);
    EXPECT_EQ(d3dkmtEngineStatus(), 0u) << "the commands run to their end";
    const std::vector<D3dkmtDraw> draws = d3dkmtDraws();
    ASSERT_EQ(draws.size(), before + (r.threeD ? 1 : 0));
    if (!r.threeD) continue;
    EXPECT_EQ(draws.back().vertices, 3u);
    const uint64_t primary = d3dkmtGpuAddress(d3dkmtPrimarySurface(0));
    ASSERT_NE(primary, 0u);
    EXPECT_EQ(draws.back().colourTarget, primary);
    EXPECT_TRUE(draws.back().colourTargetLocal);
  }
}

// A 16 x 16 source (format 80) of sixteen 4 x 4 blocks, each of its own
// colour, drawn by the 3D engine through the blit's input fetch and the
// shader area's programs: stretched to 32 x 32 into a second surface (the filtered
// pixels inside each 8 x 8 block take the block's colour), and copied 1:1
// with LinearToSrgb into a surface of format 88, which does not encode sRGB
// itself, so the present's sRGB copy program encodes each colour channel
// (c / 255 raised to 1 / 2.2).
TEST_F(PresentE2E, The3DEngineLeavesTheSourcesPixelsInTheTarget) {
  std::vector<uint32_t> source(16 * 16);
  auto block = [](uint32_t bx, uint32_t by) {
    return 0xFF000000u | (0x10 + 0x30 * bx) << 16 | (0x08 + 0x40 * by) << 8 | 0x80;
  };
  for (uint32_t y = 0; y < 16; ++y)
    for (uint32_t x = 0; x < 16; ++x) source[16 * y + x] = block(x / 4, y / 4);
  const D3DKMT_HANDLE back = surface(16, 16, 80, source);
  const size_t before = d3dkmtDraws().size();

  const D3DKMT_HANDLE stretchedTarget = surface(32, 32, 80, std::vector<uint32_t>(32 * 32, 0));
  D3DKMT_PRESENT stretched = blt(back);
  stretched.hWindow = nullptr;
  stretched.hDestination = stretchedTarget;
  stretched.Flags |= D3DKMT_PRESENT_DSTRECTVALID | D3DKMT_PRESENT_SRCRECTVALID;
  stretched.DstRect = RECT{0, 0, 32, 32};
  stretched.SrcRect = RECT{0, 0, 16, 16};
  ASSERT_EQ(present_(&stretched), 0);
  const std::vector<uint32_t> big = pixelsOf(stretchedTarget, 32 * 32);
  ASSERT_EQ(d3dkmtDraws().size(), before + 1) << "drawn by the 3D engine";
  uint32_t bad = 0;
  for (uint32_t y = 0; y < 32; ++y)
    for (uint32_t x = 0; x < 32; ++x) {
      if (x % 8 == 0 || x % 8 == 7 || y % 8 == 0 || y % 8 == 7) continue;  // filtered across two blocks
      bad += big[32 * y + x] != block(x / 8, y / 8);
    }
  EXPECT_EQ(bad, 0u) << std::hex << big[32 * 9 + 9];

  const D3DKMT_HANDLE srgbTarget = surface(16, 16, 88, std::vector<uint32_t>(16 * 16, 0));
  D3DKMT_PRESENT srgb = blt(back);
  srgb.hWindow = nullptr;
  srgb.hDestination = srgbTarget;
  srgb.Flags |= D3DKMT_PRESENT_DSTRECTVALID | D3DKMT_PRESENT_SRCRECTVALID | D3DKMT_PRESENT_LINEARTOSRGB;
  srgb.DstRect = RECT{0, 0, 16, 16};
  srgb.SrcRect = RECT{0, 0, 16, 16};
  ASSERT_EQ(present_(&srgb), 0);
  const std::vector<uint32_t> encoded = pixelsOf(srgbTarget, 16 * 16);
  ASSERT_EQ(d3dkmtDraws().size(), before + 2) << "drawn by the 3D engine";
  // What 1 / 2.2 makes of the blocks' reds 0x10, 0x40, 0x70, 0xA0, greens
  // 0x08, 0x48, 0x88, 0xC8 and blue 0x80.
  const uint32_t red[4] = {0x48, 0x88, 0xAF, 0xCE}, green[4] = {0x35, 0x90, 0xC0, 0xE4};
  bad = 0;
  for (uint32_t y = 0; y < 16; ++y)
    for (uint32_t x = 0; x < 16; ++x) {
      const uint32_t p = encoded[16 * y + x];
      const uint32_t want[3] = {red[x / 4], green[y / 4], 0xBA};
      const uint32_t got[3] = {p >> 16 & 0xFF, p >> 8 & 0xFF, p & 0xFF};
      for (uint32_t c = 0; c < 3; ++c) bad += got[c] + 1 < want[c] || got[c] > want[c] + 1;
    }
  EXPECT_EQ(bad, 0u) << std::hex << encoded[0] << " " << encoded[16 * 15 + 15];
}

// GDI's 3D operations on the primary, read back through the scan-out: a
// 16 x 16 source of four 8 x 8 blocks of their own colour and alpha is
// stretched to 32 x 32 (nearest texel: no filtering on this path) over a
// background of 0xFF204060, by StretchBlt (a copy), AlphaBlend with a
// constant alpha of 128 (out = src x 128/255 + dst x (1 - 128/255)), with
// per-pixel alpha (premultiplied: out = src + dst x (1 - src alpha)) and
// with both (out = src x ca + dst x (1 - src alpha x ca)), and
// TransparentBlt with the key's pixels left as the target has them, the
// key's alpha compared only with HonorAlpha.
TEST_F(PresentE2E, GdiOperationsOfThe3DEngineLeaveTheirPixelsInTheTarget) {
  surface(64, 48, 0x00445566);  // local memory's first surface, so that the primary lies above 0
  constexpr uint32_t kBackground = 0xFF204060;
  std::vector<uint32_t> pixels(64 * 48, kBackground);
  const uint32_t blocks[4] = {0x80FF0000u, 0xFF00FF00u, 0x400000FFu, 0x00FFFFFFu};
  for (uint32_t y = 0; y < 16; ++y)
    for (uint32_t x = 0; x < 16; ++x) pixels[64 * y + x] = blocks[(y / 8) * 2 + x / 8];
  const D3DKMT_HANDLE window = surface(64, 48, 80, pixels);
  const int32_t from[4] = {100, 50, 116, 66}, to[4] = {132, 50, 164, 82};
  enum Op { kStretch, kAlpha, kKey };
  struct Row {
    const char* name;
    Op op;
    uint8_t constantAlpha, alphaFormat;
    uint32_t key;
    bool honorAlpha;
    uint32_t want[4];  // per block: top left, top right, bottom left, bottom right
  } rows[] = {
      {"StretchBlt", kStretch, 0, 0, 0, false, {0x80FF0000, 0xFF00FF00, 0x400000FF, 0x00FFFFFF}},
      {"AlphaBlend, constant alpha 128", kAlpha, 128, 0, 0, false, {0xBF902030, 0xFF10A030, 0x9F1020B0, 0x7F90A0B0}},
      {"AlphaBlend, per-pixel alpha", kAlpha, 255, 1, 0, false, {0xFFFF2030, 0xFF00FF00, 0xFF1830FF, 0xFFFFFFFF}},
      {"AlphaBlend, both alphas", kAlpha, 128, 1, 0, false, {0xFF983048, 0xFF10A030, 0xFF1C38D4, 0xFFA0C0E0}},
      {"TransparentBlt", kKey, 0, 0, 0x0000FF00, false, {0x80FF0000, kBackground, 0x400000FF, 0x00FFFFFF}},
      {"TransparentBlt, the key's alpha not compared", kKey, 0, 0, 0x8000FF00, false,
       {0x80FF0000, kBackground, 0x400000FF, 0x00FFFFFF}},
      {"TransparentBlt honouring alpha", kKey, 0, 0, 0xFF00FF00, true,
       {0x80FF0000, kBackground, 0x400000FF, 0x00FFFFFF}},
      {"TransparentBlt honouring alpha, another alpha", kKey, 0, 0, 0x8000FF00, true,
       {0x80FF0000, 0xFF00FF00, 0x400000FF, 0x00FFFFFF}},
      {"TransparentBlt honouring alpha, a transparent key", kKey, 0, 0, 0x00FFFFFF, true,
       {0x80FF0000, 0xFF00FF00, 0x400000FF, kBackground}},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    D3DKMT_PRESENT p = blt(window);
    ASSERT_EQ(present_(&p), 0);  // the window's pixels again
    const size_t before = d3dkmtDraws().size();
    switch (r.op) {
      case kStretch: ASSERT_TRUE(d3dkmtGdiStretchBlt(from, to)); break;
      case kAlpha: ASSERT_TRUE(d3dkmtGdiAlphaBlend(from, to, r.constantAlpha, r.alphaFormat)); break;
      case kKey: ASSERT_TRUE(d3dkmtGdiTransparentBlt(from, to, r.key, r.honorAlpha)); break;
    }
    const std::vector<uint32_t> s = screen();
    EXPECT_EQ(d3dkmtEngineStatus(), 0u);
    ASSERT_EQ(d3dkmtDraws().size(), before + 1) << "drawn by the 3D engine";
    uint32_t bad = 0;
    for (uint32_t y = 0; y < 34; ++y)
      for (uint32_t x = 0; x < 32; ++x) {  // and the two rows under the target
        const uint32_t got = s[(50 + y) * kWidth + 132 + x];
        const uint32_t want = y < 32 ? r.want[(y / 16) * 2 + x / 16] : kBackground;
        for (uint32_t c = 0; c < 32; c += 8) {
          const int d = static_cast<int>(got >> c & 0xFF) - static_cast<int>(want >> c & 0xFF);
          bad += d < -1 || d > 1;
        }
      }
    EXPECT_EQ(bad, 0u) << std::hex << s[50 * kWidth + 132] << " " << s[50 * kWidth + 148] << " "
                       << s[66 * kWidth + 132] << " " << s[66 * kWidth + 148];
  }
}

// ClearTypeBlend: each colour channel of the target moves towards the text
// colour by its own coverage (the alpha surface's red, green and blue), the
// target's alpha kept. A 32 x 32 target of 0xFF204060 under four 16 x 16
// blocks of coverage (all, red full and green half, none, all half).
// Without a gamma table, out = t + (c - t) x coverage with the text colour
// red, over 32 rows and over 24, whose coverage the blend reads from the
// scratch copy the 2D engine makes first. Through gamma table 3 of a gamma
// surface (its row at 3 x 512 holds gamma[n] = round(255 (n/255)^2.2), then
// the inverse round(255 (n/255)^(1/2.2))): out = inverse[round(g + (c - g)
// x coverage)] with g = gamma[t] and the corrected colour (200, 30, 100),
// full coverage the blend colour 0xE46496, none the target.
TEST_F(PresentE2E, AClearTypeBlendMovesEachChannelByItsOwnCoverage) {
  surface(64, 48, 0x00445566);  // local memory's first surface, so that the others lie above 0
  constexpr uint32_t kBackground = 0xFF204060;
  const uint32_t coverage[4] = {0x00FFFFFF, 0x00FF8000, 0x00000000, 0x00808080};
  std::vector<uint32_t> cover(64 * 32, 0);
  for (uint32_t y = 0; y < 32; ++y)
    for (uint32_t x = 0; x < 32; ++x) cover[64 * y + 16 + x] = coverage[(y / 16) * 2 + x / 16];
  const D3DKMT_HANDLE alpha = surface(64, 32, 80, cover);
  std::vector<uint32_t> tables(128 * 4, 0);  // four rows of 512 bytes
  auto* bytes = reinterpret_cast<uint8_t*>(tables.data()) + 3 * 512;
  for (uint32_t n = 0; n < 256; ++n) {
    bytes[n] = static_cast<uint8_t>(255 * std::pow(n / 255.0, 2.2) + 0.5);
    bytes[256 + n] = static_cast<uint8_t>(255 * std::pow(n / 255.0, 1 / 2.2) + 0.5);
  }
  const D3DKMT_HANDLE gammaSurface = surface(128, 4, 80, tables);
  struct Row {
    const char* name;
    int32_t rows;
    uint32_t colour, blendColour, gamma;
    uint32_t want[4];
  } rows[] = {
      {"no gamma table", 32, 0x00FF0000, 0x00FF0000, 0xFFFFFFFF, {0xFFFF0000, 0xFFFF2060, kBackground, 0xFF902030}},
      {"no gamma table, 24 rows staged", 24, 0x00FF0000, 0x00FF0000, 0xFFFFFFFF,
       {0xFFFF0000, 0xFFFF2060, kBackground, 0xFF902030}},
      {"gamma table 3", 32, 0x00C81E64, 0x00E46496, 3, {0xFFE46496, 0xFFE45260, kBackground, 0xFFA85289}},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    const D3DKMT_HANDLE target = surface(32, 32, 80, std::vector<uint32_t>(32 * 32, kBackground));
    const size_t before = d3dkmtDraws().size();
    const D3dkmtClearType blend{{0, 0, 32, r.rows}, target, alpha, {16, 0}, 256, r.colour, r.blendColour, r.gamma,
                                r.gamma == 0xFFFFFFFF ? 0u : gammaSurface};
    ASSERT_TRUE(d3dkmtGdiClearTypeBlend(blend));
    const std::vector<uint32_t> got = pixelsOf(target, 32 * 32);
    EXPECT_EQ(d3dkmtEngineStatus(), 0u);
    ASSERT_EQ(d3dkmtDraws().size(), before + 1) << "drawn by the 3D engine";
    uint32_t bad = 0;
    for (uint32_t y = 0; y < 32; ++y)
      for (uint32_t x = 0; x < 32; ++x) {
        const uint32_t w = y < static_cast<uint32_t>(r.rows) ? r.want[(y / 16) * 2 + x / 16] : kBackground;
        for (uint32_t c = 0; c < 32; c += 8) {
          const int d = static_cast<int>(got[32 * y + x] >> c & 0xFF) - static_cast<int>(w >> c & 0xFF);
          bad += d < -1 || d > 1;
        }
      }
    EXPECT_EQ(bad, 0u) << std::hex << got[0] << " " << got[16] << " " << got[32 * 16] << " " << got[32 * 16 + 16];
  }
}

}  // namespace
